// The outcome of a row the peer accepted while another connection holds the
// database's write lock, on both engines: written as soon as the lock goes
// within the deadline; past it, kept with the row still claimed, offered to
// nobody (no claim, no release) while the lock lasts, and written first at
// the next start. An unreadable kept file is set aside, each under a name of
// its own.
#include "connector/DialFormDb.h"

#include "shared/db/OutcomeWrites.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/KeptFile.h"
#include "shared/files/KeptOutcomes.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTimer>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Takes the write lock from a second connection while the message is on the
// wire, as another writer would between the peer's acceptance and the
// outcome's commit.
class LockingRun : public DeliveryRun {
public:
    LockingRun(frmDial& f, std::function<void()> lock, Transmit answer = Transmit::Accepted)
        : DeliveryRun(f, "SendLocking"), lock_(std::move(lock)), answer_(answer)
    {
    }
    bool connect() override { return true; }
    Transmit transmit(const QString&, const QString& body) override
    {
        sent << body;
        lock_();
        return answer_;
    }
    void disconnect() override {}
    QStringList sent;

private:
    std::function<void()> lock_;
    Transmit answer_;
};

class OutcomeLock : public DialFormDb {
protected:
    // One run of LockingRun on carrier K, the peer answering answer; while
    // the message is on the wire the run's database is held, or onTheWire
    // runs.
    QStringList deliverWhileLocked(DeliveryRun::Transmit answer = DeliveryRun::Transmit::Accepted,
                                   std::function<void()> onTheWire = {})
    {
        addCarrier(QStringLiteral("K"), QStringLiteral("tst"), QStringLiteral("accept"));
        db->Execute(QStringLiteral("UPDATE \"dialers\" SET \"carrier\" = 'K', \"dedicated\" = FALSE WHERE \"num\" = 3"));
        form->CurrentCarrier = QStringLiteral("K");
        form->MainDb = std::make_unique<DBObject>();
        form->CarrierRs = form->MainDb->OpenRecordset(QStringLiteral("SELECT * FROM \"carriers\" WHERE \"carrier\" = 'K'"));
        LockingRun run(*form, onTheWire ? onTheWire : [this] { hold(); }, answer);
        run.Run();
        mdlZLErrorLogging::FlushLogQueues();
        return run.sent;
    }
    QStringList deliverWhileLocked(std::function<void()> onTheWire)
    {
        return deliverWhileLocked(DeliveryRun::Transmit::Accepted, std::move(onTheWire));
    }
    QString keptFile() const { return dbDir() + QStringLiteral("zlconnector3.outcomes"); }
    // The connector started again: a new window, as the program makes it.
    void nextStart()
    {
        form.reset();
        form = std::make_unique<frmDial>();
        form->tmrLog.stop();
        SetErrorReporter(&form->errorsub);
        form->Form_Load();
        form->RetryInterval = 5;
        form->AsciiPath = path("ascii/");
        form->MailOutDir = dbDir() + QStringLiteral("MailOut/");
    }
};
ZL_DB_ENGINES(OutcomeLock);

TEST_P(OutcomeLock, WrittenWhenTheLockGoesBeforeTheDeadline)
{
    const int id = addMessage(QStringLiteral("K"), QStringLiteral("first"));
    // The lock goes after a few of the outcome's repeats.
    int pauses = 0;
    ctx().pauseHook = [&](double) {
        if (++pauses == 3)
            release();
    };
    EXPECT_EQ(deliverWhileLocked(), QStringList{QStringLiteral("first")});
    EXPECT_GE(pauses, 3);
    EXPECT_TRUE(colFlag(id, "sent"));
    EXPECT_FALSE(colFlag(id, "lock"));
    EXPECT_FALSE(QFileInfo::exists(keptFile()));
}

