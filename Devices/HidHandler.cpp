#include "Devices/HidHandler.h"

#include "Parameters/Configurator.h"
#include "Parameters/MainHandler.h"
#include "Parameters/ParametrString.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QLibrary>
#include <QRegularExpression>
#include <QTimer>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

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

// One read, shared by the GUI thread and the thread that calls the library. The GUI thread may
// stop waiting for it; the thread then finishes on its own and its result goes nowhere.
struct HidHandler::Exchange
{
    enum Outcome { Pending, LoadError, NoFunction, ReadFailed, Answered };

    QString path;
    QByteArray serial;

    std::mutex mutex;
    Outcome outcome = Pending;
    QString reason;
    uint8_t buffer[12] = {};
    QEventLoop *waiter = nullptr;

    void run()
    {
        QString error;
        Outcome result = ReadFailed;
        uint8_t answer[sizeof buffer] = {};
        {
            // Loaded for this read only, so the next one takes whatever library lies there then;
            // unloaded here, after the call has returned, never under a call still running.
            QLibrary library(path);
            if (!library.load()) {
                result = LoadError;
                error = library.errorString();
            } else if (auto read = reinterpret_cast<UsbRead>(library.resolve("VORTA_USB_Read"))) {
                result = read(serial.constData(), 'R', 0, answer, sizeof answer) ? Answered : ReadFailed;
                library.unload();
            } else {
                result = NoFunction;
                error = QStringLiteral("VORTA_USB_Read not in ") + library.fileName();
                library.unload();
            }
        }
        std::lock_guard<std::mutex> lock(mutex);
        outcome = result;
        reason = error;
        std::memcpy(buffer, answer, sizeof buffer);
        if (waiter)
            QMetaObject::invokeMethod(waiter, "quit", Qt::QueuedConnection);
    }

    bool finished()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return outcome != Pending;
    }

    void setWaiter(QEventLoop *loop)
    {
        std::lock_guard<std::mutex> lock(mutex);
        waiter = loop;
    }
};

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
    // A read comes here again only from what the wait lets run (a run stopped by a lost link).
    if (m_reading) {
        qWarning() << "CONDITIONS BUSY";
        return false;
    }
    // A read that never came back still holds the meter's lock: a second would wait behind it.
    if (m_exchange && !m_exchange->finished()) {
        qWarning() << "STILL WAITING" << "an earlier read has not come back";
        return false;
    }
    const QByteArray serial = serialBytes();
    if (serial.isEmpty()) {
        qWarning() << "NO SERIAL" << m_serial->value();
        return false;
    }

    auto exchange = std::make_shared<Exchange>();
    // Beside the program, never from the working directory: that is not ours to trust.
    exchange->path = QCoreApplication::applicationDirPath() + QStringLiteral("/VortaExchange");
    exchange->serial = serial;
    m_exchange = exchange;

    // The window keeps painting and takes no input: what is typed or clicked meanwhile is lost,
    // not replayed onto the values read.
    MainHandler *hub = MainHandler::instance;
    const bool wasLocked = isScreenLocked();
    const bool wasBusy = hub && hub->isBusy();
    if (hub) {
        hub->setBusy(true);
        emit hub->setScreenLockState(true);
    }
    m_reading = true;
    bool started = true;
    {
        QEventLoop loop;
        exchange->setWaiter(&loop);
        try {
            std::thread([exchange] { exchange->run(); }).detach();
            QTimer::singleShot(ReadTimeoutMs, &loop, &QEventLoop::quit);
            if (!exchange->finished())
                loop.exec();
        } catch (const std::system_error &error) {
            qWarning() << "NO THREAD" << error.what();
            started = false;
            m_exchange.reset();
        }
        exchange->setWaiter(nullptr);
    }
    m_reading = false;
    if (hub) {
        if (!wasLocked)
            emit hub->setScreenLockState(false);
        hub->setBusy(wasBusy);
    }
    if (!started)
        return false;

    std::lock_guard<std::mutex> lock(exchange->mutex);
    switch (exchange->outcome) {
    case Exchange::Pending:
        qWarning() << "NO ANSWER" << "within" << ReadTimeoutMs << "ms";
        return false;
    case Exchange::LoadError:
        qWarning() << "LOAD ERROR" << exchange->reason;
        return false;
    case Exchange::NoFunction:
        qWarning() << "NO FUNCTION" << exchange->reason;
        return false;
    case Exchange::ReadFailed:
        qWarning() << "READ FAILED" << serial;
        return false;
    case Exchange::Answered:
        break;
    }

    float values[3];
    for (int i = 0; i < 3; ++i) {
        const quint32 bits = qFromLittleEndian<quint32>(exchange->buffer + 4 * i);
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
