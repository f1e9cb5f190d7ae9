/*
 * Tests ModelDeviceConf, the table model over the numbered *.devconf card files in the folder that
 * Settings::deviceConfPath names. init() gives every test a fresh temporary folder, points the
 * setting at it and then makes a new model, and cleanup() destroys that model and checks that the
 * static instance pointer is cleared. The tests save and load VrDevice objects through
 * saveOrLoadDevice, where the file name is both an input and an output. They also filter through
 * sortFilterProxy, remove cards, and read cards written by hand, comparing files byte for byte to
 * prove what was left untouched.
 */
#include "Documents/ModelDeviceConf.h"
#include "Documents/TabuloSortFilterProxyModel.h"
#include "Parameters/Configurator.h"
#include "Parameters/Dictionary.h"
#include "Parameters/ParametrDouble.h"
#include "Parameters/ParametrEnum.h"
#include "Parameters/ParametrPath.h"
#include "Parameters/ParametrString.h"
#include "Parameters/Settings.h"
#include "Verification/VrDevice.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "CardFiles.h"
#include "LogCapture.h"

#include <csignal>
#include <sys/resource.h>

namespace {
// Yields an empty array when the file cannot be opened, so a missing file fails a byte comparison
// instead of stopping the test.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed check here returns from this helper only; the calling test is marked failed and keeps
// running.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// Gathers the key name of each pair cardKeys gives, the names that QSettings::allKeys of a saved
// card is compared with.
QStringList keyNames(VrDevice *device)
{
    QStringList keys;
    for (const auto &key : ModelDeviceConf::cardKeys(device))
        keys << key.first;
    return keys;
}

// Every stored parameter of a device with a value of its own.
void fill(VrDevice &device)
{
    // The texts hold semicolons, quotes, commas, brackets, '#', a newline and a trailing
    // backslash, characters an INI file treats specially, so a save and load round trip proves
    // each one survives.
    device.prName->setValue("Манометр МП-100; «точный» = 1,5 %");
    device.prSerial->setValue("№ 00123/45");
    device.prOwner->setValue("ООО \"Лаборатория\", г. Москва");
    device.prDevType->setValue("МП-100 [кл. 1,5]");
    device.prDevInv->setValue("ИН-7#8");
    device.prYear->setValue("2019");
    device.prAmbiant->setValue("воздух, масло");
    device.prNotes->setValue("Царапина на стекле\nстрелка на нуле\\");
    device.prVrDocumentVr->setValue("МИ 2124-90");
    device.prVrDocumentCl->setValue("ГОСТ 2405-88");
    // Choice parameters take list indexes; prVrOrder, prCheckSystemGr and prCheckR at 1 are the
    // baseline that the tests expect to remain when a card's value is not taken.
    device.prVrOrder->setValue(1);
    device.prSignalType->setValue("4-20 мА");
    device.prCheckSystemGr->setValue(1);
    // Kept at 0 so that a card choosing 1 shows as a change after loading.
    device.prCheckUsage->setValue(0);
    device.prCheckRSolid->setValue(1);
    device.prCheckR->setValue(1);
}
}

// Each private slot with a _data partner runs once per row that partner adds.
class TestModelDeviceConf : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void numbering_data();
    void numbering();
    void saveAndLoadEveryKey();
    void cardLackingKeysAndForeignIds();
    void filters_data();
    void filters();
    void filterTextsAsTyped_data();
    void filterTextsAsTyped();
    void failedWrite_data();
    void failedWrite();
    void removal();
    void listing();
    void cardsFromElsewhere_data();
    void cardsFromElsewhere();

private:
    // Builds the path of a card inside the current test's folder; it does not create anything.
    QString cardPath(const QString &name) const { return m_folder + QLatin1Char('/') + name; }
    QStringList shownFileNames() const;

    // Constructed with the test object, ahead of every model that init() makes, and alive for the
    // whole run.
    Dictionary m_dictionary;
    Configurator m_configurator;
    // Made once and parented to the test object, so Qt deletes it with the test; each init() only
    // repoints its folder.
    Settings *m_settings = nullptr;
    // Replaced by every init(); the reset deletes the previous QTemporaryDir, which removes its
    // folder with all its cards.
    std::unique_ptr<QTemporaryDir> m_dir;
    // A two-level path below the temporary directory that init() does not create, so listing() can
    // see the model create it.
    QString m_folder;
    // Owned here so that cleanup() can destroy it and then check the static instance pointer.
    std::unique_ptr<ModelDeviceConf> m_model;
};

