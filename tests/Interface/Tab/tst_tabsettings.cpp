// The verification settings page in the main window, offscreen, with the simulated transducer:
// connecting from the page, the transducer's identity and settings as the simulator holds them,
// reading and writing the settings, the zero trim, the reactions of the fields, the layouts by
// link and transducer version, the lock during a run, and the ambient conditions read through a
// stand-in exchange library beside the program. Leaves pictures of the page disconnected and
// connected in <build>/screenshots/.
#include "Devices/AirHandler.h"
#include "Devices/HidHandler.h"
#include "Devices/Measure.h"
#include "Devices/QiroTimings.h"
#include "Devices/TAIR.h"
#include "Documents/ExcelSaver.h"
#include "Interface/MainWindow.h"
#include "Interface/Tab/TabQvtSettings.h"
#include "Interface/Tab/TabSettings.h"
#include "Interface/Tab/TabVerification.h"
#include "Modal.h"
#include "Parameters/Dictionary.h"
#include "Parameters/EditField.h"
#include "Parameters/ParametrDouble.h"
#include "Parameters/ParametrEditableEnum.h"
#include "Parameters/ParametrEnum.h"
#include "Parameters/ParametrInt.h"
#include "Parameters/ParametrPath.h"
#include "Parameters/ParametrString.h"
#include "Parameters/PrField.h"
#include "Parameters/Settings.h"
#include "Parameters/Units.h"
#include "QvtSimulator.h"
#include "QvtTransducer.h"
#include "Screenshot.h"
#include "TestSupport.h"
#include "Verification/Conditions.h"
#include "Verification/Verification.h"
#include "Verification/VrDevice.h"
#include "Widgets/HButton.h"
#include "Widgets/HGroupBox.h"
#include "Widgets/HTabWidget.h"
#include "Widgets/MessageBox.h"
#include "Widgets/TabHolderWidget.h"
#include "Workstation.h"
#include "XlsxCheck.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabBar>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <cstring>
#include <pwd.h>
#include <unistd.h>

namespace {

// "command;parameter[;data]" as on the wire, without address and checksum: "37;1E", "38;24;F000".
QStringList ops(const QList<QByteArray> &frames)
{
    QStringList out;
    for (const QByteArray &frame : frames) {
        const QvtTransducer::Request r = QvtTransducer::parseRequest(frame);
        // Each frame goes through QvtTransducer::parseRequest. A frame that fails to parse keeps
        // its raw bytes behind "invalid ", so a malformed request shows up in a failed comparison.
        // The command prints in decimal and the parameter in upper-case hex, so command 37 with
        // parameter 30 gives "37;1E". Only command 38 also gets its data, as upper-case hex of its
        // bytes.
        if (!r.valid)
            out << QStringLiteral("invalid ") + QString::fromLatin1(frame);
        else if (r.command == 0)
            out << QStringLiteral("0");
        else if (r.command == 38)
            out << QStringLiteral("38;%1;%2").arg(QString::number(r.parameter, 16).toUpper(),
                                                 QString::fromLatin1(r.data.toHex().toUpper()));
        else
            out << QStringLiteral("%1;%2").arg(r.command).arg(QString::number(r.parameter, 16).toUpper());
    }
    // The list keeps the order of the requests, so a QCOMPARE against it checks both which
    // requests were sent and their sequence.
    return out;
}

// Copies the float's bytes in the host's memory order and hex-encodes them, the same form command
// 38 data takes in ops; zeroTrimFromPage compares hexOf(-3.0f) against the written coefficient.
QString hexOf(float value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    std::memcpy(bytes.data(), &value, 4);
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// The exact request sequences, in ops form, of a connect and of a settings read. A connect through
// the page, and a write, are each followed by a full read, so tests expect these lists
// concatenated after their own frames.
const QStringList ConnectFrames = {"0", "37;8C", "37;1E", "37;4C", "37;34"};
const QStringList ReadSettingsFrames = {"38;24;F000", "37;E", "37;C", "37;6F", "37;9E", "37;1C"};

}

// The test functions run in declaration order against one workstation started in initTestCase, so
// state carries over. connectFromPage leaves the transducer connected for the tests after it, and
// disconnectedLayout only passes while no connect has happened yet. init resets only the page
// shown, the open messages, the simulator's request log and the finished-task list; each test that
// changes shared parameters either sets them itself or puts them back.
class TestTabSettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void disconnectedLayout();
    void connectFromPage();
    void twoClicksOnConnectRunOne();
    void readSettingsFromPage();
    void writeSettingsFromPage();
    void zeroTrimFromPage();
    void zeroTrimRefused();
    void pressDuringQuestionIgnored();
    void deviceCountEnablesTabs_data();
    void deviceCountEnablesTabs();
    void displayUnitsSuffix();
    void stepRule_data();
    void stepRule();
    void methodDescription();
    void clearThirdDevice();
    void formLockedDuringRun();
    void ambientRead_data();
    void ambientRead();
    void ambientReadAtStartAndStop();
    void serialField_data();
    void serialField();
    void readTakesNoInput();
    void startDuringReadRunsOnce();
    void sharedGroupsComeBack();
    void oldVersionLayout();
    void portSearchAndChoice();
    void portWithoutPermission();
    void simulatorMarked();

private:
    PrField *fieldOf(const HAbstractParametr *parametr) const;
    // Returns the widget inside the field's editor. A field with a single editor uses it whatever
    // the index; otherwise editors().value(index) gives null past the end. A missing field, or an
    // editor of another type, also gives null, so a caller that dereferences the result must ask
    // for the right widget type.
    template <class Editor>
    Editor *editorOf(const HAbstractParametr *parametr, int index = 0) const
    {
        PrField *field = fieldOf(parametr);
        if (!field)
            return nullptr;
        EditField *edit = field->editor() ? field->editor() : field->editors().value(index);
        return edit ? qobject_cast<Editor *>(edit->editor()) : nullptr;
    }
    // Picks the entry of an enumeration field by its item id, as a choice in the list does.
    void choose(const HAbstractParametr *parametr, int id);
    // Types over the editor's text, as the operator would.
    template <class Box>
    void typeInto(Box *box, const QString &text)
    {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
    }
    // The device settings panel, shown where it lives: on the transducer settings page.
    QWidget *panel();
    void clickAndWait(QWidget *in, int id, int task);
    QStringList frames() const { return ops(m_station->simulator()->requests()); }
    void clearFrames() { m_station->simulator()->clearRequests(); }
    // Waits long enough for the worker to take a request, then says whether any task ran.
    QList<int> tasksDuringIdleTurns();
    // Closes the messages shown over the window; returns the text of the last one.
    QString closeMessage();
    // Waits for a message over the window, then closes it.
    QString nextMessage();

    // The serials the stand-in meter was called with since the file was last removed.
    QStringList meterCalls() const;
    QStringList conditionTexts() const;

    QTemporaryDir m_meterDir;
    // The simulator's starting values: connectFromPage expects serial 20231107 and the range
    // "-100..600 кПа" from them. Later changes go through simulator()->updateState.
    QvtTransducerState m_state;
    // Owns the window, the worker and the simulator for the whole case; cleanupTestCase resets it
    // after the timings are restored.
    std::unique_ptr<TestSupport::Workstation> m_station;
    TabSettings *m_page = nullptr;
    // Ids of the AirHandler tasks finished since the last init or explicit clear, appended in the
    // order the worker reports them.
    QList<int> m_finished;
};

void TestTabSettings::initTestCase()
{
    // The stand-in meter library, beside the program where the reader looks for it.
    const QString library = QCoreApplication::applicationDirPath() + QLatin1Char('/')
                          + QFileInfo(QStringLiteral(STANDIN_LIBRARY)).fileName();
    // QFile::copy does not overwrite, so this check fails if a file of that name already sits
    // beside the program.
    QVERIFY(QFile::copy(QStringLiteral(STANDIN_LIBRARY), library));
    QVERIFY(m_meterDir.isValid());
    qputenv("STANDIN_METER_CALLS", QFile::encodeName(m_meterDir.filePath(QStringLiteral("calls"))));
    // Shortens this QiroTimings pause for the whole case; cleanupTestCase calls restoreDefaults to
    // put it back.
    QiroTimings::averagePauseMs = 20;

    m_state.serialNumber = 20231107;
    m_state.unitsCode = 1;   // kPa
    m_state.lowerLimit = -100.0f;
    m_state.upperLimit = 600.0f;
    m_state.averageCount = 7;
    m_state.decimals = 2;
    m_state.unitsLanguage = 1;
    m_state.buzzerLevel = 80;
    m_state.softwareVersion = "QVT 3.01";
    // The reading the simulator reports; zeroTrimFromPage expects the zero coefficient to become
    // -3.0 from it.
    m_state.pressure = 3.0;
    m_station.reset(new TestSupport::Workstation(m_state));
    QString error;
    QVERIFY2(m_station->start(&error), qPrintable(error));
    m_page = TabSettings::instance;
    QVERIFY(m_page);
    // Every finished task id is appended, so tests can tell whether a task ran, how often, and in
    // what order.
    connect(AirHandler::instance, &AirHandler::taskFinished, this, [this](int task) { m_finished << task; });
}

