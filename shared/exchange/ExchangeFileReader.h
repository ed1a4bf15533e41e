// Reads a settings exchange file as the format's own readers do: a row is the
// next N fields whatever the line ends; a quoted field runs to the next quote
// (the rest up to the comma dropped); a comma or CR LF, CR or LF ends a field,
// decoded from UTF-8 when valid, else Windows-1252. The file is opened
// without following a link and read only when it is a regular file (and the
// very file an earlier look found, when one is given). Raises ZlError 53 when
// the file cannot be opened, 75 when it is no regular file or another file
// than the one looked at, 62 when it ends inside a row (the last target holding
// "not-read-in"), 7 for a field or line over 16 MiB, so memory stays bounded.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>

#include <sys/stat.h>

namespace exchange {

class ExchangeFileReader {
public:
    static constexpr qsizetype kMaxField = 16 * 1024 * 1024;
    static inline const QString kNotReadIn = QStringLiteral("not-read-in");
    // The error number of a file that ends inside a row.
    static constexpr int kPastEnd = 62;

    // checked: the lstat of path an earlier test passed; the file opened must
    // be the same one.
    explicit ExchangeFileReader(const QString& path, const struct stat* checked = nullptr);

    // The first line whole, up to its line end.
    QString ReadFirstLine();
    // The version check: the line's leading number is 1000.
    static bool VersionOk(const QString& firstLine);
    bool AtEnd();
    // The next n fields into fields (resized to n; the last set to
    // kNotReadIn first).
    void ReadRow(int n, QStringList& fields);
    void Close() { file_.close(); }

    // The rows a reading of the file at path takes, n fields each after the
    // first line, up to where a reading stops (the end, a row cut short or
    // unreadable, one whose field keyIndex is empty once trimmed), each to
    // row as read: for a kind that must know the whole file before it takes
    // a row. A file with no version line or that cannot be read gives none;
    // the reading proper reports it.
    static void ScanRows(const QString& path, int n, int keyIndex, const std::function<void(const QStringList&)>& row,
                         const struct stat* checked = nullptr);

private:
    bool fill();
    int peek();
    int take();
    // One field's bytes; false when the file ended before it began.
    bool readField(QByteArray& out);
    void skipLineEnd(int c);
    void checkSize(const QByteArray& bytes) const;

    QString path_;
    QFile file_;
    QByteArray buf_;
    qsizetype pos_ = 0;
    bool eof_ = false;
};

}  // namespace exchange