void TestModelDeviceConf::initTestCase()
{
    m_settings = new Settings(this);
}

void TestModelDeviceConf::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    // Only the path is formed; tests that write cards before any reload call mkpath themselves.
    m_folder = m_dir->filePath(QStringLiteral("Мановера/Устройства"));
    m_settings->deviceConfPath()->setValue(m_folder);
    // Made after the folder setting is in place, so the new model works on this test's own folder.
    m_model.reset(new ModelDeviceConf);
}

void TestModelDeviceConf::cleanup()
{
    m_model.reset();
    // Destroying the model must reset ModelDeviceConf::instance, which listing() expects to point
    // at the live model.
    QCOMPARE(ModelDeviceConf::instance, nullptr);
}

// Reads the file-name column through the proxy, so only rows passing the filters appear; the sort
// makes the result independent of the proxy's row order.
QStringList TestModelDeviceConf::shownFileNames() const
{
    const QAbstractItemModel *proxy = m_model->sortFilterProxy();
    QStringList names;
    for (int row = 0; row < proxy->rowCount(); ++row)
        names << proxy->index(row, ModelDeviceConf::ColumnFileName).data().toString();
    names.sort();
    return names;
}

void TestModelDeviceConf::numbering_data()
{
    // Names ending in "/" are folders.
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty folder") << QStringList{} << "1.devconf";
    // The next number follows the largest one: with 1, 2 and 10 present the result is 11, not 4
    // from the count.
    QTest::newRow("largest number, not the count") << QStringList{"1.devconf", "2.devconf", "10.devconf"}
                                                   << "11.devconf";
    // Names that are not digits alone, such as "card 7" or "12a", give no number, so counting
    // starts at 1.
    QTest::newRow("non-numeric names only") << QStringList{"abc.devconf", "card 7.devconf", "12a.devconf"}
                                            << "1.devconf";
    // 2147483647 is the largest signed 32-bit int; the expected 2147483648 shows the number is not
    // held in an int.
    QTest::newRow("past 32 bits") << QStringList{"2147483647.devconf"} << "2147483648.devconf";
    // The first name holds the largest signed 64-bit value, which cannot be raised, so the next
    // number after the remaining 1 is used.
    QTest::newRow("past 64 bits, the next free number")
        << QStringList{"9223372036854775807.devconf", "1.devconf"} << "2.devconf";
    // After 5 comes 6, whose name a folder holds, so the save goes to 7.
    QTest::newRow("the next name taken by a folder") << QStringList{"5.devconf", "6.devconf/"} << "7.devconf";
    // "40.txt" and "50.devconf.bak" do not end in ".devconf", so the largest number is 3 and the
    // result is 4.
    QTest::newRow("other files do not count") << QStringList{"3.devconf", "40.txt", "50.devconf.bak"}
                                              << "4.devconf";
    // A leading minus sign does not make a number, so the folder counts as having no cards.
    QTest::newRow("negative numbers") << QStringList{"-5.devconf"} << "1.devconf";
}

void TestModelDeviceConf::numbering()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, expected);
    QVERIFY(QDir().mkpath(m_folder));
    QMap<QString, QByteArray> before;
    int cards = 0;
    // Entries ending in '/' become folders; every other entry becomes a small card whose name
    // value is its own file name, kept in `before` to prove the save leaves it untouched.
    for (const QString &name : existing) {
        if (name.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir().mkpath(cardPath(name)));
            continue;
        }
        // "%3E" is how QSettings writes the '>' of the key "device->prName" in an INI file.
        const QByteArray marker = "[General]\ndevice-%3EprName=" + name.toUtf8() + "\n";
        writeAll(cardPath(name), marker);
        before.insert(name, marker);
        // The bool adds 0 or 1, so only .devconf files count; folders were skipped above.
        cards += name.endsWith(QLatin1String(".devconf"));
    }

    VrDevice device;
    fill(device);
    // Starts as a name that the save must overwrite with the one it chose.
    QString name = QStringLiteral("stale");
    QVERIFY(m_model->saveOrLoadDevice(&device, ModelDeviceConf::Save, name));
    QCOMPARE(name, expected);
    QVERIFY(QFileInfo(cardPath(expected)).isFile());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QCOMPARE(readAll(cardPath(it.key())), it.value());
    // The count grows by exactly the one new card; the other files and the folders do not count.
    QCOMPARE(m_model->deviceConfCount(), cards + 1);
}

