// frmDial::SendTAP and frmDial::SendTAPIP: the delivery runs of "tap"
// carriers (a Hayes modem on a serial port) and "tip" carriers (TCP, with
// optional telnet negotiation) over the core's engine. A connection is the
// line set-up and the TAP login; a transmission is the packets and blocks of
// one message, with the carrier's message_limit counted in blocks and its
// reconnect inside the message; the end is EOT CR and the hang-up or close.
#include "connector/core/DeliveryRun.h"
#include "connector/core/ModemRunSetUp.h"
#include "connector/line/ModemConnect.h"
#include "connector/line/ModemLine.h"
#include "connector/tap/TapBlocks.h"
#include "connector/tap/TapDelivery.h"
#include "connector/tap/TapLogin.h"
#include "connector/tap/TapMessage.h"
#include "connector/tap/TapTransmit.h"
#include "connector/line/TcpConnect.h"
#include "connector/line/TcpLine.h"
#include "connector/core/Dialer1Line.h"
#include "connector/core/DispatchTable.h"
#include "connector/core/frmDial.h"
#include "connector/core/mdlDial.h"
#include "shared/text/Cp1252.h"
#include "shared/db/DBObject.h"
#include "shared/log/ErrorGuard.h"
#include "shared/db/mdlDatabase.h"
#include "shared/db/mdlDatabaseTemplates.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QCoreApplication>

namespace {

void detail(const QString& t) { mdlZLErrorLogging::LogEvent("detail", "monitor/disk", "general", t); }

qint64 delayOf(const TemplateNumber& v) { return v.Set ? qint64(v.Value) : -1; }

// What both senders share: the transmission of a message over the run's
// line, its outcome marks, and the end of the dialogue. The senders supply
// the line, its set-up and its release.
class TapRun : public DeliveryRun {
public:
    TapRun(frmDial& form, const char* procedureName, LineLink& line, bool networkOrder)
        : DeliveryRun(form, procedureName), tx(line), line_(line), networkOrder_(networkOrder)
    {
        variance.limitByMessage = false;   // the limit counts blocks, in transmit
        variance.exchangeLineEnd = false;  // the filter sees the text exactly
        variance.disconnectedLine = false; // the release logs its own line
        variance.sendingLine = false;      // the blocks log "Sending block"
        variance.failedAttemptLine = false; // the block phase logged why
        variance.missingRecipientMsgLine = true;
        // The recipient's length counts the bytes on the line (the network
        // sender's escape pairs included): PreparePages cuts by it.
        variance.cutToRecipient = false;
        tx.MessageLimit = form.CarrierRs->Fields(QStringLiteral("message_limit")).toCLng().value_or(0);
        tx.MessageTries = form.MessageTries;
        tx.PacketTries = form.PacketTries;
        tx.BlockTries = form.BlockTries;
        if (!form.TapChecksumDigits.isEmpty())
            tx.TapChecksumDigits = Cp1252::fromUnicode(form.TapChecksumDigits);
        // The limit's reconnect, tried once: the line released (EOT CR has
        // gone), a new set-up and login; the pending block follows.
        tx.Reconnect = [this] {
            release();
            return connectOnce(true);
        };
        tx.RejectMessage = [this] {
            // Past the retry limit at once: the outcome takes the limit branch.
            const qint32 id = f.MessageRs->Fields(QStringLiteral("message_id")).toCLng().value_or(0);
            Guarded(procedure, [&] {
                f.MainDb->Execute(QStringLiteral("UPDATE \"messages\" SET \"retries\" = ? WHERE \"message_id\" = ?"), -1,
                                  {f.RetryLimit + 1, id});
            });
        };
    }

    bool connect() override
    {
        if (first_) {
            tx.InterCommandDelay = delayOf(RunStartTs.InterCommandDelay);
            banner();
            QCoreApplication::processEvents();
            first_ = false;
        }
        if (!connectOnce(false))
            return false;
        // A fresh connection forgets the last one's disconnect and block count.
        tx.StartConnection();
        return true;
    }

