/*
 * Keeps the state of the one reference pressure transducer: its identity, limits, calibration
 * table, editable parameters and a short history of readings. The constructor creates every
 * parameter, registers seven of them with the Configurator under fixed keys and publishes itself
 * through instance; it dereferences Dictionary::instance and Configurator::instance without a
 * check, so both must exist first. The limits drive updateRangeCodes(), which narrows the model
 * choices, and the chosen model and accuracy index select the RankTable cell that accuracyText()
 * evaluates. The history has its own mutex because the worker appends to it while the GUI thread
 * copies it.
 */
#include "Devices/TAIR.h"

#include "Parameters/Configurator.h"
#include "Parameters/Dictionary.h"
#include "Parameters/MessageHandler.h"
#include "Parameters/ParametrDouble.h"
#include "Parameters/ParametrEnum.h"
#include "Parameters/ParametrInt.h"
#include "Parameters/ParametrString.h"
#include "Parameters/Units.h"
#include "Verification/Verification.h"

#include <QCoreApplication>
#include <QDebug>

#include <cmath>
#include <iterator>

TAIR *TAIR::instance = nullptr;

namespace {
// Translates in the "TAIR" context.
QString tr(const char *text)
{
    return QCoreApplication::translate("TAIR", text);
}

// One cell of the rank table: a fixed text, or a rule "lo >= floor: hi <= a -> x; hi <= b -> y ...".
struct Branch {
    // The interval's high end is compared against this.
    double limit;
    bool strict;  // "<" instead of "<="
    const char *text;
};

struct RankCell {
    const char *fixed;  // non-null: the result whatever the interval
    // The interval's low end must be at least this, or accuracyText() gives "-".
    double floor;
    // How many entries of branches are used; accuracyText() tries them in order, and the first
    // that holds gives the text.
    int count;
    Branch branches[3];
};

constexpr RankCell fixed(const char *text)
{
    return RankCell{text, 0.0, 0, {}};
}

constexpr RankCell rule(double floor, Branch a, Branch b)
{
    return RankCell{nullptr, floor, 2, {a, b, {}}};
}

constexpr RankCell rule(double floor, Branch a, Branch b, Branch c)
{
    return RankCell{nullptr, floor, 3, {a, b, c}};
}

constexpr Branch le(double limit, const char *text)
{
    return Branch{limit, false, text};
}

constexpr Branch lt(double limit, const char *text)
{
    return Branch{limit, true, text};
}

// Rows by model code ZKA..ZKX, columns by accuracy index A0, A, B, C.
const RankCell RankTable[23][4] = {
    /* ZKA */ {fixed("1"), fixed("1"), fixed("1"), fixed("1")},
    /* ZKB */ {fixed("2"), fixed("2"), rule(0, le(60, "2"), le(120, "3")), fixed("РСИ")},
    /* ZKC */ {fixed("1"), fixed("1"), rule(0, lt(200, "1"), le(250, "2")), rule(0, lt(100, "1"), le(250, "2"))},
    /* ZKD */ {fixed("2"), rule(0, le(270, "2"), le(600, "3")), fixed("3"), fixed("РСИ")},
    /* ZKE */ {fixed("3"), fixed("3"), fixed("3"), fixed("РСИ")},
    /* ZKF */ {fixed("-"), fixed("-"), fixed("-"), fixed("-")},
    /* ZKH */ {fixed("-"), fixed("-"), fixed("-"), fixed("-")},
    /* ZKI */ {rule(0, le(1.5, "1"), le(2.5, "2")), rule(0, le(0.8, "1"), le(2.5, "2")), fixed("2"), fixed("2")},
    /* ZKJ */ {rule(0, le(3, "1"), le(6.3, "2")), rule(0, le(2, "1"), le(6.3, "2")), fixed("2"), fixed("2")},
    /* ZKK */ {rule(0, le(8, "1"), le(16, "2")), rule(0, le(6, "1"), le(16, "2")), fixed("2"), fixed("2")},
    /* ZKL */ {fixed("1"), rule(0, le(32.8, "1"), le(40, "2")), rule(0, le(5.5, "1"), le(40, "2")),
               rule(0, le(5.5, "1"), le(40, "2"))},
    /* ZKM */ {fixed("1"), rule(0, le(82, "1"), le(100, "2")), rule(0, le(50, "1"), le(100, "2")),
               rule(0, le(59, "2"), le(100, "3"))},
    /* ZKN */ {fixed("1"), rule(0, le(200, "1"), le(250, "2")), rule(0, le(100, "1"), le(250, "2")),
               rule(0, le(75, "1"), le(250, "2"))},
    /* ZKO */ {fixed("1"), rule(0, le(495, "1"), le(600, "2")), rule(0, le(300, "1"), le(600, "2")),
               rule(0, le(354, "2"), le(600, "3"))},
    /* ZKP */ {fixed("1"), rule(0, le(2050, "1"), le(2500, "2")), rule(0, le(1300, "1"), le(2500, "2")),
               rule(0, le(1500, "2"), le(2500, "3"))},
    /* ZKQ */ {fixed("1"), rule(0, le(5000, "1"), le(6000, "2")), rule(0, le(3000, "1"), le(6000, "2")),
               rule(0, le(3500, "2"), le(6000, "3"))},
    /* ZKR */ {fixed("1"), rule(0, le(13000, "1"), le(16000, "2")), rule(0, le(8000, "1"), le(16000, "2")),
               rule(0, le(9500, "2"), le(16000, "3"))},
    /* ZKS */ {fixed("1"), rule(0, le(50000, "1"), le(60000, "2")), rule(0, le(30000, "1"), le(60000, "2")),
               rule(0, le(35500, "2"), le(60000, "3"))},
    /* ZKT */ {fixed("1"), rule(0, le(80000, "1"), le(100000, "2")), rule(0, le(41000, "1"), le(100000, "2")),
               rule(0, le(17000, "1"), le(100000, "2"))},
    /* ZKU */ {fixed("1"), rule(-10, le(13, "1"), le(20, "2")), rule(-10, le(10, "1"), le(20, "2")),
               rule(-10, le(5, "1"), le(20, "2"))},
    /* ZKV */ {fixed("1"), rule(-40, le(52, "1"), le(80, "2")), rule(-40, le(40, "1"), le(80, "2")),
               rule(-40, le(20, "1"), le(80, "2"))},
    /* ZKW */ {fixed("1"), rule(-100, le(169, "1"), le(260, "2")), rule(-100, le(130, "1"), le(260, "2")),
               rule(-100, le(65, "1"), le(260, "2"))},
    /* ZKX */ {rule(-100, le(0, "3"), le(600, "1")), rule(-100, le(0, "3"), le(390, "1"), le(600, "2")),
               rule(-100, le(0, "3"), le(200, "1"), le(600, "2")), rule(-100, le(0, "3"), le(360, "2"), le(600, "3"))},
};

// The transducer reports its limits as float32: compare in that precision, so that
// 6.3 read from the transducer still matches the constant 6.3.
bool sameLimit(double limit, double constant)
{
    return static_cast<float>(limit) == static_cast<float>(constant);
}
}

