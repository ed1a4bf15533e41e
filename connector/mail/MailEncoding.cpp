#include "connector/mail/MailEncoding.h"

#include "connector/mail/MailHeaders.h"
#include "shared/text/Cp1252.h"
#include "shared/text/mdlZLCommonBase64.h"

#include <QMessageAuthenticationCode>

namespace MailEncoding {

namespace {

constexpr int MaxLine = 76;  // RFC 2045: encoded lines of at most 76 characters
// RFC 2047: an encoded word holds at most 75 characters; "=?utf-8?B?" and
// "?=" leave 63 for Base64, which 45 bytes fill.
constexpr int WordBytes = 45;

// The longest run without a blank that a header text keeps plain: with a
// field name before it, its line still stays under 998 characters.
constexpr qsizetype MaxPlainRun = 900;

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

// A text a reader shows as it stands: printable ASCII (blanks and tabs
// count), nothing shaped like the start of an encoded word, and every
// run between blanks short enough to fold.
bool plainHeaderText(const QString& text)
{
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isBlank(text.at(i))) {
            run = 0;
            continue;
        }
        const char16_t u = text.at(i).unicode();
        if (u < 32 || u > 126 || ++run > MaxPlainRun)
            return false;
        if (u == u'=' && i + 1 < text.size() && text.at(i + 1) == u'?')
            return false;
    }
    return true;
}

template <class Text>
bool linesFit(const Text& text)
{
    qsizetype line = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto c = text.at(i);
        if (c == u'\r' || c == u'\n')
            line = 0;
        else if (++line > MaxBodyLine)
            return false;
    }
    return true;
}

// A text that is one quoted string as RFC 5322 writes it: a quote at each
// end, and between them no quote that a backslash does not escape (a
// backslash takes the character after it as it stands). content gets the
// text a reader shows, without the quotes and backslashes.
bool quotedString(const QString& text, QString& content)
{
    if (text.size() < 2 || text.front() != u'"' || text.back() != u'"')
        return false;
    content.clear();
    for (qsizetype i = 1; i < text.size() - 1; ++i) {
        QChar c = text.at(i);
        if (c == u'"')
            return false;
        if (c == u'\\') {
            // A backslash before the closing quote would escape it.
            if (++i == text.size() - 1)
                return false;
            c = text.at(i);
        }
        content += c;
    }
    return true;
}

QString encodedWords(const QString& flat)
{
    QStringList words;
    QByteArray word;
    const auto endWord = [&] {
        words << QLatin1String("=?utf-8?B?") + QLatin1String(word.toBase64()) + QLatin1String("?=");
        word.clear();
    };
    for (qsizetype i = 0; i < flat.size(); ++i) {
        // A surrogate pair is one character: never split between words.
        const qsizetype n = flat.at(i).isHighSurrogate() && i + 1 < flat.size() ? 2 : 1;
        const QByteArray bytes = flat.mid(i, n).toUtf8();
        i += n - 1;
        if (word.size() + bytes.size() > WordBytes)
            endWord();
        word += bytes;
    }
    if (!word.isEmpty())
        endWord();
    return words.join(QLatin1Char(' '));
}

}  // namespace

QString QPFormat(const QString& text) { return QPEncodeBytes(Cp1252::fromUnicode(text)); }

QString QPEncodeBytes(const QByteArray& bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    QString line;
    auto put = [&](const QString& piece) {
        // A soft line break keeps room for the "=" that ends the line.
        if (line.size() + piece.size() > MaxLine - 1) {
            out += line + QLatin1String("=\r\n");
            line.clear();
        }
        line += piece;
    };
    auto encoded = [&](unsigned char b) {
        return QString(QChar('=')) + QChar(hex[b >> 4]) + QChar(hex[b & 15]);
    };
    // Blanks at a line end would be dropped in transit: encode the last one.
    auto encodeTrailingBlank = [&]() {
        if (!line.isEmpty() && (line.back() == u' ' || line.back() == u'\t')) {
            const unsigned char b = static_cast<unsigned char>(line.back().unicode());
            line.chop(1);
            put(encoded(b));
        }
    };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes.at(i));
        if (b == '\n' || (b == '\r' && i + 1 < bytes.size() && bytes.at(i + 1) == '\n')) {
            encodeTrailingBlank();
            out += line + QLatin1String("\r\n");
            line.clear();
            if (b == '\r')
                ++i;
        } else if ((b >= 33 && b <= 126 && b != '=') || b == ' ' || b == '\t') {
            put(QString(QChar(b)));
        } else {
            put(encoded(b));
        }
    }
    encodeTrailingBlank();
    return out + line;
}

