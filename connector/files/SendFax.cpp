// frmDial::SendFax and SendFaxSrv: the fax runs of "fax" and "fxs" carriers
// on the core's engine. SendFax sends each message as a fax through the
// fax-modem control on the connector's port: the text (cut to the smaller
// maxchars) becomes a fax file in the run's private folder, the call is
// watched once a second until it ends, and the modem is hung up after every
// message. A number holding anything but dial characters is refused before
// anything is dialled. SendFaxSrv is in SendFaxSrv.cpp.
#include "shared/files/OwnFolder.h"
#include "connector/core/DeliveryRun.h"
#include "connector/core/DispatchTable.h"
#include "connector/core/Dialer1Line.h"
#include "connector/core/frmDial.h"
#include "connector/files/FaxModemControl.h"
#include "connector/files/FaxRunStart.h"
#include "connector/files/FileDelivery.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/text/ZlText.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

namespace FileDelivery {
std::function<std::unique_ptr<FaxModemControl>()> NewFaxControl;
std::function<void(double)> FaxPause;
}  // namespace FileDelivery

namespace {

constexpr int kLongestWait = 300;
constexpr int kConnectWait = 70;
constexpr int kHangupPolls = 10;

void detail(const QString& t) { mdlZLErrorLogging::LogEvent("detail", "monitor/disk", "general", t); }

void pause(double seconds)
{
    if (FileDelivery::FaxPause)
        FileDelivery::FaxPause(seconds);
    else
        mdlZLCommon::Pause(seconds);
}

class FaxRun : public DeliveryRun {
public:
    explicit FaxRun(frmDial& form)
        : DeliveryRun(form, "SendFax"),
          fax_(FileDelivery::NewFaxControl ? FileDelivery::NewFaxControl() : NewEfaxModemControl()),
          work_(FaxRunStart::FaxStem(f.ConnectorNumberText))
    {
        FaxRunStart::SetVariance(variance);
        fax_->StatusEvent = [this](const FaxStatus& s) { statusEvent(s); };
    }

    bool connect() override
    {
        FaxRunStart::Start(f, procedure, QStringLiteral("Sending via fax"));
        return true;
    }

    Transmit transmit(const QString& subject, const QString& body) override
    {
        (void)subject;
        TextSent = ZlText::CutChars(body, pageLength(body.size()));
        const QString number = Merged.EnvelopeTo.Set ? Merged.EnvelopeTo.Value : f.PagerId;
        const QString dial = f.DialPrefix.trimmed() + number;
        // An ad-hoc PIN or EnvelopeTo reaches the modem's dial command.
        // Anchored at the very end: "$" alone also matches before a final
        // line break, which would then reach the dial command.
        static const QRegularExpression dialChars(
            QRegularExpression::anchoredPattern(QStringLiteral("[0-9*#,+TtPpWw!@ ]*")));
        if (!dialChars.match(dial).hasMatch()) {
            detail(QStringLiteral("Invalid fax number"));
            return Transmit::Permanent;
        }
        const QString base = QStringLiteral("D") + f.ConnectorNumberText + QStringLiteral("Fax");
        QString textFile, faxFile;
        Guarded(procedure, [&] {
            textFile = work_.File(base + QStringLiteral(".txt"), procedure);
            faxFile = work_.File(base + QStringLiteral(".fmf"), procedure);
            FaxRunStart::WriteTextFile(textFile, TextSent, procedure);
        });
        QCoreApplication::processEvents();
        if (QFile::exists(faxFile)) {
            if (!OwnFolder::RemoveFileAt(faxFile)) {
                detail(QStringLiteral("Unable to remove last fax file"));
                return Transmit::Failed;
            }
            QCoreApplication::processEvents();
        }
        fax_->ConvertTextFile(faxFile, textFile);
        QCoreApplication::processEvents();
        f.FaxStatus18Seen = false;
        fax_->Port = qint16(f.ConnectorPort);
        fax_->InitString = f.CarrierRs->Fields(QStringLiteral("init_string")).toText();
        fax_->FaxFile = faxFile;
        fax_->Number = dial;
        setClass(f.CarrierRs->Fields(QStringLiteral("modem_settings")).toText());
        fax_->Send();
        int waited = 0;
        for (;;) {
            pause(1);
            ++waited;
            const qint32 code = fax_->Status().StatusCode;
            if (code == 16 || waited > kLongestWait || (code == 6 && waited > kConnectWait))
                break;
        }
        const FaxStatus s = fax_->Status();
        if (s.ResultCode == 0 && f.FaxStatus18Seen) {
            detail(QStringLiteral("Fax sent"));
            QCoreApplication::processEvents();
            return Transmit::Accepted;
        }
        const QString numbers = QStringLiteral("%1.%2.%3").arg(s.StatusCode).arg(s.ResultCode).arg(s.PagesSent);
        if (waited > kConnectWait) {
            detail(QStringLiteral("Description: Could not connect - ") + numbers);
            fax_->Abandon();
        } else {
            detail(QStringLiteral("Description: ") + s.Description + QStringLiteral(" - ") + numbers);
        }
        return Transmit::Failed;
    }

    void afterMessage() override
    {
        detail(QStringLiteral("Hanging up modem"));
        if (!idleWithin()) {
            fax_->Abandon();
            idleWithin();
        }
        detail(QStringLiteral("Modem hung up"));
    }

    void disconnect() override {}

    QString failureText() const override { return QString(); }

private:
    std::unique_ptr<FaxModemControl> fax_;
    // The run's own folder (0700, fresh name, in the home's tmp/): no other
    // user can swap or hold its files.
    FaxRunStart::WorkFolder work_;

    qsizetype pageLength(qsizetype size) const { return FaxRunStart::PageLength(f, RecipientMaxChars(), size); }

    void setClass(const QString& settings)
    {
        if (settings == QLatin1String("20") || settings == QLatin1String("2.0")) {
            fax_->FaxClass = 3;
            detail(QStringLiteral("Faxmodem set to class 2.0"));
        } else if (settings == QLatin1String("2")) {
            fax_->FaxClass = 2;
            detail(QStringLiteral("Faxmodem set to class 2"));
        } else {
            fax_->FaxClass = 1;
            detail(QStringLiteral("Faxmodem set to class 1"));
        }
    }

    // Up to ten polls a second apart: true once the line is idle.
    bool idleWithin()
    {
        for (int i = 0; i < kHangupPolls; ++i) {
            if (fax_->Idle() == 1)
                return true;
            pause(1);
        }
        return fax_->Idle() == 1;
    }

    void statusEvent(const FaxStatus& s)
    {
        if (s.StatusCode != f.LastFaxStatus) {
            f.LastFaxStatus = s.StatusCode;
            detail(s.StatusText);
        }
        if (s.StatusCode == 18)
            f.FaxStatus18Seen = true;
    }
};

}  // namespace

void frmDial::SendFax()
{
    // Connector 1 shares its modem with dial-up networking.
    Dialer1Line line(*this, "SendFax");
    if (line.Refused())
        return;
    FaxRun run(*this);
    run.Run();
}
