// The ambient conditions reader, with a stand-in exchange library beside the
// test program, or with none.

#include "Devices/HidHandler.h"
#include "Parameters/Configurator.h"
#include "Parameters/ParametrString.h"
#include "LogCapture.h"
#include "Services.h"

#include <QDir>
#include <QSaveFile>
#include <QLibrary>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/file.h>

// Every slot works on the one handler made in initTestCase, so each slot first sets the serial,
// and where it matters the sentinels and environment, that its checks depend on.
class TestHidHandler : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void registersItsSerial();
    void serialBytes_data();
    void serialBytes();
    void readConditions_data();
    void readConditions();
    void ignoresWorkingDirectory();
    void emptySerialReadsNothing();
    void heldLockIsFailedRead();
    void brokenLibraryToldApart_data();
    void brokenLibraryToldApart();
    void mendedLibraryIsUsed();
    void cleanupTestCase();

private:
    // The serials the stand-in was called with since the file was last removed.
    QStringList calls() const;
    // Where the reader looks for the library, and a file put there.
    static QString libraryPath();
    void placeLibrary(const QByteArray &content);

    // Created once and kept for the whole run; readConditions writes temperature, humidity and
    // pressure into it, which the slots read back directly.
    HidHandler *m_handler = nullptr;
    // Holds the calls file and the lock file; both go away with the object at the end of the run.
    QTemporaryDir m_dir;
    QString m_calls;
};

// A missing file gives an empty list, which is how a slot shows the library was not called at all;
// SkipEmptyParts drops the empty piece after the last newline.
QStringList TestHidHandler::calls() const
{
    QFile file(m_calls);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestHidHandler::initTestCase()
{
    // The Configurator alone: the handler registers its serial with it.
    TestSupport::createServices(0);
    m_handler = new HidHandler();
    QVERIFY(m_dir.isValid());
    m_calls = m_dir.filePath(QStringLiteral("calls"));
    // Set once for the whole run, since the environment outlives each load and unload of the
    // library.
    qputenv("STANDIN_METER_CALLS", QFile::encodeName(m_calls));
#ifndef WITH_LIBRARY
    // Left over from an interrupted run.
    QFile::remove(libraryPath());
#endif
    QCOMPARE(HidHandler::instance, m_handler);
}

void TestHidHandler::registersItsSerial()
{
    const auto &registry = Configurator::instance->registry();
    QVERIFY(!registry.isEmpty());
    // The handler's serial must be the latest registration, so nothing made after createServices
    // may register before it.
    QCOMPARE(registry.last().key, QStringLiteral("prSerialLUMO"));
    QCOMPARE(registry.last().parametr, static_cast<HAbstractParametr *>(m_handler->serial()));
    QCOMPARE(m_handler->serial()->value(), QStringLiteral("10074841"));
    QCOMPARE(m_handler->serial()->maxLength(), 8);
}

void TestHidHandler::serialBytes_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QByteArray>("bytes");
    // Shorter serials are padded with leading '0' to eight bytes and longer ones keep their first
    // eight: "AB-12/x" has seven characters and gets one '0'.
    QTest::newRow("four digits padded") << "4841" << QByteArray("00004841");
    QTest::newRow("eight kept") << "10074841" << QByteArray("10074841");
    QTest::newRow("longer cut to eight") << "1007484199" << QByteArray("10074841");
    QTest::newRow("letters and signs") << "AB-12/x" << QByteArray("0AB-12/x");
    // No serial number at all: nothing to send.
    QTest::newRow("empty") << "" << QByteArray();
    // A leading blank or a non-ASCII character gives no bytes at all, as the empty serial does.
    QTest::newRow("blank") << " 4841" << QByteArray();
    QTest::newRow("not ASCII") << "Ж4841" << QByteArray();
}

void TestHidHandler::serialBytes()
{
    QFETCH(QString, serial);
    QFETCH(QByteArray, bytes);
    m_handler->serial()->setValue(serial);
    QCOMPARE(m_handler->serialBytes(), bytes);
}

