// The Edit Carrier page: how a stored carrier is shown, which columns an
// Apply writes and clears by protocol, the host question, and a carrier
// deleted before the page opens or before its Apply.
#include "CarrierFixture.h"

#include "admin/carriers/edit_carrier.h"

using zladmin::carriers::edit_carrier;

namespace {

// Rows are stored before start(), a page is opened through its tree node, and edits are applied
// mostly with Enter as a user would. The checks then compare the row, the audit lines, the tree
// and the pending-change flags, which have to agree after each Apply.
class EditCarrierTest : public CarrierFixtureInUse {
protected:
    // A carrier row with every login and limit column set.
    void stored(const QString& name, const QString& dialType, const QString& modem, const QString& phone = {},
                const QString& init = {})
    {
        // Limits 240, 5 and 7, retries 3 and the login are all non-empty, so a column cleared by
        // Apply stands out. The last placeholder is pulse, bound as a real boolean so that the
        // same statement suits each engine.
        bound(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                             "\"phone_number\", \"init_string\", \"maxchars\", \"username\", \"password\", "
                             "\"message_limit\", \"max_pin_length\", \"pulse\", \"retries\") "
                             "VALUES (?, ?, ?, ?, ?, 240, 'u', 'p', 5, 7, ?, 3)"),
              {name, dialType, modem, phone, init, true});
    }
    // The cast gives null for a missing page or one of another type, and callers that use the page
    // assert on it first.
    edit_carrier* openCarrier(const QString& name)
    {
        return dynamic_cast<edit_carrier*>(openNode(QStringLiteral("carrier_%1_settings").arg(name)));
    }
};

TEST_P(EditCarrierTest, LoadShowsTheStoredCarrier)
{
    // The same column is read differently by protocol. "1200,e,7,1" is split into baud, parity,
    // data and stop bits; for eml "2525" is shown whole in the Baud box; for fxs "kept" is not
    // shown there. Codes are matched with their capitals: "TAP" selects no protocol, and the
    // parity letter "E" of the ucp row selects no parity.
    const struct {
        const char* dialType;
        const char* modem;
        const char* protocol;
        const char* baud;
        const char* lines;  // parity data stop
        // The list behind the Baud box changes with the protocol: 11 entries for the serial and
        // tone kinds, 4 for SMTP, none for FAXSrv or an unknown code.
        int baudEntries;
        const char* wait;
        bool parityShown;
    } cases[] = {
        {"tap", "1200,e,7,1", "TAP", "1200", "Even 7 1", 11, "", true},
        {"ser", "9600,n,8,1.5", "RawSerial", "9600", "None 8 1.5", 11, "", true},
        {"ucp", "14400,E,8,1", "UCP", "14400", " 8 1", 11, "", true},
        {"ton", "2400,n,8,1", "TONE", "2400", "Even 7 1", 11, "", false},
        {"tone-W9,", "1200,n,8,1", "TONE", "1200", "Even 7 1", 11, "W9,", false},
        {"eml", "2525", "SMTP", "2525", "Even 7 1", 4, "", false},
        {"fxs", "kept", "FAXSrv", "", "Even 7 1", 0, "", false},
        {"TAP", "1200,e,7,1", "", "", "  ", 0, "", true},
    };
    int n = 0;
    for (const auto& c : cases)
        stored(QStringLiteral("c%1").arg(++n), QLatin1String(c.dialType), QLatin1String(c.modem));
    start();
    n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialType);
        auto* page = openCarrier(QStringLiteral("c%1").arg(++n));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->fcarrier.text(), QStringLiteral("c%1").arg(n));
        // The name is the key under which Apply finds the row, so it cannot be edited here.
        EXPECT_FALSE(page->fcarrier.isEnabled());
        EXPECT_EQ(page->lstProtocol.Text(), QLatin1String(c.protocol));
        EXPECT_EQ(page->Baud.Text(), QLatin1String(c.baud));
        EXPECT_EQ(page->Baud.ListCount(), c.baudEntries);
        // The three texts are joined with blanks, so an empty choice stays visible: " 8 1" is a
        // missing parity, and two blanks alone mean that nothing is chosen in any of the three.
        EXPECT_EQ(page->Parity.Text() + QLatin1Char(' ') + page->DataBits.Text() + QLatin1Char(' ') +
                      page->StopBits.Text(),
                  QLatin1String(c.lines));
        EXPECT_EQ(page->fwait_string.text(), QLatin1String(c.wait));
        // Parity stands for the line settings. For tone, SMTP and FAXSrv it is hidden and rests at
        // "Even 7 1" whatever the row holds, as with the stored "2400,n,8,1".
        EXPECT_EQ(page->Parity.isVisible(), c.parityShown);
        EXPECT_EQ(page->fmaxchars.text(), QStringLiteral("240"));
        // Loading sets many controls, and none of that may count as an edit. A flag left on here
        // would make the next page opened in the loop ask about unsaved changes.
        EXPECT_FALSE(page->update.isEnabled());
        EXPECT_FALSE(mdlZLAdmin::ChangesMade);
        if (n == 1)
            screenshot(page, QStringLiteral("edit_carrier"));
    }
    // Opening eight pages in a row, the unknown code among them, must bring up no message at all.
    EXPECT_TRUE(prompt->boxes.isEmpty());
}

