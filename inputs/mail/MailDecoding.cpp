#include "inputs/mail/MailDecoding.h"

#include "inputs/mail/MimeText.h"

#include "shared/input/InputText.h"
#include "shared/text/Cp1252.h"
#include "shared/text/UnicodeForms.h"
#include "shared/text/mdlZLCommonPattern.h"
#include "shared/text/mdlZLCommonText.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

#include <cerrno>
#include <iterator>
#include <optional>
#include <iconv.h>

namespace ZLGMail {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString trim(const QString& t) { return mdlZLCommon::TrimWhitespace(t); }

// The text without its last line when that is the end-of-data line "."
// (the one before it keeps its line end).
template <typename Text>
Text withoutEndLine(const Text& mail)
{
    if (mail == ".\r\n")
        return Text();
    return mail.endsWith("\r\n.\r\n") ? mail.first(mail.size() - 3) : mail;
}

// Every occurrence of pattern removed, scanning on from each removal.
QString removeAll(const QString& text, const QString& pattern)
{
    if (!text.contains(pattern))
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(pattern, from);
        if (at < 0)
            break;
        out += QStringView(text).mid(from, at - from);
        from = at + pattern.size();
    }
    out += QStringView(text).mid(from);
    return out;
}

// Val("&H" + pair): the leading hexadecimal digits, 0 when none.
int hexPairValue(QChar a, QChar b)
{
    auto digit = [](QChar c) {
        const ushort u = c.unicode();
        if (u >= '0' && u <= '9')
            return int(u - '0');
        if (u >= 'a' && u <= 'f')
            return int(u - 'a' + 10);
        if (u >= 'A' && u <= 'F')
            return int(u - 'A' + 10);
        return -1;
    };
    const int hi = digit(a);
    if (hi < 0)
        return 0;
    const int lo = digit(b);
    return lo < 0 ? hi : hi * 16 + lo;
}

// "reprocess": the text after "message/rfc822" becomes the mail to read.
// A part whose header was already cut off holds no such text: its content
// is the attached message itself (else every attached message would be
// read as an empty mail).
QString embeddedMail(MailBodyFields& f)
{
    const QString marker = QStringLiteral("message/rfc822");
    const qsizetype at = f.BodyText.indexOf(marker);
    if (at < 0)
        f.BodyText = trim(f.BodyText);
    else
        f.BodyText = at + marker.size() >= f.BodyText.size() ? QString() : trim(f.BodyText.mid(at + marker.size()));
    return QStringLiteral("reprocess");
}

void typeAndParams(const QString& ct, QString& type, QString& params)
{
    const qsizetype semi = ct.indexOf(QLatin1Char(';'));
    type = trim(semi < 0 ? ct : ct.left(semi)).toLower();
    params = semi < 0 ? QString() : trim(ct.mid(semi + 1));
}

// Whether a header block declares base64 or quoted-printable for its body.
bool declaresEncodedText(const QString& header)
{
    const QString enc = GetHeaderValue(header, QStringLiteral("content-transfer-encoding")).toLower();
    return enc == QLatin1String("base64") || enc == QLatin1String("quoted-printable");
}

// Bytes with no charset that tells them (none named, a seven-bit one, one
// iconv does not know or bytes it cannot read): read as the drop road reads
// a file from outside, so that a byte-order mark says UTF-16 or UTF-32;
// else UTF-8 when valid, else Windows-1252, without the NUL that UTF-16
// without its mark has after every letter.
QString unlabelled(const QByteArray& bytes) { return mdlZLCommon::StripNulls(Cp1252::decodeOutsideFile(bytes)); }

// Whether bytes open with a byte-order mark (UTF-8's, UTF-16's or
// UTF-32's). Under a single-byte label it is still a mark: "ÿþ" or "ï»¿"
// opens no text a writer meant, and the drop road reads such a file by it.
bool startsWithMark(const QByteArray& bytes)
{
    return bytes.startsWith("\xef\xbb\xbf") || bytes.startsWith("\xff\xfe") || bytes.startsWith("\xfe\xff") ||
           bytes.startsWith(QByteArray("\x00\x00\xfe\xff", 4));
}

// A text without the mark it opens with: the mark is no character of it.
QString withoutMark(QString text)
{
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

// Bytes as characters to text, with no charset named.
QString asText(const QString& byteText) { return unlabelled(Cp1252::fromUnicode(byteText)); }

}  // namespace

// Unfolding takes out only the line break (RFC 5322, 2.2.3): the blanks
// that begin a continuation line are the text's own ("300 MB per" and
// " hour" read "300 MB per hour"). Encoded words parted by such blanks
// still join without them, where the subject is decoded.
QString Unfold(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool atLineStart = false;
    bool inFold = false;
    for (const QChar c : text) {
        if (!atLineStart) {
            if (c == QLatin1Char('\n'))
                atLineStart = true;
            else
                out += c;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (!inFold && out.endsWith(QLatin1Char('\r')))
                out.chop(1);
            inFold = true;
            out += c;
        } else {
            if (!inFold)
                out += QLatin1Char('\n');
            out += c;
            atLineStart = false;
            inFold = false;
        }
    }
    return out;
}

