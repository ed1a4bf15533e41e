// The XMPP reply carrier: XmppCheckForReplies logs the form's one client in
// with the reply carrier's account when it finds it disconnected (a session
// delivery opened is left as it is), and every chat message arriving on the
// session, whoever opened it, becomes a station-7 row for the reply
// recipient ("XMPPReply") through the reply filter. Error bounces and
// stanzas without a body (chat states) are no replies. A login failure is a
// line; the next poll tries again.
#include "connector/core/ReplyRow.h"
#include "connector/core/frmDial.h"
#include "connector/core/mdlDial.h"
#include "connector/replies/ReplyFilter.h"
#include "connector/xmpp/XmppClient.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabaseTemplates.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"
#include "shared/text/ZlText.h"

#include <QCoreApplication>

namespace {

void detail(const QString& t) { mdlZLErrorLogging::LogEvent("detail", "monitor/disk", "general", t); }

// The frm column's width: a longer sender would fail the insert on every try.
constexpr qsizetype kSenderWidth = 255;

}  // namespace

void frmDial::XmppCheckForReplies()
{
    XmppClient& c = *XMPPControl;
    if (c.State() != XmppClient::Disconnected)
        return;
    detail(QStringLiteral("Connecting to XMPP server to accept incoming messages"));
    const QString portText = CarrierRs->Fields(QStringLiteral("modem_settings")).toText();
    bool ok = false;
    const int port = portText.toInt(&ok);
    if (!ok || port < 1 || port > 65535) {
        // A port that can never be one would halt the connector on every
        // restart; the poll says so and tries again next time.
        detail(QStringLiteral("Unable to connect to XMPP server"));
        detail(QStringLiteral("Invalid port: ") + portText);
        return;
    }
    c.Port = port;
    if (portText == QLatin1String("443"))
        c.Security = XmppClient::SecurityImplicit;
    c.Login = CarrierRs->Fields(QStringLiteral("username")).toText();
    c.Password = CarrierRs->Fields(QStringLiteral("password")).toText();
    XmppHost = DialPrefix.trimmed() + CarrierRs->Fields(QStringLiteral("phone_number")).toText();
    c.Connect(XmppHost);
    QCoreApplication::processEvents();
    if (c.State() == XmppClient::Connected) {
        detail(QStringLiteral("Connected to XMPP server"));
    } else {
        detail(QStringLiteral("Unable to connect to XMPP server"));
        if (!c.LastErrorText().isEmpty())
            detail(c.LastErrorText());
    }
}

void frmDial::XMPPControl_IncomingMessage(const QString&, const QString& name, const QString& type,
                                          const QString& body, bool hasBody)
{
    // A bounce of our own send would answer itself in a loop, and a chat
    // state carries no text: neither is a reply.
    if (type == QLatin1String("error") || !hasBody)
        return;
    XmppReceiveReply(ZlText::CutChars(name, kSenderWidth), body);
}

void frmDial::XmppReceiveReply(const QString& sender, const QString& text)
{
    const char* const P = "XMPPReceiveReply";
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    TemplateSettings carrierTs, connectorTs, globalTs, merged;
    Guarded(P, [&] {
        if (!MainDb)
            MainDb = std::make_unique<DBObject>();
        mdlDatabase::DefaultTemplateSettings(merged);
        mdlDatabase::LoadCarrierTemplates(ReplyCarrier, mdlDial::ConnectorNumber, *MainDb, carrierTs, connectorTs,
                                          globalTs);
    });
    for (const TemplateSettings* t : {&carrierTs, &connectorTs, &globalTs})
        mdlDatabase::MergeTemplateSettings(merged, *t);
    detail(QStringLiteral("Received XMPP reply - Sender: ") + ZlText::CutForLog(sender) + QStringLiteral("  Message: ") +
           ZlText::CutForLog(text));
    FilteredReply reply{ReplyRecipient, sender, text};
    if (!ReplyFilter::Apply(reply, merged, ReplyRecipient, true))
        return;
    Guarded(P, [&] {
        DialReplyRow::Insert(*MainDb,
                             {reply.Recipient, ZlText::CutChars(reply.Sender, kSenderWidth), reply.Text, ReplyCarrier,
                              QStringLiteral("XMPPReply"), ComputerName.left(40)},
                             RetryInterval);
    });
}