TAIR::TAIR()
{
    Dictionary *dict = Dictionary::instance;
    const uint8_t own = HAbstractParametr::OwnsTitle;

    prDeviceUnits = new ParametrEnum(QStringLiteral("Единица измерений"), dict->units, own);
    prDeviceType = new ParametrEnum(tr("Тип прибора"), dict->qvtModels, own);
    prSerialNumber = new ParametrString(tr("Заводской номер"), 10, own);
    prOwner = new ParametrString(tr("Собственник"), 25, own);
    prRange = new ParametrString(tr("Диапазон измерений"), 25, own);
    prUnits = new ParametrEnum(tr("Единица показаний"), dict->units, own);
    prRegistryNumber = new ParametrString(tr("Регистрационный номер эталона"), 50, own);
    prIndex = new ParametrEnum(tr("Индекс заказа (класса точности)"), dict->accuracyIndexes, own);
    prQvtModel = new ParametrEnum(tr("Модель"), dict->rangeCodes, own);
    prAverageCount = new ParametrInt(tr("Кол-во измерений для усреднений"), 1, 125, own);
    prDeviceDecimals = new ParametrInt(tr("Кол-во знаков после запятой"), 0, 4, own);
    prBuzzerLevel = new ParametrInt(tr("Уровень срабатывания зуммера, %"), 0, 150, own);
    prUnitsLanguage = new ParametrEnum(tr("Язык единиц измерений"), dict->languages, own);
    prSoftwareVersion = new ParametrString(tr("Версия ПО"), 99, own);
    prTrimMeasuredLow = new ParametrDouble(tr("Измеренное"), -99, -99, own);
    prTrimReferenceLow = new ParametrDouble(tr("Эталонное"), -99, -99, own);
    prTrimMeasuredHigh = new ParametrDouble(tr("Измеренное"), -99, -99, own);
    prTrimReferenceHigh = new ParametrDouble(tr("Эталонное"), -99, -99, own);
    prTrimAverageCount = new ParametrInt(QString(), 2, 99, own);
    prMin = new ParametrDouble(tr("Мин. значение"), -99, -99, own);
    prMax = new ParametrDouble(tr("Макс. значение"), -99, -99, own);

    // -1 rather than a valid item for the two identity enums, which the worker sets at connect.
    prDeviceUnits->setValue(-1);
    prDeviceType->setValue(-1);
    prUnits->setValue(0);
    prTrimAverageCount->setValue(10);
    prMin->setValue(0);
    prMax->setValue(0);

    // Reserved once at the full history size; appendHistory() never keeps more than that.
    m_history.reserve(m_historySize);

    Configurator *config = Configurator::instance;
    // Only these seven parameters are registered with the Configurator, each under the key given.
    config->addParametr(prOwner, QStringLiteral("prOwner"));
    config->addParametr(prUnits, QStringLiteral("prUnits"));
    config->addParametr(prRegistryNumber, QStringLiteral("prRegistryNumber"));
    config->addParametr(prIndex, QStringLiteral("prIndex"));
    config->addParametr(prQvtModel, QStringLiteral("prQvtModel"));
    config->addParametr(prMin, QStringLiteral("prMin"));
    config->addParametr(prMax, QStringLiteral("prMax"));

    // Published last, once every parameter exists.
    instance = this;
}

