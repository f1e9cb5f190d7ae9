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
#include <unistd.h>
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

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    const bool ok = p.waitForFinished(WaitMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok)
        qWarning().noquote() << program << arguments << p.readAll();
    return ok;
}

// Ordinary users made for one test and removed with their homes at its end.
class Operators
{
public:
    ~Operators()
    {
        for (const QString &name : qAsConst(m_names))
            run(QStringLiteral("userdel"), {QStringLiteral("-r"), QStringLiteral("-f"), name});
    }
    // False where users cannot be made here.
    bool add(const QString &name, const QString &home)
    {
        if (!run(QStringLiteral("useradd"), {QStringLiteral("-m"), QStringLiteral("-d"), home, QStringLiteral("-s"),
                                             QStringLiteral("/bin/sh"), name}))
            return false;
        m_names << name;
        return true;
    }

private:
    QStringList m_names;
};
}

class TestProgramEnds : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void systemEndSavesTheSettings_data();
    void systemEndSavesTheSettings();
    void secondCopyLeavesTheFirstAlone();
    void operatorsOfASharedInstallationKeepTheirOwn();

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

// Installed by root in a folder the operators cannot write, with a conf.ini of the lab's: each
// operator starts from it and keeps settings and folders of their own; the installation's files
// stay as they are.
void TestProgramEnds::operatorsOfASharedInstallationKeepTheirOwn()
{
    if (::geteuid() != 0)
        QSKIP("making users needs root");
    for (const char *tool : {"useradd", "userdel", "setpriv"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool))));
    }
    const QString folder = makeProgramFolder();
    QVERIFY(!folder.isEmpty());
    // The lab's choices, and a protocol folder that only root may write.
    const QString rootsFolder = m_dir->filePath(QStringLiteral("root-only/Протоколы"));
    QVERIFY(QDir().mkpath(rootsFolder));
    {
        QSettings conf(folder + QStringLiteral("/conf.ini"), QSettings::IniFormat);
        conf.setValue(QStringLiteral("prDecimals"), 3);
        conf.setValue(QStringLiteral("prProtocolPath"), rootsFolder);
    }
    QVERIFY(QFile::setPermissions(m_dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                     | QFileDevice::ReadOther | QFileDevice::ExeOther));
    QVERIFY(QFile::setPermissions(m_dir->filePath(QStringLiteral("root-only")),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                      | QFileDevice::ReadOther | QFileDevice::ExeOther));
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                              | QFileDevice::ReadOther | QFileDevice::ExeOther));
    const QString closed = TestSupport::whyOtherUsersCannotReach({folder + QStringLiteral("/manovera")});
    if (!closed.isEmpty())
        QSKIP(qPrintable(closed));
    const QByteArray installed = readAll(folder + QStringLiteral("/conf.ini"));
    const QStringList installedFiles = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    Operators operators;
    const QString suffix = QString::number(QCoreApplication::applicationPid() % 100000);
    const QStringList names{QStringLiteral("mnvanna") + suffix, QStringLiteral("mnvboris") + suffix};
    QStringList homes;
    for (const QString &name : names) {
        homes << m_dir->filePath(QStringLiteral("home/") + name);
        QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("home"))));
        if (!operators.add(name, homes.last()))
            QSKIP("users cannot be made here (useradd failed)");
    }
    QVERIFY(QFile::setPermissions(m_dir->filePath(QStringLiteral("home")),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                      | QFileDevice::ReadOther | QFileDevice::ExeOther));

    // Starts the program as the operator and ends it as the PC's switching off does; the log on
    // failure, or else when asked for.
    const auto session = [&](int who, const QString &home = QString(), QString *log = nullptr) {
        QProcessEnvironment env;
        env.insert(QStringLiteral("HOME"), home.isEmpty() ? homes.at(who) : home);
        env.insert(QStringLiteral("USER"), names.at(who));
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // A sanitizer build's options reach the operator's copy too.
        const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
        for (const QString &key : own.keys())
            if (key.endsWith(QLatin1String("SAN_OPTIONS")))
                env.insert(key, own.value(key));
        ProgramRun program(folder, env);
        program.process().setWorkingDirectory(homes.at(who));
        program.start(QStringLiteral("setpriv"),
                      {QStringLiteral("--reuid=") + names.at(who), QStringLiteral("--regid=") + names.at(who),
                       QStringLiteral("--init-groups"), folder + QStringLiteral("/manovera")});
        if (!program.waitUntilStarted())
            return program.log();
        program.signal(SIGTERM);
        if (!program.waitForEnd() || program.process().exitCode() != 0)
            return program.log();
        if (log)
            *log = program.log();
        return QString();
    };
    const auto ownConf = [&](int who) { return homes.at(who) + QStringLiteral("/.config/manovera/conf.ini"); };

    for (int who = 0; who < 2; ++who) {
        const QString failure = session(who);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QSettings conf(ownConf(who), QSettings::IniFormat);
        QCOMPARE(conf.status(), QSettings::NoError);
        // The lab's settings at the first start, the own folder where the lab's cannot be written.
        QCOMPARE(conf.value(QStringLiteral("prConditionsVrName")).toString(), Verifier);
        QCOMPARE(conf.value(QStringLiteral("prDecimals")).toInt(), 3);
        QVERIFY2(conf.value(QStringLiteral("prProtocolPath")).toString().startsWith(homes.at(who) + QLatin1Char('/')),
                 qPrintable(conf.value(QStringLiteral("prProtocolPath")).toString()));
        QVERIFY2(conf.value(QStringLiteral("prDeviceConfPath")).toString().startsWith(homes.at(who) + QLatin1Char('/')),
                 qPrintable(conf.value(QStringLiteral("prDeviceConfPath")).toString()));
        QCOMPARE(QFileInfo(ownConf(who)).owner(), names.at(who));
    }

    // Anna's own verifier stays hers through her next day, and Boris's stays his.
    {
        QSettings conf(ownConf(0), QSettings::IniFormat);
        conf.setValue(QStringLiteral("prConditionsVrName"), QStringLiteral("Анна"));
    }
    const QString failure = session(0);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(verifierIn(ownConf(0)), QStringLiteral("Анна"));
    QCOMPARE(verifierIn(ownConf(1)), Verifier);

    // Where no folder can take the settings, the operator is told at start and at exit.
    QString log;
    const QString readOnlyHome = m_dir->filePath(QStringLiteral("root-only"));
    QVERIFY2(session(1, readOnlyHome, &log).isEmpty(), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("SETTINGS CANNOT BE SAVED: Настройки программы не будут сохранены!\nПапка: ")
                          + readOnlyHome + QStringLiteral("/.config/manovera\nПричина: нет права на запись в папку")),
             qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("NOT SAVED AT EXIT: Ошибка при сохранении настроек!")), qPrintable(log));
    QCOMPARE(verifierIn(ownConf(1)), Verifier);

    // The installation is as root left it.
    QCOMPARE(readAll(folder + QStringLiteral("/conf.ini")), installed);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), installedFiles);
}

QTEST_GUILESS_MAIN(TestProgramEnds)

#include "tst_programends.moc"
