// The advanced carrier page: the panel and columns of each protocol code,
// the failover list, the number ranges (whole numbers stored), the login as
// entered and never in the audit text, and a carrier gone before opening.
#include "CarrierFixture.h"

#include "admin/carriers/frmCarrierAdvanced.h"

using zladmin::carriers::frmCarrierAdvanced;

namespace {

// Each test puts its rows in with stored(), calls start() and then opens the page through the
// tree, so the carriers are there before the program comes up. What Apply did is judged from the
// row read back with carrierRow(), not from the boxes on the page.
class CarrierAdvancedTest : public CarrierFixtureInUse {
protected:
    // The fixed values differ from what the tests later expect: limits 5 and 7, pulse TRUE,
    // retries 3, priority 100 and a relay server with the mail flag off. A column that Apply
    // cleared can so be told from one it left alone. The three parameters are bound in the order
    // of the three placeholders.
    void stored(const QString& name, const QString& dialType, const QString& failover = {})
    {
        bound(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"username\", \"password\", "
                             "\"message_limit\", \"max_pin_length\", \"pulse\", \"retries\", \"priority\", "
                             "\"failover\", \"relay_mail\", \"relay_server\") "
                             "VALUES (?, ?, 'u', 'p', 5, 7, TRUE, 3, 100, ?, FALSE, 'old.relay')"),
              {name, dialType, failover});
    }
    // Gives null when the node opens no page or a page of another type, so callers check the
    // result before using it. The exception is the deleted carrier, where the result is not looked
    // at.
    frmCarrierAdvanced* openAdvanced(const QString& name)
    {
        return dynamic_cast<frmCarrierAdvanced*>(openNode(QStringLiteral("carrier_%1_advanced").arg(name)));
    }
};

TEST_P(CarrierAdvancedTest, EachCodeShowsItsPanelAndStoresItsColumns)
{
    // What is shown and what is stored are separate rules. For tap the user box is hidden, yet
    // "svc" is stored from it. For pst the pulse box is unchecked, yet 1 is stored. For the
    // unknown code zzz every box is shown, and the listed columns keep the values from stored().
    const struct {
        const char* dialType;
        const char* shown;   // U user, P password, M msg limit, L pulse, R relay
        const char* expect;  // username password message_limit max_pin_length pulse relay_mail relay_server
    } cases[] = {
        {"tap", "PML", "svc|pw'7 x|12|9|0|0|"},
        {"snp", "UPM", "svc|pw'7 x|12|9|0|0|"},
        {"wct", "UP", "svc|pw'7 x|0|9|0|0|"},
        {"pst", "UP", "svc|pw'7 x|0|9|1|0|"},
        {"eml", "UPR", "svc|pw'7 x|0|9|0|1|relay.example.test"},
        {"ser", "UPM", "||12|9|0|0|"},
        {"tone-x", "", "||0|9|0|0|"},
        {"zzz", "UPMLR", "u|p|5|7|1|0|old.relay"},
    };
    // The carriers are named c1 to c8 in table order. The second loop counts from zero again, so
    // both loops must walk the table in the same order for a name to meet its case.
    int n = 0;
    for (const auto& c : cases)
        stored(QStringLiteral("c%1").arg(++n), QLatin1String(c.dialType));
    start();
    n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialType);
        const QString name = QStringLiteral("c%1").arg(++n);
        auto* page = openAdvanced(name);
        ASSERT_NE(page, nullptr);
        const QString shown = QLatin1String(c.shown);
        EXPECT_EQ(page->fusername.isVisible(), shown.contains(QLatin1Char('U')));
        EXPECT_EQ(page->fpassword.isVisible(), shown.contains(QLatin1Char('P')));
        EXPECT_EQ(page->fMsgLimit.isVisible(), shown.contains(QLatin1Char('M')));
        EXPECT_EQ(page->fpulse.isVisible(), shown.contains(QLatin1Char('L')));
        EXPECT_EQ(page->optRelay.isVisible(), shown.contains(QLatin1Char('R')));
        // The stored password is loaded into the box for each code, tone-x included, where the box
        // is hidden. It must be masked on the screen, while text() still gives the plain value.
        EXPECT_EQ(page->fpassword.echoMode(), QLineEdit::Password);
        EXPECT_EQ(page->fpassword.text(), QStringLiteral("p"));
        // Filling the boxes from the row must not count as an edit, so the button is still off
        // here.
        EXPECT_FALSE(page->update.isEnabled());
        // The fifth case is eml, whose panel shows the relay option beside the login.
        if (n == 5)
            screenshot(page, QStringLiteral("frmCarrierAdvanced"));
        // Every box set as a user would, hidden ones too.
        page->fusername.setText(QStringLiteral("  svc "));
        // The quote and the inner blank must both reach the column unchanged. The user name and
        // the relay server, in contrast, are entered with outer blanks that are gone in the stored
        // values.
        page->fpassword.setText(QStringLiteral("pw'7 x"));
        page->fMsgLimit.setText(QStringLiteral("12"));
        page->fMaxPinLength.setText(QStringLiteral("9"));
        // The row holds TRUE, so a stored 0 shows that Apply wrote the column, and the 1 expected
        // for pst cannot come from the box.
        page->fpulse.setChecked(false);
        page->optRelay.setChecked(true);
        page->txtRelay.setText(QStringLiteral(" relay.example.test "));
        QTest::mouseClick(&page->update, Qt::LeftButton);
        const auto row = carrierRow(name);
        const QStringList got{row["username"], row["password"],   row["message_limit"], row["max_pin_length"],
                              row["pulse"],    row["relay_mail"], row["relay_server"]};
        EXPECT_EQ(got.join(QLatin1Char('|')), QLatin1String(c.expect));
        // stored() put 3 here. The 0 is expected for every code, so it also proves that Apply ran
        // for zzz, where the compared columns stay as they were.
        EXPECT_EQ(row["retries"], QStringLiteral("0"));
        EXPECT_FALSE(page->update.isEnabled());
    }
    // Looked at once after the loop, so the audit lines of all eight Applies are covered. The
    // search is for the part of the password before its blank, which also finds a text cut off
    // there.
    for (const QString& line : auditRows())
        EXPECT_FALSE(line.contains(QStringLiteral("pw'7"))) << line.toStdString();
}

