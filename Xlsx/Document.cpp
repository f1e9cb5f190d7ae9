/*
 * Loads an .xlsx package into memory, edits its sheets and writes it back. load reads the content
 * types, the root and workbook relationships and the shared strings, and gives each listed
 * worksheet a Worksheet wired back through the hooks connectWorksheet sets. Sheet renames,
 * deletions and row insertions are carried into formulas, hyperlinks, defined names, charts,
 * drawings, tables, comments and VML shapes. Related parts are edited at once into m_touched,
 * while formula references wait in an InsertedRows tree until settleRowShifts rewrites them.
 * prepareSave settles those shifts, rebuilds the workbook, writes the changed parts and drops
 * parts no longer reachable by relationships, before saveToData or saveAs zip the package.
 */
#include "Xlsx/Document.h"

#include "Xlsx/ReferenceText.h"
#include "Xlsx/WrappedText.h"
#include "Xlsx/XlsxGlobal.h"

#include <QFileInfo>
#include <QSaveFile>

namespace Xlsx {

namespace {

// RelNs is the relationships namespace: the stem of each relationship Type this file adds (RelNs +
// "/worksheet", RelNs + "/styles") and the xmlns:r given to a workbook that lacks one.
// WorksheetType is the content type registered for each inserted sheet part.
const QString RelNs = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString MainNs = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
const QString WorksheetType = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");

// Compares only the last segment of a relationship Type, so "worksheet" matches
// ".../relationships/worksheet" under whichever namespace stem the file uses, while the slash
// keeps a type merely ending in the same letters from matching.
bool typeIs(const XmlNode &rel, const char *suffix)
{
    return rel.attribute(QStringLiteral("Type")).endsWith(QLatin1Char('/') + QLatin1String(suffix));
}

// An external relationship points outside the package (a URL), so callers skip it rather than
// resolve its Target as a part name; the TargetMode value is compared without regard to case.
bool external(const XmlNode &rel)
{
    return rel.attribute(QStringLiteral("TargetMode")).compare(QLatin1String("External"), Qt::CaseInsensitive) == 0;
}

// The order the workbook's child elements must keep; insertWorkbookChild places a new child before
// the first existing one that comes later in this list.
const QStringList &workbookOrder()
{
    static const QStringList order = {"fileVersion", "fileSharing", "workbookPr", "workbookProtection", "bookViews",
                                      "sheets", "functionGroups", "externalReferences", "definedNames", "calcPr",
                                      "oleSize", "customWorkbookViews", "pivotCaches", "smartTagPr", "smartTagTypes",
                                      "webPublishing", "fileRecoveryPr", "webPublishObjects", "extLst"};
    return order;
}

// Drawing anchors move with their rows unless anchored absolutely; each end
// on its own, so that a picture spanning the inserted rows grows.
bool shiftAnchors(XmlNode &node, int row, int count)
{
    bool changed = false;
    for (auto &c : node.children) {
        if (c.kind != XmlNode::Element)
            continue;
        const QString n = localName(c.name);
        if ((n == QLatin1String("twoCellAnchor") || n == QLatin1String("oneCellAnchor"))
            && c.attribute(QStringLiteral("editAs")) != QLatin1String("absolute")) {
            for (auto &end : c.children) {
                const QString e = localName(end.name);
                if (end.kind != XmlNode::Element || (e != QLatin1String("from") && e != QLatin1String("to")))
                    continue;
                for (auto &r : end.children) {
                    if (r.kind != XmlNode::Element || localName(r.name) != QLatin1String("row"))
                        continue;
                    bool ok = false;
                    // Drawing rows are 0-based and row is 1-based, hence the + 1; only rows below
                    // row move. With row 5 and count 2, zero-based 4 (row 5) stays and zero-based
                    // 5 (row 6) becomes 7; a from at 3 and a to at 9 give a picture two rows
                    // taller.
                    const qint64 zeroBased = r.innerText().trimmed().toLongLong(&ok);
                    if (ok && zeroBased + 1 > row) {
                        // Clamped to MaxRows - 1, the last zero-based row, so an anchor pushed
                        // past the sheet's end stays on its last row.
                        r.setInnerText(QString::number(qMin<qint64>(zeroBased + count, MaxRows - 1)));
                        changed = true;
                    }
                }
            }
        } else {
            // The recursive call comes first so that the || never skips it once changed is true;
            // the returned flag lets editPart leave an unchanged part as it came.
            changed = shiftAnchors(c, row, count) || changed;   // anchors wrapped in mc:AlternateContent
        }
    }
    return changed;
}

// A reference that CellRange cannot read is returned unchanged. Each end moves on its own: with
// row 5 and count 2, "A3:D10" becomes "A3:D12" and grows, "A7:D9" becomes "A9:D11", "A2:D5" stays;
// ends are clamped to MaxRows.
QString shiftedRef(const QString &ref, int row, int count)
{
    CellRange r(ref);
    if (!r.isValid())
        return ref;
    auto shift = [&](int v) { return v > row ? int(qMin<qint64>(qint64(v) + count, MaxRows)) : v; };
    r.setFirstRow(shift(r.firstRow()));
    r.setLastRow(shift(r.lastRow()));
    return r.toString();
}

// The "ref" of every element named item (a table, a comment) below node.
bool shiftRefs(XmlNode &node, const QStringList &items, int row, int count)
{
    bool changed = false;
    // The node itself is tested before its children, so a root element that is an item, such as a
    // table part's own table element, has its ref moved too.
    if (items.contains(localName(node.name)) && node.hasAttribute(QStringLiteral("ref"))) {
        const QString ref = node.attribute(QStringLiteral("ref"));
        const QString shifted = shiftedRef(ref, row, count);
        if (shifted != ref) {
            node.setAttribute(QStringLiteral("ref"), shifted);
            changed = true;
        }
    }
    // Every element below is searched, so an autoFilter, sortState or sortCondition nested inside
    // a table moves with it.
    for (auto &c : node.children)
        if (c.kind == XmlNode::Element)
            changed = shiftRefs(c, items, row, count) || changed;
    return changed;
}

// The drawn shapes of notes and form controls in a VML part. A note's box
// moves with its cell (x:Row, 0-based), whole, so that it keeps its size; a
// control's anchor ends move as a drawing's do. The anchor lists column,
// offset, row, offset of the top left, then of the bottom right corner.
bool shiftVmlShapes(XmlNode &node, int row, int count)
{
    bool changed = false;
    for (auto &c : node.children) {
        if (c.kind != XmlNode::Element)
            continue;
        // Elements other than ClientData are searched recursively; a ClientData holds the Row and
        // Anchor of one shape and is not descended further.
        if (localName(c.name) != QLatin1String("ClientData")) {
            changed = shiftVmlShapes(c, row, count) || changed;
            continue;
        }
        // Should a ClientData hold several Row or Anchor children, the last of each is used.
        XmlNode *cellRow = nullptr;
        XmlNode *anchor = nullptr;
        for (auto &d : c.children) {
            if (d.kind != XmlNode::Element)
                continue;
            if (localName(d.name) == QLatin1String("Row"))
                cellRow = &d;
            else if (localName(d.name) == QLatin1String("Anchor"))
                anchor = &d;
        }
        auto moved = [&](qint64 zeroBased) { return qMin<qint64>(zeroBased + count, MaxRows - 1); };
        bool noteMoves = false;
        if (cellRow) {
            bool ok = false;
            const qint64 r = cellRow->innerText().trimmed().toLongLong(&ok);
            // A note moves when its cell row lies below row: x:Row 9 (row 10) moves when row is 9
            // or less.
            noteMoves = ok && r + 1 > row;
            if (noteMoves) {
                cellRow->setInnerText(QString::number(moved(r)));
                changed = true;
            }
        }
        if (!anchor)
            continue;
        QStringList parts = anchor->innerText().split(QLatin1Char(','));
        if (parts.size() != 8)
            continue;
        bool anchorChanged = false;
        // Fields 2 and 6 are the top and bottom rows; the column and offset fields never change.
        for (int k : {2, 6}) {
            bool ok = false;
            const qint64 r = parts.at(k).trimmed().toLongLong(&ok);
            // With a Row, both ends follow the note's own decision, so the box moves whole: Row 9
            // with anchor rows 8 and 12, after 3 rows inserted at row 5, gets 11 and 15. Without a
            // Row each end decides alone: anchor rows 3 and 7 with row 5 give 3 and 10, and the
            // control grows.
            if (ok && (cellRow ? noteMoves : r + 1 > row)) {
                parts[k] = QString::number(moved(r));
                anchorChanged = true;
            }
        }
        // The text is rebuilt, trimmed and joined with ", ", only when a row changed, so unchanged
        // shapes keep their spacing.
        if (anchorChanged) {
            for (auto &p : parts)
                p = p.trimmed();
            anchor->setInnerText(parts.join(QLatin1String(", ")));
            changed = true;
        }
    }
    return changed;
}

// The series and category references of a chart (c:f, and cx:f of the newer
// charts). A reference that changes drops the values cached beside it, which
// belong to the old cells.
bool rewriteChartReferences(XmlNode &node, const std::function<QString(const QString &)> &rewrite)
{
    bool changed = false;
    bool dropCaches = false;
    for (auto &c : node.children) {
        if (c.kind != XmlNode::Element)
            continue;
        if (localName(c.name) == QLatin1String("f")) {
            const QString text = c.innerText();
            const QString rewritten = rewrite(text);
            if (rewritten != text) {
                c.setInnerText(rewritten);
                changed = dropCaches = true;
            }
        } else {
            changed = rewriteChartReferences(c, rewrite) || changed;
        }
    }
    // dropCaches notes only f children of this node, and the caches are their siblings under the
    // same parent (a numRef or strRef holds f and its cache), so each level drops just the cached
    // points of its own changed references.
    if (dropCaches)
        node.removeChildren([](const XmlNode &n) {
            const QString l = localName(n.name);
            return l == QLatin1String("numCache") || l == QLatin1String("strCache") || l == QLatin1String("multiLvlStrCache");
        });
    return changed;
}

}

// Where the rows of each shifted sheet landed: for each sheet, the rows
// inserted before every row as it stood before the first shift, kept in a
// Fenwick tree over those rows, so that a shift and a lookup each cost a few
// steps whatever the number of shifts.
class InsertedRows : public RowLanding
{
public:
    // Finds, by descending the Fenwick tree from its largest step, the last original row whose
    // landing is at or below row, then adds count to every original row after it. Fresh tree,
    // insert 5, 2: original 6 on gain 2, so 6 lands at 8. Then insert 7, 1: 6 lands at 8, past 7,
    // so the search stops at 5 again and 6 now lands at 9.
    void insert(const QString &sheet, int row, int count)
    {
        // Sheets are keyed in lower case, since sheet names are told apart without regard to case.
        // A tree is made on a sheet's first shift, one entry per row the sheet can have plus the
        // unused index 0 of a 1-based Fenwick tree.
        std::vector<int> &tree = m_sheets[sheet.toLower()];
        if (tree.empty())
            tree.assign(Size + 1, 0);
        // The first original row that stands below row now; every one from it on moves.
        int position = 0;
        qint64 before = 0;
        for (int step = Size; step > 0; step >>= 1) {
            const int next = position + step;
            if (next <= Size && next + before + tree[size_t(next)] <= row) {
                position = next;
                before += tree[size_t(next)];
            }
        }
        // A sum past the last row means the same however far past it is.
        for (int i = position + 1; i <= Size; i += i & -i)
            tree[size_t(i)] = int(qMin<qint64>(qint64(tree[size_t(i)]) + count, MaxRows + 1));
    }

