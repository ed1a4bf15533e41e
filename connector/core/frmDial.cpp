#include "connector/core/frmDial.h"
#include "connector/core/Dialer1Line.h"

#include "connector/core/BadMessageFile.h"
#include "connector/core/DialQueue.h"
#include "connector/core/DispatchTable.h"
#include "connector/files/FaxRunStart.h"
#include "shared/files/MessageFileMoves.h"
#include "shared/files/OwnFolder.h"
#include "shared/db/OutcomeWrites.h"
#include "shared/notices/Notifications.h"
#include "connector/core/mdlDial.h"
#include "connector/xmpp/XmppClient.h"
#include "shared/db/DBObject.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/net/mdlZLCommonNet.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/serial/modCOMM.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>

namespace {

QPointer<frmDial> g_form;

void log(const char* level, const char* dest, const char* event, const QString& text)
{
    mdlZLErrorLogging::LogEvent(QLatin1String(level), QLatin1String(dest), QLatin1String(event), text);
}
void yield()
{
    QCoreApplication::processEvents();
}
using RecordFields::flag;
using RecordFields::number;
using RecordFields::text;
QString num(qint32 n)
{
    return mdlDatabase::SqlNumber(n);
}

}  // namespace

frmDial* DialForm() { return g_form.data(); }

frmDial::frmDial(QObject* parent) : ZlMainForm(QStringLiteral("frmDial"), parent)
{
    g_form = this;
    repeat_timer.setInterval(1000);
    tmrSend.setInterval(1000);
    connect(&repeat_timer, &QTimer::timeout, this, &frmDial::repeat_timer_Timer);
    connect(&tmrSend, &QTimer::timeout, this, &frmDial::tmrSend_Timer);
    connect(&NTService1, &ServiceHost::stopRequested, this, &frmDial::NTService1_Stop);
    errorsub.classes = FormErrorHandler::ConnectorClasses();
    errorsub.other = FormErrorHandler::OtherClass();
    errorsub.clearCarrier = [this] {
        if (MainDb)
            MainDb->Execute(QStringLiteral("UPDATE \"dialers\" SET \"carrier\" = '' WHERE \"num\" = ") +
                            QString::number(mdlDial::ConnectorNumber) + QStringLiteral(" AND \"dedicated\" = FALSE"));
    };
    errorsub.unloadForm = [this] { Close(true); };
    errorsub.xmppErrorText = [this] { return XMPPControl ? XMPPControl->LastErrorText() : QString(); };
}

frmDial::~frmDial() = default;

void frmDial::Form_Load()
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    Guarded("form_load", [&] {
        ConnectorNumberText = QString::number(mdlDial::ConnectorNumber);
        TempFolder = mdlZLCommon::GetTempFolder();
        ComputerName = mdlZLCommon::GetComputerName().left(40);
        TapChecksumDigits = QStringLiteral("0123456789:;<=>?");
        FirstTick = ClockSyncPending = GsmFirstPass = true;
        const QDateTime now = mdlDatabase::NowCorrected();
        TickHour = now.time().hour();
        LastReleaseMinute = now.time().minute();
        SendHour = now.time().hour();
        LastReplyCheck = QDateTime(QDate(1899, 12, 30), QTime(0, 0));
        // The key is read once; a missing or unreadable file leaves none.
        // It signs the mail as ours: only a file the family takes as its own
        // is believed, and another at its name is passed over with its line.
        QString prog = ctx().Prog_Dir.isEmpty() ? QCoreApplication::applicationDirPath() + QLatin1Char('/')
                                                : ctx().Prog_Dir;
        QByteArray key;
        QString refusal;
        if (OwnFolder::ReadOwnFile(prog + QStringLiteral("zl-dkim-keys.txt"), OwnFolder::Rule::Family, key, &refusal)) {
            DkimKeyData = key;
            DkimPrivateKey = DkimKeyData;
            DkimKeyLoaded = !DkimKeyData.isEmpty();
        } else if (!refusal.isEmpty()) {
            mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor/disk"),
                                        QStringLiteral("general"), refusal);
        }
        SocketStateNames = {QStringLiteral("Closed"),           QStringLiteral("Open"),
                            QStringLiteral("Listening"),        QStringLiteral("Connection Pending"),
                            QStringLiteral("Resolving Host"),   QStringLiteral("Host Resolved"),
                            QStringLiteral("Connecting"),       QStringLiteral("Connected"),
                            QStringLiteral("Peer Closing Connection"), QStringLiteral("Error")};
        NewXmppClient();
        XmppMessage = std::make_unique<XMPPMessage>();
        XmppMessage->Type = XMPPMessage::MsgChat;
    });
}

