/*
 * Tests VrPointsModel, the table of verification points, together with the TAIR, Conditions and
 * Verification objects whose settings it reads. initTestCase creates the services and one
 * Verification, whose model every test shares. init then resets the units, history, mode, device
 * count, coefficient, indicator step and accuracy class, and rebuilds nine points 0..100 kPa, so
 * each test starts from the same table. Readings enter either through setData in display units, as
 * the editor would, or through appendPoint with VrPoint values held in kPa. The slots cover
 * headers, roles, flags and sizes, then reduced errors, zone limits, verdicts, variation pairs and
 * uncertainty.
 */
#include "Devices/TAIR.h"
#include "Parameters/Configurator.h"
#include "Parameters/Dictionary.h"
#include "Parameters/MainHandler.h"
#include "Parameters/ParametrDouble.h"
#include "Parameters/ParametrEditableEnum.h"
#include "Parameters/ParametrEnum.h"
#include "Parameters/Units.h"
#include "Services.h"
#include "Verification/Conditions.h"
#include "Verification/Verification.h"
#include "Verification/VrPointsModel.h"
#include "Widgets/ColorScheme.h"

#include <QtTest>

#include <cmath>

class TestVrPointsModel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void headers_data();
    void headers();
    void displayAndEditData();
    void setDataRoles();
    void setDataRefusesBadInput_data();
    void setDataRefusesBadInput();
    void flagsByMethod();
    void columnsFollowDeviceCount();
    void appendPositions();
    void highlight();

    void noMeasuredPoint();
    void zoneAndVerdict_data();
    void zoneAndVerdict();
    void everyPointAgainstItsOwnZone_data();
    void everyPointAgainstItsOwnZone();
    void errorAtLimitPasses_data();
    void errorAtLimitPasses();
    void quarterMarkTakesLaterZone_data();
    void quarterMarkTakesLaterZone();
    void zoneFollowsPositionInInterval_data();
    void zoneFollowsPositionInInterval();
    void referenceOnlyPointIsNoReading();
    void variationPairs();
    void uncertainty();
    void uncertaintyScaleDivisionInDisplayUnits();
    void uncertaintyEdges();

private:
    // Sets the units and interval, then asks Verification to build the points, failing the test if
    // it refuses. With init's 0..100 in steps of 25 this gives nine rows: 0, 25, 50, 75, 100, then
    // back down to 0.
    void build(double min, double max, double step, int units = UnitKPa);
    // Writes a value in display units through setData with EditRole, the same path as typing, and
    // fails the test if the model refuses it.
    void set(int row, int column, double displayValue);

    // These are taken once in initTestCase. model belongs to verification and is reused by every
    // slot.
    TAIR *tair = nullptr;
    Conditions *conditions = nullptr;
    Verification *verification = nullptr;
    VrPointsModel *model = nullptr;
};

void TestVrPointsModel::initTestCase()
{
    using namespace TestSupport;
    createServices(Hub | Lists | Transducer | VrConditions | Scheme);
    tair = TAIR::instance;
    conditions = Conditions::instance;
    // The model's highlight takes the scheme's accent when it is built.
    ColorScheme::instance->accentColor = QColor(180, 230, 250);
    verification = new Verification();
    model = verification->pointsModel();
}

void TestVrPointsModel::init()
{
    tair->prUnits->setValue(UnitKPa);
    tair->clearHistory();
    verification->prVerificationMode->setValue(0);
    conditions->prVrDeviceCount->setValue(4);
    conditions->prVrCoeff->setValue(0.8);
    conditions->prIndicatorStep->setValue(1);
    conditions->prConditionsVrClassTpye->setText(QStringLiteral("1,5-1-1,5"));
    // parseAccuracyClass has to follow setText, because the zones used below, such as zone1, come
    // from parsing the class text.
    conditions->parseAccuracyClass();
    model->setMode(0);
    // Clears any current row left by a previous slot, such as highlight, which sets it to 2.
    model->currentRow = -1;
    // build runs last, so the points come from the settings above; it sets the units again.
    build(0, 100, 25);
}

void TestVrPointsModel::build(double min, double max, double step, int units)
{
    tair->prUnits->setValue(units);
    verification->prMinValue->setValue(min);
    verification->prMaxValue->setValue(max);
    verification->prStep->setValue(step);
    QVERIFY(verification->buildPoints());
}

