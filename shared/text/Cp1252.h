// The system's single-byte "ANSI code page": Windows-1252, by one table of
// ours (Qt 6.4 brings none). Used wherever a text has a byte form: log lines
// and datagrams, the filter block, the password scramble, base64, serial data.
// Unmappable characters become "?" (63); the five unassigned bytes 0x81,
// 0x8D, 0x8F, 0x90 and 0x9D map to U+0081 etc. and back.
#pragma once

#include <QByteArray>
#include <QString>

namespace Cp1252 {

QByteArray fromUnicode(const QString& text);
QString toUnicode(const QByteArray& bytes);

// The code of one character (0 to 255), or 63 when it has none.
unsigned char codeOf(QChar c);
QChar charOf(unsigned char code);

// The text as its code page form reads back: every character the code page
// has no byte for "?" (a surrogate pair one "?"), the rest as it stands.
QString asCodePage(const QString& text);

// Whether bytes are valid UTF-8, with their text in *text when asked.
bool readUtf8(const QByteArray& bytes, QString* text = nullptr);
// Outside text (drop files, serial records, form fields, mail parts without a
// charset): valid UTF-8 is taken as UTF-8, anything else as Windows-1252.
QString decodeOutside(const QByteArray& bytes);
// Whether a charset label names this code page as mail readers and browsers
// read it (the labels the WHATWG Encoding Standard gives windows-1252, any
// case, blanks around): text labelled ISO-8859-1 or US-ASCII is Windows-1252
// in practice, and read as ISO-8859-1 its "€", "–" and quotes would be
// control characters. asciiOnly tells the labels that promise seven-bit
// text (US-ASCII and its names), which say nothing of an eighth bit.
bool isLabel(const QString& label, bool* asciiOnly = nullptr);
// A whole file from outside: UTF-16 (little- or big-endian) when it opens
// with that byte-order mark (what Windows editors and shells call
// "Unicode"), UTF-32 likewise, else as decodeOutside; a surrogate without
// its partner reads as U+FFFD.
QString decodeOutsideFile(const QByteArray& bytes);

// The characters of text that the code page has no byte for, each once, in
// the order they first stand in text ("" when every one has its byte): what
// a stored form of text would turn into "?".
QString missing(const QString& text);

// The code page of one peer's text: decode() reads its bytes as
// decodeOutside does and remembers whether the last text that was not plain
// ASCII came in UTF-8 or in Windows-1252; encode() writes in that code page,
// so that a peer reads back its own names as it sent them. Until the peer
// sends such a text, Windows-1252.
class PeerCodePage {
public:
    QString decode(const QByteArray& bytes);
    QByteArray encode(const QString& text) const;
    bool utf8() const { return utf8_; }

private:
    bool utf8_ = false;
};

}  // namespace Cp1252
