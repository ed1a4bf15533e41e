// A small SNPP server (RFC 1861 level 2 subset: LOGI, PAGE, MESS, DATA,
// SEND, RESE, QUIT) on a loopback port, served on the test's event loop. It
// records every command line, each DATA block as received (still
// dot-stuffed) and every page sent. Replies of single commands can be
// forced, and those of SEND given in turn ("<close>" closes instead of or after the reply, as in the
// scripted line server).
#pragma once

#include "support/ScriptedLineServer.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

class SnppSimulator {
public:
    struct Page {
        QString pagerId;
        QString text;
    };

    QByteArray greeting = "220 SNPP (V3) Gateway Ready\r\n";
    QString login;  // "user password" expected; empty: no login needed
    QMap<QString, QByteArray> forced;  // command word -> reply
    QByteArray sendReply = "250 Message Sent Successfully\r\n";
    // Replies of the SEND commands in turn while any are left, then sendReply;
    // a page is recorded only for a 250.
    QList<QByteArray> sendReplies;

    QStringList lines;
    QList<QByteArray> dataBlocks;
    QList<Page> pages;
    int connections = 0;

    SnppSimulator()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                ++connections;
                buffer_.clear();
                inData_ = false;
                pagerId_.clear();
                text_.clear();
                QObject::connect(s, &QTcpSocket::readyRead, [this, s] { onRead(s); });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                send(s, greeting);
            }
        });
    }
    quint16 port() const { return server_.serverPort(); }

private:
    static void send(QTcpSocket* s, const QByteArray& bytes) { SendScripted(s, bytes); }

    QByteArray answer(const QString& line)
    {
        const QString word = line.section(' ', 0, 0).toUpper();
        const QString rest = line.section(' ', 1);
        if (forced.contains(word))
            return forced.value(word);
        if (word == "LOGI")
            return (login.isEmpty() || rest == login) ? "250 Login Accepted\r\n" : "550 Error, Invalid login\r\n";
        if (word == "PAGE") {
            bool digits = !rest.isEmpty();
            for (const QChar c : rest)
                digits = digits && c.isDigit();
            if (!digits)
                return "550 Error, Invalid Pager ID\r\n";
            pagerId_ = rest;
            return "250 Pager ID Accepted\r\n";
        }
        if (word == "MESS") {
            text_ = rest;
            return "250 Message OK\r\n";
        }
        if (word == "DATA") {
            inData_ = true;
            return "354 Begin Input; End with <CRLF>'.'<CRLF>\r\n";
        }
        if (word == "SEND") {
            if (pagerId_.isEmpty() || text_.isEmpty())
                return "503 Error, Pager ID or Message Incomplete\r\n";
            const QByteArray reply = sendReplies.isEmpty() ? sendReply : sendReplies.takeFirst();
            if (reply.startsWith("250"))
                pages << Page{pagerId_, text_};
            pagerId_.clear();
            text_.clear();
            return reply;
        }
        if (word == "RESE") {
            pagerId_.clear();
            text_.clear();
            return "250 RESET OK\r\n";
        }
        if (word == "QUIT")
            return "221 OK, Goodbye\r\n<close>";
        return "500 Command Not Implemented\r\n";
    }

    void onRead(QTcpSocket* s)
    {
        buffer_ += s->readAll();
        for (;;) {
            if (inData_) {
                // The end line may follow the text directly (no CR LF of the
                // text's own before it).
                const qsizetype end = buffer_.indexOf("\r\n.\r\n");
                if (end < 0)
                    return;
                const QByteArray block = buffer_.left(end);
                buffer_.remove(0, end + 5);
                inData_ = false;
                dataBlocks << block;
                QByteArray unstuffed = block;
                unstuffed.replace("\r\n..", "\r\n.");
                if (unstuffed.startsWith(".."))
                    unstuffed.remove(0, 1);
                text_ = QString::fromLatin1(unstuffed);
                send(s, forced.value(".", "250 Message OK\r\n"));
                continue;
            }
            const qsizetype end = buffer_.indexOf("\r\n");
            if (end < 0)
                return;
            const QString line = QString::fromLatin1(buffer_.left(end));
            buffer_.remove(0, end + 2);
            lines << line;
            send(s, answer(line));
        }
    }

    QTcpServer server_;
    QByteArray buffer_;
    bool inData_ = false;
    QString pagerId_;
    QString text_;
};
