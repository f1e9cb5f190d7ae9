/*
 * Decides whether a folder can be written, and explains a failed write, by looking at the folder
 * or else its nearest existing ancestor. Both functions start from nearestExisting, so a folder
 * that does not exist yet is judged by the place where it would be created.
 */
#include "Parameters/WritableFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace {
// A few kilobytes: less than any file the program writes needs with its temporary copy.
constexpr qint64 NearlyFull = 64 * 1024;

QString nearestExisting(const QString &folder)
{
    // A relative folder is resolved against the current directory, and "a/../b" collapses to "b".
    QString path = QDir::cleanPath(QDir(folder).absolutePath());
    while (!QFileInfo::exists(path)) {
        const QString parent = QFileInfo(path).path();
        // At the root the parent equals the path, so the loop stops even when nothing on the path
        // exists.
        if (parent == path)
            break;
        path = parent;
    }
    return path;
}
}

bool canWriteInto(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QFileInfo info(nearestExisting(folder));
    // A file found at that place is not a directory and counts as not writable.
    return info.isDir() && info.isWritable();
}

QString writeFailureText(const QString &firstLine, const QString &folder, const QString &file)
{
    QString cause;
    const QString existing = nearestExisting(folder);
    const QFileInfo info(existing);
    const QFileInfo written(file);
    // Causes are checked in this order and the first match wins; the generic write error is used
    // when none matches.
    if (!info.isDir())
        cause = QCoreApplication::translate("WritableFolder", "папку нельзя создать");
    else if (!info.isWritable())
        cause = QCoreApplication::translate("WritableFolder", "нет права на запись в папку");
    else if (!file.isEmpty() && written.exists() && !written.isWritable())
        cause = QCoreApplication::translate("WritableFolder", "нет права на запись файла ") + written.fileName();
    else if (QStorageInfo(existing).bytesAvailable() < NearlyFull)
        cause = QCoreApplication::translate("WritableFolder", "на диске нет места");
    else
        cause = QCoreApplication::translate("WritableFolder", "ошибка записи файла");
    // The message names the folder as given, with native separators, not the ancestor that was
    // checked.
    return firstLine + QLatin1Char('\n') + QCoreApplication::translate("WritableFolder", "Папка: ")
           + QDir::toNativeSeparators(folder) + QLatin1Char('\n') + QCoreApplication::translate("WritableFolder", "Причина: ")
           + cause;
}