void frmDial::RemoveLeftoverFaxFolders()
{
    Guarded("form_load", [&] { FaxRunStart::RemoveLeftoverFolders(ConnectorNumberText); });
}

void frmDial::StartSupervision()
{
    repeat_timer.setInterval(1000);
    repeat_timer.start();
}

void frmDial::NTService1_Start()
{
    try {
        mdlDial::ServiceStarted = true;
        mdlDial::StartModule();
    } catch (const ZlError& e) {
        mdlZLErrorLogging::WriteLogLine(QStringLiteral("Startup error in Service Start:") +
                                        (e.number >= 0 ? QStringLiteral(" ") : QString()) + QString::number(e.number) +
                                        QLatin1Char(' ') + e.description + QStringLiteral("... exiting"));
        ZlTerminateProcess(1);
    }
}

void frmDial::NTService1_Stop()
{
    // Outside a delivery run, or once a halt has broken the run off (it
    // never goes on, and waiting for it would only sit out the halt's
    // pause and end without this closing): the closing at once.
    if (StopClosesNow(!SendRunning)) {
        Close(false);
        return;
    }
    // A stop signal met inside a delivery run: the run ends the message in
    // work and claims no more, then the orderly stop closes, as a cleared
    // run flag does. Ending here would leave the row in work claimed and
    // without its outcome.
    StopRequested = true;
    if (!tmrStop.isActive())
        tmrStop.start();
}

// ---- Supervision tick ---------------------------------------------------------

void frmDial::readControl(std::unique_ptr<RecordSet>& controlRs)
{
    FreeRepeatRs(controlRs);
    controlRs = RepeatDb->OpenRecordset(
        QStringLiteral("SELECT \"dialer1_in_use\", \"sched_state\", \"zephlink_time\" FROM \"control\""));
    if (!controlRs->Eof()) {
        Dialer1InUse = flag(*controlRs, "dialer1_in_use");
        SchedulerRunning = flag(*controlRs, "sched_state");
        ClockStamp = controlRs->Fields(QStringLiteral("zephlink_time")).toCDate().value_or(QDateTime());
    }
}

void frmDial::writeOwnState(bool state)
{
    RepeatDb->Execute(QStringLiteral("UPDATE \"dialers\" SET \"state\" = ") +
                      (state ? mdlDatabase::SqlTrue() : mdlDatabase::SqlFalse()) + QStringLiteral(" WHERE \"num\" =") +
                      num(mdlDial::ConnectorNumber));
}

