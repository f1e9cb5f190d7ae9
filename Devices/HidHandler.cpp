#include "Devices/HidHandler.h"

#include "Parameters/Configurator.h"
#include "Parameters/ParametrString.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibrary>
#include <QRegularExpression>
#include <QtEndian>

#include <cmath>
#include <cstring>

HidHandler *HidHandler::instance = nullptr;

namespace {
const int SerialLength = 8;
const double PaPerMmHg = 133.322;

// What a lab's air can be. A value beyond is the meter's or the exchange's fault, not a condition
// to print on a certificate.
struct Range
{
    float low;
    float high;
    bool holds(float x) const { return std::isfinite(x) && x >= low && x <= high; }
};
const Range TemperatureRange{-60.0f, 60.0f}; // °C
const Range HumidityRange{0.0f, 100.0f};     // %
const Range PressureRange{400.0f, 850.0f};   // mm Hg

#if defined(Q_OS_WIN) && defined(Q_PROCESSOR_X86_32)
#define VORTA_CALL __stdcall
#else
#define VORTA_CALL
#endif
using UsbRead = uint8_t(VORTA_CALL *)(const char *serial, char memType, uint32_t address, uint8_t *buffer,
                                      uint16_t count);
} // namespace

HidHandler::HidHandler(QObject *parent) : QObject(parent)
{
    m_serial = new ParametrString(tr("Серийный номер ЛУМО-5 К"), SerialLength, HAbstractParametr::OwnsTitle);
    m_serial->setValue(QStringLiteral("10074841"));
    Configurator::instance->addParametr(m_serial, QStringLiteral("prSerialLUMO"));
    instance = this;
}

QString HidHandler::serialPattern()
{
    return QStringLiteral("[!-~]{0,%1}").arg(SerialLength);
}

QByteArray HidHandler::serialBytes() const
{
    // conf.ini may hold a longer text, or anything: the meter's serial has eight characters,
    // and only one the field could take is sent.
    static const QRegularExpression serial(QRegularExpression::anchoredPattern(serialPattern()));
    const QString text = m_serial->value().left(SerialLength);
    if (text.isEmpty() || !serial.match(text).hasMatch())
        return QByteArray();
    return text.rightJustified(SerialLength, QLatin1Char('0')).toLatin1();
}

bool HidHandler::readConditions()
{
    const QByteArray serial = serialBytes();
    if (serial.isEmpty()) {
        qWarning() << "NO SERIAL" << m_serial->value();
        return false;
    }

    // Beside the program, never from the working directory: that is not ours to trust.
    QLibrary library(QCoreApplication::applicationDirPath() + QStringLiteral("/VortaExchange"));
    if (!library.load()) {
        qWarning() << "LOAD ERROR" << library.errorString();
        return false;
    }
    auto read = reinterpret_cast<UsbRead>(library.resolve("VORTA_USB_Read"));
    if (!read) {
        qWarning() << "NO FUNCTION" << QStringLiteral("VORTA_USB_Read not in ") + library.fileName();
        library.unload();
        return false;
    }

    uint8_t buffer[12] = {};
    const bool answered = read(serial.constData(), 'R', 0, buffer, sizeof buffer);
    // Loaded for this read only, so the next one takes whatever library lies there then.
    library.unload();
    if (!answered) {
        qWarning() << "READ FAILED" << serial;
        return false;
    }

    float values[3];
    for (int i = 0; i < 3; ++i) {
        const quint32 bits = qFromLittleEndian<quint32>(buffer + 4 * i);
        std::memcpy(&values[i], &bits, sizeof bits);
    }
    if (!TemperatureRange.holds(values[0]) || !HumidityRange.holds(values[1]) || !PressureRange.holds(values[2])) {
        qWarning() << "BAD VALUE" << values[0] << values[1] << values[2];
        return false;
    }
    temperature = values[0];
    humidity = values[1];
    pressure = static_cast<float>(values[2] * PaPerMmHg);
    return true;
}
