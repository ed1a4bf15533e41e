#include "connector/replies/GsmReplyReader.h"

#include "connector/core/ReplyRow.h"
#include "connector/core/frmDial.h"
#include "connector/gsm/GsmModemDialogue.h"
#include "connector/line/LineLink.h"
#include "connector/replies/GsmListing.h"
#include "connector/replies/ReplyFilter.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/text/Cp1252.h"
#include "shared/text/ZlText.h"

namespace {

void detail(const QString& t)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"), t);
}

bool command(LineLink& line, const QByteArray& text)
{
    line.SendToModem(text + '\r', true, false);
    line.ClearWaitTriggers();
    line.SetWaitTrigger("OK");
    line.SetWaitTrigger("ERROR");
    return line.WaitForData(3, true, false) > 0;
}

}  // namespace

namespace GsmReplyReader {

QString ReadListing(LineLink& line, const TemplateSettings& ts, bool& cut)
{
    line.SendToModem(Cp1252::fromUnicode(ts.GSMCMGLString.Value) + '\r', true, false);
    if (ts.GSMCMGLDelay.Set)
        mdlZLCommon::WaitMs(ts.GSMCMGLDelay.Value);
    line.ClearWaitTriggers();
    // The limit holds as the listing comes: a modem that sends 1 MB at once
    // leaves one byte past the limit, which says the read was cut.
    line.KeepLimit = GsmReplyReader::ListingLimit + 1;
    QByteArray before;
    do {
        before = line.ReceiveBuffer;
        line.Clock.pause(0.5);
        line.WaitForData(10, false, true);
    } while (line.ReceiveBuffer != before && line.ReceiveBuffer.size() <= GsmReplyReader::ListingLimit &&
             !line.stopping());
    line.KeepLimit = LineLink::ReceiveBufferLimit;
    cut = line.ReceiveBuffer.size() > GsmReplyReader::ListingLimit;
    return Cp1252::toUnicode(line.ReceiveBuffer);
}

bool Run(frmDial& f, LineLink& line, const TemplateSettings& merged, const GsmReplySettings& s)
{
    TemplateSettings ts = merged;
    GsmPreparation p;
    p.ModemWakeupCommand = ts.ModemWakeupCommand.Value;
    p.InterCommandDelay = ts.InterCommandDelay.Set ? ts.InterCommandDelay.Value : -1;
    p.ResetAttempts = f.ModemResetTries;
    p.ConnectorInitString = f.ConnectorInitString;
    p.CarrierInitString = f.CarrierRs->Fields(QStringLiteral("init_string")).toText();
    p.TextModePending = f.GsmFirstPass;
    TemplateSettings unusedConnectorRec;
    GsmModemDialogue modem(line);
    if (!modem.Prepare(p, ts, unusedConnectorRec))
        return false;
    f.GsmFirstPass = false;
    bool cut = false;
    const QString text = ReadListing(line, ts, cut);
    const GsmListing listing = GsmListingReader::Parse(text, cut);
    bool negative = false;
    for (const GsmListedSms& sms : listing.Entries) {
        detail(QStringLiteral("Message retrieved: ") + ZlText::CutForLog(sms.Sender + QLatin1Char(' ') + sms.Text));
        // Each reply starts from the connector's reply recipient.
        FilteredReply reply{f.ReplyRecipient, sms.Sender, sms.Text};
        if (ReplyFilter::Apply(reply, ts, f.ReplyRecipient)) {
            Guarded(s.Procedure, [&] {
                DialReplyRow::Insert(*f.MainDb,
                                     {reply.Recipient, reply.Sender, reply.Text, s.NameCarrier ? f.ReplyCarrier : QString(),
                                      QStringLiteral("GsmReply"), f.ComputerName},
                                     f.RetryInterval);
            });
        }
        negative = negative || sms.Negative;
        if (!sms.Deletable) {
            // Only a number goes back into a command line.
            detail(QStringLiteral("Message index is not a number, message left in the modem: ") + ZlText::CutForLog(sms.Index));
            continue;
        }
        const QByteArray del = (ts.GSMUseMmmg.Value ? QByteArray("AT+MMMGD=") : QByteArray("AT+CMGD=")) +
                               sms.Index.toLatin1();
        if (command(line, del))
            detail(QStringLiteral("Message removed"));
    }
    // The whole store is cleared only when every entry of it was read and
    // queued: entries the size limit or a bad entry held back stay.
    if (negative && listing.Complete && s.DeleteAllAllowed && command(line, "AT+CMGD=1,4"))
        detail(QStringLiteral("All messages removed"));
    if (listing.Entries.isEmpty())
        detail(QStringLiteral("No messages"));
    return true;
}

}  // namespace GsmReplyReader
