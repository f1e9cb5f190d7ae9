// The results of a stored run, as the run page shows them and the protocol prints them, in the
// main window with the simulated transducer: an error equal to its limit passes in both, one
// shown digit above it fails in both; choosing other display units on the settings page after
// the run converts the range, the step and the scale division and changes no result. The
// protocols are read back with openpyxl and checked against fixtures/expected.py. Leaves a
// picture of the settings page after the change in <build>/screenshots/.
#include "Devices/TAIR.h"
#include "Interface/MainWindow.h"
#include "Interface/Tab/TabSettings.h"
#include "Interface/Tab/TabVerification.h"
#include "Parameters/EditField.h"
#include "Verification/VrDevice.h"
#include "Parameters/Units.h"
#include "Messages.h"
#include "ProtocolCheck.h"
#include "Screenshot.h"
#include "Widgets/HButton.h"
#include "Widgets/HGroupBox.h"
#include "Widgets/HTabWidget.h"
#include "Workstation.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QTableView>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

QColor baseColour(const EditField *cell)
{
    return cell->editor()->palette().color(QPalette::Base);
}

// A verification of the fixtures' form written in other units: every pressure the operator
// enters or reads off is converted, as typed in those units (fifteen digits); the reference
// history stays in kPa.
QJsonObject inUnits(const QJsonObject &input, int units)
{
    const int from = input.value("units").toInt();
    auto convert = [from, units](const QJsonValue &x) -> QJsonValue {
        if (x.isNull())
            return x;
        return QString::number(convertUnits(from, units, x.toDouble()), 'g', 15).toDouble();
    };
    QJsonObject out = input;
    out["units"] = units;
    for (const char *key : {"min", "max", "step", "division"})
        out[key] = convert(input.value(key));
    QJsonArray points;
    for (const QJsonValue &p : input.value("points").toArray()) {
        QJsonObject point = p.toObject();
        point["reference"] = convert(point.value("reference"));
        QJsonArray devices;
        for (const QJsonValue &d : point.value("devices").toArray())
            devices << convert(d);
        point["devices"] = devices;
        points << point;
    }
    out["points"] = points;
    return out;
}

// What does not depend on the units: per column the errors, the largest, the verdict and the
// variation; per point the uncertainty in kPa and in percent of the range.
QJsonObject unitFree(const QJsonObject &expected)
{
    QJsonArray uncertainties;
    for (const QJsonValue &u : expected.value("uncertainties").toArray())
        uncertainties << QJsonArray{u.toArray().at(0), u.toArray().at(1)};
    return QJsonObject{{"columns", expected.value("columns")}, {"uncertainties", uncertainties}};
}

}

class TestStoredResults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void errorAtLimitPassesOnPageAndInProtocol();
    void everyPointJudgedInItsZoneOnPageAndInProtocol();
    void unfinishedRunRejects_data();
    void unfinishedRunRejects();
    void unitsChangedAfterRunKeepResults();

private:
    TabVerification *runPage() const { return TabVerification::instance; }
    // Steps the settings page's display units to the entry of the unit with the arrow keys.
    void chooseUnits(int units);
    // Writes the protocol of document set 1 and checks it against expected; *read gets what
    // openpyxl made of it.
    void writeAndCheck(const QString &name, int devices, const QJsonObject &expected, QJsonObject *read = nullptr);
    // The run page's result texts and colours, device by device.
    QStringList pageResults() const;
    // The certificate verdict of each device in a protocol read back: true where it rejects.
    static QList<bool> certificateRejects(const QJsonObject &read, int devices);
    // Every verdict text of one device's sheets in a protocol read back, sorted.
    static QStringList verdictTexts(const QJsonObject &read, int device);
    // The cell editor open in the run table, null when there is none.
    QDoubleSpinBox *openEditor() const;

    std::unique_ptr<TestSupport::Workstation> m_station;
    QTemporaryDir m_protocols;
};

