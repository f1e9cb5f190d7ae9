#include "Interface/Application.h"

#include "Devices/AirHandler.h"
#include "Devices/HidHandler.h"
#include "Devices/Measure.h"
#include "Devices/TAIR.h"
#include "Documents/ExcelSaver.h"
#include "Documents/TabProtocols.h"
#include "Parameters/Configurator.h"
#include "Parameters/Dictionary.h"
#include "Parameters/MainHandler.h"
#include "Parameters/MessageHandler.h"
#include "Parameters/ParametrPath.h"
#include "Parameters/Settings.h"
#include "Parameters/WritableFolder.h"
#include "Verification/Conditions.h"
#include "Verification/Verification.h"
#include "Widgets/ColorScheme.h"
#include "Widgets/HostWindow.h"
#include "Widgets/MessageBox.h"
#include "Widgets/Icons.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace {
bool shutdownDone = false;
QPointer<QTranslator> qtTranslator;
}

bool installQtTranslations(const QString &folder)
{
    if (qtTranslator)
        return true;
    if (!QCoreApplication::instance())
        return false;
    const QString from = folder.isEmpty() ? QLibraryInfo::location(QLibraryInfo::TranslationsPath) : folder;
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_ru"), from)) {
        qDebug() << "NO QT TRANSLATIONS" << from;
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    qtTranslator = translator;
    return true;
}

void createApplicationObjects()
{
    new Configurator();
    MainHandler::instance = new MainHandler();
    new Dictionary();
    new MessageHandler();
    new TAIR();
    new AirHandler();
    new Conditions();
    new Icons();
    new ColorScheme();
    new Measure();
    new HidHandler();
    new Verification();
    new Settings();
    new ExcelSaver(MainHandler::instance);
    Configurator *config = Configurator::instance;
    config->loadConfiguration();
    if (!config->canSaveSettings()) {
        const QString text = writeFailureText(Configurator::tr("Настройки программы не будут сохранены!"),
                                              config->settingsFolder(), config->configPath()->value());
        qWarning().noquote() << "SETTINGS CANNOT BE SAVED:" << text;
        MessageHandler::showWarning(text);
    }
}

namespace {
// What could not be saved at exit, in the window for the operator, who acknowledges it before
// the program ends; a system shutdown only logs it.
void tellAtExit(const QString &text, ShutdownCause cause)
{
    qWarning().noquote() << "NOT SAVED AT EXIT:" << text;
    if (cause != ShutdownCause::Operator)
        return;
    QWidget *host = hostWindow();
    if (!host)
        return;
    // Closed with its title-bar button, the window is already hidden.
    if (!host->isVisible())
        host->show();
    auto *box = new MessageBox(text, 2);
    QEventLoop wait;
    QObject::connect(box, &MessageBox::buttonClicked, &wait, &QEventLoop::quit);
    QObject::connect(box, &QObject::destroyed, &wait, &QEventLoop::quit);
    box->show();
    wait.exec();
}
}

void shutdownApplication(ShutdownCause cause)
{
    // Nothing to save before the service objects exist.
    if (shutdownDone || !Configurator::instance)
        return;
    shutdownDone = true;

    // A document being written is finished first: it reads the settings that are saved next.
    TabProtocols::waitForRunningSave();

    // The worker goes first, so that no task writes the parameters while they are saved.
    AirHandler *worker = AirHandler::instance;
    if (worker)
        worker->stopWorker(cause != ShutdownCause::DisplayLost);

    Configurator *config = Configurator::instance;
    QStringList failures;
    if (!config->saveConfiguration())
        failures << config->lastError();
    if (TAIR::instance && TAIR::instance->isConnected() && !config->saveQvtSettings())
        failures << config->lastError();
    if (!failures.isEmpty())
        tellAtExit(failures.join(QStringLiteral("\n\n")), cause);

    if (worker)
        worker->deleteLater();

    qDebug() << "--->";
    QCoreApplication::quit();
}

bool isShutdownDone()
{
    return shutdownDone;
}