void TestVrPointsModel::set(int row, int column, double displayValue)
{
    QVERIFY(model->setData(model->index(row, column), displayValue, Qt::EditRole));
}

void TestVrPointsModel::headers_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("units");
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("header");

    QTest::newRow("nominal") << 0 << int(UnitKPa) << 0 << "Номинальное давление, \nкПа";
    QTest::newRow("reference") << 1 << int(UnitMPa) << 1 << "Показания эталона, \nМПа";
    // 14 characters: padded with 30 - 28 spaces.
    QTest::newRow("B, 14 characters") << 1 << int(UnitKPa) << 2 << QString("Прибор №1, кПа  ");
    // Under method 1 the padding is 30 minus twice the text's length: 14 characters get 2 spaces,
    // 13 get 4, and 15 (mbar) get none.
    QTest::newRow("B, 13 characters") << 1 << int(UnitPa) << 3 << QString("Прибор №2, Па") + QString(4, ' ');
    QTest::newRow("B, 15 characters") << 1 << int(UnitMbar) << 5 << "Прибор №4, мбар";
    QTest::newRow("B, psi") << 1 << int(UnitPsi) << 4 << QString("Прибор №3, psi  ");
    QTest::newRow("A") << 0 << int(UnitKPa) << 2 << "Показания эталона для\nприбора №1, кПа";
    QTest::newRow("A, fourth") << 0 << int(UnitMmHg) << 5 << "Показания эталона для\nприбора №4, мм рт. ст.";
}

void TestVrPointsModel::headers()
{
    QFETCH(int, method);
    QFETCH(int, units);
    QFETCH(int, section);
    verification->prVerificationMode->setValue(method);
    tair->prUnits->setValue(units);
    // QTEST compares against the row's header column. No section has a tooltip.
    QTEST(model->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString(), "header");
    QVERIFY(!model->headerData(section, Qt::Horizontal, Qt::ToolTipRole).isValid());
    // Vertical headers number rows from 1, so row 6 shows 7. Horizontal section 6 lies past the
    // six columns of four devices and has no header.
    QCOMPARE(model->headerData(6, Qt::Vertical).toString(), QStringLiteral("7"));
    QVERIFY(!model->headerData(6, Qt::Horizontal).isValid());
}

void TestVrPointsModel::displayAndEditData()
{
    // On 0..1.6 MPa nominals are kept in kPa (0.4 MPa is 400) but shown in MPa. Unmeasured cells
    // show a dash in both display and edit roles.
    build(0, 1.6, 0.4, UnitMPa);
    QCOMPARE(model->point(1).nominal, 400.0);
    QCOMPARE(model->data(model->index(1, 0)).toDouble(), 0.4);
    QCOMPARE(model->data(model->index(1, 1)).toString(), QStringLiteral("-"));
    QCOMPARE(model->data(model->index(1, 3), Qt::EditRole).toString(), QStringLiteral("-"));

    QSignalSpy edits(model, &VrPointsModel::editDataChange);
    set(1, 1, 0.4012);
    set(1, 3, 0.397);
    // Each accepted edit emits editDataChange once. Column 1 stores the reference and column 3 the
    // second device (columns 2..5 are devices 0..3), with 0.4012 MPa stored as 401.2 kPa.
    QCOMPARE(edits.count(), 2);
    QCOMPARE(model->point(1).reference, 401.2);
    QVERIFY(model->point(1).referenceMeasured);
    QCOMPARE(model->point(1).devices[1].reading, 397.0);
    QVERIFY(model->point(1).devices[1].measured);
    QVERIFY(!model->point(1).devices[0].measured);
    QCOMPARE(model->data(model->index(1, 1)).toDouble(), 0.4012);
    QCOMPARE(model->data(model->index(1, 3), Qt::EditRole).toDouble(), 0.397);

    // Values follow a change of the display units; nothing is rounded.
    tair->prUnits->setValue(UnitKPa);
    QCOMPARE(model->data(model->index(1, 1)).toDouble(), 401.2);
    // Data cells carry no tooltip.
    QVERIFY(!model->data(model->index(1, 1), Qt::ToolTipRole).isValid());
}

