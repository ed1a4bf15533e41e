// frmDial::SendUCP: the delivery run of "ucp" carriers over the core's
// engine. A connection is the modem set-up; a transmission is the packets of
// one message, one frame each, every frame awaiting its own answer (the
// carrier's message_limit counts frames, and a cut message resumes with the
// same packet on the new connection, the reference counter running on); the
// end is the hang-up.
#include "connector/core/DeliveryRun.h"
#include "connector/core/DialQueue.h"
#include "connector/core/Dialer1Line.h"
#include "connector/core/mdlDial.h"
#include "connector/core/DispatchTable.h"
#include "connector/core/ModemRunSetUp.h"
#include "connector/core/frmDial.h"
#include "connector/line/ModemConnect.h"
#include "connector/line/ModemLine.h"
#include "connector/tap/TapMessage.h"
#include "connector/ucp/UcpDelivery.h"
#include "connector/ucp/UcpFrame.h"
#include "shared/db/DBObject.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/notices/PageDivision.h"
#include "shared/process/mdlZLCommonProcess.h"

#include <QCoreApplication>

namespace {

void detail(const QString& t) { mdlZLErrorLogging::LogEvent("detail", "monitor/disk", "general", t); }

// The centre's answer to one frame is awaited this long.
constexpr float AnswerWaitSeconds = 30;

class UcpRun : public DeliveryRun {
public:
    explicit UcpRun(frmDial& form)
        : DeliveryRun(form, "SendUCP"), line(form.OpenPort, form.PortOpen), modem(line, ModemProfile::Ucp())
    {
        variance.limitByMessage = false;    // the limit counts frames, in transmit
        variance.disconnectedLine = false;  // the hang-up logs its own lines
        variance.sendingLine = false;       // each frame logs "Sending packet"
        variance.failedAttemptLine = false; // the frame's answer logged why
        variance.resumedSetsRunFailing = false;
        variance.missingRecipientMsgLine = true;
        line.PortSettings = form.PortSettings;
        messageLimit_ = form.CarrierRs->Fields(QStringLiteral("message_limit")).toCLng().value_or(0);
        ModemRunSetUp::StoreDetectedInitStrings(modem, form, procedure);
    }
    ~UcpRun() override { f.PortSettings = line.PortSettings; }

    bool connect() override
    {
        if (first_) {
            detail(QStringLiteral("Connect using UCP protocol"));
            QCoreApplication::processEvents();
            first_ = false;
        }
        settings_ = ModemRunSetUp::Settings(f, RunStartTs);
        if (!modem.SetUp(settings_))
            return false;
        detail(QStringLiteral("Connected to carrier"));
        framesSinceConnect_ = 0;
        // A connection made again inside a message goes on counting, so that
        // the resumed packet's reference follows the last one.
        if (!resuming_)
            counter_ = 0;
        return true;
    }

    Transmit transmit(const QString& subject, const QString& body) override
    {
        (void)subject;  // a short message has no subject
        if (!resuming_ && !startMessage(body))
            return Transmit::Failed;
        resuming_ = false;
        int attempts = 0;
        while (attempts < f.MessageTries) {
            const Outcome o = sendPackets();
            if (o == Outcome::LimitReached) {
                resuming_ = true;
                return Transmit::Interrupted;
            }
            if (o == Outcome::Accepted) {
                Transcript = sent_;
                return Transmit::Accepted;
            }
            if (o == Outcome::Refused)
                break;
            ++attempts;
            packet_ = 0;
        }
        Transcript = sent_;
        return Transmit::Failed;
    }

    void disconnect() override
    {
        modem.HangUp(settings_);
        QCoreApplication::processEvents();
    }

    QString failureText() const override { return QString(); }

private:
    enum class Outcome { Accepted, Retry, Refused, LimitReached };

    ModemLine line;
    ModemConnection modem;
    ModemSetUpSettings settings_;
    bool first_ = true;
    bool resuming_ = false;
    qint32 messageLimit_ = 0;
    qint32 framesSinceConnect_ = 0;
    quint32 counter_ = 0;
    QString destination_;
    QStringList packets_;
    int packet_ = 0;
    int packetTries_ = 0;
    QString sent_;

    bool startMessage(const QString& body)
    {
        packet_ = 0;
        packetTries_ = 0;
        sent_.clear();
        // The whole prepared text goes into the notices, not the last packet.
        TextSent = body;
        const std::optional<QString> destination = UcpFrame::CleanDestination(TapMessage::PagerId(Merged));
        if (!destination) {
            // A destination that would shift the frame's fields is never sent:
            // it takes the road of the centre's recipient refusal.
            detail(QStringLiteral("Recipient address invalid"));
            rejectRecipient();
            return false;
        }
        destination_ = *destination;
        PageRule rule;
        rule.SingleText = QStringLiteral("Message contained in a single packet");
        const qint64 carrierMax = f.CarrierRs->Fields(QStringLiteral("maxchars")).toCLng().value_or(0);
        packets_ = PageDivision::DividePages(body, carrierMax, rule,
                                             Merged.MessageBreakChar.Set ? Merged.MessageBreakChar.Value : QString());
        return true;
    }

