// Mail host selection: which hosts a message is offered to, in which order.
// A relay carrier uses its relay server alone; otherwise the recipient
// domain's MX hosts are looked up (through the DNS control's answer events
// or the resolver's MX list), with the relay server as the last resort. The
// DNS servers come from the settings or else from the machine's resolver
// configuration. Nothing raises: a failed lookup yields no MX host.
#pragma once

#include "shared/db/NVPList.h"

#include <QString>
#include <QStringList>

#include <functional>

class DnsControl;

namespace MailHosts {

constexpr int MaxHosts = 20;    // entries of the mail host list
constexpr int MaxMxHosts = 16;  // hosts of one resolver MX list

// The text before its first NUL character.
QString TrimAtNul(const QString& text);
// The machine's DNS servers in their configured order (the "nameserver"
// lines of resolvConf); first is the first of them. The count, 0 when the
// file cannot be read.
qint32 GetNetworkDnsList(QString& first, QStringList& list, const QString& resolvConf = "/etc/resolv.conf");
// Both "0.0.0.0", then the machine's first and second servers (the third
// when the second repeats the first).
void GetDnsServers(QString& first, QString& second, const QString& resolvConf = "/etc/resolv.conf");
// The resolver's MX list: the first server, and the second when the first
// gave nothing; at most 16 hosts by preference. Logs "Looking up
// mailserver for " with the domain.
qint32 GetMXRecords(DnsControl& dns, const QString& first, const QString& second, const QString& domain,
                    QStringList& hosts);

// True when the carrier has a user name or a password.
bool CarrierCredentialsPresent(const QString& username, const QString& password);

// What one selection reads and, for the DNS servers and the answer list,
// writes (they are the connector's form fields).
struct Selection {
    bool RelayMail = false;
    QString RelayServer;
    bool UseAlternateDNS = false;
    QString Recipient;
    QString* DnsServer1 = nullptr;
    QString* DnsServer2 = nullptr;
    NVPList* MxRecords = nullptr;
    bool* DnsQueryDone = nullptr;
    DnsControl* Dns = nullptr;
    QString ResolvConf = "/etc/resolv.conf";
};

// The mail host list of one message, at most 20 hosts (a relay fallback
// takes the 20th place).
QStringList SelectMailHosts(const Selection& s);

// Offers the message to each host in turn ("Trying host: ") until deliver
// reports it accepted; the result is that report.
bool RunHostLoop(const QStringList& hosts, const std::function<bool(const QString& host)>& deliver);

}  // namespace MailHosts
