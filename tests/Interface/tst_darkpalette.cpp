// Every page under a dark desktop palette (Fusion, light text on dark): wherever the program
// fixes a background, the text on it has a colour that reads there. Leaves the pictures in
// <build>/screenshots/dark-*.png.
#include "Documents/MessageNamePick.h"
#include "Documents/TabDeviceConfig.h"
#include "Documents/TabProtocols.h"
#include "Interface/MainWindow.h"
#include "Interface/Tab/TabGraph.h"
#include "Interface/Tab/TabQvtSettings.h"
#include "Interface/Tab/TabSettings.h"
#include "Interface/Tab/TabVerification.h"
#include "Parameters/ParametrEnum.h"
#include "Parameters/ParametrDouble.h"
#include "Parameters/Units.h"
#include "Screenshot.h"
#include "TestSupport.h"
#include "Verification/Conditions.h"
#include "Verification/Verification.h"
#include "Verification/VrDevice.h"
#include "Widgets/HButton.h"
#include "Widgets/HTabWidget.h"
#include "Widgets/MessageBox.h"
#include "Widgets/TabHolderWidget.h"
#include "Workstation.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QHash>
#include <QLabel>
#include <QRadioButton>
#include <QSettings>
#include <QStyleFactory>
#include <QTabBar>
#include <QtTest>
#include <qwt_scale_widget.h>

#include <cmath>

namespace {

// The desktop palette the test runs under: light text on dark grey, with disabled text in a mid
// grey. It is set for the whole application in initTestCase before the workstation is built, so a
// widget shows these colours unless the program sets its own.
QPalette darkPalette()
{
    QPalette p;
    const QColor window(53, 53, 53), base(35, 35, 35), disabled(127, 127, 127);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, Qt::white);
    p.setColor(QPalette::ToolTipText, window);
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, Qt::white);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Link, QColor(42, 130, 218));
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::black);
    // The three roles were set for every group above; only the disabled group is changed here, and
    // the active and inactive groups keep white text.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    return p;
}

// Relative luminance: each channel is linearised, then weighted, with green weighted most. White
// gives 1 and black gives 0.
double luminance(const QColor &c)
{
    // Example: a channel of 0.5 is above 0.03928, so it becomes ((0.5 + 0.055) / 1.055)^2.4, about
    // 0.214.
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The contrast ratio of two colours, 1 (the same) to 21 (black on white).
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    // Adding 0.05 to each side keeps the ratio finite for black. Example: white text (1) on the
    // window grey 53,53,53 (luminance about 0.036) gives 1.05 / 0.086, about 12.3, well above the
    // 3 needed.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Enabled text reads at 3:1 (large text's mark), disabled text at 2:1.
double needed(const QWidget *w) { return w->isEnabled() ? 3.0 : 2.0; }

// Builds the name used in a failure line: the class name, then "#objectName" if one is set, then
// for a label the first 40 characters of its text in quotes, so the widget can be found in the
// picture.
QString nameOf(const QWidget *w)
{
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        name += QLatin1Char('#') + w->objectName();
    if (const auto *label = qobject_cast<const QLabel *>(w))
        name += QStringLiteral(" \"") + label->text().left(40) + QLatin1Char('"');
    return name;
}

// A gradient counts as each of its stop colours, so the text must read on every one of them. Any
// other brush gives its single colour.
QList<QColor> coloursOf(const QBrush &brush)
{
    QList<QColor> colours;
    if (const QGradient *gradient = brush.gradient()) {
        for (const QGradientStop &stop : gradient->stops())
            colours << stop.second;
    } else {
        colours << brush.color();
    }
    return colours;
}

}

// initTestCase sets the dark style and starts the workstation. everyPageReads walks the pages and
// calls look on each one. look adds to m_unreadable, which is checked only at the end, so one run
// reports every page.
class TestDarkPalette : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyPageReads();

private:
    MainWindow *window() const { return m_station->window(); }
    void clickTab(QTabWidget *tabs, int index);
    // Takes the picture and lists under root what does not read, as "picture: widget: why".
    void look(QWidget *root, const QString &picture);

    // The workstation under test, built for a kPa transducer; it is destroyed in cleanupTestCase.
    std::unique_ptr<TestSupport::Workstation> m_station;
    // Failures gathered across all pictures, one "picture: widget: why" line each.
    QStringList m_unreadable;
};

