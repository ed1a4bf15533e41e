#include "connector/mail/DnsControl.h"

#include <QHostAddress>

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netinet/in.h>
#include <resolv.h>

#include <cstring>
#include <vector>

bool DnsControl::ParseServer(const QString& server, QString& address, quint16& port)
{
    const QString text = server.trimmed();
    address = text;
    port = 53;
    const qsizetype colon = text.indexOf(u':');
    if (colon >= 0) {
        address = text.left(colon);
        bool ok = false;
        const int p = text.mid(colon + 1).toInt(&ok);
        if (!ok || p < 1 || p > 65535)
            return false;
        port = static_cast<quint16>(p);
    }
    const QHostAddress host(address);
    if (host.protocol() != QAbstractSocket::IPv4Protocol || address == QLatin1String("0.0.0.0"))
        return false;
    return true;
}

void DnsControl::Query(const QString& domain, const QString& server)
{
    QString address;
    quint16 port = 53;
    if (!domain.isEmpty() && ParseServer(server, address, port)) {
        struct __res_state state;
        std::memset(&state, 0, sizeof state);
        if (res_ninit(&state) == 0) {
            // Only the one server given, with its own port.
            sockaddr_in ns{};
            ns.sin_family = AF_INET;
            ns.sin_port = htons(port);
            inet_pton(AF_INET, address.toLatin1().constData(), &ns.sin_addr);
            state.nsaddr_list[0] = ns;
            state.nscount = 1;
            // An IPv6 server of resolv.conf sits in the extension slot,
            // which the resolver prefers: it gets our address as well.
            if (state._u._ext.nsaddrs[0] != nullptr)
                std::memcpy(state._u._ext.nsaddrs[0], &ns, sizeof ns);
            state.retrans = TimeoutSeconds > 0 ? TimeoutSeconds : 1;
            state.retry = 1;
            state.options &= ~(RES_DNSRCH | RES_DEFNAMES);
            std::vector<unsigned char> answer(65535);
            const QByteArray name = domain.toLatin1();
            const int length = res_nquery(&state, name.constData(), ns_c_in, QueryType, answer.data(),
                                          static_cast<int>(answer.size()));
            // A truncated answer reports its whole length: only the buffer is read.
            if (length > 0)
                ReadAnswers(QByteArray::fromRawData(reinterpret_cast<const char*>(answer.data()),
                                                    qMin(length, static_cast<int>(answer.size()))),
                            Answer);
            res_nclose(&state);
        }
    }
    if (QueryFinished)
        QueryFinished();
}

void DnsControl::ReadAnswers(const QByteArray& message,
                             const std::function<void(qint16 recordType, const QString& data)>& answer)
{
    // The resolver's parser checks every length against the message's end;
    // a record it cannot read is skipped.
    const auto* base = reinterpret_cast<const unsigned char*>(message.constData());
    ns_msg msg;
    if (message.isEmpty() || ns_initparse(base, int(message.size()), &msg) != 0)
        return;
    const int count = ns_msg_count(msg, ns_s_an);
    for (int i = 0; i < count; ++i) {
        ns_rr rr;
        if (ns_parserr(&msg, ns_s_an, i, &rr) != 0)
            continue;
        const qint16 type = static_cast<qint16>(ns_rr_type(rr));
        QString data;
        if (type == ns_t_mx && ns_rr_rdlen(rr) >= 3) {
            const unsigned char* rdata = ns_rr_rdata(rr);
            char host[NS_MAXDNAME];
            if (dn_expand(ns_msg_base(msg), ns_msg_end(msg), rdata + 2, host, sizeof host) >= 0)
                data = QString::number(ns_get16(rdata)) + " " + QString::fromLatin1(host);
        } else if (type == ns_t_a && ns_rr_rdlen(rr) == 4) {
            const unsigned char* rdata = ns_rr_rdata(rr);
            data = QStringLiteral("%1.%2.%3.%4").arg(rdata[0]).arg(rdata[1]).arg(rdata[2]).arg(rdata[3]);
        }
        if (answer)
            answer(type, data);
    }
}

namespace MxAnswers {

void AnswerEvent(NVPList& MxRecords, qint16 recordType, const QString& data)
{
    if (recordType != 15)
        return;
    const qsizetype blank = data.indexOf(u' ');
    if (blank < 0)
        return;  // no host in it; an empty name would only be tried as a host
    QString preference = data.left(blank);
    QString host = data.mid(blank + 1).trimmed().toLower();
    while (host.endsWith(u'.'))
        host.chop(1);
    if (host.isEmpty())
        return;
    while (preference.size() < 6)
        preference.prepend(u'0');
    MxRecords.AddUnique(host, VbValue(preference));
}

void QueryFinishedEvent(bool& DnsQueryDone) { DnsQueryDone = true; }

}  // namespace MxAnswers
