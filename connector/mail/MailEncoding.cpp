#include "connector/mail/MailEncoding.h"

#include "shared/text/Cp1252.h"
#include "shared/text/mdlZLCommonBase64.h"

#include <QMessageAuthenticationCode>

namespace MailEncoding {

namespace {

constexpr int MaxLine = 76;  // RFC 2045: encoded lines of at most 76 characters

QByteArray latin1Bytes(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text)
        out += c.unicode() < 256 ? char(c.unicode()) : '?';
    return out;
}

}  // namespace

QString QPFormat(const QString& text)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = latin1Bytes(text);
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
    auto endLine = [&]() {
        // Blanks at a line end would be dropped in transit: encode the last one.
        if (!line.isEmpty() && (line.back() == u' ' || line.back() == u'\t')) {
            const unsigned char b = static_cast<unsigned char>(line.back().unicode());
            line.chop(1);
            put(encoded(b));
        }
        out += line + QLatin1String("\r\n");
        line.clear();
    };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes.at(i));
        if (b == '\r' && i + 1 < bytes.size() && bytes.at(i + 1) == '\n') {
            endLine();
            ++i;
        } else if (b == '\n') {
            endLine();
        } else if ((b >= 33 && b <= 126 && b != '=') || b == ' ' || b == '\t') {
            put(QString(QChar(b)));
        } else {
            put(encoded(b));
        }
    }
    if (!line.isEmpty()) {
        if (line.back() == u' ' || line.back() == u'\t') {
            const unsigned char b = static_cast<unsigned char>(line.back().unicode());
            line.chop(1);
            put(encoded(b));
        }
        out += line;
    }
    return out;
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

}  // namespace MailEncoding
