// Stored readings are never thrown away without a question, in the main window with the simulated
// transducer: START and closing the program ask in the window ("Да"/"Нет") while the table holds
// readings no document has been written from; "Нет" keeps the run and the program as they were;
// a table whose protocol was written, or one without a reading, asks nothing, and neither does a
// close the program makes itself (a signal, the end of the session).
#include "Documents/MessageNamePick.h"
#include "Documents/TabProtocols.h"
#include "Interface/Application.h"
#include "Interface/MainWindow.h"
#include "Interface/Tab/TabVerification.h"
#include "Parameters/ParametrDouble.h"
#include "Parameters/ParametrEnum.h"
#include "Parameters/ParametrInt.h"
#include "Parameters/ParametrPath.h"
#include "Parameters/Settings.h"
#include "Parameters/Units.h"
#include "Devices/TAIR.h"
#include "TestSupport.h"
#include "Verification/Conditions.h"
#include "Verification/Verification.h"
#include "Verification/VrDevice.h"
#include "Verification/VrPointsModel.h"
#include "Widgets/HButton.h"
#include "Widgets/HTabWidget.h"
#include "Widgets/MessageBox.h"
#include "Workstation.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include <cmath>

class TestUnwrittenReadings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void startAsks_data();
    void startAsks();
    void closeAsks_data();
    void closeAsks();
    // Last: the program ends.
    void exitWithoutReadingsAsksNothing();

private:
    MainWindow *window() const { return m_station->window(); }
    TabVerification *runPage() const { return TabVerification::instance; }
    VrPointsModel *model() const { return VrPointsModel::instance; }
    bool running() const { return Verification::instance->state() == 0; }
    // The visible in-window question, null when none is shown.
    MessageBox *question() const;
    // A method-A run of one gauge with readings at its first two points, then СТОП.
    void runTwoPoints();
    void clickStart() { QTest::mouseClick(runPage()->startButton(), Qt::LeftButton); }
    // Writes a protocol through the protocol page, as the operator does.
    void writeProtocol(const QString &name);
    // Presses the question's button of that caption.
    void answer(const QString &caption);
    // The stored readings, row by row.
    QVariantList readings() const;

    std::unique_ptr<TestSupport::Workstation> m_station;
    QTemporaryDir m_protocols;
};

void TestUnwrittenReadings::initTestCase()
{
    QVERIFY(m_protocols.isValid());
    m_station.reset(new TestSupport::Workstation(TestSupport::Workstation::kPaTransducer()));
    QString error;
    QVERIFY2(m_station->start(&error), qPrintable(error));
    QVERIFY(m_station->connectTransducer());
    Settings::instance->protocolPath()->setValue(m_protocols.path());
    Settings::instance->documentSet()->setValue(1);
    TAIR::instance->prUnits->setValue(UnitKPa);
    Verification::instance->prVerificationMode->setValue(0);
    Verification::instance->prMinValue->setValue(0);
    Verification::instance->prMaxValue->setValue(100);
    Verification::instance->prStep->setValue(25);
    Conditions::instance->prVrDeviceCount->setValue(1);
    runPage()->onVrModeChanged();
}

void TestUnwrittenReadings::init()
{
    window()->show();
    window()->tabWidget()->setCurrentWidget(runPage());
    QTRY_VERIFY(runPage()->startButton()->isVisible());
    QApplication::setActiveWindow(window());
    QVERIFY(!question());
}

void TestUnwrittenReadings::cleanup()
{
    // The case that shuts the program down leaves no window behind.
    if (!window())
        return;
    if (running())
        runPage()->processButton(TabVerification::ButtonStop);
    for (MessageBox *box : window()->findChildren<MessageBox *>())
        delete box;
    if (TabProtocols::instance)
        TabProtocols::instance->hide();
}

