/*
 * Holds an .xlsx zip package in memory as named parts. readData unpacks each accepted entry into
 * m_data under its stored name, m_index maps the lower-cased name to that stored name, and m_order
 * keeps the order in which entries were read. part, setPart and removePart all go through
 * actualName, so names match without regard to case while the stored spelling is kept. write packs
 * the parts back in m_order, with the content-types part moved to the front. relationshipsName and
 * resolveTarget are static helpers for the names used in relationship parts.
 */
#include "Xlsx/Package.h"

#include <QBuffer>
#include <QFile>
#include <QUrl>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <quazip/quazipnewinfo.h>

namespace Xlsx {

namespace {
// True for a relative name with no whole ".." segment, judged after backslashes become slashes.
// The name is taken by value, so the replace changes only the copy. For example, "/xl/a.xml" and
// "xl\..\a.xml" fail, while "xl/a..b.xml" passes because only whole segments count.
bool isPartName(QString zipName)
{
    zipName.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return !zipName.startsWith(QLatin1Char('/')) && !zipName.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}
}

bool Package::read(const QString &fileName, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open %1: %2").arg(fileName, file.errorString());
        return false;
    }
    // The size is checked on the open file before anything is read, so an oversized file is
    // refused without being loaded.
    if (file.size() > MaxFileSize) {
        *error = QStringLiteral("%1 is too large for a workbook").arg(fileName);
        return false;
    }
    const QByteArray data = file.readAll();
    // readAll returns whatever it got, so a failed or short read shows only in the device's error
    // state.
    if (file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString());
        return false;
    }
    return readData(data, error);
}

bool Package::readData(const QByteArray &zipData, QString *error)
{
    // Cleared first so that nothing of an earlier package mixes with this one. A read that fails
    // partway keeps the parts unpacked before the failure.
    m_order.clear();
    m_index.clear();
    m_data.clear();
    // This signature is tested before the zip one, so such files get their own message instead of
    // "not a zip package".
    if (zipData.startsWith("\xD0\xCF\x11\xE0")) {
        *error = QStringLiteral("the file is encrypted or in the old binary format, not an .xlsx package");
        return false;
    }
    if (!zipData.startsWith("PK")) {
        *error = QStringLiteral("the file is not a zip package");
        return false;
    }
    QBuffer buffer;
    buffer.setData(zipData);
    buffer.open(QIODevice::ReadOnly);
    // QuaZip reads through the QBuffer, which wraps a copy of zipData; both live until the end of
    // this function.
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdUnzip)) {
        *error = QStringLiteral("the file is not a readable zip package (damaged or truncated)");
        return false;
    }
    // The entry count from the zip directory is checked before any entry is read. Folder entries
    // and names that are left out still count toward it.
    if (zip.getEntriesCount() > MaxParts) {
        *error = QStringLiteral("the package has too many parts");
        return false;
    }
    qint64 total = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info)) {
            *error = QStringLiteral("a zip entry cannot be read");
            return false;
        }
        // Bit 0 of an entry's general-purpose flags is the zip format's encryption flag.
        if (info.flags & 1) {
            *error = QStringLiteral("the package is encrypted");
            return false;
        }
        const QString name = info.name;
        // Folder entries (with a trailing slash) and empty names hold no part.
        if (name.isEmpty() || name.endsWith(QLatin1Char('/')))
            continue;
        // A name that starts at the root or climbs out with ".." names no part of a package (and
        // would land outside the folder it were unpacked into): such an entry is left out.
        if (!isPartName(name))
            continue;
        // Duplicates are found by lower-cased name, so "xl/A.xml" and "xl/a.xml" collide and the
        // whole read fails.
        if (m_index.contains(name.toLower())) {
            *error = QStringLiteral("the package holds the part %1 twice").arg(name);
            return false;
        }
        QuaZipFile entry(&zip);
        if (!entry.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("the part %1 cannot be unpacked").arg(name);
            return false;
        }
        // The sizes in the zip directory are not trusted: read with a bound.
        QByteArray bytes;
        // Reads 64 KiB at a time, so each limit is tested before a chunk is appended rather than
        // after the whole part is inflated.
        char chunk[65536];
        while (true) {
            const qint64 n = entry.read(chunk, sizeof chunk);
            if (n < 0) {
                *error = QStringLiteral("the part %1 is damaged").arg(name);
                return false;
            }
            if (n == 0)
                break;
            // Two bounds: the part's own size, and the running total of all parts kept so far plus
            // this part. For example, with a total of 90 and a limit of 100, a part that reaches
            // 11 bytes is refused.
            if (bytes.size() + n > MaxPartSize || total + bytes.size() + n > MaxTotalSize) {
                *error = QStringLiteral("the part %1 inflates beyond the size a workbook may have").arg(name);
                return false;
            }
            bytes.append(chunk, int(n));
        }
        // The checksum result shows as the entry's zip error after close, not as a read error.
        entry.close();
        if (entry.getZipError() != UNZ_OK) {
            *error = QStringLiteral("the part %1 is damaged (checksum)").arg(name);
            return false;
        }
        // The part is recorded only after it was read completely, so m_order, m_index and m_data
        // list the same parts.
        total += bytes.size();
        m_order.append(name);
        m_index.insert(name.toLower(), name);
        m_data.insert(name, bytes);
    }
    // goToNextFile returns false both at the end and on an error; the zip error tells the two
    // apart.
    if (zip.getZipError() != UNZ_OK) {
        *error = QStringLiteral("the zip directory is damaged");
        return false;
    }
    return true;
}

