/*
 * Turns rows of text into pages that break alike on a preview, a printer or a PDF. AddHeaderRow
 * and AddRow parse tab marks into cells, SetProperty formats rows already added, and PaintPages or
 * PaintOn places them in twips from the paper's corner. No page break is stored: rowHeight,
 * bodyTop and rowsPerPage work from the current margins, paper and header rows, and both Pages and
 * paintPage use them, so page count and painting agree.
 */
#include "shared/widgets/ZlReportDocument.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTwipsPerPoint = 20.0;

struct PaperCode {
    int code;
    QPageSize::PageSizeId id;
};
const PaperCode kPapers[] = {
    {1, QPageSize::Letter}, {5, QPageSize::Legal}, {8, QPageSize::A3}, {9, QPageSize::A4}, {11, QPageSize::A5},
};

}  // namespace

ZlReportDocument::ZlReportDocument() = default;

// An unlisted code does not survive the trip back: 7 gives Letter, which CodeOfPaper turns into 1.
QPageSize::PageSizeId ZlReportDocument::PaperOfCode(int code)
{
    for (const PaperCode& p : kPapers)
        if (p.code == code)
            return p.id;
    return QPageSize::Letter;
}

int ZlReportDocument::CodeOfPaper(QPageSize::PageSizeId id)
{
    for (const PaperCode& p : kPapers)
        if (p.id == id)
            return p.code;
    return 1;
}

QFont ZlReportDocument::ReportFont(bool bold)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    // Sized in twips (the painter's unit), so the metrics do not depend on
    // the device's resolution: 8.25 pt = 165 twips.
    f.setPixelSize(int(std::lround(8.25 * kTwipsPerPoint)));
    f.setBold(bold);
    f.setKerning(false);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// A mark counts only at the very start of an item: "#4000#Type:" gives tab 4000 and "Type:", while
// "Type #2#" stays whole at tab 0.
ZlReportDocument::Row ZlReportDocument::parseItems(const QStringList& items)
{
    static const QRegularExpression mark(QStringLiteral("^#(\\d+)#"));
    Row row;
    for (const QString& item : items) {
        Cell c;
        const auto m = mark.match(item);
        if (m.hasMatch()) {
            c.tab = m.captured(1).toInt();
            c.text = item.mid(m.capturedLength());
        } else {
            c.text = item;
        }
        row << c;
    }
    return row;
}

// Formatting is inherited by cell position, not by tab: below a two-cell row, a third cell keeps
// the defaults. The values are copied, so a later SetProperty on the row above does not reach this
// one.
void ZlReportDocument::appendRow(QList<Row>& area, const QStringList& items) const
{
    Row row = parseItems(items);
    if (dInheritLastRow && !area.isEmpty())
        for (int i = 0; i < row.size() && i < area.last().size(); ++i) {
            const Cell& last = area.last()[i];
            row[i].bold = last.bold;
            row[i].centred = last.centred;
            row[i].lineBottom = last.lineBottom;
        }
    area << row;
}

void ZlReportDocument::AddHeaderRow(const QStringList& items) { appendRow(header_, items); }

void ZlReportDocument::AddRow(const QStringList& items) { appendRow(body_, items); }

// Rows count from 1 but cells from 0. Footer has no row list, so it is ignored; an AlignPos other
// than 5 turns centring off.
void ZlReportDocument::SetProperty(int row, int col, const QString& pName, const QVariant& Value, int PageArea)
{
    QList<Row>* area = PageArea == Header ? &header_ : PageArea == Body ? &body_ : nullptr;
    if (!area || row < 1 || row > area->size())
        return;
    Row& r = (*area)[row - 1];
    for (int i = 0; i < r.size(); ++i) {
        if (col != -1 && col != i)
            continue;
        Cell& c = r[i];
        if (pName.compare(QLatin1String("AlignPos"), Qt::CaseInsensitive) == 0)
            c.centred = Value.toInt() == 5;
        else if (pName.compare(QLatin1String("FontBold"), Qt::CaseInsensitive) == 0)
            c.bold = Value.toBool();
        else if (pName.compare(QLatin1String("LineBottom"), Qt::CaseInsensitive) == 0)
            c.lineBottom = Value.toInt();
    }
}

void ZlReportDocument::ClearAll()
{
    header_.clear();
    body_.clear();
}

QPageLayout ZlReportDocument::PageLayout() const
{
    return QPageLayout(QPageSize(PaperOfCode(PageSize)),
                       Orientation == 0 ? QPageLayout::Portrait : QPageLayout::Landscape, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Point);
}

