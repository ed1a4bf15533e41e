// What a killed zlgascii or connector leaves behind, settled at the next
// start on both engines: a taken drop file whose rows committed is removed
// and not queued again, one without rows goes back and is queued once, a
// message of several recipients commits as one, process/ copies whose rows
// have all ended move to good/ (or bad/ when one failed), copies no row
// names go when their drop file is back, else into bad/, and so do the temporary files of copies a killed run began.
#include "AsciiTest.h"

#include "shared/input/InputQueueRow.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

class TakenFilesTest : public AsciiTest {
protected:
    void SetUp() override
    {
        AsciiTest::SetUp();
        addCast();
        state->first_input_pass = true;
    }
    void queueRow(const QString& asciiFile, bool sent, bool failed = false, qint32 transaction = 0)
    {
        InputQueueRow::QueueRow row;
        row.transaction = transaction;
        row.user = QStringLiteral("john");
        row.message = QStringLiteral("queued before the kill");
        row.ascii_file = asciiFile;
        InputQueueRow::InsertQueueRow(*db, row, "test");
        if (sent)
            db->Execute(QStringLiteral("UPDATE \"messages\" SET \"sent\" = TRUE, \"error\" = %1 WHERE \"message_id\" = "
                                       "(SELECT MAX(\"message_id\") FROM \"messages\")")
                            .arg(failed ? QStringLiteral("TRUE") : QStringLiteral("FALSE")));
    }
    int rowsFor(const QString& prefix)
    {
        int n = 0;
        for (const QString& f : column(QStringLiteral("ascii_file")))
            n += f.startsWith(prefix) ? 1 : 0;
        return n;
    }
};

TEST_P(TakenFilesTest, ATakenFileIsLookedUpNotQueuedAgain)
{
    // Killed after the rows committed: the file is gone for good.
    writeFile(path("P/process/alarm.123.41.taken"), "john\r\nops\r\nqueued before the kill");
    queueRow(QStringLiteral("alarm.123"), false, false, 41);
    // Killed before: the file goes back and is queued once, also when an
    // older message of the same source name still has its rows.
    writeFile(path("P/process/other.7.42.taken"), "john\r\nops\r\nnot queued yet");
    queueRow(QStringLiteral("other.7"), true, false, 17);
    ASSERT_TRUE(RizEdavi::check_for_messages(*state));
    EXPECT_EQ(rowsFor(QStringLiteral("alarm.")), 1);
    EXPECT_EQ(rowsFor(QStringLiteral("other.")), 2);
    EXPECT_TRUE(column(QStringLiteral("message")).contains(QStringLiteral("not queued yet")));
    EXPECT_TRUE(filesIn("P/process").filter(QStringLiteral(".taken")).isEmpty()) << filesIn("P/process").join(' ').toStdString();
    EXPECT_TRUE(filesIn("P").isEmpty()) << filesIn("P").join(' ').toStdString();
    // Later passes do not look again.
    state->first_input_pass = false;
    writeFile(path("P/process/late.1.43.taken"), "john\r\nops\r\nx");
    EXPECT_FALSE(RizEdavi::check_for_messages(*state));
    EXPECT_EQ(rowsFor(QStringLiteral("late.")), 0);
}

TEST_P(TakenFilesTest, AMessageOfSeveralRecipientsLeavesNoTakenFileAndOneCopy)
{
    writeDrop(QStringLiteral("two.asc"), "john mary\r\nops\r\nboth");
    ASSERT_TRUE(RizEdavi::check_for_messages(*state));
    const QStringList files = column(QStringLiteral("ascii_file"));
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files.at(0), files.at(1));
    EXPECT_EQ(filesIn("P/process"), QStringList{files.at(0)});
    EXPECT_TRUE(filesIn("P").isEmpty());
}

