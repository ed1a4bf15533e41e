/*
 * Takes pages over TCP in the TAP manner, one transaction to a turn: logonPhase prompts until a
 * PG1 line comes, goAhead invites the blocks, and blockPhase reads them and gives each to
 * handleBlock. A page builds up in the Transaction, over several blocks if need be, until
 * finishPage looks up the recipient, writes the page and answers ACK or RS. Raw mode skips logon
 * and go-ahead. Time-outs end a phase through flags in the Transaction, while closed lines and
 * overlong input leave by exception.
 */
#include "servers/tapip/TTapIpListener.h"

#include "servers/common/PageFile.h"
#include "servers/common/ServerLog.h"
#include "servers/common/TPinInfo.h"
#include "shared/text/Cp1252.h"
#include "shared/text/ZlText.h"

#include <chrono>
#include <thread>

namespace {

constexpr char STX = 2, ETX = 3, EOT = 4, SUB = 26, US = 31;
const QByteArray kAck("\r\x06\r");
// Refuses a page, where kAck accepts it.
const QByteArray kRs("\r\x1e\r");
const QByteArray kGoAhead("\x1b[p\r");
const QByteArray kEndOfTransaction("\x1b\x04\r");
constexpr int kPromptWait = 500;   // one read of the logon phase
constexpr int kPromptReads = 6;    // about 3 s a prompt cycle
constexpr int kPromptCycles = 5;   // without ConnectionPersists
constexpr int kGiveUpCycles = 1200;
constexpr int kBlockWait = 3000;   // the rest of a block and its checksum
constexpr int kPageCap = 16384;
constexpr int kFilterCut = 15398;

// Kept outside the Transaction, so it lasts for the connection: on a persistent one, a later logon
// with a bare "PG1" keeps the earlier password. BeginSession clears it so that the next client on
// this thread does not inherit it.
thread_local QString t_password;  // the text after "PG1" of the last logon line

}  // namespace

// The pager id, the text, continuing and capped belong to the current page and are emptied by
// clearPage; end, blocks and giveUp hold for the whole transaction.
struct TTapIpListener::Transaction {
    QString pagerId;
    QString messageText;
    bool continuing = false;  // the last block ended in US
    bool capped = false;
    bool end = false;
    int blocks = 0;
    bool giveUp = false;
};

TTapIpListener::TTapIpListener()
    : TSocketListener({QStringLiteral("TAP IP"), QString(),
                       QStringLiteral("Too Many Active TAP IP Sessions. Please Try Again Later"),
                       QStringLiteral("TapIpListener.DoExecute: "), QStringLiteral("TapIpListener.DoDisconnect: "),
                       true, false})
{
}

void TTapIpListener::BeginSession(TcpConnection& connection)
{
    (void)connection;
    t_password.clear();
}

// The rules run in rising rank and a later one overwrites an earlier: fixed sender, name from the
// text, peer address, password. The name is cut from the text even if another rule then wins:
// "Bob: hi" leaves " hi" in any case.
QString TTapIpListener::DetermineSender(const TapIpSettings& s, const QString& peerIp, const QString& password,
                                        QString& messageText)
{
    QString sender;
    if (!s.Sender.trimmed().isEmpty())
        sender = s.Sender;
    if (s.ExtractSender) {
        // Positions count from 0 here: the colon stands at the 2nd to 39th place.
        const qsizetype colon = messageText.indexOf(QLatin1Char(':'));
        if (colon >= 1 && colon <= 38) {
            qsizetype cut = colon;
            const qsizetype blank = messageText.indexOf(QLatin1Char(' '));
            if (blank >= 1 && blank < colon)
                cut = blank;
            sender = messageText.left(cut);
            messageText = messageText.mid(cut + 1);
        }
    }
    if (s.SenderIsIp)
        sender = peerIp;
    if (s.SenderIsPassword)
        sender = password;
    return sender;
}

// SUB marks a control character sent as a printable one, 64 higher: SUB and "J" (74) give 10, a
// line feed. A SUB at the very end has no partner and is kept as it stands.
QString TTapIpListener::DecodeTapText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char(SUB) && i + 1 < text.size()) {
            out += QChar(char16_t(text.at(i + 1).unicode() - 64));
            ++i;
        } else {
            out += text.at(i);
        }
    }
    return out;
}