void TestModelDeviceConf::saveAndLoadEveryKey()
{
    VrDevice saved;
    fill(saved);
    // The interval is not stored in a card: loading must leave the 6 set on the loaded device
    // below.
    saved.prIntervalMax->setValue(160);
    QString name;
    QVERIFY(m_model->saveOrLoadDevice(&saved, ModelDeviceConf::Save, name));
    QCOMPARE(name, QStringLiteral("1.devconf"));

    QStringList stored = QSettings(cardPath(name), QSettings::IniFormat).allKeys();
    QStringList expectedKeys = keyNames(&saved);
    // 16 keys, as many as fill sets.
    QCOMPARE(expectedKeys.size(), 16);
    stored.sort();
    expectedKeys.sort();
    QCOMPARE(stored, expectedKeys);  // the interval and the unit are no part of a card

    QCOMPARE(m_model->rowCount(), 1);
    // Display and edit roles give the same texts in column order: name, type, serial, inventory,
    // file name.
    const QStringList row{"Манометр МП-100; «точный» = 1,5 %", "МП-100 [кл. 1,5]", "№ 00123/45", "ИН-7#8", "1.devconf"};
    for (int column = 0; column < row.size(); ++column) {
        QCOMPARE(m_model->index(0, column).data(Qt::DisplayRole).toString(), row.at(column));
        QCOMPARE(m_model->index(0, column).data(Qt::EditRole).toString(), row.at(column));
    }

    VrDevice loaded;
    loaded.prIntervalMax->setValue(6);
    QVERIFY(m_model->saveOrLoadDevice(&loaded, ModelDeviceConf::Load, name));
    const auto want = ModelDeviceConf::cardKeys(&saved);
    const auto got = ModelDeviceConf::cardKeys(&loaded);
    // Compares pair by pair, which relies on cardKeys listing the same keys in the same order for
    // any device.
    for (int i = 0; i < want.size(); ++i) {
        QCOMPARE(got.at(i).first, want.at(i).first);
        QCOMPARE(got.at(i).second->valueText(), want.at(i).second->valueText());
    }
    QCOMPARE(loaded.prVrOrder->value(), 1);
    QCOMPARE(loaded.prCheckUsage->value(), 0);
    QCOMPARE(loaded.prIntervalMax->value(), 6.0);
}

void TestModelDeviceConf::cardLackingKeysAndForeignIds()
{
    QVERIFY(QDir().mkpath(m_folder));
    // 42 and -1 are ids that no item in their lists has, and prUnknown is a key no parameter
    // reads.
    CardFiles::writeCard(cardPath("7.devconf"), {{"device->prName", "Только имя"}, {"device->prVrOrder", 42},
                                      {"device->prCheckR", -1}, {"device->prUnknown", "x"}});
    // The bytes are kept to prove that listing and loading leave the card as written.
    const QByteArray file = readAll(cardPath("7.devconf"));
    m_model->reloadDeviceConfs();
    QCOMPARE(m_model->rowCount(), 1);
    QCOMPARE(m_model->index(0, ModelDeviceConf::ColumnName).data().toString(), QStringLiteral("Только имя"));
    // The card has no serial, so its cell is empty rather than taken from anywhere else.
    QCOMPARE(m_model->index(0, ModelDeviceConf::ColumnSerial).data().toString(), QString());

    VrDevice device;
    // Filled first, so the test can see which values the card replaced and which it left.
    fill(device);
    QString name = QStringLiteral("7.devconf");
    QVERIFY(m_model->saveOrLoadDevice(&device, ModelDeviceConf::Load, name));
    QCOMPARE(device.prName->value(), QStringLiteral("Только имя"));
    QCOMPARE(device.prVrOrder->value(), 1);  // ids no item has are not taken
    QCOMPARE(device.prCheckR->value(), 1);
    QCOMPARE(device.prSerial->value(), QStringLiteral("№ 00123/45"));  // absent keys leave the values
    QCOMPARE(device.prCheckSystemGr->value(), 1);
    QCOMPARE(readAll(cardPath("7.devconf")), file);  // loading writes nothing
}

