/*
 * Keeps the list of file names of the protocol folder for a one-column table, filled at
 * construction and rebuilt whole by reloadProtocols, which the removal also calls. The folder
 * comes from Settings each time it is asked, so a changed path shows on the next reload.
 */
#include "Documents/ModelProtocols.h"

#include "Documents/ExcelSaver.h"
#include "Parameters/ParametrPath.h"
#include "Parameters/Settings.h"

#include <QDir>
#include <QFile>

#include <algorithm>

ModelProtocols *ModelProtocols::instance = nullptr;

// The list is filled before instance is set, so a model seen through instance already holds the
// folder's names.
ModelProtocols::ModelProtocols(QObject *parent) : QAbstractTableModel(parent)
{
    m_fileNames = listFolder(folder());
    instance = this;
}

ModelProtocols::~ModelProtocols()
{
    // Cleared only when it still names this model, so a newer model is not unset.
    if (instance == this)
        instance = nullptr;
}

QString ModelProtocols::folder()
{
    return Settings::instance ? Settings::instance->protocolPath()->value() : QString();
}

QStringList ModelProtocols::listFolder(const QString &folder)
{
    // An empty path would list the working folder.
    if (folder.isEmpty())
        return QStringList();
    // Hidden too: a document whose name begins with a dot is still a document of the folder.
    QStringList names =
        QDir(folder).entryList(QStringList{QStringLiteral("*")}, QDir::Files | QDir::Hidden, QDir::Unsorted);
    // Leftovers of a cut-short write are dropped by ExcelSaver's own rule, so the page and the
    // saver agree on what a finished document is.
    names.erase(std::remove_if(names.begin(), names.end(), ExcelSaver::isUnfinishedWrite), names.end());
    return names;
}

int ModelProtocols::rowCount(const QModelIndex &) const
{
    return m_fileNames.size();
}

int ModelProtocols::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant ModelProtocols::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    // A row outside the list, as after a reset, gives an empty value, which callers read as "no
    // file chosen".
    if (!index.isValid() || index.column() != 0 || index.row() < 0 || index.row() >= m_fileNames.size())
        return QVariant();
    return m_fileNames.at(index.row());
}

QVariant ModelProtocols::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return section == 0 ? QVariant(tr("Имя файла")) : QVariant();
    // Rows are numbered from 1.
    return QString::number(section + 1);
}

void ModelProtocols::reloadProtocols()
{
    beginResetModel();
    m_fileNames = listFolder(folder());
    endResetModel();
}

bool ModelProtocols::removeProtocol(const QString &fileName)
{
    const QString dir = folder();
    bool removed = false;
    // A bare file name only: "..", "a/b" or "a\b" could reach outside the folder, so they remove
    // nothing.
    if (!dir.isEmpty() && !fileName.isEmpty() && fileName != QLatin1String(".") && fileName != QLatin1String("..")
        && !fileName.contains(QLatin1Char('/')) && !fileName.contains(QLatin1Char('\\')))
        removed = QFile::remove(dir + QLatin1Char('/') + fileName);
    // Reloaded whatever the outcome, so a file another program removed also leaves the list.
    reloadProtocols();
    return removed;
}
