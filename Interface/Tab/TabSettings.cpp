/*
 * Builds the verification settings page: three columns of groups plus a device settings panel.
 * Each form field is bound to a parameter held by TAIR, Conditions, Verification, Settings or
 * HidHandler, and may carry a Field id. A field's changed() reaches onFieldChanged and a button's
 * clicked() reaches onButtonPressed; these pass the id to applyFieldChange or processButton. Those
 * two update dependent parameters, ask AirHandler for tasks and refresh the editors that changed.
 * AirHandler's taskFinished, Verification's stateChanged and calls to setConnectedState keep the
 * fields and groups in step with the link and the run. The constructor's order matters: every
 * field must exist before the first applyFieldChange pass touches it.
 */
#include "Interface/Tab/TabSettings.h"

#include "Devices/AirHandler.h"
#include "Devices/HidHandler.h"
#include "Devices/Measure.h"
#include "Devices/SerialPorts.h"
#include "Devices/TAIR.h"
#include "Documents/TabDeviceConfig.h"
#include "Interface/Tab/TabVerification.h"
#include "Parameters/Dictionary.h"
#include "Parameters/EditField.h"
#include "Parameters/FormBuilder.h"
#include "Parameters/ParametrDouble.h"
#include "Parameters/ParametrEditableEnum.h"
#include "Parameters/ParametrEnum.h"
#include "Parameters/ParametrInt.h"
#include "Parameters/ParametrString.h"
#include "Parameters/PrField.h"
#include "Parameters/Settings.h"
#include "Parameters/Units.h"
#include "Verification/Conditions.h"
#include "Verification/Verification.h"
#include "Verification/VrDevice.h"
#include "Widgets/ColorScheme.h"
#include "Widgets/HButton.h"
#include "Widgets/HGroupBox.h"
#include "Widgets/HTabWidget.h"
#include "Widgets/Icons.h"
#include "Widgets/Question.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <mutex>

// Set at the end of the constructor; the destructor clears it only while it still points at that
// page.
TabSettings *TabSettings::instance = nullptr;

namespace {
// Installs a vertical layout with no margins on the column, so the column adds no inset of its own
// around the groups stacked in it.
QVBoxLayout *columnLayout(QWidget *column)
{
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}
}

TabSettings::TabSettings(QWidget *parent) : Tab(parent)
{
    // From here the form helpers make fields under the current form parent; the receiver set next
    // is the slot that fields made by addConnectedField report their changes to.
    beginForm(this);
    setFormReceiver(this, SLOT(onFieldChanged()));

    buildLinkGroup();
    buildInfoGroup();
    buildDeviceSettingsPanel();
    buildConditionsGroup();
    buildConductGroup();
    buildDevicesGroup();
    // Runs before the method group exists, which is fine because this pass only touches the device
    // tabs and the run page.
    applyFieldChange(FieldDeviceCount);
    buildMethodGroup();
    buildParametersGroup();
    placeColumns();

    // Seeded with the current units so the FieldUnits pass below converts from a unit to itself:
    // it converts nothing and only appends the unit to the range and step captions.
    m_verificationUnits = TAIR::instance->prUnits->value();
    // The initial passes parse the accuracy class, set the step field's enabled state, write the
    // captions and fill the method description, as if each field had just been edited.
    applyFieldChange(FieldAccuracyClass);
    applyFieldChange(FieldAutoStep);
    applyFieldChange(FieldUnits);
    applyFieldChange(FieldMethod);

    // A run in progress locks most of the form; see onVerificatonStateChanged.
    connect(Verification::instance, SIGNAL(stateChanged()), this, SLOT(onVerificatonStateChanged()));
    instance = this;
}

TabSettings::~TabSettings()
{
    // Another page may have taken the slot since, so it is cleared only while it still points
    // here.
    if (instance == this)
        instance = nullptr;
}

