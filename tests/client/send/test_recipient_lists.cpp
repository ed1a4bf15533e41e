// The send window's two recipient lists as a user drives them, on both
// engines: one click picks and returns an entry, keys never pick but Enter
// moves, the ad-hoc PIN window and the polling it holds, Shift for details,
// the other buttons for the filter or the focus, and the fill's error text.
#include "client/SendWindowFixture.h"
#include "client/ListClicks.h"
#include "support/RepairingReporter.h"

#include "client/core/frmInfo.h"
#include "client/send/frmAdhoc.h"

#include <QMouseEvent>

namespace {

class RecipientLists : public SendWindowFixture {
protected:
    void addRecipients() override
    {
        rawExec(QStringLiteral(
            "INSERT INTO \"users\" (\"user\", \"full_name\", \"gui_service\", \"group\", \"ad_hoc\", \"local\") VALUES "
            "('alice', 'Alice Able', TRUE, FALSE, FALSE, FALSE), ('adhoc', 'Any Pager', TRUE, FALSE, TRUE, FALSE), "
            "('desk', 'Front Desk', TRUE, FALSE, FALSE, TRUE), ('team', 'The Team', TRUE, TRUE, FALSE, FALSE)"));
    }

    void SetUp() override
    {
        SendWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(keys(send->unpicked), (QStringList{QStringLiteral("alice"), QStringLiteral("adhoc"),
                                                     QStringLiteral("desk"), QStringLiteral("team")}));
    }

    static QStringList keys(const ZlList& list)
    {
        QStringList out;
        for (int i = 0; i < list.ListCount(); ++i)
            out << list.Cell(i, 1);
        return out;
    }
    static QStringList names(const ZlList& list)
    {
        QStringList out;
        for (int i = 0; i < list.ListCount(); ++i)
            out << list.Cell(i, 0);
        return out;
    }

    // A key pressed on the list that has the focus, as the user types it.
    void type(ZlList& list, Qt::Key k)
    {
        activate(send);
        list.setFocus();
        ASSERT_EQ(QApplication::focusWidget(), &list);
        QTest::keyClick(QApplication::focusWidget(), k);
    }
    void enterOn(ZlList& list, const QString& key)
    {
        list.setListIndex(RowOfKey(list, key));
        type(list, Qt::Key_Return);
    }

    // Expects the details window of this key, with the send window disabled
    // beneath it.
    void expectDetails(const QString& key, const QString& title)
    {
        prompt->onWindow(QStringLiteral("frmInfo"), [=, this](QWidget& w) {
            auto& info = static_cast<zlc::frmInfo&>(w);
            EXPECT_EQ(info.windowTitle(), title);
            EXPECT_EQ(info.txtShortName.text(), key);
            EXPECT_FALSE(send->isEnabled());
        });
    }
    void expectFilter(bool sendEnabled)
    {
        prompt->onWindow(QStringLiteral("frmInfo"), [=, this](QWidget& w) {
            EXPECT_EQ(w.windowTitle(), QStringLiteral("Filter Recipients"));
            EXPECT_EQ(send->isEnabled(), sendEnabled);
        });
    }
};

TEST_P(RecipientLists, OneClickPicksAnEntryAndOneClickOnThePickedEntryReturnsIt)
{
    // A double click (press, release, double click, release, as the window
    // system delivers it) picks the one entry: its second press arms
    // nothing, so the row that moved up beneath the pointer stays.
    const QPoint at = RowCentre(send->unpicked, 0);
    ClickRow(send->unpicked, 0);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, at, send->unpicked.viewport()->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(send->unpicked.viewport(), &dbl);
    QTest::mouseRelease(send->unpicked.viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(keys(send->picked), QStringList{QStringLiteral("alice")});
    EXPECT_EQ(RowOfKey(send->unpicked, QStringLiteral("alice")), -1);
    ASSERT_TRUE(ClickKey(send->unpicked, QStringLiteral("team")));
    EXPECT_EQ(names(send->picked), (QStringList{QStringLiteral("Alice Able"), QStringLiteral("(G)The Team")}));
    // A click below the rows picks nothing, though the list keeps a current
    // row.
    ASSERT_GE(send->unpicked.ListIndex(), 0);
    QTest::mouseClick(send->unpicked.viewport(), Qt::LeftButton, {},
                      QPoint(5, send->unpicked.viewport()->height() - 3));
    EXPECT_EQ(send->picked.ListCount(), 2);
    // Back to the end of the recipient list, both columns as they were.
    ASSERT_TRUE(ClickKey(send->picked, QStringLiteral("alice")));
    EXPECT_EQ(keys(send->picked), QStringList{QStringLiteral("team")});
    EXPECT_EQ(send->unpicked.RowText(send->unpicked.ListCount() - 1), QStringLiteral("Alice Able\talice"));
    // What was picked with single clicks is sent.
    send->message.setPlainText(QStringLiteral("Door open"));
    QTest::mouseClick(&send->send, Qt::LeftButton);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"user\" FROM \"messages\"")), QStringLiteral("team"));
    EXPECT_TRUE(prompt->drained());
}