void frmDial::repeat_timer_Timer()
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    repeat_timer.stop();
    std::unique_ptr<RecordSet> settingsRs, controlRs, ownRs;
    const char* P = "repeat_timer";
    Guarded(P, [&] { ZlHeartbeat(); });
    Guarded(P, [&] {
        if (!RepeatDb)
            RepeatDb = std::make_unique<DBObject>();
    });
    Guarded(P, [&] {
        FreeRepeatRs(settingsRs);
        settingsRs = RepeatDb->OpenRecordset(QStringLiteral("SELECT * FROM \"settings\""));
    });
    Guarded(P, [&] { readControl(controlRs); });
    Guarded(P, [&] {
        FreeRepeatRs(ownRs);
        ownRs = RepeatDb->OpenRecordset(QStringLiteral("SELECT \"pause\", \"run\", \"state\" FROM \"dialers\" WHERE "
                                                       "\"num\" =") +
                                        num(mdlDial::ConnectorNumber) + QStringLiteral(" LIMIT 1"));
    });
    Guarded(P, [&] {
        if (settingsRs->Eof())
            return;
        const RecordSet& s = *settingsRs;
        DialersPoll = number(s, "dialers_poll");
        DialersReplyPoll = number(s, "dialers_reply_poll");
        ctx().log_to_disk = flag(s, "log_to_disk");
        TickLogLevel = number(s, "log_level");
        UseDun = flag(s, "use_dun");
        CoordinateDun = flag(s, "coordinate_dun");
        RetryInterval = number(s, "retry_interval");
        RetryLimit = number(s, "retries");
        RovEridEnabled = flag(s, "roverid_enabled");
        MailDomain = text(s, "Domain");
        PostmasterAddress = text(s, "Postmaster");
        DnsServer1 = text(s, "Dns1");
        DnsServer2 = text(s, "Dns2");
        AsciiPath = text(s, "rizedavi_path");
    });
    // A missing own row: the connector serves nothing and stops once.
    const bool haveRow = ownRs && !ownRs->Eof();
    if (!haveRow && !StopRequested) {
        log("general", "monitor/disk", "general",
            QStringLiteral("No dialers row for connector ") + QString::number(mdlDial::ConnectorNumber));
    }
    const bool paused = haveRow && flag(*ownRs, "pause");
    if (paused) {
        if (FirstTick) {
            Guarded(P, [&] { pauseHandshake(ownRs); });
        } else {
            if (!StopRequested)
                log("general", "monitor/disk", "general", QStringLiteral("Running cleanup routine"));
            StopRequested = true;
            tmrStop.start();
            FreeRepeatRs(ownRs);
            FreeRepeatRs(controlRs);
            FreeRepeatRs(settingsRs);
            return;
        }
    }
    const bool run = ownRs && !ownRs->Eof() && flag(*ownRs, "run");
    Guarded(P, [&] { clockSynchronisation(); });
    MailOutDir = ctx().DB_Dir + QStringLiteral("MailOut/");
    if (run) {
        // A connector that runs and is not paused is ready for a carrier,
        // also when it was started outside a pause handshake (alone, after
        // the scheduler's maintenance cleared every state, or where no
        // supervisor watches it): only the handshake and the supervisor's
        // watch would write its state otherwise.
        if (!paused && !flag(*ownRs, "state") && !StopRequested)
            Guarded(P, [&] { writeOwnState(true); });
        if (FirstTick) {
            // Interval 0 means off: no send tick ever.
            if (DialersPoll > 0) {
                tmrSend.setInterval(DialersPoll * 1000);
                tmrSend.start();
            }
        }
    } else {
        StopRequested = true;
        if (!tmrStop.isActive())
            tmrStop.start();
    }
    FirstTick = false;
    const int hour = mdlDatabase::NowCorrected().time().hour();
    if (hour != TickHour) {
        TickHour = hour;
        Guarded(P, [&] {
            FreeRepeatRs(ownRs);
            FreeRepeatRs(settingsRs);
            FreeRepeatRs(controlRs);
            FreeRepeatDb();
        });
        log("detail", "monitor/disk", "general", QStringLiteral("Log ping..."));
        mdlZLCommon::Pause(3);
    }
    if (repeat_timer.interval() < 3000)
        repeat_timer.setInterval(3000);
    Guarded(P, [&] {
        FreeRepeatRs(settingsRs);
        FreeRepeatRs(controlRs);
        FreeRepeatRs(ownRs);
    });
    repeat_timer.start();
}

void frmDial::pauseHandshake(std::unique_ptr<RecordSet>& ownRs)
{
    writeOwnState(false);
    int counter = 0;
    bool paused = ownRs && !ownRs->Eof() && flag(*ownRs, "pause");
    while (paused && counter < 300) {
        mdlZLCommon::Pause(1);
        ++counter;
        FreeRepeatRs(ownRs);
        ownRs = RepeatDb->OpenRecordset(QStringLiteral("SELECT \"pause\", \"run\" FROM \"dialers\" WHERE \"num\" =") +
                                        num(mdlDial::ConnectorNumber) + QStringLiteral(" LIMIT 1"));
        paused = !ownRs->Eof() && flag(*ownRs, "pause");
    }
    writeOwnState(true);
    ClockSyncPending = true;
    log("general", "monitor/disk", "general", QStringLiteral("Module resumed"));
}