TEST_P(OutcomeLock, KeptPastTheDeadlineAndWrittenFirstAtTheNextStart)
{
    const int first = addMessage(QStringLiteral("K"), QStringLiteral("first"));
    const int second = addMessage(QStringLiteral("K"), QStringLiteral("second"));
    form->OutcomeDeadlineMs = 1000;
    // Nothing else is claimed once the outcome could not be written.
    EXPECT_EQ(deliverWhileLocked(), QStringList{QStringLiteral("first")});
    EXPECT_TRUE(QFileInfo::exists(keptFile()));
    EXPECT_EQ(QFileInfo(keptFile()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    EXPECT_TRUE(ownLog().contains("outcome of message " + QString::number(first) + " kept")) << ownLog().toStdString();
    auto state = [&](int id) {
        return col(id, "sent") + "/" + col(id, "lock") + "/" + col(id, "dialer");
    };
    const QString claimedFirst = state(first), freeSecond = state(second);
    EXPECT_EQ(col(first, "dialer"), "3");
    EXPECT_FALSE(colFlag(first, "sent"));
    EXPECT_FALSE(colFlag(second, "lock"));

    // A send pass while the lock lasts, at a turned minute: no claim, and
    // the kept row is not released to the other connectors.
    // (SQLite's lock is the whole file's: the pass's carrier is set before.)
    form->LastReleaseMinute = -1;
    form->Send();
    EXPECT_EQ(state(first), claimedFirst);
    EXPECT_EQ(state(second), freeSecond);
    EXPECT_TRUE(QFileInfo::exists(keptFile()));

    // The next start, the lock gone: the kept outcome first, then the queue.
    release();
    nextStart();
    sendPass(QStringLiteral("K"));
    EXPECT_TRUE(colFlag(first, "sent"));
    EXPECT_FALSE(colFlag(first, "lock"));
    EXPECT_FALSE(colFlag(first, "error"));
    EXPECT_TRUE(colFlag(second, "sent"));
    EXPECT_FALSE(QFileInfo::exists(keptFile()));
    // The first went out once, before the lock; only the second on the wire now.
    const QString wire = QString::fromUtf8(readFile(path("journal.txt")));
    EXPECT_FALSE(wire.contains("|first")) << wire.toStdString();
    EXPECT_TRUE(wire.contains("|second")) << wire.toStdString();
    EXPECT_TRUE(ownLog().contains("Kept outcome of message " + QString::number(first) + " written"));
}

// The program's closing comes while the outcome waits on the lock (the stop
// timer's end, a halt): it keeps the outcome in hand, the process ends there
// (here: the wait is broken off), and the release the closing then runs
// leaves the row claimed. The next start writes the outcome once, before
// anything is claimed.
TEST_P(OutcomeLock, AClosingInTheWaitKeepsTheOutcomeForTheNextStart)
{
    const int first = addMessage(QStringLiteral("K"), QStringLiteral("first"));
    struct ProcessEnded {};
    int pauses = 0;
    ctx().pauseHook = [&](double) {
        if (++pauses < 2)
            return;
        // The lock goes, as the closing's own statements then find it.
        release();
        EXPECT_TRUE(form->Outcomes().KeepAtClosing());
        DBObject closing;
        closing.Execute(QStringLiteral("UPDATE \"messages\" SET \"lock\" = FALSE, \"dialer\" = 0 WHERE \"dialer\" = 3 "
                                       "AND \"lock\" = TRUE AND \"sent\" = FALSE") +
                        form->Outcomes().NotKeptCondition());
        throw ProcessEnded{};
    };
    EXPECT_THROW(deliverWhileLocked(), ProcessEnded);
    ctx().pauseHook = [](double) {};
    mdlZLErrorLogging::FlushLogQueues();
    EXPECT_TRUE(QFileInfo::exists(keptFile()));
    EXPECT_TRUE(ownLog().contains("outcome of message " + QString::number(first) + " kept")) << ownLog().toStdString();
    EXPECT_FALSE(colFlag(first, "sent"));
    EXPECT_TRUE(colFlag(first, "lock"));
    EXPECT_EQ(col(first, "dialer"), "3");

    nextStart();
    sendPass(QStringLiteral("K"));
    EXPECT_TRUE(colFlag(first, "sent"));
    EXPECT_FALSE(colFlag(first, "lock"));
    EXPECT_FALSE(QFileInfo::exists(keptFile()));
    // Out once, before the closing; nothing on the wire since.
    EXPECT_FALSE(QString::fromUtf8(readFile(path("journal.txt"))).contains("|first"));
}

// The peer has given the outcome, and the program closes before the write
// (a stop's time up, a halt): the closing keeps it, and the process ends.
struct ProcessEnded {};
class ClosingRun : public DeliveryRun {
public:
    explicit ClosingRun(frmDial& f) : DeliveryRun(f, "SendClosing"), form_(f) {}
    bool connect() override { return true; }
    Transmit transmit(const QString&, const QString&) override
    {
        PeerAccepted();
        form_.Outcomes().KeepAtClosing();
        throw ProcessEnded{};
    }
    void disconnect() override {}

private:
    frmDial& form_;
};

// A delivery of a drop file whose sender asked for a success notice, kept
// either way: while it is kept its file stays in process/ and nothing says
// it went out; the start that writes it does all the delivery does when
// written at once, once: the file to good/, one success notice, one
// "SUCCESSFUL Stn:" line and one "good" for the monitor, and its line says
// why it was kept.
TEST_P(OutcomeLock, AKeptDeliveryDoesAllItsOutcomeOnceWhenWritten)
{
    enum How { HeldPastTheDeadline, ClosedBeforeTheWrite };
    const struct {
        const char* what;
        How how;
        const char* why;
    } cases[] = {
        {"the database held it past the deadline", HeldPastTheDeadline, "Database locked"},
        {"the program closed between the answer and the write", ClosedBeforeTheWrite, "Program closing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        catchMonitor();
        const QString drop = QStringLiteral("drop-%1.txt").arg(int(c.how));
        writeFile(path(QStringLiteral("ascii/process/") + drop), "page text\r\n");
        const int id = addMessage(QStringLiteral("K"), QStringLiteral("first"), 0, drop);
        form->OutcomeDeadlineMs = 1000;
        form->RovEridEnabled = true;
        form->MailDomain = QStringLiteral("example.test");
        if (c.how == HeldPastTheDeadline) {
            EXPECT_EQ(deliverWhileLocked(), QStringList{QStringLiteral("first")});
            release();
        } else {
            addCarrier(QStringLiteral("K"), QStringLiteral("tst"), QStringLiteral("accept"));
            form->CurrentCarrier = QStringLiteral("K");
            form->MainDb = std::make_unique<DBObject>();
            form->CarrierRs =
                form->MainDb->OpenRecordset(QStringLiteral("SELECT * FROM \"carriers\" WHERE \"carrier\" = 'K'"));
            ClosingRun run(*form);
            EXPECT_THROW(run.Run(), ProcessEnded);
            mdlZLErrorLogging::FlushLogQueues();
        }
        const QString keptLine = QString::fromLatin1(c.why) + QStringLiteral(": outcome of message ") +
                                 QString::number(id) + QStringLiteral(" kept");
        EXPECT_TRUE(ownLog().contains(keptLine)) << ownLog().toStdString();
        EXPECT_EQ(ownLog().count(QStringLiteral(": outcome of message ") + QString::number(id) + QStringLiteral(" kept")), 1);
        EXPECT_TRUE(QFileInfo::exists(keptFile()));
        EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("ascii/process/") + drop)));
        EXPECT_TRUE(notices().isEmpty()) << notices().join('\n').toStdString();
        EXPECT_FALSE(ownLog().contains(QStringLiteral("SUCCESSFUL Stn:")));

        nextStart();
        sendPass(QStringLiteral("K"));
        EXPECT_TRUE(colFlag(id, "sent"));
        EXPECT_FALSE(colFlag(id, "lock"));
        EXPECT_FALSE(QFileInfo::exists(keptFile()));
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("ascii/process/") + drop)));
        EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("ascii/good/") + drop)));
        EXPECT_EQ(notices().size(), 1) << notices().join('\n').toStdString();
        EXPECT_TRUE(notices().value(0).startsWith(QStringLiteral("success:"))) << notices().join('\n').toStdString();
        EXPECT_EQ(ownLog().count(QStringLiteral("SUCCESSFUL Stn:")), 1) << ownLog().toStdString();
        EXPECT_TRUE(ownLog().contains(QStringLiteral("Kept outcome of message ") + QString::number(id) +
                                      QStringLiteral(" written (kept: ") + QLatin1String(c.why) + QLatin1Char(')')))
            << ownLog().toStdString();
        EXPECT_TRUE(waitFor(
            [&] {
                int good = 0;
                for (const QByteArray& d : monitor->received())
                    good += d.contains("|good|") ? 1 : 0;
                return good == 1;
            },
            3000));
        // Out once, before it was kept; nothing on the wire since.
        EXPECT_FALSE(QString::fromUtf8(readFile(path("journal.txt"))).contains(QStringLiteral("|first")));
        // The next case starts from nothing.
        db->Execute(QStringLiteral("DELETE FROM \"messages\""));
        db->Execute(QStringLiteral("DELETE FROM \"carriers\""));
        QFile::remove(path("journal.txt"));
        for (const QString& n : QDir(dbDir() + QStringLiteral("MailOut/")).entryList(QDir::Files))
            QFile::remove(dbDir() + QStringLiteral("MailOut/") + n);
        QFile::remove(path(QStringLiteral("Logs/ZLConnector3.log")));
    }
}

