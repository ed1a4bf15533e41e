// The GSM delivery run over the core's engine, shared by the serial, TCP and SSH senders: a
// connection is the line's set-up, its console login and the modem's preparation; a transmission
// is one message's packets through the modem dialogue, message_limit counted in packets with its
// reconnect inside the message; "SendATCommand" rows from station 0 go to the modem as commands.
// The senders supply the line, its set-up and release, and the read after a raw command piece.
#pragma once

#include "connector/core/DeliveryRun.h"
#include "connector/gsm/GsmModemDialogue.h"
#include "connector/gsm/GsmRawCommand.h"

#include <QStringList>

class LineLink;

class GsmRun : public DeliveryRun {
public:
    GsmRun(frmDial& form, const char* procedureName, LineLink& line);

    bool connect() override;
    Transmit transmit(const QString& subject, const QString& body) override;
    void disconnect() override { releaseLine(); }
    const WaitClock* lineClock() const override;
    bool senderCommand() override;
    QString failureText() const override { return QString(); }

    // The keys discovery learns into the connector's template.
    static const QStringList& LearnedKeys();

protected:
    virtual void banner() = 0;
    // The port or socket and the console login: true when the line is there.
    virtual bool connectLine() = 0;
    virtual void releaseLine() = 0;
    // The line's own handling of "(auto)" init strings.
    virtual void prepareInitStrings(GsmPreparation& p) = 0;
    virtual void rawReadBack(LineLink& line) = 0;
    // The line's own variance of a raw command (its reads, the marker's
    // letter case, the notice's text).
    virtual void rawCommandSettings(GsmRawSettings&) {}
    // The line can be written (a socket that is still connected).
    virtual bool linkUp() const { return true; }

    GsmLogin login() const;
    static qint64 delayOf(const TemplateNumber& v) { return v.Set ? qint64(v.Value) : -1; }

    LineLink& line_;
    GsmModemDialogue modem;

private:
    bool first_ = true;
    bool discover_ = false;
    bool resume_ = false;      // the packet in work waits for the reconnect
    qint32 onConnection_ = 0;  // packets begun on this connection
    QStringList packets_;
    qsizetype index_ = 0;
    QString number_;
    QString sentText_;

    void saveLearnedKeys();
    // The raw command's success: lines, row, carrier, file, notice; the
    // SUCCESSFUL line masked when maskLine.
    void rawSuccess(const QString& noticeText, bool maskLine);
};