// The parameters stay registered with the Configurator for the life of the program.
TAIR::~TAIR()
{
    if (instance == this)
        instance = nullptr;
}

void TAIR::setConnected(bool on)
{
    Configurator *config = Configurator::instance;
    // The settings are left alone until conf.ini has loaded, and also when there is no
    // Configurator.
    if (config && config->isLoaded()) {
        // isConnected() still reads the old state here because the store comes after it. A
        // disconnect therefore saves only when the record was connected, so a repeated false saves
        // once. An error is shown only when the Configurator gives a text.
        if (on)
            config->loadQvtSettings();
        else if (isConnected() && !config->saveQvtSettings() && !config->lastError().isEmpty())
            MessageHandler::showError(config->lastError());
    }
    // The release pairs with the acquire in isConnected(), so a thread that sees true also sees
    // the settings loaded above.
    m_connected.store(on, std::memory_order_release);
}

void TAIR::updateModelIndex()
{
    // 13 and 43 are the values that isOldVersion() and isNewVersion() test; any other deviceType
    // gives 2. The index also selects the prDeviceType item.
    if (deviceType == 13)
        modelIndex = 0;
    else if (deviceType == 43)
        modelIndex = 1;
    else
        modelIndex = 2;
    prDeviceType->setValue(modelIndex);
}

void TAIR::updateRangeCodes()
{
    Dictionary *dict = Dictionary::instance;
    const EnumList &all = dict->rangeCodes;
    QList<int> codes;

    // The limits are compared as float32 through sameLimit(), so a limit read from the transducer
    // matches the constants below.
    if (sameLimit(lowerLimit, 0)) {
        static const struct {
            double upper;
            int codes[2];
            int count;
        } ZeroBased[] = {
            {120, {1}, 1},      {600, {3, 13}, 2},   {2500, {4, 14}, 2}, {2.5, {7}, 1},
            {6.3, {8}, 1},      {10, {0}, 1},        {16, {9}, 1},       {40, {10}, 1},
            {100, {11}, 1},     {250, {2, 12}, 2},   {6000, {5, 15}, 2}, {16000, {6, 16}, 2},
            {60000, {17}, 1},   {100000, {18}, 1},
        };
        // Each entry's codes are indices into Dictionary::rangeCodes. With a lower limit of 0, an
        // upper limit of 600 adds 3 and then 13, and an upper limit matching no entry adds
        // nothing.
        for (const auto &entry : ZeroBased) {
            if (sameLimit(upperLimit, entry.upper)) {
                for (int i = 0; i < entry.count; ++i)
                    codes.append(entry.codes[i]);
            }
        }
    }
    // -10 and -40 each add their code whatever the upper limit; -100 adds a code only with an
    // upper limit of 160 or 600.
    if (sameLimit(lowerLimit, -10))
        codes.append(19);
    if (sameLimit(lowerLimit, -40))
        codes.append(20);
    if (sameLimit(lowerLimit, -100)) {
        if (sameLimit(upperLimit, 160))
            codes.append(21);
        if (sameLimit(upperLimit, 600))
            codes.append(22);
    }

    EnumList admissible;
    // Limits that match nothing leave every range code admissible rather than none.
    if (codes.isEmpty()) {
        admissible = all;
    } else {
        for (int code : qAsConst(codes))
            admissible.append(all.at(code));
    }

    // The choice goes back to the first item before the items are replaced, so an index into the
    // old list does not carry over to the new one.
    prQvtModel->setValue(0);
    dict->admissibleRangeCodes = admissible;
    prQvtModel->setItems(dict->admissibleRangeCodes);
}

