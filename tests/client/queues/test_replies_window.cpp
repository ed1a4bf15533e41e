// The replies window on both engines: the replies of the client's local
// recipient, the rebuild only when the ids change (keeping the selection,
// blinking for more), the poll periods, Details, and the actions: Reply's
// route look-ups into the send window, Resolved, Move to a group through the
// picker and Copy to three recipients (also when an insert fails once).
#include "QueueFixture.h"

#include "client/queues/frmRecipients.h"
#include "client/queues/frmReplies.h"
#include "client/queues/frmReplyDetails.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/widgets/ZlTwips.h"

namespace {

// Drives the replies window through its own buttons and timers and checks the result in the list,
// in the boxes shown and in the messages table. SetUp seeds recipients that are each reachable by
// a different route and makes desk the client's local recipient, because reply() addresses its
// rows to desk. A test writes its replies, opens the window, registers the answers for the boxes
// and windows to come, and only then clicks. Answers have to be registered before the click, as
// the tests look at the outcome straight after click() returns.
class RepliesWindow : public QueueFixture {
protected:
    void SetUp() override
    {
        QueueFixture::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so without this check the
        // seeding would go on with a fixture that is not set up.
        if (HasFatalFailure())
            return;
        // The values follow the column list of the INSERT below: user, full_name, gui_service,
        // local, carrier, id, emailto, ad_hoc, group. pager1 can be found by the id S1, mailer by
        // its address, dave by his key and anysms as the ad-hoc recipient of sms, so each route
        // look-up has one row of its own to hit. The doubled quote in o''brien@x is SQL for a
        // single one.
        const char* users[] = {
            "('desk', 'Front Desk', TRUE, FALSE, '(local)', '', '', FALSE, FALSE)",
            "('pager1', 'Pager One', TRUE, FALSE, 'eml', 'S1', '', FALSE, FALSE)",
            "('mailer', 'Mail Box', TRUE, FALSE, 'eml', '', 'o''brien@x', FALSE, FALSE)",
            "('dave', 'Dave Doe', TRUE, FALSE, 'eml', '', '', FALSE, FALSE)",
            "('anysms', 'Any SMS', TRUE, FALSE, 'sms', '', '', TRUE, FALSE)",
            "('team', 'The Team', TRUE, FALSE, '', '', '', FALSE, TRUE)",
        };
        for (const char* u : users)
            rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"gui_service\", \"local\", "
                                   "\"carrier\", \"id\", \"emailto\", \"ad_hoc\", \"group\") VALUES ") +
                    QLatin1String(u));
        rawExec(QStringLiteral("UPDATE \"users\" SET \"local\" = TRUE WHERE \"user\" = 'desk'"));
        QCNet::Settings.Sender = QStringLiteral("desk@example.org");
        send->FindLocalRecipient();
        ASSERT_EQ(send->LocalRecipient, QStringLiteral("desk"));
        send->show_users();
    }

    // Writes one message addressed to desk and returns its message_id, which tests use to change
    // exactly that row later. The text is made from the sender, so "alice" gives "from alice" and
    // a list cell shows whose row it is.
    qint64 reply(const QString& from, const QString& when, const QString& carrier = QStringLiteral("(local) eml"))
    {
        Row r;
        r.user = QStringLiteral("desk");
        r.frm = from;
        r.carrier = carrier;
        r.requested = when;
        r.message = QStringLiteral("from ") + from;
        // A recognisable value that the copy test looks for again in the copied rows.
        r.transaction = 77;
        return addRow(r);
    }

    zlc::frmReplies* openReplies() { return open<zlc::frmReplies>(QStringLiteral("frmReplies")); }

    // Answers the picker with the rows of these keys chosen.
    void pickRecipients(const QStringList& keys, QString* caption = nullptr)
    {
        // The handler runs later, when the picker opens, so the keys are captured by value. The
        // caption is a plain pointer, so the caller's string must live until the click that opens
        // the picker has returned.
        prompt->onWindow(QStringLiteral("frmRecipients"), [keys, caption](QWidget& w) {
            auto& picker = static_cast<zlc::frmRecipients&>(w);
            if (caption)
                *caption = picker.windowTitle();
            // Column 1 of the picker holds the recipient's key and column 0 the name shown. A key
            // that is not in the list is passed over in silence, so a test has to check the
            // resulting count itself.
            for (int i = 0; i < picker.lstRecipients.ListCount(); ++i)
                if (keys.contains(picker.lstRecipients.Cell(i, 1)))
                    picker.lstRecipients.setSelected(i, true);
            picker.btnApply.click();
        });
    }
};