QString GetHeaderValue(const QString& header, const QString& name)
{
    QString search = header.toLower();
    search.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QString key = QLatin1Char('\n') + name.toLower() + QLatin1Char(':');
    const qsizetype at = search.indexOf(key);
    if (at < 0)
        return QString();
    const qsizetype start = at + key.size();
    const qsizetype end = search.indexOf(QLatin1Char('\n'), start);
    if (end < 0)
        return QString();
    return trim(InputText::TrimBlanks(header.mid(start, end - start)));
}

QString ExtractMailbox(const QString& text)
{
    const qsizetype p = text.indexOf(QLatin1Char('<'));
    if (p < 0 || p == text.size() - 1)
        return text;
    const qsizetype q = text.indexOf(QLatin1Char('>'), p + 1);
    if (q < 0)
        return text;
    return text.mid(p + 1, q - p - 1);
}

QString ExtractFriendlyName(const QString& text)
{
    const qsizetype p = text.indexOf(QLatin1Char('"'));
    if (p < 0 || p == text.size() - 1)
        return QString();
    const qsizetype q = text.indexOf(QLatin1Char('"'), p + 1);
    if (q < 0)
        return QString();
    return text.mid(p + 1, q - p - 1);
}

QString WithoutEndOfDataLine(const QString& mail) { return withoutEndLine(mail); }
QByteArray WithoutEndOfDataLine(const QByteArray& mail) { return withoutEndLine(mail); }

QString GetMessageBody2(MailBodyFields& f)
{
    f.IsQuotedPrintable = false;
    f.IsBase64 = false;
    f.ContentTypeParams.clear();
    const QString ct = GetHeaderValue(f.HeaderText, QStringLiteral("content-type"));
    // A body without a Content-Type is text/plain (RFC 2045, 5.2), and one
    // that declares a transfer encoding (logcheck's report through
    // mime-construct, quoted-printable or base64) is read as such a part is
    // one level down: its encoding undone. Any other body is taken as it
    // stands.
    if (ct.isEmpty() && !declaresEncodedText(f.HeaderText)) {
        f.BodyText = asText(f.BodyText);
        return QString();
    }
    QString type;
    typeAndParams(ct, type, f.ContentTypeParams);
    if (type == QLatin1String("message/rfc822"))
        return embeddedMail(f);
    // The header block as the caller made it: unfolded, a line end before
    // and after it.
    const ReadableText r =
        FirstReadableText(Cp1252::fromUnicode(f.HeaderText.mid(2) + QStringLiteral("\r\n") + f.BodyText));
    switch (r.kind) {
    case ReadableText::AttachedMail:
        f.BodyText = trim(Cp1252::toUnicode(r.mail));
        return QStringLiteral("reprocess");
    case ReadableText::NoBoundary:
        f.BodyText = asText(f.BodyText);
        return QStringLiteral("Unrecognized mail message format");
    case ReadableText::NoText:
        f.BodyText.clear();
        return QString();
    case ReadableText::Text:
        break;
    }
    f.BodyText = r.text;
    f.ContentTypeParams = r.params;
    f.IsBase64 = r.encoding == QLatin1String("base64");
    f.IsQuotedPrintable = r.encoding == QLatin1String("quoted-printable");
    return QString();
}

QString DecodeQP(const QString& text, bool underscoreIsBlank)
{
    QString t = removeAll(text, QStringLiteral("=\r\n"));
    t = removeAll(t, QStringLiteral("=\r"));
    t = removeAll(t, QStringLiteral("=\n"));
    if (underscoreIsBlank)
        t.replace(QLatin1Char('_'), QLatin1Char(' '));
    if (!t.contains(QLatin1Char('=')))
        return t;
    QString out;
    out.reserve(t.size());
    qsizetype i = 0;
    const qsizetype n = t.size();
    while (i < n) {
        const QChar c = t.at(i);
        if (c != QLatin1Char('=')) {
            out += c;
            ++i;
            continue;
        }
        if (n - i - 1 < 2) {
            out += QStringView(t).mid(i);  // too short: the rest stays
            break;
        }
        out += Cp1252::charOf(static_cast<unsigned char>(hexPairValue(t.at(i + 1), t.at(i + 2))));
        i += 3;
    }
    return out;
}

QString CharsetOf(const QString& contentTypeParams)
{
    const QString lower = contentTypeParams.toLower();
    const qsizetype at = lower.indexOf(QStringLiteral("charset="));
    if (at < 0)
        return QString();
    QString v = lower.mid(at + 8);
    const qsizetype end = v.indexOf(QRegularExpression(QStringLiteral("[;\\s]")));
    if (end >= 0)
        v.truncate(end);
    v.remove(QLatin1Char('"'));
    v.remove(QLatin1Char('\''));
    return v.trimmed();
}

