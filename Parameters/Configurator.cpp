#include "Parameters/Configurator.h"

#include "Devices/TAIR.h"
#include "Parameters/Dictionary.h"
#include "Parameters/IniText.h"
#include "Parameters/MainHandler.h"
#include "Parameters/ParametrDouble.h"
#include "Parameters/ParametrEditableEnum.h"
#include "Parameters/ParametrEnum.h"
#include "Parameters/ParametrInt.h"
#include "Parameters/ParametrPath.h"
#include "Parameters/ParametrString.h"
#include "Parameters/WritableFolder.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

Configurator *Configurator::instance = nullptr;

namespace {
// The value as text. An unquoted comma makes QSettings read a list; the person wrote one text.
QString storedText(const QSettings &settings, const QString &key)
{
    const QVariant stored = settings.value(key);
    if (stored.type() != QVariant::StringList && stored.type() != QVariant::List)
        return stored.toString();
    bool found = false;
    const QString text = iniTextAsWritten(settings, key, &found);
    return found ? text : stored.toStringList().join(QStringLiteral(", "));
}

bool readInteger(const QString &text, int *value)
{
    bool ok = false;
    *value = text.trimmed().toInt(&ok, 10);
    return ok;
}

// A decimal number as a person types it, with "," or "." before the fraction.
bool readDecimal(const QString &text, double *value)
{
    QString number = text.trimmed();
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    *value = number.toDouble(&ok);
    return ok;
}

// NaN is the program's own "no number" and passes; an infinity is beyond any bound. The bounds
// are compared with a margin far below the three decimals an editor shows, so that a value
// typed as the bound itself is never refused for the last bits of its double.
bool withinBounds(double value, double min, double max)
{
    if (std::isnan(value))
        return true;
    if (std::isinf(value))
        return false;
    const double margin = 1e-9;
    return value >= min - margin * std::max(1.0, std::fabs(min))
           && value <= max + margin * std::max(1.0, std::fabs(max));
}

// conf.ini and the transducer files are edited in text editors, which save UTF-8; the
// program's own escaped texts are plain ASCII and read the same.
void useUtf8(QSettings &settings)
{
    settings.setIniCodec("UTF-8");
}
}

void configureParametr(QSettings &settings, HAbstractParametr *parametr, const QString &key, int mode)
{
    const int type = parametr->type();
    if (mode == Configurator::Write) {
        switch (type) {
        case HAbstractParametr::TypeEnum:
            settings.setValue(key, static_cast<ParametrEnum *>(parametr)->value());
            return;
        case HAbstractParametr::TypeString:
            settings.setValue(key, static_cast<ParametrString *>(parametr)->value());
            return;
        case HAbstractParametr::TypeDouble: {
            const double value = static_cast<ParametrDouble *>(parametr)->value();
            qDebug() << "WRITE" << key << value;
            settings.setValue(key, value);
            return;
        }
        case HAbstractParametr::TypeInt:
            settings.setValue(key, static_cast<ParametrInt *>(parametr)->value());
            return;
        case HAbstractParametr::TypePath:
            settings.setValue(key, static_cast<ParametrPath *>(parametr)->value());
            return;
        case HAbstractParametr::TypeEditableEnum:
            settings.setValue(key, parametr->valueText());
            return;
        default:
            qWarning() << "configureParametr - UNKNOWN PARAMETR TYPE";
            return;
        }
    }

    if (mode == Configurator::Read) {
        switch (type) {
        case HAbstractParametr::TypeEnum:
        case HAbstractParametr::TypeString:
        case HAbstractParametr::TypeDouble:
        case HAbstractParametr::TypeInt:
        case HAbstractParametr::TypePath:
        case HAbstractParametr::TypeEditableEnum:
            break;
        default:
            qWarning() << "configureParametr - UNKNOWN PARAMETR TYPE";
            return;
        }
        if (!settings.contains(key))
            return;
        readParametrText(parametr, key, storedText(settings, key));
    }
}

void readParametrText(HAbstractParametr *parametr, const QString &key, const QString &text, bool withinItems)
{
    switch (parametr->type()) {
    case HAbstractParametr::TypeEnum: {
        // conf.ini's id is not checked against the list: only a text that is no number is refused.
        auto *choice = static_cast<ParametrEnum *>(parametr);
        int id = 0;
        const EnumList &items = choice->items();
        if (!readInteger(text, &id)
            || (withinItems && std::none_of(items.begin(), items.end(), [&](const EnumItem &item) { return item.id == id; }))) {
            qWarning() << "VALUE IGNORED" << key << text;
            return;
        }
        choice->setValue(id);
        break;
    }
    case HAbstractParametr::TypeString:
        static_cast<ParametrString *>(parametr)->setValue(text);
        break;
    case HAbstractParametr::TypeDouble: {
        auto *number = static_cast<ParametrDouble *>(parametr);
        double value = 0;
        if (!readDecimal(text, &value) || !withinBounds(value, number->min(), number->max())) {
            qWarning() << "VALUE IGNORED" << key << text;
            return;
        }
        qDebug() << "READ" << key << value;
        number->setValue(value);
        break;
    }
    case HAbstractParametr::TypeInt: {
        auto *number = static_cast<ParametrInt *>(parametr);
        int value = 0;
        if (!readInteger(text, &value) || value < number->min() || value > number->max()) {
            qWarning() << "VALUE IGNORED" << key << text;
            return;
        }
        number->setValue(value);
        break;
    }
    case HAbstractParametr::TypePath:
        static_cast<ParametrPath *>(parametr)->setValue(text);
        break;
    case HAbstractParametr::TypeEditableEnum:
        static_cast<ParametrEditableEnum *>(parametr)->setText(text);
        break;
    default:
        qWarning() << "configureParametr - UNKNOWN PARAMETR TYPE";
        break;
    }
}

