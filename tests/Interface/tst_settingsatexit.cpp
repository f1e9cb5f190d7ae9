/*
 * Drives the program's settings saving onto a tiny disk that is filled just before the save, then
 * checks that the files already there stay byte for byte as they were and that the operator's
 * message names the folder and the reason. initTestCase builds the application objects once, waits
 * for the air handler to report task 10, and shows a window that the tests search for message
 * boxes. Each test points the configurator at its own disk first.
 */
#include "Devices/AirHandler.h"
#include "Devices/TAIR.h"
#include "Interface/Application.h"
#include "Parameters/Configurator.h"
#include "Parameters/ParametrPath.h"
#include "Parameters/ParametrString.h"
#include "Verification/Conditions.h"
#include "Widgets/HButton.h"
#include "Widgets/HostWindow.h"
#include "Widgets/MessageBox.h"

#include "Messages.h"
#include "SmallFilesystem.h"
#include "TestSupport.h"

#include <QDirIterator>
#include <QLabel>
#include <QtTest>

namespace {
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file under the folder but the filler, with its bytes.
QMap<QString, QByteArray> filesIn(const QString &folder)
{
    QMap<QString, QByteArray> files;
    // Subdirectories and hidden files are included, so the QvtSettings folder and any dot file
    // written there take part in the comparisons.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.endsWith(QLatin1String("/.filler")))
            files.insert(path, readAll(path));
    }
    return files;
}
}

// conf.ini and the transducer's file on a disk that is full: nothing of the previous files
// lost, and the operator told where and why, at a disconnect and at exit.
class TestSettingsAtExit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void disconnectOnFullDiskIsReported();
    void exitOnFullDiskIsReportedAndKeepsFiles();

private:
    QWidget m_window;
};

void TestSettingsAtExit::initTestCase()
{
    createApplicationObjects();
    int lastTask = -1;
    // The connection is queued, so lastTask changes only while QTRY_COMPARE spins the event loop.
    // The wait gives up after 30 s.
    connect(AirHandler::instance, &AirHandler::taskFinished, this, [&lastTask](int task) { lastTask = task; },
            Qt::QueuedConnection);
    AirHandler::instance->requestTask(10);
    QTRY_COMPARE_WITH_TIMEOUT(lastTask, 10, 30000);
    m_window.resize(800, 600);
    // Both tests look for MessageBox children of m_window, so the window is set as host and shown
    // before either test runs.
    setMainHostWindow(&m_window);
    m_window.show();
}

void TestSettingsAtExit::disconnectOnFullDiskIsReported()
{
    TestSupport::SmallFilesystem disk;
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.whyNot()));
    // The path goes on the small disk; the checks below expect the QvtSettings folder beside it
    // there too.
    Configurator::instance->configPath()->setValue(disk.filePath(QStringLiteral("conf.ini")));
    // The folder exists before the disk fills, so the save can fail only for want of room.
    QVERIFY(QDir().mkpath(disk.filePath(QStringLiteral("QvtSettings"))));
    // Clears any messages left from earlier, so the count below sees only this disconnect's.
    TestSupport::takeMessages(&m_window);

    TAIR *tair = TAIR::instance;
    tair->prSerialNumber->setValue(QStringLiteral("00000007"));
    tair->setConnected(true);
    tair->prOwner->setValue(QStringLiteral("Лаборатория давления"));
    // Filled after the owner is set, so the save that the disconnect starts is the first write to
    // meet the full disk.
    QVERIFY(disk.fill());
    tair->setConnected(false);

    QVERIFY(!QFileInfo::exists(Configurator::qvtSettingsPath(QStringLiteral("00000007"))));
    // An empty map: the disk holds no file at all, not even a partial one.
    QCOMPARE(filesIn(disk.path()), (QMap<QString, QByteArray>()));
    // Shown once the message hub has had its turn of the event loop.
    QTRY_VERIFY(!m_window.findChildren<MessageBox *>().isEmpty());
    const QStringList shown = TestSupport::takeMessageTexts(&m_window);
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().startsWith(QStringLiteral("Ошибка при сохранении настроек ЦРЗ!\n")), qPrintable(shown.first()));
    QVERIFY2(shown.first().contains(disk.filePath(QStringLiteral("QvtSettings"))), qPrintable(shown.first()));
    QVERIFY2(shown.first().contains(QStringLiteral("на диске нет места")), qPrintable(shown.first()));
}

void TestSettingsAtExit::exitOnFullDiskIsReportedAndKeepsFiles()
{
    TestSupport::SmallFilesystem disk;
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.whyNot()));
    Configurator *config = Configurator::instance;
    config->configPath()->setValue(disk.filePath(QStringLiteral("conf.ini")));

    TAIR *tair = TAIR::instance;
    tair->prSerialNumber->setValue(QStringLiteral("00000042"));
    tair->setConnected(true);
    tair->prOwner->setValue(QStringLiteral("Первый владелец"));
    // Both saves must succeed before the fill, so before holds exactly conf.ini and the serial's
    // settings file.
    QVERIFY(config->saveQvtSettings());
    QVERIFY(config->saveConfiguration());
    const QMap<QString, QByteArray> before = filesIn(disk.path());
    QCOMPARE(before.size(), 2);

    // Longer texts than the files hold now: the new files need more room than the old ones.
    tair->prOwner->setValue(QStringLiteral("Второй владелец, ") + QString(200, QChar(0x0416)));
    Conditions::instance->prConditionsVrName->setValue(QString(300, QChar(0x0418)));
    QVERIFY(disk.fill());

    QString shown;
    QTimer acknowledge;
    // Every 50 ms while shutdownApplication runs, the timer records the text of each visible box
    // that has buttons and clicks its first button. shown keeps the last such text.
    connect(&acknowledge, &QTimer::timeout, this, [&]() {
        for (MessageBox *box : m_window.findChildren<MessageBox *>()) {
            if (!box->isVisible() || box->buttons().isEmpty())
                continue;
            shown = box->textLabel()->text();
            QTest::mouseClick(static_cast<QWidget *>(box->buttons().first()), Qt::LeftButton);
        }
    });
    acknowledge.start(50);
    shutdownApplication();
    acknowledge.stop();

    // The failed saves on exit left both earlier files unchanged.
    QCOMPARE(filesIn(disk.path()), before);
    QVERIFY2(shown.startsWith(QStringLiteral("Ошибка при сохранении настроек!\n")), qPrintable(shown));
    // The transducer's error appears inside the general exit message, not as a box of its own.
    QVERIFY2(shown.contains(QStringLiteral("Ошибка при сохранении настроек ЦРЗ!\n")), qPrintable(shown));
    QVERIFY2(shown.contains(disk.path()), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("на диске нет места")), qPrintable(shown));
}

APPDIR_TEST_MAIN(TestSettingsAtExit)

#include "tst_settingsatexit.moc"