    Transmit transmit(const QString& subject, const QString& body) override
    {
        (void)subject;  // a page has no subject
        tx.StartMessage();
        tx.InterCommandDelay = delayOf(Merged.InterCommandDelay);
        tx.InterMessageDelay = delayOf(Merged.InterMessageDelay);
        const qint64 userMax = RecipientMaxChars();
        const qint64 carrierMax = f.CarrierRs->Fields(QStringLiteral("maxchars")).toCLng().value_or(0);
        const TapBlocks::TapPages pages = TapBlocks::PreparePages(
            body, userMax, carrierMax, Merged.MessageBreakChar.Set ? Merged.MessageBreakChar.Value : QString(),
            networkOrder_);
        // The notices show the text as it was prepared for the line.
        TextSent = Cp1252::toUnicode(pages.Prepared);
        const QByteArray pagerId = TapBlocks::LineBytes(TapMessage::PagerId(Merged));
        const qsizetype pinLength = TapBlocks::LineBytes(f.PagerId).size();
        while (!tx.MessageDone && tx.FailedAttempts < tx.MessageTries && !tx.ReconnectFailed) {
            tx.SendPackets(pages.PacketList, pagerId, pinLength);
            if (tx.Disconnecting)
                break;
        }
        Transcript = Cp1252::toUnicode(tx.DeliveredText);
        if (tx.Disconnecting)
            StopClaiming = true;
        if (tx.ReconnectFailed)
            return Transmit::Held;
        if (tx.MessageDone)
            return Transmit::Accepted;
        return tx.PermanentFailure ? Transmit::Permanent : Transmit::Failed;
    }

    void disconnect() override
    {
        if (accepted_) {
            // However the message loop ended; no answer is awaited.
            line_.InterCommandWait(tx.InterCommandDelay);
            line_.SendToModem(QByteArray(1, TapBlocks::EOT) + TapBlocks::CR, true, false);
        }
        release();
    }

    QString failureText() const override { return QString(); }

protected:
    virtual void banner() = 0;
    // The line set-up: true when connected.
    virtual bool setUp() = 0;
    virtual void releaseLine() = 0;
    virtual bool direct() const { return false; }

    TapTransmission tx;

private:
    bool connectOnce(bool reconnect)
    {
        accepted_ = false;
        if (!setUp())
            return false;
        TapLoginSettings login;
        login.Password = carrierField("password");
        login.Direct = f.DirectConnect;
        login.InterCommandDelay = delayOf(RunStartTs.InterCommandDelay);
        accepted_ = TapLogin(line_, login);
        // Each acceptance clears the run's failure mark, a reconnect's too.
        if (accepted_ && reconnect)
            RunFailing = false;
        return accepted_;
    }
    void release()
    {
        accepted_ = false;
        releaseLine();
        QCoreApplication::processEvents();
    }

    LineLink& line_;
    bool networkOrder_;
    bool first_ = true;
    bool accepted_ = false;
};

class ModemTapRun : public TapRun {
public:
    explicit ModemTapRun(frmDial& form)
        : TapRun(form, "SendTAP", line, false), line(form.OpenPort, form.PortOpen), modem(line)
    {
        line.PortSettings = form.PortSettings;
        ModemRunSetUp::StoreDetectedInitStrings(modem, form, procedure);
    }
    ~ModemTapRun() override { f.PortSettings = line.PortSettings; }

private:
    // Initialised before the base uses it: only its address is taken there.
    ModemLine line;
    ModemConnection modem;
    ModemSetUpSettings settings;

    void banner() override { detail(QStringLiteral("Connect using TAP protocol")); }
    bool setUp() override
    {
        settings = ModemRunSetUp::Settings(f, RunStartTs);
        return modem.SetUp(settings);
    }
    void releaseLine() override { modem.HangUp(settings); }
};

class NetworkTapRun : public TapRun {
public:
    explicit NetworkTapRun(frmDial& form) : TapRun(form, "SendTAPIP", line, true), line(form.TCPControl) {}

private:
    TcpLine line;

    TcpSetUpSettings settings() const
    {
        TcpSetUpSettings s = carrierTcpSetUp();
        s.UseTelnet = RunStartTs.UseTelnet.Set && RunStartTs.UseTelnet.Value;
        s.InterCommandDelay = delayOf(RunStartTs.InterCommandDelay);
        return s;
    }
    void banner() override
    {
        detail(QStringLiteral("Connect using TAP-IP protocol"));
        detail(TcpConnect::HostLine(settings()));
    }
    bool setUp() override { return TcpConnect::SetUp(line, settings()); }
    void releaseLine() override { TcpConnect::Release(line); }
};

}  // namespace

void frmDial::SendTAP()
{
    Dialer1Line lineGuard(*this, "SendTAP");
    if (lineGuard.Refused())
        return;
    ModemTapRun run(*this);
    run.Run();
}

void frmDial::SendTAPIP()
{
    NetworkTapRun run(*this);
    run.Run();
}

namespace TapDelivery {

void RegisterProtocols()
{
    DialDispatch::Register(QStringLiteral("tap"), [](frmDial& f) { f.SendTAP(); });
    DialDispatch::Register(QStringLiteral("tip"), [](frmDial& f) { f.SendTAPIP(); });
}

}  // namespace TapDelivery
