#include "connector/mail/DnsControl.h"

#include "shared/process/DataWait.h"

#include <QHostAddress>
#include <QTimer>
#include <QUdpSocket>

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

DnsControl::DnsControl() = default;
DnsControl::~DnsControl() { End(); }

bool DnsControl::BuildQuestion(const QString& domain, qint16 type, QByteArray& question)
{
    struct __res_state state;
    std::memset(&state, 0, sizeof state);
    if (res_ninit(&state) != 0)
        return false;
    state.options &= ~(RES_DNSRCH | RES_DEFNAMES);
    unsigned char buffer[NS_PACKETSZ];
    const QByteArray name = domain.toLatin1();
    const int length = res_nmkquery(&state, ns_o_query, name.constData(), ns_c_in, type, nullptr, 0, nullptr, buffer,
                                    sizeof buffer);
    res_nclose(&state);
    if (length < NS_HFIXEDSZ)
        return false;
    question = QByteArray(reinterpret_cast<const char*>(buffer), length);
    // An EDNS0 record offers 4096-byte answers: a long MX list comes whole in
    // one datagram rather than cut at 512 bytes.
    static const char opt[] = {0, 0, 41, 0x10, 0, 0, 0, 0, 0, 0, 0};
    question.append(opt, sizeof opt);
    question[11] = char(question[11] + 1);  // ARCOUNT
    return true;
}

bool DnsControl::Running() const { return socket_ != nullptr; }

void DnsControl::QueryAsync(const QString& domain, const QString& server)
{
    End();
    if (domain.isEmpty() || !ParseServer(server, address_, port_) || !BuildQuestion(domain, QueryType, question_)) {
        if (QueryFinished)
            QueryFinished();
        return;
    }
    socket_ = std::make_unique<QUdpSocket>();
    if (!socket_->bind(QHostAddress(QHostAddress::AnyIPv4), 0) ||
        socket_->writeDatagram(question_, QHostAddress(address_), port_) != question_.size()) {
        End();
        if (QueryFinished)
            QueryFinished();
        return;
    }
    QObject::connect(socket_.get(), &QUdpSocket::readyRead, [this] { Received(); });
    limit_ = std::make_unique<QTimer>();
    limit_->setSingleShot(true);
    QObject::connect(limit_.get(), &QTimer::timeout, [this] {
        End();
        DataWait::Wake();
    });
    limit_->start(std::max(1, TimeoutSeconds) * 1000);
}

void DnsControl::Received()
{
    while (socket_ && socket_->hasPendingDatagrams()) {
        QHostAddress from;
        quint16 fromPort = 0;
        QByteArray reply(int(std::max<qint64>(socket_->pendingDatagramSize(), 0)), '\0');
        const qint64 got = socket_->readDatagram(reply.data(), reply.size(), &from, &fromPort);
        // Anyone may send a datagram to our port: only the queried server's
        // reply to this question counts.
        if (got < NS_HFIXEDSZ || fromPort != port_ || from.toIPv4Address() != QHostAddress(address_).toIPv4Address() ||
            reply.left(2) != question_.left(2) || !(static_cast<unsigned char>(reply[2]) & 0x80))
            continue;
        reply.truncate(int(got));
        End();
        ReadAnswers(reply, Answer);
        if (QueryFinished)
            QueryFinished();
        DataWait::Wake();
        return;
    }
}

void DnsControl::End()
{
    // Either object's own signal may be running: they go once control is
    // back in the event loop, and nothing of theirs reaches us any more.
    for (QObject* o : {static_cast<QObject*>(socket_.release()), static_cast<QObject*>(limit_.release())}) {
        if (!o)
            continue;
        QObject::disconnect(o, nullptr, nullptr, nullptr);
        if (auto* timer = qobject_cast<QTimer*>(o))
            timer->stop();
        o->deleteLater();
    }
}

void DnsControl::Query(const QString& domain, const QString& server)
{
    bool finished = false;
    const auto finish = QueryFinished;
    QueryFinished = [&finished] { finished = true; };
    QueryAsync(domain, server);
    DataWait::For(WaitClock::Real(), qint64(std::max(1, TimeoutSeconds)) * 1000 + 100,
                  [&] { return finished || !Running(); });
    End();
    QueryFinished = finish;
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
        } else if (type == ns_t_txt) {
            // Character strings, each led by its length byte.
            const unsigned char* p = ns_rr_rdata(rr);
            const unsigned char* end = p + ns_rr_rdlen(rr);
            while (p < end) {
                const int n = std::min<int>(*p, int(end - p - 1));
                data += QString::fromLatin1(reinterpret_cast<const char*>(p + 1), n);
                p += n + 1;
            }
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