void TestHidHandler::readConditions_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<float>("temperature");
    QTest::addColumn<float>("humidity");
    QTest::addColumn<QString>("pascal");
    // The stand-in answers the meter 00004841 only, by default 21.5 °C, 45.25 %, 760 mm Hg.
    QTest::newRow("the meter") << "4841" << QByteArray() << true << 21.5f << 45.25f << "101324.72";
    QTest::newRow("no such meter") << "12345678" << QByteArray() << false << 0.0f << 0.0f << "";
    // Whatever the meter answers, only what the air can be is taken.
    QTest::newRow("not a number") << "4841" << QByteArray("nan 45 760") << false << 0.0f << 0.0f << "";
    QTest::newRow("infinite humidity") << "4841" << QByteArray("20 inf 760") << false << 0.0f << 0.0f << "";
    QTest::newRow("minus infinite pressure") << "4841" << QByteArray("20 45 -inf") << false << 0.0f << 0.0f << "";
    // 3e38 × 133.322 is about 4e40, above the largest float (about 3.4e38), so the conversion
    // would overflow.
    QTest::newRow("pressure beyond a float in Pa") << "4841" << QByteArray("20 45 3e38") << false << 0.0f << 0.0f << "";
    QTest::newRow("huge temperature") << "4841" << QByteArray("1e30 45 760") << false << 0.0f << 0.0f << "";
    QTest::newRow("too hot") << "4841" << QByteArray("60.5 45 760") << false << 0.0f << 0.0f << "";
    QTest::newRow("too cold") << "4841" << QByteArray("-60.5 45 760") << false << 0.0f << 0.0f << "";
    QTest::newRow("humidity above 100") << "4841" << QByteArray("20 150 760") << false << 0.0f << 0.0f << "";
    QTest::newRow("humidity below 0") << "4841" << QByteArray("20 -5 760") << false << 0.0f << 0.0f << "";
    QTest::newRow("no pressure") << "4841" << QByteArray("20 45 0") << false << 0.0f << 0.0f << "";
    QTest::newRow("negative pressure") << "4841" << QByteArray("20 45 -760") << false << 0.0f << 0.0f << "";
    QTest::newRow("pressure too high") << "4841" << QByteArray("20 45 850.5") << false << 0.0f << 0.0f << "";
    QTest::newRow("pressure too low") << "4841" << QByteArray("20 45 399.5") << false << 0.0f << 0.0f << "";
    // The bounds are inclusive: 60 °C, 100 % and 850 mm Hg pass, and 850 × 133.322 = 113323.70;
    // the next row's 400 mm Hg gives 53328.80.
    QTest::newRow("the limits") << "4841" << QByteArray("60 100 850") << true << 60.0f << 100.0f << "113323.70";
    QTest::newRow("the other limits") << "4841" << QByteArray("-60 0 400") << true << -60.0f << 0.0f << "53328.80";
    // Small negative temperatures, down to a denormal, are kept as they are and not taken for
    // errors.
    QTest::newRow("just below zero") << "4841" << QByteArray("-0.3 45 760") << true << -0.3f << 45.0f << "101324.72";
    QTest::newRow("negative denormal") << "4841" << QByteArray("-1e-40 45 760") << true << -1e-40f << 45.0f
                                       << "101324.72";
}

