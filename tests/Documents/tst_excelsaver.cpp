// The protocol writer on small templates made for each case: scan limits,
// device sheets, both placeholder passes, its failures, the graph export.

#include "ProtocolCheck.h"
#include "SmallFilesystem.h"
#include "XlsxCheck.h"

#include "Parameters/Units.h"
#include "Documents/ModelProtocols.h"
#include "Xlsx/Document.h"
#include "Xlsx/XlsxGlobal.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <limits>
#include <memory>

using Cells = QMap<QString, QVariant>;
using Sheets = QList<QPair<QString, Cells>>;

// QtTest fixture that runs ExcelSaver::instance on workbooks built for each case in one temporary
// directory, then reads the written protocol back through Xlsx::Document and the XlsxCheck dumps
// to check cells, sheets, errors and files left on disk.
class TestExcelSaver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // QtTest calls this before every test function and before every data row, so a case that
    // clears points or changes a setting never leaks into the next one.
    void init();

    void scanLimits_data();
    void scanLimits();
    void negativeLimitScansNothing();
    void sheetWithoutCellsCountsAsScanned();
    void listPushesPlaceholdersBelowTheLimit();

    void deviceSheets();
    void deviceSheetThatIsTheLastOne();
    void renameOntoAnExistingName();

    void firstPass_data();
    void firstPass();
    void listMarkers_data();
    void listMarkers();
    void listsRunForwardAndBackward();
    void sharedCountersAndWholeCellTests();
    void morePlaceholdersThanPoints();

    void templateChoice_data();
    void templateChoice();
    void badTemplates_data();
    void badTemplates();
    void sheetsOnOnePart_data();
    void sheetsOnOnePart();
    void entriesOutsideThePackageAreLeftOut();
    void failedWriteEndsTheRun();
    void protocolFolderIsCreated();
    void unfinishedWritesAreLeftOut();
    void protocolFailureNamesFolderAndCause_data();
    void protocolFailureNamesFolderAndCause();
    void runsOnAWorkerThread();
    void fullDisk_data();
    void fullDisk();

    void graphExport();
    void graphExportClampsAndReplaces();

private:
    // Each call saves under a fresh numbered name, such as "1template.xlsx" then "2template.xlsx",
    // so templates made in one case never overwrite each other. An empty string comes back when
    // saving fails, and run() then points the saver at no file.
    QString makeTemplate(const Sheets &sheets, const QString &file = QStringLiteral("template.xlsx"));
    // Only the template path is set here. The document set, folder and fixture come from init() or
    // from the case itself.
    bool run(const QString &templatePath, const QString &name = QStringLiteral("protocol"));
    QString output(const QString &name = QStringLiteral("protocol")) const;
    // A document of the run's name written before, which a refused template must leave as it is.
    bool placeEarlierDocument() const;
    // A file that cannot be opened gives an empty array, which never equals EarlierDocument, so a
    // deleted earlier document fails the comparison.
    QByteArray outputBytes() const;

    // One directory serves every case of the run. Each template, each "out" document and each
    // crafted file lives under it.
    QTemporaryDir m_dir;
    // Only grows, also across the _data functions that call makeTemplate, which keeps names unique
    // for the whole run.
    int m_templates = 0;
};

void TestExcelSaver::initTestCase()
{
    // A failed QVERIFY in initTestCase skips every test function, since no case can run without
    // the temporary directory.
    QVERIFY(m_dir.isValid());
    // These are set up once for the whole run. init() only reapplies fixture 0 on top of them.
    ProtocolSetup::createObjects();
    ProtocolSetup::setTexts();
}

// Verification 0 of the fixtures: method A, one gauge, 9 points in kPa.
void TestExcelSaver::init()
{
    // The case fails here if applying fixture 0 gives an empty result.
    QVERIFY(!ProtocolSetup::apply(0).isEmpty());
    // Set 2 makes the run use the template in templatePath, which run() sets. templateChoice shows
    // that sets 0 and 1 take bundled files instead.
    Settings::instance->documentSet()->setValue(2);
    Settings::instance->protocolPath()->setValue(m_dir.filePath(QStringLiteral("out")));
    // Removes the previous case's document, so the existence checks see only what this case wrote.
    QFile::remove(output());
}

QString TestExcelSaver::makeTemplate(const Sheets &sheets, const QString &file)
{
    Xlsx::Document doc;
    // Sheets are inserted in list order, and each sheet's cells are written right after its insert
    // and before the next sheet, so the cells land on that sheet.
    for (int i = 0; i < sheets.size(); ++i) {
        doc.insertSheet(i, sheets.at(i).first);
        const Cells &cells = sheets.at(i).second;
        for (auto it = cells.begin(); it != cells.end(); ++it)
            doc.write(it.key(), it.value());
    }
    // Makes the template open on its first sheet. The tests can then see the saver move the active
    // sheet, as sheetWithoutCellsCountsAsScanned does.
    doc.setActiveSheet(0);
    const QString path = m_dir.filePath(QString::number(++m_templates) + file);
    return doc.saveAs(path) ? path : QString();
}

bool TestExcelSaver::run(const QString &templatePath, const QString &name)
{
    Settings::instance->templatePath()->setValue(templatePath);
    return ExcelSaver::instance->makeProtocol(name);
}

QString TestExcelSaver::output(const QString &name) const
{
    return m_dir.filePath(QStringLiteral("out/") + name + QStringLiteral(".xlsx"));
}

// Sentinel bytes that are not a workbook. After a refused run, outputBytes() must still return
// exactly these bytes.
const QByteArray EarlierDocument("earlier document");

bool TestExcelSaver::placeEarlierDocument() const
{
    QDir().mkpath(m_dir.filePath(QStringLiteral("out")));
    QFile earlier(output());
    // Succeeds only when every byte was written, so a short write fails the case before the run
    // starts.
    return earlier.open(QIODevice::WriteOnly) && earlier.write(EarlierDocument) == EarlierDocument.size();
}