void TestTabSettings::init()
{
    // Each test starts on this page with the link group visible, the window unlocked, no message
    // open and empty request and task logs. frames() and m_finished then reflect only what that
    // test caused.
    m_station->window()->tabWidget()->setCurrentWidget(m_page);
    QTRY_VERIFY(m_page->linkGroup()->isVisible());
    QVERIFY(m_station->waitUntilUnlocked());
    // Messages left by the previous test are deleted without being answered.
    closeMessage();
    clearFrames();
    m_finished.clear();
}

void TestTabSettings::cleanupTestCase()
{
    QiroTimings::restoreDefaults();
    m_station.reset();
}

PrField *TestTabSettings::fieldOf(const HAbstractParametr *parametr) const
{
    // Searches every PrField in the window, including fields moved onto the transducer settings
    // page. It matches the parameter first against the single editor and then against each of the
    // field's editors. The first match in findChildren order wins, and null means no field edits
    // that parameter.
    const QList<PrField *> fields = m_station->window()->findChildren<PrField *>();
    for (PrField *field : fields) {
        if (field->editor() && field->editor()->parametr() == parametr)
            return field;
        for (EditField *edit : field->editors()) {
            if (edit->parametr() == parametr)
                return field;
        }
    }
    return nullptr;
}

void TestTabSettings::choose(const HAbstractParametr *parametr, int id)
{
    auto *box = editorOf<QComboBox>(parametr);
    QVERIFY(box);
    // findData matches the item data, so the id is the enumeration's item id rather than the row;
    // an id that is not listed fails the index check.
    const int index = box->findData(id);
    QVERIFY(index >= 0);
    box->setCurrentIndex(index);
}

QWidget *TestTabSettings::panel()
{
    // The panel belongs to TabSettings but lives on the transducer settings page. Both the main
    // tab and the nested tab must be switched before it can be shown and its buttons clicked.
    QWidget *panel = m_page->deviceSettingsPanel();
    m_station->window()->tabWidget()->setCurrentWidget(TabQvtSettings::instance);
    TabQvtSettings::instance->nestedTabs()->setCurrentWidget(panel);
    // On timeout this only warns and still returns the panel, leaving the caller's own checks to
    // report the failure.
    if (!QTest::qWaitFor([panel]() { return panel->isVisible(); }, TestSupport::Workstation::LongWaitMs))
        qWarning("the device settings panel was not shown");
    return panel;
}

void TestTabSettings::clickAndWait(QWidget *in, int id, int task)
{
    // The button must exist and be enabled before the click. Afterwards the helper waits first for
    // the named task to finish and then for the window to unlock, so the next step never meets a
    // locked form.
    HButton *b = TestSupport::buttonOf(in, id);
    QVERIFY(b);
    QVERIFY(b->isEnabled());
    QTest::mouseClick(b, Qt::LeftButton);
    QVERIFY(m_station->waitForTask(task));
    QVERIFY(m_station->waitUntilUnlocked());
}

QList<int> TestTabSettings::tasksDuringIdleTurns()
{
    // A request is taken after the task in hand, an idle turn of 0.1 s: ten of them pass.
    QTest::qWait(10 * QiroTimings::idleSleepMs + 500);
    // Returns m_finished itself, which holds every task finished since the last clear, including
    // any that finished before the wait.
    return m_finished;
}

QString TestTabSettings::closeMessage()
{
    QString text;
    // Every MessageBox in the window is deleted rather than answered. With several open, the text
    // returned is that of the last one in findChildren order; an empty string means none was open.
    const QList<MessageBox *> boxes = m_station->window()->findChildren<MessageBox *>();
    for (MessageBox *box : boxes) {
        text = box->textLabel()->text();
        delete box;
    }
    return text;
}

QString TestTabSettings::nextMessage()
{
    // Polls for up to LongWaitMs; an empty result means no message appeared in that time.
    if (!QTest::qWaitFor([this]() { return !m_station->window()->findChildren<MessageBox *>().isEmpty(); },
                         TestSupport::Workstation::LongWaitMs))
        return QString();
    return closeMessage();
}

void TestTabSettings::disconnectedLayout()
{
    // Runs before any connect, so only the link group of the page may be visible.
    QVERIFY(!TAIR::instance->isConnected());
    QVERIFY(m_page->linkGroup()->isVisible());
    // The device settings panel has moved to the transducer settings page.
    QVERIFY(TabQvtSettings::instance->nestedTabs()->isAncestorOf(m_page->deviceSettingsPanel()));
    for (QWidget *hidden : std::initializer_list<QWidget *>{
             m_page->infoGroup(), m_page->conditionsGroup(), m_page->conductGroup(), m_page->devicesGroup(),
             m_page->methodGroup(), m_page->parametersGroup(), m_page->noteLabel()})
        QVERIFY(!hidden->isVisible());

    // The port search of start-up found the simulator's port and chose it (the last one).
    auto *ports = qobject_cast<QComboBox *>(m_page->portField()->editor()->editor());
    QVERIFY(ports);
    QCOMPARE(m_page->portField()->caption()->text(), QStringLiteral("COM порт:"));
    QCOMPARE(ports->currentText(), m_station->simulator()->portName());
    QCOMPARE(ports->currentIndex(), ports->count() - 1);

    qInfo("screenshot: %s",
          qPrintable(TestSupport::saveScreenshot(m_station->window(), QStringLiteral("settings_disconnected"))));
}

void TestTabSettings::connectFromPage()
{
    // A connect runs the connect task and then a settings read, so waiting for the read covers
    // both.
    clickAndWait(m_page->linkGroup(), TabSettings::ButtonConnect, AirHandler::TaskReadSettings);
    QVERIFY(TAIR::instance->isConnected());
    // The request log holds the connect's frames followed directly by the read's, with nothing in
    // between.
    QCOMPARE(frames(), ConnectFrames + ReadSettingsFrames);

    for (QWidget *shown : std::initializer_list<QWidget *>{
             m_page->linkGroup(), m_page->infoGroup(), m_page->conditionsGroup(), m_page->conductGroup(),
             m_page->devicesGroup(), m_page->methodGroup(), m_page->parametersGroup(), m_page->noteLabel()})
        QTRY_VERIFY(shown->isVisible());

    // The identity, range and settings as the simulator holds them.
    TAIR *tair = TAIR::instance;
    QCOMPARE(editorOf<QComboBox>(tair->prDeviceType)->currentText(), QStringLiteral("ЦРЗ-72"));
    QCOMPARE(editorOf<QLineEdit>(tair->prSerialNumber)->text(), QStringLiteral("20231107"));
    // The range text comes from the simulator's limits and the kPa units set in initTestCase.
    QCOMPARE(editorOf<QLineEdit>(tair->prRange)->text(), QStringLiteral("-100..600 кПа"));
    QCOMPARE(editorOf<QComboBox>(tair->prQvtModel)->currentText(), QStringLiteral("ZKX"));
    // With a range that matches one model, only that model is offered; oldVersionLayout shows the
    // whole list when no model fits.
    QCOMPARE(editorOf<QComboBox>(tair->prQvtModel)->count(), 1);
    QCOMPARE(editorOf<QLineEdit>(tair->prSoftwareVersion)->text(), QStringLiteral("QVT 3.01"));
    QCOMPARE(editorOf<QSpinBox>(tair->prAverageCount)->value(), 7);
    QCOMPARE(editorOf<QSpinBox>(tair->prDeviceDecimals)->value(), 2);
    QCOMPARE(editorOf<QSpinBox>(tair->prBuzzerLevel)->value(), 80);
    QCOMPARE(editorOf<QComboBox>(tair->prUnitsLanguage)->currentText(), QStringLiteral("Русский"));

    // A new-version transducer: read-only identity, no hand-entered units or limits.
    QVERIFY(!fieldOf(tair->prSerialNumber)->isEnabled());
    // Identity fields read from the transducer are locked, while the owner stays editable.
    QVERIFY(!fieldOf(tair->prSoftwareVersion)->isEnabled());
    QVERIFY(!fieldOf(tair->prRange)->isEnabled());
    QVERIFY(fieldOf(tair->prOwner)->isEnabled());
    for (const HAbstractParametr *hidden : std::initializer_list<const HAbstractParametr *>{
             tair->prDeviceUnits, tair->prMin, tair->prMax})
        QVERIFY(fieldOf(hidden)->isHidden());

    qInfo("screenshot: %s",
          qPrintable(TestSupport::saveScreenshot(m_station->window(), QStringLiteral("settings_connected"))));
    // The whole page, as far as it scrolls.
    qInfo("screenshot: %s",
          qPrintable(TestSupport::saveScreenshot(m_page->holder(), QStringLiteral("settings_connected_whole"))));
}

