/*
 * Checks the Dictionary singleton of display texts and enum lists, together with free functions
 * for pressure units and numbers. These cover factors to kPa, conversion between units, mapping of
 * device unit codes, formatting with a decimal comma and non-breaking-space grouping, and decimal
 * rounding. One Dictionary, created in initTestCase, serves all tests through m_dict, and its
 * constructor sets Dictionary::instance. Each data-driven slot fetches the columns of its matching
 * _data table.
 */
#include "Parameters/Dictionary.h"
#include "Parameters/Units.h"

#include <QtTest>
#include <cmath>
#include <limits>

class TestDictionary : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void texts();
    void unitLists();
    void rangeCodes();
    void fixedLists_data();
    void fixedLists();
    void accuracyClassesAllIdZero();
    void factors_data();
    void factors();
    void conversions();
    void deviceCodes_data();
    void deviceCodes();
    void numberText_data();
    void numberText();
    void measuredValueText();
    void roundTo_data();
    void roundTo();

private:
    Dictionary *m_dict = nullptr;
};

void TestDictionary::initTestCase()
{
    // The constructor must register the new object as Dictionary::instance.
    m_dict = new Dictionary();
    QCOMPARE(Dictionary::instance, m_dict);
}

void TestDictionary::texts()
{
    QCOMPARE(m_dict->comPortCaption, QStringLiteral("COM порт:"));
    QCOMPARE(m_dict->timeAxisTitle, QStringLiteral("Время, мин"));
    QVERIFY(m_dict->emptyText.isEmpty());
    // Cyrillic А and В in the descriptions, Latin A and B in the titles and names.
    QCOMPARE(m_dict->methodADescription,
             QStringLiteral("Способ поверки \u0410: Установка стрелки манометра на проверяемую отметку \u279e "
                            "отсчет действительного давления по эталону (ЦРЗ)"));
    QCOMPARE(m_dict->methodBDescription,
             QStringLiteral("Способ поверки \u0412: Установка заданного опорного давления по эталону (ЦРЗ) \u279e "
                            "отсчет показаний по проверяемому манометру"));
    QCOMPARE(m_dict->methodATitle, QStringLiteral("Способ поверки A \u2013 На основе показаний манометра"));
    QCOMPARE(m_dict->methodBTitle, QStringLiteral("Способ поверки B \u2013 На основе показаний эталона"));
    QCOMPARE(m_dict->methodAName, QStringLiteral("Способ поверки A"));
    QCOMPARE(m_dict->methodBName, QStringLiteral("Способ поверки B"));
}

void TestDictionary::unitLists()
{
    // Ids in units are not in numeric order; the test pins both the order and the texts.
    QList<int> ids;
    for (const EnumItem &item : m_dict->units)
        ids << item.id;
    QCOMPARE(ids, (QList<int>{0, 1, 2, 11, 8, 7, 9, 5, 6, 12, 3, 4, 10}));
    QStringList texts;
    for (const EnumItem &item : m_dict->units)
        texts << item.text;
    QCOMPARE(texts, (QStringList{"Па", "кПа", "МПа", "гПа", "бар", "мбар", "атм", "мм рт. ст.", "мм вод. ст.",
                                 "м вод. ст.", "кгс/см²", "кгс/м²", "psi"}));

    // gaugeUnits has 11 items, with ids 0 to 10 in order.
    QCOMPARE(m_dict->gaugeUnits.size(), 11);
    for (int i = 0; i < m_dict->gaugeUnits.size(); ++i)
        QCOMPARE(m_dict->gaugeUnits.at(i).id, i);
    // Both lists name a unit alike.
    for (const EnumItem &gauge : m_dict->gaugeUnits) {
        for (const EnumItem &unit : m_dict->units) {
            if (unit.id == gauge.id)
                QCOMPARE(unit.text, gauge.text);
        }
    }
}

