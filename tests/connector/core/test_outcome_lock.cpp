// The outcome of a row the peer accepted while another connection holds the
// database's write lock, on both engines: written as soon as the lock goes
// within the deadline; past it, kept with the row still claimed, offered to
// nobody (no claim, no release) while the lock lasts, and written first at
// the next start. An unreadable kept file is set aside, each under a name of
// its own.
#include "connector/DialFormDb.h"

#include "shared/files/KeptFile.h"
#include "shared/files/KeptOutcomes.h"

#include <QDataStream>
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
    LockingRun(frmDial& f, std::function<void()> lock) : DeliveryRun(f, "SendLocking"), lock_(std::move(lock)) {}
    bool connect() override { return true; }
    Transmit transmit(const QString&, const QString& body) override
    {
        sent << body;
        lock_();
        return Transmit::Accepted;
    }
    void disconnect() override {}
    QStringList sent;

private:
    std::function<void()> lock_;
};

class OutcomeLock : public DialFormDb {
protected:
    // One run of LockingRun on carrier K; while the message is on the wire
    // the run's database is held, or onTheWire runs.
    QStringList deliverWhileLocked(std::function<void()> onTheWire = {})
    {
        addCarrier(QStringLiteral("K"), QStringLiteral("tst"), QStringLiteral("accept"));
        db->Execute(QStringLiteral("UPDATE \"dialers\" SET \"carrier\" = 'K', \"dedicated\" = FALSE WHERE \"num\" = 3"));
        form->CurrentCarrier = QStringLiteral("K");
        form->MainDb = std::make_unique<DBObject>();
        form->CarrierRs = form->MainDb->OpenRecordset(QStringLiteral("SELECT * FROM \"carriers\" WHERE \"carrier\" = 'K'"));
        LockingRun run(*form, onTheWire ? onTheWire : [this] { hold(); });
        run.Run();
        mdlZLErrorLogging::FlushLogQueues();
        return run.sent;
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

// Whatever the protocol, a message its transmission reports accepted is the
// peer's from then on: a closing that comes while the success lines run the
// program's events (the stop's cut-off, a halt) keeps the delivery rather
// than giving the row back for another send.
TEST_P(OutcomeLock, AClosingInTheSuccessLinesKeepsTheAcceptedDelivery)
{
    const int first = addMessage(QStringLiteral("K"), QStringLiteral("first"));
    bool kept = false;
    QString notFree;
    EXPECT_EQ(deliverWhileLocked([&] {
                  QTimer::singleShot(0, [&] {
                      kept = form->Outcomes().KeepAtClosing();
                      notFree = form->Outcomes().NotKeptCondition();
                  });
              }),
              QStringList{QStringLiteral("first")});
    EXPECT_TRUE(kept) << ownLog().toStdString();
    EXPECT_TRUE(notFree.contains(QString::number(first))) << notFree.toStdString();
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
// damage in the service's own file are still owed.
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
        journal.SetFile(file);
        EXPECT_EQ(journal.Pending(), f.owed);
        EXPECT_EQ(journal.NotKeptCondition().contains(QStringLiteral("17")), f.owed);
        const bool setAside = !(f.owed && f.bytes == one);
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
