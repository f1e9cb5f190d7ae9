/*
 * Keeps one worksheet part as an XML tree (m_root) whose sheetData element is only a placeholder.
 * load parses every row and cell into m_rows, a map of Row entries holding shared Cell objects
 * keyed by column, and keeps all other elements as XmlNode children. Reads, writes and row
 * operations work on m_rows and the kept elements; toPart calls finishForSave and then serialises
 * m_root, putting writeSheetData where the placeholder stands. A row whose key points at
 * m_tailOffset has base plus that offset as its number, so shiftRowsDown moves all such rows by
 * changing one value. An optional m_tally counts rows, cells and formulas against workbook-wide
 * limits.
 */
#include "Xlsx/Worksheet.h"

#include "Xlsx/ReferenceText.h"
#include "Xlsx/XlsxGlobal.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

namespace Xlsx {

namespace {

const QStringList &worksheetOrder()
{
    // Names are without prefix. insertTopLevel places a new child before the first existing one
    // that comes later in this list.
    static const QStringList order = {
        "sheetPr", "dimension", "sheetViews", "sheetFormatPr", "cols", "sheetData", "sheetCalcPr",
        "sheetProtection", "protectedRanges", "scenarios", "autoFilter", "sortState", "dataConsolidate",
        "customSheetViews", "mergeCells", "phoneticPr", "conditionalFormatting", "dataValidations",
        "hyperlinks", "printOptions", "pageMargins", "pageSetup", "headerFooter", "rowBreaks", "colBreaks",
        "customProperties", "cellWatches", "ignoredErrors", "smartTags", "drawing", "legacyDrawing",
        "legacyDrawingHF", "drawingHF", "picture", "oleObjects", "controls", "webPublishItems", "tableParts",
        "extLst"};
    return order;
}

// Rows up to row stay; later rows move by count, clamped to MaxRows. For example, with row 10 and
// count 3, row 11 becomes 14.
int shiftedRow(int r, int row, int count)
{
    if (r <= row)
        return r;
    return int(qMin<qint64>(qint64(r) + count, MaxRows));
}

// extra adds a fixed offset after the shift; insertRowCopies uses row 0 and count 0 so that only
// extra applies. The last row is clamped to MaxRows. A result that is no valid range leaves the
// text unchanged.
QString shiftedRange(const QString &text, int row, int count, int extra = 0)
{
    CellRange range(text);
    if (!range.isValid())
        return text;   // whole columns and the like do not move
    range.setFirstRow(shiftedRow(range.firstRow(), row, count) + extra);
    range.setLastRow(qMin(shiftedRow(range.lastRow(), row, count) + extra, MaxRows));
    if (!range.isValid())
        return text;
    return range.toString();
}

QString shiftedRangeList(const QString &sqref, int row, int count)
{
    // Space-separated ranges, each shifted on its own; repeated spaces collapse to one on joining.
    QStringList parts = sqref.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (auto &p : parts)
        p = shiftedRange(p, row, count);
    return parts.join(QLatin1Char(' '));
}

QString xmlOf(const XmlNode &node)
{
    QString s;
    node.write(s);
    return s;
}

// Text of an inline or shared rich string: the runs' texts joined, phonetic
// guides left out.
QString stringItemText(const XmlNode &item)
{
    // Only direct t children and t elements inside r runs count. Escapes are decoded once the
    // texts are joined. For example, runs "a" and "b" give "ab".
    QString s;
    for (const auto &c : item.children) {
        if (c.kind != XmlNode::Element)
            continue;
        const QString n = localName(c.name);
        if (n == QLatin1String("t")) {
            s += c.innerText();
        } else if (n == QLatin1String("r")) {
            for (const auto &rc : c.children)
                if (rc.kind == XmlNode::Element && localName(rc.name) == QLatin1String("t"))
                    s += rc.innerText();
        }
    }
    return Cell::decodeEscapes(s);
}

double serialOf(const QDateTime &dt)
{
    // Days since 1899-12-30, with the time of day as the fraction. For example, 1900-01-01 00:00
    // gives 2.0 and noon adds 0.5.
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    QDateTime local = dt;
    // The time spec is relabelled, not converted, so the wall-clock time is what counts.
    local.setTimeSpec(Qt::UTC);   // the serial number has no time zone
    return double(epoch.msecsTo(local)) / 86400000.0;
}

}

QString Cell::textOfStringItem(const XmlNode &item) { return stringItemText(item); }

QByteArray Worksheet::emptyPart()
{
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<dimension ref=\"A1\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>"
        "<sheetFormatPr defaultRowHeight=\"15\"/><sheetData/>"
        "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
        "</worksheet>");
}

bool Worksheet::load(const QByteArray &part, const QStringList &sharedStrings, QString *error)
{
    QXmlStreamReader reader(part);
    prepareReader(reader);
    bool haveRoot = false;
    bool haveData = false;
    while (!reader.atEnd() && !reader.hasError()) {
        const auto token = reader.readNext();
        if (rejectDtd(reader))
            break;
        if (token != QXmlStreamReader::StartElement)
            continue;
        // The inner loop consumes the whole root, so any later start element here is a second
        // root.
        if (haveRoot) {
            reader.raiseError(QStringLiteral("more than one root element"));
            break;
        }
        haveRoot = true;
        const QString rootName = reader.qualifiedName().toString();
        if (localName(rootName) != QLatin1String("worksheet")) {
            reader.raiseError(QStringLiteral("the part is no worksheet"));
            break;
        }
        // Every element this class looks up or adds is named with the root's prefix (through
        // prefixed), so a prefixed worksheet stays consistent.
        m_prefix = prefixOf(rootName);
        m_root = XmlNode(rootName);
        for (const auto &a : reader.attributes())
            m_root.attributes.append({a.qualifiedName().toString(), a.value().toString()});
        // Each child is read whole, so the first EndElement seen here is the root's own end.
        while (!reader.atEnd() && !reader.hasError()) {
            const auto t = reader.readNext();
            if (rejectDtd(reader))
                break;
            if (t == QXmlStreamReader::EndElement)
                break;
            if (t == QXmlStreamReader::StartElement) {
                if (localName(reader.qualifiedName()) == QLatin1String("sheetData")) {
                    if (haveData) {
                        reader.raiseError(QStringLiteral("two sheetData elements"));
                        break;
                    }
                    haveData = true;
                    // sheetData keeps only its attributes as a child. Its rows go to m_rows, and
                    // toPart writes them back at this position.
                    XmlNode placeholder(reader.qualifiedName().toString());
                    for (const auto &a : reader.attributes())
                        placeholder.attributes.append({a.qualifiedName().toString(), a.value().toString()});
                    m_root.children.push_back(std::move(placeholder));
                    if (!parseSheetData(reader, sharedStrings))
                        break;
                } else {
                    m_root.children.push_back(XmlNode::readElement(reader));
                }
            } else if (t == QXmlStreamReader::Characters) {
                // Text between the root's children is kept, so it is written out again.
                XmlNode text;
                text.kind = XmlNode::Text;
                text.text = reader.text().toString();
                m_root.children.push_back(std::move(text));
            }
        }
    }
    if (!reader.hasError() && !haveRoot)
        reader.raiseError(QStringLiteral("no root element"));
    if (!reader.hasError()) {
        // Read to the end, so that anything after the root is checked too.
        while (!reader.atEnd() && !reader.hasError()) {
            reader.readNext();
            if (rejectDtd(reader) || reader.isStartElement())
                reader.raiseError(QStringLiteral("content after the root element"));
        }
    }
    if (reader.hasError()) {
        // m_error, set by fail, gives the specific message; otherwise the reader's message and
        // line are used.
        if (error)
            *error = m_error.isEmpty()
                         ? QStringLiteral("%1 (line %2)").arg(reader.errorString()).arg(reader.lineNumber())
                         : m_error;
        return false;
    }
    // A worksheet without sheetData gets one at its ordered place, so toPart always has a place
    // for the rows.
    if (!haveData)
        insertTopLevel(QStringLiteral("sheetData"));
    return true;
}

