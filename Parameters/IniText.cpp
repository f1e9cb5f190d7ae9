/*
 * Reads an INI file's bytes a second time, without QSettings, and turns one value into the text
 * that was written. generalValues splits the lines of the top part and [General] into a map from
 * unescaped key to raw value bytes, and may switch the codec. unescapeWhole then decodes one raw
 * value, keeping each comma outside quotes. iniTextAsWritten does both in one call for a QSettings
 * file. IniTextFile::read keeps the map and codec so that text() can decode keys later; before any
 * read the map is empty and the codec null, so text() returns empty text.
 */
#include "Parameters/IniText.h"

#include <QFile>
#include <QHash>
#include <QSettings>
#include <QTextCodec>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

// -1 for any other character; callers stop a digit run or reject an escape on a negative result.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A key as the INI reader unescapes it: "%XX" and "%UXXXX" codes, "\" for "/".
QString unescapeKey(const QByteArray &raw)
{
    QString key;
    int i = 0;
    while (i < raw.size()) {
        const char c = raw.at(i);
        if (c == '\\') {
            key += QLatin1Char('/');
            ++i;
            continue;
        }
        // A "U" after "%" asks for four hex digits, otherwise two: "%4A" gives code 4*16+10 = 74.
        if (c == '%' && i + 1 < raw.size()) {
            const bool wide = raw.at(i + 1) == 'U';
            const int first = i + (wide ? 2 : 1);
            const int digits = wide ? 4 : 2;
            int code = 0;
            // With too few characters left, or a non-hex digit, the "%" falls through and is
            // copied as it stands.
            bool ok = first + digits <= raw.size();
            for (int d = 0; ok && d < digits; ++d) {
                const int v = hexValue(raw.at(first + d));
                ok = v >= 0;
                code = code * 16 + v;
            }
            if (ok) {
                key += QChar(static_cast<ushort>(code));
                i = first + digits;
                continue;
            }
        }
        key += QLatin1Char(c);
        ++i;
    }
    return key;
}

// The escapes of the INI format, a comma outside quotes kept as a comma.
QString unescapeWhole(const QByteArray &v, QTextCodec *codec)
{
    // Each pair is the letter after a backslash and the character it becomes.
    static const char simple[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'},  {'n', '\n'},
                                     {'r', '\r'}, {'t', '\t'}, {'v', '\v'},  {'"', '"'},
                                     {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    QString out;
    bool inQuotes = false;
    // True once a quote is seen since the last comma outside quotes; it decides whether trailing
    // blanks are trimmed at the end.
    bool lastQuoted = false;
    const int n = v.size();
    int i = 0;
    auto skipBlanks = [&] {
        while (i < n && isBlank(v.at(i)))
            ++i;
    };
    // Leading blanks are dropped only at the start of the value, not after a comma.
    skipBlanks();
    while (i < n) {
        const char c = v.at(i);
        if (c == '\\') {
            // A backslash as the last byte ends the value and adds nothing.
            if (++i >= n)
                break;
            const char e = v.at(i++);
            bool done = false;
            for (const auto &pair : simple) {
                if (e == pair[0]) {
                    out += QLatin1Char(pair[1]);
                    done = true;
                    break;
                }
            }
            if (done)
                continue;
            // "\x" takes every hex digit that follows, and the code is cut to 16 bits: "\x41"
            // gives 4*16+1 = 65.
            if (e == 'x' && i < n && hexValue(v.at(i)) >= 0) {
                uint code = 0;
                while (i < n && hexValue(v.at(i)) >= 0)
                    code = code * 16 + static_cast<uint>(hexValue(v.at(i++)));
                out += QChar(static_cast<ushort>(code));
            } else if (e >= '0' && e <= '7') {
                uint code = static_cast<uint>(e - '0');
                while (i < n && v.at(i) >= '0' && v.at(i) <= '7')
                    code = code * 8 + static_cast<uint>(v.at(i++) - '0');
                out += QChar(static_cast<ushort>(code));
            } else if (isLineEnd(e)) {
                // A continued line; CR LF and LF CR are one line end.
                if (i < n && isLineEnd(v.at(i)) && v.at(i) != e)
                    ++i;
            }
            // Any other escaped character is dropped, as the INI reader drops it.
            continue;
        }
        // Quotes are not copied; after a closing quote, the blanks that follow it are skipped.
        if (c == '"') {
            ++i;
            lastQuoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes)
                skipBlanks();
            continue;
        }
        // Resetting lastQuoted lets the final piece after this comma have its trailing blanks
        // trimmed.
        if (c == ',' && !inQuotes) {
            out += QLatin1Char(',');
            lastQuoted = false;
            ++i;
            continue;
        }
        // A plain run reaches the next backslash, quote or comma and is decoded in one call, so a
        // multi-byte character inside the run stays whole.
        int j = i + 1;
        while (j < n && v.at(j) != '\\' && v.at(j) != '"' && v.at(j) != ',')
            ++j;
        out += codec ? codec->toUnicode(v.constData() + i, j - i) : QString::fromLatin1(v.constData() + i, j - i);
        i = j;
    }
    // An unquoted ending loses its trailing blanks: "a b  " gives "a b", while "\"a b  \"" keeps
    // both spaces.
    if (!lastQuoted) {
        while (!out.isEmpty() && (out.endsWith(QLatin1Char(' ')) || out.endsWith(QLatin1Char('\t'))))
            out.chop(1);
    }
    return out;
}

} // namespace