TEST_P(RepliesWindow, ListsTheRepliesAndRebuildsOnlyWhenTheIdsChange)
{
    // bob is written first but is three hours later than alice, so the expected order alice, bob
    // can only come from sorting by the requested time.
    reply(QStringLiteral("bob"), QStringLiteral("2024-05-08 12:00:00"));
    const qint64 early = reply(QStringLiteral("alice"), QStringLiteral("2024-05-08 09:00:00"));
    Row notReply;  // delivered
    notReply.user = QStringLiteral("desk");
    notReply.sent = true;
    addRow(notReply);
    zlc::frmReplies* replies = openReplies();
    ASSERT_NE(replies, nullptr);
    ZlList& list = replies->lstMessages;
    EXPECT_EQ(column(list, 1), (QStringList{QStringLiteral("alice"), QStringLiteral("bob")}));
    EXPECT_EQ(QCNet::CurrentSort, QStringLiteral("SortByRequestedAscending"));
    EXPECT_EQ(list.ListIndex(), 0);
    EXPECT_FALSE(send->tmrReceiveFlash.isActive());  // the first fill never blinks
    EXPECT_TRUE(replies->tmrCheckForReplies.isActive());
    screenshot(replies, QStringLiteral("frmReplies"));
    send->update_counters();
    // Both replies are counted, and the delivered row for the same recipient is not.
    EXPECT_EQ(send->sbrCounters.PanelText(5), QStringLiteral("Rcvd:  2"));

    // A text change under the same ids shows only after the ids change.
    rawExec(QStringLiteral("UPDATE \"messages\" SET \"message\" = 'changed' WHERE \"frm\" = 'alice'"));
    // Both rows are selected here so that the coming rebuild has a selection to carry over.
    list.setSelected(0, true);
    list.setSelected(1, true);
    replies->RefreshList();
    // The database already says "changed", but the ids are the same as at the last fill, so the
    // old text stays.
    EXPECT_EQ(list.Cell(0, 3), QStringLiteral("from alice"));
    reply(QStringLiteral("carol"), QStringLiteral("2024-05-08 10:00:00"));
    replies->RefreshList();
    EXPECT_TRUE(send->tmrReceiveFlash.isActive());
    // Stopped by hand, so that the later checks of isActive() speak only of the refreshes that
    // follow.
    send->tmrReceiveFlash.stop();
    ASSERT_EQ(list.ListCount(), 3);
    // carol at 10:00 goes between alice at 09:00 and bob at 12:00, which moves bob from row 1 to
    // row 2. Only the number of selected rows is checked, not which ones they are.
    EXPECT_EQ(list.SelectedRows().size(), 2);  // kept by message id
    EXPECT_TRUE(column(list, 3).contains(QStringLiteral("changed")));
    // One gone and one come: rebuilt without a blink; fewer: no blink.
    rawExec(QStringLiteral("UPDATE \"messages\" SET \"sent\" = TRUE WHERE \"message_id\" = %1").arg(early));
    // alice leaves and erin comes, so the ids differ while the count stays at three. A blink needs
    // more rows than before, not just other ones.
    reply(QStringLiteral("erin"), QStringLiteral("2024-05-08 11:00:00"));
    replies->btnRefresh.click();
    EXPECT_FALSE(send->tmrReceiveFlash.isActive());
    EXPECT_TRUE(list.SelectedRows().isEmpty());
    // With carol at 10:00 and erin at 11:00 before him, row 2 is bob's. The current row and the
    // selection are separate: there is a current row although nothing is selected.
    EXPECT_EQ(list.ListIndex(), 2);
    rawExec(QStringLiteral("UPDATE \"messages\" SET \"sent\" = TRUE WHERE \"frm\" = 'erin'"));
    replies->RefreshList();
    EXPECT_EQ(list.ListCount(), 2);
    EXPECT_FALSE(send->tmrReceiveFlash.isActive());
    // The qualified name calls QWidget's own close() even where the form class declares a member
    // of that name.
    replies->QWidget::close();
}

