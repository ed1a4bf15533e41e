// The fax service's server object (IFaxServer) over HylaFAX: Connect opens a
// session of HylaFAX's client protocol (FTP-like, RFC 959 replies) with the
// hfaxd of a server name ("host" or "host:port", port 4559 by default; an
// IPv6 address in brackets) and logs in as this process's account;
// Disconnect ends it. The document object (FaxDocument) submits its jobs
// through the open session. Connect raises ZlError (FaxServer::Unavailable)
// when the server cannot be reached or refuses the session; a command of a
// connected session that fails raises ZlError with the server's answer;
// Disconnect never fails.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QTcpSocket>

#include <functional>
#include <memory>

class FaxServer {
public:
    FaxServer();
    ~FaxServer();

    // The error number of a server that cannot be reached or that refuses
    // the session: the one the fax service gives for a server it cannot
    // reach (RPC server unavailable).
    static constexpr qint32 Unavailable = -2147023174;
    static constexpr quint16 DefaultPort = 4559;

    // The line bound of the protocol's replies (512 octets) with a margin.
    static constexpr qsizetype AnswerLineLimit = 2048;

    struct Waits {
        qint64 AnswerMs = 30000;       // the connection, each answer, a data transfer
        qint64 SubmissionMs = 180000;  // everything from Connect to the last answer
    };
    // What a new object starts with (a test shortens them).
    static Waits& DefaultWaits();
    Waits Limits = DefaultWaits();
    // What one wait of the session may take now: Limits.AnswerMs, cut at the
    // submission's deadline (0 once it has passed).
    qint64 WaitMs() const;
    // The account the session logs in as: this process's user.
    QString UserName;

    void Connect(const QString& serverName);
    void Disconnect();
    bool Connected() const;

    // For the document object: one command and its final answer (code and
    // text of its last line; -1 when none came in time). A command that
    // would carry a line break raises ZlError and is not sent.
    qint32 Command(const QString& line, QString* text = nullptr);
    // The data connection of a transfer: from "227 ... (h1,h2,h3,h4,p1,p2)"
    // the port, to the address the session is connected to (never the one
    // the answer names). Null when it does not open.
    std::unique_ptr<QTcpSocket> OpenDataConnection(const QString& passiveAnswer);
    // Reads the final answer of a command already sent. An answer line over
    // AnswerLineLimit, or the submission's deadline, ends the session: -1,
    // with the reason as the text.
    qint32 Reply(QString* text = nullptr);

    // "host" and port of a server name; false when it names none.
    static bool SplitServerName(const QString& serverName, QString& host, quint16& port);
    // What the session reads of the server's answers: whether a line ends
    // an answer ("NNN " or "NNN" alone; "NNN-" lines continue it) and the
    // data port of a "227" answer (0 when it names none).
    static bool FinalLine(const QByteArray& line);
    static quint16 PassivePort(const QString& answer);

private:
    [[noreturn]] void unavailable(const QString& why);
    bool waitFor(const std::function<bool()>& done, qint64 ms);

    std::unique_ptr<QTcpSocket> socket_;
    QByteArray pending_;
    qint64 deadlineMs_ = 0;  // on the wait clock; 0 when no submission runs
    QString host_;
};
