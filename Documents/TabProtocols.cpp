/*
 * Builds the protocol page: the protocol folder's list, its settings and the back, save, delete,
 * open-file and open-folder buttons, all dispatched by id through processButton. A save goes from
 * the name panel to onProtocolNamePick, which locks the screen and starts a thread running
 * handleProtocol; its finish signal comes back to the page's own thread through
 * onProtocolHandleFinished, which unlocks, reloads the list and selects the new document.
 * m_saving, m_startMutex and waitForOwnSave keep to one save at a time and keep the page alive
 * until its thread is done.
 */
#include "Documents/TabProtocols.h"

#include "Documents/ExcelSaver.h"
#include "Documents/MessageNamePick.h"
#include "Documents/ModelProtocols.h"
#include "Documents/OpenPathOrFolder.h"
#include "Interface/MainWindow.h"
#include "Parameters/FormBuilder.h"
#include "Parameters/MainHandler.h"
#include "Parameters/ParametrEnum.h"
#include "Parameters/ParametrPath.h"
#include "Parameters/PrField.h"
#include "Parameters/Settings.h"
#include "Verification/Conditions.h"
#include "Verification/VrPointsModel.h"
#include "Widgets/ColorScheme.h"
#include "Widgets/HButton.h"
#include "Widgets/HGroupBox.h"
#include "Widgets/Icons.h"
#include "Widgets/MessageBox.h"
#include "Widgets/TabHolderWidget.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QShowEvent>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>

TabProtocols *TabProtocols::instance = nullptr;

namespace {
// How long a name pick waits for another pick's start before it is dropped.
constexpr int StartWaitMs = 1000;
// The ids the delete question returns for its two buttons.
enum Answer { AnswerNo = 0, AnswerYes = 1 };
}

TabProtocols::TabProtocols(QWidget *parent) : OverlayPage(parent)
{
    auto *settingsWidget = new QWidget(holder());
    settingsWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto *settingsGrid = new QGridLayout(settingsWidget);
    settingsGrid->setSpacing(0);
    settingsGrid->setContentsMargins(0, 0, 0, 0);
    auto *group = new HGroupBox(tr("Настройки протокола"), settingsWidget);
    new QVBoxLayout(group);
    settingsGrid->addWidget(group, 2, 0, 1, 2);

    beginForm(this);
    setFormParent(group);
    setFormReceiver(this, SLOT(onFieldEdited()));
    Settings *settings = Settings::instance;
    // The two connected fields report their edits, by these ids, to onFieldEdited; the template
    // path only needs to be shown or hidden.
    addConnectedField(settings->documentSet(), FieldDocumentSet);
    addConnectedField(settings->protocolPath(), FieldProtocolPath);
    m_templateField = addField(settings->templatePath());

    m_area = new QWidget(holder());
    m_area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *areaGrid = new QGridLayout(m_area);
    areaGrid->setContentsMargins(0, 0, 0, 0);

    m_fileTable = new QTableView(m_area);
    m_model = new ModelProtocols(this);
    m_fileTable->setModel(m_model);
    m_fileTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_fileTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(m_fileTable, SIGNAL(activated(QModelIndex)), this, SLOT(onItemActivated()));
    styleTable(m_fileTable);
    QHeaderView *header = m_fileTable->horizontalHeader();
    header->setDefaultAlignment(Qt::Alignment(QFlag(int(Qt::AlignCenter) | int(Qt::TextWordWrap))));
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setStretchLastSection(true);
    header->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_fileTable->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);

    auto *back = new HButton(tr("Назад"), uint8_t(ButtonBack), holder());
    back->setIcon(iconOf(Icons::Exit));
    back->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Minimum);
    // The back button is first, so the action buttons below take positions 1 to 4.
    m_buttons << back;
    const struct
    {
        const char *text;
        int icon;
    } actions[] = {{QT_TR_NOOP("Сохранить файл"), Icons::ElementAdd},
                   {QT_TR_NOOP("Удалить файл"), Icons::ElementRemove},
                   {QT_TR_NOOP("Открыть файл"), Icons::Excel},
                   {QT_TR_NOOP("Открыть папку с\nрезультатами"), Icons::FileOpen}};
    for (const auto &action : actions) {
        // An action's id is its position in m_buttons, so the order of actions must follow the ids
        // processButton switches on, and button(id) finds each one by that position.
        const int id = m_buttons.size();
        auto *button = new HButton(tr(action.text), uint8_t(id), iconOf(action.icon), m_area);
        button->setIconSize(QSize(20, 20));
        button->setLeastHeight(50);
        m_buttons << button;
    }
    for (HButton *button : qAsConst(m_buttons))
        connect(button, SIGNAL(clicked(bool)), this, SLOT(onButtonPressed()));

    grid()->addWidget(back, 1, 0);
    grid()->addWidget(m_area, 1, 1);
    areaGrid->addWidget(m_fileTable, 0, 0, 1, 4);
    areaGrid->addWidget(settingsWidget, 1, 0, 1, 4);
    // The four action buttons, positions 1 to 4, form one row under the settings.
    for (int column = 0; column < 4; ++column)
        areaGrid->addWidget(m_buttons.at(column + 1), 2, column);

    // Template visibility and the list are set before the first show; fitToParent then sizes the
    // page.
    updateTemplateField();
    m_model->reloadProtocols();
    if (parentWidget())
        resize(parentWidget()->size());
    onFontChanged();

    if (MainHandler::instance)
        connect(MainHandler::instance, SIGNAL(fontChanged()), this, SLOT(onFontChanged()));
    if (MainWindow::instance)
        connect(MainWindow::instance, SIGNAL(sizeChanged()), this, SLOT(onFontChanged()));
    // Emitted from the save thread; this page lives in another thread, so the slot runs queued on
    // the page's own thread, where widgets may be touched.
    connect(this, SIGNAL(protocolHanldeFinished()), this, SLOT(onProtocolHandleFinished()));
    instance = this;
}

