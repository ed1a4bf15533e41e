// The modem side of a TAP connection: the port set-up (change of port, open
// with RTS and DTR raised, change of settings), the direct line, the reset
// loop with the wake-up command, the connector's and the carrier's init
// strings (detected and stored when "(auto)"), the dial and the wait for the
// connection; and the hang-up, which closes the port only when the modem
// never confirms. Port failures are silent: they show as unanswered resets.
#pragma once

#include <QString>

#include <functional>

class LineLink;
class ModemLine;

struct ModemSetUpSettings {
    qint16 ConnectorPort = 0;        // dialers.port
    QString ModemSettings;           // carriers.modem_settings, "1200,e,7,1"
    bool Direct = false;             // dialers.direct
    QString ConnectorInitString;     // dialers.init_string; "(auto)" detects
    QString CarrierInitString;       // carriers.init_string; "(auto)" detects
    bool Pulse = false;              // carriers.pulse
    QString DialPrefix;              // dialers.dial_prefix
    QString PhoneNumber;             // carriers.phone_number
    QString ModemWakeupCommand = QStringLiteral("AT\r");
    QString ModemHangupCommand = QStringLiteral("ATH0\r");
    bool IgnoreCD = false;
    qint64 InterCommandDelay = -1;   // ms; not set when negative
    qint32 ModemResetTries = 5;
    qint32 HangupTries = 3;
};

class ModemConnection {
public:
    explicit ModemConnection(ModemLine& line);

    // Store a detected init string in place of "(auto)" (the empty text too).
    std::function<void(const QString&)> StoreConnectorInitString;
    std::function<void(const QString&)> StoreCarrierInitString;

    // From "Setting communication parameters (" to the connection: true when
    // the call connected (or the line is direct). Detected init strings are
    // written back into settings.
    bool SetUp(ModemSetUpSettings& settings);
    // "Hanging up modem" and up to HangupTries attempts; nothing on a direct line.
    void HangUp(const ModemSetUpSettings& settings);

    // The steps of the set-up that other modem dialogues share.
    // "Setting communication parameters (", the port change (the old port
    // closed), the open with RTS then DTR raised, and a change of settings
    // on a port that stayed open. A port that does not open is silent.
    void PreparePort(const ModemSetUpSettings& settings);
    // The wake-up command a command at a time, one second apart, each piece
    // with the buffer cleared (so the answer awaited is the last one's).
    static void SendWakeup(LineLink& line, const QString& command);
    // attempt, the text + CR, then 5 s for "OK" (sent) or "ERROR" (unable);
    // true when accepted.
    static bool SendInitString(LineLink& line, const QString& text, const char* attempt, const char* sent,
                               const char* unable, qint64 delay);

private:
    ModemLine& line_;
    bool resetAndDial(ModemSetUpSettings& s);
    bool dial(const ModemSetUpSettings& s);
};
