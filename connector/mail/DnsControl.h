// The connector's DNS lookup control: one query of a record type for a
// domain at one given name server ("addr" or "addr:port"), answered through
// the C resolver so that the server's port can be set. The query is
// synchronous: every answer and then the finished event arrive before Query
// returns, at most TimeoutSeconds later. "0.0.0.0" and unusable server texts
// are never queried (only the finished event). Nothing raises.
// The MX answer handlers that fill the connector's answer list live here too.
#pragma once

#include "shared/db/NVPList.h"

#include <QByteArray>
#include <QString>

#include <functional>

class DnsControl {
public:
    qint16 QueryType = 15;  // MX
    qint32 TimeoutSeconds = 10;
    // One call per answer record: its type and its data as text (for MX
    // the preference, one blank and the host name; for A the dotted address).
    std::function<void(qint16 recordType, const QString& data)> Answer;
    std::function<void()> QueryFinished;

    void Query(const QString& domain, const QString& server);

    // The answer records of one DNS response message, each given to answer
    // as Query gives them; a message that does not parse gives none.
    static void ReadAnswers(const QByteArray& message,
                            const std::function<void(qint16 recordType, const QString& data)>& answer);

    // "addr" or "addr:port" of an IPv4 name server; false for anything else
    // and for "0.0.0.0".
    static bool ParseServer(const QString& server, QString& address, quint16& port);
};

namespace MxAnswers {

// Answer event: an MX record adds (host in lower case, preference padded to
// six digits) unless the host is listed already. Empty host names are
// skipped and a trailing "." is dropped.
void AnswerEvent(NVPList& MxRecords, qint16 recordType, const QString& data);
// Query-finished event.
void QueryFinishedEvent(bool& DnsQueryDone);

}  // namespace MxAnswers
