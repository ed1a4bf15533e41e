// The network line of the TAP dialogue over the connector's socket control:
// SendToModem is SendTCPData, WaitForData is WaitForTcpData with the line's
// telnet flag, over the same trigger list and ReceiveBuffer as the modem
// line; with the telnet option negotiation and the cleaning of commands from
// the buffer. Nothing raises: a lost connection logs "Unable to send,
// connection lost" and a wait on a socket that cannot be read ends with 0.
#pragma once

#include "connector/line/LineLink.h"

class TcpControl;

class TcpLine : public LineLink {
public:
    explicit TcpLine(TcpControl& control);

    TcpControl& TCPControl;
    // The template's UseTelnet: passed to every wait of the dialogue.
    bool UsingTelnet = false;
    // Data bytes 255 go out doubled (a telnet session past its negotiation).
    bool DoubleIac = false;
    // The last SendToModem could not write (connection lost, write refused).
    bool SendFailed = false;

    void SendToModem(const QByteArray& DataString, bool ClearBuffer, bool Mask) override;
    qint32 WaitForData(float Wait, bool GetDataAfter, bool WaitForAnything) override
    {
        return WaitForTcpData(Wait, GetDataAfter, WaitForAnything, UsingTelnet);
    }
    qint32 WaitForTcpData(float Wait, bool GetDataAfter, bool WaitForAnything, bool usingTelnet);

    // The fixed replies of the negotiation: WONT terminal type, speed,
    // X display and environment, WILL echo; then DO suppress-go-ahead, WONT
    // window size, DONT status, WONT flow control.
    static QByteArray FirstTelnetReply();
    static QByteArray SecondTelnetReply();
    // Logs "Negotiating telnet options", answers the host with the two
    // replies whatever it offered, and cleans the buffer of its commands.
    void NegotiateTelnet(qint64 interCommandDelay);
    // Drops everything up to and including the last command (three bytes,
    // two for the commands 240-249 without an option); a command cut off at
    // the end leaves the buffer empty.
    static void CleanTelnetCommands(QByteArray& buffer);
private:
    QByteArray takeWaiting();
    QByteArray takeInput() override { return takeWaiting(); }
    bool lineGone() const override;
    LineWaitOptions answerOptions() const override
    {
        LineWaitOptions o;
        o.Telnet = UsingTelnet;
        o.EndOnClose = true;
        return o;
    }
};
