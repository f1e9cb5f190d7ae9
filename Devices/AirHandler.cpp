/*
 * Drives the transducer from a worker thread. work() loops and passes each task number to
 * handleTask, which calls one routine per task and then emits taskFinished. The GUI thread queues
 * tasks through requestTask into a deque guarded by a mutex. When no request waits, the worker
 * falls back to m_nextTask, an atomic that the routines set to chain the next step: the port
 * search chains the open test, the connect chains the settings read, and the other tasks chain
 * idle. Every exchange goes through the QiroChannel made in work(), with answers read from the
 * TAIR record's answerData. Progress reaches the MainHandler hub through the screen-lock signals,
 * and table tasks publish their outcome as phases.
 */
#include "Devices/AirHandler.h"

#include "Devices/Measure.h"
#include "Devices/QiroChannel.h"
#include "Devices/QiroTimings.h"
#include "Devices/SerialPorts.h"
#include "Devices/TAIR.h"
#include "Parameters/Dictionary.h"
#include "Parameters/MainHandler.h"
#include "Parameters/MessageHandler.h"
#include "Parameters/ParametrDouble.h"
#include "Parameters/ParametrEnum.h"
#include "Parameters/ParametrInt.h"
#include "Parameters/ParametrString.h"
#include "Parameters/Units.h"

#include <QDebug>
#include <QThread>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// The transducer's numbers are little-endian, and so are the records copied to and from them.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "QIRO values are copied in host byte order");

// Set by the constructor and cleared only by the destructor of the same object.
AirHandler *AirHandler::instance = nullptr;

namespace {

// Passed as the first argument of QiroChannel::request.
enum Command { Identify = 0, Read = 37, Write = 38, Commit = 199 };

// Passed as the second argument of request. The expected answer size depends on the parameter: one
// byte for the units code, four for the float values, and five for the reading (a status byte
// followed by a float).
enum QiroParametr {
    ParReading = 2,
    ParDeviceDecimals = 12,
    ParAverageCount = 14,
    ParCalibrationAccess = 25,
    ParSoftwareVersion = 28,
    ParUnitsCode = 30,
    ParZeroCoefficient = 34,
    ParModeWord = 36,
    ParUpperLimit = 52,
    ParStagedZeroCoefficient = 56,
    ParLowerLimit = 76,
    ParUnitsLanguage = 111,
    ParTableFirstRow = 112,
    ParSerialNumber = 0x8C,
    ParBuzzerLevel = 158,
    ParTableCommit = 165
};

// The table has TableRows rows of TableColumns floats. Each row travels as TableRowBytes bytes,
// and the row routines copy that many bytes into or out of calibrationTable[row] with memcpy.
constexpr int TableRows = 10;
constexpr int TableColumns = 6;
constexpr int TableRowBytes = TableColumns * 4;

// Stands for no value: a reading without a good answer, or an average of no samples.
const double NaN = std::numeric_limits<double>::quiet_NaN();

const char ExchangeError[] = "Ошибка при обмене с ЦРЗ!";
const char TableReadError[] = "Ошибка при чтении градуировочных коэффициентов!";
const char TableWriteError[] = "Ошибка при записи градуировочных коэффициентов!";

// Does no bounds check, so callers check the answer size first. In a 5-byte reading the float sits
// at offset 1. That offset is unaligned, which is why memcpy is used rather than a cast.
float floatAt(const QByteArray &bytes, int offset)
{
    float value;
    std::memcpy(&value, bytes.constData() + offset, sizeof value);
    return value;
}

// Gives the 4-byte payload in host order, which the static_assert ties to little-endian.
QByteArray floatBytes(float value)
{
    QByteArray bytes(int(sizeof value), Qt::Uninitialized);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

MainHandler *hub()
{
    return MainHandler::instance;
}

// Every task but the idle turn and the reading runs under the screen lock.
bool locksScreen(int task)
{
    return task != AirHandler::TaskIdle && task != AirHandler::TaskMeasure;
}

// Linear search by id. It returns an empty string when no item has the id, for example when the
// chosen index is past a list the search refilled with fewer ports.
QString itemText(const EnumList &items, int id)
{
    for (const EnumItem &item : items) {
        if (item.id == id)
            return item.text;
    }
    return QString();
}

}

AirHandler::AirHandler(QObject *parent)
    : ExternalDeviceHandler(parent)
{
    Dictionary *dict = Dictionary::instance;
    // Built with index 0 and then set to -1, so no port is chosen and portName() stays empty until
    // the search fills the list.
    m_port.reset(new ParametrEnum(dict->comPortCaption, dict->comPorts, 0));
    m_port->setValue(-1);
    instance = this;
    // The worker's first handled task is the initial value of m_task, TaskSearchPorts.
    startWorker();
}

AirHandler::~AirHandler()
{
    // work() uses this object's members: it must have returned before they go.
    stopWorker();
    // Compared first, so that a pointer already taken by another handler is left alone.
    if (instance == this)
        instance = nullptr;
}

void AirHandler::requestTask(int task)
{
    // Negative numbers are refused with a log line. An unknown non-negative number is queued
    // anyway, and handleTask's default case sends it back to idle.
    if (task < 0) {
        qWarning() << "TASK REFUSED" << task;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_requestsMutex);
        // A second click before the worker took the first would run the same job twice.
        if (std::find(m_requests.begin(), m_requests.end(), task) != m_requests.end())
            return;
        // The worker must not read the page's parameters: the write takes the points as asked.
        if (task == TaskWriteTable && m_tair)
            m_writeTrimPoints = m_tair->trimPoints();
        m_requests.push_back(task);
    }
    // Shown as started now: the worker takes it only after the task in hand, seconds later
    // when that one waits on a silent transducer.
    if (locksScreen(task) && isRunning() && hub())
        emit hub()->setScreenLockState(true);
}