void TestHidHandler::readConditions()
{
    QFETCH(QString, serial);
    QFETCH(QByteArray, answer);
    QFETCH(bool, ok);
    QFETCH(float, temperature);
    QFETCH(float, humidity);
    QFETCH(QString, pascal);
    // Values no reading can give; a failed read must leave all three untouched, which the else
    // branch checks.
    m_handler->temperature = -1;
    m_handler->humidity = -2;
    m_handler->pressure = -3;
    m_handler->serial()->setValue(serial);
    if (!answer.isEmpty())
        qputenv("STANDIN_METER_ANSWER", answer);
    else
        qunsetenv("STANDIN_METER_ANSWER");
    QFile::remove(m_calls);
#ifdef WITH_LIBRARY
    TestSupport::LogCapture log;
    QCOMPARE(m_handler->readConditions(), ok);
    // Exactly one call, with the padded bytes: "4841" reaches the library as "00004841".
    QCOMPARE(calls(), QStringList{QString::fromLatin1(m_handler->serialBytes())});
    // A wrong value is told apart from a meter that did not answer.
    QCOMPARE(log.warnings("BAD VALUE").size(), !ok && !answer.isEmpty() ? 1 : 0);
#else
    // With no library beside the program every read fails, so the untouched sentinels are checked
    // instead of the row's values.
    ok = false;
    QVERIFY(!m_handler->readConditions());
#endif
    // Later slots must get the default answer, so the row's answer is removed before any check can
    // end the slot.
    qunsetenv("STANDIN_METER_ANSWER");
    if (ok) {
        QCOMPARE(m_handler->temperature, temperature);
        QCOMPARE(m_handler->humidity, humidity);
        // Comparing the text with two decimals avoids depending on the float's last bits.
        QCOMPARE(QString::number(m_handler->pressure, 'f', 2), pascal);
    } else {
        QCOMPARE(m_handler->temperature, -1.0f);
        QCOMPARE(m_handler->humidity, -2.0f);
        QCOMPARE(m_handler->pressure, -3.0f);
    }
}

void TestHidHandler::ignoresWorkingDirectory()
{
    // Whatever the working directory holds, the library is looked for beside the program.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    m_handler->serial()->setValue("4841");
#ifdef WITH_LIBRARY
    QVERIFY(m_handler->readConditions());
#else
    // Even a library that would answer, lying in the working directory, is not used.
    QVERIFY(QFile::copy(QStringLiteral(STANDIN_LIBRARY), dir.filePath("libVortaExchange.so")));
    QVERIFY(!m_handler->readConditions());
#endif
    // Restored so that later slots run in the directory they started in.
    QVERIFY(QDir::setCurrent(previous));
}

void TestHidHandler::emptySerialReadsNothing()
{
    m_handler->serial()->setValue(QString());
    QFile::remove(m_calls);
    TestSupport::LogCapture log;
    QVERIFY(!m_handler->readConditions());
    // No calls at all: the handler stops before loading or calling the library.
    QVERIFY(calls().isEmpty());
    QCOMPARE(log.warnings("NO SERIAL").size(), 1);
}

void TestHidHandler::heldLockIsFailedRead()
{
#ifndef WITH_LIBRARY
    QSKIP("needs the meter library beside the program");
#endif
    // Another program holds the meter's lock and never lets go.
    const QString lockPath = m_dir.filePath(QStringLiteral("meter.lock"));
    QFile holder(lockPath);
    QVERIFY(holder.open(QIODevice::ReadWrite));
    // The library takes its lock through its own open of the same file, so this lock makes its
    // flock block until it is released.
    QCOMPARE(flock(holder.handle(), LOCK_EX), 0);
    // Set before reading, so the library call blocks after recording its serial and before
    // answering.
    qputenv("STANDIN_METER_LOCK", QFile::encodeName(lockPath));
    m_handler->serial()->setValue(QStringLiteral("4841"));
    m_handler->temperature = -1;

    TestSupport::LogCapture log;
    // The read returns false without waiting for the blocked call, and says so once.
    QVERIFY(!m_handler->readConditions());
    QCOMPARE(log.warnings("NO ANSWER").size(), 1);
    // The call still waits in its thread: a second read does not queue behind it.
    QVERIFY(!m_handler->readConditions());
    QCOMPARE(log.warnings("STILL WAITING").size(), 1);

    // Let go: the late answer is dropped, the next read gets its own.
    qunsetenv("STANDIN_METER_LOCK");
    QFile::remove(m_calls);
    // Unset before the release so the next call does not take the lock again.
    flock(holder.handle(), LOCK_UN);
    holder.close();
    // Gives the blocked call time to finish; temperature still -1 shows its answer was not
    // written.
    QTest::qWait(200);
    QCOMPARE(m_handler->temperature, -1.0f);
    // Retried until the handler takes a new read, which then returns the default 21.5 °C.
    QTRY_VERIFY(m_handler->readConditions());
    QCOMPARE(m_handler->temperature, 21.5f);
}

