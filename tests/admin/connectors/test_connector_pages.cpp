// The connector pages on both engines, opened through the tree as a user
// does: a connector's settings (dedicated carriers, the limits Apply holds
// even when Enter comes before a field is left), the shared timing with its
// limit table, the two-way columns, and each page's closing question.
#include "admin/PanelFixture.h"

#include "admin/connectors/edit_dialer.h"
#include "admin/connectors/edit_global.h"
#include "admin/connectors/frmConnector2Way.h"

#include <QSqlRecord>

namespace {

using namespace mdlZLAdmin;
using zladmin::edit_dialer;
using zladmin::edit_global;
using zladmin::frmConnector2Way;
using zladmin::MainWindow;

// Edits are made on pages opened by their tree path, and dialer() then reads the stored row past
// the page. The tests use different connector numbers for different questions, so each can rely on
// the untouched state of its own row.
class ConnectorPages : public PanelFixture {
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        if (HasFatalFailure())
            return;
        // Carriers and users are written before start(), so that the pages' lists can offer them.
        // One user of each kind, 'r' and 'g', is there because the reply recipients must include
        // both.
        carrier(QStringLiteral("c1"), QStringLiteral("eml"));
        carrier(QStringLiteral("c2"), QStringLiteral("eml"));
        user(QStringLiteral("alice"), 'r');
        user(QStringLiteral("team"), 'g');
        start();
    }
    // Returns the named columns of one connector joined with bars, or an empty text when there is
    // no such row. A carrier list brings bars of its own: dedicated 1, carrier "c1|c2" and port 0
    // read as "1|c1|c2|0".
    QString dialer(int num, const char* columns)
    {
        QStringList values;
        QSqlQuery q(raw(QStringLiteral("dialer-reader")));
        q.exec(QStringLiteral("SELECT %1 FROM \"dialers\" WHERE \"num\" = %2").arg(QLatin1String(columns)).arg(num));
        // Booleans are turned into 0 or 1, so that one expected text holds whether an engine's
        // driver hands back a boolean or a number.
        if (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                values << (q.value(i).typeId() == QMetaType::Bool ? QString::number(int(q.value(i).toBool()))
                                                                 : q.value(i).toString());
        return values.join(QLatin1Char('|'));
    }
};

TEST_P(ConnectorPages, DialerStoresDedicatedCarriersAndGivesThemBack)
{
    edit_dialer* page = open<edit_dialer>(QStringLiteral("Connectors\\Connector3\\Settings"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->fdialer.text(), QStringLiteral("Connector3"));
    EXPECT_EQ(page->fded_carrier.currentText(), QStringLiteral("(none)"));
    EXPECT_EQ(page->finit_string.currentText(), QStringLiteral("(auto)"));
    EXPECT_EQ(page->finit_string.count(), 11);
    EXPECT_EQ(page->lstPort.count(), 17);
    EXPECT_FALSE(page->apply.isEnabled());
    screenshot(MainWindow(), QStringLiteral("edit_dialer"));

    // Focus in and out without a change is no edit.
    page->fded_carrier.setFocus();
    // Moving on runs whatever the carrier box does when it is left; with the text unchanged, the
    // button must stay off.
    page->fdial_prefix.setFocus();
    EXPECT_FALSE(page->apply.isEnabled());
    retype(page->fded_carrier, QStringLiteral("c1|c2"));
    EXPECT_TRUE(page->apply.isEnabled());
    pressKey(Qt::Key_Return);
    EXPECT_EQ(dialer(3, "\"dedicated\", \"carrier\", \"port\", \"init_string\""), QStringLiteral("1|c1|c2|0|(auto)"));
    EXPECT_EQ(auditRows().last(), QStringLiteral("Connector3/Settings|Modified|"));

    // Back again: the list of carriers is shown as stored; "(none)" gives
    // them back to the scheduler.
    page = open<edit_dialer>(QStringLiteral("Connectors\\Connector3\\Settings"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->fded_carrier.currentText(), QStringLiteral("c1|c2"));
    // The entry is picked from the list this time, where the first round typed its text; both ways
    // have to reach the row.
    page->fded_carrier.setListIndex(page->fded_carrier.findText(QStringLiteral("c2")));
    QTest::mouseClick(&page->apply, Qt::LeftButton);
    EXPECT_EQ(dialer(3, "\"dedicated\", \"carrier\""), QStringLiteral("1|c2"));
    // The page is opened anew after each Apply, so what it shows has been read from the row and is
    // not left over from the edit.
    page = open<edit_dialer>(QStringLiteral("Connectors\\Connector3\\Settings"));
    EXPECT_EQ(page->fded_carrier.currentText(), QStringLiteral("c2"));
    // Entry 0 is "(none)": the dedicated flag goes off and the carrier column is emptied with it.
    page->fded_carrier.setListIndex(0);
    QTest::mouseClick(&page->apply, Qt::LeftButton);
    EXPECT_EQ(dialer(3, "\"dedicated\", \"carrier\""), QStringLiteral("0|"));

    // A connector that never was dedicated keeps the scheduler's carrier.
    rawExec(QStringLiteral("UPDATE \"dialers\" SET \"carrier\" = 'c1' WHERE \"num\" = 4"));
    // Connector4 has a carrier but is not dedicated, so the same "not dedicated" outcome must here
    // leave the column alone. Emptying it belongs to the step from dedicated to not dedicated.
    page = open<edit_dialer>(QStringLiteral("Connectors\\Connector4\\Settings"));
    ASSERT_NE(page, nullptr);
    page->fdirect.click();
    QTest::mouseClick(&page->apply, Qt::LeftButton);
    EXPECT_EQ(dialer(4, "\"dedicated\", \"carrier\", \"direct\""), QStringLiteral("0|c1|1"));
}

TEST_P(ConnectorPages, DialerApplyHoldsEveryLimitAlsoOnEnter)
{
    struct Case {
        const char* prefix;
        const char* port;
        const char* stored;  // dial_prefix|port
    };
    const QString twentyFive = QStringLiteral("1234567890123456789012345");
    // "COM3" has no leading number and gives port 0, -2 is raised to 0 and 99 is lowered to 64.
    // The prefix of 25 digits is cut to its first 20.
    for (const Case c : {Case{"9,", "20", "9,|20"}, Case{"", "COM3", "|0"}, Case{"", "99", "|64"},
                         Case{"", "-2", "|0"}, Case{"1234567890123456789012345", "5", "12345678901234567890|5"}}) {
        SCOPED_TRACE(c.port);
        edit_dialer* page = open<edit_dialer>(QStringLiteral("Connectors\\Connector5\\Settings"));
        ASSERT_NE(page, nullptr);
        retype(page->lstPort, QLatin1String(c.port));
        // The order matters: going to the prefix box makes the port box lose the focus, while the
        // prefix box keeps it until Enter. The cut of the prefix is thus left to Apply.
        retype(page->fdial_prefix, QLatin1String(c.prefix));
        pressKey(Qt::Key_Return);  // the prefix box still has the focus
        EXPECT_EQ(dialer(5, "\"dial_prefix\", \"port\""), QLatin1String(c.stored));
    }
    // Leaving the field cuts at once.
    edit_dialer* page = open<edit_dialer>(QStringLiteral("Connectors\\Connector5\\Settings"));
    retype(page->fdial_prefix, twentyFive);
    pressKey(Qt::Key_Tab);
    EXPECT_EQ(page->fdial_prefix.text(), twentyFive.left(20));
    retype(page->finit_string, QString(90, QLatin1Char('A')));
    pressKey(Qt::Key_Tab);
    // The init string has its own limit: 90 characters are cut to 80 when the box is left.
    EXPECT_EQ(page->finit_string.currentText().size(), 80);
}

TEST_P(ConnectorPages, ClosingQuestionsApplyToThePageBeingLeft)
{
    // Each case brings its own edit, because the two pages have different types. The cast inside
    // it is valid only as long as the path beside it opens that very page.
    struct Case {
        const char* path;
        std::function<void(ZlForm*)> edit;
        const char* columns;
        const char* stored;
    };
    const QList<Case> cases = {
        {"Connectors\\Connector6\\Settings",
         [](ZlForm* p) { static_cast<edit_dialer*>(p)->fdirect.click(); }, "\"direct\"", "1"},
        {"Connectors\\Connector6\\2-Way",
         [](ZlForm* p) { static_cast<frmConnector2Way*>(p)->chkEnableGSM.click(); }, "\"gsm_replies\"", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto* page = open<ZlForm>(QLatin1String(c.path));
        ASSERT_NE(page, nullptr);
        c.edit(page);
        // Queued before the next page is opened, since that is when the question appears.
        prompt->answer(QStringLiteral("Changes Not Saved"), ZlAnswer::Yes);
        open<ZlForm>(QStringLiteral("Connectors\\Connector7\\Status"));
        EXPECT_EQ(prompt->titles().last(), QStringLiteral("Changes Not Saved"));
        EXPECT_EQ(dialer(6, c.columns), QLatin1String(c.stored));
        // The page opened next belongs to Connector7, so a save aimed at the newly chosen
        // connector would show up here as 1 in place of 0.
        EXPECT_EQ(dialer(7, c.columns), QStringLiteral("0"));
    }
    // No edit, no question.
    open<ZlForm>(QStringLiteral("Connectors\\Connector6\\Settings"));
    // The count is taken after the page is open, so any question raised by leaving it unedited
    // would make the two numbers differ.
    const qsizetype boxes = prompt->boxes.size();
    open<ZlForm>(QStringLiteral("Connectors\\Global\\Settings"));
    EXPECT_EQ(prompt->boxes.size(), boxes);
}

TEST_P(ConnectorPages, GlobalTimingHoldsItsLimits)
{
    edit_global* page = open<edit_global>(QStringLiteral("Connectors\\Global\\Settings"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->fpoll.text(), QStringLiteral("3"));
    screenshot(MainWindow(), QStringLiteral("edit_global"));
    struct Case {
        QLineEdit* box;
        const char* typed;
        const char* shown;
    };
    // The reply poll may not be lower than the poll, so the poll is set first: with 10 in it, a
    // reply poll of 5 becomes 10.
    typeAndLeave(page->fpoll, QStringLiteral("10"));
    // Poll runs from 1 to 60, with an empty box giving 1; reply poll goes up to 600; retries run
    // from 0 to 32000; threshold and interval begin at 1. "5x" is left standing in its box. The
    // order counts, because the last values typed, such as the poll of 60, are what Apply stores
    // below.
    const QList<Case> cases = {
        {&page->freplypoll, "5", "10"},    {&page->freplypoll, "700", "600"}, {&page->freplypoll, "600", "600"},
        {&page->fretries, "-1", "0"},      {&page->fretries, "0", "0"},       {&page->fretries, "32001", "32000"},
        {&page->fthreshold, "0", "1"},     {&page->finterval, "0", "1"},      {&page->fthreshold, "5x", "5x"},
        {&page->fpoll, "0", "1"},          {&page->fpoll, "", "1"},           {&page->fpoll, "61", "60"},
        {&page->fpoll, "60", "60"},
    };
    for (const Case& c : cases) {
        typeAndLeave(*c.box, QLatin1String(c.typed));
        EXPECT_EQ(c.box->text(), QLatin1String(c.shown)) << c.typed;
    }
    // Enter in a box whose limit has not run yet: Apply holds it.
    retype(page->freplypoll, QStringLiteral("2"));
    // The reply poll of 2 has not been through its own rule yet. Apply raises it to the poll, now
    // 60, which explains the first two numbers expected; "5x" is stored as 5.
    pressKey(Qt::Key_Return);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"dialers_poll\" || ',' || \"dialers_reply_poll\" || ',' || "
                                      "\"dialer_threshold\" || ',' || \"retries\" || ',' || \"retry_interval\" "
                                      "FROM \"settings\"")),
              QStringLiteral("60,60,5,32000,1"));
    // One line for the whole test: leaving a box corrects its text but stores nothing, so only the
    // one Apply is audited.
    EXPECT_EQ(auditRows().filter(QStringLiteral("Connectors/Global/Settings")).size(), 1);
    EXPECT_FALSE(page->apply.isEnabled());
}

TEST_P(ConnectorPages, TwoWayShowsAndStoresItsThreeColumns)
{
    // "gone" is not among the carriers set up, so the page must show a stored reply carrier even
    // when its list has no such entry.
    rawExec(QStringLiteral("UPDATE \"dialers\" SET \"reply_recipient\" = 'team', \"reply_carrier\" = 'gone' "
                           "WHERE \"num\" = 2"));
    frmConnector2Way* page = open<frmConnector2Way>(QStringLiteral("Connectors\\Connector2\\2-Way"), true);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->cmbReplyRecipient.currentText(), QStringLiteral("team"));
    EXPECT_EQ(page->cmbReplyCarrier.currentText(), QStringLiteral("gone"));
    QStringList recipients;
    for (int i = 0; i < page->cmbReplyRecipient.count(); ++i)
        recipients << page->cmbReplyRecipient.itemText(i);
    // "(none)" leads the list, and the group team stands beside the single user alice.
    EXPECT_EQ(recipients, QStringList({"(none)", "alice", "team"}));
    screenshot(MainWindow(), QStringLiteral("frmConnector2Way"));

    // Typing alone is no change; a pick is, and the typed carrier stays.
    retype(page->cmbReplyCarrier, QStringLiteral("typed"));
    EXPECT_FALSE(page->apply.isEnabled());
    // Entry 0 is "(none)"; this pick, not the typing before it, is what turns the button on.
    page->cmbReplyRecipient.setListIndex(0);
    EXPECT_TRUE(page->apply.isEnabled());
    QTest::mouseClick(&page->apply, Qt::LeftButton);
    // Apply writes all three columns together, so the carrier typed earlier is stored along with
    // the pick. "(none)" becomes an empty recipient, which leaves nothing between the two bars.
    EXPECT_EQ(dialer(2, "\"gsm_replies\", \"reply_recipient\", \"reply_carrier\""), QStringLiteral("0||typed"));
    EXPECT_EQ(auditRows().last(), QStringLiteral("Connector2/2-Way|Modified|"));
}

// Has to name this suite, because TEST_P bodies are not run until they are instantiated.
ZL_DB_ENGINES(ConnectorPages);

}  // namespace
