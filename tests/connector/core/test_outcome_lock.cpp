// The outcome of a row the peer accepted while another connection holds the
// database's write lock, on both engines: written as soon as the lock goes
// within the deadline; past it, kept with the row still claimed, offered to
// nobody (no claim, no release) while the lock lasts, and written first at
// the next start. An unreadable kept file is set aside, each under a name of
// its own.
#include "connector/DialFormDb.h"

#include <QDataStream>
#include <QFileInfo>
#include <QSqlQuery>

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
    // One run of LockingRun on carrier K.
    QStringList deliverWhileLocked()
    {
        addCarrier(QStringLiteral("K"), QStringLiteral("tst"), QStringLiteral("accept"));
        db->Execute(QStringLiteral("UPDATE \"dialers\" SET \"carrier\" = 'K', \"dedicated\" = FALSE WHERE \"num\" = 3"));
        form->CurrentCarrier = QStringLiteral("K");
        form->MainDb = std::make_unique<DBObject>();
        form->CarrierRs = form->MainDb->OpenRecordset(QStringLiteral("SELECT * FROM \"carriers\" WHERE \"carrier\" = 'K'"));
        LockingRun run(*form, [this] { hold(); });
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

}  // namespace

namespace {

// An outcomes file the connector cannot read is set aside for a person to
// look at, a second one beside the first under a name of its own, so that
// the next outcome kept replaces neither; the outcomes read whole before
// the damage are still owed.
class OutcomeFile : public ZlTest {};

TEST_F(OutcomeFile, EveryUnreadableFileIsKeptUnderANameOfItsOwn)
{
    const QString file = path(QStringLiteral("zlconnector3.outcomes"));
    // One whole outcome, as a kept file holds it, then a cut.
    QByteArray whole;
    {
        QDataStream s(&whole, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_6_4);
        s << quint32(0x5a4c4f31) << qint32(2) << qint32(17) << qint32(1)
          << QStringLiteral("UPDATE \"messages\" SET \"sent\" = TRUE WHERE \"message_id\" = ?") << QVariantList{17};
    }
    const struct {
        QByteArray bytes;
        bool owed;
    } damaged[] = {{"not the connector's own", false}, {whole + "cut", true}, {QByteArray("ZLO1", 4), false}};
    int n = 0;
    for (const auto& d : damaged) {
        SCOPED_TRACE(n);
        writeFile(file, d.bytes);
        OutcomeJournal journal;
        journal.SetFile(file);
        EXPECT_EQ(journal.Pending(), d.owed);
        EXPECT_EQ(journal.NotKeptCondition().contains(QStringLiteral("17")), d.owed);
        // What is owed is on the disk again; nothing else is.
        EXPECT_EQ(QFile::exists(file), d.owed);
        QFile::remove(file);
        ++n;
    }
    EXPECT_EQ(readFile(file + QStringLiteral(".bad")), damaged[0].bytes);
    EXPECT_EQ(readFile(file + QStringLiteral(".bad.1")), damaged[1].bytes);
    EXPECT_EQ(readFile(file + QStringLiteral(".bad.2")), damaged[2].bytes);
}

}  // namespace
