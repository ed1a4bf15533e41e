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