// Connector 2 kept a retry and a delivery and is not set to run: while its
// file stands, both rows stay claimed and this connector (3, on the same
// carrier) sends neither; the maintenance's step writes both through the
// connector's statements, and the next pass here sends the retried page
// once and the delivered one never, which stays sent.
TEST_P(OutcomeLock, WhatAConnectorThatDoesNotRunKeptIsSentOnceAfterTheMaintenance)
{
    addCarrier(QStringLiteral("K"), QStringLiteral("tst"), QStringLiteral("accept"));
    const int retry = addMessage(QStringLiteral("K"), QStringLiteral("retried"), 0, QString(), QStringLiteral("bob"), 2, true);
    const int delivered =
        addMessage(QStringLiteral("K"), QStringLiteral("delivered"), 0, QString(), QStringLiteral("bob"), 2, true);
    const auto keptBy2 = [&](KeptOutcomes::Outcome::Kind kind, int id) {
        KeptOutcomes::Outcome o;
        o.kind = kind;
        o.messageId = id;
        o.dialer = 2;
        // Reached long enough ago for the retry to be due again.
        o.time = mdlDatabase::NowCorrected().addSecs(-600);
        o.requested = QDateTime::fromString(col(id, "date_time_requested").left(19).replace(QLatin1Char('T'), QLatin1Char(' ')),
                                            QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        o.transaction = 0;
        o.retries = 1;
        o.carrier = QStringLiteral("K");
        o.recipient = QStringLiteral("bob");
        return o;
    };
    const QString file2 = KeptOutcomes::FileOf(dbDir(), 2);
    KeptFile::Save(file2, KeptOutcomes::Encode({keptBy2(KeptOutcomes::Outcome::Kind::Retry, retry),
                                                 keptBy2(KeptOutcomes::Outcome::Kind::Delivered, delivered)}));
    sendPass(QStringLiteral("K"));
    EXPECT_FALSE(QString::fromUtf8(readFile(path("journal.txt"))).contains(QStringLiteral("|")));
    EXPECT_EQ(col(retry, "dialer"), "2");

    // The maintenance's step, as the scheduler's start runs it.
    EXPECT_TRUE(KeptOutcomeFiles::WriteAll(*db, dbDir(), 10000).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(file2));
    EXPECT_TRUE(colFlag(delivered, "sent"));
    EXPECT_FALSE(colFlag(retry, "lock"));
    EXPECT_EQ(col(retry, "retries"), "1");

    sendPass(QStringLiteral("K"));
    sendPass(QStringLiteral("K"));
    const QString wire = QString::fromUtf8(readFile(path("journal.txt")));
    EXPECT_EQ(wire.count(QStringLiteral("|retried")), 1) << wire.toStdString();
    EXPECT_FALSE(wire.contains(QStringLiteral("|delivered"))) << wire.toStdString();
    EXPECT_TRUE(colFlag(retry, "sent"));
    EXPECT_TRUE(colFlag(delivered, "sent"));
    EXPECT_EQ(col(delivered, "dialer"), "2");
}

// A message the peer refused for good, its outcome kept past the deadline:
// while it is kept its drop file stays in process/ and nothing says it
// failed; the start that writes it moves the file to bad/, sends one
// failure notice and writes its "FAILED Stn:" line once.
TEST_P(OutcomeLock, AKeptFailureDoesAllItsOutcomeOnceWhenWritten)
{
    writeFile(path(QStringLiteral("ascii/process/refused.txt")), "page text\r\n");
    const int id = addMessage(QStringLiteral("K"), QStringLiteral("first"), 0, QStringLiteral("refused.txt"));
    form->OutcomeDeadlineMs = 1000;
    // The run ends there, with no halt on the carrier's count.
    EXPECT_EQ(deliverWhileLocked(DeliveryRun::Transmit::Permanent), QStringList{QStringLiteral("first")});
    release();
    EXPECT_TRUE(ownLog().contains(QStringLiteral("Database locked: outcome of message ") + QString::number(id) +
                                  QStringLiteral(" kept")))
        << ownLog().toStdString();
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("ascii/process/refused.txt"))));
    EXPECT_TRUE(notices().isEmpty()) << notices().join('\n').toStdString();
    EXPECT_FALSE(ownLog().contains(QStringLiteral("FAILED Stn:")));

    nextStart();
    form->RovEridEnabled = true;
    sendPass(QStringLiteral("K"));
    EXPECT_TRUE(colFlag(id, "sent"));
    EXPECT_TRUE(colFlag(id, "error"));
    EXPECT_FALSE(QFileInfo::exists(keptFile()));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("ascii/process/refused.txt"))));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("ascii/bad/refused.txt"))));
    EXPECT_EQ(notices().size(), 1) << notices().join('\n').toStdString();
    EXPECT_TRUE(notices().value(0).startsWith(QStringLiteral("failure:"))) << notices().join('\n').toStdString();
    EXPECT_EQ(ownLog().count(QStringLiteral("FAILED Stn:")), 1) << ownLog().toStdString();
}

