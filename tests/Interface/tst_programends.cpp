// The program itself, started as a process from a folder of its own: the ends the system gives it
// (signals, the display gone) run its shutdown, and a second copy for the same settings leaves
// the first one alone.
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {
constexpr int WaitMs = 60000;
const QString Verifier = QStringLiteral("Сидорова А. В.");

// One run of the built program from a folder; its log is its standard error.
class ProgramRun
{
public:
    ProgramRun(const QString &folder, const QProcessEnvironment &env) : m_folder(folder)
    {
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setWorkingDirectory(folder);
    }
    ~ProgramRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(WaitMs);
        }
    }
    void start(const QString &program = QString(), const QStringList &arguments = {})
    {
        m_process.start(program.isEmpty() ? m_folder + QStringLiteral("/manovera") : program, arguments);
    }
    // Until the settings are loaded and the window is up.
    bool waitUntilStarted() { return waitForLog("STARTED"); }
    bool waitForLog(const QByteArray &line)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < WaitMs) {
            m_log += m_process.readAll();
            if (m_log.contains(line))
                return true;
            if (m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(100);
        }
        return false;
    }
    bool waitForEnd()
    {
        const bool ended = m_process.waitForFinished(WaitMs);
        m_log += m_process.readAll();
        return ended;
    }
    void signal(int number) { ::kill(pid_t(m_process.processId()), number); }
    QProcess &process() { return m_process; }
    QString log() const { return QString::fromUtf8(m_log); }

private:
    QString m_folder;
    QProcess m_process;
    QByteArray m_log;
};

QString verifierIn(const QString &conf)
{
    return QSettings(conf, QSettings::IniFormat).value(QStringLiteral("prConditionsVrName")).toString();
}
}

class TestProgramEnds : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void systemEndSavesTheSettings_data();
    void systemEndSavesTheSettings();
    void secondCopyLeavesTheFirstAlone();

private:
    // The program folder: the built program and a conf.ini with the day's verifier.
    QString makeProgramFolder();
    QProcessEnvironment environment() const;

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestProgramEnds::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

QString TestProgramEnds::makeProgramFolder()
{
    const QString folder = m_dir->filePath(QStringLiteral("Мановера"));
    if (!QDir().mkpath(folder) || !QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/manovera"),
                                                 folder + QStringLiteral("/manovera")))
        return QString();
    QSettings conf(folder + QStringLiteral("/conf.ini"), QSettings::IniFormat);
    conf.setValue(QStringLiteral("prConditionsVrName"), Verifier);
    conf.sync();
    return conf.status() == QSettings::NoError ? folder : QString();
}

QProcessEnvironment TestProgramEnds::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), m_dir->filePath(QStringLiteral("home")));
    env.remove(QStringLiteral("MANOVERA_EXTRA_PORTS"));
    return env;
}

void TestProgramEnds::systemEndSavesTheSettings_data()
{
    QTest::addColumn<int>("signalNumber");  // 0: the display goes away
    QTest::newRow("SIGTERM, the PC switched off") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("the X connection closed, the session ended") << 0;
}

void TestProgramEnds::systemEndSavesTheSettings()
{
    QFETCH(int, signalNumber);
    const QString folder = makeProgramFolder();
    QVERIFY(!folder.isEmpty());
    QProcessEnvironment env = environment();

    // The display: an X server of its own, which the test ends under the program.
    QProcess xserver;
    if (signalNumber == 0) {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            QSKIP("Xvfb is not installed");
        const QString displayFile = m_dir->filePath(QStringLiteral("display"));
        xserver.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                             QStringLiteral("exec Xvfb -displayfd 3 -nolisten tcp 3>'%1'").arg(displayFile)});
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(displayFile).size() > 0, WaitMs);
        QFile display(displayFile);
        QVERIFY(display.open(QIODevice::ReadOnly));
        env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + QString::fromLatin1(display.readAll()).trimmed());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }

    ProgramRun program(folder, env);
    program.start();
    QVERIFY2(program.waitUntilStarted(), qPrintable(program.log()));
    // What the program holds now is written at its end, whatever the file says meanwhile.
    QVERIFY(QFile::remove(folder + QStringLiteral("/conf.ini")));
    if (signalNumber != 0) {
        program.signal(signalNumber);
    } else {
        xserver.terminate();
        QVERIFY(xserver.waitForFinished(WaitMs));
    }
    QVERIFY(program.waitForEnd());
    QVERIFY2(program.process().exitStatus() == QProcess::NormalExit, qPrintable(program.log()));
    if (signalNumber != 0)
        QCOMPARE(program.process().exitCode(), 0);
    QVERIFY2(program.log().contains(QStringLiteral("--->")), qPrintable(program.log()));
    QCOMPARE(verifierIn(folder + QStringLiteral("/conf.ini")), Verifier);
}

void TestProgramEnds::secondCopyLeavesTheFirstAlone()
{
    const QString folder = makeProgramFolder();
    QVERIFY(!folder.isEmpty());
    ProgramRun first(folder, environment());
    first.start();
    QVERIFY2(first.waitUntilStarted(), qPrintable(first.log()));
    QVERIFY(QFile::remove(folder + QStringLiteral("/conf.ini")));

    ProgramRun second(folder, environment());
    second.start();
    QVERIFY2(second.waitForEnd(), "the second copy keeps running");
    QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.process().exitCode(), 0);
    QVERIFY2(second.log().contains(QStringLiteral("Мановера уже запущена с этими настройками.")), qPrintable(second.log()));
    // It read nothing, wrote nothing and opened no port.
    QVERIFY2(!second.log().contains(QStringLiteral("LOAD CONFIGURATION")), qPrintable(second.log()));
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/conf.ini")));
    // The first copy's window was asked to come forward, and it runs on.
    QVERIFY2(first.waitForLog("SECOND COPY: COMING FORWARD"), qPrintable(first.log()));
    QCOMPARE(first.process().state(), QProcess::Running);

    first.signal(SIGTERM);
    QVERIFY(first.waitForEnd());
    QCOMPARE(verifierIn(folder + QStringLiteral("/conf.ini")), Verifier);

    // Once the first copy is gone, the program starts again.
    ProgramRun third(folder, environment());
    third.start();
    QVERIFY2(third.waitUntilStarted(), qPrintable(third.log()));
    third.signal(SIGTERM);
    QVERIFY(third.waitForEnd());
}

QTEST_GUILESS_MAIN(TestProgramEnds)

#include "tst_programends.moc"
