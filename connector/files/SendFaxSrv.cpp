// frmDial::SendFaxSrv: the run of "fxs" carriers, which hands each message
// to a fax server (HylaFAX, through FaxServer and FaxDocument) that dials
// and sends the fax itself. Per message: the text cut to the page length
// goes into the run's text file, the server named by the dial prefix and
// the carrier's phone_number is connected, the document gets the file and
// one recipient (no cover page, no receipt) and is submitted; a first job
// id is a sent fax, anything else "Unable to send to the fax server". The
// text file goes after the submission. A server that cannot be reached is
// the error handler's (its policy retries or halts), not a failed message;
// so is one whose greeting or login answer runs past the line bound or the
// submission's time limit, while past either within the submission the
// message has a failed attempt, as with a refusal.
#include "shared/files/OwnFolder.h"
#include "connector/core/DeliveryRun.h"
#include "connector/core/Dialer1Line.h"
#include "connector/core/frmDial.h"
#include "connector/faxserver/FaxDocument.h"
#include "connector/faxserver/FaxServer.h"
#include "connector/files/FaxRunStart.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/text/ZlText.h"

#include <QCoreApplication>

namespace {

void detail(const QString& t) { mdlZLErrorLogging::LogEvent("detail", "monitor/disk", "general", t); }

class FaxServerRun : public DeliveryRun {
public:
    explicit FaxServerRun(frmDial& form)
        : DeliveryRun(form, "SendFaxSrv"),
          work_(FaxRunStart::FaxServerStem(f.ConnectorNumberText))
    {
        FaxRunStart::SetVariance(variance);
    }

    bool connect() override
    {
        FaxRunStart::Start(f, procedure, QStringLiteral("Sending via fax server"));
        return true;
    }

    Transmit transmit(const QString& subject, const QString& body) override
    {
        (void)subject;
        QString jobId;
        TextSent = ZlText::CutChars(body, FaxRunStart::PageLength(f, RecipientMaxChars(), body.size()));
        const QString number = Merged.EnvelopeTo.Set ? Merged.EnvelopeTo.Value : f.PagerId;
        const QString prefix = f.DialPrefix.trimmed();
        // The run's own folder (0700, fresh name): no other user can swap
        // or hold the file the server is given.
        QString textFile;
        Guarded(procedure, [&] {
            textFile = work_.File(QStringLiteral("D") + f.ConnectorNumberText + QStringLiteral("Fax.txt"), procedure);
            FaxRunStart::WriteTextFile(textFile, TextSent, procedure);
        });
        QCoreApplication::processEvents();
        detail(QStringLiteral("Sending Fax"));
        Guarded(procedure, [&] { server_.Connect(prefix + carrierField("phone_number")); });
        document_.Body = textFile;
        while (document_.Recipients().Count() > 0) {
            document_.Recipients().Remove(1);
            QCoreApplication::processEvents();
        }
        document_.Recipients().Add(prefix + number, UserRs->Fields(QStringLiteral("full_name")).toText());
        document_.CoverPageType = 0;
        document_.ReceiptType = 0;

        // The submission's failures are its verdict, not the error handler's:
        // each step that fails is passed over, and the server is always let go.
        QString refusal;
        QCoreApplication::processEvents();
        try {
            const QStringList jobs = document_.ConnectedSubmit(server_);
            jobId = jobs.value(0);
            // The server has the job from its id on: in hand before the
            // goodbye's waits, as a relay's 250 is.
            if (!jobId.isEmpty())
                PeerAccepted();
        } catch (const ZlError& e) {
            refusal = e.description;
        }
        QCoreApplication::processEvents();
        server_.Disconnect();
        QCoreApplication::processEvents();

        mdlZLCommon::RetryStep(3, 0.5, [&] { return OwnFolder::RemoveFileAt(textFile); });
        if (!jobId.isEmpty()) {
            detail(QStringLiteral("Fax sent to fax server (no further tracking info available)"));
            QCoreApplication::processEvents();
            return Transmit::Accepted;
        }
        // The server's answer, as much of it as makes a readable line.
        if (!refusal.isEmpty())
            detail(ZlText::CutForLog(refusal));
        detail(QStringLiteral("Unable to send to the fax server"));
        return Transmit::Failed;
    }

    void disconnect() override {}

    QString failureText() const override { return QString(); }

private:
    // The run's own folder (0700, fresh name, in the home's tmp/).
    FaxRunStart::WorkFolder work_;
    // The run's server and document objects serve all its messages.
    FaxServer server_;
    FaxDocument document_;
};

}  // namespace

void frmDial::SendFaxSrv()
{
    // Connector 1 shares its modem with dial-up networking; the fax server
    // run takes and gives back the line as the modem run does.
    Dialer1Line line(*this, "SendFaxSrv");
    if (line.Refused())
        return;
    FaxServerRun run(*this);
    run.Run();
}
