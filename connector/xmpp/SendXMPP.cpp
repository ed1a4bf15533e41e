// frmDial::SendXMPP: "xmp" carriers as chat messages over the form's one
// XMPP client. The opening compares the carrier's account with the last one
// this run logged in (a change disconnects and makes a new client), logs in
// only when the client is not connected, and leaves the session open when
// the run ends, for the next run and for the reply reader. Each packet is a
// chat message, or for the sender "SUBSCRIBE" the subscription request and
// grant; a packet not sent stops the message, which is then a failed
// attempt (never a permanent failure). The carrier's message_limit counts
// packets: at the limit the opening runs again without a close.
#include "connector/core/DeliveryRun.h"
#include "connector/core/DispatchTable.h"
#include "connector/core/MessageFormat.h"
#include "connector/core/PacketLoop.h"
#include "connector/core/frmDial.h"
#include "connector/core/mdlDial.h"
#include "connector/wctp/WctpDocument.h"
#include "connector/xmpp/XmppClient.h"
#include "connector/xmpp/XmppDelivery.h"
#include "shared/db/mdlDatabaseTemplates.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/text/ZlText.h"

#include <QCoreApplication>

namespace {

void detail(const QString& t) { mdlZLErrorLogging::LogEvent("detail", "monitor/disk", "general", t); }

class XmppRun : public DeliveryRun {
public:
    explicit XmppRun(frmDial& form) : DeliveryRun(form, "SendXMPP"), loop(*this)
    {
        variance.disconnectedLine = false;
        variance.sendingLine = false;  // one line per packet instead
        variance.missingRecipientMsgLine = true;
        variance.carrierPassPinAsPagerId = true;
        variance.limitByMessage = false;  // the limit counts packets
    }

    bool connect() override
    {
        if (first) {
            for (const TemplateSettings* t : {&CarrierTs, &ConnectorTs, &GlobalTs})
                mdlDatabase::MergeTemplateSettings(Merged, *t);
            detail(QStringLiteral("Connect using XMPP protocol"));
            detail(QStringLiteral("Host ") + carrier("phone_number") + QLatin1Char(':') + carrier("modem_settings"));
            QCoreApplication::processEvents();
            first = false;
        }
        const QStringList account{carrier("phone_number"), carrier("modem_settings"), carrier("username"),
                                  carrier("password")};
        if (account != f.XmppSessionAccount) {
            if (f.XMPPControl->State() != XmppClient::Disconnected) {
                detail(QStringLiteral("Account changes detected - reconnecting"));
                f.XMPPControl->Disconnect();
                QCoreApplication::processEvents();
            }
            f.NewXmppClient();
        }
        XmppClient& c = *f.XMPPControl;
        if (c.State() != XmppClient::Connected && !login(c, account))
            return false;
        if (c.State() != XmppClient::Connected) {
            detail(QStringLiteral("Unable to connect to carrier - ") + c.LastErrorText());
            return false;
        }
        detail(QStringLiteral("Connected"));
        c.SetStatus(XmppClient::Online);
        f.XmppSessionAccount = account;
        return true;
    }

    Transmit transmit(const QString&, const QString& body) override
    {
        if (!resuming) {
            destination = Merged.EnvelopeTo.Set ? Merged.EnvelopeTo.Value : Merged.RecipientId;
            loop.Start(PacketLoop::Divide(body, f.CarrierRs->Fields(QStringLiteral("maxchars")).toCLng().value_or(0),
                                          Merged.MessageBreakChar));
        }
        const qint32 limit = f.CarrierRs->Fields(QStringLiteral("message_limit")).toCLng().value_or(0);
        const Transmit t = loop.Run([this](const QString& packet, int, int) { return sendPacket(packet); },
                                    [&] { return limit != 0 && MessagesSinceConnect >= limit; });
        resuming = t == Transmit::Interrupted;
        Transcript = loop.Sent();
        return t;
    }

