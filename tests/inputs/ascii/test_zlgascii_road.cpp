// The road from a drop file to delivery with the real programs, on both
// engines: zlgascii queues the file's row, zlsched routes it and hands its
// carrier to connector 1 (the connector's test build with the protocol
// "tst"), which delivers it and moves the file's copy from process/ to good/.
#include "database/SchemaTest.h"

#include "shared/db/mdlDatabase.h"
#include "shared/registry/mdlZLRegistry.h"
#include "support/FixtureModes.h"
#include "support/Wait.h"
#include "support/InstallRegistry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QThread>

#include <functional>

namespace {

// Each test starts the programs in the same order: zlsched, then the connector, then the drop
// file, then zlgascii. The test talks to them only through the database, the folders under P, the
// log files and the journal, so every check on their work reads one of these.
class AsciiRoadTest : public SchemaTest {
protected:
    void SetUp() override
    {
        SchemaTest::SetUp();
        db = created();
        using namespace mdlZLRegistry;
        // The Logs/ folder registered here is the one log() reads, so the two paths must stay the
        // same.
        RegisterAppInstall({dbDir(), path(QStringLiteral("Logs/")), path(QStringLiteral("prog/"))});
        // P keeps its trailing slash because the tests build paths by plain joining, as in P +
        // "road.tmp".
        P = path(QStringLiteral("P/"));
        for (const char* sub : {"prog", "Logs", "P/process", "P/good", "P/bad"})
            FixtureModes::Folder(path(QLatin1String(sub)));
        FixtureModes::Folder(dbDir() + QStringLiteral("MailOut"));
        // Logging to disk has to be on, since the tests learn from the log files when a program is
        // ready. The polls are set to 1 so that the steps of the road fit within the waits of 5 to
        // 30 seconds.
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 3, \"log_to_disk\" = TRUE, \"sched_poll\" = 1, "
                               "\"retry_interval\" = 10, \"retries\" = 2, \"dialers_poll\" = 1, \"archivelogs\" = FALSE, "
                               "\"purge_after\" = 30, \"rizedavi_poll\" = 1, \"rizedavi_reg_int\" = FALSE, "
                               "\"rizedavi_path\" = '%1'")
                    .arg(P));
        rawExec(QStringLiteral("UPDATE \"control\" SET \"sched_run\" = TRUE, \"sched_state\" = TRUE, "
                               "\"rizedavi_run\" = TRUE, \"rizedavi_pause\" = FALSE, \"rizedavi_state\" = FALSE"));
        // The order of these two updates matters: the first clears every dialer, the second turns
        // on number 1 alone. Swapped, the first would switch number 1 off again. Its "state" stays
        // FALSE until the test sets it.
        rawExec(QStringLiteral("UPDATE \"dialers\" SET \"state\" = FALSE, \"run\" = FALSE, \"carrier\" = '', \"pause\" = FALSE"));
        rawExec(QStringLiteral("UPDATE \"dialers\" SET \"run\" = TRUE WHERE \"num\" = 1"));
        journal = path(QStringLiteral("journal.txt"));
        // For the "tst" protocol the phone number column carries the path of the journal, the file
        // in which the tests look for the deliveries.
        rawExec(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"phone_number\", \"modem_settings\","
                               " \"retries\", \"message_limit\", \"max_pin_length\", \"maxchars\") VALUES ('testc', 'tst',"
                               " '%1', 'accept', 0, 0, 0, 160)")
                    .arg(journal));
        rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"carrier\", \"ascii_service\") VALUES"
                               " ('john', 'John J', 'testc', TRUE)"));
        db->CloseDb();
        closeRaw();
    }
    void TearDown() override
    {
        // This runs after a failed ASSERT too, so programs left over from a test cut short are
        // ended here. A process that was not started is in the state NotRunning and is skipped.
        // The programs must be gone before the base class cleans up, as they work on its database
        // and folders.
        for (auto* p : {&sched, &connector, &ascii})
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        db.reset();
        SchemaTest::TearDown();
    }
    // ASSERT_TRUE needs a function that returns void, and on failure it leaves this helper only,
    // not the calling test.
    void startProgram(QProcess& p, const QString& file)
    {
        p.setProcessEnvironment(environment());
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(file, {});
        // This tells only that the process has launched, not that it is ready for work, so the
        // tests go on to wait for a line in its log.
        ASSERT_TRUE(p.waitForStarted(10000));
    }
    // Latin-1 maps each byte to one character, so no byte in a log can make the conversion fail.
    QString log(const QString& name) const { return QString::fromLatin1(readFile(path(QStringLiteral("Logs/") + name))); }
    // A boolean column can come back as "1" or as "true", depending on the engine. Any other text
    // counts as false.
    bool yes(const QString& sql)
    {
        const QString v = rawValue(sql);
        return v == QLatin1String("1") || v == QLatin1String("true");
    }

    std::unique_ptr<DBObject> db;
    QProcess sched, connector, ascii;
    QString P;
    QString journal;
};