bool Worksheet::parseSheetData(QXmlStreamReader &reader, const QStringList &sharedStrings)
{
    int lastRow = 0;
    while (!reader.atEnd()) {
        const auto t = reader.readNext();
        if (rejectDtd(reader))
            return false;
        if (t == QXmlStreamReader::EndElement)
            return true;
        if (t != QXmlStreamReader::StartElement)
            continue;
        if (localName(reader.qualifiedName()) != QLatin1String("row")) {
            reader.skipCurrentElement();
            continue;
        }
        // A row without r follows the previous row, so the first such row is row 1. Order is not
        // enforced: a repeated number merges into the row already made.
        int row = lastRow + 1;
        const QStringRef r = reader.attributes().value(QLatin1String("r"));
        if (!r.isEmpty()) {
            bool ok = false;
            row = r.toInt(&ok);
            if (!ok) {
                return fail(reader, QStringLiteral("malformed row number \"%1\"").arg(r.toString()));
            }
        }
        if (row < 1 || row > MaxRows) {
            return fail(reader, QStringLiteral("row %1 lies beyond the sheet limits").arg(row));
        }
        lastRow = row;
        if (!parseRow(reader, row, sharedStrings))
            return false;
    }
    return !reader.hasError();
}

bool Worksheet::parseRow(QXmlStreamReader &reader, int row, const QStringList &sharedStrings)
{
    // Counted before anything is kept, so that a file beyond the limits costs no more than they allow.
    if (m_tally && !m_rows.count(row) && ++m_tally->rows > MaxWorkbookRows)
        return fail(reader, QStringLiteral("the workbook holds more than %1 rows").arg(MaxWorkbookRows));
    Row &entry = rowAt(row);
    for (const auto &a : reader.attributes()) {
        const QStringRef n = a.qualifiedName();
        // r is rebuilt from the key on writing, and spans is not kept.
        if (n != QLatin1String("r") && n != QLatin1String("spans"))
            entry.attributes.append({n.toString(), a.value().toString()});
    }
    int lastColumn = 0;
    while (!reader.atEnd()) {
        const auto t = reader.readNext();
        if (rejectDtd(reader))
            return false;
        if (t == QXmlStreamReader::EndElement)
            return true;
        if (t != QXmlStreamReader::StartElement)
            continue;
        if (localName(reader.qualifiedName()) != QLatin1String("c")) {
            reader.skipCurrentElement();
            continue;
        }
        // A cell without r follows the previous cell of the row.
        int column = lastColumn + 1;
        const QStringRef ref = reader.attributes().value(QLatin1String("r"));
        if (!ref.isEmpty()) {
            const CellReference cr(ref.toString());
            if (!cr.isValid()) {
                return fail(reader, QStringLiteral("cell reference \"%1\" is malformed or beyond the sheet limits").arg(ref.toString()));
            }
            // The cell's own reference must lie in its row; "B3" inside row 4 fails the load.
            if (cr.row() != row) {
                return fail(reader, QStringLiteral("cell %1 stands in row %2").arg(ref.toString()).arg(row));
            }
            column = cr.column();
        }
        if (column > MaxColumns) {
            return fail(reader, QStringLiteral("row %1 has cells beyond the last column").arg(row));
        }
        lastColumn = column;
        // Counted only for a new column; a repeated column replaces the earlier cell below without
        // being counted again.
        if (m_tally && !entry.cells.count(column) && ++m_tally->cells > MaxWorkbookCells)
            return fail(reader, QStringLiteral("the workbook holds more than %1 cells").arg(MaxWorkbookCells));
        auto cell = std::make_shared<Cell>();
        if (!parseCell(reader, *cell, sharedStrings))
            return false;
        entry.cells[column] = std::move(cell);
    }
    return !reader.hasError();
}