void TestVrPointsModel::setDataRoles()
{
    QSignalSpy edits(model, &VrPointsModel::editDataChange);
    // A DisplayRole write returns true but stores and emits nothing. An edit of the nominal column
    // 0 is likewise accepted and ignored, keeping 50.
    QVERIFY(model->setData(model->index(2, 1), 51.0, Qt::DisplayRole));
    QVERIFY(!model->point(2).referenceMeasured);
    QVERIFY(model->setData(model->index(2, 0), 51.0, Qt::EditRole));
    QCOMPARE(model->point(2).nominal, 50.0);
    QCOMPARE(edits.count(), 0);
    // A cell may carry text with a decimal comma, as the operator types it.
    QVERIFY(model->setData(model->index(2, 2), QStringLiteral("50,25"), Qt::EditRole));
    QCOMPARE(model->point(2).devices[0].reading, 50.25);
    QCOMPARE(edits.count(), 1);
}

void TestVrPointsModel::setDataRefusesBadInput_data()
{
    QTest::addColumn<QVariant>("value");
    // Text that is not a number, empty text, a null variant, NaN and infinity must all be refused.
    QTest::newRow("letters") << QVariant(QStringLiteral("abc"));
    QTest::newRow("empty text") << QVariant(QString());
    QTest::newRow("no value") << QVariant();
    QTest::newRow("nan") << QVariant(std::nan(""));
    QTest::newRow("infinite") << QVariant(std::numeric_limits<double>::infinity());
}

void TestVrPointsModel::setDataRefusesBadInput()
{
    QFETCH(QVariant, value);
    set(3, 2, 75.5);
    QSignalSpy edits(model, &VrPointsModel::editDataChange);
    // A refused value returns false, leaves the unmeasured reference unmeasured, keeps the earlier
    // 75.5 reading and emits nothing. An invalid index is refused too.
    QVERIFY(!model->setData(model->index(3, 1), value, Qt::EditRole));
    QVERIFY(!model->setData(model->index(3, 2), value, Qt::EditRole));
    QVERIFY(!model->point(3).referenceMeasured);
    QCOMPARE(model->point(3).devices[0].reading, 75.5);
    QVERIFY(!model->setData(QModelIndex(), 1.0, Qt::EditRole));
    QCOMPARE(edits.count(), 0);
}

void TestVrPointsModel::flagsByMethod()
{
    // In mode 0 no cell is editable. Mode 1 opens the device columns 2..5 for editing and
    // selection, while nominal and reference stay read-only.
    for (int column = 0; column < 6; ++column)
        QVERIFY(!(model->flags(model->index(0, column)) & Qt::ItemIsEditable));
    model->setMode(1);
    QVERIFY(!(model->flags(model->index(0, 0)) & Qt::ItemIsEditable));
    QVERIFY(!(model->flags(model->index(0, 1)) & Qt::ItemIsEditable));
    for (int column = 2; column < 6; ++column) {
        QVERIFY(model->flags(model->index(0, column)) & Qt::ItemIsEditable);
        QVERIFY(model->flags(model->index(0, column)) & Qt::ItemIsSelectable);
    }
}

void TestVrPointsModel::columnsFollowDeviceCount()
{
    for (int count = 1; count <= 4; ++count) {
        conditions->prVrDeviceCount->setValue(count);
        QCOMPARE(model->columnCount(), count + 2);
        QCOMPARE(model->columnTotal(), count + 2);
    }
    // A damaged conf.ini must not open columns beyond the four gauges.
    conditions->prVrDeviceCount->setValue(9);
    QCOMPARE(model->columnCount(), 6);
    // A count of 0 still yields one device column, 3 columns in all.
    conditions->prVrDeviceCount->setValue(0);
    QCOMPARE(model->columnCount(), 3);
    // The nine points are the rows. A valid parent has no children, since the table is flat.
    QCOMPARE(model->rowCount(), 9);
    QCOMPARE(model->rowCount(model->index(0, 0)), 0);
}

void TestVrPointsModel::appendPositions()
{
    model->clearPoints();
    auto point = [](double nominal) {
        VrPoint p;
        p.nominal = nominal;
        return p;
    };
    // Tracing the positions: [1], then 5 past the end appends to give [1, 2], then -7 inserts at
    // the start to give [0, 1, 2], then 2 inserts before row 2 to give [0, 1, 1.5, 2].
    model->appendPoint(point(1), -1);
    model->appendPoint(point(2), 5);    // past the end
    model->appendPoint(point(0), -7);   // below -1: at the start
    model->appendPoint(point(1.5), 2);
    QList<double> order;
    for (int row = 0; row < model->pointCount(); ++row)
        order << model->point(row).nominal;
    QCOMPARE(order, (QList<double>{0, 1, 1.5, 2}));
    // Only rows 0..pointCount-1 are valid.
    QVERIFY(model->isRowValid(3));
    QVERIFY(!model->isRowValid(4));
    QVERIFY(!model->isRowValid(-1));
}

