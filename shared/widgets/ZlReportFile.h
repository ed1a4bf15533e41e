// The text file of a report: CR LF-ended records of comma-separated fields, UTF-8; text between
// double quotes with inner quotes doubled, numbers in plain decimal (".5"), dates as
// #yyyy-mm-dd hh:mm:ss#, yes/no as #TRUE# or #FALSE#, Null as #NULL#. Written under a temporary
// name, the file appears whole at Commit or not at all: a failed run leaves the previous report.
// Failures answer false with ErrorText.
#pragma once

#include "shared/text/VbValue.h"

#include <QList>
#include <QSaveFile>
#include <QString>

#include <memory>

class ZlReportFile {
public:
    ZlReportFile();
    ~ZlReportFile();

    bool Open(const QString& path);
    // One record of the fields in order; WriteLine({}) writes an empty line,
    // WriteLine({QString()}) the line "".
    void WriteLine(const QList<VbValue>& fields);
    // Puts the file in place; false when it could not be written.
    bool Commit();
    // Drops what was written; the previous file stays.
    void Discard();
    bool IsOpen() const { return file_ != nullptr; }
    QString ErrorText() const { return error_; }

    // The text of one record, without its CR LF.
    static QString Record(const QList<VbValue>& fields);
    static QString Field(const VbValue& value);

private:
    std::unique_ptr<QSaveFile> file_;
    QString error_;
};

// The end of both programs' report-to-file runs: the file put in place when
// the run opened it, then the box that says whether it was written.
void CommitReportFile(ZlReportFile& file, bool opened);
