// Time and memory of the protocol writer on a template of many lists and many
// formulas: every list marker copies its row and moves everything below it,
// formulas included. The template is made here: markers list rows, each with
// a formula of its own that the copies take along, and each followed by rows
// of one formula that refers to the list and to the row above it (defaults:
// 2000 markers, 100 000 formulas, 11 points).
//
//   bench_listrows [markers] [formulas] [points] [copy of the document]

#include "Documents/ExcelSaver.h"
#include "Parameters/ParametrEnum.h"
#include "Parameters/ParametrPath.h"
#include "Parameters/Settings.h"
#include "Xlsx/Package.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include "BenchPoints.h"
#include "BenchSupport.h"
#include "Services.h"

namespace {

// Wraps text in a cell of inline string at ref. The text goes in as it is, so it must already be
// XML-escaped, as the callers' &amp; shows.
QByteArray inlineText(const char *ref, const QByteArray &text)
{
    return "<c r=\"" + QByteArray(ref) + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

// Writes a one-sheet xlsx at path. The sheet has row 1 and then one block per marker: the marker
// row followed by perMarker formula rows. Returns false with *error set when the package cannot be
// zipped or the file cannot be written whole.
bool makeTemplate(const QString &path, int markers, int formulas, QString *error)
{
    // With the defaults, 100000 / 2000 gives 50 formulas per marker. When formulas is below
    // markers, each marker still gets one, so the sheet can hold more formulas than asked. The
    // inner qMax keeps a zero marker count from dividing by zero.
    const int perMarker = qMax(1, formulas / qMax(1, markers));
    // The last row is row 1 plus every marker's block of 1 + perMarker rows; with the defaults, 1
    // + 2000 * 51 = 102001. N1 carries this number.
    const int lastRow = 1 + markers * (1 + perMarker);
    QByteArray rows;
    // Reserves about 80 bytes per row so that appending does not keep regrowing the buffer.
    rows.reserve(markers * (1 + perMarker) * 80);
    rows += "<row r=\"1\"><c r=\"M1\"><v>5</v></c><c r=\"N1\"><v>" + QByteArray::number(lastRow) + "</v></c></row>";
    int r = 2;
    for (int m = 0; m < markers; ++m) {
        // The marker's own row number, which every formula row of its block refers to.
        const QByteArray list = QByteArray::number(r);
        // The marker row holds three inline strings in A to C and, in E, a formula of its own row
        // (C minus B), which the copies take along.
        rows += "<row r=\"" + list + "\">" + inlineText(("A" + list).constData(), "&amp;LST_F")
                + inlineText(("B" + list).constData(), "&amp;DN_PN_I") + inlineText(("C" + list).constData(), "&amp;DN_D1_I")
                + "<c r=\"E" + list + "\"><f>C" + list + "-B" + list + "</f></c></row>";
        ++r;
        // Each row r of the block puts in D the sum from C2 down to the marker's C, minus the
        // marker's B, plus D of the row above. For example, a marker at row 2 gives rows 3 to 52,
        // where row 3 is SUM($C$2:C2)-B2+D2, and the next marker falls on row 53.
        for (int f = 0; f < perMarker; ++f, ++r) {
            const QByteArray n = QByteArray::number(r);
            rows += "<row r=\"" + n + "\"><c r=\"D" + n + "\"><f>SUM($C$2:C" + list + ")-B" + list + "+D"
                    + QByteArray::number(r - 1) + "</f></c></row>";
        }
    }
    // The package gets the least set of parts a workbook needs: content types, the package
    // relationships, the workbook with its relationships, and the one worksheet.
    Xlsx::Package package;
    package.setPart(QStringLiteral("[Content_Types].xml"),
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                    "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                    "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
                    "</Types>");
    package.setPart(QStringLiteral("_rels/.rels"),
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
                    "</Relationships>");
    package.setPart(QStringLiteral("xl/workbook.xml"),
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                    "<sheets><sheet name=\"Лист1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    package.setPart(QStringLiteral("xl/_rels/workbook.xml.rels"),
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                    "</Relationships>");
    package.setPart(QStringLiteral("xl/worksheets/sheet1.xml"),
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                    "<sheetData>" + rows + "</sheetData></worksheet>");
    QByteArray zip;
    if (!package.write(zip, error))
        return false;
    // The zip is built in memory first. A write that is short of its size counts as a failure,
    // reported with the file's error string.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(zip) != zip.size()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream cout(stdout);
    // A missing argument gives the fallback. An argument that is not a number, or is below 1,
    // gives 1, since toInt returns 0 and qMax lifts it.
    auto argument = [&](int i, int fallback) { return argc > i ? qMax(1, QString::fromLocal8Bit(argv[i]).toInt()) : fallback; };
    const int markers = argument(1, 2000);
    const int formulas = argument(2, 100000);
    const int points = qMax(2, argument(3, 11));

    // Services come first, because the lines below reach Conditions, Settings and ExcelSaver
    // through their instance pointers.
    TestSupport::createServices(TestSupport::ProtocolWriter);
    Bench::fillPoints(points);
    Conditions::instance->prVrDeviceCount->setValue(1);

    // The temporary folder holds both the template and the protocol and is removed when main
    // returns, hence the optional copy at the end.
    QTemporaryDir dir;
    const QString templatePath = dir.filePath(QStringLiteral("many lists.xlsx"));
    QString error;
    if (!makeTemplate(templatePath, markers, formulas, &error)) {
        cout << "template not made: " << error << "\n";
        return 1;
    }
    Settings::instance->documentSet()->setValue(2);
    Settings::instance->templatePath()->setValue(templatePath);
    Settings::instance->protocolPath()->setValue(dir.path());
    qputenv("QT_LOGGING_RULES", "default.debug=false");
    qSetMessagePattern(QString());

    cout << "template: " << markers << " list markers, " << formulas << " formulas, "
         << QFileInfo(templatePath).size() / 1024 << " KiB; " << points << " points\n";
    cout.flush();
    // Only makeProtocol is timed; making the template and setting the parameters are left out.
    QElapsedTimer timer;
    timer.start();
    const bool ok = ExcelSaver::instance->makeProtocol(QStringLiteral("protocol"));
    const double seconds = timer.elapsed() / 1000.0;
    if (!ok) {
        cout << "failed: " << ExcelSaver::instance->lastError() << "\n";
        return 1;
    }
    // The protocol named "protocol" is looked for as protocol.xlsx in the folder set as
    // protocolPath.
    const QString document = dir.filePath(QStringLiteral("protocol.xlsx"));
    cout << "protocol written in " << seconds << " s, peak " << Bench::peakMiB() << " MiB, document "
         << QFileInfo(document).size() / 1024 << " KiB\n";
    if (argc > 4) {
        // The old file is removed first because QFile::copy does not overwrite an existing file.
        QFile::remove(QString::fromLocal8Bit(argv[4]));
        QFile::copy(document, QString::fromLocal8Bit(argv[4]));
    }
    return 0;
}