    bool moves(const QString &sheetName) const override { return m_sheets.count(sheetName.toLower()) > 0; }

    // Sums the tree's prefix up to row, the count inserted before that original row, and adds it.
    // Rows below 1 and sheets without shifts come back as given; rows past Size take the whole
    // tree's total. After the two inserts above, landing 4 is 4 and landing 6 is 9.
    qint64 landing(const QString &sheetName, int row) const override
    {
        const auto it = m_sheets.find(sheetName.toLower());
        if (it == m_sheets.end() || row < 1)
            return row;
        qint64 inserted = 0;
        for (int i = qMin(row, Size); i > 0; i -= i & -i)
            inserted += it->second[size_t(i)];
        return row + inserted;
    }

private:
    // The descent in insert halves its step from Size down to 1, which reaches every position only
    // when Size is a power of two.
    static constexpr int Size = MaxRows;   // a power of two
    std::map<QString, std::vector<int>> m_sheets;
};

namespace {

// One shift, for the cells kept up to date.
class OneShift : public RowLanding
{
public:
    // m_sheet is a reference, so the name passed in must outlive the object; onRowsShifted passes
    // its own local sheet name.
    OneShift(const QString &sheet, int row, int count) : m_sheet(sheet), m_row(row), m_count(count) {}
    bool moves(const QString &sheetName) const override { return sheetName.compare(m_sheet, Qt::CaseInsensitive) == 0; }
    // Rows at or above m_row stay, those below move by m_count without clamping: with row 5 and
    // count 2, 5 stays and 6 becomes 8. The sheet argument is not read; moves decides which sheet
    // this applies to.
    qint64 landing(const QString &, int r) const override { return r <= m_row ? r : qint64(r) + m_count; }

private:
    const QString &m_sheet;
    const int m_row;
    const int m_count;
};

}

// A new document is a loaded workbook with styles but no sheets; insertSheet must add one before
// it can be saved, since prepareSave refuses a workbook without sheets.
Document::Document()
{
    startEmpty();
}

// On failure the document is left empty and unloaded, with the reason in m_error.
Document::Document(const QString &fileName)
{
    open(fileName);
}

// Puts every member back to an unloaded state; row shifts still pending are dropped, not settled.
void Document::reset()
{
    m_package = Package();
    m_loaded = false;
    m_workbookPart.clear();
    m_prefix.clear();
    m_workbook = m_workbookRels = m_contentTypes = XmlNode();
    m_sheets.clear();
    m_current = m_active = -1;
    m_stylesPart.clear();
    m_styles = Styles();
    m_touched.clear();
    m_reachableAtLoad.clear();
    m_tally = Tally();
    m_landing.reset();
    m_currentCells.clear();
    m_currentWork = 0;
    m_error.clear();
    m_sheetLayoutError = false;
}

bool Document::open(const QString &fileName)
{
    reset();
    // load runs only when the package was read; it fills members as it goes, so a failure is
    // followed by a second reset, which would clear the message and the layout flag unless they
    // were copied first.
    m_loaded = m_package.read(fileName, &m_error) && load();
    if (!m_loaded) {
        const QString error = m_error;
        const bool layout = m_sheetLayoutError;
        reset();
        m_error = error;
        m_sheetLayoutError = layout;
    }
    return m_loaded;
}

bool Document::openData(const QByteArray &zipData)
{
    reset();
    m_loaded = m_package.readData(zipData, &m_error) && load();
    if (!m_loaded) {
        const QString error = m_error;
        const bool layout = m_sheetLayoutError;
        reset();
        m_error = error;
        m_sheetLayoutError = layout;
    }
    return m_loaded;
}

Document::~Document() = default;

// Records the message and returns false, so that a check can end with return fail(...).
bool Document::fail(const QString &message)
{
    m_error = message;
    return false;
}

void Document::startEmpty()
{
    // Five fixed parts make a workbook with no sheets: the content types, the package relationship
    // to xl/workbook.xml, the workbook with empty bookViews and sheets, its relationship to the
    // styles, and an empty style sheet.
    m_package.setPart(QStringLiteral("[Content_Types].xml"), QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
        "</Types>"));
    m_package.setPart(QStringLiteral("_rels/.rels"), QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
        "</Relationships>"));
    m_package.setPart(QStringLiteral("xl/workbook.xml"), QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<bookViews><workbookView/></bookViews><sheets/></workbook>"));
    m_package.setPart(QStringLiteral("xl/_rels/workbook.xml.rels"), QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
        "</Relationships>"));
    m_package.setPart(QStringLiteral("xl/styles.xml"), Styles::emptyPart());
    QString error;
    // The parse results are not checked; the styles part is not parsed here but on the first write
    // with a format.
    XmlNode::parse(m_package.part(QStringLiteral("[Content_Types].xml")), m_contentTypes, &error);
    XmlNode::parse(m_package.part(QStringLiteral("xl/workbook.xml")), m_workbook, &error);
    XmlNode::parse(m_package.part(QStringLiteral("xl/_rels/workbook.xml.rels")), m_workbookRels, &error);
    m_workbookPart = QStringLiteral("xl/workbook.xml");
    m_stylesPart = QStringLiteral("xl/styles.xml");
    // The baseline save compares against: parts reachable now and unreachable then are removed.
    m_reachableAtLoad = reachableParts();
    m_loaded = true;
}