TEST_P(AsciiRoadTest, DropFileIsQueuedRoutedDeliveredAndFiledAsGood)
{
    startProgram(sched, program(QStringLiteral("zlsched")));
    ASSERT_TRUE(waitFor([&] { return log(QStringLiteral("ZLSched.log")).contains(QStringLiteral("Module Resumed")); },
                        20000))
        << log(QStringLiteral("ZLSched.log")).toStdString();
    startProgram(connector, binDir() + QStringLiteral("/../peers-bin/zlconnector1"));
    ASSERT_TRUE(waitFor([&] { return log(QStringLiteral("ZLConnector1.log")).contains(QStringLiteral("Module Started (v")); },
                        10000));
    // A connector started after the maintenance has had no pause handshake:
    // the test writes what it would.
    rawExec(QStringLiteral("UPDATE \"dialers\" SET \"state\" = TRUE WHERE \"num\" = 1"));

    // The file is written under .tmp and renamed within the same folder, so road.asc appears only
    // with its full content. Its lines are the recipient, the sender and the text.
    writeFile(P + QStringLiteral("road.tmp"), "john\r\nops\r\nServer down\r\n");
    ASSERT_TRUE(QFile::rename(P + QStringLiteral("road.tmp"), P + QStringLiteral("road.asc")));
    startProgram(ascii, program(QStringLiteral("zlgascii")));

    ASSERT_TRUE(waitFor([&] { return yes(QStringLiteral("SELECT \"sent\" FROM \"messages\" WHERE \"user\" = 'john'")); },
                        30000))
        << log(QStringLiteral("ZLGAscii.log")).toStdString() << log(QStringLiteral("ZLSched.log")).toStdString()
        << log(QStringLiteral("ZLConnector1.log")).toStdString();
    // The wait above has already seen the row as sent, so these columns are read once without
    // waiting.
    EXPECT_TRUE(yes(QStringLiteral("SELECT \"scheduled\" FROM \"messages\" WHERE \"user\" = 'john'")));
    EXPECT_FALSE(yes(QStringLiteral("SELECT \"error\" FROM \"messages\" WHERE \"user\" = 'john'")));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"dialer\" FROM \"messages\" WHERE \"user\" = 'john'")), QStringLiteral("1"));
    const QString id = rawValue(QStringLiteral("SELECT \"message_id\" FROM \"messages\" WHERE \"user\" = 'john'"));
    // The journal has to begin with this message's id: for id 1 it starts with "1|".
    EXPECT_TRUE(QString::fromUtf8(readFile(journal)).startsWith(id + QLatin1Char('|')));
    EXPECT_TRUE(QString::fromUtf8(readFile(journal)).contains(QStringLiteral("Server down")));
    const QString source = rawValue(QStringLiteral("SELECT \"ascii_file\" FROM \"messages\" WHERE \"user\" = 'john'"));
    // This must stop the test on failure: with an empty name the path below would be the folder
    // P/good/ itself, which exists, and the check would pass without any file.
    ASSERT_TRUE(source.startsWith(QLatin1String("road."))) << source.toStdString();
    // The move can come after the row is marked sent, hence a wait of its own. Once the file is in
    // good/, process/ is checked without one.
    EXPECT_TRUE(waitFor([&] { return QFile::exists(P + QStringLiteral("good/") + source); }, 5000))
        << log(QStringLiteral("ZLConnector1.log")).toStdString();
    EXPECT_FALSE(QFile::exists(P + QStringLiteral("process/") + source));
}

