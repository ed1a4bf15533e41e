// Where one report run goes (the administration's and the client's reports): the print-preview document or the text file.
// It writes the layout rules every report shares (the title row, centred
// and bold; column heads, bold with a line under them; body rows, a bold
// body row; the file's title record and its "" line) and lets pending
// window events run at most every 50 ms while a renderer reads. Nothing here
// fails; the file's own failure shows at Commit.
#pragma once

#include "shared/text/VbValue.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>

class ZlReportDocument;
class ZlReportFile;

class ZlReportSink {
public:
    explicit ZlReportSink(ZlReportDocument& doc);
    explicit ZlReportSink(ZlReportFile& file);

    bool ToFile() const { return file_ != nullptr; }
    ZlReportDocument* Doc() const { return doc_; }

    // File: the title record and the "" record. Document: header row 1.
    void Title(const QString& title);
    // Document only: the heading row (after a " " row when blankFirst),
    // bold, with a line under every cell.
    void Heads(const QStringList& cells, bool blankFirst = false);
    // Document only: one body row; bold sets "FontBold" on it.
    void Row(const QStringList& cells, bool bold = false);
    // File only: one record.
    void Line(const QList<VbValue>& fields);
    // A record of text fields.
    void TextLine(const QStringList& fields);
    // Lets pending window events run when 50 ms passed since the last time.
    void Pump();

private:
    ZlReportDocument* doc_ = nullptr;
    ZlReportFile* file_ = nullptr;
    QElapsedTimer pumped_;
};

// "Title - " + the corrected time in the general date form.
QString ZlReportTitleWithTime(const QString& head, const QDateTime& now);