void TestVrPointsModel::highlight()
{
    // The gradient is shared by the class: white at 0, the accent set in initTestCase at 0.3 and
    // 0.7, and a lightened fixed color at 1.
    const QGradientStops stops = VrPointsModel::highlightGradient.stops();
    QCOMPARE(stops.size(), 4);
    QCOMPARE(stops.at(0), QGradientStop(0, Qt::white));
    QCOMPARE(stops.at(1), QGradientStop(0.3, QColor(180, 230, 250)));
    QCOMPARE(stops.at(2), QGradientStop(0.7, QColor(180, 230, 250)));
    QCOMPARE(stops.at(3), QGradientStop(1, QColor(147, 201, 227).lighter(120)));

    // The gradient runs from 0 to the rect's height (24), whatever the rect's position, and a rect
    // of the same height leaves it unchanged.
    model->setHighlightGeometry(QRect(0, 40, 300, 24));
    QCOMPARE(VrPointsModel::highlightGradient.finalStop(), QPointF(0, 24));
    QCOMPARE(VrPointsModel::highlightBrush.gradient()->type(), QGradient::LinearGradient);
    model->setHighlightGeometry(QRect(0, 80, 100, 24));  // same height: nothing changes
    QCOMPARE(VrPointsModel::highlightGradient.finalStop(), QPointF(0, 24));

    // Only the current row gets the highlight brush as its background; other rows return none.
    model->currentRow = 2;
    QCOMPARE(model->data(model->index(2, 3), Qt::BackgroundRole).value<QBrush>(), VrPointsModel::highlightBrush);
    QVERIFY(!model->data(model->index(1, 3), Qt::BackgroundRole).isValid());
}

void TestVrPointsModel::noMeasuredPoint()
{
    set(0, 3, 0.5);
    // Only the second device (column 3) has a reading, at nominal 0, so columns 1 and 2 have
    // nothing to compute. They give NaN, no exceedance and no error data. errorExceeded and
    // hasNoErrorData take no column and are read right after each maxReducedError call.
    for (int column : {1, 2}) {
        QVERIFY(std::isnan(model->maxReducedError(column)));
        QVERIFY(!model->errorExceeded());
        QVERIFY(model->hasNoErrorData());
        QVERIFY(std::isnan(model->maxVariation(column)));
    }
    QVERIFY(std::isnan(model->reducedError(2, 0)));
    // The reduced error is a percent of the span: 0.5 at nominal 0 over 100 kPa is 0.5. Column 0,
    // column 6 and row 9 lie outside and give NaN.
    QCOMPARE(model->reducedError(3, 0), 0.5);
    QVERIFY(std::isnan(model->reducedError(0, 0)));
    QVERIFY(std::isnan(model->reducedError(6, 0)));
    QVERIFY(std::isnan(model->reducedError(3, 9)));
}

// Span 0..100 kPa, zones 1.5 / 1 / 1.5, coefficient 0.8: one error of 1 % at a nominal.
void TestVrPointsModel::zoneAndVerdict_data()
{
    QTest::addColumn<double>("nominal");
    QTest::addColumn<bool>("exceeded");
    QTest::newRow("10: first zone, 1.2") << 10.0 << false;
    QTest::newRow("just below 25: first zone") << 24.999 << false;
    QTest::newRow("25: second zone, 0.8") << 25.0 << true;
    QTest::newRow("50: second zone") << 50.0 << true;
    QTest::newRow("just below 75: second zone") << 74.999 << true;
    QTest::newRow("75: third zone, 1.2") << 75.0 << false;
    QTest::newRow("100: third zone") << 100.0 << false;
}

// Column 1 measures the reference (nominal + 1) and column 3 the second device (nominal - 1)
// against the nominal, so both give 1 %. The point at 60 is only 0.5 off and must not lower the
// largest error. countedPoints, read after the column 3 call, counts both points.
void TestVrPointsModel::zoneAndVerdict()
{
    QFETCH(double, nominal);
    model->clearPoints();
    VrPoint p;
    p.nominal = nominal;
    p.referenceMeasured = true;
    p.reference = nominal + 1;
    p.devices[1].measured = true;
    p.devices[1].reading = nominal - 1;
    model->appendPoint(p, -1);
    VrPoint small;
    small.nominal = 60;
    small.devices[1].measured = true;
    small.devices[1].reading = 60.5;
    model->appendPoint(small, -1);

    for (int column : {1, 3}) {
        QVERIFY(std::fabs(model->maxReducedError(column) - 1.0) < 1e-9);
        QTEST(model->errorExceeded(), "exceeded");
        QVERIFY(!model->hasNoErrorData());
    }
    QCOMPARE(model->countedPoints(), 2);
}