void TabSettings::buildLinkGroup()
{
    m_linkGroup = new HGroupBox(tr("Связь"), this);
    auto *layout = new QVBoxLayout(m_linkGroup);

    auto *search = new HButton(tr("Обновить список портов"), ButtonSearchPorts, iconOf(Icons::Update), m_linkGroup);
    layout->addWidget(search);

    // The page owns this enum parameter; -1 means no port is chosen until refreshPortField copies
    // AirHandler's choice.
    m_portChoice.reset(new ParametrEnum(Dictionary::instance->comPortCaption, m_portItems));
    m_portChoice->setValue(-1);
    // Built directly rather than through the form helpers, so its field id and its changed()
    // connection are set by hand.
    m_portField = new PrField(m_portChoice.get(), FieldPort, m_linkGroup, PrField::CaptionLeft);
    layout->addWidget(m_portField);

    auto *connectButton =
        new HButton(tr("Установка связи с ЦРЗ"), ButtonConnect, iconOf(Icons::SearchDev), m_linkGroup);
    layout->addWidget(connectButton);

    connect(search, SIGNAL(clicked(bool)), this, SLOT(onButtonPressed()));
    connect(connectButton, SIGNAL(clicked(bool)), this, SLOT(onButtonPressed()));
    // Heard before the first refresh: a port search that ends in between still reaches the field.
    connect(AirHandler::instance, SIGNAL(taskFinished(int)), this, SLOT(onAirTaskComplete(int)));
    // If filling the field emits changed(), it does so before the FieldPort connection below
    // exists, so building the page opens no port.
    refreshPortField();
    connect(m_portField, SIGNAL(changed()), this, SLOT(onFieldChanged()));
}

void TabSettings::buildInfoGroup()
{
    TAIR *tair = TAIR::instance;
    m_infoGroup = new HGroupBox(tr("Информация о ЦРЗ"), this);
    m_infoGroup->setFixedCharCount(25);
    new QVBoxLayout(m_infoGroup);
    // Every addField call that follows places its field in the information group's layout.
    setFormParent(m_infoGroup);

    // No run against the simulator may pass for a verification.
    // Its own line breaks: a wrapped label may be laid out lower than its lines need.
    m_simulatorLabel = new QLabel(tr("СИМУЛЯТОР ЦРЗ, а не прибор:\nрезультаты с ним\nне являются поверкой"), m_infoGroup);
    m_simulatorLabel->setMargin(4);
    QFont bold = m_simulatorLabel->font();
    bold.setBold(true);
    m_simulatorLabel->setFont(bold);
    QPalette warning = m_simulatorLabel->palette();
    // Qt paints the Window colour behind a label only with autoFillBackground on, hence the call
    // below; setTextOnLight picks the text colour for the light background.
    warning.setColor(QPalette::Window, QColor(255, 213, 79));
    setTextOnLight(warning, QPalette::WindowText);
    m_simulatorLabel->setPalette(warning);
    m_simulatorLabel->setAutoFillBackground(true);
    // Hidden until setConnectedState finds that the connected port is the simulator.
    m_simulatorLabel->hide();
    m_infoGroup->layout()->addWidget(m_simulatorLabel);

    m_typeField = addField(tair->prDeviceType);
    m_serialField = addField(tair->prSerialNumber);
    // The serial number, range text and version are read only; setConnectedState enables the
    // serial and version only for an old version of the transducer.
    m_serialField->setEnabled(false);
    PrField *owner = addField(tair->prOwner);
    m_deviceUnitsField = addField(tair->prDeviceUnits);
    // Shown, together with the two limit fields, only by setConnectedState for an old version.
    m_deviceUnitsField->setVisible(false);
    // Connected fields: an edited limit makes applyFieldChange recompute the displayed values.
    m_minField = addConnectedField(tair->prMin, FieldTransducerMin);
    m_maxField = addConnectedField(tair->prMax, FieldTransducerMax);
    m_rangeTextField = addField(tair->prRange);
    m_rangeTextField->setEnabled(false);
    m_versionField = addField(tair->prSoftwareVersion);
    m_versionField->setEnabled(false);
    PrField *registry = addField(tair->prRegistryNumber);
    PrField *index = addField(tair->prIndex);
    m_modelField = addField(tair->prQvtModel);

    // buildDeviceSettingsPanel appends its four fields after these, so that build must come
    // second.
    m_refreshList << m_typeField << m_serialField << owner << m_deviceUnitsField << m_minField << m_maxField
                  << m_rangeTextField << m_versionField << registry << index << m_modelField;
}