bool Worksheet::parseCell(QXmlStreamReader &reader, Cell &cell, const QStringList &sharedStrings)
{
    for (const auto &a : reader.attributes()) {
        const QStringRef n = a.qualifiedName();
        if (n == QLatin1String("r"))
            continue;
        if (n == QLatin1String("t")) {
            // One shared text for each of the few types, not one per cell.
            static const QStringList known = {QStringLiteral("s"), QStringLiteral("n"), QStringLiteral("str"),
                                              QStringLiteral("b"), QStringLiteral("e"), QStringLiteral("inlineStr"),
                                              QStringLiteral("d")};
            const auto k = std::find_if(known.begin(), known.end(), [&](const QString &t) { return a.value() == t; });
            // Known types share one stored text. Any other type is kept as written and rejected
            // further down as an unknown type.
            cell.m_storedType = k != known.end() ? *k : a.value().toString();
        } else if (n == QLatin1String("s")) {
            bool ok = false;
            cell.m_style = a.value().toInt(&ok);
            if (!ok || cell.m_style < 0) {
                return fail(reader, QStringLiteral("malformed cell style \"%1\"").arg(a.value().toString()));
            }
        } else {
            // Other attributes (vm, cm and the like) are kept and written back unchanged.
            cell.m_extraAttributes.append({n.toString(), a.value().toString()});
        }
    }
    XmlNode inlineString;
    bool haveInline = false;
    while (!reader.atEnd()) {
        const auto t = reader.readNext();
        if (rejectDtd(reader))
            return false;
        if (t == QXmlStreamReader::EndElement)
            break;
        if (t != QXmlStreamReader::StartElement)
            continue;
        const QString n = localName(reader.qualifiedName());
        if (n == QLatin1String("v")) {
            // An element inside v is an error. A present but empty v is made non-null, so the code
            // below can tell an empty value from a missing one.
            cell.m_storedValue = reader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            if (cell.m_storedValue.isNull())
                cell.m_storedValue = QLatin1String("");
        } else if (n == QLatin1String("f")) {
            // Counted once per cell even if it has more than one f element.
            if (m_tally && !cell.m_hasFormula && ++m_tally->formulas > MaxWorkbookFormulas)
                return fail(reader, QStringLiteral("the workbook holds more than %1 formulas").arg(MaxWorkbookFormulas));
            cell.m_hasFormula = true;
            for (const auto &a : reader.attributes())
                cell.m_formulaAttributes.append({a.qualifiedName().toString(), a.value().toString()});
            // Noted for shiftRowsDown, which must write out shared groups before moving rows.
            m_sharedFormulas = m_sharedFormulas || cell.isSharedFormula();
            cell.m_formula = reader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        } else if (n == QLatin1String("is")) {
            inlineString = XmlNode::readElement(reader);
            haveInline = true;
            // The inline string is also kept as XML text so that an unchanged cell writes it back
            // exactly.
            cell.m_storedInline = xmlOf(inlineString);
        } else {
            // Any other child element is kept as XML text and written after the value.
            cell.m_storedExtra += xmlOf(XmlNode::readElement(reader));
        }
    }
    if (reader.hasError())
        return false;

    const QString &type = cell.m_storedType;
    const QString &v = cell.m_storedValue;
    if (type.isEmpty() || type == QLatin1String("n")) {
        // A missing or whitespace-only value leaves m_type and m_value as they were.
        if (!v.trimmed().isEmpty()) {
            bool ok = false;
            const double d = v.trimmed().toDouble(&ok);
            if (!ok)
                return fail(reader, QStringLiteral("malformed number \"%1\"").arg(v.left(40)));
            cell.m_type = Cell::Type::Number;
            cell.m_value = d;
        }
    } else if (type == QLatin1String("s")) {
        if (!v.isNull()) {
            bool ok = false;
            const int index = v.trimmed().toInt(&ok);
            // The index must lie within the shared strings: with 3 strings, "3" fails the load.
            if (!ok || index < 0 || index >= sharedStrings.size())
                return fail(reader, QStringLiteral("shared string index \"%1\" out of range").arg(v.left(20)));
            cell.m_type = Cell::Type::String;
            cell.m_value = sharedStrings.at(index);
        }
    } else if (type == QLatin1String("inlineStr")) {
        cell.m_type = Cell::Type::String;
        // Without an is element, the text of v is used.
        cell.m_value = haveInline ? stringItemText(inlineString) : Cell::decodeEscapes(v);
    } else if (type == QLatin1String("str") || type == QLatin1String("d")) {
        if (!v.isNull()) {
            cell.m_type = Cell::Type::String;
            cell.m_value = Cell::decodeEscapes(v);
        }
    } else if (type == QLatin1String("b")) {
        if (!v.isNull()) {
            cell.m_type = Cell::Type::Boolean;
            // Only "1" or "true" is true; any other text is false.
            cell.m_value = v.trimmed() == QLatin1String("1") || v.trimmed() == QLatin1String("true");
        }
    } else if (type == QLatin1String("e")) {
        cell.m_type = Cell::Type::Error;
        cell.m_value = v;
    } else {
        return fail(reader, QStringLiteral("unknown cell type \"%1\"").arg(type.left(20)));
    }
    return true;
}

bool Worksheet::fail(QXmlStreamReader &reader, const QString &what)
{
    // Keeps the message for load, which prefers it over the reader's wording.
    m_error = what;
    reader.raiseError(m_error);
    return false;
}

// Returns the raw cell without settling formulas, or null when there is none.
Cell *Worksheet::findCell(int row, int column) const
{
    const auto r = m_rows.find(row);
    if (r == m_rows.end())
        return nullptr;
    const auto c = r->second.cells.find(column);
    if (c == r->second.cells.end())
        return nullptr;
    return c->second.get();
}

std::shared_ptr<const Cell> Worksheet::cellAt(int row, int column) const
{
    const auto r = m_rows.find(row);
    if (r == m_rows.end())
        return nullptr;
    const auto c = r->second.cells.find(column);
    if (c == r->second.cells.end())
        return nullptr;
    // A formula cell whose value is not current makes this call settleFormulas before the cell is
    // handed out.
    if (c->second->m_hasFormula && !c->second->m_current)
        settleFormulas();
    return c->second;
}

// Returns the cell's value as stored; unlike cellAt, it settles no formulas.
QVariant Worksheet::read(int row, int column) const
{
    const Cell *cell = findCell(row, column);
    return cell ? cell->value() : QVariant();
}

Worksheet::Row &Worksheet::rowAt(int row)
{
    // Returns the existing row when the key already exists.
    auto it = m_rows.lower_bound(row);
    if (it != m_rows.end() && int(it->first) == row)
        return it->second;
    RowKey key(row);
    // Among the tail's rows (the one after it is the tail's), a new row is the tail's too.
    if (it != m_rows.end() && it->first.offset) {
        key.base = row - m_tailOffset;
        key.offset = &m_tailOffset;
    }
    return m_rows.emplace_hint(it, key, Row())->second;
}

Cell &Worksheet::obtainCell(int row, int column)
{
    // A new row and a new cell are counted in the tally here, with no limit check.
    if (m_tally && !m_rows.count(row))
        ++m_tally->rows;
    auto &slot = rowAt(row).cells[column];
    if (!slot) {
        slot = std::make_shared<Cell>();
        if (m_tally)
            ++m_tally->cells;
    }
    return *slot;
}

// Returns false and leaves the cell untouched for a position off the sheet, a non-finite number, a
// string longer than 32767 characters, an unsupported type, or the cell that carries a shared
// group's ref. Otherwise the cell becomes a plain value with its formula removed.
bool Worksheet::write(int row, int column, const QVariant &value, int style)
{
    if (!CellReference(row, column).isValid())
        return false;

    Cell::Type type = Cell::Type::Blank;
    QVariant stored;
    switch (value.userType()) {
    case QMetaType::UnknownType:
        break;
    case QMetaType::Bool:
        type = Cell::Type::Boolean;
        stored = value.toBool();
        break;
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Long: case QMetaType::ULong: {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return false;
        type = Cell::Type::Number;
        stored = d;
        break;
    }
    case QMetaType::QDate:
        type = Cell::Type::Number;
        // A date is stored as its serial at midnight.
        stored = serialOf(QDateTime(value.toDate(), QTime(0, 0), Qt::UTC));
        break;
    case QMetaType::QDateTime:
        type = Cell::Type::Number;
        stored = serialOf(value.toDateTime());
        break;
    case QMetaType::QString: case QMetaType::QByteArray: case QMetaType::QChar: {
        const QString s = value.toString();
        if (s.size() > 32767)
            return false;
        // An empty string makes the cell Blank.
        if (!s.isEmpty()) {
            type = Cell::Type::String;
            stored = s;
        }
        break;
    }
    default:
        return false;
    }
    // A null value of any type other than string writes a blank cell; a null string is already
    // Blank above.
    if (value.isNull() && type != Cell::Type::String)
        type = Cell::Type::Blank, stored = QVariant();

    if (const Cell *existing = findCell(row, column)) {
        if (existing->isSharedFormula()) {
            for (const auto &a : existing->m_formulaAttributes)
                if (a.name == QLatin1String("ref"))
                    return false;
        }
    }
    Cell &cell = obtainCell(row, column);
    cell.m_type = type;
    cell.m_value = stored;
    // m_written makes writeSheetData emit m_type and m_value instead of the stored text cleared
    // below.
    cell.m_written = true;
    cell.m_storedType.clear();
    cell.m_storedValue = QString();
    cell.m_storedInline.clear();
    cell.m_hasFormula = false;
    cell.m_current = false;
    cell.m_formula.clear();
    cell.m_formulaAttributes.clear();
    // Value and cell metadata belong to the old value and formula.
    for (int i = cell.m_extraAttributes.size() - 1; i >= 0; --i)
        if (cell.m_extraAttributes.at(i).name == QLatin1String("vm") || cell.m_extraAttributes.at(i).name == QLatin1String("cm"))
            cell.m_extraAttributes.remove(i);
    // A negative style keeps the cell's existing style.
    if (style >= 0)
        cell.m_style = style;
    return true;
}