// Class 1,5-1-1,5 with the coefficient 0.8 allows 1.2 % in the outer quarters and 0.8 % in the
// middle half. Each point is judged against its own zone, whichever point has the largest error:
// the result is the largest error, the verdict fails when any point is over its own limit.
void TestVrPointsModel::everyPointAgainstItsOwnZone_data()
{
    QTest::addColumn<int>("units");
    QTest::addColumn<double>("max");
    QTest::addColumn<QList<QPointF>>("points");   // nominal, reading, both in kPa
    QTest::addColumn<double>("largest");
    QTest::addColumn<bool>("exceeded");

    // In this row 10 is 1.1 % off, within its 1.2, and 50 is 1 % off, over its 0.8. The result is
    // 1.1, yet the verdict fails.
    QTest::newRow("middle zone over its limit under a larger outer error")
        << int(UnitKPa) << 100.0 << QList<QPointF>{{10, 11.1}, {50, 51.0}} << 1.1 << true;
    QTest::newRow("the same, down stroke") << int(UnitKPa) << 100.0 << QList<QPointF>{{50, 51.0}, {10, 11.1}} << 1.1
                                           << true;
    QTest::newRow("outer zone over its limit, middle within")
        << int(UnitKPa) << 100.0 << QList<QPointF>{{10, 11.3}, {50, 50.7}} << 1.3 << true;
    QTest::newRow("every point at its own limit")
        << int(UnitKPa) << 100.0 << QList<QPointF>{{0, 1.2}, {25, 24.2}, {50, 50.8}, {75, 76.2}, {100, 98.8}} << 1.2
        << false;
    // 0..16 bar: 1,0 % at 100 kPa (first zone) and at 500 kPa (second zone), either order.
    QTest::newRow("tie, up stroke") << int(UnitBar) << 16.0 << QList<QPointF>{{100, 116}, {500, 484}} << 1.0 << true;
    QTest::newRow("tie, down stroke") << int(UnitBar) << 16.0 << QList<QPointF>{{500, 484}, {100, 116}} << 1.0 << true;
    // On 0..1600 kPa, 12.8 kPa off is 0.8 %. 100 kPa lies in the first zone (limit 1.2), and 400
    // kPa is the quarter mark and takes the second zone (limit 0.8), so both points pass.
    QTest::newRow("tie within both zones") << int(UnitBar) << 16.0 << QList<QPointF>{{100, 112.8}, {400, 387.2}}
                                           << 0.8 << false;
}

void TestVrPointsModel::everyPointAgainstItsOwnZone()
{
    QFETCH(int, units);
    QFETCH(double, max);
    QFETCH(QList<QPointF>, points);
    QFETCH(double, largest);
    // build sets the units and span; its points are then cleared and replaced. The reference and
    // every device get the same reading, so columns 1 to 5 must all agree.
    build(0, max, max / 4, units);
    model->clearPoints();
    for (const QPointF &at : points) {
        VrPoint p;
        p.nominal = at.x();
        p.referenceMeasured = true;
        p.reference = at.y();
        for (VrPoint::Device &d : p.devices) {
            d.measured = true;
            d.reading = at.y();
        }
        model->appendPoint(p, -1);
    }
    for (int column = 1; column <= 5; ++column) {
        QVERIFY(std::fabs(model->maxReducedError(column) - largest) < 1e-9);
        QTEST(model->errorExceeded(), "exceeded");
        QCOMPARE(model->countedPoints(), points.size());
    }
}

