// An in-process POP3 server (RFC 1939 with UIDL, RFC 5034's AUTH with the
// XOAUTH2 bearer form) behind the collection's PopLine: one account, its
// messages with their UIDs, deletions that take effect only at QUIT, and
// the faults a remote server can show: silence or a dropped line in the
// middle of a message, a greeting of its own, and a flood of listing lines
// after the messages' own, made one at a time as the client reads them, or
// a listing cut short: the line dropped, silence, or the service's stop
// after some of its lines. It records every command it was sent.
#pragma once

#include "servers/mail/MailServerState.h"
#include "servers/mail/PopCollection.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

class Pop3Double : public PopCollection::PopLine {
public:
    struct Message {
        QString uid;
        QByteArray text;  // lines ended by CR LF, not yet stuffed
        bool deleted = false;
    };
    enum class Fault { None, SilentInMessage, DropInMessage };

    QString user = QStringLiteral("john");
    QString password = QStringLiteral("pw1");
    QString token;  // the one bearer token accepted; empty: no XOAUTH2
    QList<Message> messages;
    Fault fault = Fault::None;
    bool refuseConnect = false;
    QByteArray greeting = "+OK POP3 double ready";
    // Lines "n " + floodText that LIST and UIDL send after the messages'
    // own lines, before their ".".
    qsizetype floodLines = 0;
    QByteArray floodText = "flood";
    qsizetype floodTaken = 0;  // flood lines the client has read
    // A LIST or UIDL listing cut after cutAfter of its lines (0: right after
    // its "+OK"): the line dropped, the server silent from then on (it
    // answers no command more), or the service's stop set as the client
    // reads on; the rest of the listing and its "." never reach the client.
    enum class Cut { None, Drop, Silent, Stop };
    Cut listingCut = Cut::None;
    qsizetype cutAfter = 0;
    QStringList commands;      // as received

    bool Connect() override
    {
        if (refuseConnect)
            return false;
        open_ = true;
        out_ = {greeting};
        return true;
    }
    void Send(const QByteArray& line) override
    {
        if (!open_)
            return;
        commands.append(QString::fromLatin1(line));
        if (!silent_)
            answer(line);
    }
    Read Receive(QByteArray& line, int) override
    {
        if (out_.isEmpty() && cutPending_) {
            cutPending_ = false;
            if (listingCut == Cut::Drop) {
                dropped_ = true;
                open_ = false;
                undoDeletes();
            } else if (listingCut == Cut::Silent) {
                silent_ = true;
            } else {
                MailState().StopCollection = true;
                out_ = held_;  // there, but the stopping client reads no more
                return Read::TimedOut;
            }
        }
        if (!out_.isEmpty()) {
            line = out_.takeFirst();
            return Read::Line;
        }
        if (floodLeft_ > 0) {
            line = QByteArray::number(messages.size() + floodTaken + 1) + ' ' + floodText;
            ++floodTaken;
            if (--floodLeft_ == 0)
                out_ << ".";
            return Read::Line;
        }
        if (!open_ || dropped_)
            return Read::Closed;
        return Read::TimedOut;
    }
    void Close() override { open_ = false; }

