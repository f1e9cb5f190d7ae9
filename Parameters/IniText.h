#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

class QSettings;
class QTextCodec;

// The value of a key of the file's general section as a person wrote it. QSettings reads a
// value with a comma outside quotes as a list and trims around every piece, so that
// "ООО Ромашка, г. Москва" would come back as two texts; this reads the file again and
// unescapes the value as QSettings does, but keeps every comma and the spaces around it.
// found is false when the file holds no such key.
QString iniTextAsWritten(const QSettings &settings, const QString &key, bool *found);

// A settings file from elsewhere read as text, never through QSettings' own reading, which
// would decode what the settings library stores for other types (@Variant(...) holds any
// serialised value, an image among them): the keys of the general section, each value
// unescaped as QSettings does, in UTF-8 (the program's own escapes are ASCII and read alike),
// commas kept as iniTextAsWritten keeps them.
class IniTextFile
{
public:
    // False, with no key, when the file cannot be read or is larger than maxBytes.
    bool read(const QString &fileName, qint64 maxBytes);
    bool contains(const QString &key) const { return m_values.contains(key); }
    // The text of key, empty for an absent key. isText is false, and the text empty, for a value
    // the settings library marks as something else (@Variant(...), @ByteArray(...) and the like).
    QString text(const QString &key, bool *isText = nullptr) const;

private:
    QHash<QString, QByteArray> m_values;
    QTextCodec *m_codec = nullptr;
};
