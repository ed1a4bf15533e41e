// The mail server's service and main timer: NtServiceStart (its log, the 3000 ms timer, the
// service events), the first tick's start-up (database, lists, recovery of MailOut and MailIn, the
// two listeners), each tick's settings reading, reconnect and passes, the stop the control row asks
// for, and NtServiceStop. Only this thread uses the database; the others read the published
// snapshots. A failing step or pass is logged as a fault and never ends the tick's later steps.
// Both roads of a stop (the control row's stop path, and NtServiceStop for SIGTERM) end the
// listeners' sessions in order before the listeners are closed; NtServiceStop closes the lines of
// the delivery and collection threads at once, so that a peer that never answers cannot hold it.
#pragma once

#include "servers/mail/MailFilters.h"
#include "servers/mail/MailSettings.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class DBObject;
class TPOPListener;
class TSMTPListener;
class ZlMainForm;

// The work the tick runs besides the listeners: delivery and collection
// hook in here, so that the frame stays free of them.
struct MailPasses {
    std::function<void()> POPQueue;
    std::function<void()> SMTPQueue;
    std::function<void()> StartPOPThreads;
    std::function<void()> StartSMTPThreads;
    std::function<void()> FinishPOPMailboxes;
    std::function<void()> DistributeDomainMail;
    // The stop drops the accounts still waiting for a collection thread.
    std::function<void()> FreeCollectionQueue;
};

class TZLMailService : public QObject {
    Q_OBJECT
public:
    explicit TZLMailService(ZlMainForm* form, QObject* parent = nullptr);
    ~TZLMailService() override;

    void NtServiceStart();
    // The whole stop; returns when it is done (the caller ends the process).
    void NtServiceStop();
    void InternalTimerFire();

    MailPasses Passes;
    // The clock the hourly reconnect reads (tests set it).
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
    // Called when the stop path has finished: the program is to end.
    std::function<void()> CloseProgram;

    MailSettings Settings;  // the main thread's copy; published each reading
    // The main thread's connection; nullptr while it is closed.
    DBObject* Database() const { return db_.get(); }
    bool StopRequested = false;

private:
    void startUp();
    void workPath();
    void stopPath();
    bool openDatabase();
    void closeDatabase();
    void readSettings();
    void startListeners();
    // The listeners' orderly stop, on every road of a stop: no new client, a
    // session between commands is answered and ends at once, a mail whose
    // data has begun is given the SMTP server's bound to end and be filed.
    void beginSessionStop();
    // Waits for the listeners' connections to end, at most until limit.
    void waitForSessions(const QDeadlineTimer& limit);
    void generalLine(const QString& text, bool flush = true);
    void event(int id, const QString& text);
    // A bounded wait that ends at once when the stop is signalled.
    static void pause(int ms);

    ZlMainForm* form_;
    QTimer timer_;
    std::unique_ptr<DBObject> db_;
    std::unique_ptr<TPOPListener> pop_;
    std::unique_ptr<TSMTPListener> smtp_;
    MailLists lists_;
    bool stopped_ = false;
    bool firstTick_ = false;
    bool timerBusy_ = false;
    bool started_ = false;
    int startHour_ = -1;
    // The line of what stood at msdbrs.flg passed over at the last look.
    QString flagRefusal_;
};