void TTapIpListener::pauseMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void TTapIpListener::send(TcpConnection& c, const QByteArray& bytes)
{
    c.Write(bytes);
    LogDetail(QStringLiteral("> ") + QString::fromLatin1(bytes));
}

// An empty result means a time-out and nothing else; the other failures throw, so callers need to
// handle only silence.
std::optional<QString> TTapIpListener::readTo(TcpConnection& c, const char* terminators, int timeoutMs)
{
    const TcpConnection::LineResult r = c.ReadTo(QByteArray(terminators), timeoutMs);
    switch (r.status) {
    case TcpConnection::ReadStatus::Ok:
        return Cp1252::decodeOutside(r.line);
    case TcpConnection::ReadStatus::TimedOut:
        return std::nullopt;
    case TcpConnection::ReadStatus::TooLong:
        throw ListenerFault(QStringLiteral("Line longer than 16384 characters"));
    case TcpConnection::ReadStatus::Closed:
        break;
    }
    throw TcpClosedError(TcpClosedError::Kind::ClosedGracefully, "Connection closed gracefully");
}

// One transaction: logon, go-ahead, blocks, end; the frame runs the next
// one on the same connection while it stays open.
void TTapIpListener::RunTurn(TcpConnection& c)
{
    // Held for the whole transaction; settings swapped meanwhile take effect at the next turn.
    const auto settings = Settings.Get();
    const TapIpSettings& s = *settings;
    Transaction t;
    const bool loggedOn = s.AcceptRawMessages || logonPhase(c, s, t);
    if (loggedOn) {
        if (!s.AcceptRawMessages)
            goAhead(c, s);
        blockPhase(c, s, t);
    }
    if (c.Connected()) {
        pauseMs(100);
        // Sent after a failed logon as well; only the setting or a given-up logon suppresses it.
        if (!s.NoEotOnDisconnect && !t.giveUp)
            send(c, kEndOfTransaction);
    }
    // An open connection gets another RunTurn with a new Transaction, so a persistent client has
    // to log on again unless raw mode is set.
    if (s.ConnectionPersists && !t.giveUp)
        HandOverLog();
    else
        c.Disconnect();
}

// Each cycle prompts and then listens for about 3 s. Without ConnectionPersists five silent
// cycles, about 15 s, end the logon. With it only the give-up count ends the silence: the 1201st
// silent cycle, after about an hour, sets giveUp, and RunTurn then disconnects even a persistent
// connection.
bool TTapIpListener::logonPhase(TcpConnection& c, const TapIpSettings& s, Transaction& t)
{
    const QByteArray prompt = s.IdText.toLatin1();
    int counter = 0;
    bool loggedOn = false;
    while (c.Connected() && !loggedOn && (s.ConnectionPersists || counter < kPromptCycles) && !t.giveUp &&
           !TerminateThreads.load()) {
        // With AlwaysWaitForCr the prompt is held back until the client sends an empty line.
        if (!s.AlwaysWaitForCr)
            send(c, prompt);
        std::optional<QString> line;
        // The wait is split into short reads so that a stop is noticed within about half a second.
        for (int n = 0; n < kPromptReads && !line && !TerminateThreads.load(); ++n)
            line = readTo(c, "\r", kPromptWait);
        if (line) {
            // A line of any kind restarts the count, so a client that sends something wrong gets
            // further prompts.
            counter = 0;
            const QString trimmed = PageFile::TrimControls(*line);
            const bool logon = trimmed.startsWith(QLatin1String("PG1"));
            // The password never reaches the log.
            LogDetail(QStringLiteral("< ") +
                      ZlText::CutForLog(logon ? QStringLiteral("PG1") + QString(trimmed.size() - 3, QLatin1Char('*')) : trimmed,
                                        ZlText::TraceCut) +
                      QLatin1Char('\r'));
            if (s.AlwaysWaitForCr && trimmed.isEmpty()) {
                send(c, prompt);
            } else if (logon) {
                loggedOn = true;
                if (trimmed.size() > 3)
                    t_password = trimmed.mid(3);
            }
        }
        if (++counter > kGiveUpCycles)
            t.giveUp = true;
        HandOverLog();
    }
    return loggedOn;
}

