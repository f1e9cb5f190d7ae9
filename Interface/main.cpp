#include "Interface/Application.h"
#include "Interface/MainWindow.h"
#include "Interface/SingleInstance.h"
#include "Interface/SystemShutdown.h"
#include "Parameters/Configurator.h"
#include "Parameters/MessageHandler.h"

#include <QApplication>
#include <QDebug>
#include <QMessageBox>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    installQtTranslations();

    // Before the worker opens the port and before anything is read: a second copy for the
    // same settings only points at the first.
    SingleInstance single(Configurator::chooseSettingsFolder());
    if (!single.acquire()) {
        const QString text = SingleInstance::alreadyRunningText();
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        if (!single.askRunningCopyToComeForward())
            QMessageBox::information(nullptr, MainWindow::titleText(), text, QMessageBox::Ok);
        return 0;
    }

    // Before anything is created: a signal that comes while the program starts is heard once
    // the event loop runs.
    SystemShutdown systemShutdown;
    createApplicationObjects();
    int code = 0;
    {
        MainWindow window;
        QObject::connect(&single, &SingleInstance::comeForwardAsked, &window, [&window]() {
            qDebug() << "SECOND COPY: COMING FORWARD";
            window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
            window.show();
            window.raise();
            window.activateWindow();
            MessageHandler::showInfo(SingleInstance::alreadyRunningText());
        });
        window.show();
        qDebug() << "STARTED";
        code = app.exec();
    }
    return code;
}
