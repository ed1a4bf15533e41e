#include "inputs/mail/GMimeParts.h"

#include "inputs/mail/MimeText.h"

#include "inputs/mail/MailDecoding.h"
#include "shared/input/InputText.h"
#include "shared/text/Cp1252.h"
#include "shared/text/mdlZLCommonText.h"

#include <QList>
#include <QRegularExpression>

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

// One encoded word as GMime's decoder is to read it. "utf-16" without a
// byte order is big-endian (RFC 2781), which GMime reads the other way
// round; base64 whose padding the mailer left out gets it back (GMime would
// drop the last bytes).
QString normalWord(const QString& charset, const QString& encoding, QString text)
{
    if (encoding.compare(QLatin1String("B"), Qt::CaseInsensitive) == 0)
        while (text.size() % 4 != 0)
            text += QLatin1Char('=');
    const bool utf16 = charset.compare(QLatin1String("utf-16"), Qt::CaseInsensitive) == 0;
    return QStringLiteral("=?") + (utf16 ? QStringLiteral("UTF-16BE") : charset) + QLatin1Char('?') + encoding +
           QLatin1Char('?') + text + QStringLiteral("?=");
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

// A text part's page text: transfer encoding, then the cut at an
// end-of-data line, then the charset of its own header, then HTML.
QString partText(GMimePart* part, bool html, const QString& params)
{
    QString bytes = ContentBytes(part);
    const qsizetype end = bytes.indexOf(QStringLiteral("\r\n.\r\n"));
    if (end >= 0)
        bytes.truncate(end);
    // A UTF-16 text from a mailer that writes it as bytes with NULs between.
    if (params.toLower() == QLatin1String("charset=utf-16"))
        bytes.remove(QChar(0));
    QString text = TextByCharset(bytes, Charset(GMIME_OBJECT(part)).toLower());
    if (html)
        mdlZLGMail::HtmlToText(text);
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

}  // namespace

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
    // its sender put first.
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
        } else if (GMIME_IS_PART(o) && !g_mime_part_is_attachment(GMIME_PART(o))) {
            const bool plain = IsType(o, "text", "plain");
            if (!plain && !IsType(o, "text", "html"))
                continue;
            const QString params = paramsOf(o);
            const QString text = partText(GMIME_PART(o), !plain, params);
            if (text.isEmpty())
                continue;
            r.kind = ReadableText::Text;
            r.text = text;
            r.params = params;
            r.encoding = Utf8(g_mime_object_get_header(o, "Content-Transfer-Encoding")).trimmed().toLower();
            return r;
        }
    }
    return r;
}

}  // namespace ZLGMail
