// The qvt-simulator executable as the run script starts it.
#include "Devices/QiroChannel.h"
#include "Devices/SerialPorts.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Looks for the simulator beside the test executable, so both must be built into the same folder.
QString simulatorPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/qvt-simulator");
}

// As `echo TEXT > FIFO` does: open, write, close. Refused at once when nobody reads it.
bool sendTo(const QString &fifo, const QByteArray &text)
{
    // O_NONBLOCK makes the open fail at once instead of waiting when the FIFO has no reader.
    const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A short write counts as failure, just as a failed open does above.
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return ok;
}

bool isFifo(const QString &path)
{
    struct stat st;
    // A path that does not exist fails stat and so is not reported as a FIFO.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// The reading of the transducer at port, NaN when it does not answer.
float readPressure(QiroChannel &channel, QiroDevice &device)
{
    // NaN never compares equal, so a missing answer makes the comparisons below fail or keep
    // retrying rather than match by chance.
    float f = std::nanf("");
    // Only a five-byte answer is used: the float sits in bytes 1 to 4 after a leading byte, and
    // memcpy is used because the buffer gives no float alignment.
    if (channel.request(37, 2) && device.answerData.size() == 5)
        std::memcpy(&f, device.answerData.constData() + 1, 4);
    return f;
}
}

class TestQvtSimulatorProcess : public QObject
{
    Q_OBJECT
private slots:
    void servesTheGivenTransducer();
    void steeredThroughItsFifo();
    void linkMarksItsPort();
    void badOptions_data();
    void badOptions();
};

// The simulator prints its port as the first line on stdout and writes the same path to
// --port-file. The test then talks to that port as the workstation would, and each answer is
// compared with a value given on the command line.
void TestQvtSimulatorProcess::servesTheGivenTransducer()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString portFile = dir.filePath(QStringLiteral("port"));
    QProcess sim;
    sim.start(simulatorPath(), {"--port-file", portFile, "--type", "13", "--serial", "42", "--address", "3",
                                "--units", "6", "--range", "-100..2500", "--pressure", "2.5"});
    QVERIFY2(sim.waitForStarted(10000), qPrintable(sim.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(sim.canReadLine(), 10000);
    const QString port = QString::fromLocal8Bit(sim.readLine()).trimmed();
    QVERIFY(port.startsWith(QLatin1String("/dev/")));
    QFile file(portFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromLocal8Bit(file.readAll()).trimmed(), port);

    QiroDevice device;
    QiroChannel channel(port);
    channel.setDevice(&device);
    // The first request fills deviceType and address in device from the answer, and these must
    // match --type and --address.
    QVERIFY(channel.request(0, 0));
    QCOMPARE(int(device.deviceType), 13);
    QCOMPARE(device.address, 3);
    QVERIFY(channel.request(37, 0x8C));
    QCOMPARE(device.answerData, QByteArray::fromHex("2A000000"));
    QVERIFY(channel.request(37, 30));
    QCOMPARE(device.answerData, QByteArray("\x06"));
    float f = 0;
    // The lower end of --range comes back as a raw four-byte float.
    QVERIFY(channel.request(37, 76));
    std::memcpy(&f, device.answerData.constData(), 4);
    QCOMPARE(f, -100.0f);
    // This is the layout readPressure expects: five bytes, the first of them zero, then the float.
    QVERIFY(channel.request(37, 2));
    QCOMPARE(device.answerData.size(), 5);
    QCOMPARE(device.answerData.at(0), '\0');
    std::memcpy(&f, device.answerData.constData() + 1, 4);
    QCOMPARE(f, 2.5f);

    // On Unix terminate sends SIGTERM, and the simulator must answer it with a normal exit and
    // code 0 rather than die of the signal.
    sim.terminate();
    QVERIFY(sim.waitForFinished(10000));
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 0);
}

void TestQvtSimulatorProcess::steeredThroughItsFifo()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("control"));
    QProcess sim;
    // No other options are given, so the simulator uses its defaults, which the state line below
    // lists.
    sim.start(simulatorPath(), {"--control", fifo, "--pressure", "1.5"});
    QVERIFY2(sim.waitForStarted(10000), qPrintable(sim.errorString()));
    // The port line is printed only after the FIFO is set up, so the FIFO must already exist here.
    QTRY_VERIFY_WITH_TIMEOUT(sim.canReadLine(), 10000);
    const QString port = QString::fromLocal8Bit(sim.readLine()).trimmed();
    // Made by the simulator, and read before the port was printed.
    QVERIFY(isFifo(fifo));

    QiroDevice device;
    device.address = 1;
    QiroChannel channel(port);
    channel.setDevice(&device);
    QCOMPARE(readPressure(channel, device), 1.5f);

    // Each command in a write of its own, as repeated echos send them.
    QVERIFY(sendTo(fifo, "pressure 500\n"));
    // The simulator reads the FIFO on its own schedule, so the new value is polled for.
    QTRY_COMPARE_WITH_TIMEOUT(readPressure(channel, device), 500.0f, 10000);
    // A number that does not parse is refused with a message on stderr, and the pressure stays at
    // 500, as the state line shows.
    QVERIFY(sendTo(fifo, "pressure twelve\n"));
    QByteArray errors;
    // readAllStandardError drains only what has arrived so far. Appending on each retry keeps the
    // earlier pieces, so a message split across reads is still found. The same holds for out
    // below.
    QTRY_VERIFY_WITH_TIMEOUT((errors += sim.readAllStandardError()).contains("\"pressure twelve\" refused"), 10000);
    // Commands in one write are handled in order, so state prints before error 3 takes effect and
    // still ends with answer.
    QVERIFY(sendTo(fifo, "state\nerror 3"));   // the last line ends with the write
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += sim.readAllStandardOutput()).contains('\n'), 10000);
    QCOMPARE(out, QByteArray("pressure 500; swing 0 60; type 43; serial 12345678; units 1; range 0..1000; answer\n"));
    // After error 3 the transducer stops answering, and the channel reports code 3.
    QTRY_VERIFY_WITH_TIMEOUT(!channel.request(37, 2) && channel.deviceError() == 3, 10000);
    // answer turns normal replies back on, with the pressure still at 500.
    QVERIFY(sendTo(fifo, "answer\n"));
    QTRY_COMPARE_WITH_TIMEOUT(readPressure(channel, device), 500.0f, 10000);

    sim.terminate();
    QVERIFY(sim.waitForFinished(10000));
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 0);
    // On a normal exit the simulator removes the FIFO it made.
    QVERIFY(!QFileInfo::exists(fifo));
}

