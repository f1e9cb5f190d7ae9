// Files that are no sound workbook: each is refused with a clear error, no
// crash, and nothing is written for it.

#include "XlsxCheck.h"

#include "Xlsx/Document.h"
#include "Xlsx/XlsxGlobal.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <zlib.h>

#ifdef Q_OS_LINUX
#include <csignal>
#include <new>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// The process's address space now, in bytes (VmSize).
static qint64 addressSpace()
{
    // Reads the kernel's status file for this process; where it cannot be opened the function
    // returns 0, and the caller's limit then comes to 768 MiB in all.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}
#endif

using namespace Xlsx;

// Data-driven: refused_data builds each damaged file from the one good workbook that initTestCase
// writes, and refused checks every row the same way.
class TestBadInput : public QObject
{
    Q_OBJECT

private:
    // Holds every file the tests write; it is removed with the test object.
    QTemporaryDir m_dir;
    // Path of the good workbook written in initTestCase, which most rows of refused_data rewrite.
    QString m_good;

    // A sheet of rows full of empty cells: four bytes a cell.
    static QByteArray denseSheet(int rows)
    {
        // Each row holds MaxColumns empty cells with no references. So n rows make n × MaxColumns
        // cells in about 4 × MaxColumns × n bytes; 916 rows of 16384 columns come to some 60 MB.
        const QByteArray row = "<row>" + QByteArray("<c/>").repeated(MaxColumns) + "</row>";
        return "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
               "<sheetData>" + row.repeated(rows) + "</sheetData></worksheet>";
    }

private slots:
    void initTestCase()
    {
        m_good = m_dir.filePath(QStringLiteral("good.xlsx"));
        Document doc;
        QVERIFY(doc.insertSheet(0, QStringLiteral("Лист1")));
        QVERIFY(doc.write(1, 1, QStringLiteral("текст")));
        QVERIFY(doc.saveAs(m_good));
        // Loading the base file here first means each refused row fails for its own damage, not
        // for the base.
        QVERIFY(Document(m_good).isLoaded());
    }

    void refused_data()
    {
        // Each row pairs the bytes of a file with a piece of text that the error message must
        // contain.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("error");

        QFile f(m_good);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The whole good package; the rows below either cut it or replace single parts inside it.
        const QByteArray good = f.readAll();
        const QString sheet = QStringLiteral("xl/worksheets/sheet1.xml");
        // Start of a sheet in the main namespace, left open so each row adds its own rows and
        // closing tags.
        const QByteArray sheetHead = "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/"
                                     "spreadsheetml/2006/main\"><sheetData>";

        QTest::newRow("not a zip") << QByteArray("just some text, no zip at all") << "not a zip";
        QTest::newRow("empty file") << QByteArray() << "not a zip";
        QTest::newRow("encrypted by a spreadsheet program")
            << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0') << "encrypted";
        // Half of the good file cuts off the end of the package.
        QTest::newRow("truncated") << good.left(good.size() / 2) << "damaged or truncated";
        // An empty part takes the place of the workbook XML.
        QTest::newRow("no workbook") << XlsxCheck::rewritten(m_good, {{"xl/workbook.xml", QByteArray()}}) << "no workbook";
        QTest::newRow("no content types") << XlsxCheck::rewritten(m_good, {{"[Content_Types].xml", QByteArray()}}) << "content types";
        // Sheet XML that ends inside an open row and cell.
        QTest::newRow("malformed sheet XML")
            << XlsxCheck::rewritten(m_good, {{sheet, sheetHead + "<row r=\"1\"><c r=\"A1\"><v>1</v></c>"}}) << "malformed";
        QTest::newRow("malformed workbook XML") << XlsxCheck::rewritten(m_good, {{"xl/workbook.xml", "<workbook><sheets>"}})
                                                << "malformed";
        // One row past 1048576, the last row a sheet has.
        QTest::newRow("row beyond the limit")
            << XlsxCheck::rewritten(m_good, {{sheet, sheetHead + "<row r=\"1048577\"><c><v>1</v></c></row></sheetData></worksheet>"}})
            << "beyond the sheet limits";
        // XFE is one column past XFD, the last column.
        QTest::newRow("column beyond the limit")
            << XlsxCheck::rewritten(m_good, {{sheet, sheetHead + "<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row></sheetData></worksheet>"}})
            << "beyond the sheet limits";
        // A cell whose own reference says row 1, inside a row numbered 2.
        QTest::newRow("cell in the wrong row")
            << XlsxCheck::rewritten(m_good, {{sheet, sheetHead + "<row r=\"2\"><c r=\"A1\"><v>1</v></c></row></sheetData></worksheet>"}})
            << "stands in row";
        // A decimal comma is not a number in an XML value.
        QTest::newRow("bad number")
            << XlsxCheck::rewritten(m_good, {{sheet, sheetHead + "<row r=\"1\"><c r=\"A1\"><v>1,5</v></c></row></sheetData></worksheet>"}})
            << "malformed number";
        QTest::newRow("shared string out of range")
            << XlsxCheck::rewritten(m_good, {{sheet, sheetHead + "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>7</v></c></row></sheetData></worksheet>"}})
            << "shared string";
        // Any DOCTYPE in a sheet is refused; the expected error names the document type, not the
        // entities.
        QTest::newRow("entity declarations")
            << XlsxCheck::rewritten(m_good, {{sheet, "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;\">]>"
                                          "<worksheet><sheetData/></worksheet>"}})
            << "document type";
        // 200000 nested elements inside extLst, properly closed, must be stopped by a depth limit
        // rather than followed.
        QTest::newRow("nesting without end")
            << XlsxCheck::rewritten(m_good, {{sheet, sheetHead + "</sheetData><extLst>" + QByteArray("<a>").repeated(200000)
                                                         + QByteArray("</a>").repeated(200000) + "</extLst></worksheet>"}})
            << "nested too deeply";
        {
            // The base workbook's XML, changed below so a second sheet entry points where the
            // first does.
            QByteArray workbook = XlsxCheck::zipPart(m_good, QStringLiteral("xl/workbook.xml"));
            const int from = workbook.indexOf("<sheet ");
            // from is the start of the first sheet element; to is just past its closing "/>". So
            // mid(from, to - from) copies that element whole.
            const int to = workbook.indexOf("/>", from) + 2;
            QByteArray second = workbook.mid(from, to - from);
            // Only name and sheetId change; the relationship id stays, so both entries name the
            // same sheet part.
            second.replace("name=\"Лист1\"", "name=\"Лист2\"");
            second.replace("sheetId=\"1\"", "sheetId=\"2\"");
            // Inserted straight after the first element, inside the same sheets list.
            workbook.insert(to, second);
            QTest::newRow("two sheets on one part")
                << XlsxCheck::rewritten(m_good, {{"xl/workbook.xml", workbook}}) << "shares its part";
        }
        // 70 MB of zeros pack into some 70 kB: a part beyond the bound.
        QTest::newRow("part inflating beyond the bound")
            << XlsxCheck::rewritten(m_good, {{"xl/media/huge.bin", QByteArray(70 * 1024 * 1024, '\0')}}) << "inflates beyond";
        // Small files that would cost what no document needs.
        QTest::newRow("cells beyond the workbook's limit")
            << XlsxCheck::rewritten(m_good, {{sheet, denseSheet(MaxWorkbookCells / MaxColumns + 1)}}) << "more than 1000000 cells";
        // MaxWorkbookRows + 1 empty rows, each of only a few bytes.
        QTest::newRow("rows beyond the workbook's limit")
            << XlsxCheck::rewritten(m_good, {{sheet, sheetHead + QByteArray("<row/>").repeated(MaxWorkbookRows + 1)
                                                         + "</sheetData></worksheet>"}})
            << "more than 500000 rows";
        // Full rows of MaxColumns formulas, MaxWorkbookFormulas / MaxColumns of them, then one row
        // with the remainder plus one: MaxWorkbookFormulas + 1 in all. With the 250000 that the
        // error names and 16384 columns, that is 15 full rows and a row of 4241.
        QTest::newRow("formulas beyond the workbook's limit")
            << XlsxCheck::rewritten(m_good, {{sheet, sheetHead
                                                         + ("<row>" + QByteArray("<c><f>1</f></c>").repeated(MaxColumns) + "</row>")
                                                               .repeated(MaxWorkbookFormulas / MaxColumns)
                                                         + "<row>" + QByteArray("<c><f>1</f></c>").repeated(MaxWorkbookFormulas % MaxColumns + 1)
                                                         + "</row></sheetData></worksheet>"}})
            << "more than 250000 formulas";
    }

    // Writes the row's bytes to a file and checks that the refused document stays empty and inert.
    // It has no sheets, reads and writes fail, and saveAs creates nothing.
    void refused()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, error);
        // The same path for every row, truncated on open, so one row's bytes never linger into the
        // next.
        const QString path = m_dir.filePath(QStringLiteral("bad.xlsx"));
        {
            // The inner scope closes the file before Document opens it.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(file);
        }
        Document doc(path);
        QVERIFY(!doc.isLoaded());
        QVERIFY2(doc.errorString().contains(error), qPrintable(doc.errorString()));
        // Only the shared-part row is a sheet layout error; every other row must report false.
        QCOMPARE(doc.isSheetLayoutError(), error == QLatin1String("shares its part"));
        QCOMPARE(doc.sheetCount(), 0);
        QVERIFY(!doc.currentWorksheet());
        QVERIFY(!doc.read(QStringLiteral("A1")).isValid());
        QVERIFY(!doc.write(1, 1, 1.0));
        const QString out = m_dir.filePath(QStringLiteral("never.xlsx"));
        // A refused document must not write even to a new path.
        QVERIFY(!doc.saveAs(out));
        QVERIFY(!QFile::exists(out));
    }

    // Encryption at the level of one zip entry, apart from the refused row that checks a whole
    // encrypted file.
    void encryptedZipEntry()
    {
        // A zip entry under the traditional zip password scheme.
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        {
            // QuaZip writes into the buffer; the inner scope closes it before the bytes are copied
            // to disk.
            QuaZip zip(&buffer);
            QVERIFY(zip.open(QuaZip::mdCreate));
            const QByteArray content = "<Types/>";
            QuaZipFile f(&zip);
            // The password turns on the traditional zip encryption, whose header needs the
            // content's CRC before any byte is written; hence crc32 over the content here.
            QVERIFY(f.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("[Content_Types].xml")), "secret",
                           crc32(0, reinterpret_cast<const Bytef *>(content.constData()), uInt(content.size()))));
            f.write(content);
            f.close();
            zip.close();
        }
        const QString path = m_dir.filePath(QStringLiteral("password.xlsx"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
        f.close();
        // Reading the entry would need the password, so the error must name encryption rather than
        // fail on the XML.
        Document doc(path);
        QVERIFY(!doc.isLoaded());
        QVERIFY2(doc.errorString().contains(QStringLiteral("encrypted")), qPrintable(doc.errorString()));
    }

    // Damage anywhere gives an error or a workbook, never a crash: the file cut
    // short at many lengths, and its sheet XML cut short or with a byte changed.
    void damageNeverCrashes()
    {
        // A fixture from another program. Its bytes are cut at every 61st length from 0, so the
        // empty file is tried first.
        const QString foreign = XlsxCheck::script(QStringLiteral("tests/Xlsx/fixtures/foreign.xlsx"));
        QFile f(foreign);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray file = f.readAll();
        int refused = 0;
        for (int n = 0; n < file.size(); n += 61) {
            Document doc;
            // openData takes the bytes directly, with no file between; any refusal must carry a
            // message.
            if (!doc.openData(file.left(n))) {
                QVERIFY(!doc.errorString().isEmpty());
                ++refused;
            }
        }
        // Some prefix must be refused, or the loop tested nothing.
        QVERIFY(refused > 0);
        const QByteArray sheet = XlsxCheck::zipPart(foreign, QStringLiteral("xl/worksheets/sheet1.xml"));
        for (int n = 0; n < sheet.size(); n += 7) {
            QByteArray changed = sheet;
            // XOR with 0x5A always gives a different byte; this is done at every seventh offset.
            changed[n] = char(changed[n] ^ 0x5A);
            // Each offset gives two parts: the sheet cut short there, and the sheet with that byte
            // changed.
            for (const QByteArray &part : {sheet.left(n), changed}) {
                Document doc;
                if (doc.openData(XlsxCheck::rewritten(foreign, {{"xl/worksheets/sheet1.xml", part}}))) {
                    QByteArray saved;
                    // A loaded document has rows inserted when it has a current sheet, then is
                    // saved and opened again. Whatever is accepted must also yield a file that
                    // loads.
                    QVERIFY(doc.currentWorksheet() == nullptr || doc.currentWorksheet()->insertRowCopies(3, 2));
                    QVERIFY(doc.saveToData(saved));
                    Document again;
                    QVERIFY2(again.openData(saved), qPrintable(again.errorString()));
                } else {
                    QVERIFY(!doc.errorString().isEmpty());
                }
            }
        }
    }

    // Four sheets of 15 million empty cells: some 300 kB zipped, 240 MB unpacked, within the
    // package's bounds. Opened in a child process whose address space has 768 MiB to spare:
    // refused for its cells, where keeping them would take gigabytes.
    void denseTemplateRefusedInBoundedMemory()
    {
#ifdef Q_OS_LINUX
        const QString path = m_dir.filePath(QStringLiteral("dense.xlsx"));
        {
            // Four small sheets made through Document supply the rest of the package; only the
            // sheet parts are then replaced by dense ones.
            Document doc;
            for (int i = 0; i < 4; ++i) {
                QVERIFY(doc.insertSheet(i, QStringLiteral("Лист%1").arg(i + 1)));
                QVERIFY(doc.write(1, 1, 1.0));
            }
            const QString four = m_dir.filePath(QStringLiteral("four.xlsx"));
            QVERIFY(doc.saveAs(four));
            QMap<QString, QByteArray> sheets;
            // 916 × 16384 = 15,007,744 cells a sheet, about 60 MB of XML each.
            const QByteArray dense = denseSheet(916);
            for (int i = 1; i <= 4; ++i)
                sheets.insert(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i), dense);
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(XlsxCheck::rewritten(four, sheets));
        }
        // The zipped file stays small, so the refusal has to come from counting cells, not from
        // the size of the file.
        QVERIFY(QFileInfo(path).size() < 1024 * 1024);

        // The address-space limit is set in a child, so running out of memory cannot take the test
        // runner down.
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // The test's crash handler would start a debugger in the child.
            for (int sig : {SIGABRT, SIGSEGV, SIGBUS})
                signal(sig, SIG_DFL);
            rlimit limit{};
            // The limit allows 768 MiB on top of what the process has mapped at this point.
            limit.rlim_cur = limit.rlim_max = rlim_t(addressSpace() + 768LL * 1024 * 1024);
            setrlimit(RLIMIT_AS, &limit);
            try {
                Document doc(path);
                // Exit codes are 0 for refused for its cells, 1 for loaded, 2 for refused for
                // another reason, and 3 for out of memory. _exit skips the exit handlers and stdio
                // buffers the child inherited through fork.
                _exit(doc.isLoaded() ? 1 : doc.errorString().contains(QStringLiteral("more than 1000000 cells")) ? 0 : 2);
            } catch (const std::bad_alloc &) {
                _exit(3);
            }
        }
        int status = 0;
        // Waits for this child only; the status tells a normal exit from death by a signal.
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY2(WIFEXITED(status), "the child died");
        // Checked before the exact code, so an out-of-memory child gets its own message.
        QVERIFY2(WEXITSTATUS(status) != 3, "the child ran out of memory");
        QCOMPARE(WEXITSTATUS(status), 0);
#else
        QSKIP("needs fork and an address space limit");
#endif
    }

    void missingFile()
    {
        // A path in the temporary folder that no test writes.
        Document doc(m_dir.filePath(QStringLiteral("does-not-exist.xlsx")));
        QVERIFY(!doc.isLoaded());
        QVERIFY(doc.errorString().contains(QStringLiteral("cannot open")));
    }
};

QTEST_GUILESS_MAIN(TestBadInput)
#include "tst_badinput.moc"
