// The send window's send action on both engines: the rows one send writes
// (one per picked entry, one transaction, the columns as the client sets
// them), the checks that write nothing, a send that cannot complete, and the
// counters that follow the transaction afterwards.
#include "client/SendWindowFixture.h"

#include "client/send/frmAdhoc.h"
#include "client/send/frmFailureWarning.h"
#include "shared/db/mdlDatabase.h"
#include "shared/net/mdlZLCommonNet.h"
#include "support/StoredText.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Seeds a small set of recipients, picks them in the send window through its own widgets, sends,
// and then reads the "messages" table back over a raw connection, so the stored rows are checked
// apart from the client's own reading code. Later states of a message are produced by updating its
// row directly, in place of a running scheduler, and update_counters() then has to pick them up.
// Answers and window handlers are queued on the prompt before the action that opens the box or
// window, and drained() at the end checks the queue.
class SendAction : public SendWindowFixture {
protected:
    void addRecipients() override
    {
        addUser("alice", "Alice Able", "");
        addUser("team", "The Team", ", \"group\") VALUES ('team', 'The Team', TRUE, TRUE)");
        addUser("adhoc", "Any Pager", ", \"ad_hoc\") VALUES ('adhoc', 'Any Pager', TRUE, TRUE)");
        addUser("desk", "Front Desk", ", \"local\") VALUES ('desk', 'Front Desk', TRUE, TRUE)");
        // With gui_service FALSE this user must stay out of the list; the first test's exact list
        // of keys would show it otherwise.
        rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"gui_service\") VALUES ('hidden', "
                               "'Not For Clients', FALSE)"));
    }

    // A non-empty tail has to close the column list and bring its own VALUES, because the
    // statement stops after "gui_service" with the bracket still open. In that case key and name
    // are not used: for "team" the tail adds the "group" column and repeats 'team' and 'The Team'
    // itself.
    void addUser(const char* key, const char* name, const char* tail)
    {
        if (*tail == 0)
            rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"gui_service\") VALUES ('%1', '%2', "
                                   "TRUE)")
                        .arg(QLatin1String(key), QLatin1String(name)));
        else
            rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"gui_service\"") +
                    QLatin1String(tail));
    }

    // Picks the entry of the recipient list with this key as a user does:
    // the row made current, then Enter (or the PIN window for an ad-hoc one).
    void pick(const QString& key)
    {
        // Column 1 holds the key, while column 0 holds the text shown. The search runs afresh on
        // each call, since a pick can take an entry out of the list and shift the indexes after
        // it.
        for (int i = 0; i < send->unpicked.ListCount(); ++i)
            if (send->unpicked.Cell(i, 1) == key) {
                // A dialog shown before leaves no window active.
                activate(send);
                send->unpicked.setFocus();
                send->unpicked.setListIndex(i);
                // A failed ASSERT leaves only this helper, not the test that called it; it keeps
                // the key press from going to a null widget.
                ASSERT_NE(QApplication::focusWidget(), nullptr);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                // Leaves before the loop goes on over a list that the pick may have shortened, and
                // before the FAIL() that reports a missing key.
                return;
            }
        FAIL() << "no entry " << key.toStdString();
    }

    QStringList unpickedKeys() const
    {
        QStringList keys;
        for (int i = 0; i < send->unpicked.ListCount(); ++i)
            keys << send->unpicked.Cell(i, 1);
        return keys;
    }

    // The rows of the messages table as column -> value maps, by user.
    QMap<QString, QSqlRecord> rows()
    {
        // The key is "user|pin", so a row without a PIN is found as "alice|" and an ad-hoc one as
        // "adhoc|" plus its address. Two rows with the same user and PIN would fall together into
        // one entry, which the size check in the test would reveal.
        QMap<QString, QSqlRecord> out;
        QSqlQuery q(raw());
        q.exec(QStringLiteral("SELECT * FROM \"messages\""));
        while (q.next())
            out.insert(q.record().value(QStringLiteral("user")).toString() + QLatin1Char('|') +
                           q.record().value(QStringLiteral("pin")).toString(),
                       q.record());
        return out;
    }

    int rowCount() { return rawValue(QStringLiteral("SELECT COUNT(*) FROM \"messages\"")).toInt(); }
};

