// The DNS lookup control: one query of a record type at one name server ("addr" or "addr:port")
// over UDP; each answer record raises Answer, QueryFinished follows the last (at once when nothing
// could be sent), and Query waits for both. Only a reply from the queried address and port with
// the question's id counts; without one in TimeoutSeconds the query ends without QueryFinished.
// "0.0.0.0" and unusable server texts are never queried; nothing raises. The MX answer handlers
// that fill the connector's answer list live here too.
#pragma once

#include "shared/db/NVPList.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QTimer;
class QUdpSocket;

class DnsControl {
public:
    DnsControl();
    ~DnsControl();
    DnsControl(const DnsControl&) = delete;
    DnsControl& operator=(const DnsControl&) = delete;

    qint16 QueryType = 15;  // MX
    qint32 TimeoutSeconds = 10;
    // One call per answer record: its type and its data as text (for MX
    // the preference, one blank and the host name; for A the dotted address;
    // for TXT its strings joined).
    std::function<void(qint16 recordType, const QString& data)> Answer;
    std::function<void()> QueryFinished;

    void Query(const QString& domain, const QString& server);
    // Starts the query; a query still running is dropped first.
    void QueryAsync(const QString& domain, const QString& server);
    bool Running() const;
    // Drops a running query: nothing of it is raised any more.
    void Cancel() { End(); }

    // The answer records of one DNS response message, each given to answer
    // as Query gives them; a message that does not parse gives none.
    static void ReadAnswers(const QByteArray& message,
                            const std::function<void(qint16 recordType, const QString& data)>& answer);

    // "addr" or "addr:port" of an IPv4 name server; false for anything else
    // and for "0.0.0.0".
    static bool ParseServer(const QString& server, QString& address, quint16& port);

    // A query's question: id and wire form; false when it cannot be built.
    static bool BuildQuestion(const QString& domain, qint16 type, QByteArray& question);

private:
    void Received();
    void End();
    std::unique_ptr<QUdpSocket> socket_;
    std::unique_ptr<QTimer> limit_;
    QByteArray question_;
    QString address_;
    quint16 port_ = 53;
};

namespace MxAnswers {

// Answer event: an MX record adds (host in lower case, preference padded to
// six digits) unless the host is listed already. Empty host names are
// skipped and a trailing "." is dropped.
void AnswerEvent(NVPList& MxRecords, qint16 recordType, const QString& data);
// Query-finished event.
void QueryFinishedEvent(bool& DnsQueryDone);

}  // namespace MxAnswers
