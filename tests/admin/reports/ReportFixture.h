// Fixture of the report tests: the settings tree on both engines with a
// fixed title clock, the report dialogs opened through the Reports branch
// as a user does, and the three roads driven through the dialog's own
// controls: the text file (its bytes read back), the printer answered with
// Qt's PDF printer (read back with poppler), and the preview window.
#pragma once

#include "admin/PanelFixture.h"
#include "support/PdfPrinter.h"

#include "admin/reports/ReportDialog.h"
#include "admin/reports/ReportRequest.h"
#include "admin/reports/frmPrintPreview.h"

#include <QFile>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray& s, std::ostream* os) { *os << "\n" << s.toStdString(); }

class ReportFixture : public PanelFixture {
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        zladmin::reports::ReportClockForTest = [] { return QDateTime(QDate(2026, 3, 15), QTime(10, 30, 0)); };
    }
    void TearDown() override
    {
        if (auto* w = zladmin::frmPrintPreview::Current())
            w->Unload();
        zladmin::reports::ReportClockForTest = nullptr;
        PanelFixture::TearDown();
    }

    // Writes the report of the open dialog to a file through its controls;
    // the file's bytes ("" when the road did not end in "File Saved").
    QByteArray toFile(zladmin::ReportDialog& d, const QString& name = QStringLiteral("report.txt"))
    {
        const QString file = path(name);
        QFile::remove(file);
        d.optSave.click();
        d.txtSaveTo.setText(file);
        prompt->answer(QStringLiteral("File Saved"), ZlAnswer::OK);
        const int before = prompt->boxes.size();
        d.btnPrint.click();
        if (prompt->boxes.size() != before + 1 || prompt->boxes.last().title != QLatin1String("File Saved"))
            return QByteArray();
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Prints the report of the open dialog without preview to a PDF file.
    void toPdf(zladmin::ReportDialog& d, const QString& pdf, const QString& expectTitle = QStringLiteral("Report Printed"))
    {
        d.optPrint.click();
        d.chkPreview.setChecked(false);
        prompt->onWindow(QStringLiteral("comdial_printer"), PdfPrinter::Accept(pdf));
        prompt->answer(expectTitle, ZlAnswer::OK);
        d.btnPrint.click();
    }

    // Selects exactly these list rows (by text); "(ALL)" cleared.
    static void select(zladmin::ReportDialog& d, const QStringList& texts)
    {
        d.lstRecipients.clearSelection();
        for (int row = 0; row < d.lstRecipients.ListCount(); ++row)
            if (texts.contains(d.lstRecipients.Cell(row, 0)))
                d.lstRecipients.setSelected(row, true);
    }

    static QStringList listTexts(const zladmin::ReportDialog& d)
    {
        QStringList out;
        for (int row = 0; row < d.lstRecipients.ListCount(); ++row)
            out << d.lstRecipients.Cell(row, 0);
        return out;
    }

    // The preview's body rows: each row's cells (text only, marks cut) and
    // " [b]" after a bold row's first cell when firstOnly.
    static QStringList bodyCells(const ZlReportDocument& doc, bool firstOnly)
    {
        QStringList out;
        for (const auto& row : doc.BodyRows()) {
            if (firstOnly) {
                out << row.value(0).text + (row.value(0).bold ? QStringLiteral(" [b]") : QString());
                continue;
            }
            for (const auto& c : row)
                out << c.text;
        }
        return out;
    }

    // Expected file bytes from lines joined by CR LF.
    static QByteArray lines(const QStringList& l) { return (l.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8(); }
};