QString TextByCharset(const QString& byteText, const QString& charset)
{
    const QByteArray bytes = Cp1252::fromUnicode(byteText);
    const QString cs = charset.trimmed().toLower();
    // UTF-16 and UTF-32 by their byte-order mark, or by the order their
    // bytes tell when the writer left the mark out (UnicodeForms).
    if (UnicodeForms::IsWideCharset(cs))
        return UnicodeForms::DecodeWide(bytes, cs);
    if (cs.isEmpty() || bytes.isEmpty())
        return unlabelled(bytes);
    // ISO-8859-1 and its names are read as Windows-1252, as mail readers
    // read them: the writer meant "€" and "–", never the control characters
    // ISO-8859-1 has there. A seven-bit label on bytes with the eighth bit
    // set tells nothing of them: they are read as unlabelled text (a cron
    // mail labelled by the C locale carries its program's UTF-8).
    bool asciiOnly = false;
    if (Cp1252::isLabel(cs, &asciiOnly))
        return asciiOnly ? unlabelled(bytes) : startsWithMark(bytes) ? withoutMark(unlabelled(bytes)) : Cp1252::toUnicode(bytes);
    iconv_t cd = iconv_open("UTF-8", cs.toLatin1().constData());
    if (cd == iconv_t(-1))
        return unlabelled(bytes);
    QByteArray out;
    out.resize(bytes.size() * 4 + 16);
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char* op = out.data();
    size_t outLeft = size_t(out.size());
    const size_t r = iconv(cd, &in, &inLeft, &op, &outLeft);
    const bool ok = r != size_t(-1) && inLeft == 0 && iconv(cd, nullptr, nullptr, &op, &outLeft) != size_t(-1);
    iconv_close(cd);
    if (!ok)
        return unlabelled(bytes);
    out.truncate(op - out.data());
    QString text = QString::fromUtf8(out);
    // A byte-order mark (UTF-8's) is no character of the text.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

}  // namespace ZLGMail

