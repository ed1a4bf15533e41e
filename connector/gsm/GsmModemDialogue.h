// The AT dialogue with a GSM modem over any line (serial port, TCP, an SSH shell): the console
// login in front of it, the preparation (wake-up and resets, init strings, text mode configured or
// discovered), the submission of one SMS packet by the templates' forms or the first form the
// modem takes, the cancel of a text entry and the hang-up. Nothing raises: a modem that does not
// answer shows as a false result; the caller decides the outcome.
#pragma once

#include "shared/db/TemplateSettings.h"

#include <QByteArray>
#include <QString>

#include <functional>

class LineLink;

struct GsmPreparation {
    QString ModemWakeupCommand = QStringLiteral("AT\r");
    qint64 InterCommandDelay = -1;  // ms; not set when negative
    qint32 ResetAttempts = 5;
    QString ConnectorInitString;    // dialers.init_string
    QString CarrierInitString;      // carriers.init_string
    // The serial line clears an "(auto)" init string in its row (and the
    // carrier's is read back); other lines skip "(auto)" and leave it.
    std::function<void()> ClearConnectorAuto;
    std::function<QString()> ClearCarrierAuto;
    // Discovery of the text mode (no GSM key set by any template).
    bool Discover = false;
    // The connector's GsmFirstPass: no text mode was set since its start.
    bool TextModePending = true;
};

struct GsmLogin {
    QString Username;
    QString Password;
    qint64 InterCommandDelay = -1;
    // The serial console: two tries of 2 s for the login prompt (a lone CR
    // after a try without it), a pause after the prompts and, without
    // credentials, one read pass; the network console: one try of 1 s each.
    bool Serial = true;
    // The wait for whatever the console sends after the login.
    float SettleWait = 3;
};

class GsmModemDialogue {
public:
    explicit GsmModemDialogue(LineLink& line);

    // The login exchange of a console in front of the modem.
    void Login(const GsmLogin& login);

    // The preparation before a submission: true when the modem answered the
    // wake-up. Discovery writes GSMUseCmgf / GSMUseWscl into merged and
    // copies them into connectorRec.
    bool Prepare(GsmPreparation& p, TemplateSettings& merged, TemplateSettings& connectorRec);
    // The connector's init string asks for status reports (+CNMI).
    bool StatusReports = false;

    // One packet to number by the configured forms or, with discover, by
    // the first form the modem does not refuse (the learned keys go into
    // merged; an SMSM2M discovery rewrites packet). True when delivered.
    bool SubmitPacket(QString& packet, const QString& number, TemplateSettings& merged, bool discover);
    // After a failed packet: ESC CR (GSMUseCmgs on), then a second's pause.
    void CancelEntry(const TemplateSettings& merged);

    // Up to tries hang-up commands + CR; true when the modem answered.
    bool HangUp(const QString& command, qint32 tries, qint64 interCommandDelay);

    // The result of the last prompt or text-mode wait.
    qint32 LastModemResult = 0;

private:
    enum class Form { Refused, Delivered, Failed };
    LineLink& line_;
    qint64 delay_ = -1;

    void sendLine(const QByteArray& bytes, bool mask = false);
    qint32 command(const QByteArray& text, float wait);
    bool textMode(const char* command);
    Form promptForm(const char* command, QString& packet, const QString& number, TemplateSettings& merged,
                    bool discover);
    Form lineForm(const QByteArray& line, bool commandForm);
    bool answered(const QByteArray& sent, bool commandForm, float wait);
    void statusReport();
};
