#include "inputs/mail/GMimeParts.h"

#include "inputs/mail/MimeText.h"

#include "inputs/mail/MailDecoding.h"
#include "shared/input/InputText.h"
#include "shared/text/Cp1252.h"
#include "shared/text/UnicodeForms.h"
#include "shared/text/mdlZLCommonPattern.h"
#include "shared/text/mdlZLCommonText.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace ZLGMail {

using namespace GMimeParts;

namespace {

QString plainText(const QString& byteText) { return InputText::DecodeInput(Cp1252::fromUnicode(byteText)); }

// A word whose text is no B or Q text is not an encoded word: it stays as
// the sender wrote it (GMime would drop what it cannot read).
bool wordDecodes(const QString& encoding, const QString& text)
{
    if (encoding.compare(QLatin1String("B"), Qt::CaseInsensitive) == 0) {
        // Padding may be left out, as some mailers do; a lone sixth of a
        // byte group may not.
        static const QRegularExpression base64(QStringLiteral("^([A-Za-z0-9+/]*)(={0,2})$"));
        const QRegularExpressionMatch m = base64.match(text);
        return m.hasMatch() && m.capturedLength(1) % 4 != 1 && (m.capturedLength(2) == 0 || m.capturedLength(1) % 4 != 0);
    }
    static const QRegularExpression q(QStringLiteral("^(?:[^=]|=[0-9A-Fa-f]{2})*$"));
    return q.match(text).hasMatch();
}

// The bytes of a word that decodes (wordDecodes): base64, or Q with its
// underscores read as blanks.
QByteArray wordBytes(const QString& encoding, const QString& text)
{
    if (encoding.compare(QLatin1String("B"), Qt::CaseInsensitive) == 0) {
        QByteArray padded = text.toLatin1();
        while (padded.size() % 4 != 0)
            padded += '=';
        return QByteArray::fromBase64(padded);
    }
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('=') && i + 2 < text.size()) {
            out.append(char(text.mid(i + 1, 2).toInt(nullptr, 16)));
            i += 2;
        } else {
            out.append(text.at(i) == QLatin1Char('_') ? ' ' : char(text.at(i).unicode()));
        }
    }
    return out;
}

// Bytes as a Q word's text: every byte by its code, so that no byte of
// the word can read as anything else.
QString qText(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char b : bytes)
        out += QStringLiteral("=%1").arg(static_cast<unsigned char>(b), 2, 16, QLatin1Char('0')).toUpper();
    return out;
}

// One encoded word as GMime's decoder is to read it: its bytes as a Q word
// of its charset. GMime joins the texts of adjacent words of one charset
// before it decodes them, and a base64 text joined after another's padding
// (Python's mail package ends every B word of a long subject so) loses the
// rest of the subject; base64 whose padding the mailer left out would lose
// its last bytes. A UTF-16 or UTF-32 word is read here, by its byte-order
// mark or, without one, in the order its bytes tell (GMime takes one
// order for every word, and a little-endian word with or without its mark,
// as Python's and .NET's writers make them, would become "??"), and goes on
// as the same text in UTF-8; so does a word in a name of Windows-1252
// (ISO-8859-1, latin1, US-ASCII), read as a body of that label is read
// (TextByCharset), where GMime would read ISO-8859-1's dashes and quotes as
// control characters and a seven-bit label's eighth bit as "?".
QString normalWord(const QString& charset, const QString& encoding, const QString& text)
{
    const QByteArray bytes = wordBytes(encoding, text);
    const QString name = charset.section(QLatin1Char('*'), 0, 0);  // RFC 2231's language after "*"
    if (UnicodeForms::IsWideCharset(name))
        return QStringLiteral("=?UTF-8?Q?") + qText(UnicodeForms::DecodeWide(bytes, name).toUtf8()) + QStringLiteral("?=");
    if (Cp1252::isLabel(name))
        return QStringLiteral("=?UTF-8?Q?") + qText(TextByCharset(Cp1252::toUnicode(bytes), name).toUtf8()) +
               QStringLiteral("?=");
    return QStringLiteral("=?") + charset + QStringLiteral("?Q?") + qText(bytes) + QStringLiteral("?=");
}