void TabSettings::buildDeviceSettingsPanel()
{
    TAIR *tair = TAIR::instance;
    m_panel = new QWidget(this);
    // The fields are placed in the grid by row, so they are made before it is the panel's layout.
    setFormParent(m_panel);
    auto *grid = new QGridLayout;
    int row = 0;
    // The static_casts give the braced list a single element type, which a range-for over an
    // initializer list needs.
    for (HAbstractParametr *parametr :
         {static_cast<HAbstractParametr *>(tair->prAverageCount), static_cast<HAbstractParametr *>(tair->prDeviceDecimals),
          static_cast<HAbstractParametr *>(tair->prBuzzerLevel), static_cast<HAbstractParametr *>(tair->prUnitsLanguage)}) {
        PrField *field = addField(parametr);
        // Each setting spans both grid columns in rows 0 to 3; the buttons take the fixed rows 4
        // and 5, so those rows assume exactly four settings.
        grid->addWidget(field, row++, 0, 1, 2);
        m_deviceSettingFields << field;
    }
    auto *read = new HButton(tr("Считать"), ButtonReadSettings, iconOf(Icons::Read), m_panel);
    auto *write = new HButton(tr("Записать"), ButtonWriteSettings, iconOf(Icons::Write), m_panel);
    auto *zero = new HButton(tr("Подстройка нуля"), ButtonZeroTrim, iconOf(Icons::Current), m_panel);
    grid->addWidget(read, 4, 0);
    grid->addWidget(write, 4, 1);
    grid->addWidget(zero, 5, 0, 1, 2);
    // Installed last: the grid is filled first, while the fields are already children of the
    // panel.
    m_panel->setLayout(grid);
    for (HButton *button : {read, write, zero})
        connect(button, SIGNAL(clicked(bool)), this, SLOT(onButtonPressed()));

    m_refreshList << m_deviceSettingFields;
}

void TabSettings::buildConditionsGroup()
{
    Conditions *conditions = Conditions::instance;
    m_conditionsGroup = new HGroupBox(tr("Условия поверки"), this);
    auto *layout = new QVBoxLayout(m_conditionsGroup);
    setFormParent(m_conditionsGroup);

    // Only the three measured values are kept, because readAmbientConditions writes these and
    // refreshes only these.
    m_conditionFields << addField(conditions->prTemperature) << addField(conditions->prHumidity)
                      << addField(conditions->prPressure);
    // When set to 1, onVerificatonStateChanged reads the conditions at the start and end of each
    // run.
    addField(conditions->prReadConditions);
    auto *read = new HButton(tr("Считать"), ButtonReadConditions, iconOf(Icons::Read), m_conditionsGroup);
    layout->addWidget(read);
    connect(read, SIGNAL(clicked(bool)), this, SLOT(onButtonPressed()));
    // Only what a serial number can be: the library takes eight ASCII characters.
    PrField *serial = addField(HidHandler::instance->serial());
    // If the field has no editor, or its editor is not a line edit, no validator is set; the
    // validator is parented to the edit and goes with it.
    if (auto *edit = qobject_cast<QLineEdit *>(serial->editor() ? serial->editor()->editor() : nullptr))
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(HidHandler::serialPattern()), edit));
}

void TabSettings::buildConductGroup()
{
    Conditions *conditions = Conditions::instance;
    m_conductGroup = new HGroupBox(tr("Информация о проведении поверки"), this);
    m_conductGroup->setFixedCharCount(35);
    new QVBoxLayout(m_conductGroup);
    setFormParent(m_conductGroup);
    addField(conditions->prConditionsVrName);
    // Connected so a typed date is stored through setTypedDate and shown back as stored.
    m_dateField = addConnectedField(conditions->prDate, FieldDate);
}

void TabSettings::buildDevicesGroup()
{
    m_devicesGroup = new HGroupBox(tr("Поверяемые СИ"), this);
    m_devicesGroup->setFixedCharCount(50);
    auto *layout = new QVBoxLayout(m_devicesGroup);

    // Made by hand, like the port field; its changed() enables as many device tabs as the count
    // holds.
    m_deviceCountField = new PrField(Conditions::instance->prVrDeviceCount, FieldDeviceCount, m_devicesGroup,
                                     PrField::CaptionLeft);
    layout->addWidget(m_deviceCountField);
    connect(m_deviceCountField, SIGNAL(changed()), this, SLOT(onFieldChanged()));

    m_deviceTabs = new HTabWidget(m_devicesGroup);
    // As tall as the device form, not as the column: the method group stands right below.
    m_deviceTabs->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // All DeviceCount tabs are always built; the count field only enables or disables them.
    for (int i = 0; i < DeviceCount; ++i)
        m_deviceTabs->addTab(buildDeviceTab(i), tr("Прибор №") + QString::number(i + 1));
    layout->addWidget(m_deviceTabs);
}