XmlNode *Worksheet::topLevel(const QString &name)
{
    return m_root.child(prefixed(name));
}

XmlNode *Worksheet::insertTopLevel(const QString &name)
{
    if (XmlNode *existing = topLevel(name))
        return existing;
    // A name not in the list gets -1 and goes before the first listed child. Children with another
    // prefix, or not in the list, never decide the position.
    const int order = worksheetOrder().indexOf(name);
    auto pos = m_root.children.end();
    for (auto it = m_root.children.begin(); it != m_root.children.end(); ++it) {
        if (it->kind != XmlNode::Element || !it->name.startsWith(m_prefix))
            continue;
        const int other = worksheetOrder().indexOf(it->name.mid(m_prefix.size()));
        if (other > order) {
            pos = it;
            break;
        }
    }
    return &*m_root.children.insert(pos, XmlNode(prefixed(name)));
}

bool Worksheet::setColumnWidth(int first, int last, double width)
{
    // Fails without change for columns outside 1..MaxColumns, a reversed span, or a width that is
    // not finite or lies outside 0..255.
    if (first < 1 || last < first || last > MaxColumns || !std::isfinite(width) || width < 0 || width > 255)
        return false;
    XmlNode *cols = insertTopLevel(QStringLiteral("cols"));
    const QString colName = prefixed(QStringLiteral("col"));
    // Split the existing ranges around [first, last], then add ours.
    std::vector<XmlNode> result;
    for (auto &c : cols->children) {
        if (c.kind != XmlNode::Element || c.name != colName) {
            result.push_back(c);
            continue;
        }
        const int min = c.attribute(QStringLiteral("min")).toInt();
        const int max = c.attribute(QStringLiteral("max")).toInt();
        // An existing entry that overlaps [first, last] is dropped, and the parts outside the span
        // are kept as trimmed copies. For example, 1..10 set for 4..6 leaves 1..3 and 7..10.
        if (max < first || min > last) {
            result.push_back(c);
            continue;
        }
        if (min < first) {
            XmlNode left = c;
            left.setAttribute(QStringLiteral("max"), QString::number(first - 1));
            result.push_back(left);
        }
        if (max > last) {
            XmlNode right = c;
            right.setAttribute(QStringLiteral("min"), QString::number(last + 1));
            result.push_back(right);
        }
    }
    XmlNode col(colName);
    col.setAttribute(QStringLiteral("min"), QString::number(first));
    col.setAttribute(QStringLiteral("max"), QString::number(last));
    col.setAttribute(QStringLiteral("width"), QString::number(width, 'g', 15));
    col.setAttribute(QStringLiteral("customWidth"), QStringLiteral("1"));
    auto pos = result.begin();
    // Inserted before the first element starting after last, which keeps the entries in column
    // order: 1..3, 4..6, 7..10.
    while (pos != result.end() && !(pos->kind == XmlNode::Element && pos->attribute(QStringLiteral("min")).toInt() > last))
        ++pos;
    result.insert(pos, col);
    cols->children.swap(result);
    return true;
}

// Returns 0 when no later row has cells; rows that hold only attributes are passed over.
int Worksheet::nextRow(int after) const
{
    for (auto it = m_rows.upper_bound(after); it != m_rows.end(); ++it)
        if (!it->second.cells.empty())
            return it->first;
    return 0;
}

// Returns 0 when the row is missing or has no later cell.
int Worksheet::nextColumn(int row, int after) const
{
    const auto r = m_rows.find(row);
    if (r == m_rows.end())
        return 0;
    const auto c = r->second.cells.upper_bound(after);
    return c == r->second.cells.end() ? 0 : c->first;
}

std::vector<Worksheet::ColumnCell> Worksheet::rowCells(int row) const
{
    std::vector<ColumnCell> cells;
    const auto r = m_rows.find(row);
    if (r == m_rows.end())
        return cells;
    cells.reserve(r->second.cells.size());
    // Formulas are settled at most once for the whole row, and only when some formula is not
    // current.
    bool formulas = false;
    for (const auto &c : r->second.cells) {
        cells.emplace_back(c.first, c.second);
        formulas = formulas || (c.second->m_hasFormula && !c.second->m_current);
    }
    if (formulas)
        settleFormulas();
    return cells;
}

// Values as they stand; nothing is settled here.
std::vector<Worksheet::ColumnValue> Worksheet::rowValues(int row) const
{
    std::vector<ColumnValue> values;
    const auto r = m_rows.find(row);
    if (r == m_rows.end())
        return values;
    values.reserve(r->second.cells.size());
    for (const auto &c : r->second.cells)
        values.push_back({c.first, c.second->m_value, c.second->m_hasFormula});
    return values;
}

// Built from the first and last cells of each row that has cells. For example, row 2 with B..D and
// row 5 with A..C give A2:D5. A sheet with no cells yields an invalid range.
CellRange Worksheet::dimension() const
{
    int firstRow = 0, lastRow = 0, firstColumn = MaxColumns + 1, lastColumn = 0;
    for (const auto &r : m_rows) {
        if (r.second.cells.empty())
            continue;
        if (!firstRow)
            firstRow = r.first;
        lastRow = r.first;
        firstColumn = qMin(firstColumn, r.second.cells.begin()->first);
        lastColumn = qMax(lastColumn, r.second.cells.rbegin()->first);
    }
    if (!firstRow)
        return CellRange();
    return CellRange(firstRow, firstColumn, lastRow, lastColumn);
}

namespace {

double attributeNumber(const XmlNode *node, const QString &name, double fallback)
{
    bool ok = false;
    const double v = node ? node->attribute(name).toDouble(&ok) : 0.0;
    // The fallback is used for a missing node or attribute, and for a value that is not a number,
    // not finite, or negative.
    return ok && std::isfinite(v) && v >= 0 ? v : fallback;
}

}

double Worksheet::defaultRowHeight() const
{
    return attributeNumber(m_root.child(prefixed(QStringLiteral("sheetFormatPr"))), QStringLiteral("defaultRowHeight"), 15.0);
}

double Worksheet::rowHeight(int row) const
{
    const auto r = m_rows.find(row);
    if (r != m_rows.end())
        for (const auto &a : r->second.attributes)
            if (a.name == QLatin1String("ht")) {
                bool ok = false;
                const double h = a.value.toDouble(&ok);
                if (ok && std::isfinite(h) && h >= 0)
                    return h;
            }
    return defaultRowHeight();
}

