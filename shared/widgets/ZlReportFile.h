// The text file of a report: records of comma-separated fields, each ending
// in CR LF, UTF-8. A text field stands between double quotes with a quote
// inside it doubled (so a field never breaks its record), a number in plain
// decimal with "." (".5"), a date as #yyyy-mm-dd hh:mm:ss#, a yes/no value as
// #TRUE# or #FALSE#, a Null as #NULL#. The file is written under a temporary
// name and appears whole at Commit, or not at all: a run that fails leaves the
// previous report as it was. Failures answer false with ErrorText.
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
