// The SMTP server's acceptance lists and look-ups: the domain aliases, the
// six list files of Filters/ (loaded once at start-up, then read-only), the
// ad-hoc recipients, and the tests built on them: local domain, ad-hoc
// user, blocked client, trusted relay client, blocked recipient and sender,
// and the DNS block-list query. Loading skips a missing or unreadable file;
// the tests never raise (a bad entry or address gives "not listed").
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

struct MailSettings;

struct MailLists {
    QStringList DomainAliases;
    QStringList BlockedIps, AllowedIps;
    bool BlockedIpsNetworks = false, AllowedIpsNetworks = false;
    QStringList BlockedRecipients, AllowedRecipients;
    QStringList BlockedSenders, AllowedSenders;
    QStringList AdHocUsers;
};

namespace MailFilters {

// dbDir ends with "/". The list files are found case-blind, and read only
// as files the family takes as its own (OwnFolder::ReadOwnFile): one that
// is a link, another account's, of two names or writable by its group or
// others is passed over (an empty list), its line added to refused.
void LoadDomainAliases(MailLists& lists, const QString& dbDir, QStringList* refused = nullptr);
void LoadIpLists(MailLists& lists, const QString& dbDir, QStringList* refused = nullptr);
void LoadRecipientLists(MailLists& lists, const QString& dbDir, QStringList* refused = nullptr);
void LoadSenderLists(MailLists& lists, const QString& dbDir, QStringList* refused = nullptr);

// The lists the sessions read; never null.
std::shared_ptr<const MailLists> Current();
void Publish(const MailLists& lists);

bool IsLocalDomain(const QString& domain, const QString& serverDomain, const MailLists& lists);
bool IsAdHocUser(const QString& name, const MailLists& lists);
bool IsBlockedIp(const QString& address, const MailLists& lists);
// May relay without AUTH when the sender is local: loopback, or a client the
// allowed-IP list matches.
bool IsTrustedRelayClient(const QString& address, const MailLists& lists);
bool IsBlockedRecipient(const QString& address, const MailLists& lists);
bool IsBlockedSender(const QString& address, const MailLists& lists);
// "IP Checked: a  In List: zone  Reply: r", or "" when not listed.
QString CheckDnsBlockList(const QString& address, const MailSettings& s);
QString ReverseIpParts(const QString& dotted);

}  // namespace MailFilters
