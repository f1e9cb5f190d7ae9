#pragma once

#include <QList>
#include <QSerialPortInfo>
#include <QString>
#include <QStringList>

// The serial ports of the last port search, sorted by their number. Replaced by the worker;
// read it only under Dictionary::comPortsMutex.
extern QList<QSerialPortInfo> serialPortInfoList;

// What the port search lists: the ports Qt enumerates, sorted by their number, then the ports
// that enumeration cannot see.
class SerialPorts
{
public:
    // The enumerated ports, sorted, into *ports; returns their names followed by extraPorts().
    static QStringList list(QList<QSerialPortInfo> *ports);

    // The number a port sorts by: the digits after "COM", else the trailing decimal digits
    // of the name; 0 when there are none.
    static int portNumber(const QString &name);
    static void sortByPortNumber(QList<QSerialPortInfo> &ports);
    static void sortByPortNumber(QStringList &names);
    // The paths of MANOVERA_EXTRA_PORTS, in order.
    static QStringList extraPorts();

    // Whether the port's device file exists and this user may not read and write it.
    static bool accessDenied(const QString &name);
    // The operator's message for a port that accessDenied() refuses.
    static QString accessDeniedText(const QString &name);

    // The transducer simulator's port: a link whose name starts with SimulatorPortPrefix to a
    // pseudo-terminal. Kernels name serial hardware otherwise (ttyS, ttyUSB, ttyACM, COM), so no
    // real transducer's port passes for it.
    static constexpr const char *SimulatorPortPrefix = "qvt-simulator";
    static bool isSimulator(const QString &name);
    // The port as the list shows it: the simulator's is marked.
    static QString displayName(const QString &name);
};
