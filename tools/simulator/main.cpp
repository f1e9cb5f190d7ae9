// qvt-simulator: a simulated QVT transducer on a pseudo-terminal, for running the
// workstation without hardware. Prints the port path and answers until SIGTERM or SIGINT;
// with --control, takes commands that steer it while it runs.
#include "QvtControl.h"
#include "QvtControlFifo.h"
#include "QvtSimulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <csignal>
#include <cstdio>
#include <pthread.h>

namespace {

// Prints the message under the program's name and returns 2, so a bad command line exits with 2,
// while failures after the options are accepted (start, link, port file) exit with 1.
int usageError(const QString &message)
{
    std::fprintf(stderr, "qvt-simulator: %s\n", qPrintable(message));
    return 2;
}

}

int main(int argc, char **argv)
{
    // Blocked before any thread starts, so that only sigwait() below takes them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // Blocking also keeps the default action from ending the process at once, which would skip the
    // stops at the end and leave the link behind.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qvt-simulator"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Simulated QVT pressure transducer on a pseudo-terminal. Prints the port path, then "
        "answers QIRO requests on it until SIGTERM or SIGINT."));
    parser.addHelpOption();
    const QCommandLineOption portFile(QStringLiteral("port-file"),
        QStringLiteral("Also write the port path into <file>."), QStringLiteral("file"));
    const QCommandLineOption type(QStringLiteral("type"),
        QStringLiteral("Device type of the identify answer: 43 new version, 13 old version, "
                       "another number an unknown device (default 43)."), QStringLiteral("n"), QStringLiteral("43"));
    const QCommandLineOption serial(QStringLiteral("serial"),
        QStringLiteral("Serial number (default 12345678)."), QStringLiteral("n"), QStringLiteral("12345678"));
    const QCommandLineOption address(QStringLiteral("address"),
        QStringLiteral("Bus address, 1 to 255 (default 1)."), QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption range(QStringLiteral("range"),
        QStringLiteral("Range limits in kPa (default 0..1000)."), QStringLiteral("low..high"), QStringLiteral("0..1000"));
    const QCommandLineOption units(QStringLiteral("units"),
        QStringLiteral("Units code: 0 MPa, 1 kPa, 2 Pa, 3 kgf/m2, 4 kgf/cm2, 5 mmHg, 6 bar, 7 psi (default 1)."),
        QStringLiteral("code"), QStringLiteral("1"));
    const QCommandLineOption pressure(QStringLiteral("pressure"),
        QStringLiteral("Pressure in the transducer's units (default 0)."), QStringLiteral("value"), QStringLiteral("0"));
    const QCommandLineOption vary(QStringLiteral("vary"),
        QStringLiteral("Let the pressure swing by this amplitude around its value (default 0: constant)."),
        QStringLiteral("amplitude"), QStringLiteral("0"));
    const QCommandLineOption period(QStringLiteral("period"),
        QStringLiteral("Period of the swing in seconds (default 60)."), QStringLiteral("seconds"), QStringLiteral("60"));
    const QCommandLineOption verbose(QStringLiteral("verbose"),
        QStringLiteral("Write every request and answer to stderr."));
    const QCommandLineOption control(QStringLiteral("control"),
        QStringLiteral("Take commands, one a line, from the named pipe <fifo> (made when there is none), "
                       "for example: echo \"pressure 500\" > FIFO. \"help\" lists them."),
        QStringLiteral("fifo"));
    // The workstation marks a port so named as the simulator's.
    const QString linkPrefix = QStringLiteral("qvt-simulator");
    const QCommandLineOption link(QStringLiteral("link"),
        QStringLiteral("Make <path>, whose name must begin with \"%1\", a symbolic link to the port and give "
                       "that as the port: the workstation lists it as the simulator's.").arg(linkPrefix),
        QStringLiteral("path"));
    parser.addOptions({portFile, type, serial, address, range, units, pressure, vary, period, verbose, control, link});
    // Handles --help here, and stops the program on an unknown option or a missing option value.
    parser.process(app);
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()));
    // Only the last part of the path is checked: "/tmp/qvt-simulator-a" passes, while
    // "/tmp/qvt-simulator/a" fails because its file name is "a".
    if (parser.isSet(link) && !QFileInfo(parser.value(link)).fileName().startsWith(linkPrefix))
        return usageError(QStringLiteral("--link: the name must begin with \"%1\"").arg(linkPrefix));

    // The options that a control command also sets go through the same parser.
    QvtTransducerState state;
    // Every entry is applied, defaults included, so the state is fully set before the simulator
    // starts. A bad value is reported under its option's name with the command's own error text.
    // The two swing options make one command, so the defaults give "swing 0 60".
    const std::pair<const char *, QString> asCommands[] = {
        {"--type", QStringLiteral("type ") + parser.value(type)},
        {"--serial", QStringLiteral("serial ") + parser.value(serial)},
        {"--range", QStringLiteral("range ") + parser.value(range)},
        {"--units", QStringLiteral("units ") + parser.value(units)},
        {"--pressure", QStringLiteral("pressure ") + parser.value(pressure)},
        {"--vary/--period", QStringLiteral("swing %1 %2").arg(parser.value(vary), parser.value(period))},
    };
    for (const auto &option : asCommands) {
        const QvtControl::Result r = QvtControl::apply(option.second, state, 0);
        if (!r.ok)
            return usageError(QStringLiteral("%1: %2").arg(QLatin1String(option.first), r.error));
    }
    bool ok = false;
    // The address is not among the commands, so it is parsed here. toInt reads base 10, so "abc"
    // and "0x10" both leave ok false and are refused.
    state.address = parser.value(address).toInt(&ok);
    if (!ok || state.address < 1 || state.address > 255)
        return usageError(QStringLiteral("--address takes a number 1 to 255"));

    QvtSimulator simulator(state);
    simulator.setVerbose(parser.isSet(verbose));
    QString error;
    if (!simulator.start(&error)) {
        std::fprintf(stderr, "qvt-simulator: %s\n", qPrintable(error));
        return 1;
    }
    // Holds the path that is printed and written to the port file; a link replaces it below.
    QByteArray port = simulator.portName().toLocal8Bit();
    QString linkPath;
    // The link goes with the simulator, however it ends.
    struct LinkRemover {
        QString path;
        ~LinkRemover()
        {
            if (!path.isEmpty())
                QFile::remove(path);
        }
    } linkRemover;
    if (parser.isSet(link)) {
        // The absolute path is what the link removal and the printed port both use.
        linkPath = QFileInfo(parser.value(link)).absoluteFilePath();
        // Only a link left by an earlier run is replaced, never another file.
        if (QFileInfo(linkPath).isSymLink())
            QFile::remove(linkPath);
        // This fails when a file that is not a symbolic link already has that name, since only
        // symbolic links were removed above.
        if (!QFile::link(simulator.portName(), linkPath)) {
            std::fprintf(stderr, "qvt-simulator: cannot make the link %s\n", qPrintable(linkPath));
            return 1;
        }
        linkRemover.path = linkPath;
        port = linkPath.toLocal8Bit();
    }

    // Answers go to stdout, refusals to stderr, each as a whole.
    QvtControlFifo controlFifo;
    if (parser.isSet(control)) {
        // The lambda keeps a reference to simulator. controlFifo is declared after it, so it is
        // destroyed first and never outlives that reference.
        const auto handle = [&simulator](const QString &line) {
            const QvtControl::Result r = QvtControl::execute(simulator, line);
            if (!r.ok) {
                std::fprintf(stderr, "qvt-simulator: %s\n", qPrintable(r.error));
                // Each message is flushed at once, so a reader on a pipe sees it without waiting
                // for the buffer to fill.
                std::fflush(stderr);
            } else if (!r.output.isEmpty()) {
                std::printf("%s\n", qPrintable(r.output));
                std::fflush(stdout);
            }
        };
        if (!controlFifo.start(parser.value(control), handle, &error))
            return usageError(QStringLiteral("--control: ") + error);
    }

    if (parser.isSet(portFile)) {
        // QSaveFile writes to a temporary file and renames it on commit(), so a reader never sees
        // a half-written path. The size check counts the added newline.
        QSaveFile file(parser.value(portFile));
        if (!file.open(QIODevice::WriteOnly) || file.write(port + '\n') != port.size() + 1 || !file.commit()) {
            std::fprintf(stderr, "qvt-simulator: cannot write %s: %s\n",
                         qPrintable(parser.value(portFile)), qPrintable(file.errorString()));
            return 1;
        }
    }
    // The path is printed last, after the control pipe and the port file are ready, so whoever
    // waits for this line can use all of them.
    std::printf("%s\n", port.constData());
    std::fflush(stdout);

    int signal = 0;
    // The main thread sleeps here until SIGTERM or SIGINT arrives; which of the two came is not
    // used.
    sigwait(&stopSignals, &signal);
    // The control pipe stops before the simulator, so no command runs against a stopped simulator.
    // Returning then destroys linkRemover, which removes the link.
    controlFifo.stop();
    simulator.stop();
    return 0;
}