bool AirHandler::requestWaiting()
{
    std::lock_guard<std::mutex> lock(m_requestsMutex);
    return !m_requests.empty();
}

// Takes requests FIFO. The mutex is the one requestTask pushes under, so a task is taken exactly
// once.
bool AirHandler::takeRequest(int *task)
{
    std::lock_guard<std::mutex> lock(m_requestsMutex);
    if (m_requests.empty())
        return false;
    *task = m_requests.front();
    m_requests.pop_front();
    return true;
}

// Numbers other than the two table tasks give the shared phase of the last table task.
int AirHandler::taskPhase(int task) const
{
    if (task == TaskReadTable)
        return m_readTablePhase.load(std::memory_order_acquire);
    if (task == TaskWriteTable)
        return m_writeTablePhase.load(std::memory_order_acquire);
    return taskPhase();
}

// Any task other than TaskReadTable writes the write-table phase, so callers pass only the two
// table tasks. The shared phase is stored as well, so taskPhase() reflects whichever ran last.
void AirHandler::setPhase(int task, int phase)
{
    (task == TaskReadTable ? m_readTablePhase : m_writeTablePhase).store(phase, std::memory_order_release);
    m_phase.store(phase, std::memory_order_release);
}

// Compare-exchange from idle to a reading. On success it returns 0. Otherwise it returns the
// pending chained task and leaves it untouched: with TaskReadSettings (5) pending, the call
// returns 5 and no reading is queued.
int AirHandler::startMeasuring()
{
    int expected = TaskIdle;
    if (m_nextTask.compare_exchange_strong(expected, TaskMeasure, std::memory_order_acq_rel))
        return TaskIdle;
    return expected;
}

void AirHandler::recomputeDisplayValues()
{
    TAIR *tair = TAIR::instance;
    if (!tair)
        return;
    // The typed minimum and maximum are in the transducer's units. They are converted to kPa here,
    // and applyLimits converts them back for the texts.
    const int units = tair->prDeviceUnits->value();
    // Units never read (an old-version transducer) have no factor; one made up would turn the
    // entered limits into others, even flip their sign.
    if (unitFactor(units) <= 0) {
        qWarning() << "LIMITS KEPT: UNKNOWN UNITS" << units;
        return;
    }
    applyLimits(float(toKPa(tair->prMin->value(), units)), float(toKPa(tair->prMax->value(), units)));
}

void AirHandler::setAveraging(bool on, uint8_t count)
{
    // A count of 0 becomes 1. With 0, the trim loop in measure() would empty the window on every
    // reading, and the average would always be NaN.
    m_averageCount.store(count == 0 ? 1 : count, std::memory_order_release);
    m_averaging.store(on, std::memory_order_release);
}

