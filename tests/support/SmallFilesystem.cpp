#include "SmallFilesystem.h"

#include <QFile>
#include <QProcess>
#include <QStorageInfo>

namespace TestSupport {

SmallFilesystem::SmallFilesystem(int kilobytes)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    QProcess mount;
    mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                          QStringLiteral("size=%1k,mode=0777").arg(kilobytes), QStringLiteral("tmpfs"),
                                          m_dir.path()});
    if (!mount.waitForFinished(30000) || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0) {
        m_error = QStringLiteral("cannot mount a tmpfs (root and mount rights needed): ")
                  + QString::fromLocal8Bit(mount.readAllStandardError()).trimmed();
        return;
    }
    m_mounted = true;
}

SmallFilesystem::~SmallFilesystem()
{
    if (m_mounted)
        QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_dir.path()});
}

bool SmallFilesystem::fill()
{
    QFile filler(m_dir.filePath(QStringLiteral(".filler")));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size()) {
    }
    // What is left after the last whole block.
    while (filler.write("f", 1) == 1) {
    }
    filler.close();
    QStorageInfo storage(m_dir.path());
    storage.refresh();
    return storage.bytesAvailable() == 0;
}

}

namespace TestSupport {

bool SmallFilesystem::makeReadOnly()
{
    return m_mounted
           && QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,ro"), m_dir.path()})
                  == 0;
}

}