TEST_P(RepliesWindow, PollsAtHalfTheStatusPeriodButNotBelowThreeSeconds)
{
    // The period is half of the frequency in seconds, turned into milliseconds, with a floor of
    // 3000. So 10 gives 5000, 6 lands exactly on the floor, and 5 would give 2500 but is raised to
    // 3000. Only the first pair names its type; the bare braces after it are converted to that
    // type.
    for (auto [freq, ms] : {std::pair{10, 5000}, {6, 3000}, {5, 3000}, {3, 3000}, {60, 30000}})
        EXPECT_EQ(zlc::frmReplies::PollInterval(freq), ms) << freq;
    QCNet::Settings.Freq = 10;
    zlc::frmReplies* replies = openReplies();
    ASSERT_NE(replies, nullptr);
    // The first poll comes after 3000 ms although a frequency of 10 stands for 5000.
    EXPECT_EQ(replies->tmrCheckForReplies.interval(), 3000);  // the first poll
    // The handler is called directly instead of waiting for the timer. It is the handler that
    // changes to the regular period, and it must leave the timer running.
    replies->tmrCheckForReplies_Timer();
    EXPECT_EQ(replies->tmrCheckForReplies.interval(), 5000);
    EXPECT_TRUE(replies->tmrCheckForReplies.isActive());
    replies->QWidget::close();
}

TEST_P(RepliesWindow, WithoutALocalRecipientTheWindowDoesNotOpen)
{
    QCNet::Settings.Sender = QStringLiteral("%LoginName%");
    // The look-up is repeated because SetUp has already found desk. With this sender no recipient
    // is found, and the window asks for one when it is opened.
    send->FindLocalRecipient();
    prompt->answer(QStringLiteral("No Local Recipient Found"), ZlAnswer::OK);
    // Opened by name and not through openReplies(), since here no window is expected to come of
    // it.
    QCNet::OpenWindow(QStringLiteral("frmReplies"));
    EXPECT_TRUE(prompt->drained());
    EXPECT_TRUE(prompt->windows.isEmpty());
}

TEST_P(RepliesWindow, ThePlacementIsStoredAtCloseAndTheTopLeftReadBack)
{
    // The key is created before the two values are written under it.
    mdlZLRegistry::CreateKey(kClientKey + QStringLiteral("\\Window"), HKEY_CURRENT_USER);
    // The value carries text after its number, and 1500 is still what counts. The left value "x"
    // has no number at all and is taken as 0, so a damaged entry puts the window at the edge and
    // does not stop it from opening.
    mdlZLRegistry::SetValueCU(kClientKey + QStringLiteral("\\Window"), QStringLiteral("RepliesTop"),
                              VbValue(QStringLiteral("1500 twips")), REG_SZ);
    mdlZLRegistry::SetValueCU(kClientKey + QStringLiteral("\\Window"), QStringLiteral("RepliesLeft"),
                              VbValue(QStringLiteral("x")), REG_SZ);
    zlc::frmReplies* replies = openReplies();
    ASSERT_NE(replies, nullptr);
    EXPECT_EQ(replies->pos().y(), ZlTwips::ToPixelsY(1500));
    EXPECT_EQ(replies->pos().x(), 0);
    replies->QWidget::close();
    // This test stores only the top and the left, so a width found here comes from the closing of
    // the window.
    EXPECT_FALSE(mdlZLRegistry::QueryValueCU(kClientKey + QStringLiteral("\\Window"), QStringLiteral("RepliesWidth"))
                     .isEmpty());
}