QWidget *TabSettings::buildDeviceTab(int index)
{
    // Needs vrDevices to hold at least DeviceCount records, or at() fails for the last tabs.
    VrDevice *device = Conditions::instance->vrDevices.at(index);
    auto *tab = new Tab(m_deviceTabs);
    tab->setBackgroundFilled(false);
    // Its group widens for the form; the settings page scrolls, not the device tab.
    tab->setFitsContent(true);
    // The page itself has no layout: the fields are placed in its grid by row and column.
    setFormParent(tab);
    QGridLayout *grid = tab->grid();

    const QList<HAbstractParametr *> left{device->prName,         device->prSerial,       device->prOwner,
                                          device->prVrDocumentVr, device->prVrDocumentCl, device->prVrOrder,
                                          device->prSignalType};
    const QList<HAbstractParametr *> right{device->prDevType,       device->prDevInv,     device->prYear,
                                           device->prAmbiant,       device->prCheckSystemGr, device->prCheckUsage,
                                           device->prCheckRSolid,   device->prCheckR};
    // The left list fills rows 0 to 6 and the right one rows 0 to 7; the notes take row 8 and the
    // buttons row 9, so a longer right list would overlap them.
    for (int row = 0; row < left.size(); ++row)
        grid->addWidget(addField(left.at(row)), row, 0);
    for (int row = 0; row < right.size(); ++row)
        grid->addWidget(addField(right.at(row)), row, 1);
    grid->addWidget(addField(device->prNotes), 8, 0, 1, 2);

    auto *buttons = new QWidget(tab);
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    // Both buttons act on the tab in front through currentDevice, not on the tab they sit in.
    auto *cards = new HButton(tr("Сохранение/загрузка\nконфигурации прибора"), ButtonDeviceCards,
                              iconOf(Icons::FileSave), buttons);
    auto *clear = new HButton(tr("Очистить"), ButtonClearDevice, iconOf(Icons::Clear), buttons);
    row->addWidget(cards);
    row->addWidget(clear);
    grid->addWidget(buttons, 9, 0, 1, 2);
    connect(cards, SIGNAL(clicked(bool)), this, SLOT(onButtonPressed()));
    connect(clear, SIGNAL(clicked(bool)), this, SLOT(onButtonPressed()));
    return tab;
}

void TabSettings::buildMethodGroup()
{
    m_methodGroup = new HGroupBox(tr("Способ поверки"), this);
    m_methodGroup->setFixedCharCount(50);
    auto *layout = new QVBoxLayout(m_methodGroup);
    setFormParent(m_methodGroup);
    // Its changed() sets the description label below and tells the run page about the mode.
    addConnectedField(Verification::instance->prVerificationMode, FieldMethod);
    m_methodDescription = new QLabel(m_methodGroup);
    m_methodDescription->setWordWrap(true);
    layout->addWidget(m_methodDescription);
}

void TabSettings::buildParametersGroup()
{
    Verification *verification = Verification::instance;
    Conditions *conditions = Conditions::instance;
    m_parametersGroup = new HGroupBox(tr("Параметры поверки"), this);
    m_parametersGroup->setFixedCharCount(25);
    new QVBoxLayout(m_parametersGroup);
    setFormParent(m_parametersGroup);

    addConnectedField(TAIR::instance->prUnits, FieldUnits);
    // A pair field is not made by addConnectedField, so its id and connection are set by hand
    // below, as for the plain step field.
    m_rangeField = addPairField(tr("Диапазон показаний"), verification->prMinValue, verification->prMaxValue);
    m_accuracyClassField = addConnectedField(conditions->prConditionsVrClassTpye, FieldAccuracyClass);
    addConnectedField(verification->prAutoStepCompute, FieldAutoStep);
    m_stepField = addField(verification->prStep);
    // Changing the decimals only re-emits Settings' decimalsChanged; the pages that show numbers
    // act on it.
    addConnectedField(Settings::instance->decimals(), FieldDecimals);
    addConnectedField(conditions->prVrCoeff, FieldReserveCoefficient);
    m_scaleDivisionField = addConnectedField(conditions->prIndicatorStep, FieldScaleDivision);

    m_rangeField->setFieldIndex(FieldRange);
    connect(m_rangeField, SIGNAL(changed()), this, SLOT(onFieldChanged()));
    m_stepField->setFieldIndex(FieldStep);
    connect(m_stepField, SIGNAL(changed()), this, SLOT(onFieldChanged()));
}

