// formdock-old, the older web-form CGI: one run per submission. It numbers
// the file with unique.ndx, records the environment and every raw form item
// in tmp<n>.new, looks for its response page and valid list next to the
// form (bare names only, inside DOCUMENT_ROOT), checks every recipient and
// renames a complete submission to tmp<n>.msg; an incomplete one's file is
// removed. Internal errors answer with their number, which is the exit status.
#pragma once

#include <QByteArray>

namespace FormDockOld {

// An item decoded in place: "+" a blank, %xy one byte (a non-hex digit
// counts as 0), an escaped CR LF pair one LF, a decoded NUL ends the text.
QByteArray DecodeItem(const QByteArray& item);

struct Outcome {
    int status = 0;  // 0, or the internal error's number
    QByteArray out;
};

// The run in the current folder; input is read from standard input.
Outcome Run();

}  // namespace FormDockOld