TEST_P(RepliesWindow, DetailsShowTheWholeTextOrRefreshWhenTheReplyHasGone)
{
    const qint64 id = reply(QStringLiteral("bob"), QStringLiteral("2024-05-08 12:00:00"));
    // The text holds a tab, a CR LF pair and the four characters \010, which are stored as they
    // stand because the backslash is doubled in the source. The other engine names the function
    // CHAR, so the finished statement is rewritten for it.
    rawExec(QStringLiteral("UPDATE \"messages\" SET \"message\" = 'a\tb' || CHR(13) || CHR(10) || 'c\\010d' WHERE "
                           "\"message_id\" = %1")
                .arg(id)
                .replace(QStringLiteral("CHR("), pg() ? QStringLiteral("CHR(") : QStringLiteral("CHAR(")));
    zlc::frmReplies* replies = openReplies();
    ASSERT_NE(replies, nullptr);
    replies->btnRefresh.click();
    // The list flattens the text to one line: the tab becomes four spaces, CR and LF one space
    // each, and the stored \010 one space.
    EXPECT_EQ(replies->lstMessages.Cell(0, 3), QStringLiteral("a    b  c d"));
    // Having a current row is not enough for Details. Without a selected row it answers with the
    // warning and opens nothing.
    prompt->answer(QStringLiteral("Warning"), ZlAnswer::OK);
    replies->btnDetails.click();  // nothing selected
    replies->lstMessages.setSelected(0, true);
    QString shown;
    // The captures by reference are sound because click() returns only after the details window
    // has been shown and closed, which the check of the text right after the click relies on.
    prompt->onWindow(QStringLiteral("frmReplyDetails"), [&](QWidget& w) {
        auto& details = static_cast<zlc::frmReplyDetails&>(w);
        shown = details.txtSender.text() + QLatin1Char('|') + details.txtMessage.toPlainText();
        screenshot(&w, QStringLiteral("frmReplyDetails"));
        details.btnClose.click();
    });
    replies->btnDetails.click();
    // In the details the tab survives and the stored \010 becomes a line break. QPlainTextEdit
    // hands back every line break as a single LF, so the CR LF of the expected text is reduced to
    // the same form.
    EXPECT_EQ(shown, QStringLiteral("bob|a\tb\r\nc\nd").replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    EXPECT_TRUE(replies->isEnabled());
    // The row is deleted while the list still shows it, so Details finds out about it only when it
    // reads the reply.
    rawExec(QStringLiteral("DELETE FROM \"messages\""));
    replies->lstMessages.setSelected(0, true);
    replies->btnDetails.click();  // gone: no window, the list refreshed
    EXPECT_EQ(replies->lstMessages.ListCount(), 0);
    EXPECT_TRUE(prompt->drained());
    replies->QWidget::close();
}

TEST_P(RepliesWindow, ReplyFindsTheRouteAndPicksItInTheSendWindow)
{
    // sender and carrier go into the reply row, and the other two are what the send window must
    // then hold. An empty pickedKey marks the case that ends in the box about the route.
    struct Case {
        const char* sender;
        const char* carrier;
        const char* pickedName;  // "" no route
        const char* pickedKey;
    };
    // The carrier of a reply is "(local)" followed by the route it came in on. For "5551234" over
    // sms no recipient has that id, address or key, so the ad-hoc recipient anysms is picked and
    // the number becomes part of its name. No seeded recipient has the carrier fax, so "nobody"
    // ends without a route.
    const Case cases[] = {
        {"S1", "(local) eml", "Pager One", "pager1"},       // by id on the route carrier
        {"desk", "(local)", "Front Desk", "desk"},       // another client's local recipient
        {"o'brien@x", "(local) eml", "Mail Box", "mailer"},  // by EmailTo, a quote in it
        {"dave", "(local) eml", "Dave Doe", "dave"},         // by key
        {"5551234", "(local) sms", "(A)5551234", "anysms"},  // the carrier's ad-hoc recipient
        {"nobody", "(local) fax", "", ""},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that row 0 is surely the reply of this case.
        rawExec(QStringLiteral("DELETE FROM \"messages\""));
        reply(QLatin1String(c.sender), QStringLiteral("2024-05-08 12:00:00"), QLatin1String(c.carrier));
        // Left in the send window on purpose: picking a route has to clear it, which is checked
        // after the click.
        send->message.setPlainText(QStringLiteral("old text"));
        zlc::frmReplies* replies = openReplies();
        ASSERT_NE(replies, nullptr);
        replies->lstMessages.setSelected(0, true);
        if (!*c.pickedKey)
            prompt->answer(QStringLiteral("No Reply Route"), ZlAnswer::OK);
        replies->btnReply.click();
        if (*c.pickedKey) {
            // The picks of the case before are not cleared by the test, so a count of one also
            // shows that Reply replaces them and does not add to them.
            ASSERT_EQ(send->picked.ListCount(), 1) << c.sender;
            EXPECT_EQ(send->picked.Cell(0, 1), QLatin1String(c.pickedKey)) << c.sender;
            EXPECT_TRUE(send->picked.Cell(0, 0).contains(QLatin1String(c.pickedName))) << send->picked.Cell(0, 0).toStdString();
            EXPECT_TRUE(send->message.toPlainText().isEmpty());
        }
        replies->QWidget::close();
    }
    // Two replies selected.
    reply(QStringLiteral("dave"), QStringLiteral("2024-05-08 12:00:00"));
    // The reply of the last case is still in the table, so the list holds three rows. Any two
    // selected rows are enough for the refusal.
    reply(QStringLiteral("dave"), QStringLiteral("2024-05-08 12:01:00"));
    zlc::frmReplies* replies = openReplies();
    ASSERT_NE(replies, nullptr);
    replies->lstMessages.setSelected(0, true);
    replies->lstMessages.setSelected(1, true);
    prompt->answer(QStringLiteral("Reply Failure"), ZlAnswer::OK);
    replies->btnReply.click();
    EXPECT_TRUE(prompt->drained());
    replies->QWidget::close();
}

TEST_P(RepliesWindow, ResolvedAndMoveTakeTheSelectedRepliesOutOfTheList)
{
    QList<qint64> ids;
    // The size is read before the new id is added, so the requested times run from 12:00 to 12:03
    // and the list order is a, b, c, d.
    for (const char* from : {"a", "b", "c", "d"})
        ids << reply(QLatin1String(from), QStringLiteral("2024-05-08 12:0%1:00").arg(ids.size()));
    zlc::frmReplies* replies = openReplies();
    ASSERT_NE(replies, nullptr);
    replies->lstMessages.setSelected(0, true);
    replies->lstMessages.setSelected(1, true);
    replies->btnResolved.click();
    EXPECT_EQ(column(replies->lstMessages, 1), (QStringList{QStringLiteral("c"), QStringLiteral("d")}));
    // Resolved keeps the rows and marks them as sent and scheduled with a time of sending. That
    // takes them out of the list but leaves them in the table.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE \"sent\" = TRUE AND \"scheduled\" = TRUE "
                                      "AND \"date_time_sent\" IS NOT NULL AND \"frm\" IN ('a', 'b')")),
              QStringLiteral("2"));
    // Move: one recipient only, here a group; Close of the picker moves none.
    replies->lstMessages.setSelected(0, true);
    // Move gives a reply to one new recipient, so the picker must not allow several. Copy uses the
    // same picker with more than one.
    prompt->onWindow(QStringLiteral("frmRecipients"), [](QWidget& w) {
        EXPECT_EQ(static_cast<zlc::frmRecipients&>(w).lstRecipients.selectionMode(),
                  QAbstractItemView::SingleSelection);
        static_cast<zlc::frmRecipients&>(w).btnClose.click();
    });
    prompt->answer(QStringLiteral("Move Results"), ZlAnswer::OK);
    replies->btnMove.click();
    // The result box comes even when the picker was closed without a choice, so an answer for it
    // has to be ready in this case too.
    EXPECT_EQ(prompt->boxes.last().text, QStringLiteral("0 Messages moved"));
    // Row 0 is c, the first one left after a and b were resolved.
    replies->lstMessages.setSelected(0, true);
    QString caption;
    pickRecipients({QStringLiteral("team")}, &caption);
    prompt->answer(QStringLiteral("Move Results"), ZlAnswer::OK);
    replies->btnMove.click();
    EXPECT_EQ(caption, QStringLiteral("Move To"));
    EXPECT_EQ(prompt->boxes.last().text, QStringLiteral("1 Messages moved"));
    // Move changes the row itself: it now belongs to team, and the minus says that scheduled is
    // off, so the message waits to be routed again.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"user\" || CASE WHEN \"scheduled\" THEN '+' ELSE '-' END FROM "
                                      "\"messages\" WHERE \"frm\" = 'c'")),
              QStringLiteral("team-"));
    EXPECT_EQ(column(replies->lstMessages, 1), QStringList{QStringLiteral("d")});
    EXPECT_TRUE(prompt->drained());
    replies->QWidget::close();
}