TEST_P(RecipientLists, KeysNeverPickButEnterMovesTheEntryAsItStandsWithoutAPrompt)
{
    // A press that a key follows before the release picks nothing.
    const QPoint at = RowCentre(send->unpicked, 0);
    QTest::mousePress(send->unpicked.viewport(), Qt::LeftButton, {}, at);
    QTest::keyClick(&send->unpicked, Qt::Key_Down);
    QTest::mouseRelease(send->unpicked.viewport(), Qt::LeftButton, {}, at);
    type(send->unpicked, Qt::Key_Down);
    EXPECT_EQ(send->picked.ListCount(), 0);
    // Enter offers no preset, even where a click would.
    QCNet::Settings.PresetPrompting = true;
    QCNet::PresetTable[4] = {QStringLiteral(" 4"), QStringLiteral("Door"), QStringLiteral("Door open"),
                             QStringLiteral("alice")};
    for (const char* key : {"team", "alice", "desk"})
        enterOn(send->unpicked, QLatin1String(key));
    EXPECT_EQ(names(send->picked),
              (QStringList{QStringLiteral("(G)The Team"), QStringLiteral("Alice Able"), QStringLiteral("(L)Front Desk")}));
    EXPECT_EQ(keys(send->unpicked), QStringList{QStringLiteral("adhoc")});
    EXPECT_EQ(QApplication::focusWidget(), &send->unpicked);
    enterOn(send->picked, QStringLiteral("alice"));
    EXPECT_EQ(keys(send->unpicked), (QStringList{QStringLiteral("adhoc"), QStringLiteral("alice")}));
    EXPECT_EQ(QApplication::focusWidget(), &send->picked);
    EXPECT_TRUE(send->message.toPlainText().isEmpty());
    EXPECT_TRUE(prompt->drained());
}

TEST_P(RecipientLists, TheAdhocWindowTakesAPinAsTypedAndHoldsThePollingWhileItIsOpen)
{
    enum class End { Apply, Cancel, Escape, CloseBox };
    struct Case {
        QString typed;
        End end;
        QString entry;  // the entry added to the selected list; "" none
    } cases[] = {
        {QStringLiteral(" 55 12 "), End::Apply, QStringLiteral("(A) 55 12 ")},
        // The same PIN again: a second equal entry.
        {QStringLiteral(" 55 12 "), End::Apply, QStringLiteral("(A) 55 12 ")},
        {QString(81, u'7'), End::Apply, QStringLiteral("(A)") + QString(80, u'7')},
        {QString(), End::Apply, QString()},
        {QStringLiteral("99"), End::Cancel, QString()},
        {QStringLiteral("99"), End::Escape, QString()},
        {QStringLiteral("99"), End::CloseBox, QString()},
    };
    for (const Case& c : cases) {
        send->repeat_timer.stop();
        bool shown = false;
        prompt->onWindow(QStringLiteral("frmAdhoc"), [&](QWidget& w) {
            auto& d = static_cast<zlc::frmAdhoc&>(w);
            shown = true;
            EXPECT_FALSE(send->repeat_timer.isActive());
            EXPECT_TRUE(send->AdhocPin.isEmpty());
            // Over the send window's middle (a few pixels either way: the
            // window settles its size as it shows).
            EXPECT_LE((d.frameGeometry().center() - send->frameGeometry().center()).manhattanLength(), 8);
            d.fpin.setText(c.typed);
            switch (c.end) {
            case End::Apply:
                QTest::mouseClick(&d.btnApply, Qt::LeftButton);
                break;
            case End::Cancel:
                QTest::mouseClick(&d.btnCancel, Qt::LeftButton);
                break;
            case End::Escape:
                QTest::keyClick(&d.fpin, Qt::Key_Escape);
                break;
            case End::CloseBox:
                d.close();
                break;
            }
        });
        const int before = send->picked.ListCount();
        ASSERT_TRUE(ClickKey(send->unpicked, QStringLiteral("adhoc")));
        EXPECT_TRUE(shown);
        EXPECT_TRUE(send->repeat_timer.isActive()) << c.typed.toStdString();
        EXPECT_EQ(send->picked.ListCount(), before + (c.entry.isEmpty() ? 0 : 1)) << c.typed.toStdString();
        if (!c.entry.isEmpty()) {
            EXPECT_EQ(send->picked.RowText(before), c.entry + QStringLiteral("\tadhoc"));
        }
        // The ad-hoc recipient stays offered.
        EXPECT_NE(RowOfKey(send->unpicked, QStringLiteral("adhoc")), -1);
    }
    EXPECT_EQ(send->picked.ListCount(), 3);
    // A click on a picked ad-hoc entry drops it; the list never takes it.
    const int offered = send->unpicked.ListCount();
    ClickRow(send->picked, 0);
    EXPECT_EQ(send->picked.ListCount(), 2);
    EXPECT_EQ(send->unpicked.ListCount(), offered);
    // Enter on the ad-hoc row asks for the PIN too (a name is no PIN), with
    // the marker after the PIN when the setting says so; Enter on the entry
    // drops it.
    QCNet::Settings.GroupLabelAfter = true;
    prompt->onWindow(QStringLiteral("frmAdhoc"), [&](QWidget& w) {
        auto& d = static_cast<zlc::frmAdhoc&>(w);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Ad-Hoc Entry Screen"));
        EXPECT_EQ(d.Label1.text(), QStringLiteral("You have chosen an Ad-Hoc user.  Please enter an ID/PIN number for "
                                                  "the recipient you want to page."));
        EXPECT_EQ(d.Label2.text(), QStringLiteral("PIN/ID"));
        EXPECT_EQ(d.btnApply.text(), QStringLiteral("Apply"));
        screenshot(&d, QStringLiteral("frmAdhoc"));
        d.fpin.setText(QStringLiteral("42"));
        QTest::keyClick(&d.fpin, Qt::Key_Return);
    });
    enterOn(send->unpicked, QStringLiteral("adhoc"));
    EXPECT_EQ(send->picked.RowText(2), QStringLiteral("42(A)\tadhoc"));
    EXPECT_EQ(send->focusWidget(), &send->unpicked);
    enterOn(send->picked, QStringLiteral("adhoc"));
    EXPECT_EQ(send->picked.ListCount(), 2);
    EXPECT_EQ(send->unpicked.ListCount(), offered);
    EXPECT_TRUE(prompt->drained());
}