    int remaining() const
    {
        int n = 0;
        for (const Message& m : messages)
            n += m.deleted ? 0 : 1;
        return n;
    }
    bool sawCommand(const QString& prefix) const
    {
        for (const QString& c : commands)
            if (c.startsWith(prefix))
                return true;
        return false;
    }

private:
    void answer(const QByteArray& line)
    {
        const qsizetype blank = line.indexOf(' ');
        const QByteArray verb = (blank < 0 ? line : line.left(blank)).toUpper();
        const QByteArray arg = blank < 0 ? QByteArray() : line.mid(blank + 1);
        if (awaitingAuthEnd_) {
            awaitingAuthEnd_ = false;
            out_ << "-ERR authentication failed";
            return;
        }
        if (verb == "USER") {
            givenUser_ = QString::fromUtf8(arg);
            out_ << "+OK";
        } else if (verb == "PASS") {
            loggedIn_ = givenUser_ == user && QString::fromUtf8(arg) == password;
            out_ << (loggedIn_ ? "+OK logged in" : "-ERR invalid login");
        } else if (verb == "AUTH" && arg.startsWith("XOAUTH2 ")) {
            const QByteArray expected =
                ("user=" + user.toUtf8() + "\x01" + "auth=Bearer " + token.toUtf8() + "\x01\x01").toBase64();
            loggedIn_ = !token.isEmpty() && arg.mid(8) == expected;
            if (loggedIn_) {
                out_ << "+OK authenticated";
            } else {
                out_ << "+ eyJzdGF0dXMiOiI0MDEifQ==";
                awaitingAuthEnd_ = true;
            }
        } else if (!loggedIn_) {
            out_ << (verb == "QUIT" ? "+OK bye" : "-ERR not logged in");
            if (verb == "QUIT")
                open_ = false;
        } else if (verb == "STAT") {
            out_ << "+OK " + QByteArray::number(remaining()) + " 100";
        } else if (verb == "LIST" || verb == "UIDL") {
            out_ << "+OK";
            for (int i = 0; i < messages.size(); ++i)
                if (!messages.at(i).deleted)
                    out_ << QByteArray::number(i + 1) + ' ' +
                                (verb == "LIST" ? QByteArray::number(messages.at(i).text.size())
                                                : messages.at(i).uid.toLatin1());
            if (floodLines > 0)
                floodLeft_ = floodLines;  // the "." comes after them
            else
                out_ << ".";
            if (listingCut != Cut::None) {
                // The "+OK" and cutAfter lines go out; what follows is held back.
                held_ = out_.mid(1 + cutAfter);
                out_ = out_.mid(0, 1 + cutAfter);
                floodLeft_ = 0;
                cutPending_ = true;
            }
        } else if (verb == "RETR" || verb == "DELE") {
            const int i = arg.toInt() - 1;
            if (i < 0 || i >= messages.size() || messages.at(i).deleted) {
                out_ << "-ERR no such message";
            } else if (verb == "DELE") {
                messages[i].deleted = true;
                pendingDeletes_.append(i);
                out_ << "+OK";
            } else {
                out_ << "+OK message follows";
                sendMessage(messages.at(i).text);
            }
        } else if (verb == "QUIT") {
            // The update state: the session's deletions become final.
            QList<Message> kept;
            for (const Message& m : std::as_const(messages))
                if (!m.deleted)
                    kept.append(m);
            messages = kept;
            pendingDeletes_.clear();
            out_ << "+OK bye";
            open_ = false;
        } else {
            out_ << "-ERR unknown command";
        }
    }
    void sendMessage(const QByteArray& text)
    {
        // Lines end at CR LF only: a bare LF stays inside its line, as a
        // careless server sends it.
        QList<QByteArray> lines;
        for (qsizetype from = 0; from < text.size();) {
            qsizetype end = text.indexOf("\r\n", from);
            if (end < 0)
                end = text.size();
            lines.append(text.mid(from, end - from));
            from = end + 2;
        }
        int sent = 0;
        for (const QByteArray& l : std::as_const(lines)) {
            if (fault != Fault::None && sent == 2) {
                if (fault == Fault::DropInMessage) {
                    dropped_ = true;
                    open_ = false;
                    undoDeletes();
                }
                return;  // silence, or the line is gone
            }
            out_ << (l.startsWith('.') ? "." + l : l);
            ++sent;
        }
        out_ << ".";
    }
    // A session that breaks off keeps every message.
    void undoDeletes()
    {
        for (int i : std::as_const(pendingDeletes_))
            messages[i].deleted = false;
        pendingDeletes_.clear();
    }

    qsizetype floodLeft_ = 0;
    bool cutPending_ = false;
    bool silent_ = false;
    QList<QByteArray> held_;
    bool open_ = false;
    bool dropped_ = false;
    bool loggedIn_ = false;
    bool awaitingAuthEnd_ = false;
    QString givenUser_;
    QList<QByteArray> out_;
    QList<int> pendingDeletes_;
};