// Adjacent encoded words as one run through GMime's decoder, which drops the
// white space between them and joins the bytes of words of one charset
// before it converts them (a mailer may part a character between words).
QString decodeRun(const QString& run)
{
    GMimeParserOptions* options = g_mime_parser_options_new();
    const char* fallback[] = {"UTF-8", "windows-1252", nullptr};
    g_mime_parser_options_set_fallback_charsets(options, fallback);
    char* decoded = g_mime_utils_header_decode_text(options, Cp1252::fromUnicode(run).constData());
    g_mime_parser_options_free(options);
    const QString text = QString::fromUtf8(decoded);
    g_free(decoded);
    return text;
}

}  // namespace

QString DecodeHeaderText(const QString& byteText)
{
    Init();
    static const QRegularExpression word(QStringLiteral(R"(=\?([^?\s]+)\?([BbQq])\?([^?\s]*)\?=)"));
    static const QRegularExpression gap(QStringLiteral(R"(^[ \t\r\n]*$)"));
    QString out;
    QString run;              // the current run of adjacent words, made GMime's
    qsizetype plainFrom = 0;  // the text not yet copied or in the run
    const auto closeRun = [&] {
        if (!run.isEmpty())
            out += decodeRun(run);
        run.clear();
    };
    for (QRegularExpressionMatchIterator it = word.globalMatch(byteText); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!wordDecodes(m.captured(2), m.captured(3)))
            continue;
        const QString before = byteText.mid(plainFrom, m.capturedStart() - plainFrom);
        if (run.isEmpty() || !gap.match(before).hasMatch()) {
            closeRun();
            out += plainText(before);
        } else {
            run += QLatin1Char(' ');
        }
        run += normalWord(m.captured(1), m.captured(2), m.captured(3));
        plainFrom = m.capturedEnd();
    }
    closeRun();
    out += plainText(byteText.mid(plainFrom));
    return out;
}

namespace {

QString paramsOf(GMimeObject* o)
{
    const QString ct = Utf8(g_mime_object_get_header(o, "Content-Type"));
    const qsizetype semi = ct.indexOf(QLatin1Char(';'));
    return semi < 0 ? QString() : mdlZLCommon::TrimWhitespace(ct.mid(semi + 1));
}

// How a part's text is read: plain text, HTML, enriched text, or not at
// all. Any other text subtype is plain text (RFC 2046, 4.1.4: a log, a
// table of values); calendar and contact cards are data, not a message.
enum class Reading { None, Plain, Html, Enriched };

Reading readingOf(GMimeObject* o)
{
    if (!GMIME_IS_PART(o) || !IsType(o, "text", "*"))
        return Reading::None;
    if (IsType(o, "text", "html"))
        return Reading::Html;
    if (IsType(o, "text", "enriched"))
        return Reading::Enriched;
    if (IsTextData(GMIME_PART(o)))
        return Reading::None;
    return Reading::Plain;
}

bool parameterIs(GMimeObject* o, const char* name, const char* value)
{
    return Utf8(g_mime_object_get_content_type_parameter(o, name)).trimmed().compare(QLatin1String(value), Qt::CaseInsensitive) == 0;
}

QStringList linesOf(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t.split(QLatin1Char('\n'));
}

// A plain text as its writer typed it: flowed lines (RFC 3676) joined when
// the part says it is flowed.
QString unflowed(GMimeObject* o, const QString& text)
{
    if (!parameterIs(o, "format", "flowed"))
        return text;
    return UnflowText(text, parameterIs(o, "delsp", "yes"));
}

// A part's page text: transfer encoding, then the cut at an end-of-data
// line, then the charset of its own header, then its own form (flowed
// lines joined, HTML or enriched text as a reader sees it).
QString partText(GMimePart* part, Reading reading)
{
    GMimeObject* o = GMIME_OBJECT(part);
    QString text = TextByCharset(ContentBytes(part), Charset(o).toLower());
    if (reading == Reading::Html)
        mdlZLGMail::HtmlToText(text);
    else if (reading == Reading::Enriched)
        text = EnrichedToText(text);
    else
        text = unflowed(o, text);
    return mdlZLCommon::TrimWhitespace(text);
}

QByteArray messageBytes(GMimeMessagePart* part)
{
    GMimeMessage* inner = g_mime_message_part_get_message(part);
    if (!inner)
        return QByteArray();
    // Written with CR LF line ends, as the mail server writes every mail.
    GMimeFormatOptions* format = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(format, GMIME_NEWLINE_FORMAT_DOS);
    Ref<GMimeStream> mem(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(GMIME_OBJECT(inner), format, mem.p);
    g_mime_format_options_free(format);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem.p));
    return QByteArray(reinterpret_cast<const char*>(bytes->data), int(bytes->len));
}

