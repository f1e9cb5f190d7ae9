/*
 * Environment lookups and process helpers for the tests. runInTemporaryAppDir relaunches the test
 * executable from a fresh copy in a temporary folder, with the resource folders copied beside it
 * (copyTree does the recursive copy). An environment marker tells the copy to run the tests itself
 * instead of relaunching again. whyOtherUsersCannotReach walks every path up to the root, checking
 * each folder's execute bit for others.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cstdio>

namespace TestSupport {

QString sourceDir()
{
    // Empty when the variable is not set.
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("MANOVERA_SOURCE_DIR"));
}

QString python()
{
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("MANOVERA_PYTHON"),
                                                          QStringLiteral("/usr/bin/python3"));
}

namespace {

bool copyTree(const QString &from, const QString &to)
{
    // Copies files and subfolders depth first and stops at the first failure, leaving what was
    // already copied. Hidden entries are not listed, so they are not copied.
    if (!QDir().mkpath(to))
        return false;
    const QFileInfoList entries = QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir() ? !copyTree(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

}

int runInTemporaryAppDir(int argc, char **argv, const QString &folderName)
{
    static const char *const Marker = "MANOVERA_TEMPORARY_APP_DIR";
    // The parent puts the marker in the copy's environment, so in the copy this returns -1 and
    // main goes on to run the tests.
    if (qEnvironmentVariableIsSet(Marker))
        return -1;

    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    // Beside the build's own folder, so the copy stays on the same disk.
    QTemporaryDir dir(QFileInfo(self).absolutePath() + QLatin1Char('/') + folderName + QStringLiteral("-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot create a temporary application folder\n");
        return 1;
    }
    const QString copy = dir.filePath(QFileInfo(self).fileName());
    if (!QFile::copy(self, copy)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(self));
        return 1;
    }
    // Gives the copy the original's permissions, execute bit included, so it can be started.
    QFile::setPermissions(copy, QFile::permissions(self));
    // What the installed program finds beside itself.
    for (const char *folder : {"Templates", "Images", "help"}) {
        const QString from = QFileInfo(self).absolutePath() + QLatin1Char('/') + QLatin1String(folder);
        if (QFileInfo(from).isDir() && !copyTree(from, dir.filePath(QLatin1String(folder)))) {
            std::fprintf(stderr, "cannot copy %s\n", qPrintable(from));
            return 1;
        }
    }

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The marker carries the folder's path. dir is removed when this function returns, which is
    // after the child has finished.
    env.insert(QString::fromLatin1(Marker), dir.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // Every argument after the program name is passed on unchanged.
    child.start(copy, app.arguments().mid(1));
    if (!child.waitForStarted(-1) || !child.waitForFinished(-1)) {
        std::fprintf(stderr, "cannot run %s\n", qPrintable(copy));
        return 1;
    }
    // A crash counts as failure, exit code 1.
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;
}

QString whyOtherUsersCannotReach(const QStringList &paths)
{
    // Each path's own folder is not checked, only its ancestors. Appending "/." to Qt's library
    // path makes its first parent the library folder itself; for example, /usr/lib/. checks
    // /usr/lib, /usr and /.
    for (QString path : paths + QStringList{QLibraryInfo::location(QLibraryInfo::LibrariesPath) + QStringLiteral("/.")}) {
        for (;;) {
            const QString parent = QFileInfo(path).path();
            // The root is its own parent, which ends the walk.
            if (parent == path)
                break;
            path = parent;
            if (!QFileInfo(path).permission(QFile::ExeOther))
                return QStringLiteral("%1 is closed to other users here").arg(path);
        }
    }
    return QString();
}

}