QByteArray TestExcelSaver::outputBytes() const
{
    QFile f(output());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TestExcelSaver::scanLimits_data()
{
    // M1 holds the column limit and N1 the row limit of the scan. In "20 and 40", T is column 20,
    // so T40 is filled while U40 (column 21) and T41 (row 41) keep their placeholder.
    QTest::addColumn<QVariant>("m1");
    QTest::addColumn<QVariant>("n1");
    QTest::addColumn<QStringList>("filled");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<bool>("limitsBlanked");
    QTest::newRow("20 and 40") << QVariant(20.0) << QVariant(40.0) << QStringList{"B2", "T40"}
                               << QStringList{"U40", "T41"} << true;
    // Text in M1 and an empty N1 give a 999 by 999 area: ALK is column 999, so ALK999 is filled
    // while ALL1 and A1000 are kept. The text in M1 also stays, and limitsBlanked is false.
    QTest::newRow("text and empty") << QVariant("колонки") << QVariant() << QStringList{"ALK999"}
                                    << QStringList{"ALL1", "A1000"} << false;
    // A fractional limit is cut down: 2.9 allows columns A and B only, so C2 keeps its
    // placeholder.
    QTest::newRow("2.9 columns") << QVariant(2.9) << QVariant(5.0) << QStringList{"B2"} << QStringList{"C2"} << true;
    // Beyond the sheet: the scan stops at its edge, and ends.
    QTest::newRow("huge") << QVariant(1e12) << QVariant(2.0) << QStringList{"XFD2"} << QStringList{"A3"} << true;
}

// Every listed cell gets the same &CD_VERIF placeholder. The only difference between filled and
// kept cells is where they sit relative to the limits.
void TestExcelSaver::scanLimits()
{
    QFETCH(QVariant, m1);
    QFETCH(QVariant, n1);
    QFETCH(QStringList, filled);
    QFETCH(QStringList, kept);
    QFETCH(bool, limitsBlanked);
    Cells cells{{"M1", m1}, {"N1", n1}};
    for (const QString &ref : filled + kept)
        cells.insert(ref, QStringLiteral("&CD_VERIF"));
    QVERIFY(run(makeTemplate({{"Лист", cells}})));

    Xlsx::Document doc(output());
    QVERIFY(doc.isLoaded());
    for (const QString &ref : filled)
        QCOMPARE(doc.read(ref).toString() + " " + ref, QStringLiteral("Петрова А. С. ") + ref);
    for (const QString &ref : kept)
        QCOMPARE(doc.read(ref).toString() + " " + ref, QStringLiteral("&CD_VERIF ") + ref);
    // Numeric limits are removed from the output. Column 13 is M, so cellAt(1, 13) shows that M1
    // still exists as a blank cell with its format.
    if (limitsBlanked) {
        QVERIFY(!doc.read(QStringLiteral("M1")).isValid());
        QVERIFY(!doc.read(QStringLiteral("N1")).isValid());
        QVERIFY(doc.cellAt(1, 13));   // blank, with its format
    } else {
        QCOMPARE(doc.read(QStringLiteral("M1")), m1);
    }
}

void TestExcelSaver::negativeLimitScansNothing()
{
    // A negative limit in M1 is refused as a markup error rather than scanning an empty area, and
    // no document is written.
    QVERIFY(!run(makeTemplate({{"Лист", {{"M1", -1.0}, {"A2", "&CD_VERIF"}}}})));
    QCOMPARE(ExcelSaver::instance->lastError(), QStringLiteral("Ошибка разметки файла шаблона!"));
    QVERIFY(!QFile::exists(output()));
}

// Empty positions are scanned too, though only stored cells are visited: a
// sheet with nothing in it still counts.
void TestExcelSaver::sheetWithoutCellsCountsAsScanned()
{
    QVERIFY2(run(makeTemplate({{"Протокол", {{"A1", "&CD_VERIF"}}}, {"Пустой", {}}})),
             qPrintable(ExcelSaver::instance->lastError()));
    Xlsx::Document doc(output());
    QCOMPARE(doc.sheetNames(), QStringList({"Протокол", "Пустой"}));
    // Index 1 is the second sheet, which has no cells, so the "last sheet filled" rule counts it
    // too.
    QCOMPARE(doc.activeSheetIndex(), 1);
}

// The nine rows of the list push the cells below it past N1; they are still filled.
void TestExcelSaver::listPushesPlaceholdersBelowTheLimit()
{
    // M1 = N1 = 3 limits the scan to A1:C3. The nine-point &LST_F list at A1 turns row 1 into nine
    // rows, which moves the row-2 cells to row 10.
    QVERIFY(run(makeTemplate({{"Лист",
                               {{"M1", 3.0}, {"N1", 3.0}, {"A1", "&LST_F"}, {"B1", "&DN_ET_I"}, {"A2", "&CD_DATE"},
                                {"B2", "&DN_PN_D"}, {"D2", "&CD_DATE"}}}})));
    Xlsx::Document doc(output());
    QVERIFY(doc.isLoaded());
    // B9 is the ninth row of the &DN_ET_I list, that is the reference of point 9, 0.03.
    QCOMPARE(doc.read(QStringLiteral("B9")).toDouble(), 0.03);
    QCOMPARE(doc.read(QStringLiteral("A10")).toString(), QStringLiteral("10.12.2026"));
    // The decreasing list at template cell B2 starts from point 9, whose nominal is 0.
    QCOMPARE(doc.read(QStringLiteral("B10")).toDouble(), 0.0);
    QCOMPARE(doc.read(QStringLiteral("D10")).toString(), QStringLiteral("&CD_DATE"));   // column beyond M1
}

void TestExcelSaver::deviceSheets()
{
    // With two devices, sheets for device numbers 1 and 2 are kept and renamed. &DEV_SH_3 and
    // &DEV_SH_9 are removed. &DEV_CCR_x and &DEV_CCR_0 keep their names but are still filled.
    Conditions::instance->prVrDeviceCount->setValue(2);
    const Cells c{{"A1", "&CD_VERIF"}};
    const QString path = makeTemplate({{"Протокол", c},
                                       {"&DEV_SH_1", c},
                                       {"&DEV_SH_2", c},
                                       {"&DEV_SH_3", c},
                                       {"&DEV_VCR_1", c},
                                       {"&DEV_CCR_x", c},
                                       {"&DEV_CCR_0", c},
                                       {"&DEV_SH_9", c}});
    QSignalSpy maximum(MainHandler::instance, &MainHandler::setLockScreenMaxVal);
    QSignalSpy steps(MainHandler::instance, &MainHandler::lockScreenAddVal);
    QVERIFY2(run(path), qPrintable(ExcelSaver::instance->lastError()));
    QCOMPARE(maximum.size(), 1);
    // The maximum is the template's 8 sheets, counted before any removal. The 6 steps match the
    // six sheets left in the document.
    QCOMPARE(maximum.at(0).at(0).toInt(), 8);
    QCOMPARE(steps.size(), 6);

    const QJsonObject dump = XlsxCheck::dump(output());
    const QStringList names{"Протокол", " Прибор 1", " Прибор 2", "Свидетельство Прибор 1", "&DEV_CCR_x", "&DEV_CCR_0"};
    QCOMPARE(dump.value("sheets").toVariant().toStringList(), names);
    for (const QString &name : names)
        QCOMPARE(XlsxCheck::cells(dump, name).value("A1").toObject().value("v").toString(),
                 QStringLiteral("Петрова А. С."));
    // The document opens on the last sheet that was filled.
    QCOMPARE(dump.value("active").toInt(), names.size() - 1);
    // Only the new active sheet is marked as selected, so the first sheet of the template loses
    // its selection.
    QVERIFY(XlsxCheck::sheet(dump, names.last()).value("selected").toBool());
    QVERIFY(!XlsxCheck::sheet(dump, names.first()).value("selected").toBool());
}

void TestExcelSaver::deviceSheetThatIsTheLastOne()
{
    Conditions::instance->prVrDeviceCount->setValue(1);
    // With one device the only sheet, for device 2, would be removed and leave no sheet at all.
    // The run refuses it as a markup error and writes nothing.
    QVERIFY(!run(makeTemplate({{"&DEV_SH_2", {{"A1", "&CD_VERIF"}}}})));
    QCOMPARE(ExcelSaver::instance->lastError(), QStringLiteral("Ошибка разметки файла шаблона!"));
    QVERIFY(!QFile::exists(output()));
}

void TestExcelSaver::renameOntoAnExistingName()
{
    // Renaming &DEV_SH_1 to " Прибор 1" would clash with the sheet already called that, and the
    // clash is a markup error instead of a silent overwrite.
    QVERIFY(!run(makeTemplate({{" Прибор 1", {{"A1", "&CD_VERIF"}}}, {"&DEV_SH_1", {{"A1", "&CD_VERIF"}}}})));
    QCOMPARE(ExcelSaver::instance->lastError(), QStringLiteral("Ошибка разметки файла шаблона!"));
    QVERIFY(!QFile::exists(output()));
}

void TestExcelSaver::firstPass_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("expected");
    // The nominals of fixture 0 run 0, 25, 50, 75, 100 and back. &PN_0 gives the same 0.0 as
    // &PN_1. Leading zeros and blanks around the number are accepted, so point 3 gives 50 and
    // point 4 gives 75.
    QTest::newRow("PN_1") << "&PN_1" << QVariant(0.0);
    QTest::newRow("PN_0") << "&PN_0" << QVariant(0.0);
    QTest::newRow("PN_0003") << "&PN_0003" << QVariant(50.0);
    QTest::newRow("PN_ 4 blanks") << "&PN_ 4 " << QVariant(75.0);
    QTest::newRow("PN_x") << "&PN_x" << QVariant("&PN_x");
    // A point past the ninth, a negative one or the int minimum becomes the text "-". A number
    // that overflows int leaves the whole text unchanged.
    QTest::newRow("PN beyond") << "&PN_10" << QVariant("-");
    QTest::newRow("PN negative") << "&PN_-3" << QVariant("-");
    QTest::newRow("PN overflow") << "&PN_99999999999" << QVariant("&PN_99999999999");
    QTest::newRow("PN int min") << "&PN_-2147483648" << QVariant("-");
    // ET_n is the reference of point n and D1_n is device 1's reading. Point 4 reads 75.58,
    // against its reference 75.62.
    QTest::newRow("ET_2") << "&ET_2" << QVariant(25.31);
    QTest::newRow("D1_4") << "&D1_4" << QVariant(75.58);
    // With one device, a device-2 point leaves the cell empty, that is an invalid QVariant rather
    // than "-".
    QTest::newRow("D2_5 one device") << "&D2_5" << QVariant();
    // Several placeholders in one cell are replaced in place, and the result stays text,
    // surrounding words included.
    QTest::newRow("two in place") << "Дата: &CD_DATE, &CD_VERIF" << QVariant("Дата: 10.12.2026, Петрова А. С.");
    QTest::newRow("repeated") << "&CD_HUM/&CD_HUM" << QVariant("48/48");
    QTest::newRow("full forms") << "&CD_TEMP_FULL; &CD_HUM_FULL; &CD_PRES_FULL; &CD_TEMP"
                                << QVariant("температура 21,5 °C; влажность 48 %; атмосферное давление 751 мм рт. ст.; 21,5");
    QTest::newRow("transducer") << "&ET_SERIAL &ET_OWNER &ET_QVT_INTERVAL &ET_QVT_AVER"
                                << QVariant("T-0451 ООО Эталон 0…1,6 МПа 5");
    QTest::newRow("device 2") << "&D2_NAME &D2_SERIAL &D2_TYPE &D2_INV &D2_DATE &D2_AMB &D2_OWNER"
                              << QVariant("Манометр 2 SN-2 МП-2 ИНВ-2 2012 воздух 2 Завод 2");
    QTest::newRow("device 3 documents") << "&D3_NOTES; &D3_DOC_VR; &D3_DOC_CL; &D3_SIGNAL"
                                        << QVariant("без замечаний 3; МИ 2124-3; МК-3; сигнал 3");
    QTest::newRow("kind of") << "&D1_VR_TYPE_OF и &D2_VR_TYPE_OF" << QVariant("первичной и периодической");
    QTest::newRow("kind") << "&D1_VR_TYPE" << QVariant("первичная");
    QTest::newRow("verdict") << "&VR1_RESULT (&VR1_RESULT_SHORT)" << QVariant("Прибор годен (положительны)");
    QTest::newRow("results") << "&VR1_MAX_ACC / &VR1_MAX_VAR" << QVariant("0,90 / 0,32");
    QTest::newRow("no data") << "&VR2_RESULT, &VR2_RESULT_SHORT, &VR2_MAX_ACC"
                             << QVariant("Прибор забракован, отрицательны, -");
    QTest::newRow("certificate verdict") << "&VR3_RESULT_VCR"
                                         << QVariant("на основании результатов первичной (периодической) поверки признано "
                                                     "не соответствующим установленным в описании типа метрологическим "
                                                     "требованиям");
    // A list marker with a trailing blank is not taken as a marker, and the text is kept as
    // written.
    QTest::newRow("marker with blank") << "&LST_H " << QVariant("&LST_H ");
    QTest::newRow("unknown") << "&XYZ" << QVariant("&XYZ");
    // A list cell's text is skipped by this pass only when nothing else in it could match.
    QTest::newRow("after a list name") << "&DN_Q &CD_HUM" << QVariant("&DN_Q 48");
    QTest::newRow("list name only") << "&DN_Q &DN_R" << QVariant("&DN_Q &DN_R");
    QTest::newRow("no ampersand") << "Протокол" << QVariant("Протокол");
}

