// The real family (zephlink, the scheduler and two or three shipped
// connectors on one mail carrier, dedicated to it or assigned it by the
// scheduler) stopped by SIGTERM (run.sh's Ctrl-C) right after its relay
// (aiosmtpd) answered 250 to every page, while another program holds the
// database (SQLite's write lock, a PostgreSQL table lock on the queue). Each
// connector keeps its outcome; at the next start, with the lock let go
// before it or (on PostgreSQL) only after it, the scheduler's maintenance leaves the kept
// rows claimed and no connector sends another's page again: the relay has
// each page once.
#include "FamilyFixture.h"

#include "shared/files/KeptOutcomes.h"
#include "support/PythonPeer.h"
#include "support/QueueLock.h"

#include <QDir>
#include <QMap>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

class FamilyKeptOutcomes : public FamilyDb {
protected:
    void SetUp() override
    {
        FamilyDb::SetUp();
        if (HasFatalFailure())
            return;
        copy(binDir() + QStringLiteral("/zlsched"), QStringLiteral("zlsched"));
        copy(binDir() + QStringLiteral("/zlconnector"), QStringLiteral("zlconnector"));
        for (int n = 1; n <= 3; ++n)
            ASSERT_TRUE(QFile::link(QStringLiteral("zlconnector"), prog + QStringLiteral("zlconnector%1").arg(n)));
        FixtureModes::Folder(dbDir() + QStringLiteral("MailOut"));
        FixtureModes::Folder(path(QStringLiteral("Logs/badmsg")));
        for (const char* sub : {"ascii/process", "ascii/good", "ascii/bad"})
            FixtureModes::Folder(path(QString::fromLatin1(sub)));
        using namespace mdlZLRegistry;
        put(ServicesKey, "Sched_Run", QStringLiteral("true"));
        // One repeat of a failing statement: the held database halts a
        // step in seconds rather than in a quarter of a minute.
        SetValue(ProductKey, QStringLiteral("DB_Retries"), VbValue(qint32(1)), REG_DWORD);
        exec(QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 3, \"log_to_disk\" = TRUE, \"sched_poll\" = 1, "
                            "\"dialers_poll\" = 1, \"retry_interval\" = 5, \"retries\" = 2, \"archivelogs\" = FALSE, "
                            "\"log_length\" = 1000000, \"purge_after\" = 30, \"domain\" = 'example.test', "
                            "\"postmaster\" = '', \"rizedavi_path\" = ?"),
             {path(QStringLiteral("ascii/"))});
        exec(QStringLiteral("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") VALUES "
                            "(0, 'global', 'InternetDomain = example.test', '', '')"));
        exec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"emailto\", \"carrier\") VALUES "
                            "('alice', 'Alice A', 'alice@example.test', 'mailrelay')"));
    }
    void TearDown() override
    {
        if (holding_)
            QueueLock::Release(raw(QStringLiteral("holder")));
        FamilyDb::TearDown();
    }
    void exec(const QString& sql, const QVariantList& params = {}) { db->Execute(sql, -1, params); }
    QString value(const QString& sql)
    {
        QSqlQuery q(raw());
        return q.exec(sql) && q.next() ? q.value(0).toString() : QString();
    }
    void hold()
    {
        ASSERT_NO_FATAL_FAILURE(QueueLock::Hold(raw(QStringLiteral("holder")), pg()));
        holding_ = true;
    }
    void release()
    {
        ASSERT_NO_FATAL_FAILURE(QueueLock::Release(raw(QStringLiteral("holder"))));
        holding_ = false;
    }
    QString logs() const
    {
        QString all;
        for (const QString& f : QDir(path(QStringLiteral("Logs"))).entryList({QStringLiteral("*.log")}, QDir::Files))
            all += QStringLiteral("==== ") + f + QLatin1Char('\n') +
                   QString::fromUtf8(readFile(path(QStringLiteral("Logs/")) + f)).right(6000);
        return all;
    }
    // How many times each page's text reached the relay.
    static QMap<QString, int> relayed(const QString& spool)
    {
        QMap<QString, int> times;
        for (const QString& f : QDir(spool).entryList({QStringLiteral("*.json")}, QDir::Files)) {
            const QByteArray data = readFile(spool + QLatin1Char('/') + f);
            const qsizetype at = data.indexOf("Page ");
            if (at >= 0)
                ++times[QString::fromLatin1(data.mid(at, 6))];
        }
        return times;
    }
    int keptFiles()
    {
        int n = 0;
        for (int c = 1; c <= 3; ++c)
            n += QFileInfo::exists(KeptOutcomes::FileOf(dbDir(), c)) ? 1 : 0;
        return n;
    }
    bool familyGone() { return ourProcesses().isEmpty(); }
    // The stop as run.sh's Ctrl-C and the restart program make it: SIGTERM
    // to each service program of this home. A zephlink the held database
    // halted has ended by then or ends during its stop, having called the
    // restart program (the fixture's stand-in, which only records the call)
    // and left its modules running for it: the real one asks them to stop by
    // the same signal, and so does this stop, once no service program and
    // no restart program of this home runs any more. Each signal goes to a
    // process of this home found with its start time.
    void stopFamily()
    {
        TestSignal::SendEach(ourRunning(QStringLiteral("zephlink")), SIGTERM);
        if (zephlink->state() != QProcess::NotRunning) {
            ASSERT_TRUE(zephlink->waitForFinished(180000)) << logs().toStdString();
        }
        ASSERT_TRUE(waitFor(
            [&] {
                return ourProcesses(QStringLiteral("zephlink")).isEmpty() &&
                       ourProcesses(QStringLiteral("zlrestart")).isEmpty();
            },
            180000))
            << logs().toStdString();
        TestSignal::SendEach(ourRunning(), SIGTERM);
        ASSERT_TRUE(waitFor([&] { return familyGone(); }, 180000)) << logs().toStdString();
    }
    bool holding_ = false;
};