void TestDictionary::rangeCodes()
{
    // 23 codes with ids 0 to 22 equal to their positions.
    QCOMPARE(m_dict->rangeCodes.size(), 23);
    for (int i = 0; i < 23; ++i)
        QCOMPARE(m_dict->rangeCodes.at(i).id, i);
    QCOMPARE(m_dict->rangeCodes.at(5).text, QStringLiteral("ZKF"));
    QCOMPARE(m_dict->rangeCodes.at(6).text, QStringLiteral("ZKH"));  // no ZKG
    QCOMPARE(m_dict->rangeCodes.last().text, QStringLiteral("ZKX"));
    // Both lists start empty.
    QVERIFY(m_dict->admissibleRangeCodes.isEmpty());
    QVERIFY(m_dict->comPorts.isEmpty());
}

void TestDictionary::fixedLists_data()
{
    QTest::addColumn<QString>("list");
    // Each row names a list, gives its texts in order and the id of the first item; the following
    // ids rise by one.
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("firstId");
    QTest::newRow("deviceCounts") << "deviceCounts" << QStringList{"1", "2", "3", "4"} << 1;
    QTest::newRow("qvtModels") << "qvtModels" << QStringList{"ЦРЗ-71", "ЦРЗ-72"} << 0;
    QTest::newRow("languages") << "languages" << QStringList{"English", "Русский"} << 0;
    QTest::newRow("methods") << "methods" << QStringList{"A", "B"} << 0;
    QTest::newRow("onOff") << "onOff" << QStringList{"выкл", "ВКЛ"} << 0;
    QTest::newRow("documentSets") << "documentSets"
                                  << QStringList{"Сертификат о калибровке", "Свидетельство о поверке",
                                                 "Формат протокола на основе шаблона"}
                                  << 0;
    QTest::newRow("accuracyIndexes") << "accuracyIndexes" << QStringList{"A0", "A", "B", "C"} << 0;
    QTest::newRow("readModes") << "readModes" << QStringList{"вручную", "при нажатии кнопки СТАРТ"} << 0;
    QTest::newRow("verificationKinds") << "verificationKinds" << QStringList{"первичная", "периодическая"} << 0;
    QTest::newRow("verdicts") << "verdicts" << QStringList{"соответствует", "не соответствует"} << 0;
}

void TestDictionary::fixedLists()
{
    QFETCH(QString, list);
    QFETCH(QStringList, texts);
    QFETCH(int, firstId);
    // Maps each row's name to the list it checks, so every row name must appear here.
    const QHash<QString, const EnumList *> lists{
        {"deviceCounts", &m_dict->deviceCounts},   {"qvtModels", &m_dict->qvtModels},
        {"languages", &m_dict->languages},         {"methods", &m_dict->methods},
        {"onOff", &m_dict->onOff},                 {"documentSets", &m_dict->documentSets},
        {"accuracyIndexes", &m_dict->accuracyIndexes}, {"readModes", &m_dict->readModes},
        {"verificationKinds", &m_dict->verificationKinds}, {"verdicts", &m_dict->verdicts}};
    const EnumList &items = *lists.value(list);
    QCOMPARE(items.size(), texts.size());
    for (int i = 0; i < items.size(); ++i) {
        QCOMPARE(items.at(i).text, texts.at(i));
        QCOMPARE(items.at(i).id, firstId + i);
    }
}

void TestDictionary::accuracyClassesAllIdZero()
{
    QStringList texts;
    for (const EnumItem &item : m_dict->accuracyClasses) {
        // Every accuracy class has id 0, so items are told apart only by their text.
        QCOMPARE(item.id, 0);
        texts << item.text;
    }
    QCOMPARE(texts, (QStringList{"0,4", "0,6", "1,0", "1,5", "2,5", "4,0", "1-0,6-1", "1,5-1-1,5",
                                 "2,5-1,5-2,5", "4-2,5-4"}));
}