// Each row writes its text into B3 of a one-sheet template and reads B3 back.
void TestExcelSaver::firstPass()
{
    QFETCH(QString, text);
    QFETCH(QVariant, expected);
    QVERIFY2(run(makeTemplate({{"Лист", {{"B3", text}}}})), qPrintable(ExcelSaver::instance->lastError()));
    Xlsx::Document doc(output());
    QVERIFY(doc.isLoaded());
    const QVariant value = doc.read(QStringLiteral("B3"));
    // Comparing the types first makes a number written as text fail, even when the QVariant
    // comparison would convert it.
    QCOMPARE(value.userType(), expected.userType());
    QCOMPARE(value, expected);
}

void TestExcelSaver::listMarkers_data()
{
    QTest::addColumn<QString>("marker");
    QTest::addColumn<int>("fixture");
    QTest::addColumn<int>("rows");
    // For the same nine points, &LST_F gives 9 rows and &LST_H gives 5. Without points, either
    // marker still takes its own single row.
    QTest::newRow("F, 9 points") << "&LST_F" << 0 << 9;
    QTest::newRow("H, 9 points") << "&LST_H" << 0 << 5;
    QTest::newRow("F, no points") << "&LST_F" << -1 << 1;
    QTest::newRow("H, no points") << "&LST_H" << -1 << 1;
}