void TabSettings::placeColumns()
{
    m_noteLabel = new QLabel(tr("При изменении единиц измерений ЦРЗ через кнопку на приборе необходимо повторно "
                                "выполнить установку связи с ЦРЗ для считывания единиц измерений прибора."),
                             this);
    m_noteLabel->setWordWrap(true);

    m_leftColumn = new QWidget(this);
    m_leftLayout = columnLayout(m_leftColumn);
    // Kept as a member because showEvent adds it back after the groups it must stay below.
    m_leftSpacer = makeVSpacer(m_leftColumn);
    m_leftLayout->addWidget(m_linkGroup);
    m_leftLayout->addWidget(m_infoGroup);
    m_leftLayout->addWidget(m_conditionsGroup);
    m_leftLayout->addWidget(m_leftSpacer);

    auto *middle = new QWidget(this);
    QVBoxLayout *middleLayout = columnLayout(middle);
    middleLayout->addWidget(m_conductGroup);
    middleLayout->addWidget(m_parametersGroup);
    middleLayout->addWidget(makeVSpacer(middle));
    middleLayout->addWidget(m_noteLabel);
    middleLayout->addWidget(makeVSpacer(middle));

    auto *right = new QWidget(this);
    QVBoxLayout *rightLayout = columnLayout(right);
    rightLayout->addWidget(m_devicesGroup);
    rightLayout->addWidget(m_methodGroup);
    rightLayout->addWidget(makeVSpacer(right));

    // The left column sits in row 0 with the device panel under it, while the middle and right
    // columns span both rows; stretching row 1 gives spare height to the panel's row.
    QGridLayout *page = grid();
    page->addWidget(m_leftColumn, 0, 0);
    page->addWidget(m_panel, 1, 0, Qt::AlignTop);
    page->addWidget(middle, 0, 1, 2, 1);
    page->addWidget(right, 0, 2, 2, 1);
    page->setRowStretch(1, 1);
    // Spare width goes to the right of the columns.
    page->setColumnStretch(3, 1);
}

VrDevice *TabSettings::currentDevice() const
{
    // currentIndex is -1 when the tab widget has no tabs; any index outside the device list yields
    // nullptr.
    const int index = m_deviceTabs->currentIndex();
    const QList<VrDevice *> &devices = Conditions::instance->vrDevices;
    return index >= 0 && index < devices.size() ? devices.at(index) : nullptr;
}

void TabSettings::onButtonPressed()
{
    // Called directly rather than by a signal, sender() is null and nothing happens; any HButton,
    // including one on another page, is dispatched by its id.
    if (auto *button = qobject_cast<HButton *>(sender()))
        processButton(button->id());
}

void TabSettings::onFieldChanged()
{
    if (auto *field = qobject_cast<PrField *>(sender()))
        applyFieldChange(field->fieldIndex());
}

void TabSettings::processButton(int id)
{
    // The zero-trim question can deliver another click before it returns; that press is dropped
    // here. AirHandler tasks are only requested, so the guard covers no task's run.
    if (isHandling())
        return;
    setHandling(true);
    AirHandler *air = AirHandler::instance;
    switch (id) {
    case ButtonSearchPorts:
        air->requestTask(AirHandler::TaskSearchPorts);
        break;
    case ButtonConnect:
        air->requestTask(AirHandler::TaskConnect);
        break;
    case ButtonReadSettings:
        air->requestTask(AirHandler::TaskReadSettings);
        break;
    case ButtonWriteSettings:
        air->requestTask(AirHandler::TaskWriteSettings);
        break;
    case ButtonZeroTrim:
        // The task is requested only if the operator confirms the question.
        askZeroTrim();
        break;
    case ButtonReadConditions:
        readAmbientConditions(true);
        break;
    case ButtonDeviceCards:
        // May pass nullptr when no tab is current; TabDeviceConfig gets it as it is.
        showDeviceCards(currentDevice());
        break;
    case ButtonClearDevice:
        clearCurrentDevice();
        break;
    default:
        break;
    }
    setHandling(false);
}

