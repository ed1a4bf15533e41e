// A report document and its one page layout: rows of cells in a header area (on every page) and a
// body area, each cell placed by its tab mark ("#4000#Type:", twips from the left margin) and
// clipped at the next, never wrapped. PaintPages lays the same pages on any paged device (preview,
// printer, PDF); positions are in twips with a device-independent font, so every device breaks
// pages alike. Nothing throws; a painter that cannot start leaves PaintPages false.
#pragma once

#include <QFont>
#include <QList>
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <QStringList>
#include <QVariant>

class QPainter;
class QPagedPaintDevice;
class QPrinter;

class ZlReportDocument {
public:
    enum Area { Body = 0, Header = 1, Footer = 2 };
    struct Cell {
        int tab = 0;  // twips from the left margin
        QString text;
        bool bold = false;
        bool centred = false;  // "AlignPos" 5
        int lineBottom = 0;    // "LineBottom": a line under the cell
    };
    using Row = QList<Cell>;

    ZlReportDocument();
    virtual ~ZlReportDocument() = default;

    // The design settings every report starts from (twips).
    QString PrinterName;
    qint32 PageSize = 1;     // paper code: 1 letter, 5 legal, 8 A3, 9 A4, 11 A5
    qint32 Orientation = 0;  // 0 portrait; any other value (-1, 1) landscape
    bool dInheritLastRow = false;
    qint32 MarginLeft = 360, MarginRight = 500, MarginTop = 1000, MarginBottom = 360;
    qint32 MarginHeader = 180, MarginFooter = 0;

    void AddHeaderRow(const QStringList& items);
    // The row becomes the active row.
    void AddRow(const QStringList& items);
    // pName "AlignPos" (5 centres), "FontBold", "LineBottom"; col -1 every
    // cell; row numbered from 1 within its area. A row or cell outside the
    // area, or another name, changes nothing.
    void SetProperty(int row, int col, const QString& pName, const QVariant& Value, int PageArea);
    // The body row last added (from 1; 0 when none).
    int ActiveRow() const { return body_.size(); }
    void ClearAll();

    const QList<Row>& HeaderRows() const { return header_; }
    const QList<Row>& BodyRows() const { return body_; }

    // Pages of the document as laid out now (1 at least).
    int Pages() const;
    // The page set-up PageSize and Orientation stand for, margins 0 (the
    // document keeps its own).
    QPageLayout PageLayout() const;
    // Paints pages first to last (clamped to 1..Pages()) on the device, which
    // gets PageLayout() first; false when the painter could not start.
    bool PaintPages(QPagedPaintDevice& device, int first, int last) const;
    // The same on a painter already active on a device set to PageLayout()
    // (the preview's own painter), starting a new page between pages.
    void PaintOn(QPainter& painter, QPagedPaintDevice& device, int first, int last) const;

    // The paper codes and Qt's page sizes, one table both ways; an unknown
    // code gives letter, an unknown size 1.
    static QPageSize::PageSizeId PaperOfCode(int code);
    static int CodeOfPaper(QPageSize::PageSizeId id);
    // The report font ("DejaVu Sans" 8.25 pt) sized in twips.
    static QFont ReportFont(bool bold = false);

private:
    static Row parseItems(const QStringList& items);
    void appendRow(QList<Row>& area, const QStringList& items) const;
    QSizeF paperTwips() const;
    double rowHeight() const;
    double bodyTop() const;
    int rowsPerPage() const;
    void paintRow(QPainter& p, const Row& row, double top, double lineHeight) const;
    void paintPage(QPainter& p, int page) const;

    QList<Row> header_;
    QList<Row> body_;
};
