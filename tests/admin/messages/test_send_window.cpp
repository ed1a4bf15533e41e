// The administrator's send window on the real tree: what each scope queues,
// the ad-hoc form, the refusals, the maintenance pause, the clock warning,
// the message cleaning and repeat bounds, and the question on leaving.
#include "admin/tree/ObjectTreeFixture.h"

#include "admin/messages/send_form.h"
#include "admin/tree/TreeRegistry.h"
#include "shared/db/mdlDatabase.h"

#include <QApplication>

namespace {

using zladmin::send_form;

// The tests drive the real window and then look at the database directly: openSend brings up the
// page for a node text, keys and clicks go to its widgets, and rows() reads what was queued. A box
// that a click will raise needs its answer given to prompt before that click, because the box
// comes up while the click is still being handled.
class SendWindow : public ObjectTreeFixture {
protected:
    void SetUp() override
    {
        // A fatal assertion in the base SetUp only leaves that function, so the check below is
        // what stops this one from running SQL on a fixture that did not come up.
        ObjectTreeFixture::SetUp();
        if (HasFatalFailure())
            return;
        // A scheduler that reports running with a clock that agrees: no
        // warning unless a test wants one.
        rawExec(QStringLiteral("UPDATE \"control\" SET \"sched_state\" = TRUE, \"zephlink_pause\" = FALSE"));
        stampNow();
    }
    // Writes the local time as text in whole seconds, moved by secondsOff: at 12:00:00 an argument
    // of 40 stores a stamp ending in 12:00:40, and a negative one puts the scheduler's clock
    // behind.
    void stampNow(int secondsOff = 0)
    {
        bound(QStringLiteral("UPDATE \"control\" SET \"zephlink_time\" = ?"),
              {QDateTime::currentDateTime().addSecs(secondsOff).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
    }
    // The flag is put into the SQL as a column name, since a placeholder can stand only for a
    // value. It therefore has to be the exact name of a boolean column of "users"; null leaves an
    // ordinary recipient.
    void recipient(const QString& key, const char* flag = nullptr)
    {
        user(key, 'r');
        if (flag)
            bound(QStringLiteral("UPDATE \"users\" SET \"") + QLatin1String(flag) + QStringLiteral("\" = TRUE WHERE \"user\" = ?"),
                  {key});
    }
    // The window as the popup action opens it for a node of this text.
    send_form* openSend(const QString& nodeText, const QString& caption = QStringLiteral("Recipient"))
    {
        mdlZLAdmin::PathHead = nodeText;
        zladmin::tree::OpenPanel(*form, QStringLiteral("send_form"), nodeText);
        // The cast gives null when another panel is current, so callers assert on the result. The
        // pointer is taken before the activation runs below, so activation may already have left
        // the page that is returned; the multi-page case drops the result and looks at
        // CurrentPanelName instead.
        auto* page = qobject_cast<send_form*>(form->CurrentPanel());
        if (page)
            page->Label1.setText(caption);
        QCoreApplication::processEvents();  // the activation
        return page;
    }
    void typeMessage(send_form& page, const QString& text)
    {
        // Adds to what the box already holds, with no clearing first. The keys go to whichever
        // widget has the focus after this call, so it also works when the message box passes the
        // focus to a widget inside it.
        page.fmessage.setFocus();
        QTest::keyClicks(QApplication::focusWidget(), text);
    }
    // rows() fills this by position, so the members must stay in the same order as the columns of
    // its SELECT, with the strings first, then the three numbers and the flag.
    struct Row {
        QString user, pin, message, frm, original, last;
        int station, repeat, transaction;
        bool scheduled;
    };
    // Sorted by user, so that a test can compare the result with a fixed list whatever the order
    // of insertion.
    QList<Row> rows()
    {
        QList<Row> out;
        QSqlQuery q(raw());
        q.exec(QStringLiteral("SELECT \"user\", \"pin\", \"message\", \"frm\", \"original_recipient\", "
                              "\"last_recipient\", \"station\", \"repeat_interval\", \"transaction\", \"scheduled\" "
                              "FROM \"messages\" ORDER BY \"user\""));
        while (q.next())
            out.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                        q.value(4).toString(), q.value(5).toString(), q.value(6).toInt(), q.value(7).toInt(),
                        q.value(8).toInt(), q.value(9).toBool()});
        return out;
    }
    // Duplicates are kept, so a recipient queued twice makes the comparison with the expected list
    // fail.
    QStringList users(const QList<Row>& r)
    {
        QStringList u;
        for (const Row& x : r)
            u << x.user;
        return u;
    }
};

// One send for a single recipient, one for a single group, and one for each of the two branch
// nodes. The "Recipients" branch must leave out the multi-page and email-only recipients but keep
// the ad-hoc one; the "Groups" branch must leave out "board", which has type 'd'.
TEST_P(SendWindow, EachScopeQueuesItsRowsInOneTransactionNumber)
{
    recipient(QStringLiteral("ann"));
    recipient(QStringLiteral("bob"), "ad_hoc");
    recipient(QStringLiteral("multi"), "multi_page");
    recipient(QStringLiteral("mailonly"), "email_only");
    // Inserted directly to give the row a carrier. The expected list for "Recipients" contains it,
    // so the "(local)" carrier does not keep a recipient out of a broadcast.
    bound(QStringLiteral("INSERT INTO \"users\" (\"user\", \"carrier\") VALUES (?, ?)"),
          {QStringLiteral("local1"), QStringLiteral("(local)")});
    user(QStringLiteral("night"), 'g');
    user(QStringLiteral("board"), 'd');
    start();

    const struct {
        const char* node;
        QStringList queued;
        const char* original;
    } cases[] = {
        {"ann", {"ann"}, "ann"},
        {"night", {"night"}, "night"},
        {"Recipients", {"ann", "bob", "local1"}, "Recipients"},
        {"Groups", {"night"}, "Groups"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        // Each case compares the whole table, so the rows of the case before have to go first.
        rawExec(QStringLiteral("DELETE FROM \"messages\""));
        send_form* page = openSend(QLatin1String(c.node));
        ASSERT_NE(page, nullptr);
        // The spaces at both ends, the run of three and the tab test the cleaning on the way to
        // the table: runs become one space and the ends are trimmed, which gives "Fire drill at
        // noon".
        typeMessage(*page, QStringLiteral("  Fire   drill\tat noon  "));
        page->ffrom.setFocus();
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("desk"));
        prompt->answer(QStringLiteral("Messages Sent"), ZlAnswer::OK);
        QTest::mouseClick(&page->send, Qt::LeftButton);
        EXPECT_EQ(prompt->boxes.last().text, QStringLiteral("Message(s) are queued for delivery"));
        const QList<Row> r = rows();
        EXPECT_EQ(users(r), c.queued);
        for (const Row& x : r) {
            EXPECT_EQ(x.message, QStringLiteral("Fire drill at noon"));
            EXPECT_EQ(x.frm, QStringLiteral("desk"));
            // Both columns hold the scope that was chosen, not the row's own user: in the
            // "Recipients" case the row for ann has "Recipients" in each of them.
            EXPECT_EQ(x.original, QLatin1String(c.original));
            EXPECT_EQ(x.last, QLatin1String(c.original));
            EXPECT_EQ(x.station, 0);
            EXPECT_FALSE(x.scheduled);
            // This says something only where a send makes several rows. With three rows for
            // "Recipients" it shows that they share one number; in the other cases a single row is
            // compared with itself.
            EXPECT_EQ(x.transaction, r.first().transaction);
            EXPECT_EQ(x.repeat, 0);
        }
        // The window stays, clean: another send asks nothing on leaving.
        EXPECT_FALSE(mdlZLAdmin::PanelChanged);
        EXPECT_TRUE(page->send.isEnabled());
    }
    screenshot(form->CurrentPanel(), QStringLiteral("send_form"));
}

TEST_P(SendWindow, AdHocRecipientTakesATypedIdEvenOneThatReadsLikeABroadcast)
{
    recipient(QStringLiteral("adhoc"), "ad_hoc");
    // A second recipient gives the broadcast name something to hit: if the typed "All Recipients"
    // were taken as a scope, the result would not be the single row for adhoc that is asserted
    // below.
    recipient(QStringLiteral("ann"));
    start();
    for (const QString& id : {QStringLiteral("5551234"), QStringLiteral("All Recipients")}) {
        SCOPED_TRACE(id.toStdString());
        rawExec(QStringLiteral("DELETE FROM \"messages\""));
        send_form* page = openSend(QStringLiteral("adhoc"));
        ASSERT_NE(page, nullptr);
        // openSend set the caption to "Recipient" before the activation, so this text shows that
        // activation itself replaced it for an ad-hoc recipient.
        EXPECT_EQ(page->Label1.text(), QStringLiteral("ID/PIN"));
        EXPECT_TRUE(page->fuser.isEnabled());
        // On the second pass this also shows that the ID sent in the first one does not come back.
        EXPECT_EQ(page->fuser.text(), QString());
        EXPECT_EQ(QApplication::focusWidget(), &page->fuser);
        QTest::keyClicks(QApplication::focusWidget(), id);
        typeMessage(*page, QStringLiteral("hi"));
        prompt->answer(QStringLiteral("Messages Sent"), ZlAnswer::OK);
        QTest::mouseClick(&page->send, Qt::LeftButton);
        const QList<Row> r = rows();
        ASSERT_EQ(r.size(), 1);
        EXPECT_EQ(r[0].user, QStringLiteral("adhoc"));
        EXPECT_EQ(r[0].pin, id);
        // The typed ID goes to the pin while the user stays the ad-hoc recipient; the recipient
        // columns join the two, as in "adhoc-5551234".
        EXPECT_EQ(r[0].original, QStringLiteral("adhoc-") + id);
        EXPECT_EQ(r[0].last, r[0].original);
    }
    // The ID box holds no more than the pin column, the sender box 255
    // characters, each cut between whole characters: a flag pasted across
    // the end is left out, not stored as half of one.
    send_form* page = openSend(QStringLiteral("adhoc"));
    QTest::keyClicks(&page->fuser, QString(100, QLatin1Char('9')));
    EXPECT_EQ(page->fuser.text().size(), 80);
    const QString flag = QString::fromUtf8("\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa");
    page->fuser.clear();
    // insert hands over the text in one piece, as a paste does. The flag is one visible character
    // made of two code points, and 79 digits leave one place of the 80, so the whole flag is
    // dropped. The sender box below has the same case one place before its own limit, with 254 of
    // 255.
    page->fuser.insert(QString(79, QLatin1Char('9')) + flag);
    EXPECT_EQ(page->fuser.text(), QString(79, QLatin1Char('9')));
    page->ffrom.clear();
    page->ffrom.insert(QString(254, QLatin1Char('f')) + flag);
    EXPECT_EQ(page->ffrom.text(), QString(254, QLatin1Char('f')));
    // The row sent for "All Recipients" is still in the table and would break the count of one.
    rawExec(QStringLiteral("DELETE FROM \"messages\""));
    typeMessage(*page, QStringLiteral("hi"));
    prompt->answer(QStringLiteral("Messages Sent"), ZlAnswer::OK);
    QTest::mouseClick(&page->send, Qt::LeftButton);
    const QList<Row> r = rows();
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].pin, QString(79, QLatin1Char('9')));
    EXPECT_EQ(r[0].frm, QString(254, QLatin1Char('f')));
}