MessageBox *TestUnwrittenReadings::question() const
{
    for (MessageBox *box : window()->findChildren<MessageBox *>())
        if (box->isVisible() && box->type() == 3)
            return box;
    return nullptr;
}

void TestUnwrittenReadings::runTwoPoints()
{
    clickStart();
    if (question())
        answer(QStringLiteral("Да"));
    QTRY_VERIFY(running());
    for (double pressure : {0.1, 25.1}) {
        QVERIFY(m_station->settle(pressure, true));
        QTest::mouseClick(runPage()->nextPointButton(), Qt::LeftButton);
    }
    QTest::mouseClick(runPage()->startButton(), Qt::LeftButton);
    QVERIFY(!running());
    QCOMPARE(model()->data(model()->index(1, 2)).toDouble(), 25.1);
}

void TestUnwrittenReadings::writeProtocol(const QString &name)
{
    QTest::mouseClick(runPage()->protocolsButton(), Qt::LeftButton);
    TabProtocols *page = TabProtocols::instance;
    QTRY_VERIFY(page && page->isVisible());
    QTest::mouseClick(page->button(TabProtocols::ButtonSave), Qt::LeftButton);
    const auto dialogs = window()->findChildren<MessageNamePick *>();
    QVERIFY(!dialogs.isEmpty());
    MessageNamePick *dialog = dialogs.last();
    QTRY_VERIFY(dialog->isVisible());
    dialog->nameEdit()->setText(name);
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([page]() { return !page->isSaving(); }, 60000));
    QVERIFY(QFile::exists(m_protocols.filePath(name + QStringLiteral(".xlsx"))));
    QTest::mouseClick(page->button(TabProtocols::ButtonBack), Qt::LeftButton);
    QTRY_VERIFY(!page->isVisible());
}