// Portrait Letter is 612 x 792 points, so 12240 x 15840 twips; landscape swaps the sides.
QSizeF ZlReportDocument::paperTwips() const
{
    const QSizeF pt = PageLayout().fullRect(QPageLayout::Point).size();
    return pt * kTwipsPerPoint;
}

// The bold font sets one height for bold and plain rows alike; rowsPerPage divides by it and so
// needs equal rows.
double ZlReportDocument::rowHeight() const
{
    return std::ceil(QFontMetricsF(ReportFont(true)).height());
}

// With the default margins and a row height of 200, four header rows end at 980 and the body stays
// at 1000; a fifth moves it to 1180.
double ZlReportDocument::bodyTop() const
{
    return std::max<double>(MarginTop, MarginHeader + header_.size() * rowHeight());
}

// With the body at 1000, portrait Letter leaves 15840 - 360 - 1000 = 14480 twips, or 72 rows of
// 200. The minimum of 1 keeps Pages from dividing by zero when the header fills the paper.
int ZlReportDocument::rowsPerPage() const
{
    const double room = paperTwips().height() - MarginBottom - bodyTop();
    return std::max(1, int(std::floor(room / rowHeight())));
}

// Rounds up: at 72 rows per page, 73 rows give (73 + 71) / 72 = 2.
int ZlReportDocument::Pages() const
{
    const int per = rowsPerPage();
    return std::max(1, int((body_.size() + per - 1) / per));
}

void ZlReportDocument::paintRow(QPainter& p, const Row& row, double top, double h) const
{
    const double right = paperTwips().width() - MarginRight;
    for (int i = 0; i < row.size(); ++i) {
        const Cell& c = row[i];
        const double left = MarginLeft + c.tab;
        // A cell ends where the next one to its right starts, or at the margin.
        double end = right;
        // The whole row is searched because tabs need not rise in order. With tabs 0 and 4000 and
        // MarginLeft 360, the first cell runs from 360 to 4360.
        for (int j = 0; j < row.size(); ++j)
            if (row[j].tab > c.tab && MarginLeft + row[j].tab < end)
                end = MarginLeft + row[j].tab;
        if (end <= left)
            continue;
        const QRectF box(left, top, end - left, h);
        p.setFont(ReportFont(c.bold));
        p.save();
        p.setClipRect(box);
        const int align = c.centred ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
        p.drawText(box, align | Qt::TextSingleLine, c.text);
        p.restore();
        // Drawn after restore, so the cell's clip does not shave the lower part of the 15-twip
        // pen.
        if (c.lineBottom > 0)
            p.drawLine(QPointF(left, top + h - 1), QPointF(end, top + h - 1));
    }
}

void ZlReportDocument::paintPage(QPainter& p, int page) const
{
    const double h = rowHeight();
    double top = MarginHeader;
    for (const Row& row : header_) {
        paintRow(p, row, top, h);
        top += h;
    }
    const int per = rowsPerPage();
    top = bodyTop();
    const int from = (page - 1) * per;
    for (int i = from; i < body_.size() && i < from + per; ++i) {
        paintRow(p, body_[i], top, h);
        top += h;
    }
}

void ZlReportDocument::PaintOn(QPainter& painter, QPagedPaintDevice& device, int first, int last) const
{
    // last is clamped against the clamped first, so a reversed range such as 5 to 2 paints page 5
    // alone.
    first = std::clamp(first, 1, Pages());
    last = std::clamp(last, first, Pages());
    // The painter draws in twips from the paper's corner.
    const double sx = device.logicalDpiX() / 1440.0;
    const double sy = device.logicalDpiY() / 1440.0;
    for (int page = first; page <= last; ++page) {
        if (page > first)
            device.newPage();
        // Without save and restore the scale would multiply from page to page.
        painter.save();
        painter.scale(sx, sy);
        painter.setPen(QPen(Qt::black, 15));
        paintPage(painter, page);
        painter.restore();
    }
}

bool ZlReportDocument::PaintPages(QPagedPaintDevice& device, int first, int last) const
{
    if (auto* printer = dynamic_cast<QPrinter*>(&device))
        printer->setFullPage(true);
    // Set before the painter begins, so that the first page has this size too.
    device.setPageLayout(PageLayout());
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    PaintOn(painter, device, first, last);
    return painter.end();
}