void TestDarkPalette::initTestCase()
{
    // Style and palette go in before the workstation is created, so its windows are built under
    // them.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(darkPalette());
    // The stored unit is set to kPa and synced to disk before the start, matching the kPa
    // transducer the station is built with.
    QSettings stored(QCoreApplication::applicationDirPath() + "/conf.ini", QSettings::IniFormat);
    stored.setValue(QStringLiteral("prUnits"), int(UnitKPa));
    stored.sync();
    m_station.reset(new TestSupport::Workstation(TestSupport::Workstation::kPaTransducer()));
    QString error;
    QVERIFY2(m_station->start(&error), qPrintable(error));
    QVERIFY(m_station->connectTransducer());
    // One device with its four checks set to 0, and a range of 0 to 100 by 25, give the run page a
    // table to picture.
    Conditions::instance->prVrDeviceCount->setValue(1);
    for (VrDevice *device : Conditions::instance->vrDevices) {
        for (ParametrEnum *check : {device->prCheckUsage, device->prCheckSystemGr, device->prCheckR, device->prCheckRSolid})
            check->setValue(0);
    }
    Verification::instance->prMinValue->setValue(0);
    Verification::instance->prMaxValue->setValue(100);
    Verification::instance->prStep->setValue(25);
    // The parameters were set directly, so the settings page is refreshed and told of the new
    // device count.
    TabSettings::instance->refreshAllFields();
    TabSettings::instance->applyFieldChange(TabSettings::FieldDeviceCount);
    // A fixed size keeps the layout, and so the pictures and the pixel scan, the same between
    // runs.
    window()->resize(1280, 800);
}

void TestDarkPalette::cleanupTestCase()
{
    m_station.reset();
}

// Clicks the tab at the centre of its rectangle, as a user would, instead of setting the index.
// The comparison fails the test if the click did not switch the page.
void TestDarkPalette::clickTab(QTabWidget *tabs, int index)
{
    QTabBar *bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
    QCOMPARE(tabs->currentIndex(), index);
}

void TestDarkPalette::look(QWidget *root, const QString &picture)
{
    // A short wait lets pending paints finish before the grab. The image is then read back from
    // the saved file, so the scan sees exactly what was saved.
    QTest::qWait(20);
    const QString path = TestSupport::saveScreenshot(window(), picture);
    QVERIFY(!path.isEmpty());
    const QImage shot(path);
    // Widget coordinates are logical; the picture is in device pixels. At a ratio of 2, a 10×10
    // area becomes 20×20 pixels.
    const qreal ratio = window()->devicePixelRatioF();
    const QPalette desktop = QApplication::palette();

    // The root itself is checked as well as all its descendants.
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *w : qAsConst(widgets)) {
        // Hidden widgets and widgets that are wholly covered are skipped.
        if (!w->isVisible() || w->visibleRegion().isEmpty())
            continue;
        // Enabled widgets are judged by their active colours and disabled ones by their disabled
        // colours, matching needed().
        const QPalette::ColorGroup group = w->isEnabled() ? QPalette::Active : QPalette::Disabled;
        const QPalette &p = w->palette();
        // A background the program set: its text is set to go with it.
        const std::pair<QPalette::ColorRole, QPalette::ColorRole> pairs[] = {
            {QPalette::Window, QPalette::WindowText}, {QPalette::Base, QPalette::Text}, {QPalette::AlternateBase, QPalette::Text}};
        for (const auto &pair : pairs) {
            // Backgrounds equal to the desktop's are skipped; only colours the program set are
            // checked. rgb() compares the colour without its alpha.
            if (p.color(group, pair.first).rgb() == desktop.color(group, pair.first).rgb())
                continue;
            // Example: white on a set background of 53,53,53 scores about 12.3 and passes. Grey
            // text on the same grey scores 1 and is listed.
            if (contrast(p.color(group, pair.first), p.color(group, pair.second)) < needed(w))
                m_unreadable << QStringLiteral("%1: %2: %3 on %4")
                                    .arg(picture, nameOf(w), p.color(group, pair.second).name(), p.color(group, pair.first).name());
        }

        // The items of a table: a background of their own takes a text colour that reads on it.
        if (auto *view = qobject_cast<QAbstractItemView *>(w)) {
            // A view without a model skips the loop at once. Only the rows directly under the root
            // index are walked, not their children.
            QAbstractItemModel *model = view->model();
            for (int row = 0; model && row < model->rowCount(view->rootIndex()); ++row) {
                for (int column = 0; column < model->columnCount(view->rootIndex()); ++column) {
                    const QModelIndex index = model->index(row, column, view->rootIndex());
                    const QVariant background = index.data(Qt::BackgroundRole);
                    // A cell without a background of its own sits on the view's, which the role
                    // check above already covered.
                    if (!background.isValid())
                        continue;
                    const QVariant foreground = index.data(Qt::ForegroundRole);
                    // Without a foreground of its own, the cell's text takes the view's Text
                    // colour for the group.
                    const QColor text = foreground.isValid() ? foreground.value<QBrush>().color()
                                                             : view->palette().color(group, QPalette::Text);
                    for (const QColor &colour : coloursOf(background.value<QBrush>())) {
                        if (contrast(colour, text) < needed(w))
                            m_unreadable << QStringLiteral("%1: %2: item %3,%4").arg(picture, nameOf(w)).arg(row).arg(column);
                    }
                }
            }
        }

        // Text drawn on whatever lies behind it (a page's fill, a group): the colour most of its
        // pixels have in the picture is that background.
        QPalette::ColorRole textRole = QPalette::NoRole;
        // Only a label with visible text and no pixmap draws text. Its own foreground role is
        // used.
        if (auto *label = qobject_cast<QLabel *>(w)) {
            if (!label->text().trimmed().isEmpty() && label->pixmap(Qt::ReturnByValue).isNull())
                textRole = label->foregroundRole();
        } else if (qobject_cast<QwtScaleWidget *>(w)) {
            textRole = QPalette::Text;
        } else if (qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w)) {
            // Check boxes and radio buttons draw their text in WindowText on whatever lies behind
            // them.
            textRole = QPalette::WindowText;
        }
        if (textRole == QPalette::NoRole)
            continue;
        // The widget's visible part in window coordinates, scaled to picture pixels. Points
        // outside the image are skipped by valid().
        const QRect area = w->visibleRegion().boundingRect().translated(w->mapTo(window(), QPoint(0, 0)));
        const QRect pixels(area.topLeft() * ratio, area.size() * ratio);
        QHash<QRgb, int> counts;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                if (shot.valid(x, y))
                    ++counts[shot.pixel(x, y)];
        // The most frequent colour stands for the background, because text strokes cover fewer
        // pixels than the space around them. Example: 900 dark pixels and 100 white ones give the
        // dark colour. On a tie, the colour met first in hash order stays.
        QRgb most = 0;
        int best = -1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (it.value() > best) {
                best = it.value();
                most = it.key();
            }
        }
        // best stays -1 when no pixel fell inside the image, and then nothing is checked.
        if (best > 0 && contrast(QColor(most), p.color(group, textRole)) < needed(w))
            m_unreadable << QStringLiteral("%1: %2: text %3 on the background %4")
                                .arg(picture, nameOf(w), p.color(group, textRole).name(), QColor(most).name());
    }
}