Configurator::Configurator(QObject *parent) : QObject(parent)
{
    m_configPath = new ParametrPath(tr("Путь к файлу конфигурации"), HAbstractParametr::OwnsTitle);
    m_configPath->setValue(chooseSettingsFolder() + QStringLiteral("/conf.ini"));
    instance = this;
}

namespace {
// A file this user may replace, or none yet in a folder this user may write.
bool canReplace(const QString &path)
{
    const QFileInfo file(path);
    if (file.exists())
        return file.isFile() && file.isWritable() && canWriteInto(file.path());
    return canWriteInto(file.path());
}

QString programFolder()
{
    return QCoreApplication::applicationDirPath();
}
}

QString Configurator::userSettingsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/manovera");
}

QString Configurator::chooseSettingsFolder()
{
    // An installation the operators share keeps its own files untouched: each operator's
    // settings go to their own folder as soon as one of them cannot be written here.
    const QString program = programFolder();
    const QFileInfo qvt(program + QStringLiteral("/QvtSettings"));
    if (canReplace(program + QStringLiteral("/conf.ini")) && (!qvt.exists() || canWriteInto(qvt.filePath())))
        return program;
    return userSettingsFolder();
}

QString Configurator::settingsFolder() const
{
    return QFileInfo(m_configPath->value()).path();
}

bool Configurator::canSaveSettings() const
{
    return canReplace(m_configPath->value());
}

Configurator::~Configurator()
{
    delete m_configPath;
}

void Configurator::addParametr(HAbstractParametr *parametr, const QString &key)
{
    m_registry.append(Entry{key, parametr});
}

bool Configurator::saveConfiguration()
{
    qDebug() << "SAVE CONFIGURATION";
    return process(Write);
}

void Configurator::loadConfiguration()
{
    qDebug() << "LOAD CONFIGURATION";
    process(Read);
    if (MainHandler::instance)
        emit MainHandler::instance->configurationLoad();
    m_loaded.store(true, std::memory_order_release);
}

namespace {
// Writes the settings through their temporary file; false when the file could not be replaced.
bool commitSettings(QSettings &settings, const QString &path)
{
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        qWarning() << "WRITE ERROR" << path;
        return false;
    }
    return true;
}

QString settingsFailure(const QString &path)
{
    return writeFailureText(Configurator::tr("Ошибка при сохранении настроек!"), QFileInfo(path).path(), path);
}
}

bool Configurator::process(int mode)
{
    const QString path = m_configPath->value();
    if (mode == Write) {
        m_lastError.clear();
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash > 0 && !QDir().mkpath(path.left(slash))) {
            qWarning() << "WRITE ERROR" << path;
            m_lastError = settingsFailure(path);
            return false;
        }
        QSettings settings(path, QSettings::IniFormat);
        // QSettings commits through a temporary file: a failed write keeps the old conf.ini.
        settings.setAtomicSyncRequired(true);
        settings.clear();
        for (const Entry &entry : qAsConst(m_registry))
            configureParametr(settings, entry.parametr, entry.key, Write);
        if (!commitSettings(settings, path)) {
            m_lastError = settingsFailure(path);
            return false;
        }
        return true;
    }
    if (mode == Read) {
        // An operator's first start with a settings folder of their own takes what the
        // installation keeps beside the program.
        QString from = path;
        m_readBesideProgram = false;
        const QString beside = programFolder() + QStringLiteral("/conf.ini");
        if (!QFileInfo::exists(path) && settingsFolder() == userSettingsFolder() && QFileInfo::exists(beside)) {
            from = beside;
            m_readBesideProgram = true;
            qDebug() << "CONFIGURATION FROM" << from;
        }
        QSettings settings(from, QSettings::IniFormat);
        useUtf8(settings);
        for (const Entry &entry : qAsConst(m_registry))
            configureParametr(settings, entry.parametr, entry.key, Read);
    }
    return true;
}

