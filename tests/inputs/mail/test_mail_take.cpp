// A mail that makes rows is handed to the queue once, on both engines and on
// every road that makes rows (a plain owner, a group owner, an `ahm` range,
// an ad-hoc list, a multi-page list): read while another connection holds
// the queue's write lock, its database folder moved away or handed to
// another account meanwhile, then put back; and a take a killed run left,
// finished or undone by the next run's first pass.
#include "MailTest.h"
#include "support/QueueLock.h"

#include "inputs/mail/AltMailPass.h"
#include "shared/input/InputQueueRow.h"

#include <QSocketNotifier>
#include <QSqlQuery>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Road {
    const char* name;
    const char* file;
    const char* subject;
    QStringList rows;  // user|pin, in order
};

const Road kRoads[] = {
    {"plain owner", "ops-desk$example.com$1.msg", "Pump 2", {"jsmith|"}},
    {"group owner", "oncall$example.com$2.msg", "Pump 2", {"oncall|"}},
    {"ad-hoc range", "1234$example.com$3.msg", "Pump 2", {"alice|1234"}},
    {"ad-hoc list", "pagerco$example.com$4.msg", "1001,1002:Pump 2", {"pagerco|1001", "pagerco|1002"}},
    {"multi-page list", "team$example.com$5.msg", "alice,bob:Pump 2", {"alice|", "bob|"}},
};

class MailTakeTest : public MailTest {
protected:
    void SetUp() override
    {
        MailTest::SetUp();
        if (HasFatalFailure())
            return;
        addJsmith();
        for (const char* u : {"alice", "bob"})
            addUser({QLatin1String(u)});
        db->Execute(QStringLiteral("INSERT INTO \"users\" (\"user\", \"mail_service\", \"group\") VALUES ('oncall', TRUE, TRUE)"));
        addMailbox(QStringLiteral("oncall"), QStringLiteral("oncall"));
        addUser({QStringLiteral("pagerco"), true, true});
        addMailbox(QStringLiteral("pagerco"), QStringLiteral("pagerco"));
        addUser({QStringLiteral("team"), true, false, true});
        addMailbox(QStringLiteral("team"), QStringLiteral("team"));
        db->Execute(QStringLiteral("INSERT INTO \"ahm\" (\"first_id\", \"last_id\", \"recipient\") VALUES ('1000', '1999', 'alice')"));
        state->AdHocMail = true;
    }

    QString drop(const Road& r)
    {
        return dropMail(QLatin1String(r.file), "From: ops@remote.example\r\nSubject: " + QByteArray(r.subject) +
                                                   "\r\n\r\nlevel low\r\n");
    }
    QStringList userPins()
    {
        QStringList out;
        for (const MailRow& row : rows())
            out << row["user"] + QLatin1Char('|') + row["pin"];
        return out;
    }
    QStringList mailIn() { return filesIn(QStringLiteral("Database/MailIn")); }
    // One set of rows for the road's mail: one transaction, each row with a
    // claimed copy of its own in MailIn, and nothing else left there (the
    // multi-page list's copies per entry aside).
    void expectQueuedOnce(const Road& r)
    {
        EXPECT_EQ(userPins(), r.rows);
        QStringList copies = column(QStringLiteral("mail_file"));
        QStringList transactions = column(QStringLiteral("transaction"));
        transactions.removeDuplicates();
        EXPECT_EQ(transactions.size(), 1);
        QStringList left = mailIn();
        for (int i = 1; i <= r.rows.size() && QLatin1String(r.name) == QLatin1String("multi-page list"); ++i)
            EXPECT_TRUE(left.removeOne(QLatin1String(r.file) + QString::number(i) + QStringLiteral(".pro")));
        copies.sort();
        left.sort();
        EXPECT_EQ(left, copies);
        EXPECT_FALSE(copies.contains(QString()));
    }

    // Another program's lock on what the mail's transaction number is drawn
    // from (SQLite: the database's write lock; PostgreSQL: the counter row).
    void holdLock()
    {
        if (pg()) {
            QSqlQuery q(raw());
            ASSERT_TRUE(q.exec("BEGIN"));
            ASSERT_TRUE(q.exec("SELECT 1 FROM \"counters\" FOR UPDATE"));
        } else {
            QueueLock::Hold(raw(), false);
        }
    }
};

enum class Meanwhile { MovedAway, HandedOver };

// Whether the watch saw name closed after a read (events drained).
bool closedAfterReading(int watch, const QString& name)
{
    alignas(inotify_event) char buf[4096];
    bool seen = false;
    for (ssize_t n; (n = ::read(watch, buf, sizeof buf)) > 0;) {
        for (char* p = buf; p < buf + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            seen = seen || QString::fromLocal8Bit(e->name) == name;
            p += sizeof(inotify_event) + e->len;
        }
    }
    return seen;
}