int AirHandler::portIndex() const
{
    // The worker rewrites comPorts and this index in searchPorts, so every read and write of the
    // port goes through the same mutex.
    std::lock_guard<std::mutex> lock(Dictionary::instance->comPortsMutex);
    return m_port->value();
}

void AirHandler::setPortIndex(int index)
{
    std::lock_guard<std::mutex> lock(Dictionary::instance->comPortsMutex);
    m_port->setValue(index);
}

QString AirHandler::portName() const
{
    std::lock_guard<std::mutex> lock(Dictionary::instance->comPortsMutex);
    if (m_port->value() < 0)
        return QString();
    return itemText(m_port->items(), m_port->value());
}

void AirHandler::work()
{
    // The channel starts with no port name. openPort and connectDevice set the name from the
    // current choice.
    m_channel.reset(new QiroChannel(QString()));
    m_tair = TAIR::instance;
    // Without a TAIR record, work() returns at once and handleDevice then quits the thread; no
    // task ever runs.
    if (!m_tair) {
        qWarning() << "NO TRANSDUCER RECORD";
        m_channel.reset();
        return;
    }
    m_channel->setDevice(m_tair);
    while (isRunning()) {
        handleTask(m_task);
        // Remembered so that the settings read can tell whether it directly follows a connect.
        m_previousTask = m_task;
        // A waiting request wins over the chained value. The chained value stays in m_nextTask and
        // is read when the queue is empty, unless the taken task overwrites it, as most do.
        if (!takeRequest(&m_task))
            m_task = m_nextTask.load(std::memory_order_acquire);
    }
    // The port was made in this thread and goes with it.
    m_channel.reset();
}

void AirHandler::handleTask(int task)
{
    // Raised again even when requestTask already raised it, because chained tasks such as the
    // connect and the settings read come without a request.
    if (locksScreen(task))
        emit hub()->setScreenLockState(true);

    switch (task) {
    case TaskIdle: idle(); break;
    case TaskSearchPorts: searchPorts(); break;
    case TaskOpenPort: openPort(); break;
    case TaskConnect: connectDevice(); break;
    case TaskMeasure: measure(); break;
    case TaskReadSettings:
        // Passes continuing only right after a connect, so the progress range set by readIdentity
        // keeps counting.
        transferSettings(Read, m_previousTask == TaskConnect);
        m_nextTask.store(TaskIdle, std::memory_order_release);
        break;
    case TaskWriteSettings:
        transferSettings(Write, false);
        m_nextTask.store(TaskIdle, std::memory_order_release);
        break;
    case TaskZeroTrim: zeroTrim(); break;
    case TaskReadTable: readTable(); break;
    case TaskWriteTable: writeTable(); break;
    default: m_nextTask.store(TaskIdle, std::memory_order_release); break;
    }

    // The screen is unlocked only on an idle turn. A chain such as connect followed by the
    // settings read therefore keeps the lock up until the worker falls idle.
    if (task != TaskIdle) {
        emit taskFinished(task);
        return;
    }
    // A request waiting holds the lock its caller raised; the worker takes it next.
    if (isScreenLocked() && !hub()->isBusy() && !requestWaiting())
        emit hub()->setScreenLockState(false);
}

bool AirHandler::linkUp() const
{
    if (m_tair->isConnected())
        return true;
    // Disconnected after the task was asked for: whatever is on the port now is not the
    // transducer the task was meant for.
    qWarning() << "NOT CONNECTED";
    return false;
}

void AirHandler::idle()
{
    // The sleep paces the loop when nothing is asked for. The interval is read fresh each turn.
    QThread::msleep(unsigned(QiroTimings::idleSleepMs.load()));
    // A reading asked for during the sleep stays asked for.
    int next = m_nextTask.load(std::memory_order_acquire);
    // The weak exchange is retried until m_nextTask reads TaskMeasure or is swapped to idle. A
    // reading set during the sleep survives, and any other value found is replaced by idle.
    while (next != TaskMeasure && !m_nextTask.compare_exchange_weak(next, TaskIdle, std::memory_order_acq_rel)) {
    }
}

void AirHandler::setDisconnected()
{
    // Forgetting the table read means that a table write after any reconnect needs a fresh read
    // first.
    m_tableRead = false;
    m_tair->setConnected(false);
    emit hub()->connectStateChnanged(false);
}