TEST_P(FamilyKeptOutcomes, TheRelayHasEachPageOnceAfterAStopUnderAHeldDatabase)
{
    if (!PythonPeer::moduleAvailable("aiosmtpd"))
        GTEST_SKIP() << "python3-aiosmtpd missing";
    const struct {
        const char* what;
        int connectors;
        bool dedicated;
        bool releasedBeforeTheNextStart;
    } table[] = {
        {"two dedicated, released before the next start", 2, true, true},
        {"three dedicated, released after the next start", 3, true, false},
        {"two assigned by the scheduler, released before the next start", 2, false, true},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.what);
        QTemporaryDir spool;
        const QString dataBegun = path(QStringLiteral("data-begun"));
        QFile::remove(dataBegun);
        PythonPeer smtp;
        ASSERT_TRUE(smtp.start("smtp/smtp_recorder.py", {"--spool", spool.path(), "--hold", "6", "--hold-mark", dataBegun}));
        exec(QStringLiteral("DELETE FROM \"messages\""));
        exec(QStringLiteral("DELETE FROM \"carriers\""));
        exec(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", \"relay_mail\", "
                            "\"relay_server\", \"phone_number\", \"retries\", \"message_limit\", \"max_pin_length\", "
                            "\"maxchars\") VALUES ('mailrelay', 'eml', ?, TRUE, '127.0.0.1', '', 0, 0, 0, 0)"),
             {QString::number(smtp.port)});
        for (int n = 1; n <= 3; ++n) {
            const bool serves = n <= c.connectors;
            mdlZLRegistry::SetValue(mdlZLRegistry::ServicesKey, QStringLiteral("Connector%1_Run").arg(n),
                                    VbValue(serves ? QStringLiteral("true") : QStringLiteral("false")), REG_SZ);
            exec(QStringLiteral("UPDATE \"dialers\" SET \"run\" = ?, \"dedicated\" = ?, \"carrier\" = ?, "
                                "\"pause\" = FALSE WHERE \"num\" = ?"),
                 {serves, c.dedicated, c.dedicated ? QStringLiteral("mailrelay") : QString(), n});
        }
        for (int n = 1; n <= c.connectors; ++n)
            exec(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"frm\", \"message\", \"carrier\", \"scheduled\", "
                                "\"sent\", \"lock\", \"dialer\", \"last_try\", \"priority\", \"station\", "
                                "\"original_recipient\", \"last_recipient\") VALUES ('alice', 'ops', ?, 'mailrelay', "
                                "TRUE, FALSE, FALSE, 0, '2000-01-01 00:00:00', 100, 1, 'alice', 'alice')"),
                 {QStringLiteral("Page %1").arg(n)});

        ASSERT_NO_FATAL_FAILURE(startZephlink());
        // The first page's DATA: the lock is taken before any 250. The
        // connectors in DATA by then get their 250s; the others cannot claim.
        ASSERT_TRUE(waitFor([&] { return readFile(dataBegun).count('\n') >= 1; }, 90000)) << logs().toStdString();
        ASSERT_NO_FATAL_FAILURE(hold());
        ASSERT_TRUE(waitFor(
            [&] {
                const int begun = int(readFile(dataBegun).count('\n'));
                return begun >= 1 && relayed(spool.path()).size() == begun;
            },
            30000))
            << logs().toStdString();
        ASSERT_NO_FATAL_FAILURE(stopFamily());
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE \"sent\" = TRUE")), "0");
        EXPECT_GE(keptFiles(), 1);

        // SQLite's write lock keeps the next family from starting at all
        // (zephlink's start fails and calls the restart program): there the
        // lock goes before the next start in every row.
        const bool releasedBefore = c.releasedBeforeTheNextStart || !pg();
        if (releasedBefore) {
            ASSERT_NO_FATAL_FAILURE(release());
        }
        ASSERT_NO_FATAL_FAILURE(startZephlink());
        if (!releasedBefore) {
            ASSERT_TRUE(waitFor([&] { return ourProcesses(QStringLiteral("zlconnector%1").arg(c.connectors)).size() == 1; },
                                60000))
                << logs().toStdString();
            ASSERT_NO_FATAL_FAILURE(release());
        }
        ASSERT_TRUE(waitFor(
            [&] {
                return value(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE \"sent\" = TRUE")) ==
                           QString::number(c.connectors) &&
                       keptFiles() == 0;
            },
            120000))
            << logs().toStdString();
        ASSERT_NO_FATAL_FAILURE(stopFamily());
        const QMap<QString, int> times = relayed(spool.path());
        EXPECT_EQ(times.size(), c.connectors);
        for (auto it = times.cbegin(); it != times.cend(); ++it)
            EXPECT_EQ(it.value(), 1) << it.key().toStdString() << "\n" << logs().toStdString();
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE \"error\" = TRUE OR \"lock\" = TRUE")),
                  "0");
    }
}

ZL_DB_ENGINES(FamilyKeptOutcomes);

}  // namespace