// Two moments are covered: the rule that runs when a box is left, and the conversion that Apply
// does on whatever text the box holds then.
TEST_P(CarrierAdvancedTest, NumbersAreHeldToWholeValuesInRange)
{
    stored(QStringLiteral("t"), QStringLiteral("tap"));
    start();
    auto* page = openAdvanced(QStringLiteral("t"));
    ASSERT_NE(page, nullptr);
    // Priority is held to 1 through 32000, so 0 becomes 1 and 32001 becomes 32000, and text
    // without a number becomes 1. The message limit starts at 0 instead, and there "xyz" is left
    // standing when the box is left.
    const struct {
        QLineEdit* box;
        QString typed;
        QString afterLeave;
    } leaves[] = {
        {&page->fPriority, QStringLiteral("0"), QStringLiteral("1")},
        {&page->fPriority, QStringLiteral("abc"), QStringLiteral("1")},
        {&page->fPriority, QStringLiteral("32001"), QStringLiteral("32000")},
        {&page->fPriority, QStringLiteral("32000"), QStringLiteral("32000")},
        {&page->fMsgLimit, QStringLiteral("-1"), QStringLiteral("0")},
        {&page->fMsgLimit, QStringLiteral("40000"), QStringLiteral("32000")},
        {&page->fMsgLimit, QStringLiteral("xyz"), QStringLiteral("xyz")},
    };
    for (const auto& l : leaves) {
        SCOPED_TRACE(l.typed.toStdString());
        type(*l.box, l.typed);
        // Tab takes the focus out of the box, which is what sets off its range rule.
        press(Qt::Key_Tab);
        EXPECT_EQ(l.box->text(), l.afterLeave);
    }
    // Text after an in-range number, a fraction and a huge PIN length are
    // stored as whole numbers.
    page->fPriority.setText(QStringLiteral("12abc"));
    // Setting the text by code involves no leaving of the box, so the whole number has to come
    // from Apply: "12abc" gives 12 and "2.5" gives 2.
    page->fMsgLimit.setText(QStringLiteral("2.5"));
    // The value is far beyond a 32-bit integer and is held at the largest signed one, 2147483647,
    // not at the 32000 of the other two boxes.
    page->fMaxPinLength.setText(QStringLiteral("1e12"));
    QTest::mouseClick(&page->update, Qt::LeftButton);
    auto row = carrierRow(QStringLiteral("t"));
    EXPECT_EQ(row["priority"], QStringLiteral("12"));
    EXPECT_EQ(row["message_limit"], QStringLiteral("2"));
    EXPECT_EQ(row["max_pin_length"], QStringLiteral("2147483647"));
    // Enter from a box never left: its range rule runs first.
    type(page->fPriority, QStringLiteral("99999"));
    // Apply is set off here by the mouse, with no Tab before it. 99999 must still come out as the
    // upper limit 32000.
    QTest::mouseClick(&page->update, Qt::LeftButton);
    EXPECT_EQ(carrierRow(QStringLiteral("t"))["priority"], QStringLiteral("32000"));
}