namespace mdlZLGMail {

namespace {

// Qt's HTML reader with every outside resource refused: a mail's style
// sheet or image may name a local file (a device, a pipe) that is never to
// be read, and a style sheet from elsewhere would change what the mail says.
class MailHtmlDocument : public QTextDocument {
protected:
    QVariant loadResource(int, const QUrl&) override { return QVariant(); }
};

// Qt's reader takes time that grows with the square of how deep the markup
// nests (100 KiB of tables never closed: a quarter of a minute), so it reads
// only the first kHtmlReadLimit characters of text a reader sees, with the
// markup around them (bounded in depth and length, readableHtml): the head,
// style sheets, scripts, comments and declarations, the elements a style
// hides, every attribute (an image's inline data, inline styles), every tag
// a reader's text does not depend on, elements with no text in them and
// end tags of nothing open, which no reader shows and which a mail may make
// long, and the length of runs of white space are taken out before by
// passes in time linear in the text's length.
constexpr qsizetype kHtmlReadLimit = 32 * 1024;

// Whether html holds word at `at`, in any case.
bool holdsAt(QStringView html, qsizetype at, QLatin1String word)
{
    return html.mid(at).startsWith(word, Qt::CaseInsensitive);
}

// The parts of an HTML text that no reader shows, taken out in one pass
// from the start: a comment, a title, a style sheet or a script without its
// end hides all after it, as it does in a reader; a head without its end is
// no head. A declaration (the document type among them), a processing
// instruction (an XML prolog) and Word's conditional markers
// ("<![if !supportLists]>", "<![endif]>") go up to their ">", or with all
// after them when none comes; so does a CDATA section, which an HTML reader
// reads as such a declaration. Each search goes on from where the last one
// ended, and the one that may come back empty and leave the rest to read
// (a head's end) is made once: the pass costs the text's length, whatever
// it holds.
QString withoutHiddenParts(const QString& html)
{
    struct Hidden {
        QLatin1String open;
        QLatin1String close;
    };
    static const Hidden elements[] = {{QLatin1String("<head"), QLatin1String("</head")},
                                      {QLatin1String("<title"), QLatin1String("</title")},
                                      {QLatin1String("<style"), QLatin1String("</style")},
                                      {QLatin1String("<script"), QLatin1String("</script")}};
    const QStringView h(html);
    const qsizetype n = html.size();
    // Just past the next c at or after from; the end of the text when none.
    const auto past = [&](QChar c, qsizetype from) {
        const qsizetype at = html.indexOf(c, from);
        return at < 0 ? n : at + 1;
    };
    // Where "</head" was last found, or -1 once a search found none after
    // an earlier place; -2 before the first search.
    qsizetype headClose = -2;
    QString out;
    // A run of white space is kept as one character: a line end when it
    // holds one, else a blank. A reader shows no more of it (a "pre" keeps
    // its lines, and an empty line is no line of the page), and the read
    // bound is not spent on it.
    bool inRun = false;
    const auto keep = [&](QStringView part) {
        for (const QChar c : part) {
            const ushort u = c.unicode();
            const bool lineEnd = u == '\n' || u == '\r';
            if (!lineEnd && u != ' ' && u != '\t' && u != '\f') {
                out += c;
                inRun = false;
            } else if (!inRun) {
                out += lineEnd ? QLatin1Char('\n') : QLatin1Char(' ');
                inRun = true;
            } else if (lineEnd) {
                out.back() = QLatin1Char('\n');
            }
        }
    };
    qsizetype copied = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = html.indexOf(QLatin1Char('<'), from);
        if (at < 0)
            break;
        qsizetype end = -1;  // past the hidden part that starts here; -1: none starts here
        if (holdsAt(h, at, QLatin1String("<!--"))) {
            const qsizetype c = html.indexOf(QLatin1String("-->"), at + 4);
            end = c < 0 ? n : c + 3;
        } else if (holdsAt(h, at, QLatin1String("<!")) || holdsAt(h, at, QLatin1String("<?"))) {
            end = past(QLatin1Char('>'), at + 2);
        } else {
            for (const Hidden& e : elements) {
                // "<header" is no head.
                const qsizetype after = at + e.open.size();
                if (!holdsAt(h, at, e.open) ||
                    (after < n && !html.at(after).isSpace() && html.at(after) != QLatin1Char('>') &&
                     html.at(after) != QLatin1Char('/')))
                    continue;
                if (e.open == QLatin1String("<head")) {
                    if (headClose != -1 && headClose < after)
                        headClose = html.indexOf(e.close, after, Qt::CaseInsensitive);
                    // Qt would hide all after a head without its end: the
                    // start tag alone goes.
                    end = headClose < 0 ? past(QLatin1Char('>'), at) : past(QLatin1Char('>'), headClose);
                } else {
                    const qsizetype c = html.indexOf(e.close, after, Qt::CaseInsensitive);
                    end = c < 0 ? n : past(QLatin1Char('>'), c);
                }
                break;
            }
        }
        if (end < 0) {
            from = at + 1;
            continue;
        }
        keep(h.mid(copied, at - copied));
        copied = from = end;
    }
    keep(h.mid(copied));
    return out;
}

// A block's end that a reader shows as a line break, marked where Qt's
// reader would run the text after it into the block ("<div>a</div>b").
const QChar kBlockEnd(0xE000);

// A numeric character reference that names no character ("&#xD800;", a
// surrogate half; "&#0;"; one past U+10FFFF) is written "&#xFFFD;" for Qt's
// reader, which would set the half as it stands, or make two halves of a
// code too large, and a half joins the character after it into another
// one. Each reference is taken as Qt's reader takes it: up to its ";" or
// the text's end, nine characters at most, no white space; "#", an "x" for
// a hexadecimal one, and a number as QString reads it.
QString withReferencesMended(const QString& html)
{
    const qsizetype n = html.size();
    QString out;
    out.reserve(n);
    qsizetype i = 0;
    for (;;) {
        const qsizetype at = html.indexOf(QLatin1Char('&'), i);
        if (at < 0)
            break;
        qsizetype j = at + 1;
        qsizetype length = 0;
        bool taken = true;
        for (bool ended = false; taken && !ended && j < n;) {
            const QChar c = html.at(j++);
            if (c.isSpace() || j - at - 1 > 9)
                taken = false;
            else if (c == QLatin1Char(';'))
                ended = true;
            else
                ++length;
        }
        QStringView number = QStringView(html).mid(at + 1, length);
        taken = taken && length >= 2 && number.at(0) == QLatin1Char('#');
        uint code = 1;
        if (taken) {
            number = number.mid(1);
            const bool hex = number.at(0) == QLatin1Char('x') || number.at(0) == QLatin1Char('X');
            code = number.mid(hex ? 1 : 0).toUInt(&taken, hex ? 16 : 10);
        }
        if (!taken || (code != 0 && code <= 0x10FFFF && !QChar::isSurrogate(code))) {
            out += QStringView(html).mid(i, at + 1 - i);
            i = at + 1;
            continue;
        }
        out += QStringView(html).mid(i, at - i);
        out += QLatin1String("&#xFFFD;");
        i = j;
    }
    out += QStringView(html).mid(i);
    return out;
}

// A surrogate half without its other half, from a text decoded elsewhere,
// reads U+FFFD; the character after it stays as it is.
void mendLoneHalves(QString& text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (!c.isSurrogate())
            continue;
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate())
            ++i;
        else
            text[i] = QChar::ReplacementCharacter;
    }
}