TabProtocols::~TabProtocols()
{
    // The save thread's started signal runs handleProtocol on this object directly, so the page
    // must not go before that thread ends.
    waitForOwnSave();
    if (instance == this)
        instance = nullptr;
}

void TabProtocols::showProtocols(QWidget *parent)
{
    // The constructor sets instance, so a later call reuses the same page.
    if (!instance)
        new TabProtocols(parent);
    instance->showOverParent();
}

void TabProtocols::waitForRunningSave()
{
    if (!instance)
        return;
    instance->waitForOwnSave();
    // A save that fails while the program closes then shows no warning.
    instance->m_closing = true;
}

void TabProtocols::waitForOwnSave()
{
    // Waiting from inside the save thread would wait on itself, so it is skipped there.
    if (m_saveThread && m_saveThread != QThread::currentThread())
        m_saveThread->wait();
}

HButton *TabProtocols::button(int id) const
{
    return id >= 0 && id < m_buttons.size() ? m_buttons.at(id) : nullptr;
}

void TabProtocols::onButtonPressed()
{
    if (auto *source = qobject_cast<HButton *>(sender()))
        processButton(source->id());
}

void TabProtocols::onFieldEdited()
{
    if (auto *field = qobject_cast<PrField *>(sender()))
        processFieldEdited(field->fieldIndex());
}

void TabProtocols::onItemActivated()
{
    // Activating a row, by double click or Enter, acts as the open button.
    processButton(ButtonOpenFile);
}

void TabProtocols::onFontChanged()
{
    fitToParent();
}

void TabProtocols::processButton(int id)
{
    switch (id) {
    case ButtonBack:
        hide();
        break;
    case ButtonSave:
        MessageNamePick::showNamePick(tr("Выберите имя для сохранения документа"), defaultProtocolName(), this,
                                      SLOT(onProtocolNamePick(QString)));
        break;
    case ButtonDelete:
        deleteCurrent();
        break;
    case ButtonOpenFile: {
        const QString name = currentName();
        if (name.isEmpty()) {
            QMessageBox::warning(this, tr("Открытие протокола"), tr("Протокол не выбран"), QMessageBox::Ok);
            break;
        }
        openPathOrFolder(ModelProtocols::folder() + QLatin1Char('/') + name);
        break;
    }
    case ButtonOpenFolder:
        openPathOrFolder(ModelProtocols::folder());
        break;
    default:
        break;
    }
}

