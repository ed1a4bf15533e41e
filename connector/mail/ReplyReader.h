// The one reading of a line protocol server's reply (SMTP, SNPP) under one
// set of bounds, for every client road: the connector's plain reader, the
// mail kit, the mail server's delivery. Text goes in as it arrives; a line
// ends at its LF (a CR right before it belongs to the line end, a bare CR
// anywhere else is a character of the line). A road's own rule says what a
// line is (a continuation, the final line and its code, a line to skip);
// the reader splits, measures and counts. A peer past a bound is no answer:
// the reader stops at the first character past it and says which bound in a
// log line of readable length. It never raises.
#pragma once

#include <QString>
#include <QStringView>

#include <functional>

namespace ServerReply {

// The bounds of one reply. A reply line may hold 512 octets (RFC 5321);
// one four times as long is no answer any more, and neither is a reply of
// more lines than any server's list of extensions or more characters in
// all. Each road also holds the reply to its time.
constexpr qsizetype MaxReplyLine = 2048;      // characters before the line end
constexpr qsizetype MaxReplyLines = 1000;     // lines of one reply, the final one too
constexpr qsizetype MaxReplyLength = 1024 * 1024;  // characters taken for one reply
// What a log line shows of a peer's reply line: a lawful one (512 octets
// with its line end) whole, anything longer cut.
constexpr int LoggedReplyLength = 512;

// What a road makes of the line at the front of a reply: Wait (it cannot
// tell yet, more must come), Foreign (no reply line; the reader waits, and
// what piles up is held to one line's bound), Continuation (any line before
// the final one, taken off once ended), Final (code set; the reply is
// complete).
enum class LineKind { Wait, Foreign, Continuation, Final };
struct LineVerdict {
    LineKind kind = LineKind::Wait;
    qint32 code = 0;
};
// line: the front line with its line end when ended is true, else all of it
// that has come.
using LineRule = std::function<LineVerdict(QStringView line, bool ended)>;

class ReplyReader {
public:
    enum class Over { None, Line, Lines, Reply };

    explicit ReplyReader(LineRule rule) : rule_(std::move(rule)) {}

    // Text as it came from the peer.
    void Append(QStringView data);
    // Starts over on data (a copy of all that came, as a peek buffer keeps it).
    void Restart(QStringView data);

    // Takes the ended continuation lines off the front, each
    // handed to taken (with its line end), until the final line is at the
    // front, more must come, or a bound is passed. True when the reply is
    // complete or over.
    bool Analyse(const std::function<void(QStringView line)>& taken = {});

    bool FinalFound() const { return final_ && over_ == Over::None; }
    // The final line's LF has come.
    bool FinalEnded();
    qint32 Code() const { return code_; }
    Over over() const { return over_; }
    // The log line of a reply past its bound, with the start of the
    // offending line when a line was too long.
    QString OverLine() const;

    // What follows the taken lines: the final line and all after it.
    QString Rest() const { return work_.mid(pos_); }
    // The final line through its line end (all of it that came when its LF
    // has not), and what came after that end.
    QString FinalLine();
    QString AfterFinal();
    // Characters held now; never much more than MaxReplyLength.
    qsizetype Held() const { return work_.size(); }
    qsizetype Lines() const { return lines_; }

private:
    qsizetype lfFrom(qsizetype from);
    qsizetype frontEnd();
    qsizetype frontLength(qsizetype end) const;

    LineRule rule_;
    QString work_;
    qsizetype pos_ = 0;
    qsizetype taken_ = 0;
    qsizetype lines_ = 0;
    // The next LF at or after pos_ (-1: none up to searched_), so that every
    // search goes on from where the last one stopped.
    qsizetype lf_ = -1;
    qsizetype searched_ = 0;
    bool final_ = false;
    Over over_ = Over::None;
    qint32 code_ = 0;
};

}  // namespace ServerReply
