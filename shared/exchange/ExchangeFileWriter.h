// Writes one settings exchange file: the version line, the column names and
// one line per row, in the file's bytes (ExchangeField.h). The lines go to a
// hidden ".<name>.tmp" beside the file, mode 0640 (the files hold scrambled
// passwords and tokens), which Close syncs and renames over the final name,
// so no reader ever sees half a file. A writer destroyed before Close
// removes its temporary file. Failures raise the file's ZlError.
#pragma once

#include "shared/exchange/ExchangeField.h"

#include <QFile>
#include <QString>
#include <QStringList>

namespace exchange {

class ExchangeFileWriter {
public:
    // Opens the temporary file of path; the final file is untouched until
    // Close.
    explicit ExchangeFileWriter(const QString& path);
    ~ExchangeFileWriter();
    ExchangeFileWriter(const ExchangeFileWriter&) = delete;
    ExchangeFileWriter& operator=(const ExchangeFileWriter&) = delete;

    void WriteVersion();  // "1000"
    void WriteNames(const QStringList& names);
    void WriteFields(const QList<Field>& fields);
    // Syncs and renames; ZlError 75 when the final name cannot be replaced.
    void Close();

    QString Path() const { return path_; }
    // The temporary file's name for a final path.
    static QString TempPath(const QString& path);

private:
    void write(const QByteArray& bytes);

    QString path_;
    QString tmp_;
    QFile file_;
    QByteArray buffer_;
    bool closed_ = false;
};

}  // namespace exchange
