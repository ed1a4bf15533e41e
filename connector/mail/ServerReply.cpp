#include "connector/mail/ServerReply.h"

#include "connector/line/TcpControl.h"
#include "shared/process/DataWait.h"
#include "shared/process/ProcessContext.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/text/ZlText.h"

namespace ServerReply {

namespace {

constexpr int Connected = 7;
constexpr qint64 kRestOfFinalLineMs = 500;

using LineTaken = std::function<void(QStringView line)>;

void logAt(const char* level, const QString& text)
{
    mdlZLErrorLogging::LogEvent(level, "monitor/disk", "general", text);
}

// A peer past a bound is not answering: the reply fails instead of holding
// the connector and its memory, and the connection goes, so nothing more
// of it is read.
bool overLong(ReplyReader& buffer, TcpControl& tcp)
{
    if (buffer.over() == ReplyReader::Over::None)
        return false;
    logAt("detail", buffer.OverLine());
    tcp.Close();
    return true;
}

// One look of a reader on a connected socket: what has come is taken and
// analysed; true once the final line is in or a bound is passed.
bool takeReply(ReplyReader& buffer, TcpControl& tcp, bool& tooLong, const LineTaken& taken)
{
    buffer.Append(GetTCPData(tcp));
    buffer.Analyse(taken);
    tooLong = overLong(buffer, tcp);
    return tooLong || buffer.FinalFound();
}

// The final line found: its end is usually on its way; taken as it comes,
// at most half a second, and no further than the line's bound. The end is
// its LF: a CR alone may be a segment's last byte, and the LF left behind
// would be read as the start of the next reply.
bool restOfFinalLine(ReplyReader& buffer, TcpControl& tcp, const WaitClock& clock)
{
    bool tooLong = false;
    DataWait::For(clock, kRestOfFinalLineMs, [&] {
        buffer.Append(GetTCPData(tcp));
        buffer.Analyse();
        tooLong = overLong(buffer, tcp);
        return tooLong || buffer.FinalEnded() || tcp.State() != Connected;
    }, DataWait::ProgramStopping);
    return !tooLong;
}

// The debug line of each continuation line, only when the level keeps it:
// a reply of many lines would otherwise run the log call for each.
void logContinuation(QStringView line)
{
    if (ctx().log_level >= 3)
        logAt("debug", "Received:" + ZlText::CutForLog(line.toString(), LoggedReplyLength));
}

}  // namespace

QString GetTCPData(TcpControl& tcp)
{
    try {
        return tcp.GetData();
    } catch (...) {
        return QString();
    }
}

LineVerdict PlainReplyLine(QStringView line, bool ended)
{
    if (line.size() <= 3)
        return {ended ? LineKind::Foreign : LineKind::Wait};
    const QStringView head = line.left(3);
    if (head < QLatin1String("200") || head > QLatin1String("999"))
        return {LineKind::Foreign};
    if (line.at(3) == u'-')
        return {LineKind::Continuation};
    // The value of the leading digits: "50-" passes the text comparison
    // with "200" and "999" and reads as 50.
    qint32 code = 0;
    for (const QChar c : head) {
        if (!c.isDigit())
            break;
        code = code * 10 + c.digitValue();
    }
    return {LineKind::Final, code};
}

qint32 GetTCPResponse(TcpControl& tcp, qint32 timeoutSeconds)
{
    try {
        const WaitClock clock = WaitClock::Program();
        ReplyReader buffer(PlainReplyLine);
        bool disconnected = false;
        bool tooLong = false;
        DataWait::For(clock, qint64(timeoutSeconds) * 1000, [&] {
            if (tcp.State() != Connected) {
                // A reply that came just before the peer closed is still in
                // the peek text.
                disconnected = true;
                if (!tcp.PeekText.isEmpty()) {
                    buffer.Restart(tcp.PeekText);
                    buffer.Analyse(logContinuation);
                    tooLong = overLong(buffer, tcp);
                }
                return true;
            }
            return takeReply(buffer, tcp, tooLong, logContinuation);
        }, DataWait::ProgramStopping);
        if (tooLong)
            return 0;
        if (buffer.FinalFound()) {
            if (!disconnected && !restOfFinalLine(buffer, tcp, clock))
                return 0;
            logAt("detail", "Received:" + ZlText::CutForLog(buffer.Rest(), LoggedReplyLength));
            return buffer.Code();
        }
        if (tcp.State() == Connected) {
            logAt("debug", "No Response");
            return -1;
        }
        logAt("detail", "Disconnected - State: " + tcp.StateName());
        return -2;
    } catch (...) {
        return 0;
    }
}

qint32 GetTCPResponseAndText(TcpControl& tcp, qint32 timeoutSeconds, QString& replyText)
{
    replyText.clear();
    try {
        const WaitClock clock = WaitClock::Program();
        ReplyReader buffer(PlainReplyLine);
        const LineTaken keep = [&](QStringView line) {
            logContinuation(line);
            replyText += line;
        };
        bool tooLong = false;
        DataWait::For(clock, qint64(timeoutSeconds) * 1000, [&] {
            return tcp.State() != Connected || takeReply(buffer, tcp, tooLong, keep);
        }, DataWait::ProgramStopping);
        if (tooLong) {
            replyText.clear();
            return 0;
        }
        if (buffer.FinalFound() && tcp.State() == Connected && !restOfFinalLine(buffer, tcp, clock)) {
            replyText.clear();
            return 0;
        }
        const QString rest = buffer.Rest();
        replyText += rest;
        const QString logged = ZlText::CutForLog(rest, LoggedReplyLength);
        if (tcp.State() == Connected) {
            if (buffer.FinalFound()) {
                logAt("detail", "Received:" + logged);
                return buffer.Code();
            }
            logAt("debug", "No Response");
            return -1;
        }
        if (buffer.FinalFound())
            logAt("detail", "Disconnected - State: " + tcp.StateName() + "  Data: " + logged);
        else
            logAt("detail", "Disconnected - State: " + tcp.StateName());
        return -2;
    } catch (...) {
        return 0;
    }
}

qint32 ReadReply(const QStringList& reads, QString& replyText)
{
    replyText.clear();
    ReplyReader buffer(PlainReplyLine);
    const auto keep = [&](QStringView line) { replyText += line; };
    for (const QString& data : reads) {
        buffer.Append(data);
        buffer.Analyse(keep);
        if (buffer.over() != ReplyReader::Over::None) {
            replyText.clear();
            return 0;
        }
    }
    replyText += buffer.Rest();
    return buffer.FinalFound() ? buffer.Code() : -1;
}

}  // namespace ServerReply