// A kept file that outlived its rows writes nothing onto another row: a
// file left from a database made anew (its id now another, never sent row)
// and a file under another connector's number (its outcome reached by
// connector 2, its id a row connector 3 claims now). Each outcome is named
// in its line and kept aside for a person; the rows stay as they were.
TEST_P(OutcomeLock, AKeptOutcomeIsWrittenOntoItsOwnRowOnly)
{
    addCarrier(QStringLiteral("K"), QStringLiteral("tst"), QStringLiteral("accept"));
    const int fresh = addMessage(QStringLiteral("K"), QStringLiteral("fresh"), 0, QString(), QStringLiteral("bob"), 3, true);
    const int claimed = addMessage(QStringLiteral("K"), QStringLiteral("claimed"), 0, QString(), QStringLiteral("bob"), 3, true);
    const QString before = col(fresh, "date_time_requested");
    KeptOutcomes::Outcome stale;
    stale.messageId = fresh;
    stale.dialer = 3;
    stale.time = QDateTime::currentDateTime();
    // The request time of the row it was reached on, in the database before.
    stale.requested = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6));
    stale.transaction = 0;
    stale.lines = {{QStringLiteral("general"), QStringLiteral("monitor/disk/message"), QStringLiteral("general"),
                    QStringLiteral("SUCCESSFUL Stn:1 stale")}};
    KeptOutcomes::Outcome foreign = stale;
    foreign.messageId = claimed;
    foreign.dialer = 2;
    foreign.requested = QDateTime();
    foreign.kind = KeptOutcomes::Outcome::Kind::Retry;
    KeptFile::Save(keptFile(), KeptOutcomes::Encode({stale, foreign}));
    // The rows are not due, so the pass writes only what was kept.
    db->Execute(QStringLiteral("UPDATE \"messages\" SET \"scheduled\" = FALSE"));
    nextStart();
    sendPass(QStringLiteral("K"));
    for (int id : {fresh, claimed}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(colFlag(id, "sent"));
        EXPECT_TRUE(colFlag(id, "lock"));
        EXPECT_EQ(col(id, "dialer"), "3");
        EXPECT_EQ(col(id, "retries"), "0");
        EXPECT_TRUE(ownLog().contains(QStringLiteral("Kept outcome matches no row waiting for it, not written: ") +
                                      OutcomeWrites::Describe(id == fresh ? stale : foreign)))
            << ownLog().toStdString();
    }
    EXPECT_EQ(col(fresh, "date_time_requested"), before);
    EXPECT_FALSE(ownLog().contains(QStringLiteral("stale")));
    EXPECT_FALSE(ownLog().contains(QStringLiteral("Kept outcome of message")));
    EXPECT_FALSE(QFileInfo::exists(keptFile()));
    EXPECT_EQ(KeptOutcomes::Read(keptFile() + QStringLiteral(".unmatched"), false).outcomes,
              (QList<KeptOutcomes::Outcome>{stale, foreign}));
}

