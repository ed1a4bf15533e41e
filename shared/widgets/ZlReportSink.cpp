/*
 * Sends one report run either to a document or to a text file. The constructor sets one of doc_
 * and file_, and methods meant for the other target do nothing, so a renderer can make the same
 * calls for both. The sink does not own its target, which must outlive it.
 */
#include "shared/widgets/ZlReportSink.h"

#include "shared/text/mdlZLCommonDates.h"
#include "shared/widgets/ZlReportDocument.h"
#include "shared/widgets/ZlReportFile.h"

#include <QCoreApplication>

ZlReportSink::ZlReportSink(ZlReportDocument& doc) : doc_(&doc) { pumped_.start(); }

ZlReportSink::ZlReportSink(ZlReportFile& file) : file_(&file) { pumped_.start(); }

// The document branch formats header row 1, so Title has to come before Heads.
void ZlReportSink::Title(const QString& title)
{
    if (file_) {
        TextLine({title});
        TextLine({QString()});
        return;
    }
    doc_->AddHeaderRow({title});
    doc_->SetProperty(1, -1, QStringLiteral("AlignPos"), 5, 1);
    doc_->SetProperty(1, -1, QStringLiteral("FontBold"), true, 1);
}

void ZlReportSink::Heads(const QStringList& cells, bool blankFirst)
{
    if (!doc_)
        return;
    if (blankFirst)
        doc_->AddHeaderRow({QStringLiteral(" ")});
    doc_->AddHeaderRow(cells);
    // Taken after the rows are added: title, blank row and heads make this 3.
    const int row = doc_->HeaderRows().size();
    doc_->SetProperty(row, -1, QStringLiteral("FontBold"), true, 1);
    doc_->SetProperty(row, -1, QStringLiteral("LineBottom"), 1, 1);
}

// bold false clears nothing: with dInheritLastRow set, a row can still take bold from the one
// above.
void ZlReportSink::Row(const QStringList& cells, bool bold)
{
    if (!doc_)
        return;
    doc_->AddRow(cells);
    if (bold)
        doc_->SetProperty(doc_->ActiveRow(), -1, QStringLiteral("FontBold"), true, 0);
}

void ZlReportSink::Line(const QList<VbValue>& fields)
{
    if (file_)
        file_->WriteLine(fields);
}

void ZlReportSink::TextLine(const QStringList& fields)
{
    QList<VbValue> values;
    values.reserve(fields.size());
    for (const QString& f : fields)
        values << VbValue(f);
    Line(values);
}

// Event handlers can run inside this call and change what the caller is using. The clock restarts
// after they finish, so their own time does not count towards the 50 ms.
void ZlReportSink::Pump()
{
    if (pumped_.elapsed() < 50)
        return;
    QCoreApplication::processEvents();
    pumped_.restart();
}

QString ZlReportTitleWithTime(const QString& head, const QDateTime& now)
{
    return head + mdlZLCommon::GeneralDateText(now);
}