TEST_P(RepliesWindow, CopyWritesOneRowPerReplyAndRecipientOnceEvenWhenAnInsertFailsOnce)
{
    // Only PostgreSQL takes this road, as the trigger is written in PL/pgSQL. The other engine
    // runs the same copy without a failure.
    if (pg()) {
        // The fifth insert fails once as a serialization failure, which the
        // client retries; a sequence keeps its count across the rollback.
        rawExec(QStringLiteral("CREATE SEQUENCE failonce"));
        rawExec(QStringLiteral("CREATE FUNCTION failfifth() RETURNS trigger AS $$ BEGIN IF nextval('failonce') = 5 THEN "
                               "RAISE EXCEPTION 'once' USING ERRCODE = '40001'; END IF; RETURN NEW; END $$ LANGUAGE "
                               "plpgsql"));
    }
    reply(QStringLiteral("a"), QStringLiteral("2024-05-08 12:00:00"));
    reply(QStringLiteral("b"), QStringLiteral("2024-05-08 12:01:00"));
    // The trigger is created after the two replies are in the table, so the sequence counts only
    // the inserts made by Copy. The failure then hits the fifth of six, with four rows already
    // written.
    if (pg())
        rawExec(QStringLiteral("CREATE TRIGGER failfifth BEFORE INSERT ON \"messages\" FOR EACH ROW EXECUTE FUNCTION "
                               "failfifth()"));
    zlc::frmReplies* replies = openReplies();
    ASSERT_NE(replies, nullptr);
    replies->lstMessages.setSelected(0, true);
    replies->lstMessages.setSelected(1, true);
    QString caption;
    pickRecipients({QStringLiteral("dave"), QStringLiteral("team"), QStringLiteral("anysms")}, &caption);
    prompt->answer(QStringLiteral("Copy Results"), ZlAnswer::OK);
    replies->btnCopy.click();
    EXPECT_EQ(caption, QStringLiteral("Send Copy To"));
    // Two replies for three recipients make six rows. Had the four rows before the failure been
    // kept and the whole copy repeated, there would be ten, so the count in the table below shows
    // that the first attempt was rolled back.
    EXPECT_EQ(prompt->boxes.last().text, QStringLiteral("6 Messages copied"));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE \"user\" <> 'desk'")),
              QStringLiteral("6"));
    // Each copy is a fresh unscheduled row for its recipient, while the transaction and the
    // carrier are taken over from the reply.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE \"user\" <> 'desk' AND \"user\" = "
                                      "\"last_recipient\" AND \"scheduled\" = FALSE AND \"transaction\" = 77 AND "
                                      "\"carrier\" = '(local) eml'")),
              QStringLiteral("6"));
    // The replies themselves stay with desk, unlike after Move.
    EXPECT_EQ(replies->lstMessages.ListCount(), 2);
    EXPECT_TRUE(prompt->drained());
    replies->QWidget::close();
}

// TEST_P only registers a pattern, so the suite has to be instantiated with its engines for the
// tests above to run.
ZL_DB_ENGINES(RepliesWindow);

}  // namespace
