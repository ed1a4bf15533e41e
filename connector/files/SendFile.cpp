// frmDial::SendFile: the delivery run of "fil" carriers over the core's
// engine. No connection: each message is cut to the carrier's maxchars (the
// engine cuts to the recipient's), written as <folder><UniqueName><ext> in
// Windows-1252 (or, with SendMessageFile, the named file copied there), and
// the folder's post-processing batch runs on it. A write that fails is a
// failed attempt; the last message decides whether the run failed.
#include "shared/files/OutsideFiles.h"
#include "connector/core/DeliveryRun.h"
#include "connector/core/DispatchTable.h"
#include "connector/core/frmDial.h"
#include "connector/files/DeliveryFile.h"
#include "connector/files/FileDelivery.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/mdlZLCommonFilterProgram.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/text/Cp1252.h"
#include "shared/text/ZlText.h"

#include <QCoreApplication>

#include <unistd.h>

namespace {

void detail(const QString& t) { mdlZLErrorLogging::LogEvent("detail", "monitor/disk", "general", t); }

class FileRun : public DeliveryRun {
public:
    explicit FileRun(frmDial& form) : DeliveryRun(form, "SendFile")
    {
        variance.headerText = QStringLiteral("Start delivery to carrier: ");
        variance.numbering = false;
        variance.limitByMessage = false;
        variance.reconnectAtLimit = false;
        variance.moveMessageFile = true;
        variance.exchangeLineEnd = false;
        variance.disconnectedLine = false;
        variance.sendingLine = false;
        variance.missingRecipientMsgLine = true;
        variance.carrierPassPinAsPagerId = true;
    }

    bool connect() override
    {
        detail(QStringLiteral("Deliver using File protocol"));
        QCoreApplication::processEvents();
        return true;
    }

    Transmit transmit(const QString& subject, const QString& body) override
    {
        (void)subject;  // the prepared body is the whole file
        MessageFile.clear();
        // The carrier's 0 is no cut; the engine has cut to the recipient.
        const qint32 carrierMax = f.CarrierRs->Fields(QStringLiteral("maxchars")).toCLng().value_or(0);
        TextSent = carrierMax > 0 ? ZlText::CutChars(body, carrierMax) : body;
        const bool copy = Merged.SendMessageFile.Value;
        if (copy) {
            Transcript = QStringLiteral(" Contents of ") + TextSent.trimmed();
            TranscriptPlain = true;
        }
        const QString folder = DeliveryFile::Folder(f.CarrierRs->Fields(QStringLiteral("phone_number")).toText());
        if (folder.isEmpty()) {
            detail(QStringLiteral("File carrier has no folder"));
            return Transmit::Failed;
        }
        const QString extension = f.CarrierRs->Fields(QStringLiteral("modem_settings")).toText().trimmed();
        if (!DeliveryFile::ExtensionValid(extension)) {
            detail(QStringLiteral("Invalid file extension: ") + extension);
            return Transmit::Failed;
        }
        const QString path = folder + mdlZLCommon::UniqueName() + extension;
        detail(QStringLiteral("Writing message file: ") + path);
        QCoreApplication::processEvents();
        bool written = false;
        if (copy) {
            QString source;
            const int opened = DeliveryFile::OpenAllowedMessageFile(
                TextSent.trimmed(), DeliveryFile::AllowedFolders(f.AsciiPath), source);
            if (source.isEmpty()) {
                // Any sender could have the connector read or move any file.
                detail(QStringLiteral("Message file outside the allowed folders: ") + TextSent.trimmed());
                return Transmit::Permanent;
            }
            MessageFile = source;
            written = opened >= 0 && OutsideFiles::CopyOpenedTo(opened, path);
            if (opened >= 0)
                ::close(opened);
        } else {
            QString reason;  // the outcome line says enough
            written = DeliveryFile::Write(path, Cp1252::fromUnicode(TextSent), reason);
        }
        QCoreApplication::processEvents();
        if (!written)
            return Transmit::Failed;
        // The file is the delivery: in hand before its batch runs.
        AnswerAccepted(true);
        postProcess(folder, path);
        return Transmit::Accepted;
    }

    void disconnect() override {}

    // Only the last message that reached delivery decides, and only when a
    // recipient was found at all.
    bool runCountsAsFailed() const override { return RunFailing && !LastAccepted; }

private:
    static void postProcess(const QString& folder, const QString& path)
    {
        bool visible = false;
        const QString batch = DeliveryFile::PostProcessBatch(folder, visible);
        if (batch.isEmpty())
            return;
        detail((visible ? QStringLiteral("Post-processing file (visible): ") : QStringLiteral("Post-processing file: ")) +
               path);
        mdlZLCommon::RunBatchFile(batch, path);
    }
};

}  // namespace

void frmDial::SendFile()
{
    FileRun run(*this);
    run.Run();
}

namespace FileDelivery {

void RegisterProtocols()
{
    DialDispatch::Register(QStringLiteral("fil"), [](frmDial& f) { f.SendFile(); });
    DialDispatch::Register(QStringLiteral("fax"), [](frmDial& f) { f.SendFax(); });
    DialDispatch::Register(QStringLiteral("fxs"), [](frmDial& f) { f.SendFaxSrv(); });
}

}  // namespace FileDelivery