// The pass waits for the mail's transaction number behind the lock; as soon
// as the mail file was read (its close seen), its database folder goes away
// or to another account and the lock is let go. Nothing is queued then, the
// mail stays; back in place, the next pass queues it once. Both passes.
TEST_P(MailTakeTest, AMailReadWhileItsFolderGoesIsQueuedOnce)
{
    const QByteArray folder = path(QStringLiteral("Database")).toLocal8Bit();
    const QByteArray away = path(QStringLiteral("Database.away")).toLocal8Bit();
    struct stat was {};
    ASSERT_EQ(::stat(folder.constData(), &was), 0);
    for (const bool alt : {false, true}) {
        for (const Meanwhile meanwhile : {Meanwhile::MovedAway, Meanwhile::HandedOver}) {
            if (meanwhile == Meanwhile::HandedOver && ::geteuid() != 0)
                continue;  // only root hands a folder to another account
            const auto onePass = [&] { alt ? ZLGMail::check_for_messages2(*state) : pass(); };
            for (const Road& r : kRoads) {
                SCOPED_TRACE(std::string(r.name) + (meanwhile == Meanwhile::MovedAway ? ", moved away" : ", handed over") +
                             (alt ? ", alternative pass" : ""));
                clearRows();
                const QString file = drop(r);
                const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
                ASSERT_GE(watch, 0);
                ASSERT_GE(::inotify_add_watch(watch, state->MailInDir.toLocal8Bit().constData(), IN_CLOSE_NOWRITE), 0);
                ASSERT_NO_FATAL_FAILURE(holdLock());
                bool gone = false;
                QSocketNotifier notifier(watch, QSocketNotifier::Read);
                QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
                    if (!closedAfterReading(watch, QLatin1String(r.file)) || gone)
                        return;
                    gone = true;
                    notifier.setEnabled(false);
                    if (meanwhile == Meanwhile::MovedAway) {
                        EXPECT_EQ(::rename(folder.constData(), away.constData()), 0);
                    } else {
                        EXPECT_EQ(::chown(folder.constData(), 65534, 65534), 0);
                        EXPECT_EQ(::chmod(folder.constData(), 0700), 0);
                    }
                    QueueLock::Release(raw());
                });
                onePass();
                ::close(watch);
                ASSERT_TRUE(gone) << "the pass never read the mail";
                if (meanwhile == Meanwhile::MovedAway) {
                    ASSERT_EQ(::rename(away.constData(), folder.constData()), 0);
                } else {
                    ASSERT_EQ(::chown(folder.constData(), was.st_uid, was.st_gid), 0);
                    ASSERT_EQ(::chmod(folder.constData(), was.st_mode & 07777), 0);
                }
                EXPECT_TRUE(rows().isEmpty());
                EXPECT_TRUE(QFile::exists(file));
                EXPECT_TRUE(log().contains(QStringLiteral("Message not queued, left to be read again (Folder ")));

                onePass();
                EXPECT_FALSE(QFile::exists(file));
                expectQueuedOnce(r);
                for (const QString& f : mailIn())
                    ASSERT_TRUE(QFile::remove(state->MailInDir + f));
            }
        }
    }
}

// What a run killed inside a take leaves: the taken file, and either its
// rows (killed before the taken file went: it is removed, nothing queued
// again) or none, with the copies made so far (killed before the rows went
// in: the copies go, the mail goes back and is queued once).
TEST_P(MailTakeTest, ATakeCutShortIsFinishedOrUndoneOnce)
{
    for (const bool rowsIn : {true, false}) {
        for (const Road& r : kRoads) {
            SCOPED_TRACE(std::string(r.name) + (rowsIn ? ", rows in" : ", no rows"));
            clearRows();
            state->TakenSettled = false;
            const QString file = drop(r);
            const QString taken = QLatin1String(r.file) + QStringLiteral(".77.taken");
            ASSERT_TRUE(QFile::rename(file, state->MailInDir + taken));
            const QString stem = QLatin1String(r.file).chopped(4);
            QStringList copies;
            for (int i = 0; i < r.rows.size(); ++i) {
                copies << (r.rows.size() == 1 ? stem + QStringLiteral(".pro") : stem + QStringLiteral(".%1.pro").arg(400 + i));
                ASSERT_TRUE(QFile::copy(state->MailInDir + taken, state->MailInDir + copies.last()));
                if (QLatin1String(r.name) == QLatin1String("multi-page list")) {
                    ASSERT_TRUE(QFile::copy(state->MailInDir + taken,
                                            state->MailInDir + QLatin1String(r.file) + QStringLiteral("%1.pro").arg(i + 1)));
                }
                if (!rowsIn)
                    continue;
                InputQueueRow::QueueRow row;
                row.station = 2;
                row.user = r.rows[i].section(QLatin1Char('|'), 0, 0);
                row.pin = r.rows[i].section(QLatin1Char('|'), 1);
                row.message = QStringLiteral("Pump 2:level low");
                row.mail_file = copies.last();
                row.transaction = 77;
                InputQueueRow::InsertQueueRow(*db, row, "test");
            }
            pass();
            EXPECT_FALSE(QFile::exists(state->MailInDir + taken));
            EXPECT_FALSE(QFile::exists(file));
            expectQueuedOnce(r);
            const QStringList transactions = column(QStringLiteral("transaction"));
            EXPECT_EQ(transactions.value(0) == QLatin1String("77"), rowsIn);
            EXPECT_TRUE(log().contains(rowsIn ? QStringLiteral("Taken file already queued, removed: ") + taken
                                              : QStringLiteral("Taken file not queued, returned: ") + file));
            for (const QString& f : mailIn())
                ASSERT_TRUE(QFile::remove(state->MailInDir + f));
        }
    }
}

ZL_DB_ENGINES(MailTakeTest);

}  // namespace