void TestStoredResults::initTestCase()
{
    QSettings stored(QCoreApplication::applicationDirPath() + "/conf.ini", QSettings::IniFormat);
    stored.setValue(QStringLiteral("prUnits"), int(UnitKPa));
    stored.setValue(QStringLiteral("prDecimals"), 2);
    stored.sync();

    QVERIFY(m_protocols.isValid());
    QvtTransducerState state;
    state.unitsCode = 1;   // kPa
    m_station.reset(new TestSupport::Workstation(state));
    QString error;
    QVERIFY2(m_station->start(&error), qPrintable(error));
    // The verification parameters are shown once the transducer is connected.
    QVERIFY(m_station->connectTransducer());
    ProtocolSetup::setTexts();
    Settings::instance->protocolPath()->setValue(m_protocols.path());
    Settings::instance->documentSet()->setValue(1);
}

void TestStoredResults::init()
{
    QCOMPARE(TAIR::instance->prUnits->value(), int(UnitKPa));
}

void TestStoredResults::chooseUnits(int units)
{
    m_station->window()->tabWidget()->setCurrentWidget(TabSettings::instance);
    auto *box = TestSupport::editorOf<QComboBox>(TabSettings::instance->parametersGroup(), TAIR::instance->prUnits);
    TestSupport::chooseByKeys(box, units);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(TAIR::instance->prUnits->value(), units);
    QCOMPARE(QApplication::focusWidget(), box);
}

void TestStoredResults::writeAndCheck(const QString &name, int devices, const QJsonObject &expected,
                                      QJsonObject *read)
{
    QVERIFY2(ExcelSaver::instance->makeProtocol(name), qPrintable(ExcelSaver::instance->lastError()));
    const QString source = Settings::instance->templateFor(1, Verification::instance->prVerificationMode->value());
    ProtocolCheck::verifyResults(source, m_protocols.filePath(name + QStringLiteral(".xlsx")), 1, devices, expected, read);
}

QStringList TestStoredResults::pageResults() const
{
    QStringList results;
    for (int device = 0; device < Conditions::instance->prVrDeviceCount->value(); ++device) {
        results << runPage()->errorText(device) + QLatin1Char(' ') + baseColour(runPage()->errorCell(device)).name()
                       + QLatin1Char(' ') + runPage()->variationText(device);
    }
    return results;
}

QList<bool> TestStoredResults::certificateRejects(const QJsonObject &read, int devices)
{
    QList<bool> rejects;
    for (int device = 1; device <= devices; ++device) {
        const QJsonObject cells = XlsxCheck::cells(read, QStringLiteral("Свидетельство Прибор %1").arg(device));
        QStringList verdicts;
        for (auto it = cells.begin(); it != cells.end(); ++it) {
            const QString v = it.value().toObject().value("v").toString();
            if (v.contains(QStringLiteral("признано")))
                verdicts << v;
        }
        if (verdicts.size() != 1)
            return {};
        rejects << verdicts.first().contains(QStringLiteral("признано не соответствующим"));
    }
    return rejects;
}

QStringList TestStoredResults::verdictTexts(const QJsonObject &read, int device)
{
    QStringList texts;
    const QStringList words{QStringLiteral("положительны"), QStringLiteral("отрицательны"),
                            QStringLiteral("Прибор годен"), QStringLiteral("Прибор забракован")};
    for (const QString &sheet : {QStringLiteral(" Прибор %1"), QStringLiteral("Свидетельство Прибор %1")}) {
        const QJsonObject cells = XlsxCheck::cells(read, sheet.arg(device));
        for (auto it = cells.begin(); it != cells.end(); ++it) {
            const QString v = it.value().toObject().value("v").toString();
            if (v.contains(QStringLiteral("признано не соответствующим")))
                texts << QStringLiteral("не соответствующим");
            else if (v.contains(QStringLiteral("пригодным к применению")))
                texts << QStringLiteral("пригодным к применению");
            for (const QString &word : words) {
                if (v.contains(word))
                    texts << word;
            }
        }
    }
    texts.sort();
    return texts;
}

QDoubleSpinBox *TestStoredResults::openEditor() const
{
    for (QDoubleSpinBox *box : runPage()->table()->viewport()->findChildren<QDoubleSpinBox *>()) {
        if (box->isVisible())
            return box;
    }
    return nullptr;
}