void AirHandler::searchPorts()
{
    QList<QSerialPortInfo> ports;
    const QStringList names = SerialPorts::list(&ports);

    Dictionary *dict = Dictionary::instance;
    {
        std::lock_guard<std::mutex> lock(dict->comPortsMutex);
        serialPortInfoList = ports;
        dict->comPorts.clear();
        for (int i = 0; i < names.size(); ++i)
            dict->comPorts.append(EnumItem(names.at(i), i));
        // The last port found is chosen, or -1 when none is found. For example, with three ports
        // the index is 2.
        m_port->setValue(names.isEmpty() ? -1 : names.size() - 1);
    }
    setDisconnected();
    m_nextTask.store(TaskOpenPort, std::memory_order_release);
}

void AirHandler::openPort()
{
    // Only probes the port. The link is marked disconnected whether or not the probe succeeds, and
    // connecting is a separate task.
    if (portIndex() >= 0) {
        m_channel->setPortName(portName());
        if (!m_channel->probePort())
            MessageHandler::showInfo(m_channel->openDenied() ? SerialPorts::accessDeniedText(portName())
                                                             : QStringLiteral("Ошибка при открытии порта!"));
    }
    setDisconnected();
    m_nextTask.store(TaskIdle, std::memory_order_release);
}

void AirHandler::connectDevice()
{
    // The settings read is chained up front. Only the no-answer and identity-failure paths send
    // the worker back to idle.
    m_nextTask.store(TaskReadSettings, std::memory_order_release);
    m_tableRead = false;
    // The GUI is told of the disconnect before the new attempt, so nothing from the previous link
    // stays shown during it.
    if (m_tair->isConnected()) {
        emit hub()->connectStateChnanged(false);
        m_tair->setConnected(false);
    }
    // The port as chosen now, whether or not the open test has run since.
    m_channel->setPortName(portName());

    bool result = false;
    // An Identify with parameter 0 must be answered before updateModelIndex can classify the
    // device.
    if (!m_channel->request(Identify, 0)) {
        MessageHandler::showInfo(m_channel->openDenied() ? SerialPorts::accessDeniedText(portName())
                                                         : QStringLiteral("Прибор не отвечает!"));
        m_nextTask.store(TaskIdle, std::memory_order_release);
    } else {
        m_tair->updateModelIndex();
        if (m_tair->modelIndex == 0) {
            MessageHandler::showInfo(QStringLiteral(
                "Подключен ЦРЗ старой версии. Данная программа поддерживает только ЦРЗ новой версии."));
        } else if (m_tair->modelIndex != 1) {
            MessageHandler::showInfo(QStringLiteral("Подключено усройство неизвестного типа!"));
        } else if (!readIdentity()) {
            if (!stopAsked())
                MessageHandler::showInfo(QStringLiteral("Ошибка чтения параметров прибора!"));
            m_nextTask.store(TaskIdle, std::memory_order_release);
        } else {
            result = true;
        }
    }
    m_tair->setConnected(result);
    emit hub()->connectStateChnanged(result);
}

bool AirHandler::readExactly(int parameter, int size)
{
    // Returns false before sending anything once exit was asked. A size mismatch is logged and
    // counts as failure.
    if (stopAsked() || !m_channel->request(Read, parameter))
        return false;
    if (m_tair->answerData.size() != size) {
        qDebug() << "WRONG SIZE" << m_tair->answerData.size() << size;
        return false;
    }
    return true;
}

bool AirHandler::readFloat(int parameter, float *value)
{
    if (!readExactly(parameter, 4))
        return false;
    *value = floatAt(m_tair->answerData, 0);
    return true;
}

