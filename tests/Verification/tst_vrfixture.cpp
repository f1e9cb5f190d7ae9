/*
 * Runs whole verifications from a JSON fixture and compares the model's results with expectations
 * worked out by a Python script. initTestCase creates the services and requires the input fixture
 * to load. expectationsAreCurrent reruns the script and requires its printed output to equal the
 * committed expected.json. verification enters each input case through VerificationFixture::enter,
 * then compares per-row errors, largest errors, verdicts, variations and uncertainties as printed
 * text. verification_data pairs the i-th input with the i-th expected object, so both files must
 * list their cases in the same order.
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
#include "TestSupport.h"
#include "VerificationFixture.h"
#include "Verification/Conditions.h"
#include "Verification/Verification.h"
#include "Verification/VrPointsModel.h"

#include <QtTest>

#include <cmath>

// Complete verifications whose results were worked out by fixtures/expected.py, apart from
// this code; compared as the documents print them.
class TestVrFixture : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void expectationsAreCurrent();
    void verification_data();
    void verification();

private:
    static QString printed(double x, int decimals);
};

// NaN prints as a dash; any other value goes through formatNumber with the given decimals, so both
// sides compare as the same text.
QString TestVrFixture::printed(double x, int decimals)
{
    return std::isnan(x) ? QStringLiteral("-") : formatNumber(x, decimals);
}

void TestVrFixture::initTestCase()
{
    using namespace TestSupport;
    // The services are created once, before any row runs. If the fixture is empty or fails to
    // load, the message shows the path that was tried.
    createServices(Hub | Lists | Transducer | VrConditions | Points);
    QVERIFY2(!VerificationFixture::load(QStringLiteral("verifications.json")).isEmpty(), qPrintable(VerificationFixture::path("verifications.json")));
}

// The committed expectations are what the script gives for the committed fixture.
void TestVrFixture::expectationsAreCurrent()
{
    QProcess script;
    script.start(TestSupport::python(), {VerificationFixture::path(QStringLiteral("expected.py")), QStringLiteral("--print")});
    // A process that does not start within 30 s counts as no interpreter and skips the check
    // rather than failing it. Once started, it must finish within 60 s and exit with 0.
    if (!script.waitForStarted(30000))
        QSKIP("no python interpreter");
    QVERIFY(script.waitForFinished(60000));
    QCOMPARE(script.exitCode(), 0);
    QFile file(VerificationFixture::path(QStringLiteral("expected.json")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The output must match the committed file byte for byte, whitespace and line endings
    // included.
    QCOMPARE(script.readAllStandardOutput(), file.readAll());
}

void TestVrFixture::verification_data()
{
    QTest::addColumn<QJsonObject>("input");
    QTest::addColumn<QJsonObject>("expected");
    const QJsonArray inputs = VerificationFixture::load(QStringLiteral("verifications.json"));
    const QJsonArray expected = VerificationFixture::load(QStringLiteral("expected.json"));
    // Expectations are matched to inputs by position, so both arrays must be the same length, and
    // at least three cases are required.
    QCOMPARE(expected.size(), inputs.size());
    QVERIFY(inputs.size() >= 3);
    for (int i = 0; i < inputs.size(); ++i) {
        const QJsonObject input = inputs.at(i).toObject();
        // Each row is named after the input's name field, so a failure names its case.
        QTest::newRow(qPrintable(input.value("name").toString())) << input << expected.at(i).toObject();
    }
}

void TestVrFixture::verification()
{
    QFETCH(QJsonObject, input);
    QFETCH(QJsonObject, expected);

    Conditions *conditions = Conditions::instance;
    VrPointsModel *model = Verification::instance->pointsModel();
    const int devices = input.value("devices").toInt();

    // Readings go in as the operator or the run page enters them: through the model, in display units.
    QVERIFY(VerificationFixture::enter(input));
    // After entry the class text must equal the input's, and the point count must agree across the
    // model, the input and the expectation. There is one model column per device plus two.
    QCOMPARE(conditions->prConditionsVrClassTpye->text(), input.value("accuracyClass").toString());
    QCOMPARE(model->pointCount(), expected.value("points").toInt());
    QCOMPARE(model->columnCount(), devices + 2);
    QCOMPARE(input.value("points").toArray().size(), model->pointCount());

    // Verdicts are compared as dictionary text, entry 0 for pass and entry 1 for fail, so the
    // expected file must spell them exactly as the dictionary does.
    const QString pass = Dictionary::instance->verdicts.at(0).text;
    const QString fail = Dictionary::instance->verdicts.at(1).text;
    const QJsonArray columns = expected.value("columns").toArray();
    // The expected columns cover devices + 1 model columns, starting at model column 1; model
    // column 0 is not checked.
    QCOMPARE(columns.size(), devices + 1);
    for (int c = 0; c < columns.size(); ++c) {
        const QJsonObject column = columns.at(c).toObject();
        // Expected column c maps to model column c + 1. With 4 devices, expected columns 0..4
        // check model columns 1..5.
        const int modelColumn = c + 1;
        const QByteArray where = "column " + QByteArray::number(modelColumn);
        const QJsonArray errors = column.value("errors").toArray();
        for (int row = 0; row < errors.size(); ++row)
            QCOMPARE(printed(model->reducedError(modelColumn, row), 2) + " " + where + " row " + QString::number(row),
                     errors.at(row).toString() + " " + where + " row " + QString::number(row));
        // The location is appended to both sides of every comparison, so equal numbers still
        // compare equal, and a mismatch message names the column and row.
        const double largest = model->maxReducedError(modelColumn);
        const QString verdict = model->verdictFails(modelColumn) ? fail : pass;
        QCOMPARE(printed(largest, 2) + " " + where, column.value("maxError").toString() + " " + where);
        QCOMPARE(verdict + " " + where, column.value("verdict").toString() + " " + where);
        QCOMPARE(printed(model->maxVariation(modelColumn), 2) + " " + where,
                 column.value("variation").toString() + " " + where);
    }

    const QJsonArray uncertainties = expected.value("uncertainties").toArray();
    QCOMPARE(uncertainties.size(), model->pointCount());
    for (int row = 0; row < uncertainties.size(); ++row) {
        // Each point has three uncertainty kinds, compared at four decimals.
        const QJsonArray kinds = uncertainties.at(row).toArray();
        for (int kind = 0; kind < 3; ++kind)
            QCOMPARE(printed(model->uncertaintyValue(row, kind), 4) + QStringLiteral(" row %1 kind %2").arg(row).arg(kind),
                     kinds.at(kind).toString() + QStringLiteral(" row %1 kind %2").arg(row).arg(kind));
    }
}

QTEST_GUILESS_MAIN(TestVrFixture)
#include "tst_vrfixture.moc"