// The window is locked as soon as the connect is asked for: a second click before the worker
// takes it runs no second connect (nor a second settings read and settings file).
void TestTabSettings::twoClicksOnConnectRunOne()
{
    HButton *connectButton = TestSupport::buttonOf(m_page->linkGroup(), TabSettings::ButtonConnect);
    QVERIFY(connectButton && connectButton->isEnabled());
    // connectedCount is compared against its value here, since earlier tests have already
    // connected.
    const int connects = m_station->connectedCount();
    QTest::mouseClick(connectButton, Qt::LeftButton);
    // The lock must be in place as soon as the first click returns, before the worker has taken
    // the request.
    QVERIFY(!m_station->window()->isEnabled());
    // This second click lands on a disabled window and must queue nothing.
    QTest::mouseClick(connectButton, Qt::LeftButton);
    QVERIFY(m_station->waitForTask(AirHandler::TaskReadSettings));
    QVERIFY(m_station->waitUntilUnlocked());

    // Once the idle turns have passed, exactly one connect and one read are recorded, in that
    // order.
    QCOMPARE(tasksDuringIdleTurns(), QList<int>({AirHandler::TaskConnect, AirHandler::TaskReadSettings}));
    QCOMPARE(frames(), ConnectFrames + ReadSettingsFrames);
    QCOMPARE(m_station->connectedCount(), connects + 1);
    QVERIFY(TAIR::instance->isConnected());
}

void TestTabSettings::readSettingsFromPage()
{
    // Changing the values the simulator holds shows that the read takes them from the device, not
    // from what the page already had.
    m_station->simulator()->updateState([](QvtTransducerState &s) {
        s.averageCount = 9;
        s.buzzerLevel = 55;
        s.softwareVersion = "QVT 3.02";
    });
    // The read button lives on the device settings panel, so it is reached through panel().
    clickAndWait(panel(), TabSettings::ButtonReadSettings, AirHandler::TaskReadSettings);
    QCOMPARE(frames(), ReadSettingsFrames);
    TAIR *tair = TAIR::instance;
    QCOMPARE(editorOf<QSpinBox>(tair->prAverageCount)->value(), 9);
    QCOMPARE(editorOf<QSpinBox>(tair->prBuzzerLevel)->value(), 55);
    QCOMPARE(editorOf<QLineEdit>(tair->prSoftwareVersion)->text(), QStringLiteral("QVT 3.02"));
}

void TestTabSettings::writeSettingsFromPage()
{
    TAIR *tair = TAIR::instance;
    // typeInto goes through the spin boxes, so the parameters are updated by the editors as they
    // would be by typing; the check on prAverageCount confirms this before the write.
    typeInto(editorOf<QSpinBox>(tair->prAverageCount), QStringLiteral("15"));
    typeInto(editorOf<QSpinBox>(tair->prDeviceDecimals), QStringLiteral("1"));
    typeInto(editorOf<QSpinBox>(tair->prBuzzerLevel), QStringLiteral("100"));
    choose(tair->prUnitsLanguage, 0);
    QCOMPARE(tair->prAverageCount->value(), 15);

    clickAndWait(panel(), TabSettings::ButtonWriteSettings, AirHandler::TaskWriteSettings);
    // One write per setting, each carrying the typed value as hex (15 as 0F, 100 as 64), followed
    // by the full settings read that ends every write.
    QCOMPARE(frames(), QStringList({"38;E;0F", "38;C;01", "38;6F;00", "38;9E;64"}) + ReadSettingsFrames);
    const QvtTransducerState s = m_station->simulator()->state();
    QCOMPARE(int(s.averageCount), 15);
    QCOMPARE(int(s.decimals), 1);
    QCOMPARE(int(s.unitsLanguage), 0);
    QCOMPARE(int(s.buzzerLevel), 100);
    // What the transducer took is shown.
    QCOMPARE(editorOf<QSpinBox>(tair->prAverageCount)->value(), 15);
    // Language id 0, chosen above, reads back as English.
    QCOMPARE(editorOf<QComboBox>(tair->prUnitsLanguage)->currentText(), QStringLiteral("English"));
}

void TestTabSettings::zeroTrimFromPage()
{
    QString question;
    QStringList answers;
    // The handler sees the confirmation before it blocks. It records the text and the button
    // labels, then accepts so the trim goes ahead.
    TestSupport::handleNextModal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return;
        question = box->text();
        for (QAbstractButton *b : box->buttons())
            answers << b->text();
        TestSupport::clickButtonOfRole(box, QMessageBox::AcceptRole);
    });
    clickAndWait(panel(), TabSettings::ButtonZeroTrim, AirHandler::TaskZeroTrim);
    QCOMPARE(question, QStringLiteral("Установить ноль ЦРЗ?"));
    QCOMPARE(answers.size(), 2);
    QVERIFY(answers.contains(QStringLiteral("Установить")) && answers.contains(QStringLiteral("Отмена")));

    // The mean of five readings (3 kPa) taken off the zero coefficient.
    QStringList expected{"37;22"};
    for (int i = 0; i < 5; ++i)
        expected << "37;2";
    // Both writes carry the same value as float bytes from hexOf, the negated mean of the five
    // readings.
    expected << "38;38;" + hexOf(-3.0f) << "38;22;" + hexOf(-3.0f);
    QCOMPARE(frames(), expected);
    QCOMPARE(m_station->simulator()->state().zeroCoefficient, -3.0f);
    // The success message comes after the task; nextMessage waits for it and closes it.
    QCOMPARE(nextMessage(), QStringLiteral("Подстройка нуля успешно завершена!"));
}

void TestTabSettings::zeroTrimRefused()
{
    bool asked = false;
    TestSupport::handleNextModal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return;
        asked = true;
        // Rejecting the question must end the action before any task is queued.
        TestSupport::clickButtonOfRole(box, QMessageBox::RejectRole);
    });
    // A plain click rather than clickAndWait, because no task is expected and there would be
    // nothing to wait for.
    QTest::mouseClick(TestSupport::buttonOf(panel(), TabSettings::ButtonZeroTrim), Qt::LeftButton);
    QVERIFY(asked);
    // tasksDuringIdleTurns waits long enough for a queued request to be taken, so an empty list
    // means nothing was queued.
    QVERIFY(tasksDuringIdleTurns().isEmpty());
    QVERIFY(frames().isEmpty());
}

void TestTabSettings::pressDuringQuestionIgnored()
{
    bool asked = false;
    TestSupport::handleNextModal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return;
        asked = true;
        // Presses that reach the page while it waits for the answer, as from the run page's
        // zero-trim button: neither asks again nor requests anything.
        TestSupport::buttonOf(m_page->linkGroup(), TabSettings::ButtonConnect)->click();
        // A connect click, a raw press and a zero-trim request all arrive while the question is
        // open. The question must stay the active modal, so none of them opened a dialog of its
        // own.
        m_page->onButtonPressed();
        m_page->processButton(TabSettings::ButtonZeroTrim);
        QCOMPARE(QApplication::activeModalWidget(), box);
        box->reject();
    });
    QTest::mouseClick(TestSupport::buttonOf(panel(), TabSettings::ButtonZeroTrim), Qt::LeftButton);
    QVERIFY(asked);
    QVERIFY(tasksDuringIdleTurns().isEmpty());
    QVERIFY(frames().isEmpty());

    // The page hears its buttons again.
    clickAndWait(panel(), TabSettings::ButtonReadSettings, AirHandler::TaskReadSettings);
    // After the rejected question the page must handle its buttons again; a settings read that
    // sends the usual frames confirms it.
    QCOMPARE(frames(), ReadSettingsFrames);
}