// Whatever the protocol, a message its transmission reports accepted is the
// peer's from then on: a closing that comes at the first event the program
// runs after it (the stop's cut-off, a halt) finds it either kept or already
// written, never a row given back for another send. The success lines come
// after the write, so no closing can come between them and it.
// A commit whose answer was lost with the connection may have landed; run
// again, the outcome finds its row no longer waiting. A row that holds this
// outcome's own values is its write (Written, committed runs), on both
// engines; a row another outcome wrote, or one still waiting for another
// connector, is no row of its. An outcome with no server (NULL in the row)
// is found all the same.
TEST_P(OutcomeLock, ARowThatAlreadyHoldsTheOutcomeIsTakenAsWritten)
{
    using Kind = KeptOutcomes::Outcome::Kind;
    for (const QString& server : {QStringLiteral("host-a"), QString()})
    for (const Kind kind : {Kind::Delivered, Kind::Retry, Kind::Failed}) {
        SCOPED_TRACE(int(kind));
        SCOPED_TRACE(server.toStdString());
        const int id = addMessage(QStringLiteral("K"), QStringLiteral("first"), 0, QString(), QStringLiteral("bob"), 3,
                                  true);
        KeptOutcomes::Outcome o;
        o.kind = kind;
        o.messageId = id;
        o.dialer = 3;
        o.time = QDateTime(QDate(2026, 5, 4), QTime(3, 2, 1));
        o.server = server;
        o.carrier = QStringLiteral("K");
        o.recipient = QStringLiteral("bob");
        o.retries = 1;
        int commits = 0;
        const auto write = [&](const KeptOutcomes::Outcome& outcome) {
            return OutcomeWrites::Write(*db, outcome, QDeadlineTimer(5000), {}, [&] { ++commits; });
        };
        EXPECT_EQ(write(o), OutcomeWrites::Result::Written);
        EXPECT_EQ(commits, 1);
        // The same outcome once more, as after a lost answer to its COMMIT.
        EXPECT_EQ(write(o), OutcomeWrites::Result::Written);
        EXPECT_EQ(commits, 2);
        // Another outcome of the row (reached at another time; by another
        // connector, where the row records who sent it) did not write it.
        KeptOutcomes::Outcome later = o;
        later.time = o.time.addSecs(1);
        EXPECT_EQ(write(later), OutcomeWrites::Result::NoRow);
        if (kind != Kind::Retry) {
            KeptOutcomes::Outcome other = o;
            other.dialer = 4;
            EXPECT_EQ(write(other), OutcomeWrites::Result::NoRow);
        }
        EXPECT_EQ(commits, 2);
    }
    // A row still waiting for another connector is not taken as written.
    const int waiting =
        addMessage(QStringLiteral("K"), QStringLiteral("second"), 0, QString(), QStringLiteral("bob"), 5, true);
    KeptOutcomes::Outcome o;
    o.kind = Kind::Retry;
    o.messageId = waiting;
    o.dialer = 3;
    o.time = QDateTime(QDate(2026, 5, 4), QTime(3, 2, 1));
    EXPECT_EQ(OutcomeWrites::Write(*db, o, QDeadlineTimer(5000)), OutcomeWrites::Result::NoRow);
    EXPECT_TRUE(colFlag(waiting, "lock"));
}