TEST_P(RecipientLists, ShiftShowsDetailsAndTheOtherButtonsTheFilterOrTheFocus)
{
    // Any other button on the recipient list: the filter, the window
    // disabled beneath it, then the focus on the list.
    expectFilter(false);
    send->message.setFocus();
    QTest::mousePress(send->unpicked.viewport(), Qt::RightButton, {}, RowCentre(send->unpicked, 0));
    QTest::mouseRelease(send->unpicked.viewport(), Qt::RightButton, {}, RowCentre(send->unpicked, 0));
    EXPECT_EQ(send->focusWidget(), &send->unpicked);
    // Shift with the click, also right after the filter: the details.
    expectDetails(QStringLiteral("team"), QStringLiteral("Group Info"));
    ASSERT_TRUE(ClickKey(send->unpicked, QStringLiteral("team"), Qt::ShiftModifier));
    EXPECT_EQ(send->picked.ListCount(), 0);
    ASSERT_TRUE(ClickKey(send->unpicked, QStringLiteral("team")));
    expectDetails(QStringLiteral("team"), QStringLiteral("Group Info"));
    ASSERT_TRUE(ClickKey(send->picked, QStringLiteral("team"), Qt::ShiftModifier));
    EXPECT_EQ(keys(send->picked), QStringList{QStringLiteral("team")});
    EXPECT_TRUE(send->isEnabled());
    // Another button on the selected list only moves the focus there.
    activate(send);
    send->unpicked.setFocus();
    QTest::mousePress(send->picked.viewport(), Qt::RightButton, {}, RowCentre(send->picked, 0));
    QTest::mouseRelease(send->picked.viewport(), Qt::RightButton, {}, RowCentre(send->picked, 0));
    EXPECT_EQ(send->focusWidget(), &send->picked);
    EXPECT_EQ(keys(send->picked), QStringList{QStringLiteral("team")});
    // Tools "Filter Recipients" and Ctrl+F leave the send window enabled.
    expectFilter(true);
    send->tools_filter->trigger();
    expectFilter(true);
    activate(send);
    send->unpicked.setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(send->picked.ListCount(), 1);
    EXPECT_TRUE(prompt->drained());
}

TEST_P(RecipientLists, AFailingFillNamesItsProcedureAndRunsAgain)
{
    RepairingReporter reporter(
        [this] { rawExec(QStringLiteral("ALTER TABLE \"users_away\" RENAME TO \"users\"")); });
    rawExec(QStringLiteral("ALTER TABLE \"users\" RENAME TO \"users_away\""));
    send->show_users();
    EXPECT_EQ(reporter.procedures, QStringList{QStringLiteral("Procedure: show_users")});
    EXPECT_EQ(send->unpicked.ListCount(), 4);
    EXPECT_FALSE(send->ListsLoading);
}

ZL_DB_ENGINES(RecipientLists);

}  // namespace
