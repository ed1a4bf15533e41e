// A bad-message file that cannot be written, on real deliveries in process,
// on both engines: each file error goes to the connector's handler with the
// delivery's own procedure, and the handler counts the file block's own
// failures in a row whatever runs between them (a log call and a status read
// in every pause, as the supervision tick's do), so it warns at calls 11, 22,
// 33 and 44 and halts at call 55 naming that procedure.
#include "connector/DialFormDb.h"
#include "connector/SnppSimulator.h"
#include "support/CountingReporter.h"
#include "support/ScriptedLineServer.h"

#include "connector/mail/MailDelivery.h"
#include "connector/ssh/SshDelivery.h"
#include "shared/db/OutcomeWrites.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/KeptFile.h"
#include "shared/files/KeptOutcomes.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/process/mdlZLCommonProcess.h"

#include <QDir>
#include <QFileInfo>

namespace {

class BadMessageRetry : public DialFormDb {
protected:
    void SetUp() override
    {
        DialFormDb::SetUp();
        if (HasFatalFailure())
            return;
        MailDelivery::RegisterProtocols();
        SshDelivery::RegisterProtocols();  // "tcp", and UDP through it
        ctx().Run_Type = QStringLiteral("ZLService");
        // What the program runs in the handler's pause: the peers served in
        // process answer, and the supervision tick's log lines and status
        // reads set the handler's counters to 0, as they do when they start.
        ctx().pauseHook = [this](double) {
            spinEvents(3);
            mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"),
                                        QStringLiteral("general"), QStringLiteral("tick"));
            mdlZLCommon::isdir(path(QStringLiteral("Logs/")));
        };
        form->DnsServer1 = QStringLiteral("0.0.0.0");
        form->DnsServer2 = QStringLiteral("0.0.0.0");
        db->Execute("INSERT INTO \"users\" (\"user\", \"full_name\", \"emailto\", \"id\") VALUES "
                    "('alice', 'Alice A', 'alice@example.test', '5551234'), ('pager2', 'Pager', '', 'abc')");
        db->Execute("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") VALUES "
                    "(0, 'global', 'InternetDomain = example.test', '', ''), "
                    "(30, 'Kudp', 'TcpProtocol = UDP', '', '')");
    }
    // A window of the names the next bad-message files can take, each made a
    // folder: no account, root's either, can write a file there.
    void blockBadMessageNames()
    {
        mdlZLCommon::SetSequenceForTest(1000);
        const QDateTime now = mdlDatabase::NowCorrected();
        QDir dir(path(QStringLiteral("Logs/badmsg")));
        for (int s = -2; s <= 90; ++s)
            for (int n = 1001; n <= 1008; ++n)
                ASSERT_TRUE(dir.mkpath(ctx().ModuleName + now.addSecs(s).toString(QStringLiteral("yyyyMMddHHmmss")) +
                                       QString::number(n) + QStringLiteral(".eng")));
    }
    // The connector started again after a halt: a new window and no halt.
    void nextStart()
    {
        form.reset();
        ProcessContext& c = ctx();
        c.HaltBegun = false;
        c.StopEventHeld = false;
        c.ProgramHalting = false;
        c.DatabaseHalted = false;
        form = std::make_unique<frmDial>();
        form->tmrLog.stop();
        SetErrorReporter(&form->errorsub);
        form->Form_Load();
        form->RetryLimit = 2;
        form->RetryInterval = 5;
        form->RovEridEnabled = true;
        form->MailDomain = QStringLiteral("example.test");
        form->AsciiPath = path("ascii/");
        form->MailOutDir = dbDir() + QStringLiteral("MailOut/");
        form->DnsServer1 = QStringLiteral("0.0.0.0");
        form->DnsServer2 = QStringLiteral("0.0.0.0");
    }
    int row(const QString& carrier, const QString& user)
    {
        db->Execute("INSERT INTO \"messages\" (\"user\", \"frm\", \"message\", \"carrier\", \"scheduled\", \"sent\", "
                    "\"lock\", \"dialer\", \"last_try\", \"station\", \"retries\", \"ascii_file\") VALUES (?, 'bob', "
                    "'page text', ?, TRUE, FALSE, FALSE, 0, '2000-01-01 00:00:00', 0, 0, '')",
                    -1, {user, carrier});
        return value("SELECT MAX(\"message_id\") FROM \"messages\"").toInt();
    }
};
ZL_DB_ENGINES(BadMessageRetry);

