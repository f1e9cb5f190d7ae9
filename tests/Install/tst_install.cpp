// An installation into a prefix, as an administrator makes it with cmake --install: the program
// with everything it reads beside itself, a launcher on the PATH and a menu entry with an icon.
// Started through the launcher (offscreen), the program reads its files from the installation.
#include "Widgets/Icons.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLibrary>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_LINUX
#include <sys/inotify.h>
#include <unistd.h>
#endif

// Each slot checks the one installation that initTestCase makes into the temporary prefix.
class TestInstall : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void filesBesideTheProgram();
    void menuEntry();
    void startsFromTheInstallation();

private:
    // The installed program and its data files are under <prefix>/lib/manovera.
    QString appDir() const { return m_prefix.path() + QStringLiteral("/lib/manovera"); }
    QString launcher() const
    {
        // Searches the prefix's bin directory alone, not the PATH; an empty result means no
        // launcher was installed.
        return QStandardPaths::findExecutable(QStringLiteral("manovera"), {m_prefix.path() + QStringLiteral("/bin")});
    }
    QTemporaryDir m_prefix;
};

void TestInstall::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    // Installs the already built tree into the temporary prefix instead of the system one.
    install.start(QStringLiteral(MANOVERA_CMAKE),
                  {QStringLiteral("--install"), QStringLiteral(MANOVERA_BINARY_DIR), QStringLiteral("--prefix"), m_prefix.path()});
    // Allows up to 120 s; output is merged so a failed install prints it in the message.
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0, install.readAll().constData());
}

void TestInstall::filesBesideTheProgram()
{
    // The launcher on the PATH leads to the program in the application folder.
    QVERIFY2(!launcher().isEmpty(), "no manovera in <prefix>/bin");
    // Canonical paths resolve links, so a launcher that is a link to the program in appDir
    // compares equal to it.
    QCOMPARE(QFileInfo(launcher()).canonicalFilePath(), QFileInfo(appDir() + QStringLiteral("/manovera")).canonicalFilePath());

    const QString source = QStringLiteral(MANOVERA_SOURCE);
    int files = 0;
    for (const char *dir : {"Templates", "Images", "help"}) {
        QDirIterator it(source + QLatin1Char('/') + QLatin1String(dir), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString from = it.next();
            // The part after the source root is kept: <source>/Images/x.png is looked for as
            // <appDir>/Images/x.png.
            const QString to = appDir() + from.mid(source.size());
            QFile a(from), b(to);
            QVERIFY2(b.open(QIODevice::ReadOnly), qPrintable(to));
            QVERIFY(a.open(QIODevice::ReadOnly));
            QVERIFY2(a.readAll() == b.readAll(), qPrintable(to));
            ++files;
        }
    }
    // Without this, empty or missing source folders would let the loop pass having compared
    // nothing.
    QVERIFY(files > 0);

    // The exchange library loads from where the program looks for it.
    QLibrary exchange(appDir() + QStringLiteral("/VortaExchange"));
    QVERIFY2(exchange.load(), qPrintable(exchange.errorString()));
    QVERIFY(exchange.resolve("VORTA_USB_Read"));
    exchange.unload();
}

void TestInstall::menuEntry()
{
    QFile entry(m_prefix.path() + QStringLiteral("/share/applications/manovera.desktop"));
    QVERIFY(entry.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n'));
    // The group header must be the first line; the entries after it are checked only for being
    // present.
    QCOMPARE(lines.first(), QStringLiteral("[Desktop Entry]"));
    for (const char *line : {"Type=Application", "Name=Мановера", "Exec=manovera", "Icon=manovera", "Terminal=false"})
        QVERIFY2(lines.contains(QString::fromUtf8(line)), line);
    // The icon theme finds the icon by the entry's name, at the size of its folder.
    const QImage icon(m_prefix.path() + QStringLiteral("/share/icons/hicolor/256x256/apps/manovera.png"));
    QCOMPARE(icon.size(), QSize(256, 256));
    QVERIFY(icon.hasAlphaChannel());
}

void TestInstall::startsFromTheInstallation()
{
#ifndef Q_OS_LINUX
    QSKIP("watches the installation with inotify");
#else
    // Non-blocking, so read returns -1 once no events are left and the inner loop ends.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    // Only opens inside Images are reported; each event carries the opened file's name within that
    // folder.
    QVERIFY(inotify_add_watch(watch, QFile::encodeName(appDir() + QStringLiteral("/Images")).constData(), IN_OPEN) >= 0);

    QSet<QString> expected;
    // Slots with no file name have no picture to open and are left out of the expected set.
    for (int slot = 0; slot < Icons::SlotCount; ++slot) {
        if (!Icons::fileName(slot).isEmpty())
            expected << Icons::fileName(slot) + QStringLiteral(".png");
    }

    // Started through the launcher, from a folder that holds none of its files.
    QTemporaryDir elsewhere;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The bin folder comes first so the launcher itself resolves to the installed manovera.
    env.insert(QStringLiteral("PATH"), m_prefix.path() + QStringLiteral("/bin:") + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A fresh HOME keeps the user's settings and files out of the run.
    env.insert(QStringLiteral("HOME"), elsewhere.path());
    env.remove(QStringLiteral("MANOVERA_EXTRA_PORTS"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(elsewhere.path());
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(launcher(), QStringList());
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));

    QSet<QString> opened;
    char buffer[4096];
    // Each poll drains all pending events before deciding; the check ends once every expected file
    // was opened or the program has stopped.
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 ssize_t n;
                                 while ((n = read(watch, buffer, sizeof buffer)) > 0) {
                                     for (char *p = buffer; p < buffer + n;) {
                                         const auto *event = reinterpret_cast<inotify_event *>(p);
                                         if (event->len)
                                             opened << QFile::decodeName(event->name);
                                         // Each record is a fixed header followed by len name
                                         // bytes, so the next record starts after both.
                                         p += sizeof(inotify_event) + event->len;
                                     }
                                 }
                                 return opened.contains(expected) || program.state() != QProcess::Running;
                             }()),
                             30000);
    ::close(watch);
    // Whatever was not opened is listed by name in the failure message.
    const QSet<QString> missing = expected - opened;
    QVERIFY2(missing.isEmpty(), qPrintable(QStringList(missing.values()).join(QLatin1Char(' '))));
    // Up with its window, not ended for want of something.
    QTest::qWait(500);
    // Still running after 500 ms: the program did not exit on a missing file.
    QCOMPARE(program.state(), QProcess::Running);
    program.terminate();
    // Ends the program politely first and kills it only if it is still running after 10 s.
    if (!program.waitForFinished(10000)) {
        program.kill();
        program.waitForFinished();
    }
#endif
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