// A part's text as the chosen text, or false when it holds only white space.
bool takeText(GMimeObject* o, Reading reading, ReadableText& r)
{
    const QString text = partText(GMIME_PART(o), reading);
    if (HoldsNoText(text))
        return false;
    r.kind = ReadableText::Text;
    r.text = text;
    r.params = paramsOf(o);
    r.encoding = Utf8(g_mime_object_get_header(o, "Content-Transfer-Encoding")).trimmed().toLower();
    return true;
}

}  // namespace

bool HoldsNoText(const QString& text) { return mdlZLCommon::TrimWhitespace(text).isEmpty(); }

bool IsTextData(GMimePart* part)
{
    GMimeObject* o = GMIME_OBJECT(part);
    for (const char* data : {"calendar", "x-vcalendar", "vcard", "x-vcard", "directory"})
        if (IsType(o, "text", data))
            return true;
    return false;
}

QString PlainPartText(GMimePart* part, const QString& charset)
{
    if (IsTextData(part))
        return QString();
    GMimeObject* o = GMIME_OBJECT(part);
    const QString text = TextByCharset(ContentBytes(part), charset.toLower());
    return IsType(o, "text", "plain") ? unflowed(o, text) : text;
}

ReadableText FirstReadableText(const QByteArray& mail)
{
    Init();
    ReadableText r;
    Ref<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(mail.constData(), size_t(mail.size())));
    Ref<GMimeParser> parser(g_mime_parser_new_with_stream(stream.p));
    Ref<GMimeMessage> message(g_mime_parser_construct_message(parser.p, nullptr));
    if (!message.p)
        return r;
    // Depth first in document order, by hand: a signed mail's text is its
    // first part, a report's its first text part, an alternative's the part
    // its sender put first. A text sent as an attachment (a script's log
    // mailed with an empty body) is the page when the mail has no other.
    ReadableText attached;
    QList<GMimeObject*> todo;
    if (GMimeObject* top = g_mime_message_get_mime_part(message.p))
        todo << top;
    while (!todo.isEmpty()) {
        GMimeObject* o = todo.takeLast();
        if (IsType(o, "multipart", "*")) {
            // The parameter as the mail has it (GMime would make up a
            // boundary for one without).
            GMimeMultipart* mp = GMIME_IS_MULTIPART(o) ? GMIME_MULTIPART(o) : nullptr;
            if (!mp || !g_mime_object_get_content_type_parameter(o, "boundary")) {
                r.kind = ReadableText::NoBoundary;
                return r;
            }
            for (int i = g_mime_multipart_get_count(mp) - 1; i >= 0; --i)
                todo << g_mime_multipart_get_part(mp, i);
        } else if (GMIME_IS_MESSAGE_PART(o)) {
            r.kind = ReadableText::AttachedMail;
            r.mail = messageBytes(GMIME_MESSAGE_PART(o));
            return r;
        } else if (const Reading reading = readingOf(o); reading != Reading::None) {
            if (!g_mime_part_is_attachment(GMIME_PART(o))) {
                if (takeText(o, reading, r))
                    return r;
            } else if (attached.kind != ReadableText::Text) {
                takeText(o, reading, attached);
            }
        }
    }
    return attached.kind == ReadableText::Text ? attached : r;
}

QString UnflowText(const QString& text, bool delSp)
{
    // RFC 3676, 4.2: a line that ends in a blank goes on in the next line of
    // the same quote depth; the signature separator "-- " stays a line.
    QStringList out;
    QString paragraph;
    int paragraphDepth = -1;  // -1: no paragraph open
    const auto close = [&] {
        if (paragraphDepth >= 0)
            out << (paragraphDepth > 0 ? QString(paragraphDepth, QLatin1Char('>')) + QLatin1Char(' ') : QString()) + paragraph;
        paragraph.clear();
        paragraphDepth = -1;
    };
    for (const QString& raw : linesOf(text)) {
        int depth = 0;
        while (depth < raw.size() && raw.at(depth) == QLatin1Char('>'))
            ++depth;
        QString line = raw.mid(depth);
        if (line.startsWith(QLatin1Char(' ')))
            line.remove(0, 1);  // the writer's stuffing
        if (paragraphDepth >= 0 && paragraphDepth != depth)
            close();
        const bool flowed = line.endsWith(QLatin1Char(' ')) && line != QLatin1String("-- ");
        if (flowed && delSp)
            line.chop(1);
        paragraph += line;
        paragraphDepth = depth;
        if (!flowed)
            close();
    }
    close();
    return out.join(QStringLiteral("\r\n"));
}