bool Document::parsePart(const QString &name, XmlNode &root)
{
    QString error;
    if (!XmlNode::parse(m_package.part(name), root, &error))
        return fail(QStringLiteral("%1 is malformed: %2").arg(name, error));
    return true;
}

// The relationship id attribute is found by its ":id" suffix, whatever prefix the file bound to
// the relationships namespace; an empty name comes back when there is none.
QString Document::relationshipIdAttribute(const XmlNode &node) const
{
    for (const auto &a : node.attributes)
        if (a.name.endsWith(QLatin1String(":id")))
            return a.name;
    return QString();
}

bool Document::load()
{
    // actualName gives the name a part is stored under; the code treats an empty result as a part
    // the package lacks.
    const QString typesName = m_package.actualName(QStringLiteral("[Content_Types].xml"));
    if (typesName.isEmpty())
        return fail(QStringLiteral("the package has no content types: not an .xlsx file"));
    if (!parsePart(typesName, m_contentTypes))
        return false;

    XmlNode rootRels;
    if (!m_package.contains(QStringLiteral("_rels/.rels")))
        return fail(QStringLiteral("the package has no relationships: not an .xlsx file"));
    if (!parsePart(QStringLiteral("_rels/.rels"), rootRels))
        return false;
    // Should the root list several internal officeDocument relationships, the last one wins.
    for (const auto &rel : rootRels.children)
        if (rel.kind == XmlNode::Element && typeIs(rel, "officeDocument") && !external(rel))
            m_workbookPart = Package::resolveTarget(QString(), rel.attribute(QStringLiteral("Target")));
    if (m_workbookPart.isEmpty() || !m_package.contains(m_workbookPart))
        return fail(QStringLiteral("the package holds no workbook"));
    m_workbookPart = m_package.actualName(m_workbookPart);
    if (!parsePart(m_workbookPart, m_workbook))
        return false;
    if (localName(m_workbook.name) != QLatin1String("workbook"))
        return fail(QStringLiteral("the main part is no workbook"));
    // The workbook's own element prefix is kept so that children looked up or added carry the same
    // one as the root.
    m_prefix = prefixOf(m_workbook.name);

    const QString relsName = Package::relationshipsName(m_workbookPart);
    if (m_package.contains(relsName)) {
        if (!parsePart(relsName, m_workbookRels))
            return false;
    } else {
        // A workbook without a relationships part gets an empty one in memory; prepareSave writes
        // it, with whatever insertSheet or write added.
        m_workbookRels = XmlNode(QStringLiteral("Relationships"));
        m_workbookRels.setAttribute(QStringLiteral("xmlns"),
                                    QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships"));
    }
    // relById points into m_workbookRels.children and is used only within this load, before
    // anything changes that list.
    QHash<QString, const XmlNode *> relById;
    QString sharedStringsPart;
    for (const auto &rel : m_workbookRels.children) {
        if (rel.kind != XmlNode::Element)
            continue;
        relById.insert(rel.attribute(QStringLiteral("Id")), &rel);
        if (external(rel))
            continue;
        const QString target = Package::resolveTarget(m_workbookPart, rel.attribute(QStringLiteral("Target")));
        // Were there several shared-string or styles relationships, the last would be taken.
        if (typeIs(rel, "sharedStrings"))
            sharedStringsPart = target;
        else if (typeIs(rel, "styles"))
            m_stylesPart = m_package.actualName(target);
    }

    // The shared strings are decoded once and handed to each worksheet's load; they are not kept,
    // as a cell read from a file keeps its own stored index.
    QStringList sharedStrings;
    if (!sharedStringsPart.isEmpty() && m_package.contains(sharedStringsPart)) {
        XmlNode sst;
        if (!parsePart(m_package.actualName(sharedStringsPart), sst))
            return false;
        sharedStrings.reserve(int(sst.children.size()));
        for (const auto &si : sst.children)
            if (si.kind == XmlNode::Element && localName(si.name) == QLatin1String("si"))
                sharedStrings.append(Cell::textOfStringItem(si));
    }

    XmlNode *sheets = workbookChild(QStringLiteral("sheets"));
    if (!sheets)
        return fail(QStringLiteral("the workbook lists no sheets"));
    // Names and part names are compared in lower case: "Data" and "data" count as two of one name.
    QSet<QString> names;
    QSet<QString> parts;
    for (const auto &node : sheets->children) {
        if (node.kind != XmlNode::Element || localName(node.name) != QLatin1String("sheet"))
            continue;
        Sheet sheet;
        sheet.node = node;
        const QString name = sheet.name();
        if (name.isEmpty() || names.contains(name.toLower()))
            return fail(QStringLiteral("the workbook has a sheet without a name, or two of one name"));
        names.insert(name.toLower());
        // A sheet whose id is missing, unknown or points outside the package fails the whole load.
        const XmlNode *rel = relById.value(node.attribute(relationshipIdAttribute(node)));
        if (!rel || external(*rel))
            return fail(QStringLiteral("the sheet \"%1\" has no part").arg(name));
        sheet.partName = m_package.actualName(Package::resolveTarget(m_workbookPart, rel->attribute(QStringLiteral("Target"))));
        if (sheet.partName.isEmpty())
            return fail(QStringLiteral("the part of the sheet \"%1\" is missing").arg(name));
        // Two sheets on one part would be written over each other, and deleting one would take
        // the other's cells with it.
        if (parts.contains(sheet.partName.toLower())) {
            m_sheetLayoutError = true;
            return fail(QStringLiteral("the sheet \"%1\" shares its part with another sheet").arg(name));
        }
        parts.insert(sheet.partName.toLower());
        // Only worksheet relationships get a Worksheet; other sheets keep a null worksheet, take
        // no formula work, and have their part touched at save only to set tabSelected.
        if (typeIs(*rel, "worksheet")) {
            sheet.isWorksheet = true;
            sheet.worksheet.reset(new Worksheet);
            sheet.worksheet->m_name = name;
            sheet.worksheet->m_partName = sheet.partName;
            // Every worksheet counts its rows, cells and formulas into the document's one Tally,
            // which deleteSheet and onRowsShifted read.
            sheet.worksheet->m_tally = &m_tally;
            QString error;
            if (!sheet.worksheet->load(m_package.part(sheet.partName), sharedStrings, &error))
                return fail(QStringLiteral("the sheet \"%1\" is malformed: %2").arg(name, error));
            connectWorksheet(sheet.worksheet.get());
        }
        m_sheets.push_back(std::move(sheet));
    }

    // The active sheet comes from the first element in bookViews, 0 without one; an activeTab out
    // of range falls back to 0, and a workbook without sheets has -1. Reading and writing start on
    // the active sheet.
    m_active = 0;
    if (XmlNode *views = workbookChild(QStringLiteral("bookViews")))
        for (const auto &v : views->children)
            if (v.kind == XmlNode::Element) {
                m_active = v.attribute(QStringLiteral("activeTab"), QStringLiteral("0")).toInt();
                break;
            }
    if (m_active < 0 || m_active >= sheetCount())
        m_active = 0;
    if (m_sheets.empty())
        m_active = -1;
    m_current = m_active;
    m_reachableAtLoad = reachableParts();
    return true;
}

XmlNode *Document::workbookChild(const QString &name)
{
    return m_workbook.child(m_prefix + name);
}

// Gives the existing child when there is one. Otherwise the new one goes before the first prefixed
// child placed later in workbookOrder, or last: calcPr added to a workbook holding sheets,
// definedNames and extLst lands between definedNames and extLst. A name missing from the order has
// index -1 and lands before the first known child.
XmlNode *Document::insertWorkbookChild(const QString &name)
{
    if (XmlNode *existing = workbookChild(name))
        return existing;
    const int order = workbookOrder().indexOf(name);
    auto pos = m_workbook.children.end();
    for (auto it = m_workbook.children.begin(); it != m_workbook.children.end(); ++it) {
        if (it->kind != XmlNode::Element || !it->name.startsWith(m_prefix))
            continue;
        if (workbookOrder().indexOf(it->name.mid(m_prefix.size())) > order) {
            pos = it;
            break;
        }
    }
    return &*m_workbook.children.insert(pos, XmlNode(m_prefix + name));
}

// The three hooks a worksheet calls: after it shifts rows, when it needs all pending formula
// rewrites done, and when one of its cells must read current rows. Each captures this, tying the
// worksheet to this Document.
void Document::connectWorksheet(Worksheet *worksheet)
{
    worksheet->m_rowsShifted = [this, worksheet](int row, int count) { onRowsShifted(worksheet, row, count); };
    worksheet->m_settleFormulas = [this] { settleRowShifts(); };
    worksheet->m_keepCurrent = [this, worksheet](Cell &cell, bool isCurrent) { keepCurrent(worksheet, cell, isCurrent); };
}

QStringList Document::sheetNames() const
{
    QStringList names;
    for (const auto &s : m_sheets)
        names.append(s.name());
    return names;
}

// Matches the name exactly, case included, while validSheetName rejects duplicates without regard
// to case; -1 when no sheet has it.
int Document::sheetIndex(const QString &name) const
{
    for (int i = 0; i < sheetCount(); ++i)
        if (m_sheets[size_t(i)].name() == name)
            return i;
    return -1;
}

bool Document::validSheetName(const QString &name, int except)
{
    if (name.isEmpty() || name.size() > 31)
        return fail(QStringLiteral("a sheet name has 1 to 31 characters"));
    for (QChar c : name)
        if (QStringLiteral(":\\/?*[]").contains(c) || c.unicode() < 0x20)
            return fail(QStringLiteral("the sheet name \"%1\" holds a character sheet names cannot have").arg(name));
    if (name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\'')))
        return fail(QStringLiteral("a sheet name cannot begin or end with an apostrophe"));
    if (name.compare(QLatin1String("History"), Qt::CaseInsensitive) == 0)
        return fail(QStringLiteral("\"History\" is reserved for a sheet name"));
    for (int i = 0; i < sheetCount(); ++i)
        if (i != except && m_sheets[size_t(i)].name().compare(name, Qt::CaseInsensitive) == 0)
            return fail(QStringLiteral("the workbook already has a sheet named \"%1\"").arg(name));
    return true;
}