// In these cases a dial type that stays the same keeps the login and both limits, while a changed
// one clears the login. Adding "W9" to a plain "ton" counts as a change, since the stored code
// becomes "tone-W9".
TEST_P(EditCarrierTest, ApplyWritesAndClearsByProtocol)
{
    // Taking tap to SNPP: the line settings give way to 444, login and init string are emptied,
    // pulse goes to 0, and the limits 5 and 7 stay. Taking eml to FAXSrv keeps the 25 but sets
    // both limits to 0.
    const struct {
        const char* dialType;
        const char* modem;
        const char* pick;   // "" keeps the stored protocol
        const char* wait;   // typed into the wait string, "" none
        const char* expect; // dial_type modem username password message_limit max_pin_length pulse init
    } cases[] = {
        {"tap", "1200,e,7,1", "", "", "tap|1200,e,7,1|u|p|5|7|1|ATZ"},
        {"tap", "1200,e,7,1", "SNPP", "", "snp|444|||5|7|0|"},
        {"ton", "1200,n,8,1", "", "W9", "tone-W9|1200,n,8,1|||0|7|0|ATZ"},
        {"tone-W9", "1200,n,8,1", "", "", "tone-W9|1200,n,8,1|u|p|5|7|1|ATZ"},
        {"fxs", "kept", "", "", "fxs|kept|u|p|5|7|0|ATZ"},
        {"eml", "25", "FAXSrv", "", "fxs|25|||0|0|0|"},
        {"eml", "25", "", "", "eml|25|u|p|5|7|0|"},
    };
    int n = 0;
    for (const auto& c : cases)
        stored(QStringLiteral("c%1").arg(++n), QLatin1String(c.dialType), QLatin1String(c.modem),
               QStringLiteral("host"), QStringLiteral("ATZ"));
    start();
    n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.dialType) + " " + c.pick);
        const QString name = QStringLiteral("c%1").arg(++n);
        auto* page = openCarrier(name);
        ASSERT_NE(page, nullptr);
        // The first character tells an empty string from a filled one, so "" skips the step.
        if (*c.pick)
            pick(page->lstProtocol, QLatin1String(c.pick));
        if (*c.wait)
            type(page->fwait_string, QLatin1String(c.wait));
        // Read after the pick, because the protocol chosen decides whether the box is shown, and
        // kept for the check of the stored number below.
        const bool phoneShown = page->fphone_number.isVisible();
        // Where the host box is hidden, 240 is typed over the stored 240. The value is the same
        // but the typing still gives Apply something to do, as the retries check confirms.
        if (phoneShown)
            type(page->fphone_number, QStringLiteral("new.host"));
        else
            type(page->fmaxchars, QStringLiteral("240"));
        press(Qt::Key_Return);
        const auto row = carrierRow(name);
        const QStringList got{row["dial_type"],     row["modem_settings"], row["username"],
                              row["password"],      row["message_limit"],  row["max_pin_length"],
                              row["pulse"],         row["init_string"]};
        EXPECT_EQ(got.join(QLatin1Char('|')), QLatin1String(c.expect));
        // The row began with 3, so 0 shows that Apply wrote it, also in the cases where the
        // compared columns are unchanged.
        EXPECT_EQ(row["retries"], QStringLiteral("0"));
        // Each row was stored with "host". A protocol that hides the box must empty the column and
        // not leave the old number behind.
        EXPECT_EQ(row["phone_number"], phoneShown ? QStringLiteral("new.host") : QString());
        // The tree node carries the protocol as its tag and must follow the new one. That is the
        // first three letters, "snp" for instance, except that the tone codes are tagged "tone"
        // without their wait string.
        EXPECT_EQ(form->tree.Tag(QStringLiteral("carrier_") + name), QString::fromLatin1(c.expect).left(3) ==
                                                                             QLatin1String("ton")
                                                                         ? QStringLiteral("tone")
                                                                         : QString::fromLatin1(c.expect).left(3));
        EXPECT_FALSE(page->update.isEnabled());
        // Just the beginning of the line is compared, so whatever text follows "Modified|" is not
        // fixed by this test.
        EXPECT_TRUE(auditRows().last().startsWith(QStringLiteral("Carrier:") + name + QStringLiteral("/Settings|Modified|")));
    }
}

