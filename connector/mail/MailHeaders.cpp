/*
 * Stateless checks and rewrites for text that goes into mail commands and headers, and the test of
 * whether a peer may get credentials without TLS. An address with a forbidden character is
 * refused, while a header value is repaired. The EHLO reply is searched as plain text for the log
 * hint, but by whole keyword for an extension.
 */
#include "connector/mail/MailHeaders.h"

#include <QStringList>

bool MailAddressAcceptable(const QString& address)
{
    return !address.contains(u'\r') && !address.contains(u'\n') && !address.contains(QChar(0));
}

QString MailHeaderValue(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool inBreak = false;
    for (const QChar c : text) {
        if (c == u'\r' || c == u'\n') {
            // Only the first character of a run adds a blank, so "a\r\n\r\nb" becomes "a b".
            if (!inBreak)
                out += u' ';
            inBreak = true;
            continue;
        }
        inBreak = false;
        out += c;
    }
    return out;
}

bool ClearCredentialsAllowed(const QHostAddress& peer)
{
    bool mapped = false;
    const quint32 v4 = peer.toIPv4Address(&mapped);  // also ::ffff:127.0.0.1
    return mapped ? QHostAddress(v4).isLoopback() : peer.isLoopback();
}

QString ClearCredentialsRefusedLine(const QString& host, const QString& offered)
{
    QString line = "Credentials not sent to " + host + ": the connection is not encrypted";
    if (offered.contains(QLatin1String("starttls"), Qt::CaseInsensitive))
        line += " (the server offers STARTTLS: use STARTTLS for this carrier)";
    return line;
}

bool EhloOffers(const QString& ehloReply, QStringView keyword)
{
    const QStringList lines = ehloReply.split(u'\n', Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // "250-8BITMIME" or "250 8BITMIME": the keyword is the line's first
        // word after the code and its separator; parameters may follow.
        const QString words = lines.at(i).mid(4).trimmed();
        // For "250-SIZE 1000\r" the word compared is "SIZE"; a longer word such as "SIZEX" does
        // not match it.
        if (words.section(u' ', 0, 0).compare(keyword, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
