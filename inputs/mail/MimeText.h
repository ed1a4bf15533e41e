// The mail pass's reading of MIME through GMime 3: a header text decoded word by word as RFC 2047
// has it, and the first readable text of a mail's MIME tree at any depth (every multipart opened
// in document order, an attached message offered for reading when no text comes before it, a
// text attachment when the mail has no other text, each part's transfer encoding, charset and
// form undone, HTML as a reader sees it), and the texts cleared of control characters and of
// characters without a look. Texts of the mail hold one character per byte (Windows-1252
// table), as in MailDecoding; nothing here throws.
#pragma once

#include <QByteArray>
#include <QString>

typedef struct _GMimePart GMimePart;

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

// Whether a text holds nothing but white space (blanks, tabs, CR and LF):
// such a text part is empty to both passes, and the next one is read.
bool HoldsNoText(const QString& text);

// The first text part that is no attachment and holds more than white
// space, read by its form and trimmed; when the mail has none, the first
// such text sent as an attachment. HTML and enriched text are read as a
// reader sees them, flowed lines joined, any other text subtype taken as
// plain text but calendar and contact data. A "." line is text like any
// other: the collector's end-of-data line went before (WithoutEndOfDataLine).
ReadableText FirstReadableText(const QByteArray& mail);

// Whether a text part holds data rather than a message (a calendar, a
// contact card): neither pass pages it.
bool IsTextData(GMimePart* part);

// A plain text part as both passes read it: its transfer encoding undone
// (a padded soft break a soft break still), its bytes in charset, a flowed
// text's lines joined (UnflowText). Another part's text is read by charset
// alone; calendar and contact data is no text (IsTextData).
QString PlainPartText(GMimePart* part, const QString& charset);

// Flowed text (RFC 3676) as its lines were typed: a line that ends in a
// blank joined to the next of the same quote depth (the blank dropped too
// with delSp), the writer's stuffing blank taken off; lines CR LF.
QString UnflowText(const QString& text, bool delSp);
// Enriched text (RFC 1896) as a reader sees it without its formatting.
QString EnrichedToText(const QString& text);

// Whether a character has no look of its own: the soft hyphen, the
// combining grapheme joiner, the zero-width space, non-joiner and joiner,
// the word joiner and the zero-width no-break space (a byte-order mark).
// Mail templates pad a preview with them; a page shows them as nothing, or
// as junk on a pager.
bool HasNoLook(QChar c);
// The text without its characters that have no look (HasNoLook), but a
// joiner (U+200C, U+200D) that stands between two characters that show: it
// is the text's own ("🧑‍🚒" is one firefighter, a Persian word keeps its
// non-joiner). One that joins nothing (in a run of such characters, beside
// white space, at either end) goes, as a template's padding does.
QString WithoutNoLook(const QString& text);

// A mail's texts as a reader sees them: no control character and no
// character without a look reaches the page (WithoutNoLook). The body keeps
// TAB and its line ends, each CR LF (a bare LF, and a bare CR before text,
// are line ends too) whatever the transfer encoding carried; NUL goes; every
// other control character goes, an escape sequence with all it says to a
// terminal when it ends within 4,096 characters (else its opener alone), a
// C1 control alone. The subject is one line: each of its line ends a blank,
// as unfolding makes it.
QString ReadableBody(const QString& text);
QString ReadableSubject(const QString& text);

}  // namespace ZLGMail