void TabSettings::askZeroTrim()
{
    if (askQuestion(tr("Установить ноль ЦРЗ?"), tr("Установить"), tr("Отмена")))
        AirHandler::instance->requestTask(AirHandler::TaskZeroTrim);
}

void TabSettings::readAmbientConditions(bool failureClears)
{
    Conditions *conditions = Conditions::instance;
    HidHandler *meter = HidHandler::instance;
    // On success all three values are written with no decimals, for example 101325 Pa becomes
    // about 760 in mmHg.
    if (meter->readConditions()) {
        conditions->prTemperature->setValue(formatNumber(meter->temperature, 0));
        conditions->prHumidity->setValue(formatNumber(meter->humidity, 0));
        conditions->prPressure->setValue(formatNumber(convertUnits(UnitPa, UnitMmHg, meter->pressure), 0));
    } else if (failureClears) {
        const QString none = QStringLiteral("-");
        conditions->prTemperature->setValue(none);
        conditions->prHumidity->setValue(none);
        conditions->prPressure->setValue(none);
    }
    // Refreshed in every case, so the fields show whatever the parameters now hold.
    refreshFields(m_conditionFields);
}

void TabSettings::clearCurrentDevice()
{
    VrDevice *device = currentDevice();
    if (!device)
        return;
    // The name goes back to a default carrying the tab's one-based number, so tab 0 gets number 1.
    device->prName->setValue(tr("Прибор ") + QString::number(m_deviceTabs->currentIndex() + 1));
    // Only these text fields are emptied; the documents, order, signal type and check options keep
    // their values.
    for (ParametrString *text : {device->prSerial, device->prOwner, device->prDevType, device->prDevInv,
                                 device->prYear, device->prAmbiant, device->prNotes})
        text->setValue(QString());
    device->prIntervalMax->setValue(0);
    device->prIntervalMin->setValue(0);
    device->prDevUnits->setValue(0);
    // The device fields are in no list of this page, so every field is refreshed.
    refreshAllFields();
}

void TabSettings::showDeviceCards(VrDevice *device)
{
    // The config page is shown first; setDevice is then reached through TabDeviceConfig::instance,
    // which this call is relied on to have set.
    TabDeviceConfig::showDeviceConfig(this);
    TabDeviceConfig::instance->setDevice(device);
}

void TabSettings::applyFieldChange(int id)
{
    Conditions *conditions = Conditions::instance;
    Verification *verification = Verification::instance;
    switch (id) {
    case FieldPort:
        // The chosen index goes to AirHandler, then the port is opened at once, so a new choice
        // takes effect without a connect press.
        AirHandler::instance->setPortIndex(m_portChoice->value());
        AirHandler::instance->requestTask(AirHandler::TaskOpenPort);
        break;
    case FieldDeviceCount:
        enableDeviceTabs();
        refreshRunPage();
        break;
    case FieldDate:
        conditions->setTypedDate(conditions->prDate->value());
        refreshFields({m_dateField});
        break;
    case FieldAccuracyClass:
        // The parsed class can change the auto step and the run page's columns, so both are
        // brought up to date too.
        conditions->parseAccuracyClass();
        m_accuracyClassField->refreshEditors();
        applyStepRule();
        refreshRunPage();
        break;
    case FieldReserveCoefficient:
        refreshRunPage();
        break;
    case FieldUnits:
        // Converts from the units the values are written in; m_verificationUnits then holds the
        // new ones.
        convertVerificationUnits(m_verificationUnits, TAIR::instance->prUnits->value());
        emit Measure::instance->etalonUnitsChanged();
        // The unit is appended to both captions before their editors are refreshed with the
        // converted values.
        m_rangeField->appendCaptionParametr(TAIR::instance->prUnits);
        m_stepField->appendCaptionParametr(TAIR::instance->prUnits);
        m_rangeField->refreshEditors();
        m_stepField->refreshEditors();
        // The converted step is replaced by a recomputed one when the step is automatic.
        applyStepRule();
        break;
    case FieldDecimals:
        emit Settings::instance->decimalsChanged();
        break;
    case FieldAutoStep: {
        // Only the value 1 means automatic; a manual step is editable and keeps its value.
        const bool automatic = verification->prAutoStepCompute->value() == 1;
        m_stepField->setEnabled(!automatic);
        if (automatic) {
            verification->computeAutoStep();
            m_stepField->refreshEditors();
        }
        break;
    }
    case FieldRange:
    // The range and the scale division both feed the automatic step.
    case FieldScaleDivision:
        applyStepRule();
        break;
    case FieldMethod: {
        // The run page is told first, in every mode; mode 0 also re-applies the device count to
        // the tabs, mode 1 leaves the tabs as they are, and any other value keeps the last
        // description.
        if (TabVerification::instance)
            TabVerification::instance->onVrModeChanged();
        if (verification->prVerificationMode->value() == 0) {
            m_methodDescription->setText(Dictionary::instance->methodADescription);
            enableDeviceTabs();
        } else if (verification->prVerificationMode->value() == 1) {
            m_methodDescription->setText(Dictionary::instance->methodBDescription);
        }
        break;
    }
    case FieldTransducerMin:
    case FieldTransducerMax: {
        AirHandler::instance->recomputeDisplayValues();
        // The edited limits themselves have not changed: refreshing their editors would
        // rewrite the text under the operator's cursor.
        QList<PrField *> changed = m_refreshList;
        changed.removeAll(m_minField);
        changed.removeAll(m_maxField);
        refreshFields(changed);
        break;
    }
    default:
        break;
    }
}

