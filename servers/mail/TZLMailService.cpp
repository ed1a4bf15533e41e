#include "servers/mail/TZLMailService.h"
#include "shared/files/OwnFolder.h"

#include "servers/common/EventSink.h"
#include "servers/common/ServerLog.h"
#include "servers/common/TSShared.h"
#include "servers/common/TSimpleThread.h"
#include "servers/mail/MailServerState.h"
#include "servers/mail/Mailboxes.h"
#include "servers/mail/TPOPListener.h"
#include "servers/mail/SmtpDelivery.h"
#include "servers/mail/TSMTPListener.h"
#include "shared/db/DBObject.h"
#include "shared/forms/ZlMainForm.h"
#include "shared/log/ZlError.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/ServiceHost.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

namespace {

void guarded(const QString& name, const std::function<void()>& step)
{
    try {
        if (step)
            step();
    } catch (const ZlError& e) {
        ServerLog::LogFault(name + e.description);
    } catch (const std::exception& e) {
        ServerLog::LogFault(name + QString::fromLocal8Bit(e.what()));
    }
}

int workers()
{
    return MailState().CollectionThreads.GetValue() + MailState().DeliveryThreads.GetValue();
}


}  // namespace

TZLMailService::TZLMailService(ZlMainForm* form, QObject* parent) : QObject(parent), form_(form)
{
    timer_.setInterval(3000);
    timer_.setSingleShot(false);
    connect(&timer_, &QTimer::timeout, this, &TZLMailService::InternalTimerFire);
}

TZLMailService::~TZLMailService() = default;

void TZLMailService::pause(int ms)
{
    ServiceHost::WaitUnlessStopSignalled(ms);
}

void TZLMailService::generalLine(const QString& text, bool flush)
{
    auto* log = new TLog(QStringLiteral("ZLGMail"));
    log->Add(QStringLiteral("general"), text);
    ServerLog::HandOver(log);
    if (flush)
        ServerLog::FlushLogs();
}

void TZLMailService::event(int id, const QString& text)
{
    if (Settings.Run_Type == QLatin1String("ntservice"))
        EventSink::WriteEvent(QStringLiteral("ZLMailServer"), id, text);
}

void TZLMailService::readSettings()
{
    try {
        MailSettingsStore::ReadRegistrySettings(Settings);
    } catch (const ZlError&) {
        // A value of the wrong type ends this reading; the rest waits for
        // the next tick.
    }
    ctx().DB_Dir = Settings.DB_Dir;
    ctx().Log_Dir = Settings.Log_Dir;
}

void TZLMailService::NtServiceStart()
{
    if (started_)
        return;  // once per run, however often it is asked
    started_ = true;
    readSettings();
    event(110, QStringLiteral("The service is starting."));
    ServerLog::LogFlushToken().SetValue(true);
    Settings.log_to_disk = true;  // the first line is written before the settings are read
    MailSettingsStore::Publish(Settings);
    generalLine(QStringLiteral("*** Mail Server Service Started (v") + TSShared::GetVersionText() +
                QStringLiteral(") ***"));
    firstTick_ = true;
    timer_.start();
    stopped_ = false;
    event(105, QStringLiteral("The service was started."));
}

bool TZLMailService::openDatabase()
{
    try {
        if (!db_)
            db_ = std::make_unique<DBObject>();
        return db_->OpenDb(1, false);
    } catch (const ZlError&) {
        return false;
    }
}

void TZLMailService::closeDatabase()
{
    try {
        if (db_)
            db_->CloseDb();
    } catch (const ZlError&) {
    }
    db_.reset();
}

void TZLMailService::startListeners()
{
    const auto start = [&](auto& listener, const QString& ip, qint32 port, const char* what) {
        using Listener = typename std::decay_t<decltype(listener)>::element_type;
        if (port == 0)
            return;
        listener = std::make_unique<Listener>();
        if (!listener->Activate(ip.trimmed(), quint16(port))) {
            auto* log = new TLog(QStringLiteral("ZLGMail"));
            log->Add(QStringLiteral("general"), QStringLiteral("Unable to start %1 Server: Port already in use")
                                                    .arg(QLatin1String(what)));
            log->Add(QStringLiteral("general"), QStringLiteral("Another mail server is probably running on this computer"));
            ServerLog::HandOver(log);
            ServerLog::FlushLogs();
            listener.reset();
        }
    };
    MailState().StopPopServer = false;
    // A crash's lock files would lock their mailboxes for good.
    Mailboxes::RemoveStaleLocks(Settings.MailBoxesDir());
    start(pop_, Settings.POP_IP, Settings.POP_Port, "POP");
    MailState().PopSessions.SetValue(0);
    MailState().StopSmtpServer = false;
    start(smtp_, Settings.SMTP_IP, Settings.SMTP_Port, "SMTP");
    MailState().SmtpSessions.SetValue(0);
}