void TestExcelSaver::listMarkers()
{
    QFETCH(QString, marker);
    QFETCH(int, fixture);
    QFETCH(int, rows);
    // Clearing the points affects only this data row, because init() reapplies fixture 0 before
    // the next one.
    if (fixture < 0)
        Verification::instance->pointsModel()->clearPoints();
    // With &LST_F and nine points, rows 3 to 11 each get the B3 date, "Итог" moves from A4 to A12,
    // and A13 stays empty.
    QVERIFY(run(makeTemplate({{"Лист", {{"A2", "Шапка"}, {"A3", marker}, {"B3", "&CD_DATE"}, {"A4", "Итог"}}}})));
    Xlsx::Document doc(output());
    QVERIFY(doc.isLoaded());
    QVERIFY(!doc.read(3, 1).isValid());   // the marker is emptied
    for (int r = 3; r < 3 + rows; ++r)
        QCOMPARE(doc.read(r, 2).toString(), QStringLiteral("10.12.2026"));
    QCOMPARE(doc.read(3 + rows, 1).toString(), QStringLiteral("Итог"));
    QVERIFY(!doc.read(4 + rows, 1).isValid());
}

void TestExcelSaver::listsRunForwardAndBackward()
{
    // The _I names count forward from point 1 and the _D names count back from point 9. The second
    // sheet uses a _I name again to show where counters start.
    QVERIFY(run(makeTemplate({{"Ход",
                               {{"A1", "&LST_F"}, {"B1", "&DN_ET_I"}, {"C1", "&DN_ET_D"}, {"D1", "&DN_FD0_D"},
                                {"E1", "&DN_D1_D"}, {"F1", "&DN_ACC1_I"}, {"G1", "&DN_UNC_KPA_D"}}},
                              {"Второй", {{"A1", "&DN_ET_I"}}}})));
    const QJsonObject expected = ProtocolSetup::expected(0);
    const QJsonArray uncertainties = expected.value("uncertainties").toArray();
    const QJsonArray errors = expected.value("columns").toArray().at(1).toObject().value("errors").toArray();
    const double references[] = {0.12, 25.31, 50.47, 75.62, 100.83, 75.9, 50.2, 25.11, 0.03};
    const double readings[] = {0.12, 25.31, 50.47, 75.58, 100.83, 75.9, 50.74, 25.1, 0.06};

    const QJsonObject dump = XlsxCheck::dump(output());
    const QJsonObject cells = XlsxCheck::cells(dump, "Ход");
    auto number = [&](const QString &ref) {
        const QJsonObject v = cells.value(ref).toObject();
        // A cell that is not stored as a number gives NaN, which never compares equal, so a "-"
        // where a number belongs fails.
        return v.value("t").toString() == "n" ? v.value("v").toDouble() : std::nan("");
    };
    auto text = [&](const QString &ref) { return cells.value(ref).toObject().value("v").toString(); };
    for (int i = 0; i < 9; ++i) {
        const QString r = QString::number(i + 1);
        QCOMPARE(number("B" + r), references[i]);
        // Row 1 of C holds point 9's reference 0.03, and row 9 holds point 1's 0.12.
        QCOMPARE(number("C" + r), references[8 - i]);
        // Two names of one reverse list take turns: D takes points 9, 7, 5, ..., E 8, 6, ...
        const int d = 8 - 2 * i;
        if (d >= 0)
            QCOMPARE(number("D" + r), readings[d]);
        else
            QCOMPARE(text("D" + r), QStringLiteral("-"));
        QCOMPARE(text("F" + r), errors.at(i).toString());
        // Uncertainties run backward, like C. Element 0 of each point's array is the form used in
        // column G.
        QCOMPARE(text("G" + r), uncertainties.at(8 - i).toArray().at(0).toString());
    }
    // E starts one step behind D on the shared counter: point 8, reading 25.1. E5 would need point
    // 0.
    QCOMPARE(number("E1"), readings[7]);
    QCOMPARE(text("E5"), QStringLiteral("-"));   // the shared counter ran below 0
    // Counters start again on every sheet.
    QCOMPARE(XlsxCheck::cells(dump, "Второй").value("A1").toObject().value("v").toDouble(), references[0]);
}

void TestExcelSaver::sharedCountersAndWholeCellTests()
{
    // A1 to A3 show &DN_ET_I and &DN_REFF_I sharing one counter, with points 1, 2 and 3. A4 and
    // A10 end in a blank and stay untouched, while A5 has other words after the name and still
    // gets a number.
    QVERIFY(run(makeTemplate({{"Лист",
                               {{"A1", "&DN_ET_I"}, {"A2", "&DN_REFF_I"}, {"A3", "&DN_ET_I"}, {"A4", "&DN_UNC_I "},
                                {"A5", "&DN_PN_I и ещё"}, {"A6", "&DN_UNC_I"}, {"A7", "&DN_UNC_PRC_I"},
                                {"A8", "&DN_UNC_UNT_I"}, {"A9", "&DN_ACC1_D"}, {"A10", "&DN_ACC1_I "}}}})));
    const QJsonArray u = ProtocolSetup::expected(0).value("uncertainties").toArray();
    const QJsonObject cells = XlsxCheck::cells(XlsxCheck::dump(output()), "Лист");
    auto value = [&](const char *ref) { return cells.value(QLatin1String(ref)).toObject(); };
    QCOMPARE(value("A1").value("v").toDouble(), 0.12);   // reference of point 1
    QCOMPARE(value("A2").value("v").toDouble(), 25.0);   // nominal of point 2
    QCOMPARE(value("A3").value("v").toDouble(), 50.47);  // reference of point 3
    QCOMPARE(value("A4").value("v").toString(), QStringLiteral("&DN_UNC_I "));
    QCOMPARE(value("A5").value("t").toString(), QStringLiteral("n"));
    QCOMPARE(value("A5").value("v").toDouble(), 0.0);
    // The percent forms share one counter; each is a text with the decimal comma.
    QCOMPARE(value("A6").value("t").toString(), QStringLiteral("s"));
    QCOMPARE(value("A6").value("v").toString(), u.at(0).toArray().at(1).toString());
    QCOMPARE(value("A7").value("v").toString(), u.at(1).toArray().at(1).toString());
    // &DN_UNC_UNT_I has its own counter, so it starts again at point 1 and takes element 2 of that
    // point's array.
    QCOMPARE(value("A8").value("v").toString(), u.at(0).toArray().at(2).toString());
    // A decreasing error list starts at point 9, so A9 gets errors[8].
    QCOMPARE(value("A9").value("v").toString(),
             ProtocolSetup::expected(0).value("columns").toArray().at(1).toObject().value("errors").toArray().at(8).toString());
    QCOMPARE(value("A10").value("v").toString(), QStringLiteral("&DN_ACC1_I "));
}

