/*
 * Takes one received record through a fixed order of steps: required-text test, recipient and
 * sender lines, name, filter, write. The Outcome tells the caller which step ended it, and a
 * failed write leaves by exception instead. The record is tested as received; stripping and
 * filtering touch just the text to be written.
 */
#include "servers/common/RecordFile.h"

#include "servers/common/RecordText.h"
#include "servers/common/ServerLog.h"
#include "servers/common/SocketListener.h"
#include "shared/notices/InputHandOver.h"

#include <QDateTime>

#include <algorithm>

namespace RecordFile {

namespace {
constexpr int kFilterCut = 15398;
}

QString ClockText() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz")); }

Outcome FileRecord(const Job& job, TMREWSInt& uniqueNumber, const std::function<void()>& incGood)
{
    // job.settings is followed without a test, so the caller must set it.
    const RecordSettings& s = *job.settings;
    const QString shown = job.record + s.EndOfRecordDelimiter;
    const QString test = job.record + s.EndOfRecordDelimiter;
    bool passes = true;
    if (!s.RequiredTextList.isEmpty()) {
        if (job.decodeRequired) {
            passes = RecordText::PassesRequired(test, s.RequiredTextList, s.RequiredTextOperator);
        } else {
            // An empty item counts as missing, as it does in RecordText; contains() alone would
            // find it in every text.
            const auto has = [&](const QString& i) { return !i.isEmpty() && test.contains(i); };
            const QStringList& raw = s.RequiredTextList;
            passes = s.RequiredTextOperator == QLatin1String("OR")    ? std::any_of(raw.begin(), raw.end(), has)
                     : s.RequiredTextOperator == QLatin1String("AND") ? std::all_of(raw.begin(), raw.end(), has)
                                                                       : false;
        }
    }
    if (!passes) {
        TSocketListener::LogGeneral(QStringLiteral("- Record Not Accepted, required text missing: ") + shown);
        return Outcome::Refused;
    }
    QString content;
    if (!s.StaticRecipient.isEmpty())
        content += s.StaticRecipient + QStringLiteral("\r\n");
    // A fixed sender wins over the peer's address, so at most one sender line is written.
    if (!s.StaticSender.isEmpty())
        content += s.StaticSender + QStringLiteral("\r\n");
    else if (s.SenderIsIp)
        content += job.peerIp + QStringLiteral("\r\n");
    content += (s.StripNonAscii ? RecordText::StripNonAsciiText(job.record) : job.record) + s.EndOfRecordDelimiter;
    // A refused record uses up no number, while a filtered one does. Number and time text are
    // joined without a separator: tag "1", time text "45" and number 7 give "1-457".
    const QString name = s.Common.OutputFolder + s.InstanceTag + QLatin1Char('-') + job.timeText +
                         QString::number(uniqueNumber.IncAndGet());
    if (!s.Filter.Filter.isEmpty()) {
        // The thread may have no log yet, and RunFilter needs one. The new log stays in the
        // thread's slot after the call.
        if (!ServerLog::CurrentLog())
            ServerLog::CurrentLog() = new TLog;
        content = ServerFilter::RunFilter(*ServerLog::CurrentLog(), TSocketListener::ConnectionNumber(), s.Filter,
                                          name + QStringLiteral(".tmp"), content, kFilterCut, job.filterPrefix);
    }
    if (content.isEmpty())
        return Outcome::Filtered;
    InputHandOver::DropFileFault fault;
    if (!InputHandOver::WriteDropFileText(name + QStringLiteral(".asc"), content, QStringLiteral(".tmp"), &fault))
        throw ListenerFault(QStringLiteral("Unable to write drop file ") + name + QStringLiteral(".asc: ") + fault.text);
    // Counted after the write, so a record whose write threw is not counted as good. An empty
    // function is allowed.
    if (incGood)
        incGood();
    TSocketListener::LogGeneral(QStringLiteral("- Record Accepted: ") + shown);
    return Outcome::Written;
}

}  // namespace RecordFile
