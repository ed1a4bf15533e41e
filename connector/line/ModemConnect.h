// The modem side of a connection on the connector's COM port: port set-up (open with RTS and DTR
// up), the direct line, the reset loop, the init strings (detected and stored when "(auto)"), the
// dial and the wait for the connection; and the hang-up, which closes the port only when the modem
// never confirms. A profile holds what differs between dialogues (TAP, UCP, raw serial, tones). A
// port that does not open is silent for TAP and a logged "not connected" for the others; a dial
// string holding a line end is refused.
#pragma once

#include <QString>

#include <functional>

class LineLink;
class ModemLine;

// What differs between the dialogues that share the modem connection.
struct ModemProfile {
    QString ResetAttempt = QStringLiteral("Attempting to reset modem");
    QString ResetDone = QStringLiteral("Modem reset");
    QString ResetUnable = QStringLiteral("Unable to reset modem");  // empty: no line
    bool IgnoreCdLine = true;         // "Ignoring CD" / "Not Ignoring CD" before the wait
    bool InterCommandDelay = true;    // the template's InterCommandDelay is honoured
    // The 0.5 s pause before "Hanging up modem" and those around raising DTR.
    bool HangupPauses = true;
    // A port that does not open logs "Unable to open COM<n> - port in use or
    // doesn't exist" and ends the set-up not connected (no resets, and a
    // direct line is not taken as connected).
    bool OpenFailureLine = false;
    qint32 HangupTries = 0;           // 0: the settings' count
    QString EmptySettings;            // the settings text when the carrier has none

    static ModemProfile Tap() { return {}; }
    static ModemProfile Ucp();
    static ModemProfile Serial();
    static ModemProfile Tone();
};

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
    explicit ModemConnection(ModemLine& line, ModemProfile profile = ModemProfile::Tap());
    const ModemProfile& Profile() const { return profile_; }

    // Store a detected init string in place of "(auto)" (the empty text too).
    std::function<void(const QString&)> StoreConnectorInitString;
    std::function<void(const QString&)> StoreCarrierInitString;

    // From "Setting communication parameters (" to the connection: true when
    // the call connected (or the line is direct). Detected init strings are
    // written back into settings.
    bool SetUp(ModemSetUpSettings& settings);
    // "Hanging up modem" and up to HangupTries attempts; nothing on a direct line.
    void HangUp(const ModemSetUpSettings& settings);
    // The reset attempts (up to ModemResetTries) and, after the first
    // answered one, the init strings; true when a reset was answered.
    bool ResetAndInit(ModemSetUpSettings& settings);
    // The line "Unable to open COM<n> - ..." when the profile has it and the
    // port is closed; true when it is closed.
    bool OpenFailed();
    // A dial string part that would end the dial command early (CR or LF):
    // what follows would run as commands of its own.
    static bool DialTextSafe(const QString& text);

    // The steps of the set-up that other modem dialogues share.
    // "Setting communication parameters (", the port change (the old port
    // closed), the open with RTS then DTR raised, and a change of settings
    // on a port that stayed open. A port that does not open is noted on the
    // line (ModemLine::OpenFailed); the caller decides what follows.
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
    ModemProfile profile_;
    bool dial(const ModemSetUpSettings& s);
    qint64 delay(const ModemSetUpSettings& s) const { return profile_.InterCommandDelay ? s.InterCommandDelay : -1; }
    QString settingsText(const ModemSetUpSettings& s) const;
};