// Covers one send from the pick to the counters. The recipients are picked in another order than
// the list shows them, so that the picked list can be checked for keeping the order of picking.
TEST_P(SendAction, OneSendWritesOneRowPerEntryUnderOneTransaction)
{
    // By full name: Alice Able, Any Pager, Front Desk, The Team.
    EXPECT_EQ(unpickedKeys(), (QStringList{QStringLiteral("alice"), QStringLiteral("adhoc"), QStringLiteral("desk"),
                                           QStringLiteral("team")}));
    EXPECT_EQ(send->fuser_list_type.text(), QStringLiteral("(network)"));
    // The fixed part has 46 characters and the padding 24, which makes 70: longer than the 40 that
    // the recipient columns take, so a cut is visible.
    const QString pin = QStringLiteral("someone.with.a.long.address@pager.example.com/") + QString(24, u'x');
    ASSERT_EQ(pin.size(), 70);
    // Has to be in place before the picks below, because Enter on the ad-hoc entry opens this
    // window and waits for its address.
    prompt->onWindow(QStringLiteral("frmAdhoc"), [&](QWidget& w) {
        auto& d = static_cast<zlc::frmAdhoc&>(w);
        d.fpin.setText(pin);
        QTest::mouseClick(&d.btnApply, Qt::LeftButton);
    });
    for (const char* key : {"alice", "team", "adhoc", "desk"})
        pick(QLatin1String(key));
    // An ad-hoc recipient stays offered; the others moved.
    EXPECT_EQ(unpickedKeys(), QStringList{QStringLiteral("adhoc")});
    // Picked in the order alice, team, adhoc, desk, so index 1 is the group and index 2 the ad-hoc
    // entry.
    EXPECT_EQ(send->picked.Cell(1, 0), QStringLiteral("(G)The Team"));
    EXPECT_EQ(send->picked.Cell(2, 0), QStringLiteral("(A)") + pin);
    // The placeholder is in mixed case on purpose of the check below: it must still be replaced by
    // the login name, with the rest of the text kept.
    QCNet::Settings.Sender = QStringLiteral("%LOGINname% at the desk");
    QCNet::CreatorName = QStringLiteral("creator");
    QCNet::RetryInterval = 60;
    send->message.setPlainText(QStringLiteral("  Door open\nnow  "));
    screenshot(send, QStringLiteral("send_form_picked"));
    const QDateTime before = mdlDatabase::NowCorrected();
    QTest::mouseClick(&send->send, Qt::LeftButton);

    const auto r = rows();
    ASSERT_EQ(r.size(), 4);
    const QSqlRecord alice = r.value(QStringLiteral("alice|"));
    // Finding this row already proves that the pin column holds the 70 characters uncut, since
    // they are part of the map key.
    const QSqlRecord adhoc = r.value(QStringLiteral("adhoc|") + pin);
    const QSqlRecord desk = r.value(QStringLiteral("desk|"));
    const QSqlRecord team = r.value(QStringLiteral("team|"));
    const qint64 transaction = alice.value(QStringLiteral("transaction")).toLongLong();
    // A missing or NULL value also reads as 0, so without this check four rows lacking a number
    // would pass the comparison in the loop.
    EXPECT_NE(transaction, 0);
    for (const QSqlRecord& rec : {alice, adhoc, desk, team}) {
        EXPECT_EQ(rec.value(QStringLiteral("transaction")).toLongLong(), transaction);
        // The blanks at both ends survive, and the line feed typed in the box is stored as a
        // carriage return and line feed.
        EXPECT_EQ(rec.value(QStringLiteral("message")).toString(), QStringLiteral("  Door open\r\nnow  "));
        EXPECT_EQ(rec.value(QStringLiteral("frm")).toString(), mdlZLCommon::GetUserName() + QStringLiteral(" at the desk"));
        EXPECT_EQ(rec.value(QStringLiteral("station")).toInt(), 10);
        EXPECT_EQ(rec.value(QStringLiteral("creator_name")).toString(), QStringLiteral("creator"));
        EXPECT_EQ(rec.value(QStringLiteral("creator_machine")).toString(), QCNet::CreatorMachine);
        EXPECT_EQ(rec.value(QStringLiteral("repeat_interval")).toInt(), 0);
        EXPECT_EQ(rec.value(QStringLiteral("priority")).toInt(), 0);
        // This holds for the local row as well: it counts as sent in the status bar below although
        // its "sent" column is still false.
        for (const char* flag : {"scheduled", "sent", "error", "lock", "archived"})
            EXPECT_FALSE(rec.value(QLatin1String(flag)).toBool()) << flag;
        // The first 19 characters are exactly "yyyy-MM-dd HH:mm:ss". Cutting there drops fractions
        // or a zone, and replacing the T lets one format read both spellings, such as
        // 2024-01-02T03:04:05.000.
        const QDateTime due = QDateTime::fromString(rec.value(QStringLiteral("date_time_requested")).toString().left(19).replace(u'T', u' '),
                                                    QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QDateTime lastTry = QDateTime::fromString(rec.value(QStringLiteral("last_try")).toString().left(19).replace(u'T', u' '),
                                                        QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // The due time may lie at most five seconds after the moment noted before the click: 3
        // seconds later gives -3 and passes, 6 seconds later gives -6 and fails.
        EXPECT_GE(due.secsTo(before), -5);
        // The last try is dated back by the retry interval of 60 seconds plus one, so that a new
        // row is already past its waiting time. The tolerance accepts 59 to 63.
        EXPECT_NEAR(lastTry.secsTo(due), 61, 2);
    }
    EXPECT_EQ(desk.value(QStringLiteral("carrier")).toString(), QStringLiteral("(local)"));
    EXPECT_EQ(alice.value(QStringLiteral("carrier")).toString(), QString());
    EXPECT_EQ(adhoc.value(QStringLiteral("carrier")).toString(), QString());
    // The ad-hoc entry's recipient columns are cut to their 40 characters.
    EXPECT_EQ(adhoc.value(QStringLiteral("original_recipient")).toString(), (QStringLiteral("adhoc-") + pin).left(40));
    // "adhoc-" takes 6 of the 40 characters, which leaves room for the first 34 of the address.
    EXPECT_EQ(adhoc.value(QStringLiteral("last_recipient")).toString(), (QStringLiteral("adhoc-") + pin).left(40));
    EXPECT_EQ(QCNet::SentTransactions.Count(), 1);
    // The collection counts from 1 and is keyed by the transaction number as text.
    EXPECT_EQ(QCNet::SentTransactions.GetNameByIndex(1), QString::number(transaction));
    // The local row counts as sent at once; the others wait for the scheduler.
    EXPECT_EQ(send->sbrCounters.PanelText(1), QStringLiteral("Sched:  3"));
    EXPECT_EQ(send->sbrCounters.PanelText(3), QStringLiteral("Sent:  1"));
    EXPECT_EQ(send->send.text(), QStringLiteral("SEND"));
    EXPECT_TRUE(send->isEnabled());
    EXPECT_TRUE(prompt->drained());
}

// Three sends that must stop before writing, then two that go through and show how a long message
// is cut. Alice is picked once and stays picked for the whole test, even after a completed send.
TEST_P(SendAction, TheChecksBeforeASendWriteNothing)
{
    pick(QStringLiteral("alice"));
    send->message.setPlainText(QStringLiteral("hello"));
    struct {
        const char* setup;
        const char* title;
        ZlAnswer answer;
    } cases[] = {
        {"confirm", "Send Confirmation", ZlAnswer::No},
        {"UPDATE \"control\" SET \"zephlink_pause\" = TRUE", "Database Locked", ZlAnswer::OK},
        {"blank", "Can't Send Message", ZlAnswer::OK},
    };
    // "confirm" and "blank" are mere markers that switch a setting or the message text; only a
    // setup beginning with UPDATE is run as a statement.
    for (const auto& c : cases) {
        const QString setup = QLatin1String(c.setup);
        QCNet::Settings.ConfirmSend = setup == QLatin1String("confirm");
        // Puts the control row back first, so that the pause set by one case does not stop the
        // next one with the wrong box. It must come before the case's own UPDATE.
        rawExec(QStringLiteral("UPDATE \"control\" SET \"zephlink_pause\" = FALSE, \"sched_state\" = TRUE"));
        send->message.setPlainText(setup == QLatin1String("blank") ? QStringLiteral(" \r\n\t ") : QStringLiteral("hello"));
        if (setup.startsWith(QLatin1String("UPDATE")))
            rawExec(setup);
        prompt->answer(QLatin1String(c.title), c.answer);
        QTest::mouseClick(&send->send, Qt::LeftButton);
        EXPECT_EQ(rowCount(), 0) << c.title;
        EXPECT_EQ(prompt->boxes.last().title, QLatin1String(c.title));
        EXPECT_TRUE(send->isEnabled());
        EXPECT_EQ(QCNet::SentTransactions.Count(), 0);
    }
    // A stopped scheduler only warns; the send goes through.
    QCNet::Settings.ConfirmSend = false;
    rawExec(QStringLiteral("UPDATE \"control\" SET \"zephlink_pause\" = FALSE, \"sched_state\" = FALSE"));
    // A box that takes 20,000 characters: the row holds the first 16,000.
    send->MaxMsgLength = 20000;
    send->message.setPlainText(QString(20000, u'm'));
    prompt->answer(QStringLiteral("Time Not Synchronized"), ZlAnswer::OK);
    QTest::mouseClick(&send->send, Qt::LeftButton);
    EXPECT_EQ(rowCount(), 1);
    // LENGTH counts characters, and the text is plain ASCII here, so this number cannot tell
    // characters from bytes or UTF-16 units; the emoji below does.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT LENGTH(\"message\") FROM \"messages\"")), QStringLiteral("16000"));
    EXPECT_TRUE(prompt->drained());
    // The 16,000 count characters: an emoji across the cut is stored whole.
    rawExec(QStringLiteral("DELETE FROM \"messages\""));
    const QString fire = QString::fromUtf8("\xf0\x9f\x94\xa5");
    // The emoji is the 16,000th character but takes two units in a QString, numbers 16,000 and
    // 16,001. A cut by units would split it and store a broken character; a cut by characters
    // keeps it and drops only "tail".
    send->message.setPlainText(QString(15999, u'm') + fire + QStringLiteral("tail"));
    prompt->answer(QStringLiteral("Time Not Synchronized"), ZlAnswer::OK);
    QTest::mouseClick(&send->send, Qt::LeftButton);
    // Compares the bytes as stored, not text decoded by a driver that might hide a damaged
    // character: 15,999 bytes of "m" and 4 of the emoji make 16,003.
    EXPECT_EQ(StoredBytes(raw(), pg() ? QString() : dbDir() + QStringLiteral("zephlink.mdb"), QStringLiteral("messages"),
                          QStringLiteral("message"), QStringLiteral("message_id")),
              QList<QByteArray>{QByteArray(15999, 'm') + fire.toUtf8()});
    EXPECT_TRUE(prompt->drained());
}

// A trigger accepts the first two rows and refuses the last, which shows whether the send treats
// its inserts as one unit.
TEST_P(SendAction, ASendWhoseThirdInsertFailsForGoodEndsAndLeavesNoneOfItsRows)
{
    addUser("third", "Third", "");
    addUser("fourth", "Fourth", "");
    // The list was filled before these two users existed, so it is read again; pick() would not
    // find them otherwise.
    send->show_users();
    for (const char* key : {"alice", "fourth", "third"})
        pick(QLatin1String(key));
    // PostgreSQL needs a trigger function, while SQLite can refuse inside the trigger. SQLite's
    // ABORT undoes just the failing statement and leaves the transaction open, so there the two
    // earlier rows disappear only if the send rolls them back.
    if (pg())
        rawExec(QStringLiteral(
            "CREATE FUNCTION refuse_third() RETURNS trigger AS $$ BEGIN IF NEW.\"user\" = 'third' THEN RAISE EXCEPTION "
            "'refused'; END IF; RETURN NEW; END; $$ LANGUAGE plpgsql; CREATE TRIGGER refuse BEFORE INSERT ON "
            "\"messages\" FOR EACH ROW EXECUTE FUNCTION refuse_third()"));
    else
        rawExec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON \"messages\" WHEN NEW.\"user\" = 'third' BEGIN "
                               "SELECT RAISE(ABORT, 'refused'); END"));
    send->message.setPlainText(QStringLiteral("all or none"));
    prompt->answer(QStringLiteral("ZephlinkClient Fatal Error"), ZlAnswer::OK);
    EXPECT_NE(endCode([&] { send->send_Click(); }), -1);
    EXPECT_EQ(rowCount(), 0);
    // The failed send must not leave its number behind either, or the counters would follow a
    // transaction that has no rows.
    EXPECT_EQ(QCNet::SentTransactions.Count(), 0);
    EXPECT_TRUE(prompt->drained());
}