void TestTabSettings::deviceCountEnablesTabs_data()
{
    QTest::addColumn<int>("count");
    // Rows run in this order on shared state, so the count goes down, up and down again, and each
    // row starts from the previous row's count. For example, going from 4 to 3 must disable tab 3
    // alone.
    for (int count : {2, 1, 4, 3})
        QTest::addRow("%d devices", count) << count;
}

void TestTabSettings::deviceCountEnablesTabs()
{
    QFETCH(int, count);
    choose(Conditions::instance->prVrDeviceCount, count);
    QCOMPARE(Conditions::instance->prVrDeviceCount->value(), count);
    // Tabs below the count are enabled and all the rest disabled, checked for every tab the page
    // has.
    for (int i = 0; i < TabSettings::DeviceCount; ++i)
        QCOMPARE(m_page->deviceTabs()->isTabEnabled(i), i < count);
}

void TestTabSettings::displayUnitsSuffix()
{
    // Each units choice must emit etalonUnitsChanged exactly once; the spy counts across both
    // changes.
    QSignalSpy unitsChanged(Measure::instance, &Measure::etalonUnitsChanged);
    choose(TAIR::instance->prUnits, UnitMPa);
    QCOMPARE(unitsChanged.count(), 1);
    QCOMPARE(TAIR::instance->prUnits->value(), int(UnitMPa));
    QCOMPARE(m_page->rangeField()->caption()->text(), QStringLiteral("Диапазон показаний, МПа"));
    QCOMPARE(m_page->stepField()->caption()->text(), QStringLiteral("Шаг значений, МПа"));

    // A second change replaces the ending.
    choose(TAIR::instance->prUnits, UnitKgfCm2);
    QCOMPARE(unitsChanged.count(), 2);
    QCOMPARE(m_page->rangeField()->caption()->text(), QStringLiteral("Диапазон показаний, кгс/см²"));
    QCOMPARE(m_page->stepField()->caption()->text(), QStringLiteral("Шаг значений, кгс/см²"));
    // Back on kPa, and the caption ending follows once more.
    choose(TAIR::instance->prUnits, UnitKPa);
    QCOMPARE(m_page->rangeField()->caption()->text(), QStringLiteral("Диапазон показаний, кПа"));
}

void TestTabSettings::stepRule_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<QString>("edited");
    QTest::addColumn<double>("step");

    // Interval 0..100 entered below; class 1,5-1-1,5 gives four intervals, class 1 seven; the
    // scale division rounds the step up to its next multiple.
    QTest::newRow("class, automatic") << true << "class" << 15.0;
    // Range 0..70 over the four intervals of class 1,5-1-1,5 gives 17.5, rounded up to 18.
    QTest::newRow("range, automatic") << true << "range" << 18.0;
    // Division 4: 100 / 4 is 25, raised to the next multiple of 4, which is 28.
    QTest::newRow("scale division, automatic") << true << "division" << 28.0;
    // Typed by hand, the step stays at 33 whichever field is edited.
    QTest::newRow("class, by hand") << false << "class" << 33.0;
    QTest::newRow("range, by hand") << false << "range" << 33.0;
    QTest::newRow("scale division, by hand") << false << "division" << 33.0;
}

void TestTabSettings::stepRule()
{
    QFETCH(bool, automatic);
    QFETCH(QString, edited);
    QFETCH(double, step);

    Verification *verification = Verification::instance;
    Conditions *conditions = Conditions::instance;
    // Automatic stepping is switched off first, so the step field is editable and every row starts
    // from a typed 33.
    choose(verification->prAutoStepCompute, 0);
    QVERIFY(m_page->stepField()->isEnabled());
    conditions->prConditionsVrClassTpye->setText(QStringLiteral("1,5-1-1,5"));
    // setText changes only the parameter, so the page is told of the class change through
    // applyFieldChange.
    m_page->applyFieldChange(TabSettings::FieldAccuracyClass);
    conditions->prIndicatorStep->setValue(1);
    verification->prMinValue->setValue(0);
    verification->prMaxValue->setValue(100);
    // Values set directly on the parameters reach their editors only after this refresh.
    m_page->refreshAllFields();
    typeInto(editorOf<QDoubleSpinBox>(verification->prStep), QStringLiteral("33"));
    QCOMPARE(verification->prStep->value(), 33.0);

    choose(verification->prAutoStepCompute, automatic ? 1 : 0);
    QCOMPARE(m_page->stepField()->isEnabled(), !automatic);
    // Switched on, the step follows at once: 100 / 4.
    QCOMPARE(verification->prStep->value(), automatic ? 25.0 : 33.0);

    if (edited == QLatin1String("class")) {
        auto *box = editorOf<QComboBox>(conditions->prConditionsVrClassTpye);
        // The class editor is an editable combo box: its line-edit text is replaced with "1" and
        // Return commits it, after which zone1 must be 1.0.
        box->setFocus();
        box->lineEdit()->selectAll();
        QTest::keyClicks(box, QStringLiteral("1"));
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(conditions->zone1, 1.0);
    } else if (edited == QLatin1String("range")) {
        // The range field has two editors, and index 1 is the one bound to prMaxValue.
        typeInto(editorOf<QDoubleSpinBox>(verification->prMaxValue, 1), QStringLiteral("70"));
        QCOMPARE(verification->prMaxValue->value(), 70.0);
    } else {
        typeInto(editorOf<QDoubleSpinBox>(conditions->prIndicatorStep), QStringLiteral("4"));
        QCOMPARE(conditions->prIndicatorStep->value(), 4.0);
    }
    QCOMPARE(verification->prStep->value(), step);
    // Both the parameter and its spin box must show the new step.
    QCOMPARE(editorOf<QDoubleSpinBox>(verification->prStep)->value(), step);
    // Automatic stepping is left off, so the next row begins from the same state.
    choose(verification->prAutoStepCompute, 0);
}

void TestTabSettings::methodDescription()
{
    QLabel *description = m_page->methodDescription();
    QVERIFY(description->wordWrap());
    choose(Conditions::instance->prVrDeviceCount, 2);
    choose(Verification::instance->prVerificationMode, 1);
    // Count 2 with mode 1 shows the method B text from the dictionary.
    QCOMPARE(description->text(), Dictionary::instance->methodBDescription);

    // Back to A: the device tabs follow the count again.
    m_page->deviceTabs()->setTabEnabled(3, true);
    // Tab 3 was forced on just above; switching back to A must derive the tabs from the count of 2
    // again, turning tab 3 off.
    choose(Verification::instance->prVerificationMode, 0);
    QCOMPARE(description->text(), Dictionary::instance->methodADescription);
    QVERIFY(m_page->deviceTabs()->isTabEnabled(1));
    QVERIFY(!m_page->deviceTabs()->isTabEnabled(3));
}

