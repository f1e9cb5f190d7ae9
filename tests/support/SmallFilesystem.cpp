/*
 * Mounts a tmpfs of a chosen size on a QTemporaryDir so that a test can run out of disk space on
 * purpose. The constructor either mounts it or records why not in m_whyNot. fill takes the free
 * space with a hidden filler file and release deletes it. freeBytes asks statvfs, entries lists
 * what the test wrote, and makeReadOnly remounts in place. The destructor detaches the mount.
 */
#include "SmallFilesystem.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace TestSupport {

namespace {
const QString FillerName = QStringLiteral(".filler");
}

SmallFilesystem::SmallFilesystem(qint64 sizeBytes)
{
    if (!m_dir.isValid()) {
        m_whyNot = QStringLiteral("no temporary folder to mount on");
        return;
    }
#ifdef Q_OS_LINUX
    // With the default of 4 MiB this reads size=4194304,mode=0777; mode 0777 lets processes other
    // than root write there.
    const QByteArray options = "size=" + QByteArray::number(sizeBytes) + ",mode=0777";
    if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData())
        != 0) {
        m_whyNot = QStringLiteral("a small filesystem cannot be mounted here (%1); a full disk is tested as root")
                       .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_mounted = true;
#else
    Q_UNUSED(sizeBytes)
    m_whyNot = QStringLiteral("a small filesystem is mounted on Linux only");
#endif
}

SmallFilesystem::~SmallFilesystem()
{
#ifdef Q_OS_LINUX
    // Lazily: a file a failed case left open does not keep the mount.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
#endif
}

bool SmallFilesystem::fill(qint64 leave)
{
    if (!m_mounted)
        return false;
    QFile filler(filePath(FillerName));
    // Unbuffered sends every chunk straight to the filesystem, so the write that hits the full
    // disk is the one that comes up short.
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    const QByteArray chunk(4096, 'f');
    // Stops at the first write that stores less than a whole chunk.
    while (filler.write(chunk) == chunk.size()) {
    }
    // The last page may have taken part of a chunk.
    filler.close();
    // Space still free means writing stopped for some reason other than a full disk.
    if (freeBytes() > 0)
        return false;
    // Shrinking the filler gives back about leave bytes. For example, leave 8192 on a 4 MiB filler
    // cuts it to 4186112 bytes.
    return leave <= 0 || filler.resize(qMax<qint64>(0, filler.size() - leave));
}

void SmallFilesystem::release()
{
    QFile::remove(filePath(FillerName));
}

qint64 SmallFilesystem::freeBytes() const
{
#ifdef Q_OS_LINUX
    struct statvfs info;
    if (::statvfs(QFile::encodeName(m_dir.path()).constData(), &info) == 0)
        return qint64(info.f_bavail) * qint64(info.f_frsize);
#endif
    return -1;
}

QStringList SmallFilesystem::entries() const
{
    QStringList names = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    names.removeAll(FillerName);
    return names;
}

}

namespace TestSupport {

bool SmallFilesystem::makeReadOnly()
{
#ifdef Q_OS_LINUX
    // Keeps nosuid and nodev and adds read-only; false when nothing was mounted.
    return m_mounted
           && ::mount(nullptr, QFile::encodeName(m_dir.path()).constData(), nullptr,
                      MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr)
                  == 0;
#else
    return false;
#endif
}

}
