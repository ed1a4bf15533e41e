#include "servers/mail/MailFilters.h"

#include "connector/mail/DnsControl.h"
#include "servers/common/TSShared.h"
#include "servers/mail/MailSettings.h"
#include "shared/files/MailboxFolders.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/text/Cp1252.h"

#include <QFile>
#include <QHostAddress>

#include <mutex>
#include <optional>

namespace MailFilters {

namespace {

std::mutex g_lock;
std::shared_ptr<const MailLists> g_current = std::make_shared<const MailLists>();

// A list is the operator's: taken only as a file the family takes as its
// own (OwnFolder::ReadOwnFile), else passed over with its line in refused.
QStringList readList(const QString& file, bool keepRaw, QStringList* refused)
{
    QStringList out;
    QByteArray bytes;
    QString line;
    if (!OwnFolder::ReadOwnFile(OwnFolder::FindNoCase(file), OwnFolder::Rule::Owned, bytes, &line)) {
        if (refused && !line.isEmpty())
            *refused << line;
        return out;
    }
    QList<QByteArray> lines = bytes.split('\n');
    // The line end of the last line starts no line of its own.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray& l : lines) {
        if (l.endsWith('\r'))
            l.chop(1);
        // Read as the session reads the addresses it meets them with: an
        // entry outside ASCII in UTF-8 or Windows-1252.
        QString entry = Cp1252::decodeOutside(l).toLower();
        if (!keepRaw) {
            entry = entry.trimmed();
            if (entry.isEmpty())
                continue;
        }
        out.append(entry);
    }
    return out;
}

bool hasNetwork(const QStringList& list)
{
    for (const QString& e : list)
        if (e.contains(QLatin1Char('/')))
            return true;
    return false;
}

// Whether the address is in the list; nothing when the network form cannot
// be judged (an entry without a prefix length, an address that is not a
// dotted IPv4 address).
std::optional<bool> matchesIpList(const QString& address, const QStringList& list, bool networks)
{
    if (!networks)
        return list.contains(address) || list.contains(QStringLiteral("*"));
    const QHostAddress a(address);
    if (a.protocol() != QAbstractSocket::IPv4Protocol || !TSShared::IsValidIP(address))
        return std::nullopt;
    for (const QString& e : list) {
        const QString net = TSShared::TextBefore(e, QStringLiteral("/"));
        bool ok = false;
        const int prefix = TSShared::TextAfter(e, QStringLiteral("/")).toInt(&ok);
        if (!ok)
            return std::nullopt;
        if (a.isInSubnet(QHostAddress(net), prefix))
            return true;
    }
    return false;
}

// An address list is judged under the key the mail is filed by
// (MailboxFolders::NameKey, the mailbox folders' case fold), not under the
// lower-case form alone: "ſam" and "SAM" are filed in sam's folder and paged
// to sam, so an entry for sam must meet them too.
bool endsWithEntry(const QString& address, const QStringList& list)
{
    const QString key = MailboxFolders::NameKey(address);
    for (const QString& e : list)
        if (e == QLatin1String("*") || (!e.isEmpty() && key.endsWith(MailboxFolders::NameKey(e), Qt::CaseSensitive)))
            return true;
    return false;
}

}  // namespace

void LoadDomainAliases(MailLists& lists, const QString& dbDir, QStringList* refused)
{
    lists.DomainAliases = readList(dbDir + QStringLiteral("DomainAliases"), true, refused);
}

void LoadIpLists(MailLists& lists, const QString& dbDir, QStringList* refused)
{
    lists.BlockedIps = readList(dbDir + QStringLiteral("Filters/BlockedIps"), false, refused);
    lists.AllowedIps = readList(dbDir + QStringLiteral("Filters/AllowedIps"), false, refused);
    lists.BlockedIpsNetworks = hasNetwork(lists.BlockedIps);
    lists.AllowedIpsNetworks = hasNetwork(lists.AllowedIps);
}