// No carrier row has the key "vanished". The page must nevertheless offer and keep it, since
// otherwise an Apply meant for another field would silently change the failover.
TEST_P(CarrierAdvancedTest, FailoverListAndStoredFailover)
{
    stored(QStringLiteral("main"), QStringLiteral("snp"), QStringLiteral("vanished"));
    stored(QStringLiteral("beta"), QStringLiteral("snp"));
    stored(QStringLiteral("alpha"), QStringLiteral("snp"));
    stored(QStringLiteral("bravo"), QStringLiteral("snp"));
    start();
    auto* page = openAdvanced(QStringLiteral("main"));
    ASSERT_NE(page, nullptr);
    QStringList entries;
    for (int i = 0; i < page->lstFailover.ListCount(); ++i)
        entries << page->lstFailover.List(i);
    // "(none)" comes first, then the carriers by name although beta was inserted before alpha, and
    // the page's own carrier main is left out. The missing "vanished" stands last, which fits the
    // alphabet too, so this does not settle whether it is sorted in or appended.
    EXPECT_EQ(entries, (QStringList{QStringLiteral("(none)"), QStringLiteral("alpha"), QStringLiteral("beta"),
                                    QStringLiteral("bravo"), QStringLiteral("vanished")}));
    EXPECT_EQ(page->lstFailover.Text(), QStringLiteral("vanished"));
    // Stored again unchanged.
    page->fPriority.setText(QStringLiteral("5"));
    // The new priority gives Apply something to store; the failover goes along untouched and must
    // be written back as it was.
    QTest::mouseClick(&page->update, Qt::LeftButton);
    EXPECT_EQ(carrierRow(QStringLiteral("main"))["failover"], QStringLiteral("vanished"));
    // Letters walk the entries with that initial; others change nothing.
    page->lstFailover.setFocus();
    // Keys go to the widget that really has the focus. From "vanished" the first B leads to beta
    // and the second to bravo; Q matches no entry, so bravo stays.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_B);
    EXPECT_EQ(page->lstFailover.Text(), QStringLiteral("beta"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_B);
    EXPECT_EQ(page->lstFailover.Text(), QStringLiteral("bravo"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q);
    EXPECT_EQ(page->lstFailover.Text(), QStringLiteral("bravo"));
    EXPECT_TRUE(page->update.isEnabled());
    // Entry 0 is "(none)", which is stored as an empty failover and not as that text.
    page->lstFailover.setListIndex(0);
    QTest::mouseClick(&page->update, Qt::LeftButton);
    EXPECT_EQ(carrierRow(QStringLiteral("main"))["failover"], QString());
}

// Two carriers whose keys differ only in capitals are two entries: the
// page shows, and Apply stores again, the one the row names.
TEST_P(CarrierAdvancedTest, StoredFailoverIsFoundByItsExactKey)
{
    stored(QStringLiteral("abc"), QStringLiteral("snp"));
    stored(QStringLiteral("ABC"), QStringLiteral("snp"));
    stored(QStringLiteral("lower"), QStringLiteral("snp"), QStringLiteral("abc"));
    stored(QStringLiteral("upper"), QStringLiteral("snp"), QStringLiteral("ABC"));
    start();
    // Both directions are tried because a search blind to capitals would find the same entry for
    // both keys. One page could then look right by luck, but the other would show, and store, the
    // wrong carrier.
    for (const char* key : {"lower", "upper"}) {
        SCOPED_TRACE(key);
        const QString failover = QLatin1String(key) == QLatin1String("lower") ? QStringLiteral("abc")
                                                                              : QStringLiteral("ABC");
        auto* page = openAdvanced(QLatin1String(key));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->lstFailover.Text(), failover);
        page->fPriority.setText(QStringLiteral("5"));
        QTest::mouseClick(&page->update, Qt::LeftButton);
        EXPECT_EQ(carrierRow(QLatin1String(key))["failover"], failover);
    }
}

TEST_P(CarrierAdvancedTest, CarrierGoneBeforeOpening)
{
    stored(QStringLiteral("gone"), QStringLiteral("snp"));
    start();
    // The tree was built by start() while the row existed, so the node is still there to be opened
    // after the row is gone.
    rawExec(QStringLiteral("DELETE FROM \"carriers\""));
    // The answer has to be queued before the page is opened, because the message comes up during
    // the opening.
    prompt->answer(QStringLiteral("Carrier Deleted"), ZlAnswer::OK);
    openAdvanced(QStringLiteral("gone"));
    // The node's removal and the change to the about panel may come after openNode() has returned,
    // so both are waited for.
    ASSERT_TRUE(waitFor([&] { return !form->tree.Exists(QStringLiteral("carrier_gone")); }));
    ASSERT_TRUE(waitFor([&] { return mdlZLAdmin::CurrentPanelName == mdlZLAdmin::about_form_name; }));
    EXPECT_TRUE(prompt->drained());
}

// A TEST_P body does not run until its suite is instantiated with parameters, so this line must
// stay for the tests above to run.
ZL_DB_ENGINES(CarrierAdvancedTest);

}  // namespace