// The value of a tag's first "style" attribute (a browser takes the first
// of two), read attribute by attribute as a browser reads them: a name,
// then "=" and a value, quoted or not. A "style=" inside another
// attribute's value (a title, an alt text) is that value's text.
std::optional<QStringView> styleOf(QStringView attributes)
{
    const qsizetype n = attributes.size();
    const auto space = [&](qsizetype i) {
        const ushort u = attributes.at(i).unicode();
        return u == ' ' || u == '\t' || u == '\n' || u == '\f' || u == '\r';
    };
    qsizetype i = 0;
    while (i < n) {
        while (i < n && (space(i) || attributes.at(i) == QLatin1Char('/')))
            ++i;
        const qsizetype nameAt = i;
        // A name's first character may be "=", as in a browser.
        if (i < n)
            ++i;
        while (i < n && !space(i) && attributes.at(i) != QLatin1Char('/') && attributes.at(i) != QLatin1Char('='))
            ++i;
        const QStringView name = attributes.mid(nameAt, i - nameAt);
        qsizetype j = i;
        while (j < n && space(j))
            ++j;
        QStringView value;
        if (j < n && attributes.at(j) == QLatin1Char('=')) {
            for (++j; j < n && space(j);)
                ++j;
            if (j < n && (attributes.at(j) == QLatin1Char('"') || attributes.at(j) == QLatin1Char('\''))) {
                const qsizetype close = attributes.indexOf(attributes.at(j), j + 1);
                const qsizetype valueEnd = close < 0 ? n : close;
                value = attributes.mid(j + 1, valueEnd - j - 1);
                i = close < 0 ? n : close + 1;
            } else {
                const qsizetype valueAt = j;
                while (j < n && !space(j))
                    ++j;
                value = attributes.mid(valueAt, j - valueAt);
                i = j;
            }
        }
        if (name.compare(QLatin1String("style"), Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

// Whether a tag's attributes give it an inline style that hides it with
// all it holds: "display:none" as every reader has it, "mso-hide:all" as
// Outlook has it (mail templates hide their preview text with both).
bool hiddenByStyle(QStringView attributes)
{
    if (!attributes.contains(QLatin1String("style"), Qt::CaseInsensitive))
        return false;
    const std::optional<QStringView> style = styleOf(attributes);
    if (!style)
        return false;
    static const QRegularExpression blanks(QStringLiteral(R"(\s+)"));
    QString value = style->toString().toLower();
    value.remove(blanks);
    // Of two "display" declarations the later wins, unless only the earlier
    // one is "!important".
    bool none = false;
    bool important = false;
    for (const QString& declaration : value.split(QLatin1Char(';'))) {
        const QString d = declaration.section(QLatin1Char('!'), 0, 0);
        if (d == QLatin1String("mso-hide:all"))
            return true;
        if (!d.startsWith(QLatin1String("display:")))
            continue;
        const bool isImportant = declaration.section(QLatin1Char('!'), 1) == QLatin1String("important");
        if (isImportant || !important) {
            none = d == QLatin1String("display:none");
            important = important || isImportant;
        }
    }
    return none;
}

// The elements that have no end tag.
bool isVoidElement(const QString& name)
{
    static const QSet<QString> names = {QStringLiteral("area"),  QStringLiteral("base"),   QStringLiteral("br"),
                                        QStringLiteral("col"),   QStringLiteral("embed"),  QStringLiteral("hr"),
                                        QStringLiteral("img"),   QStringLiteral("input"),  QStringLiteral("link"),
                                        QStringLiteral("meta"),  QStringLiteral("param"),  QStringLiteral("source"),
                                        QStringLiteral("track"), QStringLiteral("wbr")};
    return names.contains(name);
}

// The HTML as Qt's reader is to see it: only the tags a reader's text
// depends on (blocks, breaks, lists, tables, inline marks), each without
// its attributes, and every other "<" as text; an element a style hides
// goes with all it holds. Qt's reader sets a tag such as "pre" or "tt",
// and a font named in a style, with the platform's fonts, which a program
// without a GUI application has not got (it crashes there), and it would
// take a "<" that starts no tag a browser knows for one all the same; an
// attribute also names what it would load or style. A "pre" becomes a
// block that keeps its line breaks, and each block's end is marked for the
// line it makes.
QString readableHtml(const QString& html)
{
    static const QSet<QString> blocks = {
        QStringLiteral("p"),     QStringLiteral("div"),   QStringLiteral("li"),    QStringLiteral("tr"),
        QStringLiteral("h1"),    QStringLiteral("h2"),    QStringLiteral("h3"),    QStringLiteral("h4"),
        QStringLiteral("h5"),    QStringLiteral("h6"),    QStringLiteral("table"), QStringLiteral("ul"),
        QStringLiteral("ol"),    QStringLiteral("dl"),    QStringLiteral("dt"),    QStringLiteral("dd"),
        QStringLiteral("blockquote"), QStringLiteral("address"), QStringLiteral("center")};
    static const QSet<QString> others = {
        QStringLiteral("br"),    QStringLiteral("td"),    QStringLiteral("th"),     QStringLiteral("thead"),
        QStringLiteral("tbody"), QStringLiteral("tfoot"), QStringLiteral("hr"),     QStringLiteral("span"),
        QStringLiteral("b"),     QStringLiteral("i"),     QStringLiteral("u"),      QStringLiteral("em"),
        QStringLiteral("strong"), QStringLiteral("a"),    QStringLiteral("body"),   QStringLiteral("html")};
    const auto blank = [](QChar c) {
        const ushort u = c.unicode();
        return u == ' ' || (u >= '\t' && u <= '\r');
    };
    const auto letter = [](QChar c) {
        const ushort u = c.unicode();
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
    };
    const auto digit = [](QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; };
    const qsizetype n = html.size();
    QString out;
    out.reserve(n);
    const auto isHeading = [](const QString& name) {
        return name.size() == 2 && name.at(0) == QLatin1Char('h') && name.at(1) >= QLatin1Char('1') &&
               name.at(1) <= QLatin1Char('6');
    };
    // Whether a start tag ends an element whose end a writer may leave out,
    // as in a reader: a block ends a paragraph, an item the item before it,
    // a cell the cell before it, a heading the heading it stands in (when
    // that is the element open last: "<h1><b><h2>" nests).
    const auto endsOpen = [&](const QString& open, const QString& start) {
        if (isHeading(open))
            return isHeading(start);
        if (open == QLatin1String("p"))
            return blocks.contains(start) || start == QLatin1String("pre") || start == QLatin1String("hr");
        if (open == QLatin1String("li") || open == QLatin1String("tr") || open == QLatin1String("option"))
            return start == open;
        if (open == QLatin1String("dt") || open == QLatin1String("dd"))
            return start == QLatin1String("dt") || start == QLatin1String("dd");
        if (open == QLatin1String("td") || open == QLatin1String("th"))
            return start == QLatin1String("td") || start == QLatin1String("th") || start == QLatin1String("tr");
        return false;
    };
    // Whether an element open inside `open` keeps a start tag from ending
    // it, as a browser's scopes do: a table shields all that is around it, a
    // list the item around it, a definition list its term, a button a
    // paragraph.
    const auto shields = [](const QString& open, const QString& inner) {
        if (inner == QLatin1String("table"))
            return true;
        if (open == QLatin1String("td") || open == QLatin1String("th") || open == QLatin1String("tr"))
            return false;
        static const QSet<QString> scopes = {QStringLiteral("td"),     QStringLiteral("th"),     QStringLiteral("caption"),
                                             QStringLiteral("object"), QStringLiteral("applet"), QStringLiteral("marquee"),
                                             QStringLiteral("template")};
        if (scopes.contains(inner))
            return true;
        if (open == QLatin1String("p"))
            return inner == QLatin1String("button");
        if (open == QLatin1String("li"))
            return inner == QLatin1String("ul") || inner == QLatin1String("ol");
        if (open == QLatin1String("dt") || open == QLatin1String("dd"))
            return inner == QLatin1String("dl");
        return false;
    };
    // The elements open inside a hidden one, itself first; empty when the
    // reading is not in one. It ends at its own end tag (elements left open
    // in it end with it), at the end tag of an element around it, or where a
    // start tag ends it, as in a reader: also when elements are open in it
    // ("<p style=display:none><b>x<p>"), unless one of them shields it; a
    // heading only while nothing is open in it
    // ("<h1 style=display:none>x<h2>" ends it, "<h1 ...><b>x<h2>" not).
    // Each end tag pops what it searched through, or ends the hidden
    // element, so the searches cost the text's length at most; hiddenShields
    // counts the open elements that shield the hidden one.
    QStringList hidden;
    qsizetype hiddenShields = 0;
    const auto popHidden = [&](qsizetype to) {
        for (qsizetype k = hidden.size() - 1; k >= qMax<qsizetype>(to, 1); --k)
            hiddenShields -= shields(hidden.first(), hidden.at(k)) ? 1 : 0;
        hidden.resize(to);
        if (hidden.isEmpty())
            hiddenShields = 0;
    };
    const auto pushHidden = [&](const QString& name) {
        if (!hidden.isEmpty() && shields(hidden.first(), name))
            ++hiddenShields;
        hidden << name;
    };
    // The read bound counts the text a reader sees (white space and markup
    // aside): markup with no text in it (an empty cell, a spacer, an end tag
    // of nothing open) is taken out as it ends, and never spends it. Qt's
    // time still grows with how deep elements nest and with all it is
    // given, so an element deeper than kOpenLimit is read as the text of the
    // one around it, and the reading also ends at kMarkupLimit characters.
    // Qt shows no text that stands in a table outside its cells, so a table
    // opens only with room for a row and a cell in it, and the rows and
    // cells of a table that did not open are read as the text of the cell
    // around it. skipped counts the start tags left out so, by name: their
    // end tags end nothing that opened.
    constexpr qsizetype kOpenLimit = 100;
    QHash<QString, qsizetype> skipped;
    const auto roomNeeded = [](const QString& name) -> qsizetype {
        if (name == QLatin1String("table") || name == QLatin1String("thead") || name == QLatin1String("tbody") ||
            name == QLatin1String("tfoot"))
            return 3;
        return name == QLatin1String("tr") ? 2 : 1;
    };
    const auto isTablePart = [](const QString& name) {
        return name == QLatin1String("tr") || name == QLatin1String("td") || name == QLatin1String("th") ||
               name == QLatin1String("thead") || name == QLatin1String("tbody") || name == QLatin1String("tfoot");
    };
    constexpr qsizetype kMarkupLimit = 8 * kHtmlReadLimit;
    struct Open {
        QString name;
        qsizetype at;  // out's size before its start tag
    };
    QList<Open> opened;
    QHash<QString, qsizetype> openCount;
    qsizetype textEnd = 0;  // out's size after the last text that shows (a "<br>" is such text)
    qsizetype textCount = 0;
    const auto isRunChar = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\n'); };
    // One blank or line end, merged with one out ends with.
    const auto appendSpace = [&](QChar c) {
        if (!out.isEmpty() && isRunChar(out.back())) {
            if (c == QLatin1Char('\n'))
                out.back() = c;
        } else {
            out += c;
        }
    };
    // A block's end; a second one with no text since makes no other line.
    const auto appendBlockEnd = [&] {
        if (!out.isEmpty() && isRunChar(out.back()) && out.size() >= 2 && out.at(out.size() - 2) == kBlockEnd)
            out.chop(1);
        if (out.isEmpty() || out.back() != kBlockEnd)
            out += kBlockEnd;
    };
    const auto isBlock = [&](const QString& name) { return blocks.contains(name) || name == QLatin1String("pre"); };
    // Pops the open elements from index k up; when the k-th holds no text
    // it goes with all it holds, leaving the white space it held as one
    // character, or a block's end where it was a block.
    const auto popOpen = [&](qsizetype k, bool emitEnd) {
        const Open first = opened.at(k);
        for (qsizetype m = opened.size() - 1; m >= k; --m)
            if (--openCount[opened.at(m).name] == 0)
                openCount.remove(opened.at(m).name);
        opened.resize(k);
        if (textEnd > first.at) {
            if (emitEnd) {
                out += (first.name == QLatin1String("pre") ? QStringLiteral("</div>")
                                                            : QStringLiteral("</") + first.name + QLatin1Char('>'));
                if (isBlock(first.name))
                    out += kBlockEnd;
            }
            return;
        }
        const QStringView held = QStringView(out).mid(first.at);
        const bool lineEnd = held.contains(QLatin1Char('\n'));
        const bool blank = lineEnd || held.contains(QLatin1Char(' ')) || held.contains(QLatin1String("&nbsp;"));
        out.truncate(first.at);
        if (isBlock(first.name))
            appendBlockEnd();
        else if (blank)
            appendSpace(lineEnd ? QLatin1Char('\n') : QLatin1Char(' '));
    };
    qsizetype i = 0;
    while (i < n && textCount < kHtmlReadLimit && out.size() < kMarkupLimit) {
        const QChar c = html.at(i);
        if (c != QLatin1Char('<')) {
            // The runs of white space are one character already; two that
            // met where markup went are one too (a line end when either is),
            // so that what went spends none of the read bound. A no-break
            // space is white space too while no other text is near it.
            if (!hidden.isEmpty()) {
                // none of it shows
            } else if (isRunChar(c)) {
                appendSpace(c);
            } else if (c == QLatin1Char('&') && holdsAt(QStringView(html), i, QLatin1String("&nbsp;"))) {
                out += QLatin1String("&nbsp;");
                i += 6;
                continue;
            } else {
                out += c;
                textEnd = out.size();
                ++textCount;
            }
            ++i;
            continue;
        }
        // A tag: "<", blanks, "/" or not, blanks, a name, then anything up
        // to its ">" but another "<". A failed look ends at the next "<"
        // at the latest, which is looked at next: each character is read a
        // bounded number of times.
        qsizetype j = i + 1;
        while (j < n && blank(html.at(j)))
            ++j;
        const bool closing = j < n && html.at(j) == QLatin1Char('/');
        if (closing)
            for (++j; j < n && blank(html.at(j));)
                ++j;
        const qsizetype nameAt = j;
        if (j < n && letter(html.at(j)))
            for (++j; j < n && (letter(html.at(j)) || digit(html.at(j)));)
                ++j;
        qsizetype end = j;
        while (j > nameAt && end < n && html.at(end) != QLatin1Char('<') && html.at(end) != QLatin1Char('>'))
            ++end;
        if (j == nameAt || end == n || html.at(end) != QLatin1Char('>')) {
            if (hidden.isEmpty()) {
                out += QLatin1String("&lt;");
                textEnd = out.size();
                ++textCount;
            }
            ++i;
            continue;
        }
        i = end + 1;
        const QString name = html.mid(nameAt, j - nameAt).toLower();
        const bool empty = isVoidElement(name) || html.at(end - 1) == QLatin1Char('/');
        if (!hidden.isEmpty()) {
            if (!closing) {
                if (endsOpen(hidden.first(), name) && hiddenShields == 0 && (!isHeading(hidden.first()) || hidden.size() == 1)) {
                    popHidden(0);  // it ended where this tag begins: read on
                } else {
                    if (!empty)
                        pushHidden(name);
                    continue;
                }
            } else if (const qsizetype at = hidden.lastIndexOf(name); at >= 0) {
                popHidden(at);
                continue;
            } else {
                popHidden(0);  // the end of an element around it: read on
            }
        }
        const bool kept = isBlock(name) || others.contains(name);
        const bool hides = !closing && hiddenByStyle(QStringView(html).mid(j, end - j));
        // An element past the depth is read as the text of the one around
        // it, which it ends no more than its text would.
        if (!closing && kept && !hides && !isVoidElement(name) &&
            (kOpenLimit - opened.size() < roomNeeded(name) || (isTablePart(name) && skipped.contains(QStringLiteral("table"))))) {
            ++skipped[name];
            continue;
        }
        if (!closing) {
            // The elements this tag ends, as a reader ends them.
            while (kept && !opened.isEmpty() && endsOpen(opened.last().name, name))
                popOpen(opened.size() - 1, false);
        }
        if (hides) {
            if (!empty)
                pushHidden(name);
            continue;
        }
        // Any other tag (an image, a font, a form, a word processor's own)
        // has no text of its own: it goes.
        if (!kept)
            continue;
        if (closing) {
            if (const auto left = skipped.find(name); left != skipped.end()) {
                if (--left.value() == 0)
                    skipped.erase(left);
                if (isBlock(name))
                    appendBlockEnd();
                continue;
            }
            if (!openCount.contains(name)) {
                // An end tag of nothing open changes no text; a block's
                // end still makes its line.
                if (isBlock(name))
                    appendBlockEnd();
                continue;
            }
            qsizetype k = opened.size() - 1;
            while (opened.at(k).name != name)
                --k;
            popOpen(k, true);
            continue;
        }
        // A break or a rule shows; any other kept element opens, also
        // written "<div/>", as a reader opens it.
        if (isVoidElement(name)) {
            out += QLatin1Char('<') + name + QLatin1Char('>');
            textEnd = out.size();
            continue;
        }
        opened.append({name, out.size()});
        ++openCount[name];
        out += name == QLatin1String("pre") ? QStringLiteral("<div style=\"white-space:pre-wrap\">")
                                            : QLatin1Char('<') + name + QLatin1Char('>');
    }
    if (i < n) {
        // A reference or a character the bound cut in two is no text.
        const qsizetype reference = out.lastIndexOf(QLatin1Char('&'));
        if (reference >= 0 && out.size() - reference <= 10 && out.indexOf(QLatin1Char(';'), reference) < 0)
            out.truncate(reference);
        if (!out.isEmpty() && out.back().isHighSurrogate())
            out.chop(1);
    }
    return out;
}

// One line of the page: blanks, tabs and no-break spaces as one blank.
QString collapsedLine(const QString& line)
{
    static const QRegularExpression runs(QStringLiteral(R"([ \t\x{00A0}]+)"));
    QString l = line;
    l.replace(runs, QStringLiteral(" "));
    return l.trimmed();
}

}  // namespace

QString HtmlToText(QString& text)
{
    QString whole = text;
    mendLoneHalves(whole);
    // The bound is spent on text a reader sees, never on what the passes
    // before take out: an inline logo, long inline styles or empty styled
    // cells before the text leave the text to read.
    const QString shown = readableHtml(withoutHiddenParts(whole));
    MailHtmlDocument doc;
    doc.setHtml(withReferencesMended(shown));
    // The raw text tells a block's end (U+2029, and the frame marks of
    // tables) from a "<br>" (U+2028): an empty block is no line, a "<br>"
    // is always one. Images and other objects (U+FFFC) have no text.
    QStringList lines;
    QString block;
    const auto endBlock = [&] {
        // Invisible padding is no text (the blanks around it make one); a
        // joiner between two characters that show is.
        QStringList blockLines = ZLGMail::WithoutNoLook(block).split(QChar::LineSeparator);
        for (QString& l : blockLines)
            l = collapsedLine(l);
        const QString joined = mdlZLCommon::TrimWhitespace(blockLines.join(QStringLiteral("\r\n")));
        if (!joined.isEmpty())
            lines << joined;
        block.clear();
    };
    for (const QChar c : doc.toRawText()) {
        const ushort u = c.unicode();
        if (u == QChar::ParagraphSeparator || u == 0xFDD0 || u == 0xFDD1 || c == kBlockEnd || c == QLatin1Char('\n'))
            endBlock();
        else if (u != QChar::ObjectReplacementCharacter)
            block += c;
    }
    endBlock();
    text = lines.join(QStringLiteral("\r\n"));
    return text;
}

}  // namespace mdlZLGMail