void TestModelDeviceConf::filters_data()
{
    // Filter texts of columns 0 to 4 (name, type, serial, inventory, file name).
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("shown");
    const QStringList all{"1.devconf", "2.devconf", "3.devconf", "4.devconf"};
    // Filters are case-insensitive wildcard patterns that match anywhere in the text; a lone "*"
    // or an empty text filters nothing.
    QTest::newRow("empty") << QStringList{"", "", "", "", ""} << all;
    QTest::newRow("a star alone") << QStringList{"*", "", "*", "", ""} << all;
    QTest::newRow("ignoring case") << QStringList{"", "", "ab", "", ""}
                                   << QStringList{"1.devconf", "2.devconf", "3.devconf"};
    QTest::newRow("cyrillic, ignoring case") << QStringList{"МАНОМЕТР", "", "", "", ""}
                                             << QStringList{"1.devconf", "2.devconf"};
    QTest::newRow("question mark: one character") << QStringList{"", "", "", "1?0", ""}
                                                  << QStringList{"1.devconf", "4.devconf"};
    QTest::newRow("brackets: one of") << QStringList{"", "[ВД]", "", "", ""}
                                      << QStringList{"2.devconf", "3.devconf", "4.devconf"};
    // A row is shown only when it matches every non-empty filter.
    QTest::newRow("all filters at once") << QStringList{"метр", "м", "", "", ""}
                                         << QStringList{"1.devconf", "2.devconf", "4.devconf"};
    // The file-name column filters like the others; "3." matches only the third card.
    QTest::newRow("file name") << QStringList{"", "", "", "", "3."} << QStringList{"3.devconf"};
    QTest::newRow("nothing matches") << QStringList{"zzz", "", "", "", ""} << QStringList{};
}

void TestModelDeviceConf::filters()
{
    QFETCH(QStringList, texts);
    QFETCH(QStringList, shown);
    QVERIFY(QDir().mkpath(m_folder));
    CardFiles::writeFilterCards(m_folder);
    m_model->reloadDeviceConfs();
    for (int column = 0; column < texts.size(); ++column)
        m_model->filterText(column)->setValue(texts.at(column));
    m_model->applyFilter();
    QCOMPARE(shownFileNames(), shown);
    // deviceConfCount counts every listed card, including rows the filters hide.
    QCOMPARE(m_model->deviceConfCount(), CardFiles::filterCards().size());  // the count ignores the filters

    // A reload keeps filtering.
    m_model->reloadDeviceConfs();
    QCOMPARE(shownFileNames(), shown);
}

void TestModelDeviceConf::filterTextsAsTyped_data()
{
    // The name filter against cards whose names hold the characters that wildcards and regular
    // expressions give a meaning to.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("a backslash alone") << QStringLiteral("\\") << QStringList{"1.devconf", "6.devconf"};
    QTest::newRow("a backslash before a word") << QStringLiteral("\\ слэш") << QStringList{"1.devconf"};
    // The backslash stays literal and the star still matches anything, so the same two names are
    // shown.
    QTest::newRow("a backslash before a star") << QStringLiteral("\\*") << QStringList{"1.devconf", "6.devconf"};
    QTest::newRow("a closing bracket alone") << QStringLiteral("General]") << QStringList{"2.devconf"};
    QTest::newRow("an opening bracket alone") << QStringLiteral("[Gen") << QStringList{"2.devconf"};
    // An empty pair is taken as the two characters "[]", found only in "[] ^$".
    QTest::newRow("an empty pair") << QStringLiteral("[]") << QStringList{"5.devconf"};
    // "[xz]1" matches "z1" in "a.cYd z1" and "x1" in "(x1)+".
    QTest::newRow("a pair: one of") << QStringLiteral("[xz]1") << QStringList{"3.devconf", "4.devconf"};
    // The pair holds a backslash or 'q', so "\x" in "a\x" matches.
    QTest::newRow("a pair holding a backslash") << QStringLiteral("[\\q]x") << QStringList{"6.devconf"};
    // In "a.cYd z1" the star covers ".", the 'c' follows, the question mark takes 'Y', then comes
    // 'd'.
    QTest::newRow("a star and a question mark") << QStringLiteral("a*c?d") << QStringList{"3.devconf"};
    // The dot matches only a dot, so "a\x" does not match "a.c".
    QTest::newRow("a dot is a dot") << QStringLiteral("a.c") << QStringList{"3.devconf"};
    // Parentheses and plus match themselves, found only in the name "(x1)+".
    QTest::newRow("regular-expression characters") << QStringLiteral("(x1)+") << QStringList{"4.devconf"};
    QTest::newRow("a caret and a dollar") << QStringLiteral("^$") << QStringList{"5.devconf"};
}

