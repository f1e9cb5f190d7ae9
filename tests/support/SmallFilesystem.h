#pragma once

#include <QString>
#include <QTemporaryDir>

namespace TestSupport {

// A small tmpfs mounted on a temporary folder for the life of the object (root only), which
// fill() makes full, so that writes fail as on a full disk, commit included.
class SmallFilesystem
{
public:
    explicit SmallFilesystem(int kilobytes = 256);
    ~SmallFilesystem();

    SmallFilesystem(const SmallFilesystem &) = delete;
    SmallFilesystem &operator=(const SmallFilesystem &) = delete;

    // False with the reason in error() where mounting is not allowed.
    bool isMounted() const { return m_mounted; }
    QString error() const { return m_error; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    // Takes every free byte with a filler file; false when the filler could not be made.
    bool fill();
    // Mounts it again read-only: nobody, root included, can write there.
    bool makeReadOnly();

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_error;
};

}