void TestTabSettings::clearThirdDevice()
{
    choose(Conditions::instance->prVrDeviceCount, 4);
    QTabBar *bar = m_page->deviceTabs()->tabBar();
    // The third tab is opened by a real click on its tab rectangle, so currentDevice follows the
    // tab bar.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(2).center());
    QCOMPARE(m_page->deviceTabs()->currentIndex(), 2);
    QCOMPARE(bar->tabText(2), QStringLiteral("Прибор №3"));

    QList<VrDevice *> devices = Conditions::instance->vrDevices;
    VrDevice *third = devices.at(2);
    QCOMPARE(m_page->currentDevice(), third);
    for (ParametrString *text : {third->prName, third->prSerial, third->prOwner, third->prDevType, third->prDevInv,
                                 third->prYear, third->prAmbiant, third->prNotes, third->prVrDocumentVr,
                                 third->prVrDocumentCl, third->prSignalType})
        text->setValue(QStringLiteral("текст"));
    third->prIntervalMin->setValue(-1);
    third->prIntervalMax->setValue(10);
    third->prDevUnits->setValue(UnitBar);
    for (ParametrEnum *choice : {third->prVrOrder, third->prCheckSystemGr, third->prCheckUsage, third->prCheckRSolid,
                                 third->prCheckR})
        choice->setValue(1);
    // A value on the second device must survive the clearing of the third.
    devices.at(1)->prSerial->setValue(QStringLiteral("второй"));
    // Pushes the values set directly on the parameters into their editors before the clear.
    m_page->refreshAllFields();

    QWidget *tab = m_page->deviceTabs()->currentWidget();
    QTest::mouseClick(TestSupport::buttonOf(tab, TabSettings::ButtonClearDevice), Qt::LeftButton);

    // Clearing resets the name to its numbered default, empties the identity text, and zeroes the
    // interval and the units. The documents, the signal type and every check choice are kept.
    QCOMPARE(third->prName->value(), QStringLiteral("Прибор 3"));
    for (ParametrString *text : {third->prSerial, third->prOwner, third->prDevType, third->prDevInv, third->prYear,
                                 third->prAmbiant, third->prNotes})
        QVERIFY(text->value().isEmpty());
    QCOMPARE(third->prIntervalMin->value(), 0.0);
    QCOMPARE(third->prIntervalMax->value(), 0.0);
    QCOMPARE(third->prDevUnits->value(), 0);
    for (ParametrString *kept : {third->prVrDocumentVr, third->prVrDocumentCl, third->prSignalType})
        QCOMPARE(kept->value(), QStringLiteral("текст"));
    for (ParametrEnum *kept : {third->prVrOrder, third->prCheckSystemGr, third->prCheckUsage, third->prCheckRSolid,
                               third->prCheckR})
        QCOMPARE(kept->value(), 1);
    QCOMPARE(devices.at(1)->prSerial->value(), QStringLiteral("второй"));

    // The editors show it at once.
    QCOMPARE(editorOf<QLineEdit>(third->prName)->text(), QStringLiteral("Прибор 3"));
    // The editors are updated by the clear itself, with no refresh called.
    QVERIFY(editorOf<QLineEdit>(third->prSerial)->text().isEmpty());
    QVERIFY(editorOf<QTextEdit>(third->prNotes)->toPlainText().isEmpty());
    QCOMPARE(editorOf<QComboBox>(third->prCheckR)->currentData().toInt(), 1);

    // The device-card button stands beside it.
    QVERIFY(TestSupport::buttonOf(tab, TabSettings::ButtonDeviceCards));
    QCOMPARE(TestSupport::buttonOf(tab, TabSettings::ButtonDeviceCards)->text(),
             QStringLiteral("Сохранение/загрузка\nконфигурации прибора"));
}

void TestTabSettings::formLockedDuringRun()
{
    // Reading the conditions on state changes is off, so setState makes no meter call here.
    Conditions::instance->prReadConditions->setValue(0);
    const QList<QWidget *> form{m_page->infoGroup(),    m_page->conditionsGroup(), m_page->conductGroup(),
                                m_page->devicesGroup(), m_page->methodGroup(),     m_page->parametersGroup(),
                                m_page->deviceSettingsPanel()};
    // State 0 is the running state, as startDuringReadRunsOnce finds after START. The whole form,
    // including the device panel, must be disabled while the link group stays usable.
    Verification::instance->setState(0);
    for (QWidget *w : form)
        QVERIFY(!w->isEnabled());
    QVERIFY(m_page->linkGroup()->isEnabled());
    Verification::instance->setState(1);
    for (QWidget *w : form)
        QVERIFY(w->isEnabled());
}

void TestTabSettings::ambientRead_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("shown");
    const QStringList none{"-", "-", "-"};
    // The stand-in answers the meter 00004841 only, by default 21.5 °C, 45.25 %, 760 mm Hg.
    QTest::newRow("meter found") << "4841" << QByteArray() << QStringList({"22", "45", "760"});
    QTest::newRow("no such meter") << "12345678" << QByteArray() << none;
    // What is no number, or no condition the air can have, is a failed read.
    QTest::newRow("not a number") << "4841" << QByteArray("nan 45 760") << none;
    QTest::newRow("infinite") << "4841" << QByteArray("20 inf 760") << none;
    QTest::newRow("minus infinite") << "4841" << QByteArray("20 45 -inf") << none;
    // 3e38 mm Hg at about 133.3 Pa each is above the float maximum of about 3.4e38.
    QTest::newRow("pressure beyond a float in Pa") << "4841" << QByteArray("20 45 3e38") << none;
    QTest::newRow("huge temperature") << "4841" << QByteArray("1e30 45 760") << none;
    QTest::newRow("humidity above 100") << "4841" << QByteArray("20 150 760") << none;
    QTest::newRow("humidity below 0") << "4841" << QByteArray("20 -5 760") << none;
    QTest::newRow("no pressure") << "4841" << QByteArray("20 45 0") << none;
    QTest::newRow("negative pressure") << "4841" << QByteArray("20 45 -760") << none;
    // Zero has no sign.
    QTest::newRow("just below zero") << "4841" << QByteArray("-0.3 45 760") << QStringList({"0", "45", "760"});
    QTest::newRow("negative denormal") << "4841" << QByteArray("-1e-40 45 760") << QStringList({"0", "45", "760"});
}

void TestTabSettings::ambientRead()
{
    QFETCH(QString, serial);
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, shown);
    Conditions *conditions = Conditions::instance;
    // Old values are set first, so a failed read visibly replaces them with "-" instead of leaving
    // them in place.
    for (ParametrString *value : {conditions->prTemperature, conditions->prHumidity, conditions->prPressure})
        value->setValue(QStringLiteral("старое"));
    // The serial is typed into its editor, so the field's input rules apply to it.
    typeInto(editorOf<QLineEdit>(HidHandler::instance->serial()), serial);
    QCOMPARE(HidHandler::instance->serial()->value(), serial);
    if (!answer.isEmpty())
        qputenv("STANDIN_METER_ANSWER", answer);
    else
        qunsetenv("STANDIN_METER_ANSWER");

    QTest::mouseClick(TestSupport::buttonOf(m_page->conditionsGroup(), TabSettings::ButtonReadConditions), Qt::LeftButton);
    // The read runs with the window locked, so unlocking marks its end.
    QTRY_VERIFY(m_station->waitUntilUnlocked());
    // Unset right after the read, so later rows and tests get the default answer.
    qunsetenv("STANDIN_METER_ANSWER");
    QCOMPARE(QStringList({conditions->prTemperature->value(), conditions->prHumidity->value(),
                          conditions->prPressure->value()}),
             shown);
    QCOMPARE(QStringList({editorOf<QLineEdit>(conditions->prTemperature)->text(),
                          editorOf<QLineEdit>(conditions->prHumidity)->text(),
                          editorOf<QLineEdit>(conditions->prPressure)->text()}),
             shown);

    // The certificate prints what the page shows.
    QTemporaryDir protocols;
    QVERIFY(protocols.isValid());
    Settings::instance->protocolPath()->setValue(protocols.path());
    // The protocol goes into a temporary directory set as protocolPath; the file read back is
    // conditions.xlsx.
    QVERIFY2(ExcelSaver::instance->makeProtocol(QStringLiteral("conditions")),
             qPrintable(ExcelSaver::instance->lastError()));
    const QJsonObject dump = XlsxCheck::dump(protocols.filePath(QStringLiteral("conditions.xlsx")));
    QVERIFY(!dump.isEmpty());
    const QString full = QStringLiteral("температура %1 °C").arg(shown.at(0));
    int found = 0;
    for (const QJsonValue &name : dump.value(QStringLiteral("sheets")).toArray()) {
        const QJsonObject cells = XlsxCheck::cells(dump, name.toString());
        for (auto cell = cells.begin(); cell != cells.end(); ++cell) {
            const QString text = cell.value().toObject().value(QStringLiteral("v")).toVariant().toString();
            // No cell may hold nan or inf as a word, or a minus zero. "-0" and "-0,00" are
            // rejected, but "-0,5" passes, because the lookahead allows a nonzero digit after the
            // zero.
            QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("\\bnan\\b|\\binf\\b|(?<!\\w)-0(?![,.]?\\d*[1-9])"),
                                                       QRegularExpression::CaseInsensitiveOption)),
                     qPrintable(cell.key() + QStringLiteral(": ") + text));
            // found counts the cells holding the temperature sentence with the shown value, for
            // example "температура 22 °C", or "температура - °C" after a failed read.
            found += text.contains(full);
        }
    }
    QVERIFY2(found > 0, qPrintable(full));
}

