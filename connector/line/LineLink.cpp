/*
 * Waits for a peer's answer on a line and logs what was sent and received. Both waits poll through
 * DataWait::For: each look takes the new input, strips parity if asked, and adds it to
 * ReceiveBuffer, which outlives the wait, and to a local copy kept for the log. One wait ends on a
 * trigger or on any data, the other on the caller's own test. Telnet subnegotiations are cut out
 * only once the polling is over, so triggers and tests see them raw.
 */
#include "connector/line/LineLink.h"

#include "connector/line/AtCommandSecrets.h"

#include <algorithm>

#include "shared/process/ProcessContext.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/text/Cp1252.h"
#include "shared/text/StripParity.h"
#include "shared/text/ZlText.h"

LineLink::LineLink() : Clock(LineClock::Real()), Stopping([] { return ctx().ProgramHalting; }) {}

namespace {

constexpr qint64 kRestOfLineMs = 100;

bool endsWithLineEnd(const QByteArray& data) { return data.endsWith('\r') || data.endsWith('\n'); }

}  // namespace

// The smaller of the two limits counts; a buffer already over it gives 0, not a negative length
// for left().
qsizetype LineLink::roomLeft() const
{
    return std::max<qsizetype>(0, std::min(ReceiveBufferLimit, KeepLimit) - ReceiveBuffer.size());
}

void LineLink::keepReceived(QByteArray& received, const QByteArray& in)
{
    // A peer that floods the line must not grow the connector without end:
    // what comes beyond the limit is read and dropped.
    const qsizetype room = roomLeft();
    // With KeepLimit below ReceiveBufferLimit the surplus is dropped without a log line, since a
    // full buffer is then no sign of a flood.
    if (in.size() > room && !bufferFull_ && KeepLimit >= ReceiveBufferLimit) {
        bufferFull_ = true;
        mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                                    QStringLiteral("Receive buffer limit reached"));
    }
    // The size is taken before the new bytes go in. A buffer that stays above half the limit does
    // not log again at every read.
    if (ReceiveBuffer.size() < ReceiveBufferLimit / 2)
        bufferFull_ = false;
    ReceiveBuffer += in.left(room);
    // The log copy is bounded by its own size, so bytes that found no room in ReceiveBuffer can
    // still show in the log.
    received += in.left(std::max<qsizetype>(0, ReceiveBufferLimit - received.size()));
}

qint32 LineLink::WaitForLineData(float Wait, bool GetDataAfter, bool WaitForAnything, const LineWaitOptions& options)
{
    // Every wait starts the error handler's rounds afresh.
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    const auto stop = [this] { return stopping(); };
    qint32 result = 0;
    bool gone = false;
    QByteArray received;
    auto take = [&] {
        QByteArray in = takeInput();
        if (options.StripParity)
            StripParity(in);
        keepReceived(received, in);
        return in;
    };
    // The whole buffer is matched, so a trigger split over two reads is found, and bytes left from
    // an earlier wait count too.
    const auto look = [&] {
        const QByteArray in = take();
        if (!ReceiveBuffer.isEmpty())
            result = WaitForAnything ? 1 : Triggers.Match(ReceiveBuffer);
        // What the peer sent before it closed has been taken; a line that can
        // no longer be read ends the wait at once.
        gone = result == 0 && in.isEmpty() && options.EndOnClose && lineGone();
        return result > 0 || gone;
    };
    DataWait::For(Clock, qint64(double(Wait) * 1000.0), look, stop);
    // A halt outranks a trigger already matched: the caller gets 0, while the bytes stay in
    // ReceiveBuffer unlogged.
    if (stopping())
        return 0;
    if (GetDataAfter && result > 0 && !endsWithLineEnd(ReceiveBuffer)) {
        // The rest of the answer line may still be on its way behind the
        // trigger: it is looked for as it comes, at most 0.1 s.
        DataWait::For(Clock, kRestOfLineMs, [&] {
            take();
            return endsWithLineEnd(ReceiveBuffer) || (options.EndOnClose && lineGone());
        }, stop);
    }
    if (options.Telnet) {
        RemoveSubnegotiations(received);
        RemoveSubnegotiations(ReceiveBuffer);
    }
    LogReceived(received);
    return result;
}

// Here a halt also turns an answer into false, but what came is still logged. The test may run
// again on an unchanged buffer.
bool LineLink::WaitForAnswer(float Wait, const std::function<bool(const QByteArray& buffer)>& done)
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    const LineWaitOptions options = answerOptions();
    QByteArray received;
    bool answered = false;
    const auto look = [&] {
        QByteArray in = takeInput();
        if (options.StripParity)
            StripParity(in);
        keepReceived(received, in);
        answered = done(ReceiveBuffer);
        return answered || (in.isEmpty() && options.EndOnClose && lineGone());
    };
    DataWait::For(Clock, qint64(double(Wait) * 1000.0), look, [this] { return stopping(); }, options.LookEveryMs);
    if (options.Telnet) {
        RemoveSubnegotiations(received);
        RemoveSubnegotiations(ReceiveBuffer);
    }
    LogReceived(received);
    return answered && !stopping();
}

QByteArray& LineLink::StripParity(QByteArray& data)
{
    // The shared routine works on text, so the bytes pass through Windows-1252 and back; data
    // itself is changed.
    QString text = Cp1252::toUnicode(data);
    ::StripParity(text);
    data = Cp1252::fromUnicode(text);
    return data;
}

void LineLink::RemoveSubnegotiations(QByteArray& data)
{
    const QByteArray start = QByteArray(1, char(255)) + char(250);  // IAC SB
    const QByteArray stop = QByteArray(1, char(255)) + char(240);   // IAC SE
    qsizetype from = 0;
    // For A FF FA 18 FF F0 B, from is 1 and to is 4, so 5 bytes go and AB remains; the search
    // resumes at the gap.
    while ((from = data.indexOf(start, from)) >= 0) {
        const qsizetype to = data.indexOf(stop, from + 2);
        if (to < 0)
            break;  // the rest of it is still on its way
        data.remove(from, to + 2 - from);
    }
}

void LineLink::InterCommandWait(qint64 ms)
{
    if (ms > 0 && !stopping())
        Clock.pause(double(ms) / 1000.0);
}

void LineLink::LogSent(const QByteArray& data, bool mask) const
{
    if (ctx().log_level < 3)
        return;
    // Stands before the empty check, so a masked send is logged even without data.
    if (mask) {
        mdlZLErrorLogging::LogEvent(QStringLiteral("debug"), QStringLiteral("monitor/disk"),
                                    QStringLiteral("general"), QStringLiteral("Sent: (CENSORED)"));
        return;
    }
    if (data.isEmpty())
        return;
    // Secrets are hidden in the raw bytes, before the text is made printable.
    const QString text = PrintableLineText(AtCommandSecrets::Hide(data));
    mdlZLErrorLogging::LogEvent(QStringLiteral("debug"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                                QStringLiteral("Sent:") + (MaskSentText ? mdlZLErrorLogging::MaskMessage(text) : text));
}

void LineLink::LogReceived(const QByteArray& data)
{
    if (ctx().log_level < 3 || data.isEmpty())
        return;
    // A modem echoes the command it was given, secrets and all.
    mdlZLErrorLogging::LogEvent(QStringLiteral("debug"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                                QStringLiteral("Received:") +
                                    ZlText::CutForLog(PrintableLineText(AtCommandSecrets::Hide(data)), ZlText::TraceCut));
}