// An error at its limit, as the operator typed the reading and sees the error, passes; one shown
// digit of the reading more is over it. Every single-number class from 0,4 to 4, both reserve
// coefficients, at every point of both strokes, on ranges whose points and limits are not exact
// in binary.
void TestVrPointsModel::errorAtLimitPasses_data()
{
    QTest::addColumn<int>("units");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("accuracyClass");
    QTest::addColumn<double>("coefficient");
    QTest::addColumn<int>("row");

    struct Range
    {
        const char *name;
        int units;
        double min, max, step;
        int decimals;
    };
    const Range ranges[] = {{"0..100 kPa", UnitKPa, 0, 100, 25, 2},
                            {"0..1.6 MPa", UnitMPa, 0, 1.6, 0.4, 5},
                            {"-0.1..0 MPa", UnitMPa, -0.1, 0, 0.025, 5}};
    for (const Range &r : ranges)
        for (const char *accuracyClass : {"0,4", "0,6", "1", "1,5", "2,5", "4"})
            for (double coefficient : {0.8, 1.0})
                for (int row = 0; row < 9; ++row)
                    QTest::addRow("%s, class %s, coefficient %g, row %d", r.name, accuracyClass, coefficient, row)
                        << r.units << r.min << r.max << r.step << r.decimals << QString(accuracyClass) << coefficient
                        << row;
}

void TestVrPointsModel::errorAtLimitPasses()
{
    QFETCH(int, units);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, step);
    QFETCH(int, decimals);
    QFETCH(QString, accuracyClass);
    QFETCH(double, coefficient);
    QFETCH(int, row);
    build(min, max, step, units);
    QCOMPARE(model->pointCount(), 9);
    conditions->prConditionsVrClassTpye->setText(accuracyClass);
    conditions->parseAccuracyClass();
    conditions->prVrCoeff->setValue(coefficient);

    // The reading off the nominal by the limit, in the decimals the operator types.
    const double limit = conditions->zone1 * coefficient;
    const double shownStep = std::pow(10.0, -decimals);
    const double deviation = roundTo(limit * (max - min) / 100, decimals);
    // Odd rows read below the nominal and even rows above it, so both signs meet the limit.
    const double sign = row % 2 ? -1 : 1;
    const double nominal = model->data(model->index(row, 0)).toDouble();
    set(row, 2, roundTo(nominal + sign * deviation, decimals));
    const double error = model->maxReducedError(2);
    // The error is compared at the two decimals shown. Whatever binary noise it carries, it must
    // not count as exceeding the limit.
    QCOMPARE(formatNumber(error, 2), formatNumber(limit, 2));
    QVERIFY(!model->errorExceeded());

    set(row, 2, roundTo(nominal + sign * (deviation + shownStep), decimals));
    // One shown digit more, such as 0.01 kPa on 0..100 or 0.00001 MPa on 1.6 MPa, must go over the
    // limit.
    QVERIFY(model->maxReducedError(2) > limit);
    QVERIFY(model->errorExceeded());
}

// A point on a quarter mark of the span takes the later zone, however the unit conversion
// rounded it: 0.45 MPa is stored as 449.99999999999994 kPa, below 0.75 x 600. Class 1,5-1-1,5
// with the coefficient 0.8 allows 1.2 % in the outer quarters and 0.8 % in the middle half; an
// error of 1 % passes on the three-quarter mark and fails on the quarter mark.
void TestVrPointsModel::quarterMarkTakesLaterZone_data()
{
    QTest::addColumn<int>("units");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("row");
    QTest::addColumn<double>("limit");

    struct Range
    {
        const char *name;
        int units;
        double min, max, step;
    };
    const Range ranges[] = {{"0..0.6 MPa", UnitMPa, 0, 0.6, 0.15},
                            {"-0.1..0 MPa", UnitMPa, -0.1, 0, 0.025},
                            {"0..100 kPa", UnitKPa, 0, 100, 25}};
    // Nine points: rows 1 and 7 stand on the quarter mark, rows 3 and 5 on the three-quarter mark.
    for (const Range &r : ranges)
        for (int row : {1, 7, 3, 5})
            QTest::addRow("%s, row %d", r.name, row)
                << r.units << r.min << r.max << r.step << row << (row == 1 || row == 7 ? 0.8 : 1.2);
}

void TestVrPointsModel::quarterMarkTakesLaterZone()
{
    QFETCH(int, units);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, step);
    QFETCH(int, row);
    QFETCH(double, limit);
    build(min, max, step, units);
    QCOMPARE(model->pointCount(), 9);
    // errorLimit is asked with the stored kPa nominal, not the shown value, so any conversion
    // rounding reaches it.
    QCOMPARE(model->errorLimit(model->point(row).nominal), limit);

    const double nominal = model->data(model->index(row, 0)).toDouble();
    set(row, 2, nominal + (max - min) / 100);
    // The reading is 1 % of the span off, for example 0.006 MPa on 0..0.6. That error fails the
    // 0.8 limit on the quarter mark and passes the 1.2 limit on the three-quarter mark.
    QVERIFY(std::fabs(model->maxReducedError(2) - 1.0) < 1e-9);
    QCOMPARE(model->errorExceeded(), limit < 1.0);
}

