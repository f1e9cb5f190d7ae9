#pragma once

#include <QObject>

class QSocketNotifier;

// The ends of the program that come from the system rather than the operator: SIGTERM (the PC
// switched off), SIGINT, SIGHUP, the end of the desktop session and a broken display
// connection. Each runs the program's normal shutdown, which asks nothing of the operator.
class SystemShutdown : public QObject
{
    Q_OBJECT
public:
    // Once per process, before the service objects are created.
    explicit SystemShutdown(QObject *parent = nullptr);
    ~SystemShutdown() override;

private:
    void onSignal();

    QSocketNotifier *m_notifier = nullptr;
};
