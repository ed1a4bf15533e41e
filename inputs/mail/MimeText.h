// The mail pass's reading of MIME through GMime 3: a header text decoded word by word as RFC 2047
// has it, and the first readable text of a mail's MIME tree at any depth (every multipart opened
// in document order, an attached message offered for reading when no text comes before it, each
// part's transfer encoding and charset undone, HTML as a reader sees it). Texts of the mail hold
// one character per byte (Windows-1252 table), as in MailDecoding; nothing here throws.
#pragma once

#include <QByteArray>
#include <QString>

namespace ZLGMail {

// Encoded words decoded by their own charset and encoding, the white space
// between two adjacent ones dropped, plain text kept as it stands (UTF-8
// when valid, else Windows-1252), a word that does not decode left as
// written.
QString DecodeHeaderText(const QString& byteText);

struct ReadableText {
    enum Kind {
        Text,          // text holds the page text
        AttachedMail,  // mail holds an attached message, read as a whole mail
        NoText,        // no part is readable text (an attachment, an image, a signature)
        NoBoundary,    // a multipart without a boundary word came first
    };
    Kind kind = NoText;
    QString text;
    QByteArray mail;
    QString params;    // the chosen part's Content-Type text after its first ";"
    QString encoding;  // the chosen part's transfer encoding, lower case
};

// The first text/plain or text/html part that is no attachment and holds
// more than white space, cut at an end-of-data line and trimmed.
ReadableText FirstReadableText(const QByteArray& mail);

}  // namespace ZLGMail