void TZLMailService::startUp()
{
    StopRequested = false;
    startHour_ = Now().time().hour();
    bool open = openDatabase();
    for (int i = 0; i < 5 && !open; ++i) {
        generalLine(QStringLiteral("Warning: Unable to open database... Retrying"));
        pause(1000);
        open = openDatabase();
    }
    if (!open) {
        generalLine(QStringLiteral("Unable to open database"));
        StopRequested = true;
        return;
    }
    MailSettingsStore::LoadSettings(*db_, Settings, StopRequested);
    MailSettingsStore::Publish(Settings);
    QStringList passedOver;
    MailFilters::LoadDomainAliases(lists_, Settings.DB_Dir, &passedOver);
    MailFilters::LoadIpLists(lists_, Settings.DB_Dir, &passedOver);
    MailFilters::LoadRecipientLists(lists_, Settings.DB_Dir, &passedOver);
    MailFilters::LoadSenderLists(lists_, Settings.DB_Dir, &passedOver);
    MailSettingsStore::LoadAdHocUsers(*db_, lists_.AdHocUsers);
    MailFilters::Publish(lists_);
    // A request left from before the start is answered by this start's own
    // opening; whatever stands at the name goes, never followed.
    OwnFolder(Settings.DB_Dir).Remove(QStringLiteral("msdbrs.flg"));
    // What an earlier run claimed is claimed again, by the rule of a claim.
    for (const char* claimed : {".pro", ".rtr"})
        SmtpDelivery::ClaimMailOut(Settings.MailOutDir(), QLatin1String(claimed), QStringLiteral(".msg"), false, passedOver);
    // The parts of mails an earlier run never ended: removed inside MailIn
    // as the rule opened it, whatever a link at its name points to.
    if (const OwnFolder mailIn(Settings.MailInDir()); mailIn.IsOpen())
        for (const QString& f : mailIn.FileNames())
            if (f.endsWith(QLatin1String(".tmp"), Qt::CaseInsensitive))
                mailIn.Remove(f);
    startListeners();
    MailState().Lines.Open();
    MailState().StopDelivery = false;
    MailState().DeliveryThreads.SetValue(0);
    MailState().StopCollection = false;
    MailState().CollectionThreads.SetValue(0);
    auto* log = new TLog(QStringLiteral("ZLGMail"));
    for (const QString& line : passedOver)
        log->Add(QStringLiteral("general"), line);
    const struct {
        const QStringList& list;
        const char* text;
    } counts[] = {{lists_.BlockedIps, " Blocked IPs were read in"},
                  {lists_.AllowedIps, " Allowed IPs were read in"},
                  {lists_.BlockedRecipients, " Blocked Recipients were read in"},
                  {lists_.AllowedRecipients, " Allowed Recipients were read in"},
                  {lists_.BlockedSenders, " Blocked Senders were read in"},
                  {lists_.AllowedSenders, " Allowed Senders were read in"}};
    for (const auto& c : counts)
        if (!c.list.isEmpty())
            log->Add(QStringLiteral("general"), QString::number(c.list.size()) + QLatin1String(c.text));
    ServerLog::HandOver(log);
    ServerLog::FlushLogs();
}

void TZLMailService::InternalTimerFire()
{
    timerBusy_ = true;
    timer_.stop();
    try {
        if (firstTick_) {
            firstTick_ = false;
            try {
                startUp();
            } catch (const std::exception& e) {
                ServerLog::LogFault(QStringLiteral("Startup: ") + QString::fromLocal8Bit(e.what()));
                StopRequested = true;
            }
        }
        if (!StopRequested && db_) {
            readSettings();
            MailSettingsStore::LoadSettings(*db_, Settings, StopRequested);
            MailSettingsStore::Publish(Settings);
        }
        if (StopRequested) {
            stopPath();
            return;
        }
        workPath();
    } catch (const std::exception& e) {
        ServerLog::LogFault(QStringLiteral("InternalTimerFire: ") + QString::fromLocal8Bit(e.what()));
    }
    timerBusy_ = false;
    if (!stopped_)
        timer_.start();
}