// The page opened for ann stays open for the last three sends while the database is changed
// underneath it, so each result depends on Send reading the current state, not what was true on
// opening. No text is typed, yet the last send queues a row: an empty message is not refused here.
TEST_P(SendWindow, RefusalsPauseAndNothingQueued)
{
    recipient(QStringLiteral("multi"), "multi_page");
    recipient(QStringLiteral("ann"));
    start();

    // A multi-page recipient: refused at activation, the default page shown.
    prompt->answer(QStringLiteral("Unable To Send Message"), ZlAnswer::OK);
    openSend(QStringLiteral("multi"));
    EXPECT_EQ(prompt->titles().last(), QStringLiteral("Unable To Send Message"));
    EXPECT_EQ(mdlZLAdmin::CurrentPanelName, mdlZLAdmin::about_form_name);
    EXPECT_EQ(mdlZLAdmin::LastNodePath, QString());

    // The type changed after opening: "Can't Send", nothing queued, and the
    // window says that nothing was queued.
    send_form* page = openSend(QStringLiteral("ann"));
    ASSERT_NE(page, nullptr);
    rawExec(QStringLiteral("UPDATE \"users\" SET \"email_only\" = TRUE WHERE \"user\" = 'ann'"));
    // One click raises two boxes, so two answers are queued in the order of their appearance; the
    // refusal is then the last box but one.
    prompt->answer(QStringLiteral("Can't Send"), ZlAnswer::OK).answer(QStringLiteral("Messages Sent"), ZlAnswer::OK);
    QTest::mouseClick(&page->send, Qt::LeftButton);
    EXPECT_EQ(prompt->boxes[prompt->boxes.size() - 2].text,
              QStringLiteral("Messages can't be sent to email-only type recipients"));
    EXPECT_EQ(prompt->boxes.last().text, QStringLiteral("No message was queued"));
    EXPECT_TRUE(rows().isEmpty());

    // The maintenance pause: nothing queued, Send enabled again.
    rawExec(QStringLiteral("UPDATE \"users\" SET \"email_only\" = FALSE"));
    rawExec(QStringLiteral("UPDATE \"control\" SET \"zephlink_pause\" = TRUE"));
    prompt->answer(QStringLiteral("Database Locked"), ZlAnswer::OK);
    QTest::mouseClick(&page->send, Qt::LeftButton);
    EXPECT_EQ(prompt->titles().last(), QStringLiteral("Database Locked"));
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(page->send.isEnabled());

    // The scheduler stopped: the warning, and the message still goes.
    rawExec(QStringLiteral("UPDATE \"control\" SET \"zephlink_pause\" = FALSE, \"sched_state\" = FALSE"));
    prompt->answer(QStringLiteral("Time Not Synchronized"), ZlAnswer::OK)
        .answer(QStringLiteral("Messages Sent"), ZlAnswer::OK);
    QTest::mouseClick(&page->send, Qt::LeftButton);
    // The single row also confirms that the two refused sends before it left nothing behind.
    EXPECT_EQ(rows().size(), 1);
    // No answer is left over, so the boxes that were expected did come up.
    EXPECT_TRUE(prompt->drained());
}