// 0..100 kPa, class 1, coefficient 0.8: 0,80 % allowed. The first gauge reads 25.8 at 25, the
// second 75.8 at 75 (errors of 0.80000000000000071 and 0.79999999999999716 in binary), the third
// 50.81 at 50.
void TestStoredResults::errorAtLimitPassesOnPageAndInProtocol()
{
    const double nominals[9] = {0, 25, 50, 75, 100, 75, 50, 25, 0};
    QJsonArray points;
    for (int row = 0; row < 9; ++row) {
        const double n = nominals[row];
        points << QJsonObject{{"reference", QJsonValue()},
                              {"devices", QJsonArray{row == 1 ? 25.8 : n, row == 3 ? 75.8 : n, row == 2 ? 50.81 : n}},
                              {"history", QJsonArray{n, n + 0.01, n}}};
    }
    const QJsonObject input{{"name", "errors at the limit"}, {"units", int(UnitKPa)}, {"min", 0.0}, {"max", 100.0},
                            {"step", 25.0}, {"method", 1}, {"accuracyClass", "1"}, {"coefficient", 0.8},
                            {"division", 1.0}, {"devices", 3}, {"points", points}};
    QVERIFY(VerificationFixture::enter(input));
    const QJsonObject expected = VerificationFixture::evaluate(input);
    const QJsonArray columns = expected.value("columns").toArray();
    QCOMPARE(columns.size(), 4);
    for (int device = 1; device <= 3; ++device)
        QCOMPARE(columns.at(device).toObject().value("verdict").toString(),
                 device < 3 ? QStringLiteral("соответствует") : QStringLiteral("не соответствует"));

    const QString green = QColor(Qt::green).name();
    const QString red = QColor(Qt::red).name();
    QCOMPARE(pageResults(), (QStringList{"0,80 " + green + " 0,80", "0,80 " + green + " 0,80", "0,81 " + red + " 0,81"}));

    QJsonObject read;
    writeAndCheck(QStringLiteral("на пределе"), 3, expected, &read);
    // The verdicts as the certificate of each gauge words them.
    QCOMPARE(certificateRejects(read, 3), (QList<bool>{false, false, true}));
}

// 0..100 kPa, class 1,5-1-1,5, coefficient 0.8: 1,2 % allowed in the outer quarters, 0,8 % in the
// middle half. Gauge 1 is 1,10 % off at 0 kPa and 1,00 % at 50 kPa; gauge 2 0,90 % at 25 kPa on
// the way up and at 75 kPa on the way down; gauge 3 at each zone's limit; gauge 4 1,30 % at 0 kPa.
// A point over its own zone's limit fails the gauge, whatever the largest error's zone.
void TestStoredResults::everyPointJudgedInItsZoneOnPageAndInProtocol()
{
    const double nominals[9] = {0, 25, 50, 75, 100, 75, 50, 25, 0};
    const QMap<int, double> off[4] = {{{0, 1.1}, {2, 1.0}}, {{1, 0.9}, {5, 0.9}},
                                      {{0, 1.2}, {2, 0.8}, {4, -1.2}, {6, -0.8}}, {{8, 1.3}}};
    QJsonArray points;
    for (int row = 0; row < 9; ++row) {
        const double n = nominals[row];
        QJsonArray devices;
        for (const QMap<int, double> &gauge : off)
            devices << n + gauge.value(row, 0.0);
        points << QJsonObject{{"reference", QJsonValue()}, {"devices", devices}, {"history", QJsonArray{n, n + 0.01, n}}};
    }
    const QJsonObject input{{"name", "zones"}, {"units", int(UnitKPa)}, {"min", 0.0}, {"max", 100.0},
                            {"step", 25.0}, {"method", 1}, {"accuracyClass", "1,5-1-1,5"}, {"coefficient", 0.8},
                            {"division", 1.0}, {"devices", 4}, {"points", points}};
    QVERIFY(VerificationFixture::enter(input));
    const QJsonObject expected = VerificationFixture::evaluate(input);
    const QJsonArray columns = expected.value("columns").toArray();
    QCOMPARE(columns.size(), 5);
    const QList<bool> rejects{true, true, false, true};
    for (int device = 1; device <= 4; ++device)
        QCOMPARE(columns.at(device).toObject().value("verdict").toString(),
                 rejects.at(device - 1) ? QStringLiteral("не соответствует") : QStringLiteral("соответствует"));

    const QString green = QColor(Qt::green).name();
    const QString red = QColor(Qt::red).name();
    QStringList page;
    for (int device = 1; device <= 4; ++device) {
        const QJsonObject column = columns.at(device).toObject();
        page << column.value("maxError").toString() + QLatin1Char(' ') + (rejects.at(device - 1) ? red : green)
                    + QLatin1Char(' ') + column.value("variation").toString();
    }
    QCOMPARE(page.first(), "1,10 " + red + " 1,10");
    QCOMPARE(pageResults(), page);

    QJsonObject read;
    writeAndCheck(QStringLiteral("зоны"), 4, expected, &read);
    QCOMPARE(certificateRejects(read, 4), rejects);
}