void TabProtocols::processFieldEdited(int id)
{
    if (id == FieldDocumentSet)
        updateTemplateField();
    else if (id == FieldProtocolPath)
        m_model->reloadProtocols();
}

void TabProtocols::updateTemplateField()
{
    // Only document set 2 writes from a template, the same case defaultProtocolName takes the
    // template's name for.
    m_templateField->setVisible(Settings::instance && Settings::instance->documentSet()->value() == 2);
}

QString TabProtocols::defaultProtocolName() const
{
    const Settings *settings = Settings::instance;
    if (!settings)
        return QString();
    return defaultProtocolName(settings->documentSet()->value(), settings->templatePath()->value(),
                               QDateTime::currentDateTime());
}

QString TabProtocols::defaultProtocolName(int documentSet, const QString &templatePath, const QDateTime &when)
{
    QString prefix;
    QString suffix;
    switch (documentSet) {
    case 0:
        prefix = tr("Результаты ");
        suffix = tr(" калибровка");
        break;
    case 1:
        prefix = tr("Результаты ");
        suffix = tr(" поверка");
        break;
    case 2: {
        prefix = tr("Результаты ");
        // For "/a/b/Form.xlsx" slash is 4 and dot is 9, and mid(5, 4) gives "Form"; with no dot
        // after the slash the count is negative and mid takes the rest of the path.
        const int dot = templatePath.lastIndexOf(QLatin1Char('.'));
        const int slash = templatePath.lastIndexOf(QLatin1Char('/'));
        // A dot before the last slash belongs to a folder: the whole file name is taken.
        suffix = QLatin1Char(' ') + templatePath.mid(slash + 1, dot - slash - 1);
        suffix.remove(QLatin1Char('/'));
        // The name dialog must take the name it proposes: "Форма #2 + печать" gives "Форма _2 _ печать".
        suffix = MessageNamePick::withoutForbiddenCharacters(suffix);
        break;
    }
    default:
        break;
    }
    // Sets 0 and 1 get a fixed suffix, any other value none.
    return prefix + when.toString(QStringLiteral(" yyyy.MM.dd-hh.mm.ss")) + suffix;
}

QString TabProtocols::currentName() const
{
    // With no current index the model gives an empty text, which the callers take as no document
    // chosen.
    return m_model->data(m_fileTable->currentIndex(), Qt::DisplayRole).toString();
}

void TabProtocols::setCurrentRow(int row)
{
    // No row is set as an invalid index on purpose: a view that takes the focus with no current
    // index set makes its first row current.
    const QModelIndex index = row >= 0 && row < m_model->rowCount() ? m_model->index(row, 0) : QModelIndex();
    m_fileTable->setCurrentIndex(index);
    if (index.isValid())
        m_fileTable->scrollTo(index, QAbstractItemView::EnsureVisible);
    else
        m_fileTable->clearSelection();
}

void TabProtocols::deleteCurrent()
{
    const QString name = currentName();
    if (name.isEmpty()) {
        QMessageBox::warning(this, tr("Удаление протокола"), tr("Протокол не выбран"), QMessageBox::Ok);
        return;
    }
    // A signed document is not removed by one press: the operator confirms, seeing its name.
    auto *question = new MessageBox(tr("Удалить документ «%1»?").arg(name), 3);
    question->addButton(tr("Да"), AnswerYes);
    question->addButton(tr("Нет"), AnswerNo);
    // Queued: the box is gone and has given the focus back before the list takes it.
    connect(
        question, &MessageBox::buttonClicked, this,
        [this, name](int answer) {
            if (answer == AnswerYes)
                removeDocument(name);
        },
        Qt::QueuedConnection);
    question->show();
}