void TestTabSettings::ambientReadAtStartAndStop()
{
    Conditions *conditions = Conditions::instance;
    auto shown = [this, conditions]() {
        return QStringList({editorOf<QLineEdit>(conditions->prTemperature)->text(),
                            editorOf<QLineEdit>(conditions->prHumidity)->text(),
                            editorOf<QLineEdit>(conditions->prPressure)->text()});
    };
    ParametrString *serial = HidHandler::instance->serial();
    const QStringList old{"старое", "старое", "старое"};
    auto setOld = [&]() {
        for (ParametrString *value : {conditions->prTemperature, conditions->prHumidity, conditions->prPressure})
            value->setValue(old.first());
        m_page->refreshAllFields();
    };

    // With choice 1, each state change reads the meter, both at the start of a run (0) and at its
    // stop (1).
    choose(conditions->prReadConditions, 1);
    setOld();
    serial->setValue(QStringLiteral("4841"));
    // Starting the run reads the meter that is present and replaces the old values.
    Verification::instance->setState(0);
    QCOMPARE(shown(), QStringList({"22", "45", "760"}));
    // The meter is gone when the run ends: the run keeps the conditions read at its start.
    serial->setValue(QStringLiteral("12345678"));
    // The stop read fails with the unknown serial, yet the values read at the start remain.
    Verification::instance->setState(1);
    QCOMPARE(shown(), QStringList({"22", "45", "760"}));
    // Gone at the start: nothing is known of the conditions of this run.
    Verification::instance->setState(0);
    // A failed read at the start shows "-" in all three fields.
    QCOMPARE(shown(), QStringList({"-", "-", "-"}));
    serial->setValue(QStringLiteral("4841"));
    Verification::instance->setState(1);
    QCOMPARE(shown(), QStringList({"22", "45", "760"}));

    // Read by hand only: a run reads nothing.
    choose(conditions->prReadConditions, 0);
    setOld();
    Verification::instance->setState(0);
    Verification::instance->setState(1);
    QCOMPARE(shown(), old);
}

QStringList TestTabSettings::meterCalls() const
{
    QFile file(m_meterDir.filePath(QStringLiteral("calls")));
    // A missing file means no call since the last removal, so the result is an empty list.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList TestTabSettings::conditionTexts() const
{
    const Conditions *conditions = Conditions::instance;
    return {editorOf<QLineEdit>(conditions->prTemperature)->text(), editorOf<QLineEdit>(conditions->prHumidity)->text(),
            editorOf<QLineEdit>(conditions->prPressure)->text()};
}

void TestTabSettings::serialField_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("digits") << "4841" << "4841" << QStringList{"00004841"};
    QTest::newRow("no blank") << " 4841" << "4841" << QStringList{"00004841"};
    // The blank and the Cyrillic letter never enter the field's text; only the digits remain.
    QTest::newRow("no Cyrillic") << "Ж4841" << "4841" << QStringList{"00004841"};
    // Only eight characters are kept, and the ninth digit is refused as it is typed.
    QTest::newRow("eight at most") << "123456789" << "12345678" << QStringList{"12345678"};
    // An empty serial makes no meter call and shows "-" in all three fields.
    QTest::newRow("empty reads nothing") << "" << "" << QStringList();
}

void TestTabSettings::serialField()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(QStringList, sent);
    auto *edit = editorOf<QLineEdit>(HidHandler::instance->serial());
    edit->setFocus();
    edit->selectAll();
    // selectAll followed by Delete empties the field through the editor, so the typing below goes
    // through its input rules from an empty text.
    QTest::keyClick(edit, Qt::Key_Delete);
    // ASCII characters go in as key clicks; any other character goes in as a key event with
    // Key_unknown and the character as its text.
    for (const QChar c : typed) {
        // A Cyrillic letter as a Russian layout gives it.
        if (c.unicode() < 128)
            QTest::keyClick(edit, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    QCOMPARE(edit->text(), kept);
    QCOMPARE(HidHandler::instance->serial()->value(), kept);

    // Removing the log before the click limits meterCalls to this read alone.
    QFile::remove(m_meterDir.filePath(QStringLiteral("calls")));
    QTest::mouseClick(TestSupport::buttonOf(m_page->conditionsGroup(), TabSettings::ButtonReadConditions), Qt::LeftButton);
    QVERIFY(m_station->waitUntilUnlocked());
    QCOMPARE(meterCalls(), sent);
    if (kept.isEmpty())
        QCOMPARE(conditionTexts(), QStringList({"-", "-", "-"}));
}

void TestTabSettings::readTakesNoInput()
{
    Conditions *conditions = Conditions::instance;
    HidHandler::instance->serial()->setValue(QStringLiteral("4841"));
    QFile::remove(m_meterDir.filePath(QStringLiteral("calls")));
    qputenv("STANDIN_METER_DELAY_MS", "1500");
    HButton *read = TestSupport::buttonOf(m_page->conditionsGroup(), TabSettings::ButtonReadConditions);
    auto *temperature = editorOf<QLineEdit>(conditions->prTemperature);

    auto *serialEdit = editorOf<QLineEdit>(HidHandler::instance->serial());
    m_station->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_station->window()));
    serialEdit->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), serialEdit);
    // If the button takes focus on a click, the focus should end on it; otherwise the serial edit
    // keeps the focus.
    QWidget *focused = read->focusPolicy() & Qt::ClickFocus ? static_cast<QWidget *>(read) : serialEdit;
    // While the meter takes its time, the window goes on; a click into the temperature, "19"
    // and another click on the button go nowhere.
    bool duringRead = false;
    bool windowLocked = false;
    // During the read, the timer records whether the read is under way and whether the window is
    // locked. It then clicks into the temperature, types "19" and clicks read again, and none of
    // this may take effect.
    QTimer::singleShot(300, this, [&]() {
        duringRead = HidHandler::instance->isReading();
        windowLocked = !m_station->window()->isEnabled();
        QTest::mouseClick(temperature, Qt::LeftButton);
        QTest::keyClicks(temperature, QStringLiteral("19"));
        QTest::mouseClick(read, Qt::LeftButton);
    });
    QTest::mouseClick(read, Qt::LeftButton);
    QVERIFY(m_station->waitUntilUnlocked());
    // Lets events queued during the read be processed before the checks.
    QTest::qWait(100);
    qunsetenv("STANDIN_METER_DELAY_MS");
    QVERIFY(duringRead);
    QVERIFY(windowLocked);
    // The temperature shows the meter's 22 rather than the typed 19, and the meter was called only
    // once.
    QCOMPARE(conditionTexts(), QStringList({"22", "45", "760"}));
    QCOMPARE(conditions->prTemperature->value(), QStringLiteral("22"));
    QCOMPARE(meterCalls().size(), 1);
    // The focus is back where the operator left it.
    QCOMPARE(QApplication::focusWidget(), focused);
}

void TestTabSettings::startDuringReadRunsOnce()
{
    // Connects only if the transducer is not connected at this point.
    if (!TAIR::instance->isConnected())
        QVERIFY(m_station->connectTransducer());
    Conditions *conditions = Conditions::instance;
    // Gauges that may be verified.
    for (VrDevice *device : conditions->vrDevices) {
        // Every device gets choice 0 in all four checks before the run is started.
        for (ParametrEnum *check : {device->prCheckUsage, device->prCheckSystemGr, device->prCheckR, device->prCheckRSolid})
            check->setValue(0);
    }
    choose(conditions->prReadConditions, 1);
    HidHandler::instance->serial()->setValue(QStringLiteral("4841"));
    QFile::remove(m_meterDir.filePath(QStringLiteral("calls")));
    // The delayed answer keeps START's read running for 1500 ms, while the timer's second click
    // arrives at 300 ms.
    qputenv("STANDIN_METER_DELAY_MS", "1500");
    m_station->window()->tabWidget()->setCurrentWidget(TabVerification::instance);
    HButton *start = TabVerification::instance->startButton();
    QTRY_VERIFY(start->isVisible() && start->isEnabled());

    // START reads the conditions; a second click meanwhile does not become STOP.
    QTimer::singleShot(300, this, [&]() { QTest::mouseClick(start, Qt::LeftButton); });
    QTest::mouseClick(start, Qt::LeftButton);
    QVERIFY(m_station->waitUntilUnlocked());
    QTest::qWait(100);
    // State 0 means the run is going. The button changed to STOP once and the meter was called
    // once, so the click during the read was ignored.
    QCOMPARE(Verification::instance->state(), 0);
    QCOMPARE(int(start->id()), int(TabVerification::ButtonStop));
    QCOMPARE(meterCalls().size(), 1);

    // STOP reads them again and ends the run.
    qunsetenv("STANDIN_METER_DELAY_MS");
    // Without the delay, the STOP read finishes promptly, and it ends the run.
    QTest::mouseClick(start, Qt::LeftButton);
    QVERIFY(m_station->waitUntilUnlocked());
    QCOMPARE(Verification::instance->state(), 1);
    // STOP made the second meter call.
    QCOMPARE(meterCalls().size(), 2);
    QCOMPARE(conditionTexts(), QStringList({"22", "45", "760"}));
    // Run-time reading is switched off again for the tests that follow.
    choose(conditions->prReadConditions, 0);
}