void TZLMailService::workPath()
{
    const QDateTime now = Now();
    // The reconnect request is a flag by its presence: only a file the rule
    // takes asks it; another at its name is passed over, its line once for
    // each new look, and stays for a person.
    const QString flag = Settings.DB_Dir + QStringLiteral("msdbrs.flg");
    QString refusal;
    const bool requested = OwnFolder::FlagSet(flag, OwnFolder::Rule::Owned, &refusal);
    if (!refusal.isEmpty() && refusal != flagRefusal_)
        generalLine(refusal);
    flagRefusal_ = refusal;
    if ((now.time().hour() != startHour_ && now.time().minute() > 10) || requested) {
        if (!requested)
            startHour_ = now.time().hour();
        if (requested)
            OwnFolder(Settings.DB_Dir).Remove(QStringLiteral("msdbrs.flg"));
        closeDatabase();
        pause(2000);
        bool open = openDatabase();
        pause(100);
        for (int i = 0; i < 5 && !open; ++i) {
            generalLine(QStringLiteral("Warning: Unable to open database... Retrying"), false);
            pause(2000);
            open = openDatabase();
        }
        if (!open) {
            StopRequested = true;
        } else {
            readSettings();
            MailSettingsStore::LoadSettings(*db_, Settings, StopRequested);
            MailSettingsStore::Publish(Settings);
            auto* log = new TLog(QStringLiteral("ZLGMail"));
            if (requested)
                log->Add(QStringLiteral("detail"), QStringLiteral("Handled database reconnect request"));
            else
                log->Add(QStringLiteral("detail"),
                         QStringLiteral("Log ping %1:%2:%3:%4")
                             .arg(MailState().CollectionThreads.GetValue())
                             .arg(MailState().PopSessions.GetValue())
                             .arg(MailState().SmtpSessions.GetValue())
                             .arg(MailState().DeliveryThreads.GetValue()));
            ServerLog::HandOver(log);
        }
    }
    guarded(QStringLiteral("DistributeDomainMail: "), Passes.DistributeDomainMail);
    if (!StopRequested) {
        guarded(QStringLiteral("POPQueue: "), Passes.POPQueue);
        guarded(QStringLiteral("SMTPQueue: "), Passes.SMTPQueue);
        guarded(QStringLiteral("StartPOPThreads: "), Passes.StartPOPThreads);
        guarded(QStringLiteral("StartSMTPThreads: "), Passes.StartSMTPThreads);
    }
    guarded(QStringLiteral("FinishPOPMailboxes: "), Passes.FinishPOPMailboxes);
    ServerLog::FlushLogs();
}

void TZLMailService::beginSessionStop()
{
    MailState().StopPopServer = true;
    MailState().StopSmtpServer = true;
    if (smtp_)
        smtp_->BeginStop();
    if (pop_)
        pop_->BeginStop();
}

void TZLMailService::waitForSessions(const QDeadlineTimer& limit)
{
    for (TcpServer* listener : {static_cast<TcpServer*>(smtp_.get()), static_cast<TcpServer*>(pop_.get())})
        if (listener)
            listener->WaitForConnections(int(qMax<qint64>(0, limit.remainingTime())));
}

void TZLMailService::stopPath()
{
    for (int i = 0; i < 120 && workers() > 0 && !ServiceHost::StopSignalled(); ++i)
        pause(1000);
    // The sessions end in order before the listeners close: a listener
    // closed under them would cut a mail's data with no answer at all.
    beginSessionStop();
    waitForSessions(QDeadlineTimer(60000));
    if (pop_)
        pop_->Deactivate();
    if (smtp_)
        smtp_->Deactivate();
    guarded(QStringLiteral("FinishPOPMailboxes: "), Passes.FreeCollectionQueue);
    guarded(QStringLiteral("FinishPOPMailboxes: "), Passes.FinishPOPMailboxes);
    timerBusy_ = false;
    if (CloseProgram)
        CloseProgram();
}

void TZLMailService::NtServiceStop()
{
    if (stopped_)
        return;
    stopped_ = true;
    MailState().StopDelivery = true;
    MailState().StopCollection = true;
    // A delivery or collection waiting on a peer that never answers (a
    // relay that never greets) would hold the stop past the wait the family
    // gives the mail server: their lines close now, and the file or account
    // in work is taken up again at the next start. A delivery whose end of
    // data is out waits for the relay's answer, as a connector does, within
    // the bound a connector's stop has: cut before it, the relay may have
    // the mail while the file stays, and the next start sends it again.
    const QDeadlineTimer held(ZlMainForm::kStopBoundMs);
    MailState().Lines.CloseAll();
    beginSessionStop();
    timer_.stop();
    const QDeadlineTimer limit(60000);
    MailState().DeliveryThreads.WaitAtMost(0, held);
    MailState().Lines.CloseHeld();
    waitForSessions(limit);
    // The delivery and collection threads and the sessions count themselves
    // out as they end; each count wakes this wait when it changes.
    for (const TMREWSInt* count : {&MailState().CollectionThreads, &MailState().DeliveryThreads,
                                   &MailState().PopSessions, &MailState().SmtpSessions})
        count->WaitAtMost(0, limit);
    guarded(QStringLiteral("FinishPOPMailboxes: "), Passes.FinishPOPMailboxes);
    guarded(QStringLiteral("FinishPOPMailboxes: "), Passes.FreeCollectionQueue);
    if (smtp_)
        smtp_->Deactivate(2000);
    if (pop_)
        pop_->Deactivate(2000);
    closeDatabase();
    // The modem flag goes on a short connection of the stop's own.
    try {
        DBObject db;
        if (db.OpenDb(1, false)) {
            db.ExecuteOnce(QStringLiteral("UPDATE \"control\" SET \"dialer1_in_use\" = FALSE"));
            db.CloseDb();
        }
    } catch (const ZlError&) {
    }
    generalLine(QStringLiteral("*** Mail Server Service Stopped ***"));
    event(107, QStringLiteral("The service was stopped."));
}
