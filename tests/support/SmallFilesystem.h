#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace TestSupport {

// A filesystem of its own for a test to fill up, as a USB stick or a share fills: a tmpfs mounted
// on a temporary folder while the object lives. Mounting needs the right to (root, on Linux);
// where it is missing isMounted() is false and whyNot() tells why, for QSKIP.
class SmallFilesystem
{
public:
    explicit SmallFilesystem(qint64 sizeBytes = 4 * 1024 * 1024);
    ~SmallFilesystem();
    SmallFilesystem(const SmallFilesystem &) = delete;
    SmallFilesystem &operator=(const SmallFilesystem &) = delete;

    bool isMounted() const { return m_mounted; }
    QString whyNot() const { return m_whyNot; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // Takes the free space with a file of its own, leaving at most leave bytes (whole pages of
    // the filesystem) free; false when it cannot.
    bool fill(qint64 leave = 0);
    // Gives back what fill took.
    void release();
    qint64 freeBytes() const;
    // What the filesystem holds beside the filler, hidden files included, sorted.
    QStringList entries() const;
    // Mounts it again read-only: nobody, root included, can write there.
    bool makeReadOnly();

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_whyNot;
};

}
