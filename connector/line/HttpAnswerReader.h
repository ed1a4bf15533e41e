// Reads one HTTP/1.x answer from the bytes as they come: the status line, the header
// block (interim 1xx answers skipped), and the body framed by chunks, Content-Length
// or the close. The header block is bounded at HeaderLimit bytes in all (interim
// answers and trailers counted), a chunk size line at ChunkLineLimit, the body at
// the caller's limit (then cut, the answer still whole). A malformed or over-long
// answer fails with its reason; nothing is read past the end of the answer.
#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

class HttpAnswerReader {
public:
    static constexpr qsizetype HeaderLimit = 65536;
    static constexpr qsizetype ChunkLineLimit = 1024;

    HttpAnswerReader(bool noBody, qint64 bodyLimit) : noBody_(noBody), bodyLimit_(bodyLimit) {}

    // Takes the next bytes of the answer (those after its end are ignored).
    void feed(const QByteArray& bytes);
    // The peer closed: ends a body that runs to the close, fails the rest.
    void closed();

    bool done() const { return state_ == State::Done; }
    bool failed() const { return state_ == State::Failed; }
    QString error() const { return error_; }

    int status = 0;
    QByteArray reason;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool bodyCut = false;

    // The first value of the header name (any case), or a null array.
    QByteArray header(const QByteArray& name) const;

private:
    enum class State { StatusLine, Headers, LengthBody, CloseBody, ChunkSize, ChunkData, ChunkEnd, Trailers, Done, Failed };

    bool step();
    bool takeLine(qsizetype limit, QByteArray& line);
    bool statusLine(const QByteArray& line);
    bool headerLine(const QByteArray& line);
    void endOfHead();
    bool chunkSize(const QByteArray& line);
    void takeBody(qint64 most);
    void fail(const QString& why);

    bool noBody_;
    qint64 bodyLimit_;
    State state_ = State::StatusLine;
    QByteArray pending_;
    qsizetype scanned_ = 0;  // bytes of pending_ known to hold no line end
    qsizetype headBytes_ = 0;
    qint64 remaining_ = 0;
    QString error_;
};
