#include "inputs/mail/MailDecoding.h"

#include "shared/input/InputText.h"
#include "shared/text/Cp1252.h"
#include "shared/text/mdlZLCommonText.h"

#include <QByteArray>
#include <QRegularExpression>

#include <cerrno>
#include <iconv.h>

namespace ZLGMail {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kEndOfData = QStringLiteral("\r\n.\r\n");

QString trim(const QString& t) { return mdlZLCommon::TrimWhitespace(t); }

// BodyText before the first end-of-data line, or whole.
void cutAtEndOfData(QString& body)
{
    const qsizetype at = body.indexOf(kEndOfData);
    if (at >= 0)
        body.truncate(at);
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

bool isMultipart(const QString& type)
{
    return type == QLatin1String("multipart/mixed") || type == QLatin1String("multipart/related") ||
           type == QLatin1String("multipart/alternative");
}

void plainPart(QString& body)
{
    cutAtEndOfData(body);
    body = trim(body);
}

void htmlPart(QString& body)
{
    cutAtEndOfData(body);
    mdlZLGMail::HtmlToText(body);
    body = trim(body);
}

// The boundary word of the parameters, or false when there is none.
bool boundaryWord(const QString& params, QString& word)
{
    const qsizetype eq = params.indexOf(QLatin1Char('='));
    if (eq < 0 || eq == params.size() - 1)
        return false;
    word = params.mid(eq + 1);
    if (word.contains(QLatin1Char('"'))) {
        const qsizetype q = word.indexOf(QLatin1Char('"'));
        if (q < word.size() - 1)
            word = word.mid(q + 1);
        const qsizetype q2 = word.indexOf(QLatin1Char('"'));
        if (q2 >= 0)
            word = word.left(q2);
    }
    return true;
}

// The first part of a multipart body, at level 1 or 2. enc is the transfer
// encoding the final step reads.
QString firstPart(MailBodyFields& f, int level, QString& enc, bool& done)
{
    done = false;
    QString word;
    if (!boundaryWord(f.ContentTypeParams, word)) {
        done = true;  // no transfer-encoding flags either
        return QStringLiteral("Unrecognized mail message format");
    }
    const QString separator = QStringLiteral("--") + word;
    qsizetype at = f.BodyText.indexOf(separator);
    if (at >= 0)
        f.BodyText = f.BodyText.mid(at + separator.size());
    at = f.BodyText.indexOf(separator);
    if (at >= 0)
        f.BodyText.truncate(at);
    const QString ct = level == 1 ? GetHeaderValue(Unfold(f.BodyText), QStringLiteral("content-type"))
                                  : GetHeaderValue(f.BodyText, QStringLiteral("content-type"));
    if (ct.isEmpty())
        return QString();  // the raw part, its header lines included
    enc = GetHeaderValue(Unfold(f.BodyText), QStringLiteral("content-transfer-encoding")).toLower();
    const qsizetype gap = f.BodyText.indexOf(QStringLiteral("\r\n\r\n"));
    f.BodyText = trim(gap < 0 ? f.BodyText : f.BodyText.mid(gap + 4));
    QString type;
    typeAndParams(ct, type, f.ContentTypeParams);
    if (type == QLatin1String("message/rfc822")) {
        done = true;
        return embeddedMail(f);
    }
    if (type == QLatin1String("text/plain"))
        plainPart(f.BodyText);
    else if (type == QLatin1String("text/html"))
        htmlPart(f.BodyText);
    else if (level == 1 && isMultipart(type))
        return firstPart(f, 2, enc, done);
    return QString();
}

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

QString GetMessageBody2(MailBodyFields& f)
{
    f.IsQuotedPrintable = false;
    f.IsBase64 = false;
    const QString ct = GetHeaderValue(f.HeaderText, QStringLiteral("content-type"));
    if (ct.isEmpty()) {
        cutAtEndOfData(f.BodyText);
        return QString();
    }
    QString type;
    typeAndParams(ct, type, f.ContentTypeParams);
    if (type == QLatin1String("message/rfc822"))
        return embeddedMail(f);
    QString enc = GetHeaderValue(f.HeaderText, QStringLiteral("content-transfer-encoding")).toLower();
    QString result;
    if (type == QLatin1String("text/plain")) {
        plainPart(f.BodyText);
    } else if (type == QLatin1String("text/html")) {
        htmlPart(f.BodyText);
    } else if (isMultipart(type)) {
        bool done = false;
        result = firstPart(f, 1, enc, done);
        if (done)
            return result;
    }
    if (enc == QLatin1String("base64"))
        f.IsBase64 = true;
    else if (enc == QLatin1String("quoted-printable"))
        f.IsQuotedPrintable = true;
    return result;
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
    if (cs.isEmpty() || cs.startsWith(QLatin1String("utf-16")) || bytes.isEmpty())
        return InputText::DecodeInput(bytes);
    iconv_t cd = iconv_open("UTF-8", cs.toLatin1().constData());
    if (cd == iconv_t(-1))
        return InputText::DecodeInput(bytes);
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
        return InputText::DecodeInput(bytes);
    out.truncate(op - out.data());
    return QString::fromUtf8(out);
}

}  // namespace ZLGMail

namespace mdlZLGMail {

namespace {

// Comments dropped in one pass; one at the very start or the very end of the
// text stays for the tag step, and a "-->" counts only after its "<!--".
QString dropComments(const QString& text)
{
    const QString open = QStringLiteral("<!--");
    const QString close = QStringLiteral("-->");
    QString out;
    qsizetype i = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype p = text.indexOf(open, from);
        if (p < 0)
            break;
        const qsizetype c = text.indexOf(close, p + open.size());
        if (c < 0 || c + close.size() >= text.size())
            break;
        if (out.size() + (p - i) == 0) {
            from = p + 1;  // at the start of the text
            continue;
        }
        out += QStringView(text).mid(i, p - i);
        i = c + close.size();
        from = i;
    }
    if (i == 0)
        return text;
    out += QStringView(text).mid(i);
    return out;
}

QString dropTags(const QString& text)
{
    QString out;
    out.reserve(text.size());
    qint64 depth = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('<'))
            ++depth;
        else if (c == QLatin1Char('>'))
            --depth;
        else if (depth == 0)
            out += c;
    }
    return out;
}

void collapse(QString& t, const QString& twice, const QString& once)
{
    while (t.contains(twice))
        t.replace(twice, once);
}

}  // namespace

QString HtmlToText(QString& text)
{
    const QChar marker(1);
    QString t = text;
    t.replace(QStringLiteral("<br>"), QString(marker), Qt::CaseInsensitive);
    t = dropComments(t);
    t = dropTags(t);
    collapse(t, QStringLiteral("\r\n\r\n"), QStringLiteral("\r\n"));
    collapse(t, QStringLiteral("\r\r"), QStringLiteral("\r"));
    collapse(t, QStringLiteral("\n\n"), QStringLiteral("\n"));
    mdlZLCommon::CollapseSpaces(t);
    t.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "), Qt::CaseInsensitive);
    t.replace(QStringLiteral("&amp;"), QStringLiteral("&"), Qt::CaseInsensitive);
    t.replace(marker, QStringLiteral("\r\n"));
    text = t;
    return t;
}

}  // namespace mdlZLGMail