namespace {

// The keys before any section and those of [General] with their raw values, as the INI reader
// splits the lines: a line ends at CR or LF outside quotes, a backslash takes the next character
// with it, and ";" outside quotes starts a comment. The last value of a name wins. The codec
// becomes UTF-8 when the file starts with its byte order mark.
QHash<QString, QByteArray> generalValues(const QByteArray &data, QTextCodec **codec)
{
    QHash<QString, QByteArray> values;
    int pos = 0;
    // Those three bytes are skipped so that they never become part of the first key.
    if (data.startsWith("\xEF\xBB\xBF")) {
        *codec = QTextCodec::codecForName("UTF-8");
        pos = 3;
    }
    // True at the start, so keys that come before any section count.
    bool general = true;
    const int size = data.size();
    while (pos < size) {
        // Blank lines and leading blanks are skipped, so the key starts at its first character.
        while (pos < size && (isBlank(data.at(pos)) || isLineEnd(data.at(pos))))
            ++pos;
        if (pos >= size)
            break;
        // A line that begins with ";" is skipped whole.
        if (data.at(pos) == ';') {
            while (pos < size && !isLineEnd(data.at(pos)))
                ++pos;
            continue;
        }
        const int start = pos;
        int equals = -1;
        bool inQuotes = false;
        // Scans to the end of the logical line and notes the first "=" outside quotes, which
        // splits the key from the value.
        while (pos < size) {
            const char c = data.at(pos);
            if (c == '=') {
                if (!inQuotes && equals < 0)
                    equals = pos;
            } else if (isLineEnd(c) || c == ';') {
                if (!inQuotes)
                    break;
            } else if (c == '\\') {
                // The escaped character is stepped over, so an escaped line end continues the
                // line; a following CR LF or LF CR pair counts as one.
                if (pos + 1 < size) {
                    ++pos;
                    const char e = data.at(pos);
                    if (pos + 1 < size && isLineEnd(e) && isLineEnd(data.at(pos + 1)) && data.at(pos + 1) != e)
                        ++pos;
                }
            } else if (c == '"') {
                inQuotes = !inQuotes;
            }
            ++pos;
        }
        const int end = pos;
        // indexOf searches past this line, so a "]" found at or after end is ignored and the name
        // runs to the line end.
        if (data.at(start) == '[') {
            const int close = data.indexOf(']', start);
            const QByteArray section =
                data.mid(start + 1, (close < 0 || close >= end ? end : close) - start - 1).trimmed();
            // Any other section ends the general part, and a later [General] in any letter case
            // starts it again.
            general = section.compare("general", Qt::CaseInsensitive) == 0;
            continue;
        }
        // Lines without "=" outside quotes, and lines of other sections, add nothing.
        if (!general || equals < 0)
            continue;
        // Blanks before "=" are not part of the key.
        int keyEnd = equals;
        while (keyEnd > start && isBlank(data.at(keyEnd - 1)))
            --keyEnd;
        // The value keeps its raw bytes up to the line end, with blanks and quotes, for
        // unescapeWhole to decode.
        values.insert(unescapeKey(data.mid(start, keyEnd - start)), data.mid(equals + 1, end - equals - 1));
    }
    return values;
}

} // namespace

// found stays false when the file cannot be opened or the key is absent; the codec starts as the
// one QSettings uses.
QString iniTextAsWritten(const QSettings &settings, const QString &key, bool *found)
{
    *found = false;
    QFile file(settings.fileName());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QTextCodec *codec = settings.iniCodec();
    const QHash<QString, QByteArray> values = generalValues(file.readAll(), &codec);
    const auto it = values.constFind(key);
    if (it == values.constEnd())
        return QString();
    *found = true;
    return unescapeWhole(it.value(), codec);
}

bool IniTextFile::read(const QString &fileName, qint64 maxBytes)
{
    // Cleared first, so that a failed read leaves no keys from an earlier file.
    m_values.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxBytes)
        return false;
    // Read with the bound, not by the size the file system gives.
    const QByteArray data = file.read(maxBytes + 1);
    // Reading maxBytes + 1 bytes shows a file that grew past the bound after the size check.
    if (data.size() > maxBytes)
        return false;
    // UTF-8 here whatever the file starts with, so generalValues can only set UTF-8 again.
    m_codec = QTextCodec::codecForName("UTF-8");
    m_values = generalValues(data, &m_codec);
    return true;
}

QString IniTextFile::text(const QString &key, bool *isText) const
{
    // An absent key gives empty raw bytes, so empty text with isText true.
    QString value = unescapeWhole(m_values.value(key), m_codec);
    bool text = true;
    // The settings library marks what is no plain text with a leading "@", and doubles an "@"
    // that begins a text.
    if (value.startsWith(QLatin1String("@@"))) {
        // "@@x" comes back as "@x".
        value.remove(0, 1);
    } else if (value.endsWith(QLatin1Char(')'))) {
        for (const char *mark : {"@Variant(", "@ByteArray(", "@String(", "@DateTime(", "@Invalid("})
            if (value.startsWith(QLatin1String(mark))) {
                text = false;
                value.clear();
                break;
            }
    }
    if (isText)
        *isText = text;
    return value;
}
