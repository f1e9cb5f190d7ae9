#pragma once

#include <QByteArray>
#include <QObject>

#include <memory>

class ParametrString;

// Reads the ambient temperature, humidity and pressure from the LUMO meter
// through the exchange library, loaded from the application folder.
class HidHandler : public QObject
{
    Q_OBJECT
public:
    // A read takes well under a second; one not back by then is a failed read.
    static constexpr int ReadTimeoutMs = 10000;

    explicit HidHandler(QObject *parent = nullptr);

    static HidHandler *instance;

    // What the serial field takes: printable ASCII without blanks, at most eight characters.
    static QString serialPattern();
    // The serial number as the library takes it: eight characters, left-padded with "0";
    // empty when the field holds no serial number.
    QByteArray serialBytes() const;
    // One reading, with the window locked: the library is called in a thread of its own, while
    // the window repaints and takes no input. True when the three values were replaced.
    bool readConditions();
    bool isReading() const { return m_reading; }

    ParametrString *serial() const { return m_serial; }

    // Meaningful only after a read that returned true.
    float temperature = 0;
    float humidity = 0;
    float pressure = 0; // Pa

private:
    struct Exchange;

    ParametrString *m_serial;
    // The last read's exchange; one that never came back still holds the library.
    std::shared_ptr<Exchange> m_exchange;
    bool m_reading = false;
};
