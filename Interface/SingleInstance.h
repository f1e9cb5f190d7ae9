#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

class QLocalServer;

// One copy of the program per settings folder: two copies would each write conf.ini at exit,
// and the one that quits last would undo the other's day. The lock is a file beside conf.ini;
// the copy that holds it listens for a later one, which asks it to come forward.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(const QString &settingsFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this copy may run: it holds the lock now, or the folder takes no lock (settings
    // that cannot be written there are not overwritten by anyone either).
    bool acquire();
    // For a copy that may not run: asks the running one to bring its window forward; false when
    // it does not answer.
    bool askRunningCopyToComeForward();

    // Not conf.ini.lock: QSettings takes that one while it writes conf.ini.
    static QString lockFileName(const QString &settingsFolder);

    // "Мановера уже запущена ..." as both copies say it.
    static QString alreadyRunningText();

signals:
    // A later copy was started for the same settings.
    void comeForwardAsked();

private:
    QString m_folder;
    QLockFile m_lock;
    QLocalServer *m_server = nullptr;
};