void TabSettings::refreshRunPage()
{
    // The run page's columns and results follow at once, not at the next START.
    if (TabVerification::instance)
        TabVerification::instance->updateParametrs();
}

void TabSettings::enableDeviceTabs()
{
    // Tabs with an index below the count are enabled: a count of 2 enables tabs 0 and 1 and
    // disables 2 and 3; 0 disables all of them.
    const int count = Conditions::instance->prVrDeviceCount->value();
    for (int i = 0; i < m_deviceTabs->count(); ++i)
        m_deviceTabs->setTabEnabled(i, i < count);
}

void TabSettings::applyStepRule()
{
    Verification *verification = Verification::instance;
    // A manual step is never overwritten here.
    if (verification->prAutoStepCompute->value() != 1)
        return;
    verification->computeAutoStep();
    m_stepField->refreshEditors();
}

void TabSettings::convertVerificationUnits(int from, int to)
{
    // Recorded before the early returns, so even a skipped conversion leaves the new units on
    // record; the !(x > 0) form also rejects a NaN factor.
    m_verificationUnits = to;
    if (from == to || !(unitFactor(from) > 0) || !(unitFactor(to) > 0))
        return;
    // The factors are decimal, their products in binary are not: 0.6 MPa would become
    // 600.0000000000001 kPa. Fifteen significant digits drop that noise and keep every digit
    // a field shows.
    auto convert = [from, to](ParametrDouble *parametr) {
        const double x = convertUnits(from, to, parametr->value());
        // Infinite or NaN results are stored as they are; only finite ones pass through the
        // 15-digit rounding.
        parametr->setValue(std::isfinite(x) ? QString::number(x, 'g', 15).toDouble() : x);
    };
    Verification *verification = Verification::instance;
    convert(verification->prMinValue);
    convert(verification->prMaxValue);
    convert(verification->prStep);
    // The division's field holds 0.001 to 1000 in any unit, and conf.ini keeps nothing beyond:
    // a division the new unit puts outside takes the nearest the field holds. The points taken
    // keep their uncertainties, which were worked out when they were stored.
    ParametrDouble *division = Conditions::instance->prIndicatorStep;
    convert(division);
    // For example, a division of 0.5 kPa turned into MPa becomes 0.0005 and is raised to the
    // field's minimum.
    if (std::isfinite(division->value()))
        division->setValue(std::clamp(division->value(), division->min(), division->max()));
    // Only the division is refreshed here; the FieldUnits pass refreshes the range and step
    // editors itself.
    m_scaleDivisionField->refreshEditors();
}

void TabSettings::refreshPortField()
{
    Dictionary *dict = Dictionary::instance;
    int chosen = -1;
    {
        // The worker rewrites both the list and the choice during a search, so both are read under
        // one lock and the choice matches the copied list.
        std::lock_guard<std::mutex> lock(dict->comPortsMutex);
        m_portItems = dict->comPorts;
        chosen = AirHandler::instance->portParametr()->value();
    }
    for (EnumItem &item : m_portItems)
        item.text = SerialPorts::displayName(item.text);
    m_portChoice->setValue(chosen);
    m_portField->refreshEditors();
}