void TestStoredResults::unfinishedRunRejects_data()
{
    QTest::addColumn<int>("typed");   // points whose readings are typed, of 9
    QTest::addColumn<bool>("stop");   // СТОП pressed after them
    QTest::addColumn<bool>("rejects");
    QTest::newRow("stopped at point 3 of 9") << 3 << true << true;
    QTest::newRow("in the middle of the run") << 3 << false << true;
    QTest::newRow("whole run") << 9 << false << false;
}

// Method B, two gauges within their limits at every point typed: a document written before every
// point has its readings rejects both, in every verdict text; the run page shows the progress
// while the run goes on and the rejection once it has ended with a reading missing.
void TestStoredResults::unfinishedRunRejects()
{
    QFETCH(int, typed);
    QFETCH(bool, stop);
    QFETCH(bool, rejects);
    Verification *verification = Verification::instance;
    verification->prVerificationMode->setValue(1);
    verification->prMinValue->setValue(0);
    verification->prMaxValue->setValue(100);
    verification->prStep->setValue(25);
    Conditions::instance->prVrDeviceCount->setValue(2);
    Conditions::instance->prVrCoeff->setValue(0.8);
    Conditions::instance->prConditionsVrClassTpye->setText(QStringLiteral("1"));
    Conditions::instance->parseAccuracyClass();
    for (VrDevice *device : Conditions::instance->vrDevices) {
        for (ParametrEnum *check : {device->prCheckUsage, device->prCheckSystemGr, device->prCheckR, device->prCheckRSolid})
            check->setValue(0);
    }
    TabSettings::instance->refreshAllFields();
    runPage()->onVrModeChanged();
    m_station->window()->tabWidget()->setCurrentWidget(runPage());
    QTRY_VERIFY(runPage()->startButton()->isVisible());

    QTest::mouseClick(runPage()->startButton(), Qt::LeftButton);
    TestSupport::answerQuestion(m_station->window(), QStringLiteral("Да"));
    QCOMPARE(verification->state(), 0);
    QCOMPARE(VrPointsModel::instance->pointCount(), 9);
    for (int row = 0; row < typed; ++row) {
        const double nominal = VrPointsModel::instance->point(row).nominal;
        QVERIFY(m_station->settle(nominal, true));
        for (int device = 0; device < 2; ++device) {
            if (device > 0)
                QTest::keyClick(runPage()->table(), Qt::Key_Right);
            QTRY_VERIFY(openEditor());
            QDoubleSpinBox *box = openEditor();
            box->selectAll();
            QTest::keyClicks(box, box->locale().toString(nominal + 0.1 * (device + 1), 'f', 2));
            QTest::keyClick(box, Qt::Key_Return);
            // The cell is committed with the next turn of the event loop.
            QCoreApplication::processEvents();
        }
        QTest::mouseClick(runPage()->nextPointButton(), Qt::LeftButton);
    }
    if (stop)
        QTest::mouseClick(runPage()->startButton(), Qt::LeftButton);
    QCOMPARE(verification->state(), typed < 9 && !stop ? 0 : 1);

    // The page: the largest error so far, red once the run has ended without every reading.
    const QString colour = QColor(stop ? Qt::red : Qt::green).name();
    QCOMPARE(pageResults(), (QStringList{"0,10 " + colour + " " + (typed == 9 ? "0,00" : "-"),
                                         "0,20 " + colour + " " + (typed == 9 ? "0,00" : "-")}));

    const QString name = QStringLiteral("незаконченная %1 %2").arg(typed).arg(stop);
    QVERIFY2(ExcelSaver::instance->makeProtocol(name), qPrintable(ExcelSaver::instance->lastError()));
    QJsonObject read = XlsxCheck::dump(m_protocols.filePath(name + QStringLiteral(".xlsx")));
    QVERIFY(!read.isEmpty());
    QCOMPARE(certificateRejects(read, 2), (QList<bool>{rejects, rejects}));
    const QStringList texts = rejects ? QStringList{"Прибор забракован", "не соответствующим", "отрицательны"}
                                      : QStringList{"Прибор годен", "положительны", "пригодным к применению"};
    for (int device = 1; device <= 2; ++device)
        QCOMPARE(verdictTexts(read, device), texts);
    if (verification->state() == 0)
        runPage()->processButton(TabVerification::ButtonStop);
}

