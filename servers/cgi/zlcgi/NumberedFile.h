// One numbered file of a CGI written whole: the name reserved by
// ReserveFileName, the content written into the reservation (prefix n
// extension suffix), then moved to its final name without replacing any
// file. A failed step is reported by its text; the temporary file stays.
#pragma once

#include <QByteArray>

struct NumberedFile {
    QByteArray name;   // the final name (reserved even when a later step failed)
    QByteArray error;  // empty on success
};

NumberedFile WriteNumberedFile(const QByteArray& prefix, const QByteArray& extension, const QByteArray& suffix,
                               const QByteArray& content);