void frmDial::clockSynchronisation()
{
    ProcessContext& c = ctx();
    const QString synced = QStringLiteral("Time synchronized with database");
    const QString unable = QStringLiteral("Unable to synchronize time with database. Using local time.");
    if (!SchedulerRunning && !FirstTick && !ClockSyncPending) {
        ClockSyncPending = true;
        log("detail", "monitor/disk", "general", unable);
        return;
    }
    if (!(ClockSyncPending && ClockStamp != LastClockStamp && SchedulerRunning))
        return;
    if (!c.SyncTimeWithServer) {
        ClockSyncPending = false;
    } else if (c.SqlServerMode) {
        ClockSyncPending = false;
        log("detail", "monitor/disk", "general", synced);
    } else if (mdlZLRegistry::GetSetting(QStringLiteral("sched_reg_run")).toCBool().value_or(false)) {
        c.ServerTimeOffset = 0;
        ClockSyncPending = false;
        log("detail", "monitor/disk", "general", synced);
    } else {
        LastClockStamp = ClockStamp;
        std::unique_ptr<RecordSet> controlRs;
        int counter = 0;
        // A stop asked for (before or during the wait) ends the wait: the
        // stamp not seen to move then says nothing of the scheduler's
        // clock, so the offset stays as it was and nothing is logged.
        while (ClockStamp == LastClockStamp && counter < 10 && !StopRequested) {
            mdlZLCommon::Pause(0.5);
            ++counter;
            readControl(controlRs);
        }
        FreeRepeatRs(controlRs);
        if (ClockStamp == LastClockStamp && StopRequested)
            return;
        if (ClockStamp != LastClockStamp && ClockStamp.isValid()) {
            c.ServerTimeOffset = double(QDateTime::currentDateTime().secsTo(ClockStamp)) / 86400.0;
            ClockSyncPending = false;
            log("detail", "monitor/disk", "general", synced);
        } else {
            c.ServerTimeOffset = 0;
            ClockSyncPending = true;
            log("detail", "monitor/disk", "general", unable);
        }
    }
}

// ---- Send tick ------------------------------------------------------------------

void frmDial::tmrSend_Timer()
{
    tmrSend.stop();
    SendRunning = true;
    try {
        if (!StopRequested)
            Send();
    } catch (...) {
    }
    try {
        if (!StopRequested) {
            const QDateTime now = mdlDatabase::NowCorrected();
            if (LastReplyCheck.addSecs(DialersReplyPoll) < now) {
                if (!ReplyRecipient.isEmpty() && GsmReplies && !ReplyCarrier.isEmpty())
                    CheckForReplies();
                LastReplyCheck = now;
            }
        }
    } catch (...) {
    }
    try {
        const int hour = mdlDatabase::NowCorrected().time().hour();
        if (hour != SendHour) {
            SendHour = hour;
            FreeRs(CarrierRs);
            FreeRs(MessageRs);
            FreeDb();
            mdlZLCommon::Pause(3);
        }
    } catch (...) {
    }
    SendRunning = false;
    if (StopRequested)
        SendStopped = true;
    else
        tmrSend.start();
}

// ---- Send -----------------------------------------------------------------------