// The zone is the point's place in the interval, whatever the interval's start.
void TestVrPointsModel::zoneFollowsPositionInInterval_data()
{
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("nominal");
    QTest::addColumn<bool>("exceeded");
    QTest::newRow("100..200 at 110: first zone") << 100.0 << 200.0 << 110.0 << false;
    QTest::newRow("100..200 at 150: second zone") << 100.0 << 200.0 << 150.0 << true;
    QTest::newRow("100..200 at 190: third zone") << 100.0 << 200.0 << 190.0 << false;
    QTest::newRow("-100..0 at -90: first zone") << -100.0 << 0.0 << -90.0 << false;
    QTest::newRow("-100..0 at -50: second zone") << -100.0 << 0.0 << -50.0 << true;
    QTest::newRow("-100..0 at -10: third zone") << -100.0 << 0.0 << -10.0 << false;
}

void TestVrPointsModel::zoneFollowsPositionInInterval()
{
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, nominal);
    // The built points are cleared and replaced by one point, so only min and max matter. For
    // example, 150 on 100..200 sits halfway, in the second zone, where 1 % is over 0.8.
    build(min, max, 50);
    model->clearPoints();
    VrPoint p;
    p.nominal = nominal;
    p.devices[0].measured = true;
    p.devices[0].reading = nominal + 1;  // 1 % of the span
    model->appendPoint(p, -1);
    QCOMPARE(model->maxReducedError(2), 1.0);
    QTEST(model->errorExceeded(), "exceeded");
}

// A point where only the reference was stored is no reading of 0 for a gauge.
void TestVrPointsModel::referenceOnlyPointIsNoReading()
{
    // Every row gets a reference 0.1 above its nominal, but column 2 reads only at rows 2 and 6,
    // both nominal 50. Their errors are 0.3 and 0.1, only those two rows count, and their
    // variation is 50.3 - 50.1 = 0.2. countedPoints follows the column of the latest
    // maxReducedError call.
    for (int row = 0; row < model->pointCount(); ++row)
        set(row, 1, model->point(row).nominal + 0.1);
    set(2, 2, 50.3);
    set(6, 2, 50.1);
    QVERIFY(std::fabs(model->maxReducedError(2) - 0.3) < 1e-9);
    QCOMPARE(model->countedPoints(), 2);
    QVERIFY(!model->errorExceeded());
    QVERIFY(std::fabs(model->maxVariation(2) - 0.2) < 1e-9);

    // The reference column pairs the reference readings.
    QVERIFY(std::fabs(model->maxReducedError(1) - 0.1) < 1e-9);
    QCOMPARE(model->countedPoints(), 9);
    QVERIFY(model->maxVariation(1) < 1e-9);
}

// Nine points 0, 25, 50, 75, 100, 75, 50, 25, 0: pairs (0, 8), (1, 7), (2, 6), (3, 5).
void TestVrPointsModel::variationPairs()
{
    // The pair differences are 0.1, 0.5, 0.3 and 0.4, so the variation is 0.5, taken from rows 1
    // and 7.
    const double up[] = {0.2, 25.1, 50.3, 75.0};
    const double down[] = {0.1, 25.6, 50.0, 75.4};
    for (int i = 0; i < 4; ++i) {
        set(i, 4, up[i]);
        set(8 - i, 4, down[i]);
    }
    set(4, 4, 150);  // the top point has no partner
    QVERIFY(std::fabs(model->maxVariation(4) - 0.5) < 1e-9);

    // A pair with one side missing does not count.
    model->clearPoints();
    build(0, 100, 25);
    set(1, 4, 25.1);
    set(7, 4, 25.6);
    set(2, 4, 52.0);
    // Row 2's 52.0 has no partner at row 6, so only rows 1 and 7 count. Column 5 has no readings
    // and gives NaN.
    QVERIFY(std::fabs(model->maxVariation(4) - 0.5) < 1e-9);
    QVERIFY(std::isnan(model->maxVariation(5)));
}