void TestExcelSaver::morePlaceholdersThanPoints()
{
    Cells cells;
    // Ten increasing nominal placeholders for nine points. The tenth finds no point and becomes
    // "-".
    for (int r = 1; r <= 10; ++r)
        cells.insert(QStringLiteral("A%1").arg(r), QStringLiteral("&DN_PN_I"));
    QVERIFY(run(makeTemplate({{"Лист", cells}})));
    Xlsx::Document doc(output());
    QCOMPARE(doc.read(QStringLiteral("A9")).toDouble(), 0.0);
    QCOMPARE(doc.read(QStringLiteral("A5")).toDouble(), 100.0);
    QCOMPARE(doc.read(QStringLiteral("A10")).toString(), QStringLiteral("-"));
}

void TestExcelSaver::templateChoice_data()
{
    QTest::addColumn<int>("documentSet");
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("error");
    // Sets 0 and 1 choose a bundled template by set and method. Set 2 needs an existing file at
    // templatePath. Set 3 fails with lastError left empty and no document.
    QTest::newRow("calibration A") << 0 << 0 << "default_template_calibration_A.xlsx" << "";
    QTest::newRow("calibration B") << 0 << 1 << "default_template_calibration_B.xlsx" << "";
    QTest::newRow("verification A") << 1 << 0 << "default_template_verification_A.xlsx" << "";
    QTest::newRow("verification B") << 1 << 1 << "default_template_verification_B.xlsx" << "";
    QTest::newRow("own, empty path") << 2 << 0 << "" << "Ошибка при поиске файла шаблона!";
    QTest::newRow("own, no file") << 2 << 0 << "нет.xlsx" << "Ошибка при поиске файла шаблона!";
    QTest::newRow("unknown set") << 3 << 0 << "" << "";
}

// Which file a run opens shows in the sheets it leaves.
void TestExcelSaver::templateChoice()
{
    QFETCH(int, documentSet);
    QFETCH(int, method);
    QFETCH(QString, file);
    QFETCH(QString, error);
    Settings::instance->documentSet()->setValue(documentSet);
    Verification::instance->prVerificationMode->setValue(method);
    // For sets 0 and 1 this path names a file in the temporary directory that does not exist, and
    // the run still succeeds, so those sets do not read templatePath.
    Settings::instance->templatePath()->setValue(file.isEmpty() ? QString() : m_dir.filePath(file));
    const bool ok = ExcelSaver::instance->makeProtocol(QStringLiteral("protocol"));
    QCOMPARE(ExcelSaver::instance->lastError(), error);
    // Only sets 0 and 1 succeed here. Set 2 fails because its path is empty or missing.
    QCOMPARE(ok, documentSet < 2);
    QCOMPARE(QFile::exists(output()), ok);
    if (!ok)
        return;
    // The bundled templates are read from a Templates folder beside the test executable, the same
    // place the run just opened.
    const QString tmpl = QCoreApplication::applicationDirPath() + QStringLiteral("/Templates/") + file;
    Xlsx::Document source(tmpl);
    Xlsx::Document made(output());
    QVERIFY(source.isLoaded() && made.isLoaded());
    // One device: the sheets of devices 2 to 4 are gone, the list holds the method's rows.
    QCOMPARE(made.sheetCount(), 3);
    QCOMPARE(made.sheetNames().at(1), QStringLiteral(" Прибор 1"));
    // The styles part of the output must equal what ProtocolCheck expects from this template and
    // set.
    QCOMPARE(ProtocolCheck::partBody(output(), "xl/styles.xml"), ProtocolCheck::writtenStyles(tmpl, documentSet));
}

void TestExcelSaver::badTemplates_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // A real template is saved first, so the truncated and rewritten rows all start from a valid
    // package.
    const QString good = makeTemplate({{"Лист", {{"A1", "&CD_VERIF"}}}});
    QFile f(good);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray zip = f.readAll();
    QTest::newRow("not a zip") << QByteArray("это не книга, а текст\n");
    QTest::newRow("truncated") << zip.left(zip.size() / 2);
    QTest::newRow("no workbook") << XlsxCheck::rewritten(good, {{"xl/workbook.xml", QByteArray()}});
    QTest::newRow("malformed sheet") << XlsxCheck::rewritten(
        good, {{"xl/worksheets/sheet1.xml", QByteArray("<worksheet xmlns=\"http://schemas.openxmlformats.org/"
                                                       "spreadsheetml/2006/main\"><sheetData><row r=\"1\">")}});
    QTest::newRow("empty file") << QByteArray("");
    // A million empty cells are 4 MB of XML and some kilobytes zipped.
    QTest::newRow("cells beyond the workbook's limit") << XlsxCheck::rewritten(
        good, {{"xl/worksheets/sheet1.xml",
                "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                    + ("<row>" + QByteArray("<c/>").repeated(Xlsx::MaxColumns) + "</row>")
                          .repeated(Xlsx::MaxWorkbookCells / Xlsx::MaxColumns + 1)
                    + "</sheetData></worksheet>"}});
}