bool Document::renameSheet(const QString &oldName, const QString &newName)
{
    const int index = sheetIndex(oldName);
    if (index < 0)
        return fail(QStringLiteral("no sheet named \"%1\"").arg(oldName));
    // Checked after the lookup, so a missing sheet fails even when both names are equal; a rename
    // that only changes case passes, as validSheetName skips the sheet itself.
    if (oldName == newName)
        return true;
    if (!validSheetName(newName, index))
        return false;
    // The pending shifts name their sheets.
    settleRowShifts();
    // The unshared lists also hold sheet names; emptied, they let the next shift of any sheet
    // unshare the groups that refer to it under its current name.
    for (auto &s : m_sheets)
        if (s.worksheet)
            s.worksheet->m_unsharedFor.clear();
    Sheet &sheet = m_sheets[size_t(index)];
    sheet.node.setAttribute(QStringLiteral("name"), newName);
    if (sheet.worksheet)
        sheet.worksheet->m_name = newName;
    // References by name follow the sheet, as in a spreadsheet program.
    rewriteReferences([&](const QString &text, const QString &) { return ReferenceText::renamed(text, oldName, newName); },
                      true);
    return true;
}

bool Document::deleteSheet(const QString &name)
{
    const int index = sheetIndex(name);
    if (index < 0)
        return fail(QStringLiteral("no sheet named \"%1\"").arg(name));
    if (sheetCount() == 1)
        return fail(QStringLiteral("the last sheet of a workbook cannot be deleted"));
    // visible counts the sheets left after the deletion, so a hidden sheet may go while a visible
    // one remains.
    int visible = 0;
    for (int i = 0; i < sheetCount(); ++i)
        if (i != index && !m_sheets[size_t(i)].hidden())
            ++visible;
    if (visible == 0)
        return fail(QStringLiteral("the last visible sheet of a workbook cannot be deleted"));
    // Pending shifts are written out first, while the sheet still exists under its name and the
    // sheet indices still hold.
    settleRowShifts();

    // What the sheet held no longer counts against the workbook's limits.
    if (const Worksheet *gone = m_sheets[size_t(index)].worksheet.get())
        for (const auto &r : gone->m_rows) {
            --m_tally.rows;
            for (const auto &c : r.second.cells) {
                --m_tally.cells;
                m_tally.formulas -= c.second->hasFormula() ? 1 : 0;
            }
        }
    // The relationship id is read before the sheet leaves m_sheets; only the sheet's own part goes
    // now, its drawings and other related parts at the next save, once nothing reaches them.
    const QString relId = m_sheets[size_t(index)].node.attribute(relationshipIdAttribute(m_sheets[size_t(index)].node));
    m_workbookRels.removeChildren([&](const XmlNode &r) { return r.attribute(QStringLiteral("Id")) == relId; });
    m_package.removePart(m_sheets[size_t(index)].partName);
    m_sheets.erase(m_sheets.begin() + index);

    if (XmlNode *names = workbookChild(QStringLiteral("definedNames"))) {
        // Names local to the deleted sheet go, and later sheets' localSheetId move down one:
        // deleting index 1 removes names on 1, turns 2 into 1 and leaves 0.
        names->removeChildren([&](const XmlNode &dn) {
            return dn.hasAttribute(QStringLiteral("localSheetId"))
                   && dn.attribute(QStringLiteral("localSheetId")).toInt() == index;
        });
        for (auto &dn : names->children) {
            if (dn.kind != XmlNode::Element)
                continue;
            if (dn.hasAttribute(QStringLiteral("localSheetId"))) {
                const int local = dn.attribute(QStringLiteral("localSheetId")).toInt();
                if (local > index)
                    dn.setAttribute(QStringLiteral("localSheetId"), QString::number(local - 1));
            }
        }
    }
    // What referred to the sheet refers to nothing, as in a spreadsheet
    // program; a hyperlink keeps its text, as a link does there.
    rewriteReferences([&](const QString &text, const QString &) { return ReferenceText::sheetDeleted(text, name); },
                      false);
    // Keeps active and current on the same sheet when it stays, and moves them back one when they
    // pointed past it or past the end: three sheets, active 2, delete 0 gives 1; active 2, delete
    // 2 gives 1; active 0, delete 0 stays 0, the next sheet.
    auto adjust = [&](int &i) {
        if (i > index || i >= sheetCount())
            --i;
    };
    adjust(m_active);
    adjust(m_current);
    return true;
}

