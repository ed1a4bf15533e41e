// frmDial::SendSerial: the delivery run of "ser" carriers over the core's
// engine. A connection is the modem set-up (a direct line counts as made once
// its port is open); a transmission writes the prepared text raw to the port,
// whole or in pause pieces, each awaiting the device's answer, which the
// response kit judges and keeps (file, post-processing, response row); the
// end is the hang-up. On a dialled line a text that holds the modem's escape
// sequence is never written: the rest of it would run as modem commands.
#include "connector/core/DeliveryRun.h"
#include "connector/core/Dialer1Line.h"
#include "connector/core/ModemRunSetUp.h"
#include "connector/core/PausePieces.h"
#include "connector/core/ResponseKit.h"
#include "connector/core/frmDial.h"
#include "connector/line/ModemConnect.h"
#include "connector/line/ModemLine.h"
#include "connector/ucp/UcpDelivery.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/text/Cp1252.h"

#include <QCoreApplication>

namespace {

void detail(const QString& t) { mdlZLErrorLogging::LogEvent("detail", "monitor/disk", "general", t); }

const QString kModemEscape = QStringLiteral("+++");

class RawSerialRun : public DeliveryRun {
public:
    explicit RawSerialRun(frmDial& form) : DeliveryRun(form, "SendSerial"), line(form.OpenPort, form.PortOpen), modem(line, ModemProfile::Serial())
    {
        variance.cutToMaxChars = true;      // the stored text is cut, not the formatted one
        variance.cutToRecipient = false;
        variance.disconnectedLine = false;  // the hang-up logs its own lines
        variance.missingRecipientMsgLine = true;
        line.PortSettings = form.PortSettings;
        ModemRunSetUp::StoreDetectedInitStrings(modem, form, procedure);
    }
    ~RawSerialRun() override { f.PortSettings = line.PortSettings; }

    bool connect() override
    {
        if (first_) {
            detail(QStringLiteral("Connect using RawSerial protocol"));
            QCoreApplication::processEvents();
            first_ = false;
        }
        settings_ = ModemRunSetUp::Settings(f, RunStartTs);
        // A port that does not open is no connection, on a direct line too:
        // every message would count as written while nothing was.
        if (!modem.SetUp(settings_)) {
            detail(QStringLiteral("Unable to connect"));
            return false;
        }
        detail(QStringLiteral("Connected to carrier"));
        return true;
    }

    Transmit transmit(const QString&, const QString& body) override
    {
        if (!settings_.Direct && holdsModemEscape(body)) {
            detail(QStringLiteral("Message holds the modem escape sequence"));
            Transcript = QString();
            return Transmit::Permanent;
        }
        const ResponseKit::ResponseKeys& keys = ResponseKit::RawSerialKeys;
        const qint32 successCount = ResponseKit::SetResponseTriggers(line.Triggers, Merged, keys);
        const bool texts = ResponseKit::ResponseTextsSet(Merged, keys);
        const float wait = float(Merged.RawSerialResponseTimeout.Value);
        QString sent;
        qint32 result = 0;
        line.MaskSentText = true;
        const bool written = SendPausePieces(
            body, Merged,
            [&](const QString& piece) {
                sent += piece;
                line.SendToModem(Cp1252::fromUnicode(piece), true, false);
                return !line.WriteFailed;
            },
            [this](double seconds) { line.Clock.pause(seconds); },
            // Every piece is answered; the last answer decides.
            [&] { result = line.WaitForData(wait, true, !texts); });
        line.MaskSentText = false;  // the hang-up's commands are no message text
        Transcript = sent;
        ResponseKit::Verdict verdict = ResponseKit::StreamVerdict(Merged, successCount, result, keys);
        if (!written) {
            // What did not reach the device is not delivered, whatever came.
            detail(QStringLiteral("Unable to write to port"));
            verdict = {};
        }
        KeepStreamAnswer(line.ReceiveBuffer, verdict.success);
        QCoreApplication::processEvents();
        if (verdict.success) {
            detail(QStringLiteral("Message sent"));
            return Transmit::Accepted;
        }
        return verdict.permanent ? Transmit::Permanent : Transmit::Failed;
    }

    void disconnect() override
    {
        modem.HangUp(settings_);
        QCoreApplication::processEvents();
    }

    QString failureText() const override { return QString(); }

private:
    ModemLine line;
    ModemConnection modem;
    ModemSetUpSettings settings_;
    bool first_ = true;

    // The escape counts whole or across pause pieces, which reach the modem
    // joined when the pause is shorter than its guard time.
    bool holdsModemEscape(const QString& text) const
    {
        if (text.contains(kModemEscape))
            return true;
        if (!Merged.PauseChar.Set || Merged.PauseChar.Value.isEmpty())
            return false;
        return QString(text).remove(Merged.PauseChar.Value).contains(kModemEscape);
    }
};

}  // namespace

void frmDial::SendSerial()
{
    Dialer1Line lineGuard(*this, "SendSerial");
    if (lineGuard.Refused())
        return;
    RawSerialRun run(*this);
    run.Run();
}