// Given --link, the simulator answers under the link's name, which the workstation marks as the
// simulator's; the pseudo-terminal itself, and a link of another name to it, it does not.
void TestQvtSimulatorProcess::linkMarksItsPort()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("qvt-simulator"));
    const QString portFile = dir.filePath(QStringLiteral("port"));
    QProcess sim;
    // --type is not given, so the default type 43 is checked below.
    sim.start(simulatorPath(), {"--link", link, "--port-file", portFile});
    QVERIFY2(sim.waitForStarted(10000), qPrintable(sim.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(sim.canReadLine(), 10000);
    QCOMPARE(QString::fromLocal8Bit(sim.readLine()).trimmed(), link);
    QFile file(portFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromLocal8Bit(file.readAll()).trimmed(), link);

    // The link points at the pseudo-terminal the simulator really serves.
    const QString pty = QFileInfo(link).symLinkTarget();
    QVERIFY(pty.startsWith(QLatin1String("/dev/pts/")));
    // Only the link's own path counts as the simulator. Its target and another link to the same
    // target do not, so the mark depends on the name and not on the device.
    QVERIFY(SerialPorts::isSimulator(link));
    QVERIFY(!SerialPorts::isSimulator(pty));
    const QString other = dir.filePath(QStringLiteral("ttyUSB0"));
    QVERIFY(QFile::link(pty, other));
    QVERIFY(!SerialPorts::isSimulator(other));
    // Only the simulator's port gets the warning prefix; other names are shown as they are.
    QCOMPARE(SerialPorts::displayName(link), QStringLiteral("СИМУЛЯТОР, не прибор: ") + link);
    QCOMPARE(SerialPorts::displayName(other), other);

    QiroDevice device;
    QiroChannel channel(link);
    channel.setDevice(&device);
    QVERIFY(channel.request(0, 0));
    QCOMPARE(int(device.deviceType), 43);

    sim.terminate();
    QVERIFY(sim.waitForFinished(10000));
    QCOMPARE(sim.exitCode(), 0);
    // On exit the simulator removes its link as well.
    QVERIFY(!QFileInfo(link).isSymLink());
}

void TestQvtSimulatorProcess::badOptions_data()
{
    // Each row holds arguments that must be refused and the text that stderr must contain.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("range without ..") << QStringList({"--range", "100"}) << "--range";
    QTest::newRow("range upside down") << QStringList({"--range", "10..-10"}) << "--range";
    QTest::newRow("units code 8") << QStringList({"--units", "8"}) << "--units";
    QTest::newRow("pressure not a number") << QStringList({"--pressure", "high"}) << "--pressure";
    QTest::newRow("address 0") << QStringList({"--address", "0"}) << "--address";
    // The link's file name differs from qvt-simulator, the name accepted in linkMarksItsPort.
    QTest::newRow("link of another name") << QStringList({"--link", "/tmp/ttyUSB0"}) << "--link";
    QTest::newRow("stray argument") << QStringList({"extra"}) << "unexpected argument";
    // The test executable itself serves as an existing file that is not a FIFO.
    QTest::newRow("control file not a FIFO") << QStringList({"--control", QCoreApplication::applicationFilePath()})
                                             << "--control";
    // No FIFO can be made where the folder does not exist.
    QTest::newRow("control FIFO in no folder") << QStringList({"--control", "/nonexistent/folder/fifo"})
                                               << "--control";
}

void TestQvtSimulatorProcess::badOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QProcess sim;
    sim.start(simulatorPath(), arguments);
    QVERIFY(sim.waitForFinished(10000));
    // Bad options end with code 2 and nothing on stdout, so no port line is ever printed for a
    // caller to pick up.
    QCOMPARE(sim.exitCode(), 2);
    QVERIFY(sim.readAllStandardOutput().isEmpty());
    QVERIFY(QString::fromLocal8Bit(sim.readAllStandardError()).contains(message));
}

QTEST_GUILESS_MAIN(TestQvtSimulatorProcess)
#include "tst_qvtsimulatorprocess.moc"