void frmDial::Send()
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    const char* P = "Send";
    HangupTries = 3;
    ModemResetTries = 5;
    MessageTries = 1;
    PacketTries = 1;
    BlockTries = 1;
    Guarded(P, [&] {
        if (!MainDb)
            MainDb = std::make_unique<DBObject>();
    });
    // Outcomes owed from before come first: nothing is claimed, and no
    // claim released, while the database still holds them back.
    if (!WriteKeptOutcomes())
        return;
    bool haveRow = false;
    Guarded(P, [&] {
        auto rs = MainDb->OpenRecordset(
            QStringLiteral("SELECT \"port\", \"direct\", \"dedicated\", \"carrier\", \"gsm_replies\", "
                           "\"reply_recipient\", \"init_string\", \"dial_prefix\", \"reply_carrier\" FROM \"dialers\" "
                           "WHERE \"num\" =") +
            num(mdlDial::ConnectorNumber) + QStringLiteral(" LIMIT 1"));
        haveRow = !rs->Eof();
        if (!haveRow)
            return;
        ConnectorPort = number(*rs, "port");
        DirectConnect = flag(*rs, "direct");
        Dedicated = flag(*rs, "dedicated");
        AssignedCarriers = text(*rs, "carrier");
        GsmReplies = flag(*rs, "gsm_replies");
        ReplyRecipient = text(*rs, "reply_recipient");
        ConnectorInitString = text(*rs, "init_string");
        DialPrefix = text(*rs, "dial_prefix");
        ReplyCarrier = text(*rs, "reply_carrier");
    });
    // A missing own row would fail here for ever: the supervision tick
    // reports it once and stops the connector instead.
    // A pass that had to keep an outcome ends the send pass: the database
    // holds it back, and every write left here would only wait on the same
    // lock until the handler halts the program. The next pass writes the
    // kept outcome first and does the rest.
    if (haveRow) {
        if (Dedicated) {
            const QStringList list = AssignedCarriers.isEmpty() ? QStringList() : AssignedCarriers.split(QLatin1Char('|'));
            for (const QString& element : list) {
                CurrentCarrier = element.trimmed();
                CarrierPass();
                if (Outcomes().Pending())
                    return;
            }
        } else {
            CurrentCarrier = AssignedCarriers;
            if (!CurrentCarrier.isEmpty()) {
                CarrierPass();
                if (Outcomes().Pending())
                    return;
                Guarded(P, [&] {
                    MainDb->Execute(QStringLiteral("UPDATE \"dialers\" SET \"carrier\" = '' WHERE \"num\" =") +
                                    num(mdlDial::ConnectorNumber));
                });
                AssignedCarriers.clear();
            }
        }
    }
    const int minute = mdlDatabase::NowCorrected().time().minute();
    if (minute != LastReleaseMinute) {
        LastReleaseMinute = minute;
        Guarded(P, [&] {
            MainDb->Execute(QStringLiteral("UPDATE \"messages\" SET \"lock\" = FALSE, \"dialer\" = 0 WHERE \"dialer\" =") +
                            num(mdlDial::ConnectorNumber) + QStringLiteral("AND \"lock\" = TRUE") +
                            Outcomes().NotKeptCondition());
        });
    }
}

void frmDial::CarrierPass()
{
    const char* P = "Send";
    bool due = false;
    Guarded(P, [&] {
        FreeRs(MessageRs);
        MessageRs = MainDb->OpenRecordset(
            QStringLiteral("SELECT 1 FROM \"messages\" WHERE \"carrier\" = ? AND \"sent\" = FALSE AND "
                           "\"scheduled\" = TRUE AND \"lock\" = FALSE AND \"last_try\" <=") +
                DialQueue::DueCutoff(RetryInterval) + QStringLiteral("LIMIT 1"),
            8, true, true, -1, {CurrentCarrier});
        due = !MessageRs->Eof();
        FreeRs(MessageRs);
    });
    if (!due)
        return;
    bool found = false;
    Guarded(P, [&] {
        CarrierQuery = QStringLiteral("SELECT * FROM \"carriers\" WHERE \"carrier\" = ? LIMIT 1");
        FreeRs(CarrierRs);
        CarrierRs = MainDb->OpenRecordset(CarrierQuery, 8, true, true, -1, {CurrentCarrier});
        found = !CarrierRs->Eof();
    });
    yield();
    if (!found) {
        MissingCarrier();
        return;
    }
    const QString code = DialDispatch::Select(CurrentCarrier, text(*CarrierRs, "dial_type"));
    if (!code.isEmpty()) {
        if (const DialDispatch::Procedure* p = DialDispatch::Find(code)) {
            (*p)(*this);
        } else if (!UnavailableReported.contains(code)) {
            UnavailableReported.insert(code);
            log("general", "monitor/disk", "general", QStringLiteral("Delivery protocol not available: ") + code);
        }
    }
    // An outcome the database held back is kept: the carrier's mark waits
    // for the next pass, as the rest of the send pass does (Send).
    if (Outcomes().Pending())
        return;
    Guarded(P, [&] {
        MainDb->Execute(QStringLiteral("UPDATE \"carriers\" SET \"last_dialer\" =") + num(mdlDial::ConnectorNumber) +
                            QStringLiteral("WHERE \"carrier\" = ?"),
                        -1, {CurrentCarrier});
    });
    yield();
}