TEST_P(TakenFilesTest, CopiesOfSentRowsAreClearedFromProcessAtStart)
{
    for (const char* name : {"done.5", "failed.8", "open.6", "orphan.9", "back.4"})
        writeFile(path(QStringLiteral("P/process/") + QLatin1String(name)), "john\r\nops\r\nx");
    // The drop file of back.4 is still in the polled folder: its run was
    // killed before the rows committed, and it is read again.
    writeDrop(QStringLiteral("back.asc"), "john\r\nops\r\nagain");
    queueRow(QStringLiteral("done.5"), true);
    queueRow(QStringLiteral("done.5"), true);
    queueRow(QStringLiteral("failed.8"), true);
    queueRow(QStringLiteral("failed.8"), true, true);
    queueRow(QStringLiteral("open.6"), true);
    queueRow(QStringLiteral("open.6"), false);
    RizEdavi::check_for_messages(*state);
    // orphan.9 has no row and no drop file: its rows ended and were purged
    // before it moved, so it is kept in bad/ rather than deleted.
    const QStringList process = filesIn("P/process");
    EXPECT_EQ(process.size(), 2) << process.join(' ').toStdString();
    EXPECT_TRUE(process.contains(QStringLiteral("open.6")));
    EXPECT_EQ(rowsFor(QStringLiteral("back.")), 1);
    EXPECT_EQ(process.filter(QRegularExpression(QStringLiteral("^back\\."))).size(), 1);
    EXPECT_EQ(filesIn("P/good"), QStringList{"done.5"});
    EXPECT_EQ(filesIn("P/bad"), (QStringList{"failed.8", "orphan.9"}));
}

// good/ or bad/ holds the name already (an earlier drop's file): it stays,
// and the copy goes beside it.
TEST_P(TakenFilesTest, ACopyWhoseNameIsTakenGoesBesideIt)
{
    for (const char* name : {"done.5", "failed.8", "orphan.9"}) {
        writeFile(path(QStringLiteral("P/process/") + QLatin1String(name)), "john\r\nops\r\nthis drop");
        writeFile(path(QStringLiteral("P/") + QLatin1String(name[0] == 'd' ? "good/" : "bad/") + QLatin1String(name)),
                  "earlier drop");
    }
    queueRow(QStringLiteral("done.5"), true);
    queueRow(QStringLiteral("failed.8"), true, true);
    RizEdavi::check_for_messages(*state);
    EXPECT_TRUE(filesIn("P/process").isEmpty()) << filesIn("P/process").join(' ').toStdString();
    EXPECT_EQ(filesIn("P/good"), (QStringList{"done.5", "done.5.1"}));
    EXPECT_EQ(filesIn("P/bad"), (QStringList{"failed.8", "failed.8.1", "orphan.9", "orphan.9.1"}));
    for (const char* name : {"good/done.5", "bad/failed.8", "bad/orphan.9"}) {
        EXPECT_EQ(readFile(path(QStringLiteral("P/") + QLatin1String(name))), "earlier drop") << name;
        EXPECT_EQ(readFile(path(QStringLiteral("P/") + QLatin1String(name) + QStringLiteral(".1"))),
                  "john\r\nops\r\nthis drop")
            << name;
    }
    EXPECT_TRUE(log().contains(QStringLiteral("Copy of sent message cleared from process folder: done.5")));
    EXPECT_TRUE(log().contains(QStringLiteral("Copy of message no row names moved to bad folder: orphan.9")));
}

TEST_P(TakenFilesTest, TemporaryCopiesOfAKilledRunAreRemovedAtStart)
{
    // A writer that cannot be running (no pid is above the kernel's
    // limit), and one that still runs (this process).
    QFile limit(QStringLiteral("/proc/sys/kernel/pid_max"));
    ASSERT_TRUE(limit.open(QIODevice::ReadOnly));
    const QString deadPid = QString::number(limit.readAll().trimmed().toLongLong() + 1);
    const QString livePid = QString::number(QCoreApplication::applicationPid());
    writeFile(path(QStringLiteral("P/process/.alarm.4.part-%1-1").arg(deadPid)), "john\r\nops\r\nhalf");
    writeFile(path(QStringLiteral("P/bad/.late.2.part-%1-7").arg(deadPid)), "john\r\nops\r\nhalf");
    writeFile(path(QStringLiteral("P/process/.busy.3.part-%1-2").arg(livePid)), "john\r\nops\r\nbeing written");
    writeFile(path("P/process/.notes.part"), "not a copy of ours");
    RizEdavi::check_for_messages(*state);
    EXPECT_EQ(filesIn("P/process"), (QStringList{".busy.3.part-" + livePid + "-2", ".notes.part"}));
    EXPECT_TRUE(filesIn("P/bad").isEmpty()) << filesIn("P/bad").join(' ').toStdString();
}

ZL_DB_ENGINES(TakenFilesTest);

}  // namespace