TEST_P(OutcomeLock, AClosingInTheSuccessLinesKeepsTheAcceptedDelivery)
{
    const int first = addMessage(QStringLiteral("K"), QStringLiteral("first"));
    bool kept = false, writtenBefore = false;
    QString notFree;
    EXPECT_EQ(deliverWhileLocked([&] {
                  QTimer::singleShot(0, [&] {
                      kept = form->Outcomes().KeepAtClosing();
                      notFree = form->Outcomes().NotKeptCondition();
                      writtenBefore = colFlag(first, "sent");
                  });
              }),
              QStringList{QStringLiteral("first")});
    EXPECT_TRUE(kept || writtenBefore) << ownLog().toStdString();
    if (kept) {
        EXPECT_TRUE(notFree.contains(QString::number(first))) << notFree.toStdString();
    }
    // Here the program went on: the kept outcome is written once, first.
    EXPECT_TRUE(colFlag(first, "sent"));
    EXPECT_FALSE(colFlag(first, "lock"));
    EXPECT_FALSE(QFileInfo::exists(keptFile()));
}

// The server ends the connector's backend (a restart, an administrator's
// pg_terminate_backend) between the peer's acceptance and the outcome's
// write, and again while a kept outcome waits at the next start: the write
// opens a fresh connection once, as every statement's repeats do, and goes
// on; no halt, the row written once and the next row delivered.
TEST_P(OutcomeLock, ABackendEndedBeforeTheOutcomeIsWrittenIsOpenedAfresh)
{
    if (!pg())
        GTEST_SKIP() << "a server's backend";
    const int first = addMessage(QStringLiteral("K"), QStringLiteral("first"));
    const auto endBackend = [this] {
        const QString pid = form->MainDb->OpenRecordset(QStringLiteral("SELECT pg_backend_pid() AS p"))->Fields(0).toText();
        rawExec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
        waitFor([&] {
            return rawValue(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = %1").arg(pid)) == "0";
        }, 20000);
    };
    EXPECT_EQ(deliverWhileLocked(endBackend), QStringList{QStringLiteral("first")}) << ownLog().toStdString();
    EXPECT_TRUE(colFlag(first, "sent"));
    EXPECT_FALSE(colFlag(first, "lock"));
    EXPECT_FALSE(QFileInfo::exists(keptFile()));
    EXPECT_TRUE(ownLog().contains(QStringLiteral("Warning - DbObject.Execute: 3151 "))) << ownLog().toStdString();
    EXPECT_TRUE(ownLog().contains(QStringLiteral("DB execute retry succeeded"))) << ownLog().toStdString();
    EXPECT_FALSE(ownLog().contains(QStringLiteral("Program Halted"))) << ownLog().toStdString();

    // A kept outcome written at the next start on a connection the server
    // has ended meanwhile.
    const int second = addMessage(QStringLiteral("K"), QStringLiteral("second"));
    form->OutcomeDeadlineMs = 1000;
    LockingRun held(*form, [this] { hold(); });
    held.Run();
    EXPECT_EQ(held.sent, QStringList{QStringLiteral("second")});
    ASSERT_TRUE(QFileInfo::exists(keptFile())) << ownLog().toStdString();
    release();
    nextStart();
    form->MainDb = std::make_unique<DBObject>();
    endBackend();
    sendPass(QStringLiteral("K"));
    EXPECT_TRUE(colFlag(second, "sent")) << ownLog().toStdString();
    EXPECT_FALSE(QFileInfo::exists(keptFile()));
    EXPECT_FALSE(ownLog().contains(QStringLiteral("Program Halted"))) << ownLog().toStdString();
}

}  // namespace