TEST_P(SendWindow, ClockCheckTakesTheOffsetFromAMovingStamp)
{
    recipient(QStringLiteral("ann"));
    start();
    send_form* page = openSend(QStringLiteral("ann"));
    ASSERT_NE(page, nullptr);

    // 40 s apart and the scheduler writes a new stamp: the offset follows it,
    // no box.
    stampNow(40);
    QTimer writer;
    writer.setSingleShot(true);
    // The timer fires only while an event loop runs, so the second stamp arrives during the wait
    // inside the send. It is 43 s ahead rather than 40, which lets the check below tell the new
    // stamp from the old one.
    QObject::connect(&writer, &QTimer::timeout, [&] { stampNow(43); });
    writer.start(300);
    prompt->answer(QStringLiteral("Messages Sent"), ZlAnswer::OK);
    QTest::mouseClick(&page->send, Qt::LeftButton);
    EXPECT_FALSE(mdlZLAdmin::TimeNotSynchronized);
    // The offset is kept in days, hence the factor 86400: 43 s is about 0.0005. The tolerance of 2
    // s covers stamps in whole seconds and the time the send takes.
    EXPECT_NEAR(ctx().ServerTimeOffset * 86400.0, 43.0, 2.0);
    EXPECT_EQ(prompt->titles(), QStringList{QStringLiteral("Messages Sent")});

    // A stamp that does not move: the offset goes back to 0 and the box
    // shows; the send goes on. The five seconds pass on the program's
    // virtual clock.
    ctx().ServerTimeOffset = 0;
    stampNow(-60);
    ctx().pauseHook = [](double) {};
    prompt->answer(QStringLiteral("Time Not Synchronized"), ZlAnswer::OK)
        .answer(QStringLiteral("Messages Sent"), ZlAnswer::OK);
    QTest::mouseClick(&page->send, Qt::LeftButton);
    // The hook is taken out again so that later waits in this context are real ones.
    ctx().pauseHook = nullptr;
    EXPECT_TRUE(mdlZLAdmin::TimeNotSynchronized);
    EXPECT_EQ(ctx().ServerTimeOffset, 0.0);
    EXPECT_EQ(rows().size(), 2);
    EXPECT_TRUE(prompt->drained());
}