// Walks two rows through the scheduler's states by hand and polls after each change, so the panels
// can be checked without waiting for the timer.
TEST_P(SendAction, TheCountersFollowTheTransactionAndWarnOnceOfNewFailures)
{
    pick(QStringLiteral("alice"));
    pick(QStringLiteral("team"));
    send->message.setPlainText(QStringLiteral("count me"));
    QTest::mouseClick(&send->send, Qt::LeftButton);
    ASSERT_EQ(rowCount(), 2);
    QCNet::Settings.WarningPopup = true;
    // The scheduler closed the group row and routed alice's; then it failed.
    rawExec(QStringLiteral("UPDATE \"messages\" SET \"scheduled\" = TRUE, \"sent\" = TRUE WHERE \"user\" = 'team'"));
    rawExec(QStringLiteral("UPDATE \"messages\" SET \"scheduled\" = TRUE WHERE \"user\" = 'alice'"));
    send->update_counters();
    // Alice's row is scheduled but not sent and counts as pending; the group's row has both flags
    // and counts as sent.
    EXPECT_EQ(send->sbrCounters.PanelText(2), QStringLiteral("Pend:  1"));
    EXPECT_EQ(send->sbrCounters.PanelText(3), QStringLiteral("Sent:  1"));
    // A failed row has "sent" set along with "error"; it must move from pending to bad.
    rawExec(QStringLiteral("UPDATE \"messages\" SET \"error\" = TRUE, \"sent\" = TRUE WHERE \"user\" = 'alice'"));
    int warnings = 0;
    prompt->onWindow(QStringLiteral("frmFailureWarning"), [&](QWidget& w) {
        ++warnings;
        screenshot(&w, QStringLiteral("frmFailureWarning"));
        QTest::mouseClick(&static_cast<zlc::frmFailureWarning&>(w).btnOK, Qt::LeftButton);
    });
    send->update_counters();
    // The second poll sees the same failed row again and must not open another warning.
    send->update_counters();
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(send->sbrCounters.PanelText(4), QStringLiteral("Bad:  1"));
    EXPECT_EQ(send->sbrCounters.PanelText(2), QStringLiteral("Pend:  0"));
    // Finished: counted on through the closed counts.
    EXPECT_FALSE(QCNet::SentTransactions.GetValueByIndex(1).toCBool().value_or(true));
    // The reset also leaves nothing pending to look at, so the menu entry for it is disabled.
    send->reset_counters_Click();
    EXPECT_EQ(send->sbrCounters.PanelText(4), QStringLiteral("Bad:  0"));
    EXPECT_FALSE(send->pending->isEnabled());
    EXPECT_TRUE(prompt->drained());
}

