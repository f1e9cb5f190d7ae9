/*
 * Builds the workstation's six parameters, registers each with the Configurator under its key, and
 * then fills in the defaults. Dictionary::instance and Configurator::instance must exist before
 * construction. After each configuration load, keepOwnFolders replaces any unwritable protocol or
 * device folder, but only when the settings were read from beside the program. The four built-in
 * template paths are plain strings and are not registered. templateFor picks among them and the
 * operator's template path.
 */
#include "Parameters/Settings.h"

#include "Parameters/Configurator.h"
#include "Parameters/Dictionary.h"
#include "Parameters/MainHandler.h"
#include "Parameters/ParametrEnum.h"
#include "Parameters/ParametrInt.h"
#include "Parameters/ParametrPath.h"
#include "Parameters/WritableFolder.h"

#include <QCoreApplication>
#include <QStandardPaths>

Settings *Settings::instance = nullptr;

namespace {
QString documentsFolder(const QString &leaf)
{
    // The leaf goes under a fixed subfolder of the user's Documents folder.
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Мановера/") + leaf;
}
}

Settings::Settings(QObject *parent) : QObject(parent)
{
    m_decimals = new ParametrInt(tr("Кол-во знаков после запятой"), 0, 6, HAbstractParametr::OwnsTitle);
    m_documentSet = new ParametrEnum(tr("Комплект документов"), Dictionary::instance->documentSets,
                                     HAbstractParametr::OwnsTitle);
    m_protocolPath = new ParametrPath(tr("Путь для сохранения протоколов"),
                                      HAbstractParametr::OwnsTitle | HAbstractParametr::AltEditor);
    m_templatePath = new ParametrPath(tr("Путь к шаблону"), HAbstractParametr::OwnsTitle);
    m_deviceConfPath = new ParametrPath(tr("Путь к сохраненным устройствам"), HAbstractParametr::OwnsTitle);
    // Font size ranges over 1..90000; setDefaults gives 8.
    m_mainFontSize = new ParametrInt(Dictionary::instance->emptyText, 1, 90000, HAbstractParametr::OwnsTitle);

    m_templatePath->setNameFilters(QStringList{QStringLiteral("*.xlsx")});

    Configurator *config = Configurator::instance;
    config->addParametr(m_decimals, QStringLiteral("prDecimals"));
    config->addParametr(m_documentSet, QStringLiteral("prProtocolMode"));
    config->addParametr(m_protocolPath, QStringLiteral("prProtocolPath"));
    config->addParametr(m_templatePath, QStringLiteral("prProtocolTamplatePath"));
    config->addParametr(m_deviceConfPath, QStringLiteral("prDeviceConfPath"));
    config->addParametr(m_mainFontSize, QStringLiteral("prMainFontSize"));

    // Defaults come after registration; a later configuration load may replace them.
    setDefaults();
    // The folder check is connected only if MainHandler exists at this point; one created later
    // never triggers it.
    if (MainHandler::instance)
        connect(MainHandler::instance, &MainHandler::configurationLoad, this, &Settings::keepOwnFolders);
    instance = this;
}

void Settings::keepOwnFolders()
{
    // The settings an installation keeps beside the program may name another operator's
    // folders: an operator who cannot write there keeps the own ones.
    if (!Configurator::instance || !Configurator::instance->readBesideProgram())
        return;
    // Each folder is checked on its own and only an unwritable one falls back to Documents; the
    // template path is left as it is.
    if (!canWriteInto(m_protocolPath->value()))
        m_protocolPath->setValue(documentsFolder(QStringLiteral("Протоколы")));
    if (!canWriteInto(m_deviceConfPath->value()))
        m_deviceConfPath->setValue(documentsFolder(QStringLiteral("Устройства")));
}

void Settings::setDefaults()
{
    const QString appDir = QCoreApplication::applicationDirPath();

    m_decimals->setValue(2);
    m_documentSet->setValue(0);
    m_mainFontSize->setValue(8);
    m_protocolPath->setValue(documentsFolder(QStringLiteral("Протоколы")));
    m_templatePath->setValue(appDir + QStringLiteral("/Templates/custom_template.xlsx"));
    m_deviceConfPath->setValue(documentsFolder(QStringLiteral("Устройства")));

    // The built-in templates always follow the program's folder.
    m_calibrationA = appDir + QStringLiteral("/Templates/default_template_calibration_A.xlsx");
    m_calibrationB = appDir + QStringLiteral("/Templates/default_template_calibration_B.xlsx");
    m_verificationA = appDir + QStringLiteral("/Templates/default_template_verification_A.xlsx");
    m_verificationB = appDir + QStringLiteral("/Templates/default_template_verification_B.xlsx");
}

// templateFor(1, 1) gives the verification B template, and any method other than 0 gives B;
// document set 2 or any other value gives the operator's template path.
QString Settings::templateFor(int documentSet, int method) const
{
    switch (documentSet) {
    case 0:
        return method == 0 ? m_calibrationA : m_calibrationB;
    case 1:
        return method == 0 ? m_verificationA : m_verificationB;
    default:
        return m_templatePath->value();
    }
}