    Outcome sendPackets()
    {
        while (packet_ < packets_.size()) {
            if (packetTries_ == 0) {
                if (!sent_.isEmpty())
                    sent_ += QStringLiteral("\r\n\r\n");
                sent_ += packets_.at(packet_);
                if (packet_ > 0 && Merged.InterMessageDelay.Set && Merged.InterMessageDelay.Value > 0)
                    mdlZLCommon::WaitMs(Merged.InterMessageDelay.Value);
            }
            if (messageLimit_ != 0 && framesSinceConnect_ >= messageLimit_)
                return Outcome::LimitReached;
            ++framesSinceConnect_;
            const UcpFrame::Answer answer = sendFrame(packets_.at(packet_));
            if (answer.result == UcpFrame::Result::Accepted) {
                detail(QStringLiteral("Packet sent successfully"));
                ++packet_;
                packetTries_ = 0;
                continue;
            }
            if (!answer.reason.isEmpty())
                detail(answer.reason);
            detail(QStringLiteral("Error sending packet"));
            return judge(answer);
        }
        return Outcome::Accepted;
    }

    UcpFrame::Answer sendFrame(const QString& packet)
    {
        const QString password = f.CarrierRs->Fields(QStringLiteral("password")).toText();
        const QByteArray frame = UcpFrame::BuildFrame(packet, destination_, field("frm"), password, counter_);
        const QByteArray trn = frame.mid(1, 2);
        detail(QStringLiteral("Sending packet"));
        line.SendToModem(frame, true, !password.isEmpty());
        std::optional<UcpFrame::Answer> answer;
        line.WaitForAnswer(AnswerWaitSeconds, [&](const QByteArray& buffer) {
            answer = UcpFrame::FindAnswer(buffer, trn);
            return answer.has_value();
        });
        if (!answer)
            return UcpFrame::WithoutAnswer(line.ReceiveBuffer);
        if (answer->checksumMismatch)
            detail(QStringLiteral("Response checksum mismatch"));
        return *answer;
    }

    // What a refused or unread frame does to the message and the run.
    Outcome judge(const UcpFrame::Answer& answer)
    {
        switch (answer.result) {
        case UcpFrame::Result::ChecksumRefusal:
            if (++packetTries_ < f.PacketTries)
                return sendPackets();
            return Outcome::Refused;
        case UcpFrame::Result::RecipientRefusal:
            rejectRecipient();
            return Outcome::Refused;
        case UcpFrame::Result::AuthenticationRefusal:
            StopClaiming = true;
            return Outcome::Refused;
        case UcpFrame::Result::Refusal:
            return Outcome::Refused;
        default:
            packetTries_ = 0;
            return Outcome::Retry;
        }
    }

    // Past the retry limit at once: the outcome takes the limit's road
    // (failover, else bad) rather than trying the recipient again.
    void rejectRecipient()
    {
        const qint32 id = f.MessageRs->Fields(QStringLiteral("message_id")).toCLng().value_or(0);
        Guarded(procedure, [&] {
            f.MainDb->Execute(QStringLiteral("UPDATE \"messages\" SET \"retries\" = ? WHERE \"message_id\" = ?"), -1,
                              {f.RetryLimit + 1, id});
            // The outcome reads the row in work: it must see the new count.
            std::unique_ptr<RecordSet> row = DialQueue::ConfirmClaim(*f.MainDb, id, mdlDial::ConnectorNumber);
            if (row) {
                f.FreeRs(f.MessageRs);
                f.MessageRs = std::move(row);
            }
        });
    }
};

}  // namespace

void frmDial::SendUCP()
{
    Dialer1Line lineGuard(*this, "SendUCP");
    if (lineGuard.Refused())
        return;
    UcpRun run(*this);
    run.Run();
}

namespace UcpDelivery {

void RegisterProtocols()
{
    DialDispatch::Register(QStringLiteral("ucp"), [](frmDial& f) { f.SendUCP(); });
    DialDispatch::Register(QStringLiteral("ser"), [](frmDial& f) { f.SendSerial(); });
    DialDispatch::Register(QStringLiteral("ton"), [](frmDial& f) { f.SendTone(); });
}

}  // namespace UcpDelivery