// Apply takes the number Max Chars begins with; its range is the box's own
// rule when the focus leaves it, which Enter in the box does not do.
TEST_P(EditCarrierTest, MaxCharsAppliedByEnterInTheBoxIsStoredAsItsNumber)
{
    stored(QStringLiteral("acme"), QStringLiteral("tap"), QStringLiteral("1200,e,7,1"), QStringLiteral("555"));
    start();
    // No digits give 0, and "300 chars" gives 300. The 5 is stored as it stands, because the range
    // rule has not run at this point.
    const struct {
        const char* typed;
        const char* stored;
    } cases[] = {{"", "0"}, {"5", "5"}, {"300 chars", "300"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        auto* page = openCarrier(QStringLiteral("acme"));
        ASSERT_NE(page, nullptr);
        page->fmaxchars.setFocus();
        // The keys are sent one by one so that the focus stays in the box from the first key to
        // Enter.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        QTest::keyClicks(QApplication::focusWidget(), QLatin1String(c.typed));
        // If the focus had moved, the box's range rule would have run and the stored numbers would
        // prove nothing about Apply.
        ASSERT_EQ(QApplication::focusWidget(), &page->fmaxchars);
        press(Qt::Key_Return);
        EXPECT_EQ(carrierRow(QStringLiteral("acme"))["maxchars"], QLatin1String(c.stored));
        EXPECT_FALSE(page->update.isEnabled());
    }
}

TEST_P(EditCarrierTest, HostQuestionNoWritesNothingAndLeavesNothingPending)
{
    stored(QStringLiteral("s1"), QStringLiteral("snp"), QStringLiteral("444"), QStringLiteral("h"));
    start();
    auto* page = openCarrier(QStringLiteral("s1"));
    ASSERT_NE(page, nullptr);
    // Counted before the edit, so that a line written in spite of the No shows up as a difference.
    const int audits = int(auditRows().size());
    type(page->fphone_number, QString());
    // Makes sure that the box is truly empty, whatever the typing before it left there.
    page->fphone_number.clear();
    prompt->answer(QStringLiteral("Warning"), ZlAnswer::No);
    press(Qt::Key_Return);
    EXPECT_EQ(carrierRow(QStringLiteral("s1"))["phone_number"], QStringLiteral("h"));
    EXPECT_EQ(int(auditRows().size()), audits);
    // The No ends the edit: the button and the shared flag are both off although nothing was
    // stored, so leaving the page later raises no further question.
    EXPECT_FALSE(page->update.isEnabled());
    EXPECT_FALSE(mdlZLAdmin::ChangesMade);
    // Blanks are no empty host: no question, stored empty.
    type(page->fphone_number, QStringLiteral("   "));
    // The question looks at the text as typed, while the stored value has its blanks removed.
    // Three blanks therefore pass without a question and end as an empty number.
    press(Qt::Key_Return);
    EXPECT_EQ(carrierRow(QStringLiteral("s1"))["phone_number"], QString());
    EXPECT_TRUE(prompt->drained());
}

TEST_P(EditCarrierTest, DeletedCarrierIsReportedOnOpenAndOnApply)
{
    stored(QStringLiteral("gone"), QStringLiteral("tap"), QStringLiteral("1200,e,7,1"));
    stored(QStringLiteral("later"), QStringLiteral("tap"), QStringLiteral("1200,e,7,1"));
    start();
    // The row goes after start() has built the tree, which leaves a node that can still be
    // clicked.
    rawExec(QStringLiteral("DELETE FROM \"carriers\" WHERE \"carrier\" = 'gone'"));
    prompt->answer(QStringLiteral("Carrier Deleted"), ZlAnswer::OK);
    openCarrier(QStringLiteral("gone"));
    ASSERT_TRUE(waitFor([&] { return !form->tree.Exists(QStringLiteral("carrier_gone")); }));
    ASSERT_TRUE(waitFor([&] { return mdlZLAdmin::CurrentPanelName == mdlZLAdmin::about_form_name; }));

    // The second half takes the other order: the page is opened while its row exists, and the row
    // is deleted underneath it.
    auto* page = openCarrier(QStringLiteral("later"));
    ASSERT_NE(page, nullptr);
    rawExec(QStringLiteral("DELETE FROM \"carriers\" WHERE \"carrier\" = 'later'"));
    const int audits = int(auditRows().size());
    type(page->fphone_number, QStringLiteral("5550000"));
    prompt->answer(QStringLiteral("Carrier Deleted"), ZlAnswer::OK);
    press(Qt::Key_Return);
    // Here the node must be gone as soon as the Enter has been handled; the check does not wait,
    // unlike the one for the opening page.
    EXPECT_FALSE(form->tree.Exists(QStringLiteral("carrier_later")));
    // An Apply that found no row has changed nothing, so it may not leave a "Modified" line.
    EXPECT_EQ(int(auditRows().size()), audits);
    EXPECT_TRUE(prompt->drained());
}

// The quote in o'k has to survive both the node key and the statement that stores the row.
TEST_P(EditCarrierTest, ClosingQuestionAppliesToThePagesOwnCarrier)
{
    stored(QStringLiteral("o'k"), QStringLiteral("tap"), QStringLiteral("1200,e,7,1"));
    stored(QStringLiteral("other"), QStringLiteral("tap"), QStringLiteral("1200,e,7,1"));
    start();
    auto* page = openCarrier(QStringLiteral("o'k"));
    ASSERT_NE(page, nullptr);
    type(page->fphone_number, QStringLiteral("5551111"));
    prompt->answer(QStringLiteral("Changes Not Saved"), ZlAnswer::Yes);
    // Opening the other carrier is what raises the question, so its answer is queued first. By
    // then the user has already chosen the new node, and the save must still go to the page being
    // left.
    openCarrier(QStringLiteral("other"));
    EXPECT_EQ(carrierRow(QStringLiteral("o'k"))["phone_number"], QStringLiteral("5551111"));
    // Had the save used the newly chosen carrier, the number would have landed here.
    EXPECT_EQ(carrierRow(QStringLiteral("other"))["phone_number"], QString());
    EXPECT_TRUE(prompt->drained());
}

// Registers the suite with its parameters; without it the TEST_P bodies above would not be run.
ZL_DB_ENGINES(EditCarrierTest);

}  // namespace