// A template that cannot be read gives its text and touches no earlier document.
void TestExcelSaver::badTemplates()
{
    QFETCH(QByteArray, bytes);
    const QString path = m_dir.filePath(QStringLiteral("bad.xlsx"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    // The earlier document is placed before the run, so the comparison below proves that a refused
    // template never replaced or deleted it.
    QVERIFY(placeEarlierDocument());

    QVERIFY(!run(path));
    // Every kind of unreadable template gives the same opening error, whatever step it failed in.
    QCOMPARE(ExcelSaver::instance->lastError(), QStringLiteral("Ошибка при открытии файла шаблона!"));
    QCOMPARE(outputBytes(), EarlierDocument);
}

void TestExcelSaver::sheetsOnOnePart_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("two relationships to one part") << "target";
    QTest::newRow("one relationship for two sheets") << "id";
}

// A crafted template whose two sheets point at one sheet part is refused, and the document of
// that name that was there stays.
void TestExcelSaver::sheetsOnOnePart()
{
    QFETCH(QString, how);
    const QString good = makeTemplate({{"Протокол", {{"A1", "&CD_VERIF"}}}, {"Копия", {{"A1", "&CD_VERIF"}}}});
    QMap<QString, QByteArray> changes;
    // "target" makes both sheet relationships point at sheet1.xml. "id" gives the second sheet the
    // first one's relationship id.
    if (how == QLatin1String("target")) {
        QByteArray rels = XlsxCheck::zipPart(good, QStringLiteral("xl/_rels/workbook.xml.rels"));
        QVERIFY(rels.contains("worksheets/sheet2.xml"));
        rels.replace("worksheets/sheet2.xml", "worksheets/sheet1.xml");
        changes.insert(QStringLiteral("xl/_rels/workbook.xml.rels"), rels);
    } else {
        // The second sheet takes the first one's relationship.
        QByteArray workbook = XlsxCheck::zipPart(good, QStringLiteral("xl/workbook.xml"));
        // Looks for `r:id="` after the given name and returns the id value's start offset and
        // length. The 6 is the length of `r:id="`.
        const auto idAfter = [&workbook](const QByteArray &name) {
            const int at = workbook.indexOf("r:id=\"", workbook.indexOf(name)) + 6;
            return qMakePair(at, workbook.indexOf('"', at) - at);
        };
        const auto first = idAfter("name=\"Протокол\"");
        const auto second = idAfter("name=\"Копия\"");
        // A missing id gives indexOf -1 and an offset of 5, so checking for more than 6 catches a
        // failed search before the replace goes wrong.
        QVERIFY(first.first > 6 && second.first > first.first);
        workbook.replace(second.first, second.second, workbook.mid(first.first, first.second));
        changes.insert(QStringLiteral("xl/workbook.xml"), workbook);
    }
    const QString crafted = m_dir.filePath(QStringLiteral("одна часть.xlsx"));
    QFile f(crafted);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(XlsxCheck::rewritten(good, changes));
    f.close();
    QVERIFY(placeEarlierDocument());

    QVERIFY(!run(crafted));
    // Two sheets on one part are refused as a markup error, not as an open error.
    QCOMPARE(ExcelSaver::instance->lastError(), QStringLiteral("Ошибка разметки файла шаблона!"));
    QCOMPARE(outputBytes(), EarlierDocument);
}

// Zip entries named to land outside the package (from the root, or climbing out with "../")
// belong to no part: the documents leave them out and keep everything else.
void TestExcelSaver::entriesOutsideThePackageAreLeftOut()
{
    const QString good = makeTemplate({{"Протокол", {{"A1", "&CD_VERIF"}}}});
    const QStringList outside{"../../../tmp/evil.sh", "/etc/cron.d/evil", "xl/../../up.txt", "\\root.txt",
                              "..\\win.txt"};
    QMap<QString, QByteArray> changes;
    for (const QString &name : outside)
        changes.insert(name, QByteArrayLiteral("echo pwned\n"));
    changes.insert(QStringLiteral("customXml/notes.txt"), QByteArrayLiteral("kept as it came"));
    const QString crafted = m_dir.filePath(QStringLiteral("с лишним.xlsx"));
    QFile f(crafted);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(XlsxCheck::rewritten(good, changes));
    f.close();
    // First checks that the crafted zip really holds every outside name, so the absence checks
    // below cannot pass trivially.
    const QStringList inTemplate = XlsxCheck::zipNames(crafted);
    for (const QString &name : outside)
        QVERIFY2(inTemplate.contains(name), qPrintable(name));

    QVERIFY2(run(crafted), qPrintable(ExcelSaver::instance->lastError()));
    const QStringList inDocument = XlsxCheck::zipNames(output());
    for (const QString &name : outside)
        QVERIFY2(!inDocument.contains(name), qPrintable(name));
    for (const QString &name : inDocument)
        QVERIFY2(!name.startsWith(QLatin1Char('/')) && !name.contains(QStringLiteral("..")), qPrintable(name));
    QVERIFY(inDocument.contains(QStringLiteral("customXml/notes.txt")));
    // An unknown part inside the package is carried over byte for byte.
    QCOMPARE(XlsxCheck::zipPart(output(), QStringLiteral("customXml/notes.txt")), QByteArray("kept as it came"));
    QVERIFY(!XlsxCheck::dump(output()).isEmpty());
}

void TestExcelSaver::failedWriteEndsTheRun()
{
    // Filled, the text would pass the 32767 characters a cell can hold.
    const QString text = QStringLiteral("&CD_VERIF ").repeated(3000);
    QVERIFY(!run(makeTemplate({{"Лист", {{"A1", text}}}})));
    QCOMPARE(ExcelSaver::instance->lastError(), QStringLiteral("Ошибка записи параметра!"));
    QVERIFY(!QFile::exists(output()));
    // The next run starts clean.
    QVERIFY(run(makeTemplate({{"Лист", {{"A1", "&CD_VERIF"}}}})));
    // lastError is cleared when a run starts, so an earlier failure does not show after a success.
    QVERIFY(ExcelSaver::instance->lastError().isEmpty());
}

void TestExcelSaver::protocolFolderIsCreated()
{
    const QString folder = m_dir.filePath(QStringLiteral("новая/папка/протоколов"));
    Settings::instance->protocolPath()->setValue(folder);
    // The three nested folders do not exist yet, and the name holds blanks and "№". The run
    // creates the whole path and saves under the name as given.
    QVERIFY(run(makeTemplate({{"Лист", {{"A1", "&CD_VERIF"}}}}), QStringLiteral("Протокол № 5")));
    QVERIFY(QFileInfo(folder + QStringLiteral("/Протокол № 5.xlsx")).isFile());
}

// A save that fails says where and why, after the text the operator knows.
void TestExcelSaver::protocolFailureNamesFolderAndCause_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("cause");
    QTest::newRow("folder under a file") << false << "Причина: папку нельзя создать";
    QTest::newRow("read-only folder") << true << "Причина: нет права на запись в папку";
}

