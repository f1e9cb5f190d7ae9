#include "Interface/SystemShutdown.h"

#include "Interface/Application.h"

#include <QDebug>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {
#ifdef Q_OS_UNIX
// The self-pipe: the handler only writes the signal's number, the event loop does the rest.
int signalPipe[2] = {-1, -1};

void onSystemSignal(int number)
{
    const int saved = errno;
    const char byte = char(number);
    // Nothing else is safe here; a full pipe already holds a request.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

bool installSignalPipe()
{
    if (::pipe(signalPipe) != 0)
        return false;
    for (int fd : signalPipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    struct sigaction action = {};
    action.sa_handler = onSystemSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(number, &action, nullptr);
    return true;
}
#endif

QtMessageHandler nextHandler = nullptr;

// Qt ends the process with exit(1) right after it reports that the display connection broke
// (the desktop session ended), from the event loop or Xlib's error handler; that report is the
// last moment at which the shutdown can still run, before exit() tears Qt's own data down.
void watchForDisplayLoss(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    nextHandler(type, context, message);
    static bool handling = false;
    if (type != QtWarningMsg || handling || !message.startsWith(QLatin1String("The X11 connection broke")))
        return;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread() || isShutdownDone())
        return;
    handling = true;
    shutdownApplication(ShutdownCause::DisplayLost);
}
}

SystemShutdown::SystemShutdown(QObject *parent) : QObject(parent)
{
#ifdef Q_OS_UNIX
    if (installSignalPipe()) {
        m_notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &SystemShutdown::onSignal);
    } else {
        qWarning() << "NO SIGNAL PIPE";
    }
#endif
    nextHandler = qInstallMessageHandler(watchForDisplayLoss);
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // Qt's own answer to the session's end closes the windows, which may ask the operator.
        QGuiApplication::setFallbackSessionManagementEnabled(false);
        connect(gui, &QGuiApplication::commitDataRequest, this, [](QSessionManager &) {
            qWarning() << "SESSION ENDS";
            shutdownApplication(ShutdownCause::System);
        });
    }
    // Any other road out of the event loop (the last window closed) is the operator's.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, []() { shutdownApplication(); });
}

SystemShutdown::~SystemShutdown()
{
    qInstallMessageHandler(nextHandler);
#ifdef Q_OS_UNIX
    // The signals end the program at once again, as there is no loop left to hear them.
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        ::signal(number, SIG_DFL);
#endif
}

void SystemShutdown::onSignal()
{
#ifdef Q_OS_UNIX
    char byte = 0;
    while (::read(signalPipe[0], &byte, 1) == 1)
        qWarning() << "SIGNAL" << int(byte);
#endif
    shutdownApplication(ShutdownCause::System);
}
