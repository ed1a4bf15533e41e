// A scripted SSH client for the shell dialogues in virtual time: the test
// sets what each request answers, what the far shell prints and when (or in
// answer to what was sent), and reads back the journal of requests. Its
// clock is the line's: pauses and polls advance virtual time, so a wait of
// many seconds costs nothing real. Written from the client's contract
// (poll waits at most its time, a read returns only new text).
#pragma once

#include "connector/line/LineLink.h"
#include "connector/line/SshClient.h"

#include <QList>
#include <QPair>
#include <QStringList>

#include <algorithm>
#include <functional>

class ScriptedSshClient : public SshClient {
public:
    // Results of the opening's requests.
    qint32 connectResult = 1;
    QString connectProblem;
    qint32 authResult = 1;
    qint32 channelResult = 0;
    qint32 shellResult = 1;
    // State of the far end.
    bool connected = false;
    bool channelOpen = false;
    bool sendFails = false;
    qint64 closeAtMs = -1;  // the channel closes at this virtual time
    qint64 nowMs = 0;
    QByteArray waiting;                       // arrived, not yet read
    QList<QPair<qint64, QByteArray>> timed;   // arrives at the virtual time
    QByteArray sent;                          // everything written
    QList<QByteArray> writes;
    QStringList journal;                      // the requests, in order
    QString lastHost, lastUser, lastPassword;
    qint32 lastPort = 0;
    // Answers a write: what the shell prints after `delay` seconds.
    std::function<QByteArray(const QByteArray&)> answer;
    double answerDelay = 0;
    // When set, a shell that never stops: every poll brings this much more.
    QByteArray flood;
    // Called after every write (a test may drop the connection there).
    std::function<void(const QByteArray&)> onWrite;

    void arriveAfter(double seconds, const QByteArray& bytes) { timed.append({nowMs + qint64(seconds * 1000), bytes}); }
    void advance(qint64 ms)
    {
        nowMs += ms;
        if (closeAtMs >= 0 && nowMs >= closeAtMs) {
            channelOpen = false;
            closeAtMs = -1;
        }
        for (qsizetype i = 0; i < timed.size();) {
            if (timed[i].first <= nowMs) {
                waiting += timed[i].second;
                timed.removeAt(i);
            } else {
                ++i;
            }
        }
    }
    LineClock clock()
    {
        LineClock c;
        c.nowMs = [this] { return nowMs; };
        c.pause = [this](double s) { advance(qint64(s * 1000.0 + 0.5)); };
        return c;
    }

    qint32 Connect(const QString& host, qint32 port) override
    {
        journal << QStringLiteral("connect %1:%2").arg(host).arg(port);
        lastHost = host;
        lastPort = port;
        ConnectProblem = connectResult == 1 ? QString() : connectProblem;
        connected = connectResult == 1;
        return connectResult;
    }
    void SetIdleTimeoutMs(qint32 ms) override { journal << QStringLiteral("timeout %1").arg(ms); }
    void SetOption(qint32 v) override { journal << QStringLiteral("option %1").arg(v); }
    qint32 AuthenticatePw(const QString& user, const QString& password) override
    {
        journal << QStringLiteral("auth ") + user;
        lastUser = user;
        lastPassword = password;
        return authResult;
    }
    qint32 OpenSessionChannel() override
    {
        journal << QStringLiteral("channel");
        channelOpen = channelResult >= 0;
        return channelResult;
    }
    qint32 SendReqPty(qint32 ch, const QString& type, qint32 w, qint32 h, qint32 wp, qint32 hp) override
    {
        journal << QStringLiteral("pty %1 %2 %3x%4 %5x%6").arg(ch).arg(type).arg(w).arg(h).arg(wp).arg(hp);
        return 1;
    }
    qint32 SendReqShell(qint32 ch) override
    {
        journal << QStringLiteral("shell %1").arg(ch);
        return shellResult;
    }
    qint32 ChannelSendString(qint32, const QByteArray& text) override
    {
        if (sendFails || !channelOpen)
            return -1;
        sent += text;
        writes << text;
        if (answer) {
            const QByteArray a = answer(text);
            if (!a.isEmpty())
                arriveAfter(answerDelay, a);
            advance(0);
        }
        if (onWrite)
            onWrite(text);
        return 1;
    }
    qint32 ChannelPoll(qint32, qint32 ms) override
    {
        ++polls;
        if (!flood.isEmpty() && channelOpen) {
            advance(1);
            waiting += flood;
        }
        if (!waiting.isEmpty() && channelOpen)
            return qint32(waiting.size());
        // Time passes until the next text comes, at most ms.
        qint64 next = nowMs + ms;
        for (const auto& t : timed)
            next = std::min(next, std::max(nowMs, t.first));
        advance(next - nowMs);
        return channelOpen ? qint32(waiting.size()) : 0;
    }
    QByteArray ChannelRead(qint32) override
    {
        QByteArray out;
        out.swap(waiting);
        return channelOpen ? out : QByteArray();
    }
    qint32 ChannelIsOpen(qint32) override { return channelOpen ? 1 : 0; }
    qint32 IsConnected() override { return connected ? 1 : 0; }
    qint32 ChannelSendEof(qint32 ch) override
    {
        journal << QStringLiteral("eof %1").arg(ch);
        return 1;
    }
    qint32 ChannelSendClose(qint32 ch) override
    {
        journal << QStringLiteral("close %1").arg(ch);
        channelOpen = false;
        return 1;
    }
    void Disconnect() override
    {
        journal << QStringLiteral("disconnect");
        connected = false;
        channelOpen = false;
    }
    int polls = 0;
};