bool AirHandler::readIdentity()
{
    // This range is also the one the chained settings read keeps counting on, because that read
    // passes continuing and the lock is already up.
    emit hub()->setLockScreenMaxVal(8);

    if (readExactly(ParSerialNumber, 4)) {
        uint32_t serial;
        std::memcpy(&serial, m_tair->answerData.constData(), sizeof serial);
        m_tair->serialNumber = serial;
        // Padded to eight digits, so 1234 shows as 00001234. Longer numbers are not cut.
        m_tair->prSerialNumber->setValue(QString::number(serial).rightJustified(8, QLatin1Char('0')));
    } else {
        // Without its own number this transducer must not load or overwrite another one's file.
        m_tair->serialNumber = 0;
        m_tair->prSerialNumber->setValue(QString());
    }
    emit hub()->lockScreenAddVal();

    if (!readExactly(ParUnitsCode, 1))
        return false;
    const uint8_t code = uint8_t(m_tair->answerData.at(0));
    // Codes of 8 and above are rejected before unitFromDeviceCode sees them, and the connect
    // fails.
    if (code >= 8)
        return false;
    m_tair->prDeviceUnits->setValue(unitFromDeviceCode(code));
    m_tair->deviceUnitCode = code;
    emit hub()->lockScreenAddVal();

    float lower = 0.0f;
    // The limits arrive in kPa, which is what applyLimits takes.
    if (!readFloat(ParLowerLimit, &lower))
        return false;
    emit hub()->lockScreenAddVal();

    float upper = 0.0f;
    if (!readFloat(ParUpperLimit, &upper))
        return false;
    emit hub()->lockScreenAddVal();

    applyLimits(lower, upper);
    return true;
}

void AirHandler::applyLimits(double lowerKPa, double upperKPa)
{
    // Uses TAIR::instance rather than m_tair, since recomputeDisplayValues also calls it outside
    // work(). The limits are kept in kPa; the texts use the transducer's units with six
    // significant digits and build a range such as "0..100 kPa".
    TAIR *tair = TAIR::instance;
    const int units = tair->prDeviceUnits->value();
    tair->lowerLimit = lowerKPa;
    tair->lowerLimitText = QString::number(fromKPa(units, lowerKPa), 'g', 6);
    tair->upperLimit = upperKPa;
    tair->upperLimitText = QString::number(fromKPa(units, upperKPa), 'g', 6);
    tair->prRange->setValue(tair->lowerLimitText + QStringLiteral("..") + tair->upperLimitText + QLatin1Char(' ')
                            + tair->prDeviceUnits->valueText());
    tair->updateRangeCodes();
}

void AirHandler::measure()
{
    // A reading runs once per startMeasuring, then the chain goes back to idle.
    m_nextTask.store(TaskIdle, std::memory_order_release);
    // Readings from before a new series (a run started, the link changed) are averaged with
    // nothing taken since and leave no trace in the history.
    const unsigned series = Measure::instance ? Measure::instance->series() : 0;
    if (series != m_series) {
        m_series = series;
        m_samples.clear();
        m_tair->clearHistory();
    }
    uint8_t status = QiroChannel::NoValidAnswer;
    double value = NaN;
    // A reading counts only when the link is up, the transducer is the new version, and the answer
    // has exactly five bytes. Otherwise the status stays NoValidAnswer.
    if (m_tair->isConnected() && m_tair->isNewVersion() && m_channel->request(Read, ParReading)
        && m_tair->answerData.size() == 5) {
        status = uint8_t(m_tair->answerData.at(0));
        value = floatAt(m_tair->answerData, 1);
        m_tair->lastStatus = status;
        m_tair->lastValue = value;
    }

    if (status == 0) {
        m_samples.append(value);
        const int count = averageCount();
        // Keeps the newest averageCount samples. With a window of 3 holding 1, 2 and 3, a reading
        // of 4 drops the 1, and the average becomes 3.
        while (m_samples.size() > count)
            m_samples.removeFirst();
    } else {
        // Any bad status restarts both the window and the history.
        m_samples.clear();
        m_tair->clearHistory();
    }

    if (averagingOn()) {
        value = NaN;
        if (!m_samples.isEmpty()) {
            double sum = 0.0;
            for (double sample : qAsConst(m_samples))
                sum += sample;
            value = sum / m_samples.size();
        }
        qDebug() << "AVERAGE VALUE" << value;
    }

    // Without averaging this is the raw reading, or NaN when none arrived. It is handed to Measure
    // together with the series it belongs to.
    const double kPa = toKPa(value, m_tair->prDeviceUnits->value());
    if (Measure::instance)
        Measure::instance->setValue(status, kPa, series);
    if (status == 0)
        m_tair->appendHistory(kPa);
}