bool Worksheet::rowHeightIsFixed(int row) const
{
    const auto r = m_rows.find(row);
    if (r == m_rows.end())
        return false;
    // A row counts as fixed when customHeight or hidden is "1" or "true".
    for (const auto &a : r->second.attributes)
        if ((a.name == QLatin1String("customHeight") || a.name == QLatin1String("hidden"))
            && (a.value == QLatin1String("1") || a.value == QLatin1String("true")))
            return true;
    return false;
}

void Worksheet::setRowHeight(int row, double points)
{
    // Creates the row if needed, so a row can hold only attributes; writeSheetData still writes
    // such a row.
    auto &attributes = rowAt(row).attributes;
    const QString value = QString::number(points, 'g', 15);
    for (auto &a : attributes)
        if (a.name == QLatin1String("ht")) {
            a.value = value;
            return;
        }
    attributes.append({QStringLiteral("ht"), value});
}

double Worksheet::columnWidth(int column) const
{
    if (const XmlNode *cols = m_root.child(prefixed(QStringLiteral("cols")))) {
        const QString colName = prefixed(QStringLiteral("col"));
        // The first col element that covers the column and has a width wins.
        for (const auto &c : cols->children)
            if (c.kind == XmlNode::Element && c.name == colName
                && c.attribute(QStringLiteral("min")).toInt() <= column && column <= c.attribute(QStringLiteral("max")).toInt()
                && c.hasAttribute(QStringLiteral("width")))
                return attributeNumber(&c, QStringLiteral("width"), 8.43);
    }
    const XmlNode *format = m_root.child(prefixed(QStringLiteral("sheetFormatPr")));
    if (format && format->hasAttribute(QStringLiteral("defaultColWidth")))
        return attributeNumber(format, QStringLiteral("defaultColWidth"), 8.43);
    // The base width leaves out the cell's margins.
    return attributeNumber(format, QStringLiteral("baseColWidth"), 8.0) + 0.43;
}

CellRange Worksheet::mergedRangeAt(int row, int column) const
{
    if (const XmlNode *merges = m_root.child(prefixed(QStringLiteral("mergeCells")))) {
        const QString item = prefixed(QStringLiteral("mergeCell"));
        for (const auto &m : merges->children) {
            if (m.kind != XmlNode::Element || m.name != item)
                continue;
            const CellRange range(m.attribute(QStringLiteral("ref")));
            // Returns the first merged range that holds the cell; an unparsable ref is passed
            // over.
            if (range.isValid() && range.firstRow() <= row && row <= range.lastRow() && range.firstColumn() <= column
                && column <= range.lastColumn())
                return range;
        }
    }
    return CellRange();
}

bool Worksheet::hasFormulas() const
{
    for (const auto &r : m_rows)
        for (const auto &c : r.second.cells)
            if (c.second->m_hasFormula)
                return true;
    return false;
}

bool Worksheet::shiftRowsDown(int row, int count)
{
    // A count below 1 or a negative row does nothing and reports success. Row 0 moves every row.
    if (count < 1 || row < 0)
        return true;
    // Fails without change when any row below row would pass MaxRows.
    if (!m_rows.empty() && m_rows.rbegin()->first > row && qint64(m_rows.rbegin()->first) + count > MaxRows)
        return false;
    // A member of a shared group reads the group's text from its own
    // position: one whose row moves, or whose references move while it stays,
    // would read something else. Every group of the sheet is written out, once.
    if (m_sharedFormulas) {
        // Formulas are settled before the groups are written out, then every group is unshared, so
        // the shared flag can be cleared.
        settleFormulas();
        unshareFormulas([](const QString &) { return true; });
        m_sharedFormulas = false;
    }
    // The rows below row become the tail, and the tail moves. The rows above that were the
    // tail's, and those below that were not, change how they hold their number, not the number.
    const auto below = m_rows.upper_bound(row);
    // Walking back from the split point, tail rows at or above row leave the tail and fix their
    // absolute number into base.
    for (auto it = below; it != m_rows.begin();) {
        --it;
        if (!it->first.offset)
            break;
        it->first.base += m_tailOffset;
        it->first.offset = nullptr;
    }
    if (below == m_rows.end()) {
        m_tailOffset = 0;   // no tail
    } else {
        // Rows below that are not yet in the tail join it, with base made relative to the current
        // offset, before count is added. For example, with offset 0, rows 3, 7 and 9, and an
        // insertion of 2 below row 5, rows 7 and 9 join the tail and then read as 9 and 11.
        for (auto it = below; it != m_rows.end() && !it->first.offset; ++it) {
            it->first.base -= m_tailOffset;
            it->first.offset = &m_tailOffset;
        }
        m_tailOffset += count;
    }
    // Row-anchored ranges in the XML move with the rows; m_rowsShifted, when set, is told of the
    // insertion.
    shiftAnchoredRanges(row, count);
    if (m_rowsShifted)
        m_rowsShifted(row, count);
    return true;
}

void Worksheet::moveArrayRanges(const RowLanding &landing)
{
    // Only cells whose value is not kept current are visited.
    if (!landing.moves(m_name))
        return;
    for (auto &r : m_rows)
        for (auto &c : r.second.cells)
            if (!c.second->m_current)
                moveArrayRange(*c.second, landing);
}

void Worksheet::moveArrayRange(Cell &cell, const RowLanding &landing) const
{
    // Only a formula cell with attributes on a moving sheet has a ref range to move.
    if (!cell.m_hasFormula || cell.m_formulaAttributes.isEmpty() || !landing.moves(m_name))
        return;
    // Both ends land where landing puts their rows and are clamped at MaxRows. For example, A5:B6
    // with two rows inserted below row 4 becomes A7:B8.
    const auto landed = [&](int r) { return int(qMin<qint64>(landing.landing(m_name, r), MaxRows)); };
    for (auto &a : cell.m_formulaAttributes)
        if (a.name == QLatin1String("ref")) {
            CellRange range(a.value);
            if (!range.isValid())
                continue;   // whole columns and the like do not move
            range.setFirstRow(landed(range.firstRow()));
            range.setLastRow(landed(range.lastRow()));
            if (range.isValid())
                a.value = range.toString();
        }
}

