/*
 * Answers questions about hosts, addresses and identity without keeping state between calls. The
 * validity tests judge text by its shape alone and contact nothing; GetIPAddress is the one that
 * resolves a name. IsValidHost hands text starting with a digit to IsValidIP, which shares
 * leadingNumber with NormalizeIP for reading parts. The validity tests trim blanks first, while
 * NormalizeIP and the two address splitters take their text as given.
 */
#include "shared/net/mdlZLCommonNet.h"

#include "shared/text/mdlZLCommonText.h"
#include "shared/text/ZlText.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QSysInfo>
#include <QtEndian>

#include <pwd.h>
#include <unistd.h>

namespace {

// VB's Trim: blanks only.
// The number a part starts with, from its leading digits (0 when none);
// clamped, so that a long run of digits is simply too large.
qint64 leadingNumber(QStringView part)
{
    qint64 v = 0;
    for (QChar c : part) {
        if (c < u'0' || c > u'9') break;
        v = v * 10 + (c.unicode() - u'0');
        if (v > 0xFFFFFFFFll) v = 0xFFFFFFFFll;
    }
    return v;
}

}  // namespace

namespace mdlZLCommon {

QString GetIPAddress(const QString& hostName)
{
    if (hostName.isEmpty())
        return QString();
    // An IPv4 literal returns here, so it never waits on the resolver.
    const QHostAddress literal(hostName);
    if (literal.protocol() == QAbstractSocket::IPv4Protocol)
        return literal.toString();
    const QHostInfo info = QHostInfo::fromName(hostName);
    if (info.error() != QHostInfo::NoError)
        return QString();
    for (const QHostAddress& a : info.addresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            return a.toString();
    return QString();
}

QString IPToText(quint32 networkOrderAddress)
{
    // QHostAddress takes its number in host order, so the bytes 10, 1, 2, 3 in memory must be
    // converted to print as 10.1.2.3.
    return QHostAddress(qFromBigEndian(networkOrderAddress)).toString();
}

bool IsValidIP(const QString& text)
{
    const QString t = mdlZLCommon::TrimBlanks(text);
    if (t.size() <= 6)
        return false;
    const QStringList parts = t.split(u'.');
    if (parts.size() != 4)
        return false;
    // Empty parts: a leading dot, two dots together, a trailing dot.
    for (const QString& p : parts)
        if (p.isEmpty())
            return false;
    for (const QString& p : parts)
        if (leadingNumber(p) > 255)
            return false;
    return true;
}

QString AddressMailbox(const QString& address)
{
    const qsizetype at = address.indexOf(u'@');
    if (at <= 0 || at == address.size() - 1)
        return QString();
    return address.left(at);
}

QString AddressDomain(const QString& address)
{
    const qsizetype at = address.indexOf(u'@');
    if (at <= 0 || address.size() - at - 1 < 3)
        return QString();
    return address.mid(at + 1);
}

bool IsValidEmail(const QString& text)
{
    const QString t = mdlZLCommon::TrimBlanks(text);
    if (t.size() < 6)
        return false;
    const qsizetype at = t.indexOf(u'@');
    if (at < 1)
        return false;
    // Without a dot after the @, indexOf returns -1, which is below any position, so the test
    // fails.
    return t.indexOf(u'.', at + 1) > at;
}

QString GetComputerName()
{
    QString name = QSysInfo::machineHostName();
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    // Cut after the domain is dropped, so the limit applies to the short name alone.
    name = ZlText::CutChars(name, 31);
    return name.isEmpty() ? QStringLiteral(" ") : name;
}

QString GetUserName()
{
    // Looks up the effective user, not the login name. The record is the C library's static
    // storage, so its name is copied out at once.
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name && *pw->pw_name)
        return ZlText::CutChars(QString::fromLocal8Bit(pw->pw_name), 249);
    const QString env = qEnvironmentVariable("USER");
    return env.isEmpty() ? QStringLiteral("NotLoggedIn") : ZlText::CutChars(env, 249);
}

double WindowsVersion() { return 10.0; }

bool IsValidHost(const QString& text)
{
    const QString t = mdlZLCommon::TrimBlanks(text);
    if (t.isEmpty())
        return false;
    // A leading digit commits the text to being an address, so 1host is refused.
    if (t.at(0) >= u'0' && t.at(0) <= u'9')
        return IsValidIP(t);
    return true;
}

QString NormalizeIP(const QString& text)
{
    const qsizetype n = text.size();
    if (n <= 6)
        return QString();
    // 1-based positions, as the rules are written.
    const qsizetype p1 = text.indexOf(u'.') + 1;
    if (p1 < 2 || p1 > 4 || n - p1 < 5)
        return QString();
    const qsizetype p2 = text.indexOf(u'.', p1) + 1;
    if (p2 == 0 || p2 - p1 < 2 || p2 - p1 > 4 || n - p2 < 3)
        return QString();
    const qsizetype p3 = text.indexOf(u'.', p2) + 1;
    if (p3 == 0 || p3 - p2 < 2 || p3 - p2 > 4 || n - p3 < 1)
        return QString();
    const QStringView v(text);
    const qint64 parts[4] = {
        leadingNumber(v.mid(0, p1 - 1)),
        leadingNumber(v.mid(p1, p2 - p1 - 1)),
        leadingNumber(v.mid(p2, p3 - p2 - 1)),
        leadingNumber(v.mid(p3)),
    };
    QStringList out;
    for (qint64 p : parts) {
        // The last part has no length limit above, so leadingNumber's clamp is what keeps a long
        // one from overflowing before this test.
        if (p > 255)
            return QString();
        out << QString::number(p);
    }
    return out.join(u'.');
}

}  // namespace mdlZLCommon