void TestDarkPalette::everyPageReads()
{
    HTabWidget *tabs = window()->tabWidget();
    clickTab(tabs, 0);
    TabSettings *settings = TabSettings::instance;
    look(settings->holder(), QStringLiteral("dark-settings"));
    // The device-card page opens from the settings page's device tab and is closed with Back
    // before the next tab is shown.
    TestSupport::clickButton(settings->deviceTabs()->widget(0), TabSettings::ButtonDeviceCards);
    QVERIFY(TabDeviceConfig::instance && TabDeviceConfig::instance->isVisible());
    look(TabDeviceConfig::instance->holder(), QStringLiteral("dark-device-cards"));
    TestSupport::clickButton(TabDeviceConfig::instance->filterBar(), TabDeviceConfig::ButtonBack);

    // A run with readings stored: values, the current row, the results.
    clickTab(tabs, 1);
    TabVerification *run = TabVerification::instance;
    QApplication::setActiveWindow(window());
    QTest::mouseClick(run->startButton(), Qt::LeftButton);
    // Waits until the started run enables the next-point button.
    QTRY_VERIFY(run->nextPointButton()->isEnabled());
    // The pressure is settled at each value before next point is pressed, so the table holds
    // readings and a current row.
    for (double pressure : {0.0, 25.1}) {
        QVERIFY(m_station->settle(pressure, true));
        QTest::mouseClick(run->nextPointButton(), Qt::LeftButton);
    }
    look(run->holder(), QStringLiteral("dark-verification"));

    clickTab(tabs, 2);
    // The graph is pictured only after the station reports three readings.
    QVERIFY(m_station->waitForReadings(3));
    look(TabGraph::instance->holder(), QStringLiteral("dark-graph"));
    clickTab(tabs, 3);
    TabQvtSettings *transducer = TabQvtSettings::instance;
    // Each of the transducer page's two nested tabs is pictured, as dark-transducer1 and
    // dark-transducer2.
    for (int nested = 0; nested < 2; ++nested) {
        clickTab(transducer->nestedTabs(), nested);
        look(transducer->holder(), QStringLiteral("dark-transducer%1").arg(nested + 1));
    }


    // The protocol page opens from the run page, so that tab is shown first.
    clickTab(tabs, 1);
    QTest::mouseClick(run->protocolsButton(), Qt::LeftButton);
    TabProtocols *protocols = TabProtocols::instance;
    QVERIFY(protocols && protocols->isVisible());
    look(protocols->holder(), QStringLiteral("dark-protocols"));
    QTest::mouseClick(protocols->button(TabProtocols::ButtonSave), Qt::LeftButton);
    MessageNamePick *dialog = window()->findChild<MessageNamePick *>();
    QVERIFY(dialog && dialog->isVisible());
    look(dialog, QStringLiteral("dark-name-dialog"));
    // The dialog is deleted rather than answered.
    delete dialog;
    auto *message = new MessageBox(QStringLiteral("Преобразователь давления ЦРЗ не отвечает."), 1);
    message->show();
    look(message, QStringLiteral("dark-message"));
    delete message;
    QTest::mouseClick(protocols->button(TabProtocols::ButtonBack), Qt::LeftButton);

    // One a line: the message of a failed check is cut short.
    for (const QString &line : qAsConst(m_unreadable))
        qWarning("%s", qPrintable(line));
    // The failure carries only the count; the lines themselves are in the warnings above.
    QVERIFY2(m_unreadable.isEmpty(), qPrintable(QStringLiteral("%1 do not read").arg(m_unreadable.size())));
}

APPDIR_TEST_MAIN(TestDarkPalette)

#include "tst_darkpalette.moc"