// Turns members of shared formula groups into plain formulas, but only in groups whose text
// affected accepts; when none does, nothing changes. Each member gets the group's text moved by
// its distance from the cell that holds the text. For example, with text "A1+1" at B2, the member
// at B5 gets "A4+1".
void Worksheet::unshareFormulas(const std::function<bool(const QString &)> &affected)
{
    struct Group
    {
        int row = 0;
        int column = 0;
        QString text;
        bool affected = false;
    };
    auto groupOf = [](const Cell &cell) {
        for (const auto &a : cell.m_formulaAttributes)
            if (a.name == QLatin1String("si"))
                return a.value;
        return QString();
    };
    std::map<QString, Group> groups;
    for (const auto &r : m_rows)
        for (const auto &c : r.second.cells) {
            const Cell &cell = *c.second;
            if (cell.m_hasFormula && cell.isSharedFormula() && !cell.m_formula.isEmpty())
                groups.emplace(groupOf(cell), Group{r.first, c.first, cell.m_formula, affected(cell.m_formula)});
        }
    if (std::none_of(groups.begin(), groups.end(), [](const auto &g) { return g.second.affected; }))
        return;
    for (auto &r : m_rows)
        for (auto &c : r.second.cells) {
            Cell &cell = *c.second;
            if (!cell.m_hasFormula || !cell.isSharedFormula())
                continue;
            const auto g = groups.find(groupOf(cell));
            // A member whose group has no text cannot be written out.
            if (g == groups.end() || !g->second.affected)
                continue;
            cell.m_formula = ReferenceText::moved(g->second.text, r.first - g->second.row, c.first - g->second.column);
            // Dropping t, si and ref makes the cell write as a plain formula.
            for (int k = cell.m_formulaAttributes.size() - 1; k >= 0; --k) {
                const QString &name = cell.m_formulaAttributes.at(k).name;
                if (name == QLatin1String("t") || name == QLatin1String("si") || name == QLatin1String("ref"))
                    cell.m_formulaAttributes.remove(k);
            }
        }
}

void Worksheet::rewriteFormulas(const std::function<QString(const QString &)> &rewrite)
{
    for (auto &r : m_rows)
        for (auto &c : r.second.cells) {
            Cell &cell = *c.second;
            // Only cell formulas not kept current are rewritten, together with the formulas of
            // conditional formatting rules and data validations.
            if (cell.m_hasFormula && !cell.m_current && !cell.m_formula.isEmpty())
                cell.m_formula = rewrite(cell.m_formula);
        }
    auto rewriteText = [&](XmlNode &node) {
        const QString text = node.innerText();
        const QString changed = rewrite(text);
        // A node's text is replaced only when the rewrite changed it.
        if (changed != text)
            node.setInnerText(changed);
    };
    const QString cfName = prefixed(QStringLiteral("conditionalFormatting"));
    const QString ruleName = prefixed(QStringLiteral("cfRule"));
    const QString formulaName = prefixed(QStringLiteral("formula"));
    const QString validationsName = prefixed(QStringLiteral("dataValidations"));
    const QString validationName = prefixed(QStringLiteral("dataValidation"));
    const QString formula1 = prefixed(QStringLiteral("formula1"));
    const QString formula2 = prefixed(QStringLiteral("formula2"));
    for (auto &container : m_root.children) {
        if (container.kind != XmlNode::Element)
            continue;
        const bool cf = container.name == cfName;
        if (!cf && container.name != validationsName)
            continue;
        for (auto &item : container.children) {
            if (item.kind != XmlNode::Element || item.name != (cf ? ruleName : validationName))
                continue;
            for (auto &f : item.children)
                if (f.kind == XmlNode::Element
                    && (cf ? f.name == formulaName : (f.name == formula1 || f.name == formula2)))
                    rewriteText(f);
        }
    }
}

void Worksheet::rewriteHyperlinkLocations(const std::function<QString(const QString &)> &rewrite)
{
    XmlNode *links = topLevel(QStringLiteral("hyperlinks"));
    if (!links)
        return;
    const QString item = prefixed(QStringLiteral("hyperlink"));
    const QString location = QStringLiteral("location");
    for (auto &link : links->children)
        if (link.kind == XmlNode::Element && link.name == item && link.hasAttribute(location)) {
            const QString text = link.attribute(location);
            const QString changed = rewrite(text);
            // Only locations that change are written back.
            if (changed != text)
                link.setAttribute(location, changed);
        }
}

// Moves the ranges that the sheet anchors to rows: the listed attributes, conditional formatting
// sqref, the auto filter and sort ranges, and row break ids. Each range is shifted with
// shiftedRange, so whole columns and other unparsable ranges stay.
void Worksheet::shiftAnchoredRanges(int row, int count)
{
    struct Target { const char *container; const char *item; const char *attribute; };
    static const Target targets[] = {
        {"mergeCells", "mergeCell", "ref"},       {"hyperlinks", "hyperlink", "ref"},
        {"dataValidations", "dataValidation", "sqref"}, {"ignoredErrors", "ignoredError", "sqref"},
        {"protectedRanges", "protectedRange", "sqref"}};
    for (const auto &t : targets) {
        XmlNode *container = topLevel(QLatin1String(t.container));
        if (!container)
            continue;
        const QString item = prefixed(QLatin1String(t.item));
        const QString attribute = QLatin1String(t.attribute);
        for (auto &c : container->children)
            if (c.kind == XmlNode::Element && c.name == item && c.hasAttribute(attribute))
                c.setAttribute(attribute, shiftedRangeList(c.attribute(attribute), row, count));
    }
    const QString cfName = prefixed(QStringLiteral("conditionalFormatting"));
    const QString autoFilterName = prefixed(QStringLiteral("autoFilter"));
    const QString breaksName = prefixed(QStringLiteral("rowBreaks"));
    const QString breakName = prefixed(QStringLiteral("brk"));
    const QString sortStateName = prefixed(QStringLiteral("sortState"));
    const QString sortConditionName = prefixed(QStringLiteral("sortCondition"));
    const QString ref = QStringLiteral("ref");
    // A sort range and the ranges of its conditions, on their own or in the auto filter.
    const auto shiftSort = [&](XmlNode &state) {
        if (state.hasAttribute(ref))
            state.setAttribute(ref, shiftedRange(state.attribute(ref), row, count));
        for (auto &condition : state.children)
            if (condition.kind == XmlNode::Element && condition.name == sortConditionName && condition.hasAttribute(ref))
                condition.setAttribute(ref, shiftedRange(condition.attribute(ref), row, count));
    };
    for (auto &c : m_root.children) {
        if (c.kind != XmlNode::Element)
            continue;
        if (c.name == cfName && c.hasAttribute(QStringLiteral("sqref"))) {
            c.setAttribute(QStringLiteral("sqref"), shiftedRangeList(c.attribute(QStringLiteral("sqref")), row, count));
        } else if (c.name == autoFilterName && c.hasAttribute(ref)) {
            c.setAttribute(ref, shiftedRange(c.attribute(ref), row, count));
            for (auto &state : c.children)
                if (state.kind == XmlNode::Element && state.name == sortStateName)
                    shiftSort(state);
        } else if (c.name == sortStateName) {
            shiftSort(c);
        } else if (c.name == breaksName) {
            for (auto &b : c.children) {
                if (b.kind != XmlNode::Element || b.name != breakName)
                    continue;
                bool ok = false;
                const int id = b.attribute(QStringLiteral("id")).toInt(&ok);
                if (ok && id > row)
                    b.setAttribute(QStringLiteral("id"), QString::number(qMin<qint64>(qint64(id) + count, MaxRows - 1)));
            }
        }
    }
}