void frmDial::MissingCarrier()
{
    const char* P = "Send";
    const qint32 me = mdlDial::ConnectorNumber;
    log("detail", "monitor/disk", "general", QStringLiteral("Carrier record not found. Marking pending messages as bad"));
    // Rows another connector holds are its own to finish.
    Guarded(P, [&] {
        FreeRs(MessageRs);
        MessageRs = MainDb->OpenRecordset(
            QStringLiteral("SELECT \"message_id\", \"station\", \"user\", \"pin\", \"frm\", \"message\", \"ascii_file\", "
                           "\"original_recipient\", \"last_recipient\", \"carrier\", \"date_time_requested\" FROM "
                           "\"messages\" WHERE \"carrier\" = ? AND \"sent\" = FALSE AND \"scheduled\" = TRUE AND NOT "
                           "(\"lock\" = TRUE AND \"dialer\" <>") +
                num(me) + QStringLiteral(")"),
            8, true, true, -1, {CurrentCarrier});
    });
    yield();
    while (MessageRs && !MessageRs->Eof()) {
        const RecordSet& r = *MessageRs;
        const QString pin = text(r, "pin"), user = text(r, "user"), frm = text(r, "frm"), file = text(r, "ascii_file");
        const QString msg = text(r, "message");
        QString line = QStringLiteral("FAILED Stn:") + text(r, "station").trimmed() + QStringLiteral(" To:") +
                       (pin.trimmed().isEmpty() ? user : pin);
        if (!frm.trimmed().isEmpty())
            line += QStringLiteral(" Frm:") + frm;
        if (!file.trimmed().isEmpty())
            line += QStringLiteral(" File:") + file;
        line += QStringLiteral(" Msg:") + mdlZLErrorLogging::MaskMessage(msg);
        log("general", "monitor", "bad", QString());
        log("general", "monitor/disk/message", "general", line);
        const qint32 id = number(r, "message_id");
        Guarded(P, [&] {
            MainDb->Execute(QStringLiteral("UPDATE \"messages\" SET \"sent\" = TRUE, \"error\" = TRUE, \"lock\" = FALSE, "
                                           "\"retries\" = 0, \"date_time_sent\" =") +
                                mdlDatabase::SqlNow() + QStringLiteral(", \"dialer\" =") + num(me) +
                                QStringLiteral("WHERE \"message_id\" =") + num(id) +
                                QStringLiteral("AND NOT (\"lock\" = TRUE AND \"dialer\" <>") + num(me) + QStringLiteral(")"));
        });
        DialBadMessage::RecordBadMessage(AsciiPath, {file, user, frm, msg}, "Send");
        yield();
        // The row's recipient id: its pin, else its user.
        const QString savedPager = PagerId;
        PagerId = pin.trimmed().isEmpty() ? user : pin;
        SendNotifications(mdlZLErrorLogging::MaskMessage(msg), 10, QStringLiteral("Carrier record not found"), &r);
        PagerId = savedPager;
        MessageRs->MoveNext();
        yield();
    }
}

OutcomeJournal& frmDial::Outcomes()
{
    OutcomeFile.SetFile(KeptOutcomes::FileOf(ctx().DB_Dir, mdlDial::ConnectorNumber), mdlDial::ConnectorNumber);
    return OutcomeFile;
}

bool frmDial::WriteKeptOutcomes()
{
    bool clear = false;
    Guarded("Send", [&] { clear = !Outcomes().Pending() || Outcomes().Flush(*MainDb, OutcomeDeadlineMs, StopAsked()); });
    return clear;
}

qint32 frmDial::GetNextMessage()
{
    if (!MainDb)
        MainDb = std::make_unique<DBObject>();
    ClaimedRs.reset();
    return DialQueue::GetNextMessage(*MainDb, CurrentCarrier, RetryInterval, mdlDial::ConnectorNumber, &ClaimedRs);
}

// ---- Notices and moves ----------------------------------------------------------

KeptOutcomes::Notice frmDial::NoticeOf(const QString& message, qint32 NotificationType, const QString& ErrorMessage,
                                       const RecordSet* row) const
{
    KeptOutcomes::Notice n;
    n.type = NotificationType;
    n.message = message;
    n.errorMessage = ErrorMessage;
    n.rovEridEnabled = RovEridEnabled;
    n.mailDomain = MailDomain;
    n.postmaster = PostmasterAddress;
    n.mailOutDir = MailOutDir.isEmpty() ? ctx().DB_Dir + QStringLiteral("MailOut/") : MailOutDir;
    n.pagerId = PagerId;
    const RecordSet* r = row ? row : MessageRs.get();
    if (r && !r->Eof()) {
        auto field = [&](const char* name) { return r->HasField(QLatin1String(name)) ? text(*r, name) : QString(); };
        n.frm = field("frm");
        n.originalRecipient = field("original_recipient");
        n.lastRecipient = field("last_recipient");
        n.carrier = field("carrier");
        n.user = field("user");
        if (r->HasField(QStringLiteral("date_time_requested")))
            n.requested = r->Fields(QStringLiteral("date_time_requested")).toCDate().value_or(QDateTime());
    }
    return n;
}

