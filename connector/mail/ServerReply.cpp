#include "connector/mail/ServerReply.h"

#include "connector/line/TcpControl.h"
#include "shared/process/DataWait.h"
#include "shared/process/ProcessContext.h"
#include "shared/log/mdlZLErrorLogging.h"

namespace ServerReply {

namespace {

constexpr int Connected = 7;
constexpr qint64 kRestOfFinalLineMs = 500;

void logAt(const char* level, const QString& text)
{
    mdlZLErrorLogging::LogEvent(level, "monitor/disk", "general", text);
}

// The work buffer of one reply: text taken in but not yet consumed lies
// from pos on. Consumed lines are not cut off the front and every search
// for a line end goes on from where the last one stopped, so a reply costs
// time in proportion to its length, however many lines it has.
class ReplyBuffer {
public:
    explicit ReplyBuffer(QString* text) : text_(text) {}

    void append(const QString& data)
    {
        work_ += data;
        taken_ += data.size();
    }
    void replace(const QString& data)
    {
        work_ = data;
        pos_ = 0;
        cr_ = lf_ = Unknown{};
    }
    qsizetype taken() const { return taken_; }
    bool finalFound() const { return finalFound_; }
    qint32 code() const { return code_; }
    // What follows the consumed lines: the final line and what came after it.
    QString rest() const { return work_.mid(pos_); }
    bool restHasLineEnd() { return find(cr_, u'\r', pos_) >= 0 || find(lf_, u'\n', pos_) >= 0; }

    // Takes continuation lines off the front (into the reply text when
    // one is kept) until the final line is at the front, a line has not
    // ended yet, or the front is no reply line at all.
    void analyse()
    {
        while (!finalFound_ && work_.size() - pos_ > 3) {
            const QStringView head = QStringView(work_).mid(pos_, 3);
            if (head < QLatin1String("200") || head > QLatin1String("999"))
                return;
            if (work_.at(pos_ + 3) != u'-') {
                finalFound_ = true;
                code_ = codeOf(head);
                return;
            }
            const qsizetype end = lineEnd();
            if (end == 0)
                return;
            // The debug line only when the level keeps it: a reply of many
            // thousand lines would otherwise run the log call for each.
            if (ctx().log_level >= 3)
                logAt("debug", "Received:" + work_.mid(pos_, end - pos_));
            if (text_)
                text_->append(QStringView(work_).mid(pos_, end - pos_));
            pos_ = end;
        }
    }

private:
    // A search result that stays good until pos passes it: the position of
    // the character, or -1; no match lies before searched from pos on.
    struct Unknown {
        qsizetype at = -1;
        qsizetype searched = 0;
    };

    qsizetype find(Unknown& u, char16_t c, qsizetype from)
    {
        if (u.at >= from)
            return u.at;
        u.at = work_.indexOf(QChar(c), qMax(from, u.searched));
        u.searched = u.at < 0 ? work_.size() : u.at + 1;
        return u.at;
    }

    // Index one past the line end at pos (CR LF counts as one end; the
    // first CR wins over an earlier LF, as the protocol's readers always
    // had it), 0 when the line has not ended yet.
    qsizetype lineEnd()
    {
        const qsizetype cr = find(cr_, u'\r', pos_);
        if (cr >= 0) {
            if (cr + 1 == work_.size())
                return 0;  // the LF of this CR LF may be in the next read
            return work_.at(cr + 1) == u'\n' ? cr + 2 : cr + 1;
        }
        const qsizetype lf = find(lf_, u'\n', pos_);
        return lf < 0 ? 0 : lf + 1;
    }

    static qint32 codeOf(QStringView head)
    {
        qint32 code = 0;
        for (const QChar c : head) {
            if (!c.isDigit())
                break;
            code = code * 10 + c.digitValue();
        }
        return code;
    }

    QString work_;
    qsizetype pos_ = 0;
    qsizetype taken_ = 0;
    Unknown cr_, lf_;
    QString* text_;
    bool finalFound_ = false;
    qint32 code_ = 0;
};

// A peer that sends more than this in one reply is not answering: the reply
// fails instead of holding the connector and its memory.
bool overLong(ReplyBuffer& buffer, TcpControl& tcp)
{
    if (buffer.taken() <= MaxReplyLength)
        return false;
    logAt("detail", "Reply too long - more than " + QString::number(MaxReplyLength) + " characters");
    tcp.Close();
    return true;
}

// One look of a reader on a connected socket: what has come is taken and
// analysed; true once the final line is in or the reply is over-long.
bool takeReply(ReplyBuffer& buffer, TcpControl& tcp, bool& tooLong)
{
    buffer.append(GetTCPData(tcp));
    tooLong = overLong(buffer, tcp);
    if (!tooLong)
        buffer.analyse();
    return tooLong || buffer.finalFound();
}

// The final line found: its end is usually on its way; taken as it comes,
// at most half a second.
void restOfFinalLine(ReplyBuffer& buffer, TcpControl& tcp, const WaitClock& clock)
{
    buffer.append(GetTCPData(tcp));
    DataWait::For(clock, kRestOfFinalLineMs, [&] {
        buffer.append(GetTCPData(tcp));
        return buffer.restHasLineEnd() || tcp.State() != Connected;
    }, DataWait::ProgramStopping);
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

qint32 GetTCPResponse(TcpControl& tcp, qint32 timeoutSeconds)
{
    try {
        const WaitClock clock = WaitClock::Program();
        ReplyBuffer buffer(nullptr);
        bool disconnected = false;
        bool tooLong = false;
        DataWait::For(clock, qint64(timeoutSeconds) * 1000, [&] {
            if (tcp.State() != Connected) {
                // A reply that came just before the peer closed is still in
                // the peek text.
                disconnected = true;
                if (!tcp.PeekText.isEmpty()) {
                    buffer.replace(tcp.PeekText);
                    buffer.analyse();
                }
                return true;
            }
            return takeReply(buffer, tcp, tooLong);
        }, DataWait::ProgramStopping);
        if (tooLong)
            return 0;
        if (buffer.finalFound()) {
            if (!disconnected)
                restOfFinalLine(buffer, tcp, clock);
            logAt("detail", "Received:" + buffer.rest());
            return buffer.code();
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
        ReplyBuffer buffer(&replyText);
        bool tooLong = false;
        DataWait::For(clock, qint64(timeoutSeconds) * 1000, [&] {
            return tcp.State() != Connected || takeReply(buffer, tcp, tooLong);
        }, DataWait::ProgramStopping);
        if (tooLong) {
            replyText.clear();
            return 0;
        }
        if (buffer.finalFound() && tcp.State() == Connected)
            restOfFinalLine(buffer, tcp, clock);
        const QString rest = buffer.rest();
        replyText += rest;
        if (tcp.State() == Connected) {
            if (buffer.finalFound()) {
                logAt("detail", "Received:" + rest);
                return buffer.code();
            }
            logAt("debug", "No Response");
            return -1;
        }
        if (buffer.finalFound())
            logAt("detail", "Disconnected - State: " + tcp.StateName() + "  Data: " + rest);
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
    ReplyBuffer buffer(&replyText);
    for (const QString& data : reads) {
        buffer.append(data);
        if (buffer.taken() > MaxReplyLength) {
            replyText.clear();
            return 0;
        }
        buffer.analyse();
    }
    replyText += buffer.rest();
    return buffer.finalFound() ? buffer.code() : -1;
}

}  // namespace ServerReply