void TestModelDeviceConf::filterTextsAsTyped()
{
    QFETCH(QString, text);
    QFETCH(QStringList, shown);
    // In these literals "\\" is one backslash, so the first name holds one backslash and the last
    // is "a\x".
    const QStringList names{"обратный \\ слэш", "[General]", "a.cYd z1", "(x1)+", "[] ^$", "a\\x"};
    QVERIFY(QDir().mkpath(m_folder));
    for (int i = 0; i < names.size(); ++i)
        CardFiles::writeCard(m_folder + QLatin1Char('/') + QString::number(i + 1) + QStringLiteral(".devconf"),
                             {{"device->prName", names.at(i)}});
    m_model->reloadDeviceConfs();
    m_model->filterText(0)->setValue(text);
    m_model->applyFilter();
    QCOMPARE(shownFileNames(), shown);
}

void TestModelDeviceConf::failedWrite_data()
{
    QTest::addColumn<bool>("folderUnderAFile");
    QTest::newRow("the folder's path runs through a file") << true;
    QTest::newRow("the disk refuses the bytes") << false;
}

void TestModelDeviceConf::failedWrite()
{
    QFETCH(bool, folderUnderAFile);
    // Permissions do not stop root: a path under a regular file, or a file size limit.
    QString name = QStringLiteral("stale");
    VrDevice device;
    fill(device);
    bool saved = true;
    QByteArray existing;
    // The folder's path runs through a regular file, so the folder cannot be created; the blocker
    // must keep its single byte and nothing is listed.
    if (folderUnderAFile) {
        writeAll(m_dir->filePath("blocker"), "x");
        m_folder = m_dir->filePath("blocker/Устройства");
        m_settings->deviceConfPath()->setValue(m_folder);
        saved = m_model->saveOrLoadDevice(&device, ModelDeviceConf::Save, name);
        QCOMPARE(readAll(m_dir->filePath("blocker")), QByteArray("x"));
        QCOMPARE(m_model->rowCount(), 0);
    } else {
        QVERIFY(m_model->saveOrLoadDevice(&device, ModelDeviceConf::Save, name));
        // The first save goes through and writes 1.devconf; its bytes must survive the failed
        // second save.
        existing = readAll(cardPath("1.devconf"));
        // Added behind the model's back: the reload after the failed save lists it.
        CardFiles::writeCard(cardPath("5.devconf"), {{"device->prName", "Чужой"}});
        // The card written behind the model's back is not listed until a reload.
        QCOMPARE(m_model->rowCount(), 1);

        struct rlimit old;
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        struct rlimit small = old;
        // A 64-byte file size limit makes the card's write fail even for root.
        small.rlim_cur = 64;
        // Exceeding the limit raises SIGXFSZ, which would end the process; ignored, the write just
        // fails.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        saved = m_model->saveOrLoadDevice(&device, ModelDeviceConf::Save, name);
        // The limit and the handler are restored before any check, so a failing check cannot leave
        // them in force.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);

        // Hidden files are listed too, so a leftover temporary or partial card would show here.
        QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden), (QStringList{"1.devconf", "5.devconf"}));
        QCOMPARE(readAll(cardPath("1.devconf")), existing);
        // Two rows after the failed save show that the list was reloaded and picked up 5.devconf.
        QCOMPARE(m_model->rowCount(), 2);
    }
    QVERIFY(!saved);
    // A failed save clears the name it was given.
    QVERIFY(name.isEmpty());
}