void TestHidHandler::brokenLibraryToldApart_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("reason");
    // Must stay the first row: nothing is placed, and initTestCase removed any library left over,
    // while later rows leave theirs beside the program.
    QTest::newRow("missing") << QByteArray() << "LOAD ERROR" << "";
    QTest::newRow("text file") << QByteArray("not a library\n") << "LOAD ERROR" << "";
    // The good library, marked as built for a 32-bit machine.
    QFile good(QStringLiteral(STANDIN_LIBRARY));
    QVERIFY(good.open(QIODevice::ReadOnly));
    QByteArray otherClass = good.readAll();
    // Byte 4 of an ELF header is its class; 1 marks a 32-bit file, which the loader refuses with
    // an error naming ELFCLASS32.
    otherClass[4] = 1;
    QTest::newRow("other architecture") << otherClass << "LOAD ERROR" << "ELFCLASS32";
    QFile partial(QStringLiteral(NOFUNCTION_LIBRARY));
    QVERIFY(partial.open(QIODevice::ReadOnly));
    QTest::newRow("no read function") << partial.readAll() << "NO FUNCTION" << "VORTA_USB_Read";
}

void TestHidHandler::brokenLibraryToldApart()
{
#ifdef WITH_LIBRARY
    QSKIP("puts its own libraries beside the program");
#endif
    QFETCH(QByteArray, content);
    QFETCH(QString, tag);
    QFETCH(QString, reason);
    // An empty content places nothing and leaves the path as the earlier rows left it.
    if (!content.isEmpty())
        placeLibrary(content);
    m_handler->serial()->setValue(QStringLiteral("4841"));
    TestSupport::LogCapture log;
    QVERIFY(!m_handler->readConditions());
    const QStringList told = log.warnings(tag);
    QCOMPARE(told.size(), 1);
    // The failure message prints the whole warning, so a wrong reason shows what was logged.
    QVERIFY2(told.first().contains(reason), qPrintable(told.first()));
    // Exactly one warning in all: the failure is reported once, under its own tag only.
    QCOMPARE(log.warnings().size(), 1);
}

void TestHidHandler::mendedLibraryIsUsed()
{
#ifdef WITH_LIBRARY
    QSKIP("puts its own libraries beside the program");
#endif
    QFile partial(QStringLiteral(NOFUNCTION_LIBRARY));
    QVERIFY(partial.open(QIODevice::ReadOnly));
    placeLibrary(partial.readAll());
    m_handler->serial()->setValue(QStringLiteral("4841"));
    QVERIFY(!m_handler->readConditions());

    // Replaced while the program runs: the next reading takes the new one.
    QFile good(QStringLiteral(STANDIN_LIBRARY));
    QVERIFY(good.open(QIODevice::ReadOnly));
    placeLibrary(good.readAll());
    // The committed file replaces the old one under the same name, so the next reading loads the
    // working library and returns 21.5 °C.
    QVERIFY(m_handler->readConditions());
    QCOMPARE(m_handler->temperature, 21.5f);
}

void TestHidHandler::placeLibrary(const QByteArray &content)
{
    // Put in place whole, as an installer does, never written over the one that may be mapped.
    const QString target = libraryPath();
    QSaveFile file(target);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A short write fails here, before commit could put a partial library in place.
    QCOMPARE(file.write(content), qint64(content.size()));
    // Commit is what puts the file under the library's name; if it fails, the previous file stays.
    QVERIFY(file.commit());
}

QString TestHidHandler::libraryPath()
{
    // The test program's own directory, which is where the handler looks, whatever the working
    // directory is.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/libVortaExchange.so");
}

void TestHidHandler::cleanupTestCase()
{
#ifndef WITH_LIBRARY
    // Removes what placeLibrary left, so a later run starts with no library there.
    QFile::remove(libraryPath());
#endif
}

QTEST_GUILESS_MAIN(TestHidHandler)
#include "tst_hidhandler.moc"
