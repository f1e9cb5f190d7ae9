/*
 * Unit tests for the parameter classes. Each slot builds one parameter, sets a value, items or
 * flags, and checks what it reports back through value(), editValue(), valueText(), its limits,
 * items and flags. Each *_data table feeds the slot of the same name, so QtTest runs that slot
 * once per row. No state is shared between slots, and the tests run without an application object.
 */
#include "Parameters/ParametrDouble.h"
#include "Parameters/ParametrEditableEnum.h"
#include "Parameters/ParametrEnum.h"
#include "Parameters/ParametrInt.h"
#include "Parameters/ParametrPath.h"
#include "Parameters/ParametrString.h"

#include <QtTest>
#include <limits>

class TestParametr : public QObject
{
    Q_OBJECT
private slots:
    void doubleText_data();
    void doubleText();
    void doubleUnboundedLimits();
    void enumText();
    void enumSetItems_data();
    void enumSetItems();
    void enumShowEditValueFlag();
    void intText();
    void stringKeepsLongText();
    void titleOwnership();
    void laterFlagsKeepTitleOwnership();
    void pathDefaults();
    void description();
    void editableEnumIsFreeText();
};

void TestParametr::doubleText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // The rows fix the text form: a decimal comma, plain notation up to 100000, exponent notation
    // from a million on with six significant digits (1234567 prints as 1,23457e+06), negative zero
    // as 0, and NaN or infinity as a dash.
    QTest::newRow("decimal comma") << 2.5 << "2,5";
    QTest::newRow("tenth") << 0.1 << "0,1";
    QTest::newRow("hundred thousand") << 100000.0 << "100000";
    QTest::newRow("million") << 1000000.0 << "1e+06";
    QTest::newRow("seven digits") << 1234567.0 << "1,23457e+06";
    QTest::newRow("negative") << -0.000125 << "-0,000125";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "-";
    QTest::newRow("infinite") << -std::numeric_limits<double>::infinity() << "-";
}

void TestParametr::doubleText()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    // The limits 0..10 do not bound setValue: the negative and million rows still read back
    // unchanged from value() and editValue().
    ParametrDouble p(QStringLiteral("x"), 0, 10);
    p.setValue(value);
    QCOMPARE(p.valueText(), text);
    // NaN never equals itself, so the round trip is skipped for that row only; the infinite row
    // must still read back as minus infinity.
    if (!std::isnan(value)) {
        QCOMPARE(p.value(), value);
        QCOMPARE(p.editValue(), value);
    }
    // A parameter built from a name and two limits must report three decimals.
    QCOMPARE(p.decimals(), 3);
}

void TestParametr::doubleUnboundedLimits()
{
    // With both limits at -99 the parameter reports the widest double range in both directions;
    // with -98 and 99 it keeps them as given.
    ParametrDouble both(QStringLiteral("x"), -99, -99);
    QCOMPARE(both.min(), -std::numeric_limits<double>::max());
    QCOMPARE(both.max(), std::numeric_limits<double>::max());
    ParametrDouble bounded(QStringLiteral("x"), -98, 99);
    QCOMPARE(bounded.min(), -98.0);
    QCOMPARE(bounded.max(), 99.0);
    bounded.setValue(1000);  // no clamping
    QCOMPARE(bounded.value(), 1000.0);
}

void TestParametr::enumText()
{
    // Two items share id 5, so the lookup must take the first match, b at index 1. An id with no
    // item prints in angle brackets and gives index -1.
    const EnumList items{EnumItem(QStringLiteral("a"), 3), EnumItem(QStringLiteral("b"), 5),
                         EnumItem(QStringLiteral("b2"), 5)};
    ParametrEnum p(QStringLiteral("e"), items);
    p.setValue(5);
    QCOMPARE(p.valueText(), QStringLiteral("b"));
    QCOMPARE(p.currentIndex(), 1);
    p.setValue(7);
    QCOMPARE(p.valueText(), QStringLiteral("<7>"));
    QCOMPARE(p.currentIndex(), -1);
    p.setValue(-2);
    QCOMPARE(p.valueText(), QStringLiteral("<-2>"));
}

void TestParametr::enumSetItems_data()
{
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<int>("expected");
    // The parameter starts at 4 with one item of id 4. An empty list leaves 4 in place, a list
    // without 4 moves the value to its first id (9, not 1), and a list holding 4 keeps it.
    QTest::newRow("empty keeps value") << QList<int>{} << 4;
    QTest::newRow("lacks value takes first") << QList<int>{9, 1} << 9;
    QTest::newRow("has value keeps it") << QList<int>{1, 4} << 4;
}