void TabSettings::refreshFields(const QList<PrField *> &fields)
{
    for (PrField *field : fields)
        field->refreshEditors();
}

void TabSettings::onAirTaskComplete(int task)
{
    // Only the port search and the settings tasks are handled here.
    switch (task) {
    case AirHandler::TaskSearchPorts:
        refreshPortField();
        break;
    case AirHandler::TaskReadSettings:
    case AirHandler::TaskWriteSettings:
        refreshFields(m_deviceSettingFields);
        // The second pass also covers the software version, which these tasks write.
        refreshFields(m_refreshList);
        break;
    default:
        break;
    }
}

void TabSettings::setConnectedState(bool connected)
{
    // The link group, the device panel and the left column itself stay visible without a link.
    for (QWidget *widget : std::initializer_list<QWidget *>{m_conditionsGroup, m_devicesGroup, m_infoGroup,
                                                            m_conductGroup, m_methodGroup, m_parametersGroup,
                                                            m_noteLabel})
        widget->setVisible(connected);
    // The warning is shown only while connected, and only when the port is the simulator.
    m_simulatorLabel->setVisible(connected && SerialPorts::isSimulator(AirHandler::instance->portName()));
    if (!connected)
        return;

    TAIR *tair = TAIR::instance;
    // The connect refuses a transducer of the old version, so today "old" is never true here and
    // the limit fields, shown only for it, are never edited (FieldTransducerMin/Max). They stay as
    // the page's design lays them down: an old version's identity and limits are typed by hand,
    // and accepting it again at connect needs nothing more of this page.
    const bool old = tair->isOldVersion();
    if (old) {
        tair->prSerialNumber->setValue(QString());
        tair->prSoftwareVersion->setValue(QString());
        refreshFields({m_serialField, m_rangeTextField, m_versionField});
        AirHandler::instance->recomputeDisplayValues();
    }
    // Refreshed whatever the version.
    m_modelField->refreshEditors();
    m_serialField->setEnabled(old);
    m_versionField->setEnabled(old);
    m_rangeTextField->setEnabled(false);
    m_deviceUnitsField->setVisible(old);
    m_minField->setVisible(old);
    m_maxField->setVisible(old);

    // The connect has written the identity. The device settings and the software version are
    // the read-settings task's, which may be running now: they are refreshed when it finishes.
    QList<PrField *> identity = m_refreshList;
    for (PrField *field : qAsConst(m_deviceSettingFields))
        identity.removeAll(field);
    identity.removeAll(m_versionField);
    refreshFields(identity);
}

void TabSettings::onVerificatonStateChanged()
{
    // State 0 is taken as a run in progress; the panel is locked too, while the link group stays
    // enabled.
    const bool running = Verification::instance->state() == 0;
    for (QWidget *widget : std::initializer_list<QWidget *>{m_conditionsGroup, m_devicesGroup, m_infoGroup,
                                                            m_conductGroup, m_panel, m_parametersGroup,
                                                            m_methodGroup})
        widget->setEnabled(!running);
    // Read at the start and at the end of a run. A failed read at the end keeps what the
    // start read: the run took place in those conditions.
    if (Conditions::instance->prReadConditions->value() == 1)
        readAmbientConditions(running);
}

void TabSettings::adjustWidth()
{
    const int width = m_conductGroup->width();
    // Setting only on a real change avoids a relayout on every call.
    if (m_noteLabel->maximumWidth() != width)
        m_noteLabel->setMaximumWidth(width);
}

void TabSettings::showEvent(QShowEvent *event)
{
    // The transducer settings page may have shown the link and information groups meanwhile.
    m_leftLayout->addWidget(m_linkGroup);
    m_leftLayout->addWidget(m_infoGroup);
    m_leftLayout->addWidget(m_conditionsGroup);
    m_leftLayout->addWidget(m_leftSpacer);
    adjustWidth();
    // A date not typed is today's, also after midnight.
    Conditions::instance->refreshDate();
    // Only the date field is refreshed, since only the date can have changed while the page was
    // hidden.
    refreshFields({m_dateField});
    // The base class gets the event after the layout and date are brought up to date.
    Tab::showEvent(event);
}
