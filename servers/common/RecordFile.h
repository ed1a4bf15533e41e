// The record servers' filing of one record: the required-text test, the
// fixed recipient and sender lines, the drop file's name (instance tag, time
// text, the next unique number), the filter hook and the write. A file that
// cannot be written throws ListenerFault with the writer's reason.
#pragma once

#include "servers/common/ServerFilter.h"
#include "servers/common/SocketServerModule.h"
#include "servers/common/TSShared.h"

#include <QStringList>

#include <functional>

struct RecordSettings {
    CommonServerSettings Common;
    QString EndOfRecordDelimiter = QStringLiteral("\r\n");
    QStringList RequiredTextList;
    QString RequiredTextOperator = QStringLiteral("AND");
    int EndOfRecordTimeout = -1;
    bool RejectOnTimeout = false;
    QString StaticRecipient;
    QString StaticSender;
    bool SenderIsIp = false;
    FilterSettings Filter;
    bool StripNonAscii = false;
    QString InstanceTag = QStringLiteral("1");
};

namespace RecordFile {

enum class Outcome { Refused, Filtered, Written };

struct Job {
    const RecordSettings* settings = nullptr;
    QString record;
    QString peerIp;
    QString timeText;             // "yyyyMMddhhmmsszzz" or the day number
    bool decodeRequired = true;   // TCP decodes the required items, UDP compares them as written
    QString filterPrefix = QStringLiteral("- ");
};

Outcome FileRecord(const Job& job, TMREWSInt& uniqueNumber, const std::function<void()>& incGood);

// The local time as "yyyyMMddhhmmsszzz".
QString ClockText();

}  // namespace RecordFile