// Inserts count copies of row directly below it, after shifting the later rows down. Does nothing
// for a missing or empty source. Fails without change when a copy or the last row would pass
// MaxRows, or the tally limits would be exceeded.
bool Worksheet::insertRowCopies(int row, int count)
{
    if (count < 1)
        return true;
    auto source = m_rows.find(row);
    if (source == m_rows.end() || source->second.cells.empty())
        return true;
    const int lastRow = m_rows.rbegin()->first;
    if (qint64(row) + count > MaxRows || (lastRow > row && qint64(lastRow) + count > MaxRows))
        return false;
    int formulaCells = 0;
    for (const auto &c : source->second.cells)
        formulaCells += c.second->m_hasFormula ? 1 : 0;
    const qint64 cellCount = qint64(source->second.cells.size());
    if (m_tally
        && (m_tally->cells + cellCount * count > MaxWorkbookCells || qint64(m_tally->rows) + count > MaxWorkbookRows
            || m_tally->formulas + qint64(formulaCells) * count > MaxWorkbookFormulas))
        return false;
    if (!shiftRowsDown(row, count))
        return false;
    // Looked up again after the shift before the source is used.
    source = m_rows.find(row);
    // The copies read the source's formulas as they stand after the shift, and are kept so.
    if (formulaCells > 0 && m_keepCurrent)
        for (const auto &c : source->second.cells)
            m_keepCurrent(*c.second, false);
    if (m_tally) {
        m_tally->cells += int(cellCount * count);
        m_tally->rows += count;
        m_tally->formulas += formulaCells * count;
    }

    const QString ref = QStringLiteral("ref");
    // A copied formula's relative rows move with the copy; most list formulas
    // have none, and then every copy shares the source's text.
    std::map<int, bool> movesWithCopy;
    // A one-row move tells whether the text has relative rows. When it does not (only absolute
    // rows, or no references), every copy keeps the source text. For example, SUM($A$1:$A$5)
    // stays, while A1*2 becomes A(1+i)*2 in copy i.
    for (const auto &c : source->second.cells)
        if (c.second->m_hasFormula)
            movesWithCopy[c.first] = ReferenceText::moved(c.second->m_formula, 1, 0) != c.second->m_formula;
    // The rows below were moved away, so every copy is a new row, and its
    // cells come in column order: each goes in at the end.
    auto at = source;
    for (int i = 1; i <= count; ++i) {
        // Each copy is placed right after the previous one.
        at = m_rows.emplace_hint(std::next(at), row + i, Row());
        Row &target = at->second;
        target.attributes = source->second.attributes;
        for (const auto &c : source->second.cells) {
            auto copy = std::make_shared<Cell>(*c.second);
            if (copy->m_hasFormula) {
                if (movesWithCopy[c.first])
                    copy->m_formula = ReferenceText::moved(copy->m_formula, i, 0);
                for (auto &a : copy->m_formulaAttributes)
                    if (a.name == ref)
                        a.value = shiftedRange(a.value, 0, 0, i);   // an array formula's own range
                if (copy->m_current)
                    m_keepCurrent(*copy, true);
            }
            target.cells.emplace_hint(target.cells.end(), c.first, std::move(copy));
        }
    }

    // Merged ranges of the one row go into every copy.
    if (XmlNode *merges = topLevel(QStringLiteral("mergeCells"))) {
        const QString item = prefixed(QStringLiteral("mergeCell"));
        std::vector<XmlNode> added;
        for (const auto &m : merges->children) {
            if (m.kind != XmlNode::Element || m.name != item)
                continue;
            const CellRange range(m.attribute(ref));
            // Only merges that lie wholly in the source row are copied, one per copy, at the same
            // columns.
            if (!range.isValid() || range.firstRow() != row || range.lastRow() != row)
                continue;
            for (int i = 1; i <= count; ++i) {
                XmlNode copy = m;
                copy.setAttribute(ref, CellRange(row + i, range.firstColumn(), row + i, range.lastColumn()).toString());
                added.push_back(std::move(copy));
            }
        }
        for (auto &a : added)
            merges->children.push_back(std::move(a));
    }
    return true;
}

void Worksheet::finishForSave(bool selected)
{
    const CellRange used = dimension();
    XmlNode *dim = insertTopLevel(QStringLiteral("dimension"));
    dim->attributes.clear();
    // The dimension element is rebuilt from the cells; a sheet with no cells gets "A1".
    dim->setAttribute(QStringLiteral("ref"), used.isValid() ? used.toString() : QStringLiteral("A1"));

    if (XmlNode *views = topLevel(QStringLiteral("sheetViews"))) {
        bool first = true;
        for (auto &v : views->children) {
            if (v.kind != XmlNode::Element)
                continue;
            // When selected, only the first view element is marked; every other view loses the
            // mark.
            if (selected && first)
                v.setAttribute(QStringLiteral("tabSelected"), QStringLiteral("1"));
            else
                v.removeAttribute(QStringLiteral("tabSelected"));
            first = false;
        }
    }

    // Keep the count attributes true, and drop containers left empty.
    for (const char *name : {"mergeCells", "dataValidations", "rowBreaks", "colBreaks"}) {
        XmlNode *c = topLevel(QLatin1String(name));
        if (!c)
            continue;
        // A count is updated only where the attribute already exists.
        if (c->hasAttribute(QStringLiteral("count")))
            c->setAttribute(QStringLiteral("count"), QString::number(c->elementCount()));
        if (qstrcmp(name, "rowBreaks") == 0 || qstrcmp(name, "colBreaks") == 0) {
            int manual = 0;
            for (const auto &b : c->children)
                if (b.kind == XmlNode::Element && b.attribute(QStringLiteral("man")) == QLatin1String("1"))
                    ++manual;
            if (c->hasAttribute(QStringLiteral("manualBreakCount")))
                c->setAttribute(QStringLiteral("manualBreakCount"), QString::number(manual));
        }
    }
    const QStringList mustHaveChildren = {"cols", "mergeCells", "hyperlinks", "dataValidations", "rowBreaks",
                                          "colBreaks", "conditionalFormatting", "tableParts", "ignoredErrors",
                                          "protectedRanges"};
    const QString prefix = m_prefix;
    // These containers are removed when they have no element children, and only when they carry
    // the root's prefix.
    m_root.removeChildren([&](const XmlNode &n) {
        return n.name.startsWith(prefix) && mustHaveChildren.contains(n.name.mid(prefix.size())) && n.elementCount() == 0;
    });
}

namespace {

void appendAttribute(QString &out, const QString &name, const QString &value)
{
    out += QLatin1Char(' ');
    out += name;
    out += QLatin1String("=\"");
    appendEscapedAttribute(out, value);
    out += QLatin1Char('"');
}

// A style index without a temporary text per cell.
void appendNumber(QString &out, int value)
{
    char digits[12];
    int n = 0;
    qint64 v = value;
    const bool negative = v < 0;
    // Widening to qint64 lets the most negative int be negated.
    if (negative)
        v = -v;
    // Digits come out least significant first and are appended in reverse: 305 gives 5, 0, 3, then
    // "305".
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v > 0);
    if (negative)
        out += QLatin1Char('-');
    while (n > 0)
        out += QLatin1Char(digits[--n]);
}