void TestTabSettings::sharedGroupsComeBack()
{
    HGroupBox *link = m_page->linkGroup();
    HGroupBox *info = m_page->infoGroup();
    auto *left = qobject_cast<QVBoxLayout *>(m_page->leftColumn()->layout());
    QVERIFY(left);

    // The transducer settings page shows both groups in its own layout while it is shown.
    QWidget *borrower = TabQvtSettings::instance->leftColumn();
    // Showing the transducer settings page moves both groups into that page's left column.
    m_station->window()->tabWidget()->setCurrentWidget(TabQvtSettings::instance);
    QTRY_VERIFY(link->isVisible());
    QCOMPARE(link->parentWidget(), borrower);
    QCOMPARE(info->parentWidget(), borrower);

    // Switching back returns both groups to this page's own layout at their former places: link
    // first, info second, conditions third, four items in all.
    m_station->window()->tabWidget()->setCurrentWidget(m_page);
    QCOMPARE(link->parentWidget(), m_page->leftColumn());
    QCOMPARE(info->parentWidget(), m_page->leftColumn());
    QCOMPARE(borrower->layout()->indexOf(link), -1);
    QCOMPARE(borrower->layout()->indexOf(info), -1);
    QCOMPARE(left->count(), 4);
    QCOMPARE(left->indexOf(link), 0);
    QCOMPARE(left->indexOf(info), 1);
    QCOMPARE(left->indexOf(m_page->conditionsGroup()), 2);
    QTRY_VERIFY(link->isVisible() && info->isVisible());

    // The note is as wide as the conduct group at most, at every font size.
    QCOMPARE(m_page->noteLabel()->maximumWidth(), m_page->conductGroup()->width());
    // The note's maximum width follows the conduct group's width as the font size changes.
    const int narrow = m_page->conductGroup()->width();
    // Three steps up must widen the group, and three steps down must return the note's limit to
    // the width measured before.
    for (int i = 0; i < 3; ++i)
        m_station->action(MainWindow::ActionFontUp)->trigger();
    QVERIFY(m_page->conductGroup()->width() > narrow);
    QCOMPARE(m_page->noteLabel()->maximumWidth(), m_page->conductGroup()->width());
    for (int i = 0; i < 3; ++i)
        m_station->action(MainWindow::ActionFontDown)->trigger();
    QCOMPARE(m_page->noteLabel()->maximumWidth(), narrow);
}

void TestTabSettings::oldVersionLayout()
{
    TAIR *tair = TAIR::instance;
    QCOMPARE(editorOf<QLineEdit>(tair->prRange)->text(), QStringLiteral("-100..600 кПа"));
    // As a transducer of the old version would leave the record: its units never read.
    tair->deviceType = 13;
    // No units with limits of -5 and 10; setConnectedState(true) lays the page out again from the
    // record set here.
    tair->prDeviceUnits->setValue(-1);
    tair->prMin->setValue(-5);
    tair->prMax->setValue(10);
    m_page->setConnectedState(true);

    for (const HAbstractParametr *typed : std::initializer_list<const HAbstractParametr *>{
             tair->prSerialNumber, tair->prSoftwareVersion}) {
        // In this layout the serial and software version are typed by hand and start empty.
        QVERIFY(fieldOf(typed)->isEnabled());
        QVERIFY(editorOf<QLineEdit>(typed)->text().isEmpty());
    }
    QVERIFY(tair->prSerialNumber->value().isEmpty());
    QVERIFY(!fieldOf(tair->prRange)->isEnabled());
    for (const HAbstractParametr *byHand : std::initializer_list<const HAbstractParametr *>{
             tair->prDeviceUnits, tair->prMin, tair->prMax})
        QVERIFY(fieldOf(byHand)->isVisible());
    // Without units the entered limits mean nothing yet: the range stays as it was.
    QCOMPARE(editorOf<QLineEdit>(tair->prRange)->text(), QStringLiteral("-100..600 кПа"));
    // The limits stay at the values read at connect, -100 and 600.
    QCOMPARE(tair->lowerLimit, -100.0);
    QCOMPARE(tair->upperLimit, 600.0);

    // Units and limits entered by hand.
    choose(tair->prDeviceUnits, UnitBar);
    // Each key recomputes the range; the field being typed in keeps the operator's text.
    auto *max = editorOf<QDoubleSpinBox>(tair->prMax);
    // With bar chosen, 6.5 is typed using the locale's decimal point so the spin box accepts it.
    typeInto(max, QStringLiteral("6") + max->locale().decimalPoint() + QStringLiteral("5"));
    QCOMPARE(tair->prMax->value(), 6.5);
    // The limits are kept in kPa, so -5 bar gives -500 and 6.5 bar gives 650, while the range text
    // uses the entered units.
    QCOMPARE(tair->upperLimit, 650.0);
    QCOMPARE(tair->lowerLimit, -500.0);
    QCOMPARE(editorOf<QLineEdit>(tair->prRange)->text(), QStringLiteral("-5..6.5 бар"));
    // No model has that range: all codes are offered.
    QCOMPARE(editorOf<QComboBox>(tair->prQvtModel)->count(), Dictionary::instance->rangeCodes.size());

    // A new-version transducer again, connected from the page.
    tair->deviceType = 43;
    // With the type set back, the connect reads the identity again and the locked layout returns.
    clickAndWait(m_page->linkGroup(), TabSettings::ButtonConnect, AirHandler::TaskReadSettings);
    QVERIFY(TAIR::instance->isConnected());
    QCOMPARE(editorOf<QLineEdit>(tair->prSerialNumber)->text(), QStringLiteral("20231107"));
    QVERIFY(!fieldOf(tair->prSerialNumber)->isEnabled());
    QVERIFY(!fieldOf(tair->prSoftwareVersion)->isEnabled());
    for (const HAbstractParametr *hidden : std::initializer_list<const HAbstractParametr *>{
             tair->prDeviceUnits, tair->prMin, tair->prMax})
        QVERIFY(fieldOf(hidden)->isHidden());
    QCOMPARE(editorOf<QLineEdit>(tair->prRange)->text(), QStringLiteral("-100..600 кПа"));
}

void TestTabSettings::portSearchAndChoice()
{
    // MANOVERA_EXTRA_PORTS lists extra paths separated by colons; the previous value is saved and
    // put back at the end.
    const QString simulated = m_station->simulator()->portName();
    const QString missing = QStringLiteral("/tmp/manovera-no-such-port");
    const QByteArray extra = qgetenv("MANOVERA_EXTRA_PORTS");
    qputenv("MANOVERA_EXTRA_PORTS", (missing + QLatin1Char(':') + simulated).toLocal8Bit());

    QTest::mouseClick(TestSupport::buttonOf(m_page->linkGroup(), TabSettings::ButtonSearchPorts), Qt::LeftButton);
    // The search is followed by the open test of the port it chose.
    QTRY_VERIFY_WITH_TIMEOUT(m_finished.contains(AirHandler::TaskOpenPort), TestSupport::Workstation::LongWaitMs);
    QVERIFY(m_station->waitUntilUnlocked());
    // The search and the open test of the port it chose must be the first two tasks recorded.
    QCOMPARE(m_finished.mid(0, 2), QList<int>({AirHandler::TaskSearchPorts, AirHandler::TaskOpenPort}));
    // Neither task sends a request to the transducer, and the page stays disconnected.
    QVERIFY(frames().isEmpty());
    QVERIFY(!TAIR::instance->isConnected());
    QVERIFY(!m_page->infoGroup()->isVisible());

    auto *ports = qobject_cast<QComboBox *>(m_page->portField()->editor()->editor());
    const int missingIndex = ports->findText(missing);
    QVERIFY(missingIndex >= 0);
    QCOMPARE(ports->currentText(), simulated);
    // The missing path is listed, and the simulator's port follows it as the last and current
    // entry.
    QCOMPARE(ports->count(), missingIndex + 2);

    // A choice reaches the worker, which tests the port at once.
    m_finished.clear();
    // Changing the current index is enough for the worker to open that port; the missing path
    // brings the open-error message.
    ports->setCurrentIndex(missingIndex);
    QTRY_VERIFY_WITH_TIMEOUT(m_finished.contains(AirHandler::TaskOpenPort), TestSupport::Workstation::LongWaitMs);
    QCOMPARE(AirHandler::instance->portName(), missing);
    QCOMPARE(nextMessage(), QStringLiteral("Ошибка при открытии порта!"));
    QVERIFY(m_station->waitUntilUnlocked());

    m_finished.clear();
    // Choosing the simulator's port again opens it, and a connect then succeeds with no message
    // left open.
    ports->setCurrentIndex(missingIndex + 1);
    QTRY_VERIFY_WITH_TIMEOUT(m_finished.contains(AirHandler::TaskOpenPort), TestSupport::Workstation::LongWaitMs);
    QCOMPARE(AirHandler::instance->portName(), simulated);
    QVERIFY(m_station->waitUntilUnlocked());
    clickAndWait(m_page->linkGroup(), TabSettings::ButtonConnect, AirHandler::TaskReadSettings);
    QVERIFY(TAIR::instance->isConnected());
    QVERIFY(closeMessage().isEmpty());
    qputenv("MANOVERA_EXTRA_PORTS", extra);
}