bool AirHandler::transferSettings(int command, bool continuing)
{
    // Transducers that are not the new version skip the settings and report success.
    if (!m_tair->isNewVersion())
        return true;
    // A lock already shown carries another task's count only when this read continues that
    // task; a page raises the lock at its request, before anything is counted.
    if (!continuing || !isScreenLocked())
        emit hub()->setLockScreenMaxVal(command == Read ? 6 : 10);
    if (!linkUp()) {
        MessageHandler::showError(QString::fromUtf8(ExchangeError));
        return false;
    }
    if (command == Read) {
        if (stopAsked())
            return false;
        // A read starts by writing the mode word; its answer is not checked.
        writeModeWord(ModeWord);
    }

    const struct {
        int parameter;
        HAbstractParametr *parametr;
    } settings[] = {
        {ParAverageCount, m_tair->prAverageCount},
        {ParDeviceDecimals, m_tair->prDeviceDecimals},
        {ParUnitsLanguage, m_tair->prUnitsLanguage},
        {ParBuzzerLevel, m_tair->prBuzzerLevel},
    };
    for (const auto &setting : settings) {
        if (!transferParametr(command, setting.parameter, setting.parametr))
            return false;
    }
    // A write reports success once every write was answered, whatever the read-back gives.
    if (command == Write) {
        // What the transducer took is what the pages show.
        transferSettings(Read, true);
        return true;
    }
    // The software version is read only on the read path.
    return transferParametr(Read, ParSoftwareVersion, m_tair->prSoftwareVersion);
}

bool AirHandler::transferParametr(int command, int parameter, HAbstractParametr *parametr)
{
    // The parametr's type decides both the payload format and the answer size it accepts.
    const int type = parametr->type();
    if (command == Write) {
        QByteArray &payload = m_channel->payload;
        payload.clear();
        switch (type) {
        case HAbstractParametr::TypeDouble:
            payload = floatBytes(float(static_cast<ParametrDouble *>(parametr)->value()));
            break;
        case HAbstractParametr::TypeInt:
            // Only the low byte is sent, so a value of 300 goes out as 44.
            payload.append(char(static_cast<ParametrInt *>(parametr)->value() & 0xFF));
            break;
        case HAbstractParametr::TypeEnum:
            payload.append(char(static_cast<ParametrEnum *>(parametr)->value() & 0xFF));
            break;
        default:
            MessageHandler::showError(QStringLiteral("Параметр не поддерживается"));
            return false;
        }
        if (!m_channel->request(Write, parameter)) {
            MessageHandler::showError(parametr->name() + QStringLiteral(" : ") + m_channel->lastErrorText());
            return false;
        }
    } else {
        if (stopAsked())
            return false;
        if (!m_channel->request(Read, parameter)) {
            MessageHandler::showError(parametr->name() + QStringLiteral(" : ") + m_channel->lastErrorText());
            return false;
        }
        const QByteArray &data = m_tair->answerData;
        switch (type) {
        case HAbstractParametr::TypeEnum:
        case HAbstractParametr::TypeInt:
            if (data.size() != 1) {
                MessageHandler::showError(QStringLiteral("Ошибка размера параметра"));
                return false;
            }
            if (type == HAbstractParametr::TypeEnum)
                static_cast<ParametrEnum *>(parametr)->setValue(uint8_t(data.at(0)));
            else
                static_cast<ParametrInt *>(parametr)->setValue(uint8_t(data.at(0)));
            break;
        case HAbstractParametr::TypeDouble:
            if (data.size() != 4) {
                MessageHandler::showError(QStringLiteral("Ошибка размера параметра"));
                return false;
            }
            static_cast<ParametrDouble *>(parametr)->setValue(floatAt(data, 0));
            break;
        case HAbstractParametr::TypeString: {
            const int end = data.indexOf('\0');
            // The string is cut at the first NUL and decoded as Latin-1. Without a NUL the whole
            // answer is used.
            static_cast<ParametrString *>(parametr)->setValue(QString::fromLatin1(end < 0 ? data : data.left(end)));
            break;
        }
        default:
            MessageHandler::showError(QStringLiteral("Параметр не поддерживается"));
            return false;
        }
    }
    // Each successful transfer adds one progress step.
    emit hub()->lockScreenAddVal();
    return true;
}

bool AirHandler::writeModeWord(uint16_t word)
{
    QByteArray &payload = m_channel->payload;
    payload.clear();
    // Sent low byte first: 0x1234 goes out as 0x34, then 0x12.
    payload.append(char(word & 0xFF));
    payload.append(char(word >> 8));
    return m_channel->request(Write, ParModeWord);
}