namespace {

// An outcomes file the connector may not use is set aside for a person to
// look at, each under a name of its own, so that the next outcome kept
// replaces none: one it cannot read, one of an earlier release's statement
// text, and one that is not the service's own (another account's, one its
// group may read, a link), which would otherwise have the next start write
// another account's values into the queue. The outcomes read whole before a
// damage in the service's own file are still owed, and so are those of the
// release before's file, which held values without the row's identity.
class OutcomeFile : public ZlTest {};

TEST_F(OutcomeFile, OnlyTheServicesOwnFileIsReadAndEveryOtherIsKeptUnderANameOfItsOwn)
{
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || !nobody)
        GTEST_SKIP() << "needs root and the account nobody";
    const QString file = path(QStringLiteral("zlconnector3.outcomes"));
    KeptOutcomes::Outcome o;
    o.messageId = 17;
    o.dialer = 3;
    o.time = QDateTime::currentDateTime();
    const QByteArray one = KeptOutcomes::Encode({o});
    QByteArray cut = KeptOutcomes::Encode({o, o});
    cut.chop(2);
    // An earlier release's file: a statement and its values.
    QByteArray statements;
    {
        QDataStream s(&statements, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_6_4);
        s << quint32(0x5a4c4f31) << qint32(1) << qint32(17) << qint32(1)
          << QStringLiteral("UPDATE \"messages\" SET \"sent\" = TRUE WHERE \"message_id\" = ?") << QVariantList{17};
    }
    // The release before's file: the row's values alone, read as they are.
    QByteArray values;
    {
        QDataStream s(&values, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_6_4);
        s << quint32(0x5a4c4f32) << qint32(1) << quint8(o.kind) << o.messageId << o.dialer << o.time << o.ordinix
          << o.retries << o.server << o.recipient << o.carrier << o.text << o.zeroRetries;
    }
    enum Form { Plain, Foreign, GroupReadable, Link };
    const struct {
        const char* what;
        QByteArray bytes;
        Form form;
        bool owed;
    } files[] = {
        {"not the connector's own bytes", "not the connector's own", Plain, false},
        {"whole, then cut", cut, Plain, true},
        {"an earlier release's statements", statements, Plain, false},
        {"the release before's values", values, Plain, true},
        {"another account's", one, Foreign, false},
        {"one its group may read", one, GroupReadable, false},
        {"a link to the service's own", one, Link, false},
        {"the service's own", one, Plain, true},
    };
    const QByteArray target = QFile::encodeName(path(QStringLiteral("elsewhere")));
    int aside = 0;
    for (const auto& f : files) {
        SCOPED_TRACE(f.what);
        const QByteArray name = QFile::encodeName(file);
        if (f.form == Link) {
            KeptFile::Save(path(QStringLiteral("elsewhere")), f.bytes);
            ASSERT_EQ(::symlink(target.constData(), name.constData()), 0);
        } else {
            KeptFile::Save(file, f.bytes);
        }
        if (f.form == Foreign) {
            ASSERT_EQ(::chown(name.constData(), nobody->pw_uid, nobody->pw_gid), 0);
        }
        if (f.form == GroupReadable) {
            ASSERT_EQ(::chmod(name.constData(), 0640), 0);
        }
        OutcomeJournal journal;
        journal.SetFile(file, 3);
        EXPECT_EQ(journal.Pending(), f.owed);
        EXPECT_EQ(journal.NotKeptCondition().contains(QStringLiteral("17")), f.owed);
        const bool setAside = !(f.owed && (f.bytes == one || f.bytes == values));
        if (setAside) {
            const QString placed = file + QStringLiteral(".bad") +
                                   (aside ? QStringLiteral(".") + QString::number(aside) : QString());
            QFileInfo info(placed);
            EXPECT_TRUE(info.exists() || info.isSymLink()) << placed.toStdString();
            if (f.form != Link) {
                EXPECT_EQ(readFile(placed), f.bytes);
            }
            ++aside;
        }
        // What is owed is on the disk again, in the service's own file;
        // nothing else is.
        EXPECT_EQ(QFile::exists(file), f.owed);
        if (f.owed) {
            struct stat st;
            ASSERT_EQ(::lstat(name.constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0600u);
            EXPECT_EQ(KeptOutcomes::Read(file, false).outcomes, QList<KeptOutcomes::Outcome>{o});
        }
        QFile::remove(file);
    }
}

}  // namespace