void TestDictionary::factors_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<double>("factor");
    // factors[unit] is what toKPa multiplies by for that id: 1.0 for unit 1, shown as кПа in
    // units. Ids outside 0 to 12 give -1.
    const double factors[] = {0.001, 1.0, 1000.0, 98.0665, 0.00980665, 0.133321995, 0.00980665,
                              0.1, 100.0, 101.325, 6.894758896, 0.1, 9.80665};
    for (int unit = 0; unit <= 12; ++unit)
        QTest::addRow("unit %d", unit) << unit << factors[unit];
    QTest::newRow("unit 13") << 13 << -1.0;
    QTest::newRow("unit -1") << -1 << -1.0;
}

void TestDictionary::factors()
{
    QFETCH(int, unit);
    QFETCH(double, factor);
    QCOMPARE(unitFactor(unit), factor);
    // toKPa takes the value first and fromKPa takes the unit first. For unit 3, toKPa(2.0, 3) is 2
    // × 98.0665 = 196.133, and fromKPa(3, 2.0) divides instead. For unit 13 both give -2.
    QCOMPARE(toKPa(2.0, unit), 2.0 * factor);
    QCOMPARE(fromKPa(unit, 2.0), 2.0 / factor);
}

void TestDictionary::conversions()
{
    // convertUnits(from, to, value) gives value × factor(from) / factor(to): for 3 to 1, 1 ×
    // 98.0665 / 1.0 = 98.0665.
    QCOMPARE(convertUnits(3, 1, 1.0), 98.0665);
    QCOMPARE(convertUnits(1, 5, 1.0), 1.0 / 0.133321995);
    // An unknown unit uses the factor -1 in both directions, so 5 becomes -5.
    QCOMPARE(toKPa(5.0, 13), -5.0);
    QCOMPARE(fromKPa(13, 5.0), -5.0);
    // One multiplication then one division, no rounding between them.
    QCOMPARE(convertUnits(10, 5, 3.0), 3.0 * 6.894758896 / 0.133321995);
}

void TestDictionary::deviceCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("unit");
    // Index is the device code and the value the unit id, so code 3 gives unit 4. Codes 8 and
    // above fall back to unit 2.
    const int units[] = {2, 1, 0, 4, 3, 5, 8, 10};
    for (int code = 0; code < 8; ++code)
        QTest::addRow("code %d", code) << code << units[code];
    QTest::newRow("code 8") << 8 << 2;
    QTest::newRow("code 9") << 9 << 2;
    QTest::newRow("code 255") << 255 << 2;
}

void TestDictionary::deviceCodes()
{
    QFETCH(int, code);
    QFETCH(int, unit);
    QCOMPARE(unitFromDeviceCode(code), unit);
}

void TestDictionary::numberText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    QTest::newRow("comma") << 1.5 << 2 << "1,50";
    // Groups are separated by U+00A0 and the decimal separator is a comma.
    QTest::newRow("grouping") << 1234567.891 << 2 << QString::fromUtf8("1\u00a0234\u00a0567,89");
    // Halves round away from zero: 2.5 with no decimals gives 3.
    QTest::newRow("half away from zero") << 2.5 << 0 << "3";
    QTest::newRow("negative") << -0.125 << 3 << "-0,125";
    QTest::newRow("rounding") << 0.0049 << 2 << "0,00";
    // Never "nan", "inf" or a signed zero.
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 2 << "-";
    QTest::newRow("infinite") << inf << 0 << "-";
    QTest::newRow("minus infinite") << -inf << 2 << "-";
    // A negative value that rounds to zero is shown without a sign.
    QTest::newRow("negative, rounds to zero") << -0.3 << 0 << "0";
    QTest::newRow("negative, rounds to zero with decimals") << -0.004 << 2 << "0,00";
    QTest::newRow("negative zero") << -0.0 << 1 << "0,0";
    QTest::newRow("negative denormal") << -std::numeric_limits<double>::denorm_min() << 2 << "0,00";
    // -0.005 rounds to -0,01 with two decimals, keeping its sign because the result is not zero.
    QTest::newRow("negative, rounds away from zero") << -0.005 << 2 << "-0,01";
}

