// formdata, the request-file CGI: every run stores its request whole (the
// CGI part of the environment, an empty line, the body) as n.wdm in the
// current folder, written as n.wdm.tmp with mode 0640 (it can hold
// authorisation headers and cookies), and answers with response.txt or a
// one-word page. A failure (bad length or escape, a body over 1 MiB, a file
// that cannot be written or renamed) is written to standard error: exit 1.
#pragma once

#include <QByteArray>

namespace FormData {

// The query string decoded strictly; false at a "%" without two hex digits.
bool DecodeQuery(const QByteArray& query, QByteArray& out);

struct Outcome {
    int status = 0;
    QByteArray out, err;
};

Outcome Run();

}  // namespace FormData