TEST_P(SendWindow, RepeatBoundsAndTheQuestionOnLeaving)
{
    recipient(QStringLiteral("ann"));
    start();
    send_form* page = openSend(QStringLiteral("ann"));
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->txtRepeatMinutes.isEnabled());
    QTest::mouseClick(&page->chkRepeat, Qt::LeftButton);
    ASSERT_TRUE(page->txtRepeatMinutes.isEnabled());
    // Text that is no number, an empty box and a value below the range all become 0.05, and a
    // value above it becomes 600000; both limits are allowed and stay as typed. "1.01" has to
    // remain the last entry, because the send further down uses what the box still holds.
    const struct {
        const char* typed;
        const char* left;
    } bounds[] = {{"0", "0.05"}, {"abc", "0.05"}, {"", "0.05"}, {"700000", "600000"},
                  {"0.05", "0.05"}, {"600000", "600000"}, {"1.01", "1.01"}};
    for (const auto& b : bounds) {
        typeAndLeave(page->txtRepeatMinutes, QLatin1String(b.typed));
        EXPECT_EQ(page->txtRepeatMinutes.text(), QLatin1String(b.left)) << b.typed;
    }
    EXPECT_EQ(send_form::RepeatSeconds(QStringLiteral("0.05")), 3);
    // 1.01 minutes are 60.6 seconds, and the result of 60 shows that the fraction is cut off, not
    // rounded up. 0.05 minutes give exactly 3.
    EXPECT_EQ(send_form::RepeatSeconds(QStringLiteral("1.01")), 60);

    typeMessage(*page, QStringLiteral("again"));
    prompt->answer(QStringLiteral("Messages Sent"), ZlAnswer::OK);
    QTest::mouseClick(&page->send, Qt::LeftButton);
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(rows()[0].repeat, 60);
    QSqlQuery q(raw());
    q.exec(QStringLiteral("SELECT \"repeat_stop\" FROM \"messages\""));
    ASSERT_TRUE(q.next());
    // The first four characters are read as the year. No stop was entered, so the stored one must
    // lie far ahead: in 2030, the year 2129 or later passes.
    EXPECT_GE(q.value(0).toString().left(4).toInt(), QDate::currentDate().year() + 99);
    // A send switches the repeat off again, so the next message does not repeat unless it is asked
    // to.
    EXPECT_FALSE(page->chkRepeat.isChecked());
    EXPECT_FALSE(page->txtRepeatMinutes.isEnabled());

    // Typing, then leaving: the question; No queues nothing more.
    typeMessage(*page, QStringLiteral(" more"));
    prompt->answer(QStringLiteral("Changes Not Saved"), ZlAnswer::No);
    form->ShowPanel(mdlZLAdmin::about_form_name);
    EXPECT_EQ(prompt->titles().last(), QStringLiteral("Changes Not Saved"));
    EXPECT_EQ(prompt->boxes.last().text, QStringLiteral("Do you want this message sent before continuing?"));
    EXPECT_EQ(rows().size(), 1);
    EXPECT_TRUE(prompt->drained());
}

// TEST_P bodies run only once they are instantiated with parameters, which this line does for the
// fixture.
ZL_DB_ENGINES(SendWindow);

// CleanMessage is static, so this needs neither a window nor a database. A letter outside ASCII
// vanishes without leaving a gap ("café" becomes "caf"), while a control character turns into a
// space ("a b~"). The line break is kept as it is, and text of blanks only becomes empty.
TEST(SendMessageText, CleanedAsQueued)
{
    const struct {
        QString typed;
        QString queued;
    } cases[] = {
        {QStringLiteral("  caf\u00e9 au\tlait  "), QStringLiteral("caf au lait")},
        {QStringLiteral("line one\r\nline  two"), QStringLiteral("line one\r\nline two")},
        {QStringLiteral("   "), QString()},
        {QStringLiteral("a\u0001b~"), QStringLiteral("a b~")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(send_form::CleanMessage(c.typed), c.queued) << c.typed.toStdString();
}

}  // namespace