void TestExcelSaver::protocolFailureNamesFolderAndCause()
{
    QFETCH(bool, readOnly);
    QFETCH(QString, cause);
    const QString templatePath = makeTemplate({{"Лист", {{"A1", "&CD_VERIF"}}}});
    QString folder;
    std::unique_ptr<TestSupport::SmallFilesystem> disk;
    if (readOnly) {
        // The read-only case needs a mounted small filesystem and is skipped where none can be
        // mounted.
        disk.reset(new TestSupport::SmallFilesystem());
        if (!disk->isMounted())
            QSKIP(qPrintable(disk->whyNot()));
        folder = disk->filePath(QStringLiteral("Протоколы"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(disk->makeReadOnly());
    } else {
        // An ordinary file takes the place of the parent folder, so the protocol folder below it
        // can never be created.
        QFile blocker(m_dir.filePath(QStringLiteral("файл")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        folder = blocker.fileName() + QStringLiteral("/папка");
    }
    Settings::instance->protocolPath()->setValue(folder);
    QVERIFY(!run(templatePath, QStringLiteral("Протокол")));
    QCOMPARE(ExcelSaver::instance->lastError(),
             QStringLiteral("Ошибка при сохранении протокола!\nПапка: ") + folder + QLatin1Char('\n') + cause);
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/Протокол.xlsx")));
}

// What a write cut short left beside the documents (the temporary file the document is written
// through) is never listed, and the next save into the folder removes it once it is old; the
// operator's own files stay, whatever their names.
void TestExcelSaver::unfinishedWritesAreLeftOut()
{
    const QString folder = m_dir.filePath(QStringLiteral("прерванные"));
    QVERIFY(QDir().mkpath(folder));
    Settings::instance->protocolPath()->setValue(folder);
    const auto make = [&folder](const QString &name, int ageS) {
        QFile f(folder + QLatin1Char('/') + name);
        // flush() runs before the time is set, so no buffered bytes are written afterward and move
        // the modification time back to now.
        if (!f.open(QIODevice::WriteOnly) || f.write("PK\x03\x04 cut short") <= 0 || !f.flush())
            return false;
        return f.setFileTime(QDateTime::currentDateTime().addSecs(-ageS), QFileDevice::FileModificationTime);
    };
    // These leftovers are an hour old and should be removed. In this data every name kept out of
    // the list ends in ".xlsx." plus six characters, while ".bak" and ".backup1" are listed.
    const QStringList left{"Протокол.xlsx.AbCdEf", "Результаты  2026.12.09-07.25.41 поверка.xlsx.x1Y2z3"};
    const QString fresh = QStringLiteral("Другой.xlsx.QwErTy");   // another bench may be writing it now
    const QStringList own{"Протокол.xlsx.bak", "Протокол.xlsx.backup1", "заметки.txt", "Протокол.xlsx"};
    for (const QString &name : left)
        QVERIFY(make(name, 3600));
    // Age 0 keeps this leftover through the next save: only old leftovers are removed.
    QVERIFY(make(fresh, 0));
    for (const QString &name : own)
        QVERIFY(make(name, 3600));
    // A whole workbook an operator named like a temporary file: not listed, but never removed.
    const QString whole = QStringLiteral("Протокол.xlsx.backup");
    QVERIFY(QFile::copy(makeTemplate({{"Лист", {{"A1", "1"}}}}), folder + QLatin1Char('/') + whole));
    QFile wholeFile(folder + QLatin1Char('/') + whole);
    // QFileDevice::setFileTime works only on an open file, so the copied workbook is opened just
    // to age it.
    QVERIFY(wholeFile.open(QIODevice::ReadWrite));
    QVERIFY(wholeFile.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    wholeFile.close();
    QStringList listed = ModelProtocols::listFolder(folder);
    listed.sort();
    QStringList expected = own;
    expected.sort();
    // listFolder shows only the operator's own files. The three leftovers and the whole workbook
    // named like one are all left out.
    QCOMPARE(listed, expected);

    QVERIFY(run(makeTemplate({{"Лист", {{"A1", "&CD_VERIF"}}}}), QStringLiteral("Новый")));
    // Hidden is included so that no leftover escapes the check by being a hidden file.
    QStringList present = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    present.sort();
    // The old leftovers are gone, while the fresh one, the whole workbook and the operator's files
    // stay beside the new document.
    expected = own + QStringList{fresh, whole, QStringLiteral("Новый.xlsx")};
    expected.sort();
    QCOMPARE(present, expected);
}

// As the protocol page runs it: on a thread of its own, the progress queued to the GUI thread.
void TestExcelSaver::runsOnAWorkerThread()
{
    const QString path = makeTemplate({{"Протокол", {{"A1", "&CD_VERIF"}}}, {"&DEV_SH_1", {{"A1", "&D1_NAME"}}}});
    Settings::instance->templatePath()->setValue(path);
    QSignalSpy steps(MainHandler::instance, &MainHandler::lockScreenAddVal);
    bool ok = false;
    // Called on the GUI thread before the worker starts. The second run below shows that one call
    // serves only one run.
    ExcelSaver::instance->takeTransducerTexts();
    QThread *thread = QThread::create([&ok] { ok = ExcelSaver::instance->makeProtocol(QStringLiteral("protocol")); });
    thread->start();
    // Waiting at most 60 s makes a hang fail the case instead of blocking the run. The thread is
    // deleted only after it has finished.
    QVERIFY(thread->wait(60000));
    delete thread;
    QVERIFY(ok);
    // The progress signals are queued to this thread, so QTRY spins the event loop until both
    // steps, one per sheet, arrive.
    QTRY_COMPARE_WITH_TIMEOUT(steps.size(), 2, 10000);
    Xlsx::Document doc(output());
    QCOMPARE(doc.sheetNames(), QStringList({"Протокол", " Прибор 1"}));

    // Without the texts taken on the GUI thread it reads nothing there and writes nothing.
    QFile::remove(output());
    thread = QThread::create([&ok] { ok = ExcelSaver::instance->makeProtocol(QStringLiteral("protocol")); });
    thread->start();
    QVERIFY(thread->wait(60000));
    delete thread;
    QVERIFY(!ok);
    // The run fails with the saving error only, without the folder and cause lines of a failed
    // write.
    QCOMPARE(ExcelSaver::instance->lastError(), QStringLiteral("Ошибка при сохранении протокола!"));
    QVERIFY(!QFile::exists(output()));
}

void TestExcelSaver::fullDisk_data()
{
    QTest::addColumn<int>("documentSet");
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("file");   // for the operator's own template
    QTest::addColumn<bool>("replace");
    // Runs with 0 or 4096 free bytes cover both a disk with no room at all and one where a partial
    // write can start.
    QTest::addColumn<int>("free");       // bytes left free on the disk
    const QString own = QStringLiteral("custom_template.xlsx");
    QTest::newRow("own template, new") << 2 << 0 << own << false << 0;
    QTest::newRow("own template, replaced") << 2 << 0 << own << true << 0;
    QTest::newRow("own template, replaced, a page free") << 2 << 0 << own << true << 4096;
    QTest::newRow("calibration A, new") << 0 << 0 << QString() << false << 0;
    QTest::newRow("calibration B, replaced, a page free") << 0 << 1 << QString() << true << 4096;
    QTest::newRow("verification A, replaced") << 1 << 0 << QString() << true << 0;
    QTest::newRow("verification B, new, a page free") << 1 << 1 << QString() << false << 4096;
    // Larger than any write buffer.
    QTest::newRow("large, new") << 2 << 0 << "large" << false << 0;
    QTest::newRow("large, replaced, some room") << 2 << 0 << "large" << true << 64 * 1024;
}

// A document that does not fit the disk is refused with the saving error, whatever its size,
// and the document of that name that was there stays as it was.
void TestExcelSaver::fullDisk()
{
    QFETCH(int, documentSet);
    QFETCH(int, method);
    QFETCH(QString, file);
    QFETCH(bool, replace);
    QFETCH(int, free);
    // A 2 MiB filesystem of its own keeps filling the disk away from the temporary directory.
    TestSupport::SmallFilesystem disk(2 * 1024 * 1024);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.whyNot()));
    Settings::instance->documentSet()->setValue(documentSet);
    Verification::instance->prVerificationMode->setValue(method);
    QString templatePath;
    if (file == QLatin1String("large")) {
        Cells cells{{"A1", "&CD_VERIF"}};
        // Numbers of many digits: what deflate cannot squeeze much.
        for (int row = 2; row < 6000; ++row)
            cells.insert(QStringLiteral("B%1").arg(row), std::sqrt(double(row)) * 1000.0);
        templatePath = makeTemplate({{"Протокол", cells}});
    } else if (!file.isEmpty()) {
        // The operator's own template for set 2 is a copy of the bundled file. Sets 0 and 1 leave
        // templatePath empty.
        templatePath = QCoreApplication::applicationDirPath() + QStringLiteral("/Templates/") + file;
    }
    Settings::instance->templatePath()->setValue(templatePath);
    const QString folder = disk.filePath(QStringLiteral("Протоколы"));
    Settings::instance->protocolPath()->setValue(folder);
    const QString document = folder + QStringLiteral("/Протокол.xlsx");

    // The same document written with room: what a full disk must not cut.
    QVERIFY(ExcelSaver::instance->makeProtocol(QStringLiteral("Протокол")));
    const qint64 size = QFileInfo(document).size();
    QVERIFY2(size > free, qPrintable(QString::number(size)));
    QByteArray before;
    if (replace) {
        QFile f(document);
        QVERIFY(f.open(QIODevice::ReadOnly));
        before = f.readAll();
    } else {
        // In the "new" rows the folder is emptied, so after the failed run it must stay empty.
        QVERIFY(QFile::remove(document));
    }
    // The disk is filled until only `free` bytes are left.
    QVERIFY(disk.fill(free));

    QVERIFY(!ExcelSaver::instance->makeProtocol(QStringLiteral("Протокол")));
    // The cause depends on what room the failed write left.
    const QString error = ExcelSaver::instance->lastError();
    // Only the start of the message is fixed. The folder appears with native separators.
    QVERIFY2(error.startsWith(QStringLiteral("Ошибка при сохранении протокола!\nПапка: ")
                              + QDir::toNativeSeparators(folder) + QStringLiteral("\nПричина: ")),
             qPrintable(error));
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    // The failed write leaves no partial or temporary file. Only the earlier document stays, and
    // its bytes are unchanged.
    QCOMPARE(left, replace ? QStringList{QStringLiteral("Протокол.xlsx")} : QStringList());
    if (replace) {
        QFile f(document);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }
}

void TestExcelSaver::graphExport()
{
    const QString file = m_dir.filePath(QStringLiteral("graph.xlsx"));
    // The times are in milliseconds and are written in minutes, so 90000 becomes 1.5 in A3. The
    // count of 2 takes both points.
    QVERIFY(ExcelSaver::instance->exportGraphData(QStringLiteral("Давление, кПа"), {101.25, -3.5}, {0, 90000}, 2, file));
    const QJsonObject dump = XlsxCheck::dump(file);
    QCOMPARE(dump.value("sheets").toVariant().toStringList(), QStringList{"Данные"});
    const QJsonObject s = XlsxCheck::sheet(dump, "Данные");
    const QJsonObject cells = s.value("cells").toObject();
    // Two header cells plus two rows of two cells make 6. Nothing else is written.
    QCOMPARE(cells.size(), 6);
    QCOMPARE(cells.value("A1").toObject().value("v").toString(), QStringLiteral("Время, мин"));
    QCOMPARE(cells.value("B1").toObject().value("v").toString(), QStringLiteral("Давление, кПа"));
    QCOMPARE(cells.value("A3").toObject().value("t").toString(), QStringLiteral("n"));
    QCOMPARE(cells.value("A3").toObject().value("v").toDouble(), 1.5);
    QCOMPARE(cells.value("B2").toObject().value("v").toDouble(), 101.25);
    QCOMPARE(cells.value("B3").toObject().value("v").toDouble(), -3.5);
    QCOMPARE(s.value("widths").toObject().value("A").toDouble(), 15.0);
    QCOMPARE(s.value("widths").toObject().value("B").toDouble(), 26.0);
    const QJsonObject fonts = s.value("fonts").toObject();
    // The header and the data use the same font, size and alignment. They differ only in the two
    // flags.
    QCOMPARE(fonts.value("A1").toArray().toVariantList(),
             (QVariantList{"Arial Cyr", 8.0, true, true, "left", "center"}));
    QCOMPARE(fonts.value("B3").toArray().toVariantList(),
             (QVariantList{"Arial Cyr", 8.0, false, false, "left", "center"}));
}

void TestExcelSaver::graphExportClampsAndReplaces()
{
    const QString file = m_dir.filePath(QStringLiteral("graph2.xlsx"));
    // A non-workbook file already sits at the target. The export must replace it, which the load
    // check below confirms.
    QFile old(file);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // A count beyond the shorter list stops at its end; an empty title stays empty.
    QVERIFY(ExcelSaver::instance->exportGraphData(QString(), {1, 2, 3}, {0, 1000}, 50, file));
    Xlsx::Document doc(file);
    QVERIFY(doc.isLoaded());
    QCOMPARE(doc.read(3, 2).toDouble(), 2.0);
    QVERIFY(!doc.read(4, 2).isValid());
    QVERIFY(!doc.read(1, 2).isValid());

    // Empty lists with a count of 0 still write the header row. Only the time heading is checked.
    QVERIFY(ExcelSaver::instance->exportGraphData(QStringLiteral("P"), {}, {}, 0, file));
    Xlsx::Document empty(file);
    QCOMPARE(empty.read(1, 1).toString(), QStringLiteral("Время, мин"));
    QVERIFY(!empty.read(2, 1).isValid());
    // A file that cannot be written reports it.
    QVERIFY(!ExcelSaver::instance->exportGraphData(QStringLiteral("P"), {1}, {1}, 1,
                                                   m_dir.filePath(QStringLiteral("нет/такой/папки.xlsx"))));
}

// Runs the cases under a QCoreApplication, with no GUI. Queued signals still reach this thread
// through its event loop.
QTEST_GUILESS_MAIN(TestExcelSaver)
#include "tst_excelsaver.moc"