TEST_P(BadMessageRetry, EachDeliveryNamesItselfAndTheFileBlockWarnsAndHaltsOnItsOwnCount)
{
    // A relay that refuses the recipient for good, an SNPP gateway that
    // refuses the pager id, and a UDP carrier whose row has no recipient.
    ScriptedLineServer relay;
    relay.replies["EHLO"] = "250 scripted\r\n";
    relay.replies["MAIL"] = "250 ok\r\n";
    relay.replies["RCPT"] = "550 no such user\r\n";
    relay.replies["RSET"] = "250 ok\r\n";
    relay.replies["QUIT"] = "221 bye\r\n<close>";
    SnppSimulator snpp;
    db->Execute("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", \"relay_mail\", "
                "\"relay_server\", \"message_limit\", \"max_pin_length\", \"maxchars\", \"phone_number\") VALUES "
                "('Kmail', 'eml', ?, TRUE, '127.0.0.1', 0, 0, 0, ''), "
                "('Ksnpp', 'snp', ?, FALSE, '', 0, 0, 0, '127.0.0.1'), "
                "('Kudp', 'tcp', '9', FALSE, '', 0, 0, 160, '127.0.0.1')",
                -1, {QString::number(relay.port()), QString::number(snpp.port())});
    const struct {
        const char* carrier;
        const char* user;
        const char* procedure;
    } cases[] = {
        {"Kmail", "alice", "SendSMTP"},
        {"Ksnpp", "pager2", "SendSNPP"},
        {"Kudp", "nobody", "SendUDP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.procedure);
        nextStart();
        const QString procedure = QStringLiteral("Procedure: ") + QLatin1String(c.procedure);
        const int id = row(QLatin1String(c.carrier), QLatin1String(c.user));
        blockBadMessageNames();
        CountingReporter counting(form->errorsub, [this] { return ownLog(); });
        SetErrorReporter(&counting);
        ctx().ErrorCount = 0;
        ctx().ErrorStage = 0;
        bool halted = false;
        try {
            sendPass(QLatin1String(c.carrier));
        } catch (const Halted&) {
            halted = true;
        } catch (const CountingReporter::Runaway&) {
        }
        SetErrorReporter(&form->errorsub);
        mdlZLErrorLogging::FlushLogQueues();
        EXPECT_TRUE(halted);
        // The outcome was in the database before its record was tried.
        EXPECT_TRUE(colFlag(id, "sent"));
        EXPECT_TRUE(colFlag(id, "error"));
        EXPECT_EQ(counting.warnings, (QList<int>{11, 22, 33, 44}));
        EXPECT_EQ(counting.haltCall, 55);
        EXPECT_EQ(counting.procedures, QStringList(counting.calls, procedure));
        EXPECT_EQ(counting.numbers.count(75), counting.calls);
        const QString own = ownLog();
        EXPECT_EQ(own.count(QStringLiteral("Warning. Unable to access file/directory: ") + procedure +
                            QStringLiteral(". Retrying...")),
                  4)
            << own.toStdString();
        EXPECT_EQ(own.count(QStringLiteral("Program Halted. File/Directory error: 75 Path/File access error in ") +
                            procedure),
                  1)
            << own.toStdString();
        EXPECT_FALSE(own.contains(QStringLiteral("Procedure: Complete")));
        EXPECT_TRUE(badFiles().isEmpty());
        QFile::remove(path(QStringLiteral("Logs/ZLConnector3.log")));
    }
}

// A failure kept and written later names the delivery that reached it; one
// kept by the release before, which did not carry the name, names its
// carrier's delivery procedure. The file error is met once: the retry after
// the handler's pause writes the file.
TEST_P(BadMessageRetry, AKeptFailureNamesItsDeliveryAndOneOfTheReleaseBeforeItsCarriers)
{
    db->Execute("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", \"message_limit\", "
                "\"max_pin_length\", \"maxchars\", \"phone_number\") VALUES ('Ksnpp', 'snp', '1', 0, 0, 0, '127.0.0.1')");
    const QString kept = dbDir() + QStringLiteral("zlconnector3.outcomes");
    const struct {
        const char* what;
        const char* procedure;  // carried in the file; null: a file of the release before
        const char* named;
    } cases[] = {
        {"this release's file", "SendTAP", "SendTAP"},
        {"the release before's file", nullptr, "SendSNPP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        nextStart();
        // Claimed by this connector and not due: the pass writes only what was kept.
        db->Execute("INSERT INTO \"messages\" (\"user\", \"frm\", \"message\", \"carrier\", \"scheduled\", "
                    "\"sent\", \"lock\", \"dialer\", \"last_try\", \"station\", \"retries\", \"ascii_file\") VALUES "
                    "('alice', 'bob', 'kept text', 'Ksnpp', FALSE, FALSE, TRUE, 3, '2000-01-01 00:00:00', 0, 0, '')");
        const int id = value("SELECT MAX(\"message_id\") FROM \"messages\"").toInt();
        KeptOutcomes::Outcome o;
        o.kind = KeptOutcomes::Outcome::Kind::Failed;
        o.messageId = id;
        o.dialer = 3;
        o.time = QDateTime::currentDateTime();
        o.carrier = QStringLiteral("Ksnpp");
        o.badRecord = true;
        o.badUser = QStringLiteral("alice");
        o.badFrm = QStringLiteral("bob");
        o.badText = QStringLiteral("kept text");
        o.procedure = c.procedure ? QString::fromLatin1(c.procedure) : QString();
        QByteArray bytes = KeptOutcomes::Encode({o});
        if (!c.procedure) {
            // The release before's layout: its mark, and no name after the
            // bad-message record's fields (a null text is four bytes).
            bytes[3] = char(0x33);
            bytes.chop(4);
        }
        KeptFile::Save(kept, bytes);
        blockBadMessageNames();
        int failures = 0;
        ctx().pauseHook = [&](double) {
            // The handler's pause after the first failure: the folder is
            // cleared, so the step run again writes the file.
            ++failures;
            QDir(path(QStringLiteral("Logs/badmsg"))).removeRecursively();
            FixtureModes::Folder(path(QStringLiteral("Logs/badmsg")));
        };
        CountingReporter counting(form->errorsub, [this] { return ownLog(); });
        SetErrorReporter(&counting);
        sendPass(QStringLiteral("none"));
        SetErrorReporter(&form->errorsub);
        EXPECT_EQ(counting.procedures, QStringList{QStringLiteral("Procedure: ") + QLatin1String(c.named)});
        EXPECT_EQ(failures, 1);
        EXPECT_TRUE(colFlag(id, "sent"));
        EXPECT_TRUE(colFlag(id, "error"));
        EXPECT_EQ(badFiles().size(), 1);
        EXPECT_FALSE(QFileInfo::exists(kept));
        QDir(path(QStringLiteral("Logs/badmsg"))).removeRecursively();
        FixtureModes::Folder(path(QStringLiteral("Logs/badmsg")));
    }
}

// The name a kept outcome of the release before gets for its carrier is
// the one its delivery procedure gives its errors, for every code of the
// connector's dispatch.
TEST(DeliveryProcedure, EveryDispatchCodeNamesItsProcedure)
{
    for (const DialDispatch::Code& c : DialDispatch::Table()) {
        SCOPED_TRACE(c.code.toStdString());
        const bool key = c.code == QLatin1String("data247");
        // The mail procedure's errors carry "SendSMTP" (its dispatch name is SendSMTP2).
        const QString expected = c.procedure == QLatin1String("SendSMTP2") ? QStringLiteral("SendSMTP") : c.procedure;
        EXPECT_EQ(OutcomeWrites::DeliveryProcedure(key ? c.code : QStringLiteral("K"), key ? QString() : c.code + "x"),
                  expected);
    }
    EXPECT_EQ(OutcomeWrites::DeliveryProcedure(QStringLiteral("K"), QStringLiteral("zzz")), QStringLiteral("Send"));
}

}  // namespace