// Reads the current zero coefficient, averages ZeroTrimReadings readings, and subtracts the mean
// from the coefficient. It clamps the result to plus or minus 4% of the upper limit, then writes
// the staged parameter followed by the coefficient itself.
void AirHandler::zeroTrim()
{
    m_nextTask.store(TaskIdle, std::memory_order_release);
    emit hub()->setLockScreenMaxVal(8);
    if (!linkUp()) {
        MessageHandler::showError(QString::fromUtf8(ExchangeError));
        return;
    }

    float coefficient = 0.0f;
    if (!m_channel->request(Read, ParZeroCoefficient) || m_tair->answerData.size() != 4) {
        MessageHandler::showError(QString::fromUtf8(ExchangeError));
        return;
    }
    coefficient = floatAt(m_tair->answerData, 0);
    emit hub()->lockScreenAddVal();

    double mean = 0.0;
    if (!averageMeasure(ZeroTrimReadings, &mean)) {
        if (!stopAsked())
            MessageHandler::showInfo(QString::fromUtf8(ExchangeError));
        return;
    }

    const int unit = unitFromDeviceCode(m_tair->deviceUnitCode);
    // With an upper limit of 100 kPa and kPa as the units, the threshold is 2. A mean of 0.8
    // passes, and a mean of 2.5 stops the trim before anything is written.
    const double threshold = fromKPa(unit, 0.02 * m_tair->upperLimit);
    if (std::fabs(mean) > threshold) {
        qDebug() << "MEASURE" << mean << "LARGER THAN" << threshold;
        MessageHandler::showError(
            QStringLiteral("Значение на выходе ЦРЗ превышает 2% от нижней границы диапазона измерений!"));
        return;
    }

    // A range ending at or below zero must not turn the bounds inside out.
    const float limit = std::fabs(float(fromKPa(unit, 0.04 * m_tair->upperLimit)));
    const float wanted = coefficient - float(mean);
    // With the 4-unit limit of that example, a coefficient of 1.5 and a mean of 0.8 give 0.7. A
    // coefficient of 3.5 and a mean of -1 give 4.5, which is clamped to 4.
    const float updated = std::max(-limit, std::min(limit, wanted));
    qDebug() << "MEASURE" << mean << "CURRENT COEFF" << coefficient << "SET COEFF" << updated << "LIMIT" << limit;

    m_channel->payload = floatBytes(updated);
    if (!m_channel->request(Write, ParStagedZeroCoefficient)) {
        MessageHandler::showError(QString::fromUtf8(ExchangeError));
        return;
    }
    emit hub()->lockScreenAddVal();

    m_channel->payload = floatBytes(updated);
    if (!m_channel->request(Write, ParZeroCoefficient))
        MessageHandler::showError(QString::fromUtf8(ExchangeError));
    else
        MessageHandler::showInfo(QStringLiteral("Подстройка нуля успешно завершена!"));
    emit hub()->lockScreenAddVal();
}

bool AirHandler::averageMeasure(int count, double *mean)
{
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        // Once exit is asked, no further reading is sent and the average fails.
        if (stopAsked() || !m_channel->request(Read, ParReading) || m_tair->answerData.size() != 5)
            return false;
        const uint8_t status = uint8_t(m_tair->answerData.at(0));
        const float value = floatAt(m_tair->answerData, 1);
        m_tair->lastStatus = status;
        m_tair->lastValue = value;
        // A zero set from a partial or faulty average would be wrong: all readings or none.
        if (status != 0)
            return false;
        sum += value;
        emit hub()->lockScreenAddVal();
        // Pauses between readings but not after the last one.
        if (i + 1 < count)
            QThread::msleep(unsigned(QiroTimings::averagePauseMs.load()));
    }
    *mean = sum / count;
    // With a count of 0 the mean is 0/0, which is NaN, and the result is false.
    return count > 0;
}

void AirHandler::readTable()
{
    m_nextTask.store(TaskIdle, std::memory_order_release);
    // Phase 2 is set before anything can fail, so a GUI polling taskPhase(TaskReadTable) sees the
    // task as running.
    setPhase(TaskReadTable, 2);
    m_tableRead = false;
    emit hub()->setLockScreenMaxVal(10);
    if (!linkUp()) {
        MessageHandler::showError(QString::fromUtf8(TableReadError));
        setPhase(TaskReadTable, 1);
        return;
    }
    if (!stopAsked())
        writeModeWord(ModeWord);

    bool complete = true;
    // Stops at the first row that fails. m_tableRead becomes true only when all rows arrived.
    for (int row = 0; row < TableRows; ++row) {
        if (!readTairRecord(ParTableFirstRow + row, row)) {
            complete = false;
            break;
        }
    }
    if (complete) {
        qDebug() << "READ FULLY FINISHED";
        m_tableRead = true;
        setPhase(TaskReadTable, 0);
    } else {
        if (!stopAsked())
            MessageHandler::showError(QString::fromUtf8(TableReadError));
        setPhase(TaskReadTable, 1);
    }
}