TEST_P(SendAction, CancelAllCancelsOnlyTheRoutedRowsOfTheOpenTransactions)
{
    for (const char* key : {"alice", "team"})
        pick(QLatin1String(key));
    send->message.setPlainText(QStringLiteral("cancel me"));
    QTest::mouseClick(&send->send, Qt::LeftButton);
    // Only alice's row is marked as routed; the group's row stays unscheduled, and cancelling must
    // pass it over.
    rawExec(QStringLiteral("UPDATE \"messages\" SET \"scheduled\" = TRUE WHERE \"user\" = 'alice'"));
    prompt->answer(QStringLiteral("Cancel Pending Messages"), ZlAnswer::Yes);
    prompt->answer(QStringLiteral("Messages Canceled"), ZlAnswer::OK);
    // Ctrl+A in the message box, where it is also select-all: the question
    // offers No, so that a key typed next by habit cancels nothing.
    activate(send);
    send->message.setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    // Stops here if the shortcut opened no box, since the next lines read the first one.
    ASSERT_FALSE(prompt->boxes.isEmpty());
    EXPECT_EQ(prompt->boxes[0].title, QStringLiteral("Cancel Pending Messages"));
    // The scripted answer is Yes, so the default button has to be checked separately.
    EXPECT_EQ(prompt->boxes[0].defaultButton, ZlAnswer::No);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE \"error\" = TRUE AND \"user\" = 'alice'")),
              QStringLiteral("1"));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE \"error\" = TRUE AND \"user\" = 'team'")),
              QStringLiteral("0"));
    EXPECT_TRUE(prompt->drained());
}

// Supplies the engine parameter; GoogleTest runs a TEST_P suite only once it has been
// instantiated.
ZL_DB_ENGINES(SendAction);

}  // namespace