QString EnrichedToText(const QString& text)
{
    // RFC 1896's reading without formatting: a command in angle brackets
    // goes, "<<" is "<", a parameter is never text; outside "nofill" a
    // single line break is a blank and n line breaks are n - 1.
    QString out;
    out.reserve(text.size());
    int nofill = 0;
    int param = 0;
    qsizetype breaks = 0;
    const QString t = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c == QLatin1Char('<')) {
            if (i + 1 < t.size() && t.at(i + 1) == QLatin1Char('<')) {
                if (!param)
                    out += QLatin1Char('<');
                ++i;
                continue;
            }
            // A command: "/" or not, then a name of at most 60 letters,
            // digits and "-".
            qsizetype close = i + 1;
            if (close < t.size() && t.at(close) == QLatin1Char('/'))
                ++close;
            const qsizetype nameFrom = close;
            while (close < t.size() && close - nameFrom < 60 &&
                   (t.at(close).isLetterOrNumber() || t.at(close) == QLatin1Char('-')) && t.at(close).unicode() < 0x80)
                ++close;
            if (close > nameFrom && close < t.size() && t.at(close) == QLatin1Char('>')) {
                const QString command = t.mid(i + 1, close - i - 1).toLower();
                if (command == QLatin1String("nofill"))
                    ++nofill;
                else if (command == QLatin1String("/nofill") && nofill > 0)
                    --nofill;
                else if (command == QLatin1String("param"))
                    ++param;
                else if (command == QLatin1String("/param") && param > 0)
                    --param;
                i = close;
                continue;
            }
        }
        if (param)
            continue;
        if (c == QLatin1Char('\n') && !nofill) {
            ++breaks;
            continue;
        }
        if (breaks > 0) {
            out += breaks == 1 ? QStringLiteral(" ") : QStringLiteral("\r\n").repeated(breaks - 1);
            breaks = 0;
        }
        out += c == QLatin1Char('\n') ? QStringLiteral("\r\n") : QString(c);
    }
    return out;
}

bool HasNoLook(QChar c)
{
    switch (c.unicode()) {
    case 0x00AD:  // soft hyphen
    case 0x034F:  // combining grapheme joiner
    case 0x200B:  // zero-width space
    case 0x200C:  // zero-width non-joiner
    case 0x200D:  // zero-width joiner
    case 0x2060:  // word joiner
    case 0xFEFF:  // zero-width no-break space, a byte-order mark
        return true;
    default:
        return false;
    }
}

namespace {

bool isJoiner(QChar c) { return c.unicode() == 0x200C || c.unicode() == 0x200D; }

// Whether a joiner beside c joins nothing: c is no character, white space,
// or one without a look itself.
bool joinsNothingBeside(const QString& text, qsizetype at)
{
    return at < 0 || at >= text.size() || text.at(at).isSpace() || HasNoLook(text.at(at));
}

}  // namespace

QString WithoutNoLook(const QString& text)
{
    if (std::none_of(text.begin(), text.end(), HasNoLook))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!HasNoLook(c) || (isJoiner(c) && !joinsNothingBeside(text, i - 1) && !joinsNothingBeside(text, i + 1)))
            out += c;
    }
    return out;
}