bool Document::insertSheet(int index, const QString &name)
{
    if (index < 0 || index > sheetCount())
        return fail(QStringLiteral("no sheet position %1").arg(index));
    if (!validSheetName(name, -1))
        return false;
    // The new part sits beside the workbook under the lowest free number: with xl/workbook.xml and
    // sheets 1 and 2 it is xl/worksheets/sheet3.xml, related by the target worksheets/sheet3.xml,
    // relative to the workbook's folder.
    const int slash = m_workbookPart.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QString() : m_workbookPart.left(slash + 1);
    int n = 1;
    while (m_package.contains(folder + QStringLiteral("worksheets/sheet%1.xml").arg(n)))
        ++n;
    const QString target = QStringLiteral("worksheets/sheet%1.xml").arg(n);

    Sheet sheet;
    sheet.partName = folder + target;
    sheet.isWorksheet = true;
    sheet.worksheet.reset(new Worksheet);
    sheet.worksheet->m_tally = &m_tally;
    QString error;
    sheet.worksheet->load(Worksheet::emptyPart(), QStringList(), &error);
    sheet.worksheet->m_name = name;
    sheet.worksheet->m_partName = sheet.partName;
    connectWorksheet(sheet.worksheet.get());
    // The package holds the empty part at once, so the next sheet's number search and
    // reachableParts see it; its content is replaced at save.
    m_package.setPart(sheet.partName, Worksheet::emptyPart());
    addOverride(sheet.partName, WorksheetType);

    const QString relId = addRelationship(m_workbookRels, RelNs + QStringLiteral("/worksheet"), target);
    // sheetId is one past the largest in use, counting every sheet, chart sheets too.
    int sheetId = 0;
    for (const auto &s : m_sheets)
        sheetId = qMax(sheetId, s.node.attribute(QStringLiteral("sheetId")).toInt());
    // The id attribute copies the name the first sheet uses, prefix and all; with no sheets, or a
    // first sheet without one, r:id is used and xmlns:r declared if the workbook lacks it.
    QString idAttribute = QStringLiteral("r:id");
    if (!m_sheets.empty() && !relationshipIdAttribute(m_sheets.front().node).isEmpty())
        idAttribute = relationshipIdAttribute(m_sheets.front().node);
    else if (!m_workbook.hasAttribute(QStringLiteral("xmlns:r")))
        m_workbook.setAttribute(QStringLiteral("xmlns:r"), RelNs);
    sheet.node = XmlNode(m_prefix + QStringLiteral("sheet"));
    sheet.node.setAttribute(QStringLiteral("name"), name);
    sheet.node.setAttribute(QStringLiteral("sheetId"), QString::number(sheetId + 1));
    sheet.node.setAttribute(idAttribute, relId);
    m_sheets.insert(m_sheets.begin() + index, std::move(sheet));

    // Names local to the sheets at or after index move up one, following their sheets.
    if (XmlNode *names = workbookChild(QStringLiteral("definedNames")))
        for (auto &dn : names->children)
            if (dn.kind == XmlNode::Element && dn.hasAttribute(QStringLiteral("localSheetId"))) {
                const int local = dn.attribute(QStringLiteral("localSheetId")).toInt();
                if (local >= index)
                    dn.setAttribute(QStringLiteral("localSheetId"), QString::number(local + 1));
            }
    // The active sheet stays the same sheet, or becomes the new one in a workbook without sheets;
    // further reads and writes go to the new sheet.
    if (m_active < 0)
        m_active = index;
    else if (m_active >= index)
        ++m_active;
    m_current = index;
    return true;
}

// The current sheet is the one read and written; the active one is the tab saved as activeTab.
// setActiveSheet changes both.
bool Document::setCurrentSheet(int index)
{
    if (index < 0 || index >= sheetCount())
        return fail(QStringLiteral("no sheet at index %1").arg(index));
    m_current = index;
    return true;
}

bool Document::setActiveSheet(int index)
{
    if (!setCurrentSheet(index))
        return false;
    m_active = index;
    return true;
}

Worksheet *Document::worksheet(int index) const
{
    if (index < 0 || index >= sheetCount())
        return nullptr;
    return m_sheets[size_t(index)].worksheet.get();
}

Worksheet *Document::currentWorksheet() const
{
    return worksheet(m_current);
}

// An invalid reference reads as an invalid QVariant, which a blank cell also gives.
QVariant Document::read(const QString &reference) const
{
    const CellReference ref(reference);
    return ref.isValid() ? read(ref.row(), ref.column()) : QVariant();
}

QVariant Document::read(int row, int column) const
{
    const Worksheet *ws = currentWorksheet();
    return ws ? ws->read(row, column) : QVariant();
}

std::shared_ptr<const Cell> Document::cellAt(int row, int column) const
{
    const Worksheet *ws = currentWorksheet();
    return ws ? ws->cellAt(row, column) : nullptr;
}

bool Document::write(const QString &reference, const QVariant &value, const Format &format)
{
    const CellReference ref(reference);
    if (!ref.isValid())
        return fail(QStringLiteral("\"%1\" is no cell reference within the sheet limits").arg(reference));
    return write(ref.row(), ref.column(), value, format);
}

