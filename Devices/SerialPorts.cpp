/*
 * Builds the list of serial ports that the port search offers, and answers questions about a
 * single port name. list() fills the caller's QSerialPortInfo list from Qt's enumeration and sorts
 * it by the number portNumber() takes from each name. It returns those names followed, unsorted,
 * by the environment's extra paths, so the names can outnumber the entries in *ports. The access
 * check and the texts take a bare name or a path, which deviceFile() maps to a device file on
 * Unix.
 */
#include "Devices/SerialPorts.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>

QList<QSerialPortInfo> serialPortInfoList;

QStringList SerialPorts::list(QList<QSerialPortInfo> *ports)
{
    *ports = QSerialPortInfo::availablePorts();
    sortByPortNumber(*ports);
    QStringList names;
    for (const QSerialPortInfo &port : qAsConst(*ports))
        names << port.portName();
    names << extraPorts();
    return names;
}

int SerialPorts::portNumber(const QString &name)
{
    if (name.startsWith(QLatin1String("COM"))) {
        bool ok = false;
        // "COM12" gives 12; "COMx", or a number too large for an int, fails to parse and gives 0.
        const int n = name.midRef(3).toInt(&ok);
        return ok ? n : 0;
    }
    int start = name.size();
    // Walks back over ASCII digits only, since isDigit() alone would accept other scripts' digits:
    // "ttyUSB3" gives 3, and "ttyS" gives 0.
    while (start > 0 && name.at(start - 1).isDigit() && name.at(start - 1).unicode() < 128)
        --start;
    bool ok = false;
    const int n = name.midRef(start).toInt(&ok);
    return ok ? n : 0;
}

void SerialPorts::sortByPortNumber(QList<QSerialPortInfo> &ports)
{
    // The stable sort keeps enumeration order among equal numbers, such as ttyS0 and ttyUSB0, or
    // names without digits.
    std::stable_sort(ports.begin(), ports.end(), [](const QSerialPortInfo &a, const QSerialPortInfo &b) {
        return portNumber(a.portName()) < portNumber(b.portName());
    });
}

void SerialPorts::sortByPortNumber(QStringList &names)
{
    std::stable_sort(names.begin(), names.end(),
                     [](const QString &a, const QString &b) { return portNumber(a) < portNumber(b); });
}

QStringList SerialPorts::extraPorts()
{
    // Colon-separated, with empty entries dropped: "a::b" gives a and b, and an unset variable
    // gives an empty list.
    return qEnvironmentVariable("MANOVERA_EXTRA_PORTS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

namespace {
// The device file QSerialPort opens for the name: a path as it is, else the name under /dev.
QString deviceFile(const QString &name)
{
#ifdef Q_OS_UNIX
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1String("./")) || name.startsWith(QLatin1String("../")))
        return name;
    return QStringLiteral("/dev/") + name;
#else
    return name;
#endif
}
}

bool SerialPorts::accessDenied(const QString &name)
{
#ifdef Q_OS_UNIX
    const QFileInfo file(deviceFile(name));
    // A device file that does not exist gives false.
    return file.exists() && !(file.isReadable() && file.isWritable());
#else
    // Windows grants every user the ports; a refusal there means the port is in use.
    Q_UNUSED(name);
    return false;
#endif
}

QString SerialPorts::accessDeniedText(const QString &name)
{
    return QCoreApplication::translate("SerialPorts",
                                       "Нет прав на открытие порта %1. Чтобы работать с преобразователем, "
                                       "пользователь должен входить в группу dialout: попросите администратора "
                                       "выполнить «sudo adduser %2 dialout», затем выйдите из системы и войдите снова.")
        .arg(deviceFile(name), qEnvironmentVariable("USER", QStringLiteral("ИМЯ")));
}

bool SerialPorts::isSimulator(const QString &name)
{
    const QFileInfo link(name);
    // Both tests must hold, so a regular file or device named with the prefix is not taken for the
    // simulator.
    if (!link.fileName().startsWith(QLatin1String(SimulatorPortPrefix)) || !link.isSymLink())
        return false;
    // A pseudo-terminal: what the simulator answers on, never a serial line.
    return link.symLinkTarget().startsWith(QLatin1String("/dev/pts/"));
}

QString SerialPorts::displayName(const QString &name)
{
    // The mark first: a narrow list shows the start of its text.
    return isSimulator(name) ? QCoreApplication::translate("SerialPorts", "СИМУЛЯТОР, не прибор: ") + name : name;
}