void TestDictionary::numberText()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QCOMPARE(formatNumber(value, decimals), text);
}

void TestDictionary::measuredValueText()
{
    QCOMPARE(formatMeasuredValue(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("-"));
    QCOMPARE(formatMeasuredValue(std::numeric_limits<double>::infinity()), QStringLiteral("-"));
    QCOMPARE(formatMeasuredValue(-0.001), QStringLiteral("0,00"));
    // Without the application settings the default of two decimals applies.
    QCOMPARE(formatMeasuredValue(1.5), QStringLiteral("1,50"));
    // The number locale's decimal separator is a comma.
    QCOMPARE(numberLocale().decimalPoint(), QLatin1Char(','));
}

void TestDictionary::roundTo_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("rounded");
    const double inf = std::numeric_limits<double>::infinity();
    // Expected results of roundTo, compared exactly with the sign of zero.
    QTest::newRow("exact half") << 0.125 << 2 << 0.13;
    QTest::newRow("exact half, negative") << -0.125 << 2 << -0.13;
    QTest::newRow("below the half") << 12.3449 << 2 << 12.34;
    QTest::newRow("no decimals") << 2.5 << 0 << 3.0;
    QTest::newRow("no decimals, negative") << -2.5 << 0 << -3.0;
    QTest::newRow("six decimals") << 1.0000005 << 6 << 1.000001;
    // Decimal halves whose binary form lies just below them round down, as their text does;
    // multiplying by 100 first would round 2.675 up.
    QTest::newRow("1.005") << 1.005 << 2 << 1.0;
    QTest::newRow("2.675") << 2.675 << 2 << 2.67;
    QTest::newRow("2.675, negative") << -2.675 << 2 << -2.67;
    QTest::newRow("0.285") << 0.285 << 2 << 0.28;
    // Float readings widened to double are expected to round as their decimal text suggests.
    QTest::newRow("float reading 1.005") << double(1.005f) << 2 << 1.0;
    QTest::newRow("float reading 0.145") << double(0.145f) << 2 << 0.14;
    QTest::newRow("float reading 1234.565") << double(1234.565f) << 2 << 1234.56;
    // Just above a half in binary: up.
    QTest::newRow("8.345") << 8.345 << 2 << 8.35;
    QTest::newRow("float coarser than the decimals") << 99999.9921875 << 2 << 99999.99;
    QTest::newRow("digits beyond a float kept") << 123456.787109 << 3 << 123456.787;
    QTest::newRow("no negative zero") << -0.001 << 2 << 0.0;
    // Negative decimals give 1.0, the same as zero decimals would.
    QTest::newRow("decimals bounded as in the text") << 1.23456 << -1 << 1.0;
    // Too large for any fraction, 1e300 comes back unchanged; infinities and NaN pass through too.
    QTest::newRow("too large to have decimals") << 1e300 << 6 << 1e300;
    QTest::newRow("infinite") << -inf << 2 << -inf;
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 2
                                  << std::numeric_limits<double>::quiet_NaN();
}

void TestDictionary::roundTo()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(double, rounded);
    // Exact, sign of zero included.
    QCOMPARE(QString::number(::roundTo(value, decimals), 'g', 17), QString::number(rounded, 'g', 17));
    // The stored value is the one the operator was shown.
    if (std::isfinite(value) && std::fabs(value) < 1e15 && rounded != 0.0)
        QCOMPARE(formatNumber(::roundTo(value, decimals), decimals), formatNumber(value, decimals));
}

QTEST_GUILESS_MAIN(TestDictionary)
#include "tst_dictionary.moc"