    // The session stays open for the next run and the reply reader.
    void disconnect() override {}

private:
    PacketLoop loop;
    bool first = true;
    bool resuming = false;
    QString destination;

    QString carrier(const char* name) const { return f.CarrierRs->Fields(QLatin1String(name)).toText(); }

    // False when the port can never be one (the opening fails with a line
    // instead of halting the connector on every restart).
    bool login(XmppClient& c, const QStringList& account)
    {
        bool ok = false;
        const int port = account[1].toInt(&ok);
        if (!ok || port < 1 || port > 65535) {
            detail(QStringLiteral("Unable to connect to carrier - Invalid port"));
            return false;
        }
        c.Port = port;
        if (account[1] == QLatin1String("443"))
            c.Security = XmppClient::SecurityImplicit;
        if (Merged.LogCredentials.Value)
            mdlZLErrorLogging::LogEvent("debug", "monitor/disk", "general",
                                        QStringLiteral("Using Credentials - Username: ") + account[2]);
        c.Login = account[2];
        c.Password = account[3];
        f.XmppHost = account[0];
        c.Connect(f.XmppHost);
        QCoreApplication::processEvents();
        return true;
    }

    bool sendPacket(const QString& packet)
    {
        ++MessagesSinceConnect;
        detail(QStringLiteral("Sending message"));
        XmppClient& c = *f.XMPPControl;
        if (!XmppClient::ValidJid(destination)) {
            detail(QStringLiteral("Message failed - Invalid address"));
            return false;
        }
        if (field("frm") == QLatin1String("SUBSCRIBE")) {
            const QString to = mdlDial::XmlEscapeValue(destination);
            c.RawSend(QStringLiteral("<presence to='") + to + QStringLiteral("' type='subscribe'/>"));
            if (c.LastError() == 0)
                c.RawSend(QStringLiteral("<presence to='") + to + QStringLiteral("' type='subscribed' from='") +
                          mdlDial::XmlEscapeValue(carrier("username")) + QStringLiteral("'/>"));
        } else {
            bool removed = false;
            f.XmppMessage->Text = WctpDocument::XmlAllowedOnly(packet, removed);
            if (removed)
                detail(QStringLiteral("Characters not allowed in XML removed"));
            c.SendMessage(destination, *f.XmppMessage);
        }
        if (c.LastError() != 0) {
            detail(QStringLiteral("Message failed - ") + c.LastErrorText());
            return false;
        }
        detail(QStringLiteral("Message sent"));
        return true;
    }
};

}  // namespace

void frmDial::NewXmppClient()
{
    std::unique_ptr<XmppClient> old = std::move(XMPPControl);
    if (old) {
        // What the old client still holds becomes replies before it goes.
        old->Drain();
        old->disconnect(this);
    }
    XMPPControl = XmppClient::Make();
    XMPPControl->Blocking = true;
    XMPPControl->Resource = QStringLiteral("zlc") + QString::number(mdlDial::ConnectorNumber);
    XMPPControl->Timeout = 0;
    XMPPControl->Priority = 1;
    QObject::connect(XMPPControl.get(), &XmppClient::IncomingMessage, this, &frmDial::XMPPControl_IncomingMessage);
    QObject::connect(XMPPControl.get(), &XmppClient::LibraryLog, this, [](const QString& line) {
        // A library line may quote what the server sent: a debug trace, cut
        // like the other dialogue traces.
        mdlZLErrorLogging::LogEvent("debug", "monitor/disk", "general",
                                    QStringLiteral("XMPP: ") + ZlText::CutForLog(line, ZlText::TraceCut));
    });
    // Never released from inside one of its own calls.
    if (old)
        old.release()->deleteLater();
}

void frmDial::SendXMPP()
{
    XmppRun run(*this);
    run.Run();
}

namespace XmppDelivery {

void RegisterProtocols()
{
    DialDispatch::Register(QStringLiteral("xmp"), [](frmDial& f) { f.SendXMPP(); });
}

}  // namespace XmppDelivery
