#include "connector/mail/ReplyReader.h"

#include "shared/text/ZlText.h"

namespace ServerReply {

void ReplyReader::Append(QStringView data)
{
    work_ += data;
    taken_ += data.size();
}

void ReplyReader::Restart(QStringView data)
{
    work_ = data.toString();
    pos_ = 0;
    lines_ = 0;
    lf_ = -1;
    searched_ = 0;
    final_ = false;
    code_ = 0;
}

qsizetype ReplyReader::lfFrom(qsizetype from)
{
    if (lf_ >= from)
        return lf_;
    lf_ = work_.indexOf(QChar(u'\n'), qMax(from, searched_));
    searched_ = lf_ < 0 ? work_.size() : lf_ + 1;
    return lf_;
}

// One past the front line's LF, or the end of what came when it has none.
qsizetype ReplyReader::frontEnd()
{
    const qsizetype lf = lfFrom(pos_);
    return lf < 0 ? work_.size() : lf + 1;
}

// The front line's characters before its line end: LF or CR LF, and a CR
// that is the last character so far, which may be the start of one.
qsizetype ReplyReader::frontLength(qsizetype end) const
{
    qsizetype length = end - pos_;
    if (length > 0 && work_.at(end - 1) == u'\n')
        --length;
    if (length > 0 && work_.at(pos_ + length - 1) == u'\r')
        --length;
    return length;
}

bool ReplyReader::Analyse(const std::function<void(QStringView line)>& taken)
{
    while (over_ == Over::None && pos_ < work_.size()) {
        const qsizetype end = frontEnd();
        const bool ended = work_.at(end - 1) == u'\n';
        // Every line is held to its bound as it comes, the final one too, so
        // a peer that never ends a line is stopped at the first character
        // past the bound.
        if (frontLength(end) > MaxReplyLine) {
            over_ = Over::Line;
            break;
        }
        if (final_)
            break;
        const QStringView line = QStringView(work_).mid(pos_, end - pos_);
        const LineVerdict verdict = rule_(line, ended);
        if (verdict.kind == LineKind::Final) {
            final_ = true;
            code_ = verdict.code;
            continue;  // its bound again, now as the final line
        }
        if (verdict.kind == LineKind::Foreign) {
            // Such a front never becomes a reply; what piles up behind it
            // is held to one line's bound.
            if (work_.size() - pos_ > MaxReplyLine)
                over_ = Over::Line;
            break;
        }
        if (verdict.kind == LineKind::Wait || !ended)
            break;
        // A continuation taken as the bound's last line leaves no room for
        // the final one.
        if (++lines_ >= MaxReplyLines) {
            over_ = Over::Lines;
            break;
        }
        if (taken)
            taken(line);
        pos_ = end;
    }
    // The lines first: a line past its bound is the better reason.
    if (over_ == Over::None && taken_ > MaxReplyLength)
        over_ = Over::Reply;
    return final_ || over_ != Over::None;
}

bool ReplyReader::FinalEnded() { return final_ && lfFrom(pos_) >= 0; }

QString ReplyReader::FinalLine() { return work_.mid(pos_, frontEnd() - pos_); }

QString ReplyReader::AfterFinal() { return work_.mid(frontEnd()); }

QString ReplyReader::OverLine() const
{
    switch (over_) {
    case Over::Lines:
        return "Reply too long - more than " + QString::number(MaxReplyLines) + " lines";
    case Over::Reply:
        return "Reply too long - more than " + QString::number(MaxReplyLength) + " characters";
    case Over::Line:
        return "Reply line too long - more than " + QString::number(MaxReplyLine) +
               " characters: " + ZlText::CutForLog(work_.mid(pos_, MaxReplyLine + 1), LoggedReplyLength);
    case Over::None:
        break;
    }
    return QString();
}

}  // namespace ServerReply