void frmDial::SendNotifications(const QString& message, qint32 NotificationType, const QString& ErrorMessage,
                                const RecordSet* row)
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    if (!MainDb)
        MainDb = std::make_unique<DBObject>();
    OutcomeWrites::SendNotice(*MainDb, NoticeOf(message, NotificationType, ErrorMessage, row));
}

void frmDial::MoveToGood(const QString& name) { DialFileMoves::MoveToGood(AsciiPath, name); }
void frmDial::MoveToBad(const QString& name) { DialFileMoves::MoveToBad(AsciiPath, name); }
void frmDial::MoveMessageFileToGood(const QString& path) { DialFileMoves::MoveMessageFileToGood(AsciiPath, path); }
void frmDial::MoveMessageFileToBad(const QString& path) { DialFileMoves::MoveMessageFileToBad(AsciiPath, path); }

// ---- Closing --------------------------------------------------------------------

void frmDial::Close(bool fromUnload)
{
    ProcessContext& c = ctx();
    auto skip = [](auto&& f) {
        try {
            f();
        } catch (...) {
        }
    };
    repeat_timer.stop();
    tmrSend.stop();
    tmrStop.stop();
    skip([&] {
        if (PortOpen) {
            PortOpen = false;
            modCOMM::CommClose(OpenPort);
        }
    });
    // A halt inside a run of connector 1 leaves the shared line marked in
    // use; it is given back here, or dial-up networking waits for the night.
    skip([&] { Dialer1Line::ReleaseAtClose(*this); });
    // The XMPP session ends with a goodbye to the server, not a dropped line.
    skip([&] {
        if (XMPPControl && XMPPControl->State() != XmppClient::Disconnected)
            XMPPControl->Disconnect();
    });
    // A closing that comes while a delivered row's outcome waits on another
    // writer's lock (the stop's time up, a halt): the peer has the message,
    // so the outcome is kept for the next start, which writes it before it
    // claims anything, and the row keeps its claim below. Given back
    // instead, it would be delivered again.
    skip([&] { Outcomes().KeepAtClosing(); });
    if (!c.ProgramHalting) {
        // MainDb may be absent (before the first send tick, or after the
        // hourly release): a short connection of its own then.
        std::unique_ptr<DBObject> own;
        DBObject* db = MainDb.get();
        if (!db) {
            own = std::make_unique<DBObject>();
            db = own.get();
        }
        skip([&] {
            // The row's own dedicated flag decides, not the copy Send keeps:
            // a dedicated connector that stops before its first send tick
            // would otherwise lose its carrier list.
            db->ExecuteOnce(QStringLiteral("UPDATE \"dialers\" SET \"state\" = FALSE, \"carrier\" = CASE WHEN "
                                           "\"dedicated\" THEN \"carrier\" ELSE '' END WHERE \"num\" = ") +
                            QString::number(mdlDial::ConnectorNumber));
        });
        skip([&] {
            // Rows this connector claimed and did not finish go back to the
            // queue now, for the other connectors, instead of waiting for
            // this one's restart and its minute release.
            db->ExecuteOnce(QStringLiteral("UPDATE \"messages\" SET \"lock\" = FALSE, \"dialer\" = 0 WHERE \"dialer\" = ") +
                            QString::number(mdlDial::ConnectorNumber) +
                            QStringLiteral(" AND \"lock\" = TRUE AND \"sent\" = FALSE") + Outcomes().NotKeptCondition());
        });
        yield();
    }
    yield();
    log("general", "monitor/disk", "general", QStringLiteral("Module Stopped"));
    yield();
    log("general", "monitor", "stopped", QString());
    yield();
    if (!c.DatabaseHalted) {
        skip([&] {
            FreeRs(CarrierRs);
            FreeRs(MessageRs);
            FreeDb();
            FreeRepeatDb();
        });
    }
    (void)fromUnload;
    mdlZLErrorLogging::FlushLogQueuesAtExit();
    ZlTerminateProcess(0);
}