void TestModelDeviceConf::removal()
{
    QVERIFY(QDir().mkpath(m_folder));
    CardFiles::writeCard(cardPath("1.devconf"), {{"device->prName", "первый"}});
    CardFiles::writeCard(cardPath("2.devconf"), {{"device->prName", "второй"}});
    // Placed in the parent of the card folder, where only a path leaving the folder could reach
    // it.
    writeAll(m_dir->filePath("Мановера/victim.devconf"), "keep");
    m_model->reloadDeviceConfs();
    QCOMPARE(m_model->rowCount(), 2);

    QVERIFY(m_model->removeDeviceConf("1.devconf"));
    QVERIFY(!QFile::exists(cardPath("1.devconf")));
    QCOMPARE(m_model->rowCount(), 1);
    QCOMPARE(m_model->index(0, ModelDeviceConf::ColumnName).data().toString(), QStringLiteral("второй"));

    // A second removal of the same card, a name that climbs out of the folder and an empty name
    // all return false and delete nothing.
    QVERIFY(!m_model->removeDeviceConf("1.devconf"));
    QVERIFY(!m_model->removeDeviceConf("../victim.devconf"));
    QVERIFY(!m_model->removeDeviceConf(QString()));
    QCOMPARE(readAll(m_dir->filePath("Мановера/victim.devconf")), QByteArray("keep"));
    QCOMPARE(m_model->rowCount(), 1);
}

void TestModelDeviceConf::listing()
{
    QCOMPARE(ModelDeviceConf::instance, m_model.get());
    QCOMPARE(m_model->sortFilterProxy()->sourceModel(), m_model.get());
    // The proxy sorts by the texts as shown.
    QCOMPARE(m_model->sortFilterProxy()->sortRole(), int(Qt::DisplayRole));

    // The folder does not exist until a reload, which creates it and lists nothing.
    QVERIFY(!QFileInfo::exists(m_folder));
    m_model->reloadDeviceConfs();
    QVERIFY(QFileInfo(m_folder).isDir());
    QCOMPARE(m_model->rowCount(), 0);

    CardFiles::writeCard(cardPath("3.devconf"), {{"device->prName", "карта"}});
    CardFiles::writeCard(cardPath("8.devconf"), {{"device->prName", "вторая"}});
    writeAll(cardPath("notes.txt"), "not a card");
    QVERIFY(QDir().mkpath(cardPath("4.devconf")));
    m_model->reloadDeviceConfs();
    // Only regular files ending in ".devconf" are listed; notes.txt and the folder named 4.devconf
    // are left out.
    QCOMPARE(m_model->rowCount(), 2);
    QCOMPARE(m_model->columnCount(), 5);

    QStringList header;
    // Section 5 lies past the last column and gives an empty text.
    for (int section = 0; section < 6; ++section)
        header << m_model->headerData(section, Qt::Horizontal).toString();
    QCOMPARE(header, (QStringList{"Наименование прибора", "Тип прибора", "Заводской номер", "Инвентарный номер",
                                  "Имя файла", ""}));
    // Rows are numbered from 1 in the vertical header, so row 1 shows "2".
    QCOMPARE(m_model->headerData(1, Qt::Vertical).toString(), QStringLiteral("2"));
    QVERIFY(!m_model->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    QVERIFY(!m_model->index(0, 0).data(Qt::DecorationRole).isValid());
}

void TestModelDeviceConf::cardsFromElsewhere_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("listed");
    // Empty means the card's name is not taken: the list shows nothing and a loaded device keeps
    // its own name.
    QTest::addColumn<QString>("name");          // in the list and after loading
    QTest::addColumn<QStringList>("ignored");   // keys logged as not taken

    // Cards are Latin-1 to QSettings: a text editor's UTF-8 would come out as "ÐœÐ°Ð½...".
    QTest::newRow("UTF-8 from a text editor")
        << QByteArray("[General]\r\ndevice-%3EprName=Манометр МП-100, «точный»\r\n"
                      "device->prDevType=МП-100\r\ndevice-%3EprVrOrder=0\r\n")
        << true << QStringLiteral("Манометр МП-100, «точный»") << QStringList();
    // The orders 7, 5 and -3 lie outside their lists and are logged as ignored; prCheckUsage 1
    // lies inside its list and is taken.
    QTest::newRow("choices outside their lists")
        << QByteArray("[General]\ndevice-%3EprName=ДМ\ndevice-%3EprVrOrder=7\ndevice-%3EprCheckSystemGr=5\n"
                      "device-%3EprCheckR=-3\ndevice-%3EprCheckUsage=1\n")
        << true << QStringLiteral("ДМ")
        << QStringList{"device->prVrOrder", "device->prCheckSystemGr", "device->prCheckR"};
    // QSettings would decode a serialised value, an image as readily as this text.
    QTest::newRow("@Variant name")
        << QByteArray("[General]\ndevice-%3EprName=@Variant(\\0\\0\\0\\n\\0\\0\\0\\0\\x4\\0\\x41\\0\\x42)\n"
                      "device-%3EprDevType=@ByteArray(МП)\ndevice-%3EprVrOrder=0\n")
        << true << QString() << QStringList{"device->prName", "device->prDevType"};
    // Without a [General] header the key is still read, and a doubled '@' gives a text starting
    // with one '@'.
    QTest::newRow("a doubled @ is a text") << QByteArray("device-%3EprName=@@ДМ\n") << true << QStringLiteral("@ДМ")
                                           << QStringList();
    // A 5000-character name is too long: the card is listed, its name is ignored and logged.
    QTest::newRow("over-long name") << "device-%3EprName=" + QByteArray(5000, 'x') + "\ndevice-%3EprVrOrder=0\n" << true
                                    << QString() << QStringList{"device->prName"};
    // A 20 MB file is not listed at all, loading it fails and no key is logged as ignored.
    QTest::newRow("20 MB name") << "device-%3EprName=" + QByteArray(20 * 1024 * 1024, 'x') + "\n" << false << QString()
                                << QStringList();
}