QString Configurator::qvtSettingsPath(const QString &serialNumber)
{
    // The name comes from the transducer; anything that could leave the folder names no file.
    if (serialNumber.isEmpty() || serialNumber == QLatin1String(".") || serialNumber == QLatin1String("..")
        || serialNumber.contains(QLatin1Char('/')) || serialNumber.contains(QLatin1Char('\\')))
        return QString();
    const QString folder = instance ? instance->settingsFolder() : programFolder();
    return folder + QStringLiteral("/QvtSettings/") + serialNumber + QStringLiteral(".ini");
}

namespace {
// An id that is no number or names no item of the list (a hand-edited or damaged file) is
// not taken: the parameter keeps the value it had.
void readQvtEnum(QSettings &settings, ParametrEnum *parametr, const QString &key, const EnumList &items)
{
    if (!settings.contains(key))
        return;
    bool ok = false;
    const int id = settings.value(key).toString().trimmed().toInt(&ok);
    bool known = false;
    for (const EnumItem &item : items)
        known = known || item.id == id;
    if (!ok || !known) {
        qWarning() << "QVT SETTINGS: BAD VALUE" << key << settings.value(key).toString();
        return;
    }
    configureParametr(settings, parametr, key, Configurator::Read);
}
}

bool Configurator::processQvtSettings(int mode)
{
    TAIR *tair = TAIR::instance;
    if (!tair)
        return false;
    const QString path = qvtSettingsPath(tair->prSerialNumber->value());
    if (path.isEmpty()) {
        qWarning() << "QVT SETTINGS: NO SERIAL NUMBER";
        return false;
    }

    const QString qvtFailureTitle = tr("Ошибка при сохранении настроек ЦРЗ!");
    if (mode == Write) {
        m_lastError.clear();
        const QString folder = QFileInfo(path).path();
        if (!QDir().mkpath(folder)) {
            qWarning() << "QVT SETTINGS: CANNOT CREATE" << folder;
            m_lastError = writeFailureText(qvtFailureTitle, folder);
            return false;
        }
        if (qvtFileFound && tair->prIndex->value() == tair->savedIndex
            && tair->prQvtModel->value() == tair->savedRangeCode && tair->prOwner->value() == tair->savedOwner
            && tair->prRegistryNumber->value() == tair->savedRegistryNumber)
            return true;
        // Other keys of an existing file are kept: read as UTF-8 like ours, and written back
        // escaped, as the program writes all its files. The file is replaced whole through a
        // temporary.
        QMap<QString, QVariant> others;
        {
            QSettings existing(path, QSettings::IniFormat);
            useUtf8(existing);
            for (const QString &key : existing.allKeys())
                others.insert(key, existing.value(key));
        }
        QSettings settings(path, QSettings::IniFormat);
        settings.setAtomicSyncRequired(true);
        for (auto other = others.cbegin(); other != others.cend(); ++other)
            settings.setValue(other.key(), other.value());
        configureParametr(settings, tair->prIndex, QStringLiteral("prIndex"), Write);
        configureParametr(settings, tair->prQvtModel, QStringLiteral("prQvtModel"), Write);
        configureParametr(settings, tair->prOwner, QStringLiteral("prOwner"), Write);
        configureParametr(settings, tair->prRegistryNumber, QStringLiteral("prRegistryNumber"), Write);
        if (!commitSettings(settings, path)) {
            m_lastError = writeFailureText(qvtFailureTitle, folder, path);
            return false;
        }
        return true;
    }

    if (mode == Read) {
        // As conf.ini: the installation's file beside the program until the operator has one.
        QString from = path;
        const QString beside = programFolder() + QStringLiteral("/QvtSettings/") + QFileInfo(path).fileName();
        if (!QFileInfo::exists(from) && settingsFolder() == userSettingsFolder())
            from = beside;
        qvtFileFound = QFileInfo::exists(from);
        if (qvtFileFound) {
            QSettings settings(from, QSettings::IniFormat);
            useUtf8(settings);
            readQvtEnum(settings, tair->prIndex, QStringLiteral("prIndex"), Dictionary::instance->accuracyIndexes);
            readQvtEnum(settings, tair->prQvtModel, QStringLiteral("prQvtModel"), Dictionary::instance->rangeCodes);
            configureParametr(settings, tair->prOwner, QStringLiteral("prOwner"), Read);
            configureParametr(settings, tair->prRegistryNumber, QStringLiteral("prRegistryNumber"), Read);
        }
        tair->savedIndex = tair->prIndex->value();
        tair->savedRangeCode = tair->prQvtModel->value();
        tair->savedOwner = tair->prOwner->value();
        tair->savedRegistryNumber = tair->prRegistryNumber->value();
        return true;
    }
    return false;
}

bool Configurator::loadQvtSettings()
{
    qDebug() << "Configurator::loadQvtSettings";
    return processQvtSettings(Read);
}

bool Configurator::saveQvtSettings()
{
    qDebug() << "Configurator::saveQvtSettings";
    return processQvtSettings(Write);
}