void appendElement(QString &out, const QString &name, const QString &text)
{
    out += QLatin1Char('<');
    out += name;
    out += QLatin1Char('>');
    appendEscapedText(out, text);
    out += QLatin1String("</");
    out += name;
    out += QLatin1Char('>');
}

}

void Worksheet::writeSheetData(QString &out) const
{
    const QString rowName = prefixed(QStringLiteral("row"));
    const QString cellName = prefixed(QStringLiteral("c"));
    const QString vName = prefixed(QStringLiteral("v"));
    const QString fName = prefixed(QStringLiteral("f"));
    const QString isName = prefixed(QStringLiteral("is"));
    const QString tName = prefixed(QStringLiteral("t"));
    for (const auto &r : m_rows) {
        // Rows with neither cells nor attributes are not written; a row with only attributes is
        // written self-closed.
        if (r.second.cells.empty() && r.second.attributes.isEmpty())
            continue;
        const QString rowNumber = QString::number(r.first);
        out += QLatin1Char('<');
        out += rowName;
        appendAttribute(out, QStringLiteral("r"), rowNumber);
        for (const auto &a : r.second.attributes)
            appendAttribute(out, a.name, a.value);
        if (r.second.cells.empty()) {
            out += QLatin1String("/>");
            continue;
        }
        out += QLatin1Char('>');
        for (const auto &c : r.second.cells) {
            const Cell &cell = *c.second;
            out += QLatin1Char('<');
            out += cellName;
            out += QLatin1String(" r=\"");
            // The cell's r is rebuilt from the row key and column, so moved rows carry their new
            // reference.
            CellReference(r.first, c.first).appendTo(out);
            out += QLatin1Char('"');
            if (cell.m_style >= 0) {
                out += QLatin1String(" s=\"");
                appendNumber(out, cell.m_style);
                out += QLatin1Char('"');
            }
            // What follows the attributes: a stored value as it came, or the written one.
            // A formula cell has neither: its cached result (and the result's type) is
            // left out, since copied and moved rows and filled cells make it stale, and
            // not every reader recalculates on load when told to, while every reader
            // computes a formula that has no result.
            enum class Value { None, Stored, Inline, Number, Boolean, Error, Text } value = Value::None;
            QString type;
            if (cell.m_hasFormula) {
                // nothing but the formula
            } else if (!cell.m_written) {
                // An unchanged cell writes its stored type, and its inline string or value text,
                // as they were read.
                type = cell.m_storedType;
                if (!cell.m_storedInline.isEmpty())
                    value = Value::Inline;
                else if (!cell.m_storedValue.isNull())
                    value = Value::Stored;
            } else {
                switch (cell.m_type) {
                case Cell::Type::Blank: break;
                case Cell::Type::Number: value = Value::Number; break;
                case Cell::Type::Boolean: value = Value::Boolean; type = QStringLiteral("b"); break;
                case Cell::Type::Error: value = Value::Error; type = QStringLiteral("e"); break;
                case Cell::Type::String: value = Value::Text; type = QStringLiteral("inlineStr"); break;
                }
            }
            if (!type.isEmpty())
                appendAttribute(out, QStringLiteral("t"), type);
            for (const auto &a : cell.m_extraAttributes)
                if (!cell.m_hasFormula || a.name != QLatin1String("vm"))   // metadata of the result
                    appendAttribute(out, a.name, a.value);
            // A cell with no formula, no value and no kept child elements is written self-closed.
            if (!cell.m_hasFormula && value == Value::None && cell.m_storedExtra.isEmpty()) {
                out += QLatin1String("/>");
                continue;
            }
            out += QLatin1Char('>');
            if (cell.m_hasFormula) {
                out += QLatin1Char('<');
                out += fName;
                for (const auto &a : cell.m_formulaAttributes)
                    appendAttribute(out, a.name, a.value);
                // A formula with no text, such as a shared-group member that reads the group's
                // text, is written as an empty f element.
                if (cell.m_formula.isEmpty()) {
                    out += QLatin1String("/>");
                } else {
                    out += QLatin1Char('>');
                    appendEscapedText(out, cell.m_formula);
                    out += QLatin1String("</");
                    out += fName;
                    out += QLatin1Char('>');
                }
            }
            switch (value) {
            case Value::None:
                break;
            case Value::Stored:
                appendElement(out, vName, cell.m_storedValue);
                break;
            case Value::Inline:
                out += cell.m_storedInline;
                break;
            case Value::Number:
                // The shortest text that reads back as the same double.
                appendElement(out, vName, QString::number(cell.m_value.toDouble(), 'g', QLocale::FloatingPointShortest));
                break;
            case Value::Boolean:
                appendElement(out, vName, cell.m_value.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
                break;
            case Value::Error:
                appendElement(out, vName, cell.m_value.toString());
                break;
            case Value::Text: {
                // Control characters are escaped the spreadsheet way first, then the result is
                // escaped for XML.
                const QString text = Cell::encodeEscapes(cell.m_value.toString());
                out += QLatin1Char('<');
                out += isName;
                out += QLatin1String("><");
                out += tName;
                // Blanks at either end (what trimming would take) or a line break.
                if ((!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()))
                    || text.contains(QLatin1Char('\n')))
                    out += QLatin1String(" xml:space=\"preserve\"");
                out += QLatin1Char('>');
                appendEscapedText(out, text);
                out += QLatin1String("</");
                out += tName;
                out += QLatin1String("></");
                out += isName;
                out += QLatin1Char('>');
                break;
            }
            }
            // Kept child elements follow the value, in the order they were read.
            out += cell.m_storedExtra;
            out += QLatin1String("</");
            out += cellName;
            out += QLatin1Char('>');
        }
        out += QLatin1String("</");
        out += rowName;
        out += QLatin1Char('>');
    }
}

QByteArray Worksheet::toPart(bool selected)
{
    // finishForSave changes m_root (dimension, views, counts, empty containers), so it must run
    // before serialising.
    finishForSave(selected);
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n");
    out.reserve(1 << 16);
    out += QLatin1Char('<') + m_root.name;
    for (const auto &a : m_root.attributes) {
        out += QLatin1Char(' ') + a.name + QLatin1String("=\"");
        appendEscapedAttribute(out, a.value);
        out += QLatin1Char('"');
    }
    out += QLatin1Char('>');
    const QString dataName = prefixed(QStringLiteral("sheetData"));
    for (const auto &c : m_root.children) {
        // The sheetData placeholder is written with its attributes, and the rows in m_rows go
        // inside it.
        if (c.kind == XmlNode::Element && c.name == dataName) {
            out += QLatin1Char('<') + c.name;
            for (const auto &a : c.attributes) {
                out += QLatin1Char(' ') + a.name + QLatin1String("=\"");
                appendEscapedAttribute(out, a.value);
                out += QLatin1Char('"');
            }
            out += QLatin1Char('>');
            writeSheetData(out);
            out += QLatin1String("</") + c.name + QLatin1Char('>');
        } else {
            c.write(out);
        }
    }
    out += QLatin1String("</") + m_root.name + QLatin1Char('>');
    return out.toUtf8();
}

}