// Cards from other labs and programs: read as text in UTF-8, every value checked, nothing
// decoded, and a file too large for a card left out within a bounded cost.
void TestModelDeviceConf::cardsFromElsewhere()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, listed);
    QFETCH(QString, name);
    QFETCH(QStringList, ignored);
    QVERIFY(QDir().mkpath(m_folder));
    // Card 5 holds the data row's bytes; card 6 is a normal card that must be listed in every
    // case.
    writeAll(cardPath("5.devconf"), file);
    CardFiles::writeCard(cardPath("6.devconf"), {{"device->prName", "своя"}});

    // Collects the warnings logged from here on, including those of the reload and of the load.
    TestSupport::LogCapture log;
    m_model->reloadDeviceConfs();
    QCOMPARE(shownFileNames(), listed ? QStringList({"5.devconf", "6.devconf"}) : QStringList({"6.devconf"}));
    if (listed) {
        // match finds card 5's row in the source model whatever order the rows come in.
        const QModelIndexList found = m_model->match(m_model->index(0, ModelDeviceConf::ColumnFileName), Qt::DisplayRole,
                                                     QStringLiteral("5.devconf"));
        QCOMPARE(found.size(), 1);
        QCOMPARE(m_model->index(found.first().row(), ModelDeviceConf::ColumnName).data().toString(), name);
    }

    VrDevice device;
    fill(device);
    const QString before = device.prName->value();
    QString fileName = QStringLiteral("5.devconf");
    // Loading succeeds exactly when the card was listed.
    QCOMPARE(m_model->saveOrLoadDevice(&device, ModelDeviceConf::Load, fileName), listed);
    QCOMPARE(device.prName->value(), name.isEmpty() ? before : name);
    if (QTest::currentDataTag() == QLatin1String("UTF-8 from a text editor"))
        QCOMPARE(device.prDevType->value(), QStringLiteral("МП-100"));
    if (QTest::currentDataTag() == QLatin1String("choices outside their lists")) {
        // What the card chose within the lists is taken; the rest stays as it was.
        QCOMPARE(device.prCheckUsage->value(), 1);
        QCOMPARE(device.prVrOrder->value(), 1);
        QCOMPARE(device.prCheckSystemGr->value(), 1);
        QCOMPARE(device.prCheckR->value(), 1);
    }
    for (const QString &key : ignored) {
        bool seen = false;
        // Each ignored key must appear in at least one "VALUE IGNORED" warning line.
        for (const QString &line : log.warnings(QStringLiteral("VALUE IGNORED")))
            seen = seen || line.contains(key);
        QVERIFY2(seen, qPrintable(key));
    }
    // When nothing is expected to be ignored, no such warning may be logged.
    if (ignored.isEmpty())
        QCOMPARE(log.warnings(QStringLiteral("VALUE IGNORED")), QStringList());
}

// Runs the tests with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestModelDeviceConf)
#include "tst_modeldeviceconf.moc"