void TestVrPointsModel::uncertainty()
{
    // Ten equal readings: only the reference's accuracy and the scale division remain.
    for (int i = 0; i < 10; ++i)
        tair->appendHistory(50.0);
    // computeUncertainty takes the TAIR history and writes only the given row, so row 1 stays NaN.
    // The division term is the indicator step over sqrt(3), with the 1 kPa step set in init.
    model->computeUncertainty(2);
    const double uR = 0.02 * 100 / 300;
    const double uD = 1 / std::sqrt(3.0);
    const double expected = 2 * std::sqrt(uR * uR + uD * uD);
    QVERIFY(std::fabs(model->point(2).uncertainty - expected) < 1e-12);
    QVERIFY(std::isnan(model->point(1).uncertainty));

    // Readings 49.9, 50.0, 50.1, worked out by hand: mean 50, Q = 0.02,
    // uA = sqrt(0.02 / 6), uS = 0.2 / sqrt(12).
    tair->clearHistory();
    for (double h : {49.9, 50.0, 50.1})
        tair->appendHistory(h);
    model->computeUncertainty(2);
    const double uA = std::sqrt(0.02 / 6);
    const double uS = 0.2 / std::sqrt(12.0);
    const double u = 2 * std::sqrt(uR * uR + uA * uA + uS * uS + uD * uD);
    // Kind 0 is in kPa, kind 1 is a percent of the span, and kind 2 is in display units (MPa
    // divides by 1000). Kind 3 and rows outside the table give NaN.
    QVERIFY(std::fabs(model->uncertaintyValue(2, 0) - u) < 1e-9);
    QVERIFY(std::fabs(model->uncertaintyValue(2, 1) - u) < 1e-9);  // span 100 kPa
    tair->prUnits->setValue(UnitMPa);
    QVERIFY(std::fabs(model->uncertaintyValue(2, 2) - u / 1000) < 1e-12);
    QVERIFY(std::isnan(model->uncertaintyValue(2, 3)));
    QVERIFY(std::isnan(model->uncertaintyValue(9, 0)));
    QVERIFY(std::isnan(model->uncertaintyValue(-1, 0)));
}

// The scale division is entered in the display units: 0.01 MPa is 10 kPa.
void TestVrPointsModel::uncertaintyScaleDivisionInDisplayUnits()
{
    build(0, 1, 0.25, UnitMPa);
    conditions->prIndicatorStep->setValue(0.01);
    tair->appendHistory(500.0);
    tair->appendHistory(500.0);
    model->computeUncertainty(2);
    // The 1000 kPa span enters the reference term. With a 10 kPa division, kind 1 is expected / 10
    // (a percent of 1000) and kind 2 is expected / 1000 (MPa).
    const double uR = 0.02 * 1000 / 300;
    const double uD = 10 / std::sqrt(3.0);
    const double expected = 2 * std::sqrt(uR * uR + uD * uD);
    QVERIFY(std::fabs(model->uncertaintyValue(2, 0) - expected) < 1e-9);
    QVERIFY(std::fabs(model->uncertaintyValue(2, 1) - expected / 10) < 1e-9);
    QVERIFY(std::fabs(model->uncertaintyValue(2, 2) - expected / 1000) < 1e-12);
}

void TestVrPointsModel::uncertaintyEdges()
{
    // A single history reading leaves row 4 at NaN; the second reading below makes the computation
    // possible.
    tair->appendHistory(50.0);
    model->computeUncertainty(4);
    QVERIFY(std::isnan(model->point(4).uncertainty));

    // A row outside the table is taken as the nearest row.
    tair->appendHistory(50.0);
    model->computeUncertainty(99);
    QVERIFY(!std::isnan(model->point(8).uncertainty));
    model->computeUncertainty(-5);
    QVERIFY(!std::isnan(model->point(0).uncertainty));

    // An interval of no extent, set after the points were built: no percent, the kPa value stays.
    verification->prMaxValue->setValue(verification->prMinValue->value());
    QVERIFY(std::isnan(model->uncertaintyValue(0, 1)));
    QVERIFY(!std::isnan(model->uncertaintyValue(0, 0)));

    model->clearPoints();
    model->computeUncertainty(0);  // no row to write: nothing happens
    QCOMPARE(model->pointCount(), 0);
    QVERIFY(std::isnan(model->uncertaintyValue(0, 0)));
}

QTEST_MAIN(TestVrPointsModel)
#include "tst_vrpointsmodel.moc"