bool Document::write(int row, int column, const QVariant &value, const Format &format)
{
    Worksheet *ws = currentWorksheet();
    if (!ws)
        return fail(QStringLiteral("there is no worksheet to write to"));
    // style stays -1 for an empty format. A format loads the styles on first use; a workbook
    // without a style sheet first gets one beside the workbook, related and registered, so that
    // the returned index exists at save.
    int style = -1;
    if (!format.isEmpty()) {
        if (!m_styles.isLoaded()) {
            if (m_stylesPart.isEmpty()) {
                const int slash = m_workbookPart.lastIndexOf(QLatin1Char('/'));
                m_stylesPart = (slash < 0 ? QString() : m_workbookPart.left(slash + 1)) + QStringLiteral("styles.xml");
                m_package.setPart(m_stylesPart, Styles::emptyPart());
                addRelationship(m_workbookRels, RelNs + QStringLiteral("/styles"), QStringLiteral("styles.xml"));
                addOverride(m_stylesPart, QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"));
            }
            QString error;
            if (!m_styles.load(m_package.part(m_stylesPart), &error))
                return fail(QStringLiteral("the styles are malformed: %1").arg(error));
        }
        style = m_styles.styleIndex(format);
        if (style < 0)
            return fail(QStringLiteral("the styles cannot take a new format"));
    }
    if (!ws->write(row, column, value, style))
        return fail(QStringLiteral("cannot write %1 to %2").arg(value.toString().left(40),
                                                                CellReference(row, column).toString()));
    return true;
}

bool Document::setColumnWidth(int column, double width)
{
    return setColumnWidth(column, column, width);
}

bool Document::setColumnWidth(int firstColumn, int lastColumn, double width)
{
    Worksheet *ws = currentWorksheet();
    if (!ws || !ws->setColumnWidth(firstColumn, lastColumn, width))
        return fail(QStringLiteral("cannot set the width of columns %1 to %2").arg(firstColumn).arg(lastColumn));
    return true;
}

// Loads the style sheet on the first call and reports false when the workbook has none or it does
// not load; later calls return true at once.
bool Document::readStyles()
{
    if (m_styles.isLoaded())
        return true;
    QString error;
    return !m_stylesPart.isEmpty() && m_styles.load(m_package.part(m_stylesPart), &error);
}

bool Document::replaceNumberFormat(const QString &code, const QString &replacement)
{
    // A workbook without a style sheet has no number format to change.
    if (m_stylesPart.isEmpty())
        return true;
    if (!readStyles())
        return fail(QStringLiteral("the styles are malformed"));
    m_styles.replaceNumberFormat(code, replacement);
    return true;
}

// Grows a row so that the wrapped text of one string cell shows in full; it never shrinks a row,
// and leaves alone fixed-height rows, cells that do not wrap and merged ranges other than a
// one-row range starting at column.
void Document::fitRowToCell(int row, int column)
{
    Worksheet *ws = currentWorksheet();
    const auto cell = ws ? ws->cellAt(row, column) : nullptr;
    if (!cell || cell->type() != Cell::Type::String || ws->rowHeightIsFixed(row))
        return;
    // Read only: a style sheet that is not written to is saved as it came.
    if (!readStyles())
        return;
    const Styles::TextLook look = m_styles.textLook(cell->styleIndex());
    if (!look.wraps)
        return;
    int last = column;
    const CellRange merged = ws->mergedRangeAt(row, column);
    if (merged.isValid()) {
        if (merged.firstRow() != merged.lastRow() || merged.firstColumn() != column)
            return;
        last = merged.lastColumn();
    }
    // The text's width is the sum of the columns' widths, less the margins counted once: a one-row
    // merge over B:D measures B, C and D together.
    double width = -WrappedText::CellMargins;
    for (int c = column; c <= last; ++c)
        width += WrappedText::columnWidth(ws->columnWidth(c));
    const int lines = WrappedText::lineCount(cell->value().toString(), width, look.fontPoints, look.bold);
    // One line fits the row a font gives; only more lines need more.
    if (lines < 2)
        return;
    const double needed = WrappedText::rowHeight(lines, look.fontPoints);
    if (needed > ws->rowHeight(row))
        ws->setRowHeight(row, needed);
}

// Parses a part on its first edit and keeps the tree in m_touched, so further edits build on it
// and prepareSave writes it. A part that does not parse, or whose first edit changes nothing, is
// not kept and is saved as it came; a kept part stays kept whatever later edits return.
bool Document::editPart(const QString &partName, const std::function<bool(XmlNode &)> &edit)
{
    auto it = m_touched.find(partName);
    if (it != m_touched.end())
        return edit(it.value());
    XmlNode root;
    QString error;
    if (!XmlNode::parse(m_package.part(partName), root, &error))
        return false;   // left as it is
    if (!edit(root))
        return false;
    m_touched.insert(partName, std::move(root));
    return true;
}

// Chart parts are found through the content-type overrides, classic and newer chart types both,
// not through relationships; leading slashes are dropped and names the package lacks skipped.
QStringList Document::chartParts() const
{
    QStringList parts;
    for (const auto &o : m_contentTypes.children) {
        if (o.kind != XmlNode::Element || localName(o.name) != QLatin1String("Override"))
            continue;
        const QString type = o.attribute(QStringLiteral("ContentType"));
        if (type != QLatin1String("application/vnd.openxmlformats-officedocument.drawingml.chart+xml")
            && type != QLatin1String("application/vnd.ms-office.chartex+xml"))
            continue;
        QString name = o.attribute(QStringLiteral("PartName"));
        while (name.startsWith(QLatin1Char('/')))
            name.remove(0, 1);
        name = m_package.actualName(name);
        if (!name.isEmpty())
            parts << name;
    }
    return parts;
}

// rewrite gets a reference text and the sheet holding it, empty for defined names and charts. Each
// worksheet's formulas are rewritten, its hyperlink locations only when links is set; chart parts
// go through editPart, so only charts that change are kept and saved.
void Document::rewriteReferences(const std::function<QString(const QString &, const QString &)> &rewrite, bool links)
{
    for (auto &s : m_sheets) {
        if (!s.worksheet)
            continue;
        const QString own = s.worksheet->name();
        const auto inSheet = [&](const QString &text) { return rewrite(text, own); };
        s.worksheet->rewriteFormulas(inSheet);
        if (links)
            s.worksheet->rewriteHyperlinkLocations(inSheet);
    }
    // Defined names and chart series have no sheet of their own.
    const auto unqualified = [&](const QString &text) { return rewrite(text, QString()); };
    if (XmlNode *names = workbookChild(QStringLiteral("definedNames")))
        for (auto &dn : names->children)
            if (dn.kind == XmlNode::Element) {
                const QString text = dn.innerText();
                const QString rewritten = unqualified(text);
                if (rewritten != text)
                    dn.setInnerText(rewritten);
            }
    for (const QString &part : chartParts())
        editPart(part, [&](XmlNode &root) { return rewriteChartReferences(root, unqualified); });
}

void Document::onRowsShifted(Worksheet *worksheet, int row, int count)
{
    // Called by a worksheet after it inserted count rows below row. Other sheets' shared formulas
    // that refer to this sheet are unshared, the shift is recorded for the deferred rewrite, and
    // this sheet's drawings, tables, comments and VML shapes move at once.
    const QString sheet = worksheet->name();
    // The shifted sheet wrote out its own shared formulas; another sheet's
    // group that refers to it would read moved rows from its first cell.
    for (auto &s : m_sheets)
        if (s.worksheet && s.worksheet.get() != worksheet && s.worksheet->m_sharedFormulas
            && !s.worksheet->m_unsharedFor.contains(sheet, Qt::CaseInsensitive)) {
            // Pending shifts are written out before unsharing, so the unshared copies start from
            // current references; each sheet is unshared once per shifted sheet name.
            settleRowShifts();
            s.worksheet->unshareFormulas([&](const QString &f) { return ReferenceText::refersTo(f, sheet); });
            s.worksheet->m_unsharedFor.append(sheet);
        }
    // The references are rewritten once for all the shifts of a run of row copies; the few
    // cells that must read their rows meanwhile follow each shift, until that costs as much
    // as rewriting everything would.
    if (!m_landing)
        m_landing.reset(new InsertedRows);
    m_landing->insert(sheet, row, count);
    // Kept cells follow each shift as it comes. m_currentWork counts the cell updates; once it
    // passes the larger of the formula count and 1024, everything is settled: with 300 formulas
    // and 10 kept cells, that is on the 103rd shift.
    if (!m_currentCells.empty()) {
        const OneShift shift(sheet, row, count);
        for (const auto &kept : m_currentCells) {
            Cell &cell = *kept.second;
            if (!cell.m_hasFormula)
                continue;
            // An empty formula marks a member of a shared formula, whose text its group's first
            // cell holds; only moveArrayRange is applied to it.
            if (!cell.m_formula.isEmpty())
                cell.m_formula = ReferenceText::rowsMoved(cell.m_formula, shift, kept.first->name());
            kept.first->moveArrayRange(cell, shift);
        }
        m_currentWork += qint64(m_currentCells.size());
        if (m_currentWork > qMax(m_tally.formulas, 1024))
            settleRowShifts();
    }

    // The related parts are found through the package's relationships part for this sheet; without
    // one there is nothing more to move, and a part that does not parse is left alone.
    const QString relsName = Package::relationshipsName(worksheet->m_partName);
    if (!m_package.contains(relsName))
        return;
    XmlNode rels;
    QString error;
    if (!XmlNode::parse(m_package.part(relsName), rels, &error))
        return;
    // A table's own ref, its autoFilter and its sort ranges all move; comments move by their cell
    // ref, threaded ones too.
    static const QStringList tableItems = {QStringLiteral("table"), QStringLiteral("autoFilter"), QStringLiteral("sortState"),
                                           QStringLiteral("sortCondition")};
    static const QStringList commentItems = {QStringLiteral("comment"), QStringLiteral("threadedComment")};
    for (const auto &rel : rels.children) {
        if (rel.kind != XmlNode::Element || external(rel))
            continue;
        const QString part = m_package.actualName(
            Package::resolveTarget(worksheet->m_partName, rel.attribute(QStringLiteral("Target"))));
        if (part.isEmpty())
            continue;
        if (typeIs(rel, "drawing"))
            editPart(part, [&](XmlNode &root) { return shiftAnchors(root, row, count); });
        else if (typeIs(rel, "table"))
            editPart(part, [&](XmlNode &root) { return shiftRefs(root, tableItems, row, count); });
        else if (typeIs(rel, "comments") || typeIs(rel, "threadedComment"))
            editPart(part, [&](XmlNode &root) { return shiftRefs(root, commentItems, row, count); });
        else if (typeIs(rel, "vmlDrawing"))
            editPart(part, [&](XmlNode &root) { return shiftVmlShapes(root, row, count); });
    }
}

// Applies every shift recorded since the last settle to all formulas, hyperlink locations, defined
// names and charts, then to array ranges, and ends the kept cells' early updates. It runs before a
// rename, a deletion, a save or a cross-sheet unshare, and when the kept cells grow too costly.
void Document::settleRowShifts()
{
    if (!m_landing)
        return;
    // m_landing is emptied before the rewrite, so a hook reached during it finds no pending shifts
    // and a nested settle returns at once.
    const std::unique_ptr<InsertedRows> landing = std::move(m_landing);
    // The cells kept up to date are skipped, being so.
    rewriteReferences([&](const QString &text, const QString &own) { return ReferenceText::rowsMoved(text, *landing, own); },
                      true);
    for (auto &s : m_sheets)
        if (s.worksheet)
            s.worksheet->moveArrayRanges(*landing);
    for (const auto &kept : m_currentCells)
        kept.second->m_current = false;
    m_currentCells.clear();
    m_currentWork = 0;
}

// Brings one formula cell up to date with the shifts pending so far and registers it to follow
// later ones. Nothing happens without pending shifts or a formula; a cell already kept, asked
// again with isCurrent false, is skipped. isCurrent true means the cell already reads current
// rows, so only the registration is done.
void Document::keepCurrent(Worksheet *worksheet, Cell &cell, bool isCurrent)
{
    if (!m_landing || !cell.m_hasFormula || (cell.m_current && !isCurrent))
        return;
    if (!isCurrent) {
        if (!cell.m_formula.isEmpty())
            cell.m_formula = ReferenceText::rowsMoved(cell.m_formula, *m_landing, worksheet->name());
        worksheet->moveArrayRange(cell, *m_landing);
    }
    cell.m_current = true;
    m_currentCells.emplace_back(worksheet, &cell);
}

// The id is the smallest free rIdN: with rId1 and rId3 present the new one is rId2.
QString Document::addRelationship(XmlNode &rels, const QString &type, const QString &target)
{
    QSet<QString> ids;
    for (const auto &r : rels.children)
        if (r.kind == XmlNode::Element)
            ids.insert(r.attribute(QStringLiteral("Id")));
    int n = 1;
    while (ids.contains(QStringLiteral("rId%1").arg(n)))
        ++n;
    const QString id = QStringLiteral("rId%1").arg(n);
    XmlNode rel(QStringLiteral("Relationship"));
    // Relationship parts are never prefixed in practice, but follow the part.
    rel.name = prefixOf(rels.name) + rel.name;
    rel.setAttribute(QStringLiteral("Id"), id);
    rel.setAttribute(QStringLiteral("Type"), type);
    rel.setAttribute(QStringLiteral("Target"), target);
    rels.children.push_back(rel);
    return id;
}

// Part names in content types begin with a slash. An override for the same part, found without
// regard to case, has its type replaced instead of a second one added.
void Document::addOverride(const QString &partName, const QString &contentType)
{
    const QString name = QLatin1Char('/') + partName;
    for (auto &o : m_contentTypes.children)
        if (o.kind == XmlNode::Element && localName(o.name) == QLatin1String("Override")
            && o.attribute(QStringLiteral("PartName")).compare(name, Qt::CaseInsensitive) == 0) {
            o.setAttribute(QStringLiteral("ContentType"), contentType);
            return;
        }
    XmlNode o(prefixOf(m_contentTypes.name) + QStringLiteral("Override"));
    o.setAttribute(QStringLiteral("PartName"), name);
    o.setAttribute(QStringLiteral("ContentType"), contentType);
    m_contentTypes.children.push_back(o);
}

// Walks the relationship graph breadth first from the package root: each source's relationships
// part and every internal target it names, as stored in the package, are added, and each new
// target is queued to have its own relationships read. seen stops cycles; a relationships part
// that does not parse adds itself but none of its targets.
QSet<QString> Document::reachableParts() const
{
    QSet<QString> seen;
    QStringList queue = {QString()};   // the package root
    while (!queue.isEmpty()) {
        const QString source = queue.takeFirst();
        const QString relsName = source.isEmpty() ? QStringLiteral("_rels/.rels") : Package::relationshipsName(source);
        const QString actual = m_package.actualName(relsName);
        if (actual.isEmpty())
            continue;
        seen.insert(actual);
        XmlNode rels;
        QString error;
        if (!XmlNode::parse(m_package.part(actual), rels, &error))
            continue;
        for (const auto &rel : rels.children) {
            if (rel.kind != XmlNode::Element || external(rel))
                continue;
            const QString target =
                m_package.actualName(Package::resolveTarget(source, rel.attribute(QStringLiteral("Target"))));
            if (target.isEmpty() || seen.contains(target))
                continue;
            seen.insert(target);
            queue.append(target);
        }
    }
    return seen;
}

bool Document::prepareSave()
{
    // Pending shifts are written first, so that every formula and related part is saved with final
    // references.
    settleRowShifts();
    if (m_sheets.empty())
        return fail(QStringLiteral("a workbook needs at least one sheet"));
    if (m_active < 0 || m_active >= sheetCount())
        m_active = 0;
    if (m_sheets[size_t(m_active)].hidden()) {
        // A spreadsheet program cannot open on a hidden sheet.
        for (int i = 0; i < sheetCount(); ++i)
            if (!m_sheets[size_t(i)].hidden()) {
                m_active = i;
                break;
            }
        if (m_sheets[size_t(m_active)].hidden())
            return fail(QStringLiteral("a workbook needs a visible sheet"));
    }

    // The sheets element is rebuilt from m_sheets, so the saved tab order is the one inserts and
    // deletions left.
    XmlNode *sheets = insertWorkbookChild(QStringLiteral("sheets"));
    sheets->children.clear();
    for (const auto &s : m_sheets)
        sheets->children.push_back(s.node);

    // The first view takes activeTab; its firstSheet, the first tab the bar shows, moves back to
    // the active tab when it lies after it or is negative.
    XmlNode *views = insertWorkbookChild(QStringLiteral("bookViews"));
    XmlNode *view = nullptr;
    for (auto &v : views->children)
        if (v.kind == XmlNode::Element) {
            view = &v;
            break;
        }
    if (!view) {
        views->children.push_back(XmlNode(m_prefix + QStringLiteral("workbookView")));
        view = &views->children.back();
    }
    view->setAttribute(QStringLiteral("activeTab"), QString::number(m_active));
    if (view->hasAttribute(QStringLiteral("firstSheet"))) {
        const int first = view->attribute(QStringLiteral("firstSheet")).toInt();
        if (first > m_active || first < 0)
            view->setAttribute(QStringLiteral("firstSheet"), QString::number(m_active));
    }

    // A definedNames element left empty, as deletions can leave it, is removed.
    if (XmlNode *names = workbookChild(QStringLiteral("definedNames")))
        if (names->elementCount() == 0)
            m_workbook.removeChildren([&](const XmlNode &n) { return n.name == names->name; });

    bool formulas = false;
    for (const auto &s : m_sheets)
        if (s.worksheet && s.worksheet->hasFormulas())
            formulas = true;
    // Formula cells are saved without cached results, so a workbook holding any asks to be fully
    // calculated on load.
    if (formulas)
        insertWorkbookChild(QStringLiteral("calcPr"))->setAttribute(QStringLiteral("fullCalcOnLoad"), QStringLiteral("1"));

    // The calculation chain is only a cache; a stale one makes spreadsheet
    // programs repair the file.
    for (const auto &rel : m_workbookRels.children)
        if (rel.kind == XmlNode::Element && typeIs(rel, "calcChain") && !external(rel))
            m_package.removePart(Package::resolveTarget(m_workbookPart, rel.attribute(QStringLiteral("Target"))));
    m_workbookRels.removeChildren([](const XmlNode &r) { return typeIs(r, "calcChain"); });

    for (int i = 0; i < sheetCount(); ++i) {
        Sheet &s = m_sheets[size_t(i)];
        if (s.worksheet) {
            m_package.setPart(s.partName, s.worksheet->toPart(i == m_active));
            continue;
        }
        // Chart sheets keep their part; only the selected tab follows the active one.
        XmlNode chart;
        QString error;
        if (!XmlNode::parse(m_package.part(s.partName), chart, &error))
            continue;
        bool changed = false;
        for (auto &c : chart.children)
            if (c.kind == XmlNode::Element && localName(c.name) == QLatin1String("sheetViews"))
                for (auto &v : c.children)
                    if (v.kind == XmlNode::Element) {
                        const bool selected = v.attribute(QStringLiteral("tabSelected")) == QLatin1String("1");
                        if (selected != (i == m_active)) {
                            changed = true;
                            if (i == m_active)
                                v.setAttribute(QStringLiteral("tabSelected"), QStringLiteral("1"));
                            else
                                v.removeAttribute(QStringLiteral("tabSelected"));
                        }
                    }
        if (changed)
            m_package.setPart(s.partName, chart.toDocument());
    }
    // The style sheet is written back only when it was modified.
    if (m_styles.isModified())
        m_package.setPart(m_stylesPart, m_styles.toPart());
    // Touched parts that left the package in the meantime are not written back into it.
    for (auto it = m_touched.constBegin(); it != m_touched.constEnd(); ++it)
        if (m_package.contains(it.key()))
            m_package.setPart(it.key(), it.value().toDocument());

    // The workbook and its relationships are written before reachability is computed, which reads
    // them from the package: a deleted sheet's relationship is already gone, so its related parts
    // show as unreachable.
    m_package.setPart(m_workbookPart, m_workbook.toDocument());
    m_package.setPart(Package::relationshipsName(m_workbookPart), m_workbookRels.toDocument());

    // Parts only the deleted sheets used go with them (their drawings,
    // tables, comments, printer settings), and so do their content types.
    const QSet<QString> reachable = reachableParts();
    // Only parts that were reachable at load or the last save and are not now are removed; parts
    // nothing ever reached stay.
    for (const QString &name : qAsConst(m_reachableAtLoad))
        if (!reachable.contains(name))
            m_package.removePart(name);
    m_contentTypes.removeChildren([&](const XmlNode &o) {
        if (localName(o.name) != QLatin1String("Override"))
            return false;
        QString part = o.attribute(QStringLiteral("PartName"));
        while (part.startsWith(QLatin1Char('/')))
            part.remove(0, 1);
        return !m_package.contains(part);
    });
    // The content types keep the name they are stored under, or take the standard one when the
    // package has none.
    m_package.setPart(m_package.actualName(QStringLiteral("[Content_Types].xml")).isEmpty()
                          ? QStringLiteral("[Content_Types].xml")
                          : m_package.actualName(QStringLiteral("[Content_Types].xml")),
                      m_contentTypes.toDocument());
    m_reachableAtLoad = reachable;
    return true;
}

bool Document::saveToData(QByteArray &data)
{
    // Refuses a document whose open failed; a new document counts as loaded.
    if (!m_loaded)
        return fail(QStringLiteral("the workbook was not opened"));
    if (!prepareSave())
        return false;
    // data is emptied first; Package::write fills it with the zip and reports failure through
    // m_error.
    data.clear();
    return m_package.write(data, &m_error);
}

bool Document::saveAs(const QString &fileName)
{
    QByteArray data;
    if (!saveToData(data))
        return false;
    // QSaveFile writes to a temporary file and replaces fileName only on commit; on any failure
    // before it, the old file stays as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write %1: %2").arg(fileName, file.errorString()));
    // A workbook that fits the file's write buffer reaches the disk only when it is flushed, and
    // QSaveFile::commit renames the temporary file over the old one even when that flush fails
    // (a full disk): the flush is made and checked here, before the commit.
    if (file.write(data) != data.size() || !file.flush())
        return fail(QStringLiteral("cannot write %1: %2").arg(fileName, file.errorString()));
    if (!file.commit())
        return fail(QStringLiteral("cannot write %1: %2").arg(fileName, file.errorString()));
    return true;
}

}
