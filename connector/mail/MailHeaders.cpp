#include "connector/mail/MailHeaders.h"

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
