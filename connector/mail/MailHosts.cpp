/*
 * Builds the ordered list of hosts for one message and offers the message down that list.
 * SelectMailHosts settles the DNS servers first, reading the resolver file only when neither is
 * set, then collects MX hosts through answer events into the caller's list or through
 * GetMXRecords, and adds the relay last. RunHostLoop takes the finished list and stops at the
 * first acceptance. Both lookups use the caller's DNS control, so each sets its handlers before it
 * queries and clears them afterwards.
 */
#include "connector/mail/MailHosts.h"

#include "shared/files/SystemFiles.h"
#include "connector/mail/DnsControl.h"
#include "shared/net/mdlZLCommonNet.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace MailHosts {

namespace {

const QString NoServer = QStringLiteral("0.0.0.0");

void logDetail(const QString& text) { mdlZLErrorLogging::LogEvent("detail", "monitor/disk", "general", text); }

}  // namespace

QString TrimAtNul(const QString& text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.left(nul);
}

qint32 GetNetworkDnsList(QString& first, QStringList& list, const QString& resolvConf)
{
    list.clear();
    QByteArray text;
    if (!SystemFiles::ReadBytes(resolvConf, text))
        return 0;
    static const QRegularExpression blanks(QStringLiteral("[ \t]+"));
    for (const QByteArray& raw : text.split('\n')) {
        const QString line = QString::fromLatin1(raw).trimmed();
        const QStringList words = line.split(blanks, Qt::SkipEmptyParts);
        if (words.size() >= 2 && words.at(0) == QLatin1String("nameserver"))
            list << TrimAtNul(words.at(1));
    }
    // With no usable nameserver line, first keeps the value the caller gave it; only the count of
    // 0 tells that nothing was found.
    if (!list.isEmpty())
        first = list.first();
    return static_cast<qint32>(list.size());
}

void GetDnsServers(QString& first, QString& second, const QString& resolvConf)
{
    first = NoServer;
    second = NoServer;
    QString firstAddress;
    QStringList list;
    const qint32 count = GetNetworkDnsList(firstAddress, list, resolvConf);
    if (count >= 1)
        first = list.at(0);
    if (count >= 2)
        second = list.at(1);
    if (first == second && count >= 3)
        second = list.at(2);
}

qint32 GetMXRecords(DnsControl& dns, const QString& first, const QString& second, const QString& domain,
                    QStringList& hosts)
{
    hosts.clear();
    logDetail("Looking up mailserver for " + domain);
    for (const QString& server : {first, second}) {
        NVPList answers;
        dns.Answer = [&answers](qint16 type, const QString& data) { MxAnswers::AnswerEvent(answers, type, data); };
        dns.QueryFinished = nullptr;
        dns.QueryType = 15;
        dns.Query(domain, server);
        // The handler refers to the local answers, which ends with this pass, so it must not stay
        // set on the control. The count is read right after Query, so this path relies on the
        // answers arriving before Query returns.
        dns.Answer = nullptr;
        if (answers.Count() == 0)
            continue;
        answers.SortByValue();
        for (qint32 i = 1; i <= answers.Count() && hosts.size() < MaxMxHosts; ++i)
            hosts << answers.GetNameByIndex(i);
        break;
    }
    return static_cast<qint32>(hosts.size());
}

bool CarrierCredentialsPresent(const QString& username, const QString& password)
{
    return !username.isEmpty() || !password.isEmpty();
}

QStringList SelectMailHosts(const Selection& s)
{
    if (s.RelayMail)
        return {s.RelayServer};

    // References to the caller's fields: servers found below are written back, so a later
    // selection with the same fields skips the resolver file.
    QString& dns1 = *s.DnsServer1;
    QString& dns2 = *s.DnsServer2;
    QStringList hosts;
    const QString domain = mdlZLCommon::AddressDomain(s.Recipient);
    if (dns1 == NoServer && dns2 == NoServer)
        GetDnsServers(dns1, dns2, s.ResolvConf);
    if (dns1 == NoServer && dns2 == NoServer) {
        mdlZLErrorLogging::LogEvent("general", "monitor/disk", "general", "Warning - no DNS servers found");
        hosts << domain;
    } else {
        if (s.UseAlternateDNS) {
            NVPList& list = *s.MxRecords;
            bool& done = *s.DnsQueryDone;
            list.Clear();
            s.Dns->QueryType = 15;
            s.Dns->Answer = [&list](qint16 type, const QString& data) { MxAnswers::AnswerEvent(list, type, data); };
            s.Dns->QueryFinished = [&done] { MxAnswers::QueryFinishedEvent(done); };
            for (const QString& server : {dns1, dns2}) {
                // Cleared before the query, as a finish event that comes while Query runs would
                // otherwise be lost.
                done = false;
                s.Dns->Query(domain, server);
                // At most 100 pauses of 0.1 second, about 10 seconds for each server; then the
                // selection goes on with the answers it has.
                for (int waits = 0; !done && waits < 100; ++waits)
                    mdlZLCommon::Pause(0.1);
                mdlZLCommon::Pause(0);
            }
            s.Dns->Answer = nullptr;
            s.Dns->QueryFinished = nullptr;
            list.SortByValue();
            for (qint32 i = 1; i <= list.Count(); ++i)
                hosts << list.GetNameByIndex(i);
        } else {
            GetMXRecords(*s.Dns, dns1, dns2, domain, hosts);
        }
        if (hosts.isEmpty()) {
            logDetail("No MX records found for destination domain");
        } else {
            logDetail("MX host list received from " + dns1 + " and " + dns2 + " :");
            for (const QString& host : hosts)
                logDetail(host);
        }
    }
    const QString relay = s.RelayServer.trimmed();
    // The list has 20 places; the relay fallback keeps the last of them.
    const int room = relay.isEmpty() ? MaxHosts : MaxHosts - 1;
    // Hosts are dropped from the end of the sorted list: with a relay, 25 MX hosts are cut to 19
    // and the relay becomes the 20th.
    while (hosts.size() > room)
        hosts.removeLast();
    if (!relay.isEmpty())
        hosts << relay;
    return hosts;
}

bool RunHostLoop(const QStringList& hosts, const std::function<bool(const QString& host)>& deliver)
{
    // An empty list gives false without a call to deliver.
    bool accepted = false;
    for (qsizetype i = 0; i < hosts.size() && !accepted; ++i) {
        logDetail("Trying host: " + hosts.at(i));
        accepted = deliver(hosts.at(i));
    }
    return accepted;
}

}  // namespace MailHosts