bool Package::write(QByteArray &zipData, QString *error) const
{
    // The buffer writes straight into the caller's array, and opening it write-only truncates it
    // first.
    QBuffer buffer(&zipData);
    buffer.open(QIODevice::WriteOnly);
    QuaZip zip(&buffer);
    // Entry names are stored as UTF-8.
    zip.setUtf8Enabled(true);
    if (!zip.open(QuaZip::mdCreate)) {
        *error = QStringLiteral("cannot start the zip package");
        return false;
    }
    // The content types first, as spreadsheet programs write them.
    QStringList order = m_order;
    // actualName finds the stored spelling whatever its case, or an empty string when the package
    // has no such part.
    const QString types = actualName(QStringLiteral("[Content_Types].xml"));
    if (!types.isEmpty()) {
        order.removeAll(types);
        order.prepend(types);
    }
    for (const QString &name : qAsConst(order)) {
        QuaZipFile entry(&zip);
        QuaZipNewInfo info(name);
        info.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                            | QFileDevice::ReadOther);
        // Deflate at level 1, the fastest compression level.
        if (!entry.open(QIODevice::WriteOnly, info, nullptr, 0, Z_DEFLATED, 1)) {
            *error = QStringLiteral("cannot add %1 to the zip package").arg(name);
            return false;
        }
        const QByteArray &bytes = m_data[name];
        if (entry.write(bytes) != bytes.size()) {
            *error = QStringLiteral("cannot write %1 into the zip package").arg(name);
            return false;
        }
        entry.close();
        if (entry.getZipError() != ZIP_OK) {
            *error = QStringLiteral("cannot finish %1 in the zip package").arg(name);
            return false;
        }
    }
    // Closing writes the zip directory; a failure there shows only in this error.
    zip.close();
    if (zip.getZipError() != ZIP_OK) {
        *error = QStringLiteral("cannot finish the zip package");
        return false;
    }
    return true;
}

QByteArray Package::part(const QString &name) const
{
    // An empty array for a name that matches no part.
    return m_data.value(actualName(name));
}

QString Package::actualName(const QString &name) const
{
    // Returns the stored spelling of the part that matches without case, or an empty string.
    return m_index.value(name.toLower());
}

void Package::setPart(const QString &name, const QByteArray &data)
{
    // An existing part keeps its stored spelling and its place in m_order; only a new name is
    // appended, so it is written last.
    const QString existing = actualName(name);
    if (existing.isEmpty()) {
        m_order.append(name);
        m_index.insert(name.toLower(), name);
        m_data.insert(name, data);
    } else {
        m_data.insert(existing, data);
    }
}

void Package::removePart(const QString &name)
{
    // A name that matches nothing is ignored. Otherwise the part leaves all three containers under
    // its stored spelling.
    const QString existing = actualName(name);
    if (existing.isEmpty())
        return;
    m_order.removeAll(existing);
    m_index.remove(existing.toLower());
    m_data.remove(existing);
}

// For example, "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". A name with no slash, such as
// "a.xml", gives "_rels/a.xml.rels", because slash is -1 and mid(0) keeps the whole name.
QString Package::relationshipsName(const QString &partName)
{
    const int slash = partName.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QString() : partName.left(slash + 1);
    return folder + QStringLiteral("_rels/") + partName.mid(slash + 1) + QStringLiteral(".rels");
}

// Percent escapes are decoded and backslashes become slashes; a target holding "://" is an
// external URL and yields an empty string. A relative target starts from the source part's folder,
// a leading slash from the root. For example, source "xl/worksheets/sheet1.xml" with target
// "../drawings/d1.xml" starts from [xl, worksheets], ".." drops worksheets, and the result is
// "xl/drawings/d1.xml".
QString Package::resolveTarget(const QString &sourcePart, const QString &target)
{
    QString t = QUrl::fromPercentEncoding(target.toUtf8());
    t.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (t.contains(QLatin1String("://")))
        return QString();
    QStringList parts;
    if (!t.startsWith(QLatin1Char('/'))) {
        const int slash = sourcePart.lastIndexOf(QLatin1Char('/'));
        // A source at the root, or one whose only slash is its first character, has no folder to
        // start from.
        if (slash > 0)
            parts = sourcePart.left(slash).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    }
    for (const QString &segment : t.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (segment == QLatin1String("."))
            continue;
        if (segment == QLatin1String("..")) {
            // A ".." that would climb above the root makes the whole target unresolvable.
            if (parts.isEmpty())
                return QString();
            parts.removeLast();
            continue;
        }
        parts.append(segment);
    }
    return parts.join(QLatin1Char('/'));
}

}