void TTapIpListener::goAhead(TcpConnection& c, const TapIpSettings& s)
{
    pauseMs(500);
    // The bytes are the same either way; the setting decides whether they leave in one write or in
    // two, 100 ms apart.
    if (s.SingleAckGoAhead) {
        send(c, kAck + kGoAhead);
    } else {
        send(c, kAck);
        pauseMs(100);
        send(c, kGoAhead);
    }
}

void TTapIpListener::blockPhase(TcpConnection& c, const TapIpSettings& s, Transaction& t)
{
    // At 0 the reads last 5 s and silence never ends the transaction. At 30 the first 30 s of
    // silence end it.
    const int wait = (s.NextMessageTimeout > 0 ? s.NextMessageTimeout : 5) * 1000;
    while (c.Connected() && !t.end) {
        const std::optional<QString> read = readTo(c, "\r", wait);
        if (!read) {
            if (s.NextMessageTimeout != 0) {
                t.end = true;
                LogDetail(QStringLiteral("- Timed out waiting for data"));
            }
        } else {
            QString line = *read;
            LogDetail(QStringLiteral("< ") + ZlText::CutForLog(line, ZlText::TraceCut) + QLatin1Char('\r'));
            // Anything before the STX on the line is dropped, so stray bytes do not spoil a block.
            const qsizetype stx = line.indexOf(QLatin1Char(STX));
            if (stx > 0)
                line = line.mid(stx);
            if (line.startsWith(QLatin1Char(STX)))
                handleBlock(c, s, t, line);
            else if (line.startsWith(QLatin1Char(EOT)))
                t.end = t.end || !s.AcceptRawMessages;
            else
                LogDetail(QStringLiteral("- No valid <STX> block received"));
        }
        HandOverLog();
        // A limit below 1 means none. Blocks ending in US are not counted, so a page in several
        // blocks counts once.
        if (s.MessageLimit >= 1 && t.blocks >= s.MessageLimit)
            t.end = true;
    }
}

void TTapIpListener::appendText(Transaction& t, const QString& part)
{
    t.messageText += DecodeTapText(part);
    // size() counts UTF-16 units and is the cheap test; CharCount runs only when that is past the
    // cap. The flag keeps the log to one line a page, however many more parts are cut.
    if (t.messageText.size() > kPageCap && ZlText::CharCount(t.messageText) > kPageCap) {
        t.messageText = ZlText::CutChars(t.messageText, kPageCap);
        if (!t.capped)
            LogDetail(QStringLiteral("- Message text cut at 16384 characters"));
        t.capped = true;
    }
}