TAIR::TrimPoints TAIR::trimPoints() const
{
    // The trim values are typed in the display units that prUnits selects, and toKPa converts each
    // one.
    const int units = prUnits->value();
    return TrimPoints{toKPa(prTrimMeasuredLow->value(), units), toKPa(prTrimReferenceLow->value(), units),
                      toKPa(prTrimMeasuredHigh->value(), units), toKPa(prTrimReferenceHigh->value(), units)};
}

bool TAIR::recalculateTable(const TrimPoints &kPa)
{
    // The arithmetic is done in float, the precision of the table itself.
    const float m1 = static_cast<float>(kPa.measuredLow);
    const float r1 = static_cast<float>(kPa.referenceLow);
    const float m2 = static_cast<float>(kPa.measuredHigh);
    const float r2 = static_cast<float>(kPa.referenceHigh);
    qDebug() << "RECALK" << m1 << r1 << m2 << r2;

    // k is the measured span over the reference span. Measured 0 and 110 against reference 0 and
    // 100 give k = 1.1 and b = 0 - 0 / 1.1 = 0. Equal reference points divide by zero and give an
    // infinite or NaN k, and equal measured points give k = 0.
    const float k = (m2 - m1) / (r2 - r1);
    const float b = r1 - m1 / k;
    // Equal trim points give no slope; such a table must never reach the transducer.
    if (!std::isfinite(k) || k == 0.0f || !std::isfinite(b)) {
        qWarning() << "RECALK REFUSED" << k << b;
        return false;
    }

    // Only rows 0 to 8 and columns 0 to 4 are divided by k; row 9 and column 5 keep their values.
    // With k = 1.1, a cell holding 110 becomes 100.
    for (int row = 0; row < 9; ++row) {
        for (int i = 0; i < 5; ++i)
            calibrationTable[row][i] = calibrationTable[row][i] / k;
    }
    // The offset goes into the first cell alone, after the division.
    calibrationTable[0][0] = calibrationTable[0][0] + b;

    for (int row = 0; row < 4; ++row)
        qDebug() << "ROW" << row << calibrationTable[row][0] << calibrationTable[row][1] << calibrationTable[row][2];
    return true;
}

QString TAIR::accuracyText() const
{
    const Verification *verification = Verification::instance;
    // Without a Verification there is no interval to rank.
    if (!verification)
        return QStringLiteral("-");
    const int units = prUnits->value();
    return accuracyText(toKPa(verification->prMinValue->value(), units),
                        toKPa(verification->prMaxValue->value(), units));
}

QString TAIR::accuracyText(double lowKPa, double highKPa) const
{
    const int index = prIndex->value();
    const int code = prQvtModel->value();
    // An unset enum (-1), or a model code outside the 23 rows, gives "-".
    if (index < 0 || index > 3 || code < 0 || code >= int(std::size(RankTable)))
        return QStringLiteral("-");

    // The row comes from the model code and the column from the index. For ZKB with index B the
    // cell is rule(0, le(60, "2"), le(120, "3")): an interval of 0 to 100 kPa fails 100 <= 60,
    // passes 100 <= 120 and gives "3", while an upper end of 150 passes no branch and gives "-".
    const RankCell &cell = RankTable[code][index];
    if (cell.fixed)
        return QString::fromUtf8(cell.fixed);
    // Written as a negation so that a NaN low end also gives "-", as does a low end of -5 against
    // a floor of 0.
    if (!(lowKPa >= cell.floor))
        return QStringLiteral("-");
    for (int i = 0; i < cell.count; ++i) {
        const Branch &branch = cell.branches[i];
        // A strict branch differs only at the limit itself: ZKC with index B gives "2" for an
        // upper end of exactly 200, because 200 < 200 fails.
        if (branch.strict ? highKPa < branch.limit : highKPa <= branch.limit)
            return QString::fromUtf8(branch.text);
    }
    return QStringLiteral("-");
}

void TAIR::clearHistory()
{
    std::lock_guard<std::mutex> lock(m_historyMutex);
    m_history.clear();
}

void TAIR::appendHistory(double kPa)
{
    std::lock_guard<std::mutex> lock(m_historyMutex);
    m_history.append(kPa);
    // The oldest readings drop first once the list exceeds m_historySize, so with the default of
    // 10 the eleventh append removes the first.
    while (m_history.size() > m_historySize)
        m_history.removeFirst();
}

QList<double> TAIR::history() const
{
    // A deep copy: a list sharing its data with ours would be detached by the worker
    // without any ordering against the reader.
    QList<double> copy;
    std::lock_guard<std::mutex> lock(m_historyMutex);
    copy.reserve(m_history.size());
    for (double h : m_history)
        copy.append(h);
    return copy;
}
