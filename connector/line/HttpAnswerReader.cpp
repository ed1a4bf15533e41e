#include "connector/line/HttpAnswerReader.h"

#include <algorithm>

namespace {

bool allOf(const QByteArray& text, bool (*accept)(char))
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), accept);
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The one length all Content-Length values name, -1 when none, -2 when
// they are no length or disagree.
qint64 contentLength(const QList<QPair<QByteArray, QByteArray>>& headers)
{
    qint64 length = -1;
    for (const auto& h : headers) {
        if (h.first.compare("content-length", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray& item : h.second.split(',')) {
            const QByteArray digits = item.trimmed();
            // 18 digits stay below qint64's limit.
            if (!allOf(digits, isDigit) || digits.size() > 18)
                return -2;
            const qint64 n = digits.toLongLong();
            if (length >= 0 && n != length)
                return -2;
            length = n;
        }
    }
    return length;
}

}  // namespace

QByteArray HttpAnswerReader::header(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

void HttpAnswerReader::feed(const QByteArray& bytes)
{
    if (done() || failed())
        return;
    pending_ += bytes;
    while (!done() && !failed() && step()) {
    }
    if (done())
        pending_.clear();
}

void HttpAnswerReader::closed()
{
    if (state_ == State::CloseBody)
        state_ = State::Done;
    else if (state_ == State::StatusLine && headBytes_ == 0 && pending_.isEmpty())
        fail(QStringLiteral("Connection closed"));
    else if (!done() && !failed())
        fail(QStringLiteral("Connection closed before the whole answer came"));
}

void HttpAnswerReader::fail(const QString& why)
{
    state_ = State::Failed;
    error_ = why;
    pending_.clear();
    scanned_ = 0;
}

// Cuts the next line (its CR LF or LF taken off) when it has come whole; a
// line that has already passed limit without an end fails the answer.
bool HttpAnswerReader::takeLine(qsizetype limit, QByteArray& line)
{
    // The search goes on where the last one stopped: a line that comes a
    // byte at a time is scanned once.
    const qsizetype end = pending_.indexOf('\n', scanned_);
    scanned_ = end < 0 ? pending_.size() : 0;
    if ((end < 0 && pending_.size() > limit) || end + 1 > limit) {
        if (state_ == State::ChunkSize)
            fail(QStringLiteral("The answer's chunk size line is over %1 bytes").arg(ChunkLineLimit));
        else if (state_ == State::ChunkEnd)
            fail(QStringLiteral("The answer's chunk has no end"));
        else
            fail(QStringLiteral("Answer headers over %1 bytes").arg(HeaderLimit));
        return false;
    }
    if (end < 0)
        return false;
    line = pending_.left(end);
    pending_.remove(0, end + 1);
    if (line.endsWith('\r'))
        line.chop(1);
    if (state_ == State::StatusLine || state_ == State::Headers || state_ == State::Trailers)
        headBytes_ += end + 1;
    return true;
}

bool HttpAnswerReader::step()
{
    QByteArray line;
    switch (state_) {
    case State::StatusLine:
        return takeLine(HeaderLimit - headBytes_, line) && statusLine(line);
    case State::Headers:
        return takeLine(HeaderLimit - headBytes_, line) && headerLine(line);
    case State::Trailers:
        if (!takeLine(HeaderLimit - headBytes_, line))
            return false;
        if (line.isEmpty())
            state_ = State::Done;
        return true;
    case State::ChunkSize:
        return takeLine(ChunkLineLimit, line) && chunkSize(line);
    case State::ChunkEnd:
        if (!takeLine(2, line))
            return false;
        if (!line.isEmpty())
            fail(QStringLiteral("The answer's chunk has no end"));
        state_ = failed() ? state_ : State::ChunkSize;
        return true;
    case State::LengthBody:
    case State::ChunkData:
    case State::CloseBody: {
        if (pending_.isEmpty())
            return false;
        const qint64 most = state_ == State::CloseBody ? pending_.size() : std::min<qint64>(remaining_, pending_.size());
        takeBody(most);
        if (done() || state_ == State::CloseBody)
            return true;
        remaining_ -= most;
        if (remaining_ == 0)
            state_ = state_ == State::LengthBody ? State::Done : State::ChunkEnd;
        return true;
    }
    case State::Done:
    case State::Failed:
        break;
    }
    return false;
}

bool HttpAnswerReader::statusLine(const QByteArray& line)
{
    const bool valid = line.size() >= 12 && line.startsWith("HTTP/1.") && isDigit(line[7]) && line[8] == ' ' &&
                       allOf(line.mid(9, 3), isDigit) && (line.size() == 12 || line[12] == ' ');
    if (!valid) {
        fail(QStringLiteral("The answer has no HTTP status line"));
        return false;
    }
    status = line.mid(9, 3).toInt();
    reason = line.mid(13);
    state_ = State::Headers;
    return true;
}

bool HttpAnswerReader::headerLine(const QByteArray& line)
{
    if (line.isEmpty()) {
        endOfHead();
        return true;
    }
    if (line[0] == ' ' || line[0] == '\t') {
        // A folded line goes on the header before it.
        if (!headers.isEmpty())
            headers.last().second += ' ' + line.trimmed();
        return true;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon > 0)
        headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    return true;
}

void HttpAnswerReader::endOfHead()
{
    if (status >= 100 && status < 200 && status != 101) {
        // An interim answer: the real one follows.
        status = 0;
        reason.clear();
        headers.clear();
        state_ = State::StatusLine;
        return;
    }
    if (noBody_ || status < 200 || status == 204 || status == 304) {
        state_ = State::Done;
        return;
    }
    const QByteArray coding = header("transfer-encoding");
    if (!coding.isNull()) {
        const QByteArray last = coding.split(',').last().trimmed().toLower();
        state_ = last == "chunked" ? State::ChunkSize : State::CloseBody;
        return;
    }
    const qint64 length = contentLength(headers);
    if (length == -2)
        fail(QStringLiteral("The answer's Content-Length is not a length"));
    else if (length == -1)
        state_ = State::CloseBody;
    else if (length == 0)
        state_ = State::Done;
    else {
        remaining_ = length;
        state_ = State::LengthBody;
    }
}

bool HttpAnswerReader::chunkSize(const QByteArray& line)
{
    const qsizetype extension = line.indexOf(';');
    QByteArray digits = (extension < 0 ? line : line.left(extension)).trimmed();
    while (digits.size() > 1 && digits[0] == '0')
        digits.remove(0, 1);
    // 15 hex digits stay below qint64's limit.
    if (!allOf(digits, isHex) || digits.size() > 15) {
        fail(QStringLiteral("The answer has a chunk size that is no length"));
        return false;
    }
    remaining_ = digits.toLongLong(nullptr, 16);
    state_ = remaining_ == 0 ? State::Trailers : State::ChunkData;
    return true;
}

void HttpAnswerReader::takeBody(qint64 most)
{
    const qint64 room = bodyLimit_ - body.size();
    if (most > room) {
        body += pending_.left(room);
        bodyCut = true;
        state_ = State::Done;
        return;
    }
    body += pending_.left(most);
    pending_.remove(0, most);
    scanned_ = 0;
}