// A method-B run of four gauges entered in kPa (the second gauge fails), then MPa and Pa chosen
// on the settings page: the range, the step and the scale division keep their meaning, and the
// page, the model and the protocol give every result as before, with the pressures in the new
// units.
void TestStoredResults::unitsChangedAfterRunKeepResults()
{
    const QJsonObject fixture = ProtocolSetup::fixture(QStringLiteral("verifications.json")).at(1).toObject();
    QCOMPARE(fixture.value("units").toInt(), int(UnitMPa));
    const QJsonObject run = inUnits(fixture, UnitKPa);
    QVERIFY(VerificationFixture::enter(run));
    // The settings page shows what was entered, as if typed there.
    TabSettings::instance->refreshAllFields();
    const int devices = run.value("devices").toInt();
    const QStringList page = pageResults();
    QCOMPARE(page.size(), 4);
    QVERIFY(page.at(1).contains(QColor(Qt::red).name()));
    QVERIFY(page.at(0).contains(QColor(Qt::green).name()));
    const QJsonObject results = unitFree(VerificationFixture::evaluate(run));
    // The fixture's committed expectations, worked out in MPa.
    QCOMPARE(results, unitFree(ProtocolSetup::expected(1)));
    writeAndCheck(QStringLiteral("кПа"), devices, VerificationFixture::evaluate(run));

    struct Stage
    {
        int units;
        double min, max, step, division;
        QString interval;
    };
    const Stage stages[] = {{UnitMPa, 0, 1.6, 0.4, 0.02, QStringLiteral("от 0 до 1,6 МПа")},
                            // 20 kPa is more than the division's field holds in Pa: 1000.
                            {UnitPa, 0, 1.6e6, 4e5, 1000, QStringLiteral("от 0 до 1,6e+06 Па")}};
    const Verification *verification = Verification::instance;
    for (const Stage &stage : stages) {
        chooseUnits(stage.units);
        if (stage.units == UnitMPa)
            qInfo("screenshot: %s", qPrintable(TestSupport::saveScreenshot(m_station->window(),
                                                                          QStringLiteral("settings_units_after_run"))));

        // The page shows the results it showed, and works them out again alike.
        QCOMPARE(pageResults(), page);
        runPage()->onTableDataChanged();
        QCOMPARE(pageResults(), page);

        // The same run, as the operator would have entered it in these units.
        const QJsonObject expected = VerificationFixture::evaluate(inUnits(run, stage.units));
        QCOMPARE(unitFree(expected), results);
        QJsonObject read;
        const QString name = TAIR::instance->prUnits->valueText();
        writeAndCheck(name, devices, expected, &read);
        const QJsonObject cells = XlsxCheck::cells(read, QStringLiteral("Протокол"));
        QStringList intervals;
        for (auto it = cells.begin(); it != cells.end(); ++it) {
            const QString v = it.value().toObject().value("v").toString();
            if (v.startsWith(QStringLiteral("от ")))
                intervals << v;
        }
        QCOMPARE(intervals, QStringList{stage.interval});

        QCOMPARE(verification->prMinValue->value(), stage.min);
        QCOMPARE(verification->prMaxValue->value(), stage.max);
        QCOMPARE(verification->prStep->value(), stage.step);
        QCOMPARE(Conditions::instance->prIndicatorStep->value(), stage.division);
    }
    chooseUnits(UnitKPa);
    QCOMPARE(verification->prMaxValue->value(), 1600.0);
    QCOMPARE(Conditions::instance->prIndicatorStep->value(), 1.0);
    QCOMPARE(pageResults(), page);
}

APPDIR_TEST_MAIN(TestStoredResults)

#include "tst_storedresults.moc"