// Keys a restore or an import keeps with letters outside A-Z, named in the
// drop file in another case: each is routed and delivered once, on either
// engine (SQLite's NOCASE folds A-Z alone).
TEST_P(AsciiRoadTest, KeysInAnotherCaseAreDeliveredOnce)
{
    rawExec(QString::fromUtf8("INSERT INTO \"users\" (\"user\", \"full_name\", \"carrier\", \"ascii_service\") VALUES"
                              " ('müller', 'M', 'testc', TRUE), ('σam', 'S', 'testc', TRUE), ('ÆON', 'A', 'testc', TRUE)"));
    closeRaw();
    startProgram(sched, program(QStringLiteral("zlsched")));
    ASSERT_TRUE(waitFor([&] { return log(QStringLiteral("ZLSched.log")).contains(QStringLiteral("Module Resumed")); },
                        20000))
        << log(QStringLiteral("ZLSched.log")).toStdString();
    startProgram(connector, binDir() + QStringLiteral("/../peers-bin/zlconnector1"));
    ASSERT_TRUE(waitFor([&] { return log(QStringLiteral("ZLConnector1.log")).contains(QStringLiteral("Module Started (v")); },
                        10000));
    rawExec(QStringLiteral("UPDATE \"dialers\" SET \"state\" = TRUE WHERE \"num\" = 1"));

    // One line names three recipients, separated by spaces, and each differs from its stored key
    // in a letter outside A-Z: Ü for ü, Σ for σ, æ for Æ.
    writeFile(P + QStringLiteral("case.tmp"), QString::fromUtf8("MÜLLER ΣAM æon\r\nops\r\nServer down\r\n").toUtf8());
    ASSERT_TRUE(QFile::rename(P + QStringLiteral("case.tmp"), P + QStringLiteral("case.asc")));
    startProgram(ascii, program(QStringLiteral("zlgascii")));

    const auto sent = [&] { return rawValue(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE \"sent\" = TRUE")); };
    ASSERT_TRUE(waitFor([&] { return sent() == QLatin1String("3"); }, 30000))
        << log(QStringLiteral("ZLGAscii.log")).toStdString() << log(QStringLiteral("ZLSched.log")).toStdString()
        << log(QStringLiteral("ZLConnector1.log")).toStdString();
    // The wait counts sent rows only. The total must be 3 as well, or a duplicate row still unsent
    // would go unnoticed.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"messages\"")), QStringLiteral("3"));
    QStringList keys;
    QSqlQuery q(raw());
    // Ordered by id, the rows follow the order of the words in the file, and each must hold the
    // key as spelled in "users": MÜLLER in the file gives müller here.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT \"user\" FROM \"messages\" ORDER BY \"message_id\"")));
    while (q.next())
        keys << q.value(0).toString();
    EXPECT_EQ(keys, (QStringList{QString::fromUtf8("müller"), QString::fromUtf8("σam"), QString::fromUtf8("ÆON")}));
    // One delivery each.
    EXPECT_EQ(QString::fromUtf8(readFile(journal)).count(QStringLiteral("Server down")), 3) << readFile(journal).toStdString();
    // The log line names the word as written, as the log writes a letter
    // outside ASCII (it is written once a second: it may come after the
    // delivery).
    EXPECT_TRUE(waitFor(
        [&] { return log(QStringLiteral("ZLGAscii.log")).contains(QStringLiteral("Message accepted. Recipient: M<220>LLER Sender: ops")); },
        10000))
        << log(QStringLiteral("ZLGAscii.log")).toStdString();
}

// The TEST_P bodies above run only once they are instantiated with parameters, here the database
// engines.
ZL_DB_ENGINES(AsciiRoadTest);

}  // namespace
