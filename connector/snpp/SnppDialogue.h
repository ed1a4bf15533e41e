// The SNPP client dialogue (RFC 1861 subset) over the connector's socket:
// connect with the fixed 15 s wait and read the 220 greeting, LOGI when the
// carrier has credentials (always sent masked), one packet as PAGE, DATA or
// MESS, SEND, with the reply classes that set the message flags, RESE,
// QUIT and close. Nothing raises; refusals show in the results and flags.
#pragma once

#include <QString>

class TcpControl;
struct TemplateSettings;

// The per-packet verdict the outcome reads.
struct SnppFlags {
    bool MessageAccepted = false;
    bool PermanentFailure = false;
    bool RetryFlag = false;
    qint32 LastResult = 0;
};

class SnppDialogue {
public:
    SnppDialogue(TcpControl& tcp, const TemplateSettings& settings) : tcp_(tcp), settings_(settings) {}

    QString Host;      // the carrier's phone_number, used whole
    QString PortText;  // the carrier's modem_settings
    QString Username;
    QString Password;
    // Folder a message file must lie under (the ASCII interface's folder).
    QString MessageFileFolder;
    // Half-seconds of the connect wait (30: 15 s).
    qint32 ConnectSteps = 30;
    // The message file whose contents the last packet sent ("" when the
    // packet was its own text); the caller logs and moves it.
    QString MessageFile;
    // Packets begun on the current connection.
    qint32 MessagesSinceConnect = 0;

    // Connection and greeting; false after "Unable to connect to carrier"
    // or "SNPP not present on host" (the socket is left for Close).
    bool Connect(SnppFlags& flags);
    // LOGI when there is a login text; true when accepted or not needed.
    bool Login(SnppFlags& flags);
    // The connection's packet limit (0: none) is reached.
    bool LimitReached(qint32 messageLimit) const;
    // One packet to pagerId: PAGE, DATA with the text (or MESS), SEND. A
    // MESS line is stored back into packetText. Counts the packet.
    void SendPacket(const QString& pagerId, QString& packetText, int index, int count, SnppFlags& flags);
    void Reset(SnppFlags& flags);
    // QUIT unless the last reply showed no reply or a lost connection.
    void Quit(SnppFlags& flags);
    // Closes the socket and logs "Disconnected from server".
    void Close();

private:
    void command(const QString& line, bool mask = false);
    qint32 reply(SnppFlags& flags, qint32 timeoutSeconds);
    bool messageFileText(const QString& stuffed, QString& text);

    TcpControl& tcp_;
    const TemplateSettings& settings_;
};