void LoadRecipientLists(MailLists& lists, const QString& dbDir, QStringList* refused)
{
    lists.BlockedRecipients = readList(dbDir + QStringLiteral("Filters/BlockedRecipients"), false, refused);
    lists.AllowedRecipients = readList(dbDir + QStringLiteral("Filters/AllowedRecipients"), false, refused);
}

void LoadSenderLists(MailLists& lists, const QString& dbDir, QStringList* refused)
{
    lists.BlockedSenders = readList(dbDir + QStringLiteral("Filters/BlockedSenders"), false, refused);
    lists.AllowedSenders = readList(dbDir + QStringLiteral("Filters/AllowedSenders"), false, refused);
}

std::shared_ptr<const MailLists> Current()
{
    std::lock_guard l(g_lock);
    return g_current;
}

void Publish(const MailLists& lists)
{
    std::lock_guard l(g_lock);
    g_current = std::make_shared<const MailLists>(lists);
}

bool IsLocalDomain(const QString& domain, const QString& serverDomain, const MailLists& lists)
{
    const QString d = domain.toLower();
    if (d == serverDomain.toLower())
        return true;
    if (lists.DomainAliases.contains(d, Qt::CaseInsensitive) || lists.DomainAliases.contains(QStringLiteral("*")))
        return true;
    return IsAdHocUser(d, lists);
}

bool IsAdHocUser(const QString& name, const MailLists& lists)
{
    return lists.AdHocUsers.contains(name.toLower(), Qt::CaseSensitive);
}

bool IsBlockedIp(const QString& address, const MailLists& lists)
{
    // A list that cannot be judged ends the test with "not blocked", the
    // allowed list's as well as the blocked one's.
    const std::optional<bool> allowed = matchesIpList(address, lists.AllowedIps, lists.AllowedIpsNetworks);
    if (!allowed)
        return false;
    const std::optional<bool> blocked = matchesIpList(address, lists.BlockedIps, lists.BlockedIpsNetworks);
    return blocked.value_or(false) && !*allowed;
}

bool IsTrustedRelayClient(const QString& address, const MailLists& lists)
{
    if (address == QLatin1String("127.0.0.1") || address == QLatin1String("::1"))
        return true;
    return !lists.AllowedIps.isEmpty() && matchesIpList(address, lists.AllowedIps, lists.AllowedIpsNetworks).value_or(false);
}

bool IsBlockedRecipient(const QString& address, const MailLists& lists)
{
    return !endsWithEntry(address, lists.AllowedRecipients) && endsWithEntry(address, lists.BlockedRecipients);
}

bool IsBlockedSender(const QString& address, const MailLists& lists)
{
    return !endsWithEntry(address, lists.AllowedSenders) && endsWithEntry(address, lists.BlockedSenders);
}

QString ReverseIpParts(const QString& dotted)
{
    QStringList parts = dotted.split(QLatin1Char('.'));
    std::reverse(parts.begin(), parts.end());
    return parts.join(QLatin1Char('.'));
}

QString CheckDnsBlockList(const QString& address, const MailSettings& s)
{
    if (!TSShared::IsValidIP(address))
        return QString();
    QStringList zones = TSShared::SplitText(s.DNS_Spam_List, QStringLiteral(","));
    QString result;
    while (!zones.isEmpty() && result.isEmpty()) {
        const QString zone = zones.takeFirst();
        if (zone.isEmpty())
            continue;
        DnsControl dns;
        dns.QueryType = 1;  // A
        dns.TimeoutSeconds = 10;
        QString first;
        dns.Answer = [&](qint16 type, const QString& data) {
            if (type == 1 && first.isEmpty())
                first = data;
        };
        dns.Query(ReverseIpParts(address) + QLatin1Char('.') + zone, s.dns1);
        if (!first.isEmpty()) {
            const QChar last = first.at(first.size() - 1);
            if (last >= QLatin1Char('2') && last <= QLatin1Char('9'))
                result = QStringLiteral("IP Checked: ") + address + QStringLiteral("  In List: ") + zone +
                         QStringLiteral("  Reply: ") + first;
        }
    }
    return result;
}

}  // namespace MailFilters
