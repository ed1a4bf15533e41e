// The client's clock on both engines: start-up with the scheduler stopped,
// and the polling tick's re-synchronisation with the scheduler's stamp (a
// stamp that moves within the wait gives the offset; a frozen one leaves the
// local clock, turns the label red and shows the server-down notice once).
#include "client/ClientFixture.h"

#include "shared/db/mdlDatabase.h"
#include "shared/widgets/ZlHaltRoad.h"

#include <sys/stat.h>

namespace {

class ClientClock : public ClientFixture {
protected:
    void stamp(const QDateTime& t)
    {
        rawExec(QStringLiteral("UPDATE \"control\" SET \"sched_state\" = TRUE, \"zephlink_pause\" = FALSE, "
                               "\"zephlink_time\" = '%1'")
                    .arg(t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    }
    bool red() const
    {
        return QCNet::SendForm->zltime.palette().color(QPalette::WindowText) == Qt::red;
    }
};

TEST_P(ClientClock, AStoppedSchedulerGivesTheLocalClockAtOnce)
{
    installClient();
    createDatabase();
    setMachineValue(kClientKey, QStringLiteral("SyncTimeWithServer"), QStringLiteral("True"));
    rawExec(QStringLiteral("UPDATE \"control\" SET \"sched_state\" = FALSE"));
    int pauses = 0;
    ctx().pauseHook = [&](double) { ++pauses; };
    if (pg()) {
        // The server's own clock serves on PostgreSQL.
        ASSERT_EQ(runRoad(), -1);
        EXPECT_FALSE(QCNet::TimeNotSynchronized);
        return;
    }
    prompt->answer(QStringLiteral("Using Local Time"), ZlAnswer::OK);
    ASSERT_EQ(runRoad(), -1);
    EXPECT_TRUE(QCNet::TimeNotSynchronized);
    EXPECT_EQ(pauses, 0);
    EXPECT_TRUE(prompt->drained());
}

TEST_P(ClientClock, ATickFollowsAMovingStampAndGivesUpOnAFrozenOne)
{
    openSendWindow();
    zlc::send_form* send = QCNet::SendForm;
    send->repeat_timer.stop();
    QCNet::Settings.SyncTimeWithServer = true;
    QCNet::MonthFirstDates = false;
    QCNet::UseSqlServer = false;  // the scheduler's stamp, on both engines
    writeFile(progDir() + QStringLiteral("serverdown.txt"), "Server Down\r\nThe paging server is not running.\r\n");

    // The stamp an hour ahead, and moving on the second pause of the wait.
    const QDateTime ahead = QDateTime::currentDateTime().addSecs(3600);
    stamp(ahead);
    int pauses = 0;
    ctx().pauseHook = [&](double) {
        if (++pauses == 2)
            stamp(ahead.addSecs(3));
    };
    send->repeat_timer_Timer();
    EXPECT_FALSE(QCNet::TimeNotSynchronized);
    EXPECT_NEAR(ctx().ServerTimeOffset * 86400.0, 3603.0, 5.0);
    EXPECT_FALSE(red());
    EXPECT_TRUE(ZlHaltRoad::WarningShown().isEmpty());
    const QDateTime shown = mdlDatabase::NowCorrected();
    EXPECT_EQ(send->zltime.text(), QLocale::c().toString(shown, QStringLiteral("dd/MM/yy")) + QStringLiteral("  ") +
                                       QLocale::c().toString(shown, QStringLiteral("h:mm")));

    // Frozen 40 s behind the corrected clock: the wait ends in vain.
    ctx().pauseHook = [](double) {};
    stamp(mdlDatabase::NowCorrected().addSecs(-40));
    prompt->answer(QStringLiteral("Server Down"), ZlAnswer::OK);
    send->repeat_timer_Timer();
    EXPECT_TRUE(QCNet::TimeNotSynchronized);
    EXPECT_EQ(ctx().ServerTimeOffset, 0.0);
    EXPECT_TRUE(red());
    EXPECT_EQ(prompt->boxes.last().text, QStringLiteral("The paging server is not running."));
    // Once per loss: the next tick shows no second notice.
    send->repeat_timer_Timer();
    EXPECT_TRUE(prompt->drained());
    EXPECT_TRUE(send->repeat_timer.isActive());
}

// The notice is the family's, beside the program: one another account could
// have written (its group may write it, a link to another file) is passed
// over as if there were none, so the red label comes with no notice.
TEST_P(ClientClock, APlantedServerDownNoticeIsNotShown)
{
    openSendWindow();
    zlc::send_form* send = QCNet::SendForm;
    send->repeat_timer.stop();
    QCNet::Settings.SyncTimeWithServer = true;
    QCNet::UseSqlServer = false;
    const QString notice = progDir() + QStringLiteral("serverdown.txt");
    const QString elsewhere = path(QStringLiteral("elsewhere.txt"));
    writeFile(elsewhere, "Planted\r\nCall this number.\r\n");
    ctx().pauseHook = [](double) {};
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link" : "its group may write it");
        QFile::remove(notice);
        if (link) {
            ASSERT_TRUE(QFile::link(elsewhere, notice));
        } else {
            writeFile(notice, "Planted\r\nCall this number.\r\n");
            ::chmod(QFile::encodeName(notice).constData(), 0664);
        }
        // The label back to black, then a frozen stamp turns it red.
        QCNet::TimeNotSynchronized = false;
        QPalette black = send->zltime.palette();
        black.setColor(QPalette::WindowText, Qt::black);
        send->zltime.setPalette(black);
        stamp(mdlDatabase::NowCorrected().addSecs(-40));
        send->repeat_timer_Timer();
        EXPECT_TRUE(QCNet::TimeNotSynchronized);
        EXPECT_TRUE(red());
        EXPECT_TRUE(prompt->boxes.isEmpty());
    }
}

ZL_DB_ENGINES(ClientClock);

}  // namespace