void TestParametr::enumSetItems()
{
    QFETCH(QList<int>, ids);
    QFETCH(int, expected);
    const EnumList first{EnumItem(QStringLiteral("four"), 4)};
    EnumList next;
    for (int id : ids)
        next.append(EnumItem(QString::number(id), id));
    ParametrEnum p(QStringLiteral("e"), first);
    p.setValue(4);
    p.setItems(next);
    QCOMPARE(p.value(), expected);
    QCOMPARE(p.editValue(), expected);
    // items() must return the very list given to setItems, compared by address, so next has to
    // outlive p; here both are locals of the same scope.
    QCOMPARE(&p.items(), &next);
}

void TestParametr::enumShowEditValueFlag()
{
    const EnumList items{EnumItem(QStringLiteral("a"), 1)};
    // With ShowEditValue the parameter stops reporting the committed value, yet its text still
    // follows the item for id 1.
    ParametrEnum p(QStringLiteral("e"), items, HAbstractParametr::ShowEditValue);
    p.setValue(1);
    QVERIFY(!p.showsCommittedValue());
    QCOMPARE(p.valueText(), QStringLiteral("a"));
}

void TestParametr::intText()
{
    ParametrInt p(QStringLiteral("n"), 0, 6);
    // A value below the 0..6 limits prints with its sign.
    p.setValue(-42);
    QCOMPARE(p.valueText(), QStringLiteral("-42"));
    p.setValue(9);  // the limits configure the editor only
    QCOMPARE(p.value(), 9);
}

void TestParametr::stringKeepsLongText()
{
    // maxLength() reports 3, but the stored value is not cut to it, and the text form is the value
    // itself.
    ParametrString p(QStringLiteral("s"), 3);
    p.setValue(QStringLiteral("longer than three"));
    QCOMPARE(p.value(), QStringLiteral("longer than three"));
    QCOMPARE(p.valueText(), p.value());
    QCOMPARE(p.maxLength(), 3);
    QCOMPARE(p.type(), int(HAbstractParametr::TypeString));
}

void TestParametr::titleOwnership()
{
    QString caption = QStringLiteral("before");
    // Without OwnsTitle the parameter follows later changes to the caller's QString, so name()
    // shows the new text. With OwnsTitle it keeps the text it was given at construction.
    ParametrInt shared(caption, 0, 1);
    ParametrInt owned(caption, 0, 1, HAbstractParametr::OwnsTitle);
    caption = QStringLiteral("after");
    QCOMPARE(shared.name(), QStringLiteral("after"));
    QCOMPARE(owned.name(), QStringLiteral("before"));
}

void TestParametr::laterFlagsKeepTitleOwnership()
{
    // Setting the folder flag later replaces the flag byte; the owned caption must survive it.
    auto *p = new ParametrPath(QStringLiteral("folder"), HAbstractParametr::OwnsTitle);
    p->setFlags(HAbstractParametr::AltEditor);
    QVERIFY(p->testFlag(HAbstractParametr::AltEditor));
    // After the flags are replaced, OwnsTitle must read as cleared while the caption stays owned
    // and readable.
    QVERIFY(!p->testFlag(HAbstractParametr::OwnsTitle));
    QCOMPARE(p->name(), QStringLiteral("folder"));
    delete p;  // frees its copy exactly once (checked under ASan)
}

void TestParametr::pathDefaults()
{
    ParametrPath p(QStringLiteral("p"));
    // A new path parameter filters with * and holds an empty value. setNameFilters replaces the
    // list rather than adding to it.
    QCOMPARE(p.nameFilters(), QStringList{QStringLiteral("*")});
    QVERIFY(p.value().isEmpty());
    p.setNameFilters({QStringLiteral("*.xlsx")});
    QCOMPARE(p.nameFilters(), QStringList{QStringLiteral("*.xlsx")});
    QCOMPARE(p.type(), int(HAbstractParametr::TypePath));
}

void TestParametr::description()
{
    ParametrInt p(QStringLiteral("n"), 0, 1);
    QVERIFY(p.description().isEmpty());
    // A second setDescription replaces the first instead of appending to it.
    p.setDescription(QStringLiteral("one"));
    p.setDescription(QStringLiteral("two"));
    QCOMPARE(p.description(), QStringLiteral("two"));
}

void TestParametr::editableEnumIsFreeText()
{
    // The item text looks like a number, yet the text starts empty, and setText takes any string,
    // which valueText returns unchanged.
    const EnumList items{EnumItem(QStringLiteral("0,4"), 0)};
    ParametrEditableEnum p(QStringLiteral("class"), items);
    QVERIFY(p.text().isEmpty());
    p.setText(QStringLiteral("anything"));
    QCOMPARE(p.valueText(), QStringLiteral("anything"));
    QCOMPARE(p.type(), int(HAbstractParametr::TypeEditableEnum));
}

QTEST_APPLESS_MAIN(TestParametr)
#include "tst_parametr.moc"
