// The one reading of a web form's text that formdock and zlgweb share. A
// field's bytes (its value as the browser sent it, %xx decoded) are text in
// UTF-8 when they are valid UTF-8, else in Windows-1252, each field by
// itself: a browser that reads a page in another code page than it was
// written in posts a hidden field in the page's own bytes and the typed text
// in its own code page, so one field of a form can be UTF-8 and the next
// Windows-1252. formdock writes its web-form file in UTF-8; zlgweb still
// reads every form file field by field, so a file of an older writer reads
// as its fields were sent. Nothing here fails.
#pragma once

#include <QByteArray>
#include <QString>

namespace WebFormText {

// One field's bytes as text: valid UTF-8 as UTF-8, anything else as
// Windows-1252.
QString DecodeField(const QByteArray& bytes);

// A web-form file's text as it is written: UTF-8.
QByteArray EncodeFile(const QString& text);

// A web-form file as text, its CR LF lines kept: every line before the
// first "msg=" line (any letter case) is one field, read by itself; the
// message, from that line to the end of the file, is one field.
QString DecodeFile(const QByteArray& bytes);

}  // namespace WebFormText
