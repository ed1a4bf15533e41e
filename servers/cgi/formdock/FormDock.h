// formdock, the web-form CGI: one run per submitted message form. It reads
// the request (each field by WebFormText's rule, as zlgweb reads the file),
// checks the recipients against formdock.usr, drops one numbered web-form
// file (n.msg in UTF-8, written as n.msg.tmp) into the current folder on
// success and answers with a page. Every failure (bad length,
// unreadable input or list, a file that cannot be written or renamed, a body
// over 1 MiB) is answered with the "Unexpected Error" page; the run exits 0.
#pragma once

#include <QByteArray>
#include <QByteArrayList>

namespace FormDock {

// The value of the field as the decoding rule gives it ("+" a blank, %xx a
// byte, "%" with a line break dropped, a "%" last or next-to-last ends it).
QByteArray DecodeValue(const QByteArray& value);

// The (undecoded) value of the first line of the body, "&" taken as a line
// break, whose name before "=" equals field without regard to case.
QByteArray FieldValue(const QByteArray& body, const QByteArray& field);

// The whole reply (header and page) of one run in the current folder.
QByteArray Run();

}  // namespace FormDock