// A port this user may not open: the open test after a search (as at start) and a connect each
// name the port and the group that gives the right, instead of blaming the port or the cable.
void TestTabSettings::portWithoutPermission()
{
    const QString port = m_station->simulator()->portName();
    QCOMPARE(AirHandler::instance->portName(), port);
    // Disconnected first, while the transducer's file can still be written.
    clickAndWait(m_page->linkGroup(), TabSettings::ButtonSearchPorts, AirHandler::TaskOpenPort);
    // Done while the port still has its rights, this search leaves the simulator's port chosen and
    // open-tested with no message.
    QVERIFY(m_station->waitUntilUnlocked());
    QVERIFY(closeMessage().isEmpty());

    const QFile::Permissions rights = QFile::permissions(port);
    // Every permission bit is removed; the previous bits are kept in rights so they can be
    // restored.
    QVERIFY(QFile::setPermissions(port, QFile::Permissions()));
    // Root opens a port whatever its rights: the opens run as an ordinary user then (real and
    // effective, as the rights are checked by both; root stays the saved one, to come back).
    const bool root = geteuid() == 0;
    const passwd *user = root ? getpwnam("nobody") : nullptr;
    // If the system has no "nobody" user, the test is skipped with the rights put back.
    if (root && !user) {
        QFile::setPermissions(port, rights);
        QSKIP("no user \"nobody\" to open the port as");
    }
    // A non-empty reason means that user could not reach the port at all, so the test is skipped
    // with that reason.
    const QString closed = root ? TestSupport::whyOtherUsersCannotReach({port}) : QString();
    if (!closed.isEmpty()) {
        QFile::setPermissions(port, rights);
        QSKIP(qPrintable(closed));
    }
    // Whatever fails meanwhile, the test goes on as root, with the port as it was.
    auto restore = qScopeGuard([&] {
        if (root)
            setresuid(0, 0, 0);
        QFile::setPermissions(port, rights);
    });
    // Real and effective ids become the user's while the saved id stays 0, which is what lets
    // setresuid(0, 0, 0) come back later.
    if (root)
        QCOMPARE(setresuid(user->pw_uid, user->pw_uid, 0), 0);

    m_finished.clear();
    QTest::mouseClick(TestSupport::buttonOf(m_page->linkGroup(), TabSettings::ButtonSearchPorts), Qt::LeftButton);
    // The search is followed by the open test of the port it chose, as at start.
    QTRY_VERIFY_WITH_TIMEOUT(m_finished.contains(AirHandler::TaskOpenPort), TestSupport::Workstation::LongWaitMs);
    // The open test after the search and the connect each show one message; both are kept and
    // checked once the rights are back.
    const QString atOpen = nextMessage();
    QVERIFY(m_station->waitUntilUnlocked());
    QTest::mouseClick(TestSupport::buttonOf(m_page->linkGroup(), TabSettings::ButtonConnect), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(m_finished.contains(AirHandler::TaskConnect), TestSupport::Workstation::LongWaitMs);
    const QString atConnect = nextMessage();

    // The guard is dismissed because the restore below is done with its results checked.
    restore.dismiss();
    if (root)
        QCOMPARE(setresuid(0, 0, 0), 0);
    QVERIFY(QFile::setPermissions(port, rights));
    QVERIFY(m_station->waitUntilUnlocked());
    QVERIFY(!TAIR::instance->isConnected());
    for (const QString &message : {atOpen, atConnect}) {
        // Each message must name the port and the dialout group.
        QVERIFY2(message.contains(QStringLiteral("Нет прав на открытие порта ") + port), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("dialout")), qPrintable(message));
    }
    // With the right back, the same port connects.
    clickAndWait(m_page->linkGroup(), TabSettings::ButtonConnect, AirHandler::TaskReadSettings);
    QVERIFY(TAIR::instance->isConnected());
    QVERIFY(closeMessage().isEmpty());
}

// The simulator's port, listed under the name of its link, and the transducer connected on it
// are marked as the simulator; the same pseudo-terminal under another name is not.
void TestTabSettings::simulatorMarked()
{
    const QString pty = m_station->simulator()->portName();
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("qvt-simulator"));
    const QString other = dir.filePath(QStringLiteral("ttyUSB7"));
    // Two symbolic links to the same pseudo-terminal, one named qvt-simulator and the other
    // ttyUSB7.
    QVERIFY(QFile::link(pty, link));
    QVERIFY(QFile::link(pty, other));
    const QByteArray extra = qgetenv("MANOVERA_EXTRA_PORTS");
    // The simulator link is listed last, so the search chooses it.
    qputenv("MANOVERA_EXTRA_PORTS", (other + QLatin1Char(':') + link).toLocal8Bit());

    clickAndWait(m_page->linkGroup(), TabSettings::ButtonSearchPorts, AirHandler::TaskOpenPort);
    QVERIFY(m_station->waitUntilUnlocked());
    auto *ports = qobject_cast<QComboBox *>(m_page->portField()->editor()->editor());
    const QString marked = QStringLiteral("СИМУЛЯТОР, не прибор: ") + link;
    QCOMPARE(ports->currentText(), marked);
    // The plain link sits just before the marked entry; the entry for the simulator link has the
    // mark in front of its path.
    QCOMPARE(ports->itemText(ports->count() - 2), other);
    // The worker opens the path, not the text shown.
    QCOMPARE(AirHandler::instance->portName(), link);

    clickAndWait(m_page->linkGroup(), TabSettings::ButtonConnect, AirHandler::TaskReadSettings);
    QVERIFY(TAIR::instance->isConnected());
    // Connected through the marked port, the info group shows the simulator label. The label must
    // be at least as tall as its size hint, so that no wrapped line is cut off.
    QVERIFY(m_page->simulatorLabel()->isVisible());
    QVERIFY(m_page->infoGroup()->isAncestorOf(m_page->simulatorLabel()));
    QVERIFY(m_page->simulatorLabel()->text().startsWith(QStringLiteral("СИМУЛЯТОР ЦРЗ")));
    // Every line of the mark shows whole.
    QVERIFY(m_page->simulatorLabel()->height() >= m_page->simulatorLabel()->sizeHint().height());
    QVERIFY(!TestSupport::saveScreenshot(m_station->window(), QStringLiteral("settings-simulator")).isEmpty());

    m_finished.clear();
    // chooseByKeys selects the plain link the way the keyboard would, and that choice starts an
    // open test.
    TestSupport::chooseByKeys(ports, ports->count() - 2);
    QTRY_VERIFY_WITH_TIMEOUT(m_finished.contains(AirHandler::TaskOpenPort), TestSupport::Workstation::LongWaitMs);
    QVERIFY(m_station->waitUntilUnlocked());
    QCOMPARE(AirHandler::instance->portName(), other);
    clickAndWait(m_page->linkGroup(), TabSettings::ButtonConnect, AirHandler::TaskReadSettings);
    QVERIFY(TAIR::instance->isConnected());
    // Same device under another name, so the label is hidden.
    QVERIFY(!m_page->simulatorLabel()->isVisible());

    // With the variable restored, a new search brings the list back to its usual ports, and no
    // message may be left open.
    qputenv("MANOVERA_EXTRA_PORTS", extra);
    clickAndWait(m_page->linkGroup(), TabSettings::ButtonSearchPorts, AirHandler::TaskOpenPort);
    QVERIFY(m_station->waitUntilUnlocked());
    QVERIFY(closeMessage().isEmpty());
}

APPDIR_TEST_MAIN(TestTabSettings)

#include "tst_tabsettings.moc"
