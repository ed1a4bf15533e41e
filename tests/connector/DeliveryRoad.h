// Fixture of the end-to-end delivery tests: the family's scheduler zlsched
// routing queued rows and the real zlconnector1 delivering them, on one
// engine, with the settings that make both poll every second; helpers that
// start the programs (ended by the fixture), queue a row as an input would
// and read its columns.
#pragma once
#include "connector/ConnectorProgram.h"

#include "shared/db/mdlDatabase.h"

// Builds on the base fixture's database and process list so that a test can follow a row from the
// queue to its delivery. SetUp leaves dialer 1 as the only one set to run, startRoad brings up
// first the scheduler and then the connector, and queue adds a row with no carrier yet. The test
// and both programs meet only in the database and the log files, so results are read by polling
// columns such as those msgFlag returns.
class DeliveryRoad : public ConnectorProgram {
protected:
    void SetUp() override
    {
        ConnectorProgram::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the updates below would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        db->Execute("UPDATE \"settings\" SET \"sched_poll\" = 1, \"retries\" = 3, \"retry_interval\" = 10, "
                    "\"dialers_poll\" = 1, \"gui_enabled\" = FALSE, \"archivelogs\" = FALSE, \"purge_after\" = 30");
        db->Execute("UPDATE \"control\" SET \"sched_run\" = TRUE, \"zephlink_run\" = TRUE, \"sched_state\" = TRUE, "
                    "\"zephlink_state\" = FALSE, \"rizedavi_state\" = FALSE, \"roverid_state\" = FALSE, "
                    "\"zovera_state\" = FALSE, \"vedezo_state\" = FALSE, \"dazazuzaz_state\" = FALSE");
        // Clears every dialer first; the next statement then turns on number 1 alone, so the order
        // matters.
        db->Execute("UPDATE \"dialers\" SET \"state\" = FALSE, \"run\" = FALSE, \"carrier\" = '', \"pause\" = FALSE");
        db->Execute("UPDATE \"dialers\" SET \"run\" = TRUE WHERE \"num\" = 1");
        db->Execute("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") VALUES "
                    "(0, 'global', 'InternetDomain = example.test', '', '')");
    }
    void startRoad()
    {
        // A failed wait returns from startRoad only; the caller has to check for a fatal failure
        // before going on.
        QProcess* sched = startProgram(binDir() + "/zlsched");
        ASSERT_TRUE(waitFor([&] { return log("ZLSched.log").contains("Module Resumed"); }, 20000))
            << log("ZLSched.log").toStdString();
        (void)sched;
        startProgram(binDir() + "/zlconnector1");
        ASSERT_TRUE(waitFor([&] { return log("ZLConnector1.log").contains("Module Started (v"); }, 10000));
        // A connector reports itself ready only after a pause handshake; the
        // test writes what that handshake would.
        db->Execute("UPDATE \"dialers\" SET \"state\" = TRUE WHERE \"num\" = 1");
    }
    QProcess* startProgram(const QString& file)
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = environment();
        env.insert("TZ", "UTC");
        env.insert("LC_ALL", "C.UTF-8");
        p->setProcessEnvironment(env);
        p->setStandardOutputFile(QProcess::nullDevice());
        p->setStandardErrorFile(QProcess::nullDevice());
        p->start(file, {});
        EXPECT_TRUE(p->waitForStarted(10000));
        // The list owns the process and TearDown kills it if it still runs. The returned pointer
        // stays valid when the list grows, since only the owning pointers move.
        procs.push_back(std::move(p));
        return procs.back().get();
    }
    int queue(const QString& user, const QString& frm, const QString& text)
    {
        // Eleven seconds back is one more than the retry_interval of 10 from SetUp: at 12:00:30
        // the row says 12:00:19.
        const QString lastTry = mdlDatabase::NowCorrected().addSecs(-11).toString("yyyy-MM-dd HH:mm:ss");
        db->Execute("INSERT INTO \"messages\" (\"user\", \"pin\", \"message\", \"carrier\", \"date_time_requested\", "
                    "\"frm\", \"sent\", \"error\", \"ascii_file\", \"mail_file\", \"lock\", \"scheduled\", "
                    "\"ordinix_index\", \"station\", \"retries\", \"last_try\", \"transaction\", \"original_recipient\", "
                    "\"last_recipient\", \"server\", \"priority\", \"dialer\") VALUES (?, '', ?, '', ?, ?, FALSE, FALSE, "
                    "'', '', FALSE, FALSE, 0, 0, 0, ?, 0, ?, ?, '', 0, 0)",
                    -1, {user, text, lastTry, frm, lastTry, user, user});
        // The highest id is this row's only while nothing else inserts a message in between.
        return value("SELECT MAX(\"message_id\") FROM \"messages\"").toInt();
    }
    bool msgFlag(int id, const char* column)
    {
        auto rs = db->OpenRecordset(
            QStringLiteral("SELECT \"%1\" FROM \"messages\" WHERE \"message_id\" = %2").arg(QLatin1String(column)).arg(id));
        // A missing row and a value that does not convert both read as false, so false alone does
        // not prove that the row exists.
        return !rs->Eof() && rs->Fields(0).toCBool().value_or(false);
    }
};