namespace {

bool isC0OrC1(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The control characters of a text dropped, with what an escape sequence
// says to a terminal (ECMA-48: a control sequence to its final character, a
// control string to its terminator): none of it is text a reader sees. A C1 control
// goes alone: in a mail it is a byte of a code page read by the wrong table
// far more often than an escape, and as one it would take the text after it
// along. keep says which of the controls are text; every line end (CR LF,
// a bare LF, a bare CR before text) is written as lineEnd. A NUL is no
// character and is taken out first: UTF-16 read byte by byte has one
// after every letter, and between CR and LF it would make two line ends.
template <class Keep>
QString withoutControls(const QString& input, Keep keep, const QString& lineEnd)
{
    const QString text = mdlZLCommon::StripNulls(input);
    // How far an escape sequence or a control string may run: one that runs
    // on past it is none, and only its opener goes.
    constexpr qsizetype kEscapeBound = 4096;
    // Where the next string terminator (BEL, ST as ESC "\" or U+009C) after
    // a position lies: found once for every string that asks, so a text of
    // many unterminated strings is still read in one pass.
    qsizetype terminator = -1, terminatorEnd = -1, searchedFrom = -1;
    const auto findTerminator = [&](qsizetype from) {
        if (searchedFrom >= 0 && from >= searchedFrom && (terminator < 0 || terminator >= from))
            return;
        searchedFrom = from;
        terminator = -1;
        for (qsizetype j = from; j < text.size(); ++j) {
            const QChar c = text.at(j);
            if (c == QChar(0x07) || c == QChar(0x9C)) {
                terminator = j;
                terminatorEnd = j + 1;
                return;
            }
            if (c == QChar(0x1B) && j + 1 < text.size() && text.at(j + 1) == QLatin1Char('\\')) {
                terminator = j;
                terminatorEnd = j + 2;
                return;
            }
        }
    };
    // The end of a control string opened before `from`; `from` itself when
    // it has no terminator near enough (only the opener goes then).
    const auto stringEnd = [&](qsizetype from) {
        findTerminator(from);
        return terminator >= 0 && terminator - from <= kEscapeBound ? terminatorEnd : from;
    };
    const auto inRange = [&](qsizetype j, char16_t lo, char16_t hi) {
        return j < text.size() && text.at(j).unicode() >= lo && text.at(j).unicode() <= hi;
    };
    // The end of an escape sequence whose opener ends at `from`: its runs
    // of parameters (when it has them) and intermediates, then its final.
    // Without a final it takes its runs along where other text ends them,
    // and nothing but its opener where they run on past the bound.
    const auto sequenceEnd = [&](qsizetype from, bool parameters, char16_t finalLo) {
        const qsizetype bound = std::min(text.size(), from + kEscapeBound);
        qsizetype j = from;
        while (parameters && j < bound && inRange(j, 0x30, 0x3F))
            ++j;
        while (j < bound && inRange(j, 0x20, 0x2F))
            ++j;
        if (inRange(j, finalLo, 0x7E))
            return j + 1;
        return j == bound && j < text.size() ? from : j;
    };
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\n') {
            out += lineEnd;
            ++i;
            continue;
        }
        if (!isC0OrC1(c) || keep(c)) {
            out += text.at(i++);
            continue;
        }
        if (c == u'\r') {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
                out += lineEnd;
                i += 2;
            } else {
                // A CR before text is a line end (a text of old CR lines); one
                // beside another line end, or at the end, is nothing.
                const bool beforeText = i + 1 < text.size() && text.at(i + 1) != QLatin1Char('\r');
                if (beforeText)
                    out += lineEnd;
                ++i;
            }
            continue;
        }
        if (c == 0x1B && i + 1 < text.size()) {
            const char16_t next = text.at(i + 1).unicode();
            if (next == u'[')
                i = sequenceEnd(i + 2, true, 0x40);
            else if (next == u']' || next == u'P' || next == u'X' || next == u'^' || next == u'_')
                i = stringEnd(i + 2);
            else if (next >= 0x20 && next <= 0x2F)
                i = sequenceEnd(i + 1, false, 0x30);
            else if (next >= 0x30 && next <= 0x7E)
                i += 2;
            else
                ++i;
        } else {
            ++i;
        }
    }
    return out;
}

}  // namespace

QString ReadableBody(const QString& text)
{
    // CR LF whatever the transfer encoding carried: the row's text is cut
    // and counted as the carrier writes it.
    return WithoutNoLook(withoutControls(text, [](char16_t c) { return c == u'\t'; }, QStringLiteral("\r\n")));
}

QString ReadableSubject(const QString& text)
{
    // One line: a line end is a blank, as unfolding makes it, and none
    // where a blank or tab follows already.
    const QString line = withoutControls(text, [](char16_t c) { return c == u'\t'; }, QStringLiteral("\n"));
    QString out;
    out.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i) != QLatin1Char('\n'))
            out += line.at(i);
        else if (i + 1 >= line.size() || (line.at(i + 1) != QLatin1Char(' ') && line.at(i + 1) != QLatin1Char('\t')))
            out += QLatin1Char(' ');
    }
    return WithoutNoLook(out);
}

}  // namespace ZLGMail
