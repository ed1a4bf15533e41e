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

void logAt(const char* level, const QString& text)
{
    mdlZLErrorLogging::LogEvent(level, "monitor/disk", "general", text);
}

// The work buffer of one reply: text taken in but not yet consumed lies
// from pos on. Consumed lines are not cut off the front and every search
// for a line end goes on from where the last one stopped, so a reply costs
// time in proportion to its length, however many lines it has. Every line
// is held to its bound as it comes, the final one too, so a peer that never
// ends a line is stopped at the first character past the bound.
class ReplyBuffer {
public:
    enum class Over { None, Line, Lines, Reply };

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
        lines_ = 0;
        cr_ = lf_ = Unknown{};
    }
    bool finalFound() const { return finalFound_ && over_ == Over::None; }
    Over over() const { return over_; }
    qint32 code() const { return code_; }
    // What follows the consumed lines: the final line and what came after it.
    QString rest() const { return work_.mid(pos_); }
    bool restHasLineEnd() { return find(cr_, u'\r', pos_) >= 0 || find(lf_, u'\n', pos_) >= 0; }

    // Takes continuation lines off the front (into the reply text when
    // one is kept) until the final line is at the front, a line has not
    // ended yet, the front is no reply line at all, or a bound is passed.
    void analyse()
    {
        analyseLines();
        // The lines first: a line past its bound is the better reason.
        if (over_ == Over::None && taken_ > MaxReplyLength)
            over_ = Over::Reply;
    }

    // The log line of a reply past its bound, with the start of the
    // offending line.
    QString overLine() const
    {
        switch (over_) {
        case Over::Lines:
            return "Reply too long - more than " + QString::number(MaxReplyLines) + " lines";
        case Over::Reply:
            return "Reply too long - more than " + QString::number(MaxReplyLength) + " characters";
        default:
            return "Reply line too long - more than " + QString::number(MaxReplyLine) +
                   " characters: " + ZlText::CutForLog(work_.mid(pos_, MaxReplyLine + 1), LoggedReplyLength);
        }
    }

private:
    void analyseLines()
    {
        while (!finalFound_ && over_ == Over::None && work_.size() - pos_ > 3) {
            const QStringView head = QStringView(work_).mid(pos_, 3);
            if (head < QLatin1String("200") || head > QLatin1String("999")) {
                // Such a front never becomes a reply; what piles up behind it
                // is held to one line's bound.
                if (work_.size() - pos_ > MaxReplyLine)
                    over_ = Over::Line;
                return;
            }
            if (work_.at(pos_ + 3) != u'-') {
                finalFound_ = true;
                code_ = codeOf(head);
                break;
            }
            if (!lineWithinBound())
                return;
            const qsizetype end = lineEnd();
            if (end == 0)
                return;
            if (++lines_ >= MaxReplyLines) {
                over_ = Over::Lines;
                return;
            }
            // The debug line only when the level keeps it: a reply of many
            // lines would otherwise run the log call for each.
            if (ctx().log_level >= 3)
                logAt("debug", "Received:" + ZlText::CutForLog(work_.mid(pos_, end - pos_), LoggedReplyLength));
            if (text_)
                text_->append(QStringView(work_).mid(pos_, end - pos_));
            pos_ = end;
        }
        if (finalFound_ && over_ == Over::None)
            lineWithinBound();
    }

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

    // The line at pos, up to its nearest CR or LF (or all that came when
    // neither has), within its bound; marks the buffer over when not.
    bool lineWithinBound()
    {
        const qsizetype cr = find(cr_, u'\r', pos_);
        const qsizetype lf = find(lf_, u'\n', pos_);
        const qsizetype end = cr < 0 ? lf : lf < 0 ? cr : qMin(cr, lf);
        if ((end < 0 ? work_.size() : end) - pos_ <= MaxReplyLine)
            return true;
        over_ = Over::Line;
        return false;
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
    qsizetype lines_ = 0;
    Unknown cr_, lf_;
    QString* text_;
    bool finalFound_ = false;
    Over over_ = Over::None;
    qint32 code_ = 0;
};

// A peer past a bound is not answering: the reply fails instead of holding
// the connector and its memory, and the connection goes, so nothing more
// of it is read.
bool overLong(ReplyBuffer& buffer, TcpControl& tcp)
{
    if (buffer.over() == ReplyBuffer::Over::None)
        return false;
    logAt("detail", buffer.overLine());
    tcp.Close();
    return true;
}

// One look of a reader on a connected socket: what has come is taken and
// analysed; true once the final line is in or a bound is passed.
bool takeReply(ReplyBuffer& buffer, TcpControl& tcp, bool& tooLong)
{
    buffer.append(GetTCPData(tcp));
    buffer.analyse();
    tooLong = overLong(buffer, tcp);
    return tooLong || buffer.finalFound();
}

// The final line found: its end is usually on its way; taken as it comes,
// at most half a second, and no further than the line's bound.
bool restOfFinalLine(ReplyBuffer& buffer, TcpControl& tcp, const WaitClock& clock)
{
    bool tooLong = false;
    DataWait::For(clock, kRestOfFinalLineMs, [&] {
        buffer.append(GetTCPData(tcp));
        buffer.analyse();
        tooLong = overLong(buffer, tcp);
        return tooLong || buffer.restHasLineEnd() || tcp.State() != Connected;
    }, DataWait::ProgramStopping);
    return !tooLong;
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
                    tooLong = overLong(buffer, tcp);
                }
                return true;
            }
            return takeReply(buffer, tcp, tooLong);
        }, DataWait::ProgramStopping);
        if (tooLong)
            return 0;
        if (buffer.finalFound()) {
            if (!disconnected && !restOfFinalLine(buffer, tcp, clock))
                return 0;
            logAt("detail", "Received:" + ZlText::CutForLog(buffer.rest(), LoggedReplyLength));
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
        if (buffer.finalFound() && tcp.State() == Connected && !restOfFinalLine(buffer, tcp, clock)) {
            replyText.clear();
            return 0;
        }
        const QString rest = buffer.rest();
        replyText += rest;
        const QString logged = ZlText::CutForLog(rest, LoggedReplyLength);
        if (tcp.State() == Connected) {
            if (buffer.finalFound()) {
                logAt("detail", "Received:" + logged);
                return buffer.code();
            }
            logAt("debug", "No Response");
            return -1;
        }
        if (buffer.finalFound())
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
    ReplyBuffer buffer(&replyText);
    for (const QString& data : reads) {
        buffer.append(data);
        buffer.analyse();
        if (buffer.over() != ReplyBuffer::Over::None) {
            replyText.clear();
            return 0;
        }
    }
    replyText += buffer.rest();
    return buffer.finalFound() ? buffer.code() : -1;
}

}  // namespace ServerReply