bool AirHandler::readTairRecord(int parameter, int row)
{
    // Cleared first, so the size check sees only what this request leaves there.
    m_tair->answerData.clear();
    const bool ok = !stopAsked() && m_channel->request(Read, parameter) && m_tair->answerData.size() == TableRowBytes;
    if (ok) {
        float *values = m_tair->calibrationTable[row];
        std::memcpy(values, m_tair->answerData.constData(), TableRowBytes);
        qDebug() << "ROW" << row << values[0] << values[1] << values[2] << values[3] << values[4] << values[5];
    }
    // A step is counted even for a failed row.
    emit hub()->lockScreenAddVal();
    return ok;
}

void AirHandler::writeTable()
{
    m_nextTask.store(TaskIdle, std::memory_order_release);
    setPhase(TaskWriteTable, 2);
    emit hub()->setLockScreenMaxVal(13);

    // The trim rescales the table the transducer holds now: without a fresh whole read, or
    // with trim points that give no scale, nothing may reach the transducer.
    TAIR::TrimPoints points;
    {
        std::lock_guard<std::mutex> lock(m_requestsMutex);
        // The copy made by requestTask is read under the same mutex it was written under.
        points = m_writeTrimPoints;
    }
    // recalculateTable rescales calibrationTable in place from the points. When it returns false,
    // nothing is sent.
    const bool usable = m_tableRead && m_tair->isConnected() && m_tair->recalculateTable(points);
    if (!usable) {
        qWarning() << "TABLE NOT WRITTEN" << m_tableRead << m_tair->isConnected();
        MessageHandler::showError(QString::fromUtf8(TableWriteError));
        setPhase(TaskWriteTable, 1);
        return;
    }
    // The table now holds the rescaled rows; a second write would scale them twice.
    m_tableRead = false;

    // The table is the transducer's only when every step was answered as done: the access,
    // each row, the commit and the closing of the access.
    m_channel->payload = QByteArray(1, char(CalibrationAccessValue));
    bool taken = m_channel->request(Write, ParCalibrationAccess);
    if (!taken)
        qWarning() << "CALIBRATION ACCESS REFUSED" << m_channel->lastErrorText();
    // The pause follows the access write even when it was refused.
    QThread::msleep(unsigned(QiroTimings::tableAccessPauseMs.load()));

    // Rows sent without access would be refused one by one.
    for (int row = 0; taken && row < TableRows; ++row)
        taken = writeTairRecord(ParTableFirstRow + row, row);
    if (!taken)
        MessageHandler::showError(QString::fromUtf8(TableWriteError));

    // Closed whatever went before, so that the transducer is not left open for calibration writes.
    const bool committed = m_channel->request(Commit, ParTableCommit);
    QThread::msleep(unsigned(QiroTimings::tableCommitPauseMs.load()));
    m_channel->payload = QByteArray(1, char(0));
    const bool closed = m_channel->request(Write, ParCalibrationAccess);
    writeModeWord(ModeWord);
    emit hub()->lockScreenAddVal();

    // A failed commit or close is reported only when every row was taken, since a row failure has
    // already shown the error.
    if (taken && !(committed && closed)) {
        qWarning() << (committed ? "CALIBRATION ACCESS NOT CLOSED" : "TABLE NOT COMMITTED");
        MessageHandler::showError(QString::fromUtf8(TableWriteError));
        taken = false;
    }
    setPhase(TaskWriteTable, taken ? 0 : 1);
}

bool AirHandler::writeTairRecord(int parameter, int row)
{
    // The row's six floats are sent raw, 24 bytes in host order.
    m_channel->payload = QByteArray(reinterpret_cast<const char *>(m_tair->calibrationTable[row]), TableRowBytes);
    const bool ok = m_channel->request(Write, parameter);
    emit hub()->lockScreenAddVal();
    return ok;
}