void TabProtocols::removeDocument(const QString &name)
{
    // Taken before the removal, while the row still shows the document.
    const int row = m_model->fileNames().indexOf(name);
    const int rows = m_model->rowCount();
    // The last row gives way to the one above it; any other to the file after it.
    const int next = row + 1 == rows ? rows - 2 : row;
    if (!m_model->removeProtocol(name))
        return;
    // The reload has reset the model: the index is taken from the new list.
    m_fileTable->setFocus(Qt::OtherFocusReason);
    // Clamped to the new list, which may have lost other files in the reload too.
    setCurrentRow(next >= 0 ? qMin(next, m_model->rowCount() - 1) : -1);
}

void TabProtocols::onProtocolNamePick(QString txtName)
{
    // A pick that cannot take the lock within StartWaitMs is dropped without a save.
    if (!m_startMutex.tryLock(StartWaitMs))
        return;
    if (m_saving) {
        // The running save keeps its name.
        m_startMutex.unlock();
        return;
    }
    // Set under the lock before the thread starts; handleProtocol copies it, and the finish
    // handler uses it to find the new file.
    m_documentName = txtName;
    m_saving = true;
    if (VrPointsModel::instance)
        m_readingCount = VrPointsModel::instance->readingCount();
    if (ExcelSaver::instance)
        ExcelSaver::instance->takeTransducerTexts();
    // A document is dated the day it is written, unless the operator typed a date.
    if (Conditions::instance)
        Conditions::instance->refreshDate();
    if (MainHandler *hub = MainHandler::instance) {
        emit hub->setLockScreenMaxVal(4);
        hub->setBusy(true);
        emit hub->setScreenLockState(true);
    }
    m_saveThread = new QThread();
    connect(m_saveThread, SIGNAL(started()), this, SLOT(handleProtocol()), Qt::DirectConnection);
    // The thread object deletes itself once finished, from the event loop of the thread that made
    // it.
    connect(m_saveThread, SIGNAL(finished()), m_saveThread, SLOT(deleteLater()), Qt::QueuedConnection);
    // m_startMutex is released after start, so a second pick sees m_saving already set.
    m_saveThread->start(QThread::InheritPriority);
    m_startMutex.unlock();
}

void TabProtocols::handleProtocol()
{
    const QString name = m_documentName;
    // Runs in the save thread; the result is read in onProtocolHandleFinished, after the queued
    // signal below.
    m_saveResult = ExcelSaver::instance && ExcelSaver::instance->makeProtocol(name);
    emit protocolHanldeFinished();
    // Ends the thread's event loop, so finished follows and the thread object is deleted.
    QThread::currentThread()->quit();
}

void TabProtocols::onProtocolHandleFinished()
{
    if (MainHandler *hub = MainHandler::instance) {
        emit hub->setScreenLockState(false);
        hub->setBusy(false);
    }
    // The readings the document was written from need no question before they are dropped.
    if (m_saveResult && VrPointsModel::instance)
        VrPointsModel::instance->markWritten(m_readingCount);
    // The warning shows ExcelSaver's own error text.
    if (!m_saveResult && !m_closing) {
        QMessageBox::warning(this, tr("Сохранение протокола"),
                             ExcelSaver::instance ? ExcelSaver::instance->lastError() : QString(), QMessageBox::Ok);
    }
    m_model->reloadProtocols();
    // The new document, where the folder lists it; after a failure, none.
    setCurrentRow(m_saveResult ? m_model->fileNames().indexOf(m_documentName + QStringLiteral(".xlsx")) : -1);
    m_fileTable->setFocus(Qt::OtherFocusReason);
    // Cleared last, so a pick arriving before this point is refused.
    m_saving = false;
}

void TabProtocols::showEvent(QShowEvent *event)
{
    OverlayPage::showEvent(event);
    // A window restored from minimised shows the page as it left it.
    if (event->spontaneous())
        return;
    // Documents that came meanwhile (another bench, a file manager) are listed; no row is current
    // until the operator chooses one, so that no press acts on a document nobody chose.
    m_model->reloadProtocols();
    // Invalid on purpose: see setCurrentRow.
    setCurrentRow(-1);
    m_fileTable->setFocus(Qt::OtherFocusReason);
}
