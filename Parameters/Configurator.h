#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <atomic>

class HAbstractParametr;
class ParametrPath;
class QSettings;

// One read (mode 0) or write (mode 1) of a parameter by its type in an INI store.
void configureParametr(QSettings &settings, HAbstractParametr *parametr, const QString &key, int mode);
// The read of mode 0 from the stored text of key: a text that is no number, or a number beyond
// the parameter's limits, is logged as "VALUE IGNORED" and leaves the parameter as it was; with
// withinItems so is an enumeration id that the parameter's list lacks.
void readParametrText(HAbstractParametr *parametr, const QString &key, const QString &text, bool withinItems = false);

// The store of persistent settings: parameters registered under keys, kept in conf.ini.
class Configurator : public QObject
{
    Q_OBJECT
public:
    struct Entry {
        QString key;
        HAbstractParametr *parametr;
    };

    enum Mode { Read = 0, Write = 1 };

    explicit Configurator(QObject *parent = nullptr);
    ~Configurator() override;

    static Configurator *instance;

    void addParametr(HAbstractParametr *parametr, const QString &key);
    // False when conf.ini could not be written whole (lastError says where and why); the
    // previous file is then left as it was.
    bool saveConfiguration();
    void loadConfiguration();
    // Read by the transducer worker, which starts before conf.ini is loaded.
    bool isLoaded() const { return m_loaded.load(std::memory_order_acquire); }
    // Returns false when writing failed; the previous conf.ini is then left as it was.
    bool process(int mode);

    // The connected transducer's own settings file: mode 0 loads, mode 1 saves.
    // Returns false when nothing could be read or written (no serial number, a write error).
    bool processQvtSettings(int mode);
    bool loadQvtSettings();
    bool saveQvtSettings();
    // QvtSettings/<serial>.ini in the settings folder; empty for a serial number that names no file.
    static QString qvtSettingsPath(const QString &serialNumber);

    // Where conf.ini and QvtSettings/ live: beside the program where this user can write them
    // there, else in the user's own configuration folder.
    static QString chooseSettingsFolder();
    static QString userSettingsFolder();
    // The folder of configPath.
    QString settingsFolder() const;
    // Whether this user can write conf.ini where it lives.
    bool canSaveSettings() const;
    // Whether the last load found no conf.ini of this user's own and read the one beside the
    // program instead (the first start of an operator with a settings folder of their own).
    bool readBesideProgram() const { return m_readBesideProgram; }
    // The operator's text of the last failed write of conf.ini or a transducer's file.
    QString lastError() const { return m_lastError; }

    ParametrPath *configPath() const { return m_configPath; }
    const QList<Entry> &registry() const { return m_registry; }

    // Whether the file of the transducer loaded last existed.
    bool qvtFileFound = false;

private:
    ParametrPath *m_configPath;
    QList<Entry> m_registry;
    std::atomic<bool> m_loaded{false};
    bool m_readBesideProgram = false;
    QString m_lastError;
};