void TestUnwrittenReadings::answer(const QString &caption)
{
    MessageBox *box = question();
    QVERIFY(box);
    for (HButton *button : box->buttons()) {
        if (button->text() == caption) {
            QTest::mouseClick(button, Qt::LeftButton);
            // "Да" acts once the box is gone.
            QTRY_VERIFY(!question());
            QCoreApplication::processEvents();
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no button ") + caption));
}

QVariantList TestUnwrittenReadings::readings() const
{
    QVariantList values;
    for (int row = 0; row < model()->rowCount(); ++row)
        values << model()->data(model()->index(row, 2), Qt::EditRole);
    return values;
}

void TestUnwrittenReadings::startAsks_data()
{
    QTest::addColumn<QString>("table");   // "unwritten", "written" or "no reading"
    QTest::addColumn<QString>("answer");  // the question's button, empty: no question
    QTest::newRow("unwritten readings, Нет") << "unwritten" << "Нет";
    QTest::newRow("unwritten readings, Да") << "unwritten" << "Да";
    QTest::newRow("protocol written") << "written" << QString();
    QTest::newRow("no reading") << "no reading" << QString();
}

void TestUnwrittenReadings::startAsks()
{
    QFETCH(QString, table);
    QFETCH(QString, answer);
    if (table == "no reading") {
        clickStart();
        if (question())
            this->answer(QStringLiteral("Да"));
        QTRY_VERIFY(running());
        QTest::mouseClick(runPage()->startButton(), Qt::LeftButton);
    } else {
        runTwoPoints();
        if (table == "written")
            writeProtocol(QStringLiteral("записан"));
    }
    if (QTest::currentTestFailed())
        return;
    const QVariantList before = readings();
    const QString error = runPage()->errorText(0);

    clickStart();
    if (answer.isEmpty()) {
        QVERIFY(!question());
        QVERIFY(running());
        return;
    }
    // Nothing has changed while the question is open.
    MessageBox *box = question();
    QVERIFY(box);
    QCOMPARE(box->textLabel()->text(), QStringLiteral("В таблице есть показания, по которым не записан документ. "
                                                      "Начать новую поверку? Показания будут удалены."));
    QCOMPARE(box->buttons().size(), 2);
    QCOMPARE(box->buttons().at(0)->text(), QStringLiteral("Да"));
    QCOMPARE(box->buttons().at(1)->text(), QStringLiteral("Нет"));
    QVERIFY(!running());
    QCOMPARE(readings(), before);
    // A second press while it is open asks nothing more.
    runPage()->processButton(TabVerification::ButtonStart);
    QCOMPARE(window()->findChildren<MessageBox *>().size(), 1);

    this->answer(answer);
    if (answer == "Нет") {
        QVERIFY(!running());
        QCOMPARE(readings(), before);
        QCOMPARE(runPage()->errorText(0), error);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(runPage()->startButton()));
    } else {
        QVERIFY(running());
        QCOMPARE(model()->currentRow, 0);
        for (const QVariant &v : readings())
            QCOMPARE(v.toString(), QStringLiteral("-"));
    }
}

void TestUnwrittenReadings::closeAsks_data()
{
    QTest::addColumn<QString>("how");     // "Ctrl+Q", "title bar" or "program"
    QTest::addColumn<bool>("written");    // a protocol written from the readings
    QTest::addColumn<bool>("asked");
    QTest::newRow("Ctrl+Q, unwritten") << "Ctrl+Q" << false << true;
    QTest::newRow("title bar, unwritten") << "title bar" << false << true;
    // A close the program makes (a signal, the session's end) does not wait for an answer.
    QTest::newRow("program's own close, unwritten") << "program" << false << false;
    QTest::newRow("title bar, protocol written") << "title bar" << true << false;
}

void TestUnwrittenReadings::closeAsks()
{
    QFETCH(QString, how);
    QFETCH(bool, written);
    QFETCH(bool, asked);
    runTwoPoints();
    if (written)
        writeProtocol(QStringLiteral("перед выходом"));
    if (QTest::currentTestFailed())
        return;
    const QVariantList before = readings();

    bool closed = false;
    if (how == "Ctrl+Q") {
        QTest::keyClick(window(), Qt::Key_Q, Qt::ControlModifier);
    } else if (how == "title bar") {
        // As the window system delivers the title bar's close.
        closed = window()->windowHandle()->close();
    } else {
        closed = window()->close();
    }
    QVERIFY(!isShutdownDone());
    if (!asked) {
        QVERIFY(!question());
        QVERIFY(closed);
        QVERIFY(!window()->isVisible());
        return;
    }
    QVERIFY(!closed);
    QVERIFY(window()->isVisible());
    MessageBox *box = question();
    QVERIFY(box);
    QCOMPARE(box->textLabel()->text(), QStringLiteral("В таблице есть показания, по которым не записан документ. "
                                                      "Выйти из программы? Показания будут потеряны."));
    QCOMPARE(box->buttons().at(0)->text(), QStringLiteral("Да"));
    QCOMPARE(box->buttons().at(1)->text(), QStringLiteral("Нет"));
    // Asked once, however often the operator closes meanwhile.
    window()->action(MainWindow::ActionExit)->trigger();
    QCOMPARE(window()->findChildren<MessageBox *>().size(), 1);

    answer(QStringLiteral("Нет"));
    QVERIFY(!isShutdownDone());
    QVERIFY(window()->isVisible());
    QCOMPARE(readings(), before);
}

void TestUnwrittenReadings::exitWithoutReadingsAsksNothing()
{
    clickStart();
    if (question())
        answer(QStringLiteral("Да"));
    QTRY_VERIFY(running());
    QTest::mouseClick(runPage()->startButton(), Qt::LeftButton);
    QVERIFY(!model()->hasUnwrittenReadings());
    QTest::keyClick(window(), Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!question());
    QVERIFY(isShutdownDone());
    m_station->closeDown();
}

APPDIR_TEST_MAIN(TestUnwrittenReadings)

#include "tst_unwrittenreadings.moc"