// A block line: STX and the pager field (or, after a US block, more text),
// then the text up to ETX or US and the checksum line.
void TTapIpListener::handleBlock(TcpConnection& c, const TapIpSettings& s, Transaction& t, const QString& line)
{
    // A first block takes three reads: STX "123" CR, then "Hello" CR up to ETX, then the checksum
    // up to CR. The caller has done the first, so the pager id is 123 here and the text is still
    // to come.
    const QString rest = line.mid(1);
    QString part;
    QString checksum;
    char ended = 0;
    bool checksumRead = false;
    if (t.continuing) {
        // A continued page has no pager field: its text starts after the STX,
        // and a short block may hold its end and checksum on the same line.
        qsizetype at = -1;
        for (qsizetype i = 0; i < rest.size() && at < 0; ++i)
            if (rest.at(i) == QLatin1Char(ETX) || rest.at(i) == QLatin1Char(US))
                at = i;
        if (at >= 0) {
            part = rest.left(at);
            ended = char(rest.at(at).unicode());
            checksum = rest.mid(at + 1);
            checksumRead = true;
        } else {
            // The line read stopped at this carriage return, but here it belongs to the text, so
            // it is put back before the rest is read.
            part = rest + QLatin1Char('\r');
        }
    } else {
        const QString pager = PageFile::TrimControls(rest);
        if (!pager.isEmpty())
            t.pagerId = pager;
    }
    if (!checksumRead) {
        // The read ends at ETX or US, and ended tells which: ETX closes the page, US announces
        // another block.
        const TcpConnection::LineResult r = c.ReadTo(QByteArray("\x03\x1f"), kBlockWait, 16384, &ended);
        if (r.status == TcpConnection::ReadStatus::TooLong)
            throw ListenerFault(QStringLiteral("Line longer than 16384 characters"));
        if (r.status == TcpConnection::ReadStatus::Closed)
            throw TcpClosedError(TcpClosedError::Kind::ClosedGracefully, "Connection closed gracefully");
        if (!r.ok()) {
            t.end = true;
            LogDetail(QStringLiteral("- Timed out waiting for data"));
            return;
        }
        part += Cp1252::decodeOutside(r.line);
    }
    LogDetail(QStringLiteral("< ") + ZlText::CutForLog(part, ZlText::TraceCut));
    if (PageFile::TrimControls(part).isEmpty()) {
        clearPage(t);  // no answer; its checksum line comes as a line of its own
        return;
    }
    appendText(t, part);
    if (!checksumRead) {
        const std::optional<QString> read = readTo(c, "\r", kBlockWait);
        if (!read) {
            t.end = true;
            LogDetail(QStringLiteral("- Timed out waiting for data"));
            return;
        }
        checksum = *read;
    }
    // Counted before the checksum is looked at, so a page dropped below still uses up the message
    // limit.
    if (ended != US)
        ++t.blocks;
    LogDetail(QStringLiteral("< ") + QLatin1Char(ended) + ZlText::CutForLog(checksum, ZlText::TraceCut) +
              QLatin1Char('\r'));
    // The checksum line is tested only for being there; an empty one drops the page without an
    // answer.
    if (PageFile::TrimControls(checksum).isEmpty()) {
        clearPage(t);
        return;
    }
    if (ended == US) {
        // The page goes on in the next block; this one is taken as it stands.
        t.continuing = true;
        pauseMs(100);
        send(c, kAck);
        return;
    }
    finishPage(c, s, t);
}

// Each way out answers the client once: RS or, with silent rejections, ACK for an unknown pager,
// ACK after the page is written, RS if writing fails.
void TTapIpListener::finishPage(TcpConnection& c, const TapIpSettings& s, Transaction& t)
{
    const QString recipient = PinList ? PinList->GetRecipient(t.pagerId) : QString();
    if (recipient.isEmpty()) {
        pauseMs(100);
        send(c, s.SilentRejections ? kAck : kRs);
        if (IncBad)
            IncBad();
    } else {
        // A copy, because DetermineSender may cut the name from it; the copy is also what the log
        // line below shows.
        QString text = t.messageText;
        const QString sender = PageFile::OneLine(DetermineSender(s, c.PeerIp(), t_password, text));
        const QString recipientLine = PageFile::OneLine(PageFile::RecipientLine(recipient, t.pagerId));
        PageFile::Job job;
        job.common = &s.Common;
        job.instanceTag = s.InstanceTag;
        job.filter = &s.Filter;
        job.content = recipientLine + QStringLiteral("\r\n") + sender + QStringLiteral("\r\n") + text;
        job.filterCut = kFilterCut;
        QString written;
        try {
            written = PageFile::WritePage(job, UniqueNumber, IncGood);
        } catch (const ListenerFault&) {
            // The caller must not take a lost page for a delivered one.
            pauseMs(100);
            send(c, kRs);
            // Passing the fault on ends the whole transaction, so clearPage is not needed on this
            // road.
            throw;
        }
        pauseMs(100);
        send(c, kAck);
        if (!written.isEmpty())
            LogGeneral(QStringLiteral("Message Accepted: ") + recipientLine + QStringLiteral(" : ") + text);
    }
    clearPage(t);
}

// Without this the next page would be added to the old text, or its pager line be read as a
// continuation.
void TTapIpListener::clearPage(Transaction& t)
{
    t.pagerId.clear();
    t.messageText.clear();
    t.continuing = false;
    t.capped = false;
}
