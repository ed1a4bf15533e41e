// How many mails the plain SMTP dialogue and how many pages the SNPP
// dialogue deliver per minute to a loopback server that answers at once.
// The readers poll every 0.1 s, so these rates are bounded by the polls,
// as they are in service; prints both rates.
#include "connector/mail/SmtpDialogue.h"
#include "connector/snpp/SnppDialogue.h"
#include "connector/line/TcpControl.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/TemplateSettings.h"
#include "tests/connector/ScriptedLineServer.h"
#include "tests/connector/SnppSimulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("ZEPHLINK_HOME", dir.path().toUtf8());
    ctx().log_to_disk = false;
    ctx().log_level = 1;
    TemplateSettings settings;
    mdlDatabase::DefaultTemplateSettings(settings);
    settings.SMTPHelloHost.Value = "mail.example.test";

    const int mails = argc > 1 ? std::atoi(argv[1]) : 10;
    {
        ScriptedLineServer server;
        server.replies.insert("DATA", "354 go ahead\r\n");
        TcpControl tcp;
        SmtpDialogue dialogue(tcp, settings);
        MailMessage message{"bob@example.test", "", "alice@example.test", "", "Alert", {"Server down"}};
        QElapsedTimer t;
        t.start();
        int accepted = 0;
        for (int i = 0; i < mails; ++i) {
            MailFlags flags;
            dialogue.Deliver("127.0.0.1", server.port(), message, flags);
            accepted += flags.MessageAccepted ? 1 : 0;
        }
        std::printf("SMTP mails per minute (plain dialogue, one per connection): %.1f (%d of %d accepted)\n",
                    accepted * 60.0 / (t.nsecsElapsed() / 1e9), accepted, mails);
    }
    {
        SnppSimulator server;
        TcpControl tcp;
        SnppDialogue dialogue(tcp, settings);
        dialogue.Host = "127.0.0.1";
        dialogue.PortText = QString::number(server.port());
        SnppFlags flags;
        QElapsedTimer t;
        t.start();
        int sent = 0;
        if (dialogue.Connect(flags) && dialogue.Login(flags)) {
            for (int i = 0; i < mails; ++i) {
                QString packet = "Server down";
                dialogue.SendPacket("5551234", packet, 1, 1, flags);
                sent += flags.MessageAccepted ? 1 : 0;
            }
            dialogue.Quit(flags);
        }
        dialogue.Close();
        std::printf("SNPP pages per minute (one connection): %.1f (%d of %d sent)\n",
                    sent * 60.0 / (t.nsecsElapsed() / 1e9), sent, mails);
    }
    return 0;
}
