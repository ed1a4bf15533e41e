// The report kit: the document's pages on the PDF writer and on the printer
// road read back with poppler (page count, the header rows on every page, a
// tab mark's place, the paper), the cell properties, the preview's toolbar
// and its Cancel, a print that fails, the print dialog keeping its printer,
// and the report file's records and all-or-nothing writing.
#include "support/FixtureModes.h"
#include "support/PdfPrinter.h"
#include "support/ScriptedPrompt.h"
#include "support/ZlTest.h"

#include "shared/log/ZlError.h"
#include "shared/widgets/ZlCommonDialog.h"
#include "shared/widgets/ZlPrintPreview.h"
#include "shared/widgets/ZlReportFile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPdfWriter>
#include <QPrintPreviewWidget>
#include <QToolBar>

#include <ostream>
#include "support/paths/TestPaths.h"

// Runs the report document, its preview, the print dialog and the report file through the real
// classes and judges them by what they leave behind: a PDF, a printer object or the bytes of a
// text file. The fixture's fill() gives the document and the preview the same known content, so
// counts and positions follow from the number of rows asked for. Each test builds its own objects
// and writes below path(). Whatever writes a file has to be finished before PdfPrinter or read()
// looks at it. PrintTo gives a failed QString comparison readable text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

class ReportKit : public ZlTest {
protected:
    // A carrier-list-like document: title, blank, heads, then n body rows.
    static void fill(ZlReportDocument& doc, int n)
    {
        // SetProperty counts rows from 1 and columns from 0, with -1 for the whole row; its last
        // argument picks the header rows (1) or the body rows (0). The title is therefore row 1
        // here but HeaderRows()[0] when read back.
        doc.AddHeaderRow({QStringLiteral("Carrier List - 2026-03-08 10:00:00")});
        doc.SetProperty(1, -1, QStringLiteral("AlignPos"), 5, 1);
        doc.SetProperty(1, -1, QStringLiteral("FontBold"), true, 1);
        doc.AddHeaderRow({QStringLiteral(" ")});
        // The number between the # signs is the cell's tab in twips and is taken off the text:
        // "#4000#Type:" becomes tab 4000 and text "Type:".
        doc.AddHeaderRow({QStringLiteral("#0#Carrier"), QStringLiteral("#4000#Type:")});
        for (int i = 1; i <= n; ++i)
            doc.AddRow({QStringLiteral("#0#row%1").arg(i, 3, 10, QLatin1Char('0')),
                        QStringLiteral("#4000#cell%1").arg(i)});
    }
    static QByteArray read(const QString& file)
    {
        // A file that cannot be opened reads as empty, so comparing it with expected content fails
        // instead of crashing.
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(ReportKit, PagesHeadersAndTabMarksOnThePdfWriter)
{
    ZlReportDocument doc;
    fill(doc, 200);
    EXPECT_EQ(doc.ActiveRow(), 200);
    const int pages = doc.Pages();
    EXPECT_GE(pages, 3);
    const QString pdf = path(QStringLiteral("doc.pdf"));
    {
        // The inner scope destroys the writer before the PDF is read back, so the file is complete
        // by then.
        QPdfWriter writer(pdf);
        ASSERT_TRUE(doc.PaintPages(writer, 1, pages));
    }
    EXPECT_EQ(PdfPrinter::Pages(pdf), pages);
    // No paper was set on the document, so this is its default, Letter: 8.5 x 11 inches at 72
    // points an inch.
    EXPECT_EQ(PdfPrinter::PageSizeText(pdf), QStringLiteral("612 x 792"));
    const QList<PdfPrinter::Word> words = PdfPrinter::Words(pdf);
    // A set of page numbers, so its size equals the page count only if the title stands on every
    // page.
    QSet<int> titled;
    QStringList rowsInOrder;
    for (const auto& w : words) {
        if (w.text == QLatin1String("List"))
            titled << w.page;
        if (w.text.startsWith(QLatin1String("row")))
            rowsInOrder << w.text;
        // The #4000# cells stand 200 pt right of the 18 pt margin.
        if (w.text.startsWith(QLatin1String("cell")) || w.text == QLatin1String("Type:")) {
            // 4000 twips at 20 to the point are 200 pt, plus the 18 pt margin gives 218.
            EXPECT_NEAR(w.xMin, 218.0, 1.5) << w.text.toStdString();
        }
        if (w.text.startsWith(QLatin1String("row"))) {
            EXPECT_NEAR(w.xMin, 18.0, 1.5);
        }
    }
    EXPECT_EQ(titled.size(), pages);
    // Exactly 200 shows that no row is lost or printed twice at a page break. It is an ASSERT
    // because first() and last() need a list that is not empty.
    ASSERT_EQ(rowsInOrder.size(), 200);
    EXPECT_EQ(rowsInOrder.first(), QStringLiteral("row001"));
    EXPECT_EQ(rowsInOrder.last(), QStringLiteral("row200"));
    // Each page's body starts below its header rows: the first body row of
    // every page is under that page's column heads.
    for (int page = 1; page <= pages; ++page) {
        // y grows down the page. A page without column heads keeps -1 and fails the check below.
        double heads = -1, firstRow = 1e9;
        for (const auto& w : words) {
            if (w.page != page)
                continue;
            // "Carrier" stands in the title too, so the later match in word order overwrites the
            // earlier one; a minimum would pick the title instead.
            if (w.text == QLatin1String("Carrier"))
                heads = w.yMin;
            if (w.text.startsWith(QLatin1String("row")))
                firstRow = std::min(firstRow, w.yMin);
        }
        EXPECT_GT(heads, 0) << page;
        EXPECT_GT(firstRow, heads) << page;
    }
    // Pages and paint ranges clamp; an empty document has one page.
    ZlReportDocument empty;
    EXPECT_EQ(empty.Pages(), 1);
}

TEST_F(ReportKit, CellPropertiesAndPaperTable)
{
    ZlReportDocument doc;
    fill(doc, 2);
    const auto& title = doc.HeaderRows()[0][0];
    EXPECT_TRUE(title.bold);
    EXPECT_TRUE(title.centred);
    EXPECT_EQ(title.tab, 0);
    doc.SetProperty(3, -1, QStringLiteral("FontBold"), true, 1);
    doc.SetProperty(3, -1, QStringLiteral("LineBottom"), 1, 1);
    for (const auto& c : doc.HeaderRows()[2])
        EXPECT_TRUE(c.bold && c.lineBottom == 1);
    EXPECT_EQ(doc.HeaderRows()[2][1].tab, 4000);
    EXPECT_EQ(doc.HeaderRows()[2][1].text, QStringLiteral("Type:"));
    // A body row made bold and plain again; rows outside the area change nothing.
    doc.SetProperty(doc.ActiveRow(), -1, QStringLiteral("FontBold"), true, 0);
    EXPECT_TRUE(doc.BodyRows()[1][0].bold);
    doc.SetProperty(doc.ActiveRow(), -1, QStringLiteral("FontBold"), false, 0);
    EXPECT_FALSE(doc.BodyRows()[1][0].bold);
    // The body has two rows, so 9 is past its end; 0 on the next line is before the first header
    // row.
    doc.SetProperty(9, -1, QStringLiteral("FontBold"), true, 0);
    doc.SetProperty(0, -1, QStringLiteral("FontBold"), true, 1);
    EXPECT_FALSE(doc.BodyRows()[0][0].bold);
    // Without inheriting, a new row does not take the last row's properties.
    doc.SetProperty(doc.ActiveRow(), 1, QStringLiteral("FontBold"), true, 0);
    doc.AddRow({QStringLiteral("#0#x"), QStringLiteral("#4000#y")});
    EXPECT_FALSE(doc.BodyRows().last()[1].bold);
    // ActiveRow() has moved on to the row just added, which came out plain, so its second cell
    // must be made bold before there is anything to inherit.
    doc.SetProperty(doc.ActiveRow(), 1, QStringLiteral("FontBold"), true, 0);
    doc.dInheritLastRow = true;
    doc.AddRow({QStringLiteral("#0#x"), QStringLiteral("#4000#y")});
    EXPECT_TRUE(doc.BodyRows().last()[1].bold);
    doc.ClearAll();
    EXPECT_EQ(doc.ActiveRow(), 0);
    EXPECT_TRUE(doc.HeaderRows().isEmpty());

    struct Paper { int code; QPageSize::PageSizeId id; };
    for (const Paper p : {Paper{1, QPageSize::Letter}, Paper{5, QPageSize::Legal}, Paper{8, QPageSize::A3},
                          Paper{9, QPageSize::A4}, Paper{11, QPageSize::A5}}) {
        EXPECT_EQ(ZlReportDocument::PaperOfCode(p.code), p.id);
        EXPECT_EQ(ZlReportDocument::CodeOfPaper(p.id), p.code);
    }
    // An unknown code falls back to Letter.
    EXPECT_EQ(ZlReportDocument::PaperOfCode(77), QPageSize::Letter);
}

TEST_F(ReportKit, PreviewPrintsThroughTheProgramsPrinter)
{
    ZlPrintPreview sgp;
    sgp.resize(800, 600);
    sgp.show();
    fill(sgp, 200);
    // Code 9 is A4. Paper and orientation are set before Preview(), so the pages are laid out for
    // them.
    sgp.PageSize = 9;
    sgp.Orientation = -1;  // landscape, as a landscape printer leaves it
    sgp.Preview(1);
    EXPECT_EQ(sgp.previewWidget()->pageCount(), sgp.Pages());
    EXPECT_EQ(sgp.CurrentPage(), 1);
    EXPECT_EQ(sgp.toolBar()->actions().first()->objectName(), QStringLiteral("Print"));

    const QString pdf = path(QStringLiteral("printed.pdf"));
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(pdf);
    sgp.setPrinter(printer);

    // The other buttons keep their own action; Cancel on Print stops it.
    QList<int> seen;
    // The slot captures this by reference, so changing it later changes the answer to the next
    // press without connecting again.
    bool cancelPrint = true;
    QObject::connect(&sgp, &ZlPrintPreview::BeforeButtonClick, [&](int index, const QString& key, bool& cancel) {
        seen << index;
        if (index == 0) {
            EXPECT_EQ(key, QStringLiteral("Print"));
            cancel = cancelPrint;
        }
    });
    sgp.PressButton(6);
    EXPECT_EQ(sgp.CurrentPage(), 2);
    sgp.PressButton(7);
    EXPECT_EQ(sgp.CurrentPage(), sgp.Pages());
    // A cancelled press still emits the signal, which is why 0 appears twice in the list of seen
    // buttons, but it must create no file.
    sgp.PressButton(0);
    EXPECT_FALSE(QFile::exists(pdf));
    cancelPrint = false;
    sgp.PressButton(0);
    EXPECT_EQ(seen, (QList<int>{6, 7, 0, 0}));
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(PdfPrinter::Pages(pdf), sgp.Pages());
    // A4 is 595 x 842 points, swapped for landscape. The printer was given no page layout here, so
    // the size comes from the preview's own settings.
    EXPECT_EQ(PdfPrinter::PageSizeText(pdf), QStringLiteral("842 x 595"));
    FixtureModes::Folder(ZlTestPaths::BinDir() + QStringLiteral("/../screenshots/widgets"));
    sgp.grab().save(ZlTestPaths::BinDir() + QStringLiteral("/../screenshots/widgets/ZlPrintPreview.png"));

    // A part of the range, and a file that cannot be written.
    EXPECT_TRUE(sgp.PrintDoc(2, 2));
    // The range includes both ends, so 2 to 2 is one page, and it replaces the full print in the
    // same file.
    EXPECT_EQ(PdfPrinter::Pages(pdf), 1);
    // The preview shares this printer object, so the new file name reaches it without another
    // setPrinter().
    printer->setOutputFileName(path(QStringLiteral("no/such/folder/x.pdf")));
    EXPECT_FALSE(sgp.PrintDoc(1, sgp.Pages()));
    EXPECT_TRUE(sgp.PrintError().contains(QStringLiteral("could not be written"))) << sgp.PrintError().toStdString();
}

TEST_F(ReportKit, PrintDialogKeepsTheChosenPrinter)
{
    ScriptedPrompt prompt;
    ZlCommonDialog comdial;
    // With this set, a cancelled dialog throws ZlError instead of just returning.
    comdial.CancelError = true;
    const QString pdf = path(QStringLiteral("chosen.pdf"));
    prompt.onWindow(QStringLiteral("comdial_printer"), PdfPrinter::Accept(pdf, QPageLayout::Landscape, QPageSize::A4));
    comdial.ShowPrinter();
    ASSERT_TRUE(comdial.Printer);
    EXPECT_EQ(comdial.Printer->outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(comdial.Printer->outputFileName(), pdf);
    EXPECT_EQ(comdial.Printer->pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(comdial.Printer->pageLayout().pageSize().id(), QPageSize::A4);
    // A cancel keeps the printer as it was and raises 32755.
    QPrinter* kept = comdial.Printer.get();
    prompt.onWindow(QStringLiteral("comdial_printer"), [](QWidget& w) { static_cast<QDialog&>(w).reject(); });
    try {
        comdial.ShowPrinter();
        // Reached only if ShowPrinter() returns normally; without it a missing exception would
        // pass unnoticed.
        ADD_FAILURE() << "Cancel must raise";
    } catch (const ZlError& e) {
        EXPECT_EQ(e.number, 32755);
    }
    EXPECT_EQ(comdial.Printer.get(), kept);
    EXPECT_EQ(comdial.Printer->outputFileName(), pdf);
    // Both scripted answers were used, so the dialog really opened twice.
    EXPECT_TRUE(prompt.drained());
}

TEST_F(ReportKit, ReportFileRecords)
{
    // Text is quoted with inner quotes doubled, and numbers lose a leading zero (0.5 gives .5).
    // One empty string gives "" while no fields at all give an empty line. A line break inside a
    // text stays as it is, so one record can span several lines.
    struct Case { QList<VbValue> fields; const char* line; };
    const Case cases[] = {
        {{VbValue(QStringLiteral("Carrier List - 2026-03-08"))}, "\"Carrier List - 2026-03-08\""},
        {{VbValue(QString())}, "\"\""},
        {{}, ""},
        {{VbValue(QStringLiteral("Disk \"C\" full")), VbValue(qint32(5))}, "\"Disk \"\"C\"\" full\",5"},
        {{VbValue(0.5), VbValue(-2.25), VbValue(qint32(-7))}, ".5,-2.25,-7"},
        {{VbValue(true), VbValue(false), VbValue::Null()}, "#TRUE#,#FALSE#,#NULL#"},
        {{VbValue(QDateTime(QDate(2026, 3, 8), QTime(2, 30, 0)))}, "#2026-03-08 02:30:00#"},
        {{VbValue(QStringLiteral("a,b")), VbValue(QStringLiteral("x\r\ny"))}, "\"a,b\",\"x\r\ny\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZlReportFile::Record(c.fields), QString::fromUtf8(c.line));

    const QString file = path(QStringLiteral("report.txt"));
    ZlReportFile out;
    ASSERT_TRUE(out.Open(file));
    out.WriteLine({VbValue(QStringLiteral("Zürich"))});
    out.WriteLine({VbValue(QString())});
    ASSERT_TRUE(out.Commit());
    // The file is UTF-8 without a byte order mark, and WriteLine ends each record with CR LF,
    // which Record() does not add. The \xBC escape stops at the r only because r is no hex digit;
    // a letter from a to f there would be read as part of it.
    EXPECT_EQ(read(file), QByteArray("\"Z\xC3\xBCrich\"\r\n\"\"\r\n"));
    // A run that does not finish leaves the previous report whole.
    {
        // Destroyed without Commit(), so neither opening the same path nor the line written may
        // touch the committed file.
        ZlReportFile half;
        ASSERT_TRUE(half.Open(file));
        half.WriteLine({VbValue(QStringLiteral("half"))});
    }
    EXPECT_EQ(read(file), QByteArray("\"Z\xC3\xBCrich\"\r\n\"\"\r\n"));
    ZlReportFile bad;
    EXPECT_FALSE(bad.Open(path(QStringLiteral("no/such/folder/r.txt"))));
    EXPECT_FALSE(bad.ErrorText().isEmpty());
}

}  // namespace