bool BodyLinesFit(QStringView wire) { return linesFit(wire); }
bool BodyLinesFit(const QByteArray& bytes) { return linesFit(bytes); }

QString BodyCharset(const QString& text)
{
    QString charset;
    for (const QChar c : text) {
        if (c.unicode() <= 127)
            continue;
        if (Cp1252::codeOf(c) == '?')
            return QStringLiteral("utf-8");
        charset = QStringLiteral("windows-1252");
    }
    return charset;
}

QString WireText(const QString& text, const QString& charset)
{
    return charset == QLatin1String("utf-8") ? Cp1252::toUnicode(text.toUtf8()) : text;
}

QString HeaderText(const QString& text)
{
    const QString flat = MailHeaderValue(text);
    return plainHeaderText(flat) ? flat : encodedWords(flat);
}

QString DisplayName(const QString& name, bool quoteAlways)
{
    const QString flat = MailHeaderValue(name);
    // A name typed in quotes ("O'Brien, Sean") is already in the form a
    // reader unquotes: quoted again, the reader would show its quotes.
    const QString trimmed = flat.trimmed();
    QString content;
    if (quotedString(trimmed, content))
        return plainHeaderText(trimmed) ? trimmed : encodedWords(content);
    if (!plainHeaderText(flat))
        return encodedWords(flat);
    static const QString specials = QStringLiteral("()<>[]:;@\\,.\"");
    for (const QChar c : flat)
        if (quoteAlways || specials.contains(c)) {
            QString quoted = flat;
            quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
            quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
            // The escapes may make a run too long to fold.
            return plainHeaderText(quoted) ? quoted : encodedWords(flat);
        }
    return flat;
}

QString FoldHeaderLine(const QString& line, qsizetype from)
{
    // The places a fold may go: a blank after a word, with a word still to
    // come, so that every continuation line starts with its blank and holds
    // a word.
    qsizetype lastWord = line.size() - 1;
    while (lastWord >= 0 && isBlank(line.at(lastWord)))
        --lastWord;
    QString out;
    out.reserve(line.size() + line.size() / 30 + 8);
    qsizetype lineLength = 0;
    qsizetype pieceStart = 0;
    auto put = [&](qsizetype end) {
        const qsizetype length = end - pieceStart;
        if (pieceStart > 0 && lineLength > 0 && lineLength + length > FoldWidth) {
            out += QLatin1String("\r\n");
            lineLength = 0;
        }
        out += QStringView(line).mid(pieceStart, length);
        lineLength += length;
        pieceStart = end;
    };
    for (qsizetype i = qMax<qsizetype>(from, 1); i < lastWord; ++i)
        if (isBlank(line.at(i)) && !isBlank(line.at(i - 1)))
            put(i);
    put(line.size());
    return out;
}

QString HeaderField(const QString& name, const QString& value)
{
    // The blank after the colon is no place to fold.
    return FoldHeaderLine(name + QLatin1String(": ") + value, name.size() + 2);
}

QString EncodeBase64(const QString& text)
{
    try {
        return mdlZLCommon::Base64Encode(text);
    } catch (...) {
        return QString();
    }
}

QString DecodeBase64(const QString& text)
{
    try {
        QString t = text;
        t.remove(u'\r');
        t.remove(u'\n');
        return mdlZLCommon::Base64Decode(t);
    } catch (...) {
        return QString();
    }
}

QString HmacMd5Hex(const QString& key, const QString& message)
{
    return QString::fromLatin1(QMessageAuthenticationCode::hash(Cp1252::fromUnicode(message),
                                                                Cp1252::fromUnicode(key),
                                                                QCryptographicHash::Md5)
                                   .toHex());
}

QStringList CramMd5Digests(const QString& password, const QString& challenge)
{
    const QByteArray message = Cp1252::fromUnicode(challenge);
    const auto digest = [&](const QByteArray& key) {
        return QString::fromLatin1(QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Md5).toHex());
    };
    const QByteArray utf8 = password.toUtf8();
    QStringList digests{digest(utf8)};
    // A password with a letter Windows-1252 has no byte for has no such
    // form: only its UTF-8 bytes stand for it.
    if (Cp1252::asCodePage(password) == password && Cp1252::fromUnicode(password) != utf8)
        digests.append(digest(Cp1252::fromUnicode(password)));
    return digests;
}

}  // namespace MailEncoding
