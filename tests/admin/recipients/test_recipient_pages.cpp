// The Add and Edit User pages on the real road: the opening by carriers and
// interface switches, the checks of an Apply and what it stores (row,
// mailbox, tree node, web-form list), the failover fill, and on the edit page
// the mailbox and web page files with real files and a row gone meanwhile;
// the add page and the simplified recipients file take the same keys, the
// recipients file and the archive every key a database holds, and the
// page's refusal names the letter it refused.
#include "admin/carriers/CarrierFixture.h"

#include "admin/exchange/ArchiveFiles.h"
#include "admin/exchange/ArchivedPeople.h"
#include "admin/exchange/ExchangeFrame.h"
#include "admin/exchange/UsersFile.h"
#include "admin/shell/frmOverwrite.h"

#include "admin/recipients/add_user.h"
#include "admin/recipients/edit_user.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/files/OwnFolder.h"
#include "support/FixtureModes.h"
#include "support/HeldLog.h"
#include "support/RepairingReporter.h"

#include <sys/stat.h>

using zladmin::recipients::add_user;
using zladmin::recipients::edit_user;

namespace {

// Each test seeds its rows, calls start() and only then opens a page. Boxes are scripted on prompt
// before the step that raises them, and a final drained() checks that no scripted answer was left
// over.
class RecipientPagesTest : public CarrierFixtureInUse {
protected:
    // Every interface on, the web-form folders in the test's home.
    void switchesOn()
    {
        // The folders are made first, so the two paths stored in the settings exist by the time a
        // page or an Apply writes there.
        FixtureModes::Folder(cgi());
        FixtureModes::Folder(web());
        bound(QStringLiteral("UPDATE \"settings\" SET \"gui_enabled\" = TRUE, \"rizedavi_enabled\" = TRUE, "
                             "\"roverid_enabled\" = TRUE, \"dazazuzaz_enabled\" = TRUE, \"vedezo_enabled\" = TRUE, "
                             "\"zovera_enabled\" = TRUE, \"zoveracgi_path\" = ?, \"zovera_path\" = ?"),
              {cgi(), web()});
    }
    // The trailing slash matters here and in web(): the tests append file names directly, as in
    // cgi() + "formdock.usr".
    QString cgi() const { return path(QStringLiteral("cgi/")); }
    QString web() const { return path(QStringLiteral("web/")); }

    // Waits until the failover list is enabled, so a test doesn't act on a page that is still
    // filling. The result is null when the page didn't open, and every caller asserts on that
    // first; a wait that runs out is only an EXPECT, so the page still comes back.
    add_user* openAdd()
    {
        auto* page = open<add_user>(QStringLiteral("add_user"));
        if (page) {
            EXPECT_TRUE(waitFor([&] { return page->lstFailover.isEnabled(); }));
        }
        return page;
    }
    // The node is recipient_<key>_settings, so "pat" opens recipient_pat_settings. The cast gives
    // null when some other page or none came up. This page shows "Loading..." in the failover box
    // during its fill, so the wait is on that text and not on the enabled state.
    edit_user* openEdit(const QString& key)
    {
        auto* page = dynamic_cast<edit_user*>(openNode(QStringLiteral("recipient_%1_settings").arg(key)));
        if (page) {
            EXPECT_TRUE(waitFor([&] { return page->lstFailover.Text() != QStringLiteral("Loading..."); }));
        }
        return page;
    }
    // The map is empty when no such row exists, which the tests use as their check for "not
    // stored". Booleans read as "1" and "0", so several can be joined and compared at once.
    QMap<QString, QString> userRow(const QString& key)
    {
        return rowByKey(QStringLiteral("SELECT * FROM \"users\" WHERE \"user\" = ?"), key);
    }
    // Counts local and remote mailbox rows together, so a recipient with one of each gives 2.
    int mailboxes(const QString& key)
    {
        return rawValue(QStringLiteral("SELECT COUNT(*) FROM \"mailboxes\" WHERE \"zluser\" = '%1'").arg(key)).toInt();
    }
    // Makes the parent folder first, so a nested path such as keep/2.eml needs no extra step. The
    // ASSERT ends only this helper, not the calling test, which goes on to its own checks.
    static void writeFile(const QString& file, const QByteArray& bytes)
    {
        FixtureModes::Folder(QFileInfo(file).path());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that can't be opened reads as "<missing>", so a comparison with an empty QByteArray
    // passes only when the file is there and empty.
    static QByteArray readFile(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

// With no carrier stored the add page can't be used: it shows one box and the form goes to the
// about panel. The answer is queued before ShowPanel because the box comes up as a result of that
// call.
TEST_P(RecipientPagesTest, AddPageWithoutCarriersGivesWay)
{
    start();
    prompt->answer(QStringLiteral("No Carriers"), ZlAnswer::OK);
    form->ShowPanel(QStringLiteral("add_user"));
    ASSERT_TRUE(waitFor([&] { return mdlZLAdmin::CurrentPanelName == mdlZLAdmin::about_form_name; }));
    EXPECT_TRUE(prompt->drained());
}

// Follows the layout from the opening through each pick of carrier and type. The two carriers
// differ in first letter, dial type and Max Chars, so each check shows which one is in force.
TEST_P(RecipientPagesTest, AddPageOpensOnTheFirstCarrierAndTheSwitches)
{
    bound(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"maxchars\") VALUES (?, ?, ?)"),
          {QStringLiteral("a-mail"), QStringLiteral("eml"), 500});
    bound(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"maxchars\") VALUES (?, ?, ?)"),
          {QStringLiteral("b-tap"), QStringLiteral("tap"), 160});
    bound(QStringLiteral("UPDATE \"settings\" SET \"roverid_enabled\" = TRUE, \"vedezo_enabled\" = FALSE"), {});
    start();
    auto* page = openAdd();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->lstType.Text(), QStringLiteral("Normal"));
    EXPECT_EQ(page->fcarrier.Text(), QStringLiteral("a-mail"));
    EXPECT_EQ(page->fmaxchars.text(), QStringLiteral("500"));
    // An eml carrier shows the address row and hides the ID; the tap carrier picked further down
    // brings the ID back.
    EXPECT_TRUE(page->fEmailTo.isVisible());
    EXPECT_FALSE(page->fid.isVisible());
    // An interface that is switched on starts ticked and open to change; one that is switched off
    // is both unticked and locked.
    EXPECT_TRUE(page->fmail.isChecked() && page->fmail.isEnabled());
    EXPECT_FALSE(page->ftap.isChecked() || page->ftap.isEnabled());
    // Filling in the defaults must not count as an edit, so Apply stays disabled and no change is
    // flagged.
    EXPECT_FALSE(page->Command1.isEnabled());
    EXPECT_FALSE(mdlZLAdmin::ChangesMade);
    screenshot(page, QStringLiteral("add_user"));
    // The carrier list by letters; each pick lays out and takes Max Chars.
    page->fcarrier.setFocus();
    // The key goes to whichever widget holds the focus after setFocus, which need not be fcarrier
    // itself.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_B);
    EXPECT_EQ(page->fcarrier.Text(), QStringLiteral("b-tap"));
    EXPECT_TRUE(page->fid.isVisible());
    EXPECT_EQ(page->fmaxchars.text(), QStringLiteral("160"));
    // Ad-Hoc chosen last on a mail carrier: no address row.
    page->fcarrier.setListIndex(0);
    // The entry is looked up by its text, so the test doesn't depend on the order of the list.
    // Carrier 0 is a-mail, which would show the address row under Normal; the type takes it away.
    page->lstType.setListIndex(page->lstType.findText(QStringLiteral("Ad-Hoc")));
    EXPECT_FALSE(page->fEmailTo.isVisible());
    // Email-Only ticks RovErid.
    page->fmail.setChecked(false);
    // The box was cleared just before, so the tick found afterwards can only come from choosing
    // this type.
    page->lstType.setListIndex(page->lstType.findText(QStringLiteral("Email-Only")));
    EXPECT_TRUE(page->fmail.isChecked());
    EXPECT_FALSE(page->fcarrier.isVisible());
}

// The Max Chars look-up when the carrier box is left names its own step
// when it fails, and runs again once the handler returns.
TEST_P(RecipientPagesTest, LeavingTheCarrierBoxReportsItsOwnProcedure)
{
    bound(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"maxchars\") VALUES (?, ?, ?)"),
          {QStringLiteral("b-tap"), QStringLiteral("tap"), 160});
    start();
    auto* page = openAdd();
    ASSERT_NE(page, nullptr);
    page->fcarrier.setFocus();
    // 99 differs from the carrier's 160, so finding 160 at the end proves that the look-up really
    // ran and wrote the box.
    page->fmaxchars.setText(QStringLiteral("99"));
    // Renaming the table makes the next look-up fail. The reporter's callback gives the name back,
    // so the repeat after the handler finds the carrier again.
    rawExec(QStringLiteral("ALTER TABLE \"carriers\" RENAME TO \"carriers_away\""));
    RepairingReporter reporter(
        [this] { rawExec(QStringLiteral("ALTER TABLE \"carriers_away\" RENAME TO \"carriers\"")); });
    // Moving the focus away is what sets off the look-up; no key or click is needed.
    page->ffull_name.setFocus();
    // Comparing the whole list also shows that the failure was reported once and under no other
    // procedure.
    EXPECT_EQ(reporter.procedures, QStringList{QStringLiteral("Procedure: add_user fcarrier_change")});
    EXPECT_EQ(page->fmaxchars.text(), QStringLiteral("160"));
}

// Runs all cases on one open page, so each also shows that a refusal or a store before it leaves
// the page usable. The fixture's own "someone" is what SOMEONE collides with, so the duplicate
// check ignores case.
TEST_P(RecipientPagesTest, AddApplyChecksInTheirOrder)
{
    carrier(QStringLiteral("snsc"), QStringLiteral("sns"));
    carrier(QStringLiteral("webc"), QStringLiteral("pst"));
    start();
    auto* page = openAdd();
    ASSERT_NE(page, nullptr);
    // An empty key lets the page make one from the full name: "Night Desk (North), Bldg. 2" gives
    // night_desk_north_bldg_2, and "!!!" leaves nothing, hence Bad Recipient. The pairs mark
    // borders: ward_email is refused but ward_template is stored, and an sns carrier without an ID
    // is refused for Normal but taken for Ad-Hoc. An empty title means the case must be stored,
    // and keyAfter is then not looked at.
    const struct {
        QString full;
        QString key;
        const char* carrier;
        const char* type;
        QString title;  // "" stored
        QString keyAfter;
    } cases[] = {
        {QStringLiteral("Night Desk (North), Bldg. 2"), {}, "webc", "Normal", QStringLiteral("Bad Full Name"),
         QStringLiteral("night_desk_north_bldg_2")},
        {QStringLiteral("Bob"), QStringLiteral("bob's"), "webc", "Normal", QStringLiteral("Bad Recipient"),
         QStringLiteral("bob,s")},
        {QStringLiteral("Ward"), QStringLiteral("ward_email"), "webc", "Normal", QStringLiteral("Bad Recipient"),
         QStringLiteral("ward_email")},
        {QStringLiteral("Dots"), QStringLiteral(".."), "webc", "Normal", QStringLiteral("Bad Recipient"),
         QStringLiteral("..")},
        {QStringLiteral("!!!"), {}, "webc", "Normal", QStringLiteral("Bad Recipient"), {}},
        {QString(), QStringLiteral("x"), "webc", "Normal", QStringLiteral("No Full Name"), QStringLiteral("x")},
        {QStringLiteral("Someone"), QStringLiteral("SOMEONE"), "webc", "Normal", QStringLiteral("Duplicate Name"),
         QStringLiteral("SOMEONE")},
        {QStringLiteral("Sns"), QStringLiteral("sns1"), "snsc", "Normal", QStringLiteral("Missing Data"),
         QStringLiteral("sns1")},
        {QStringLiteral("Ward"), QStringLiteral("ward_template"), "webc", "Normal", {}, {}},
        {QStringLiteral("Adhoc"), QStringLiteral("adhoc1"), "snsc", "Ad-Hoc", {}, {}},
        {QStringLiteral("Zoë Ωmega 日本"), {}, "webc", "Normal", {}, {}},
        {QString(200, QLatin1Char('L')), QStringLiteral("long1"), "webc", "Normal", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.full.toStdString() + " / " + c.key.toStdString());
        // The fill after each stored one ends by clearing the page's changes.
        ASSERT_TRUE(waitFor([&] { return !page->tmrFillFailover.isActive(); }));
        page->lstType.setListIndex(page->lstType.findText(QLatin1String(c.type)));
        page->fcarrier.setListIndex(page->fcarrier.findText(QLatin1String(c.carrier)));
        page->fuser.setText(c.key);
        page->ffull_name.setText(c.full);
        if (!c.title.isEmpty())
            prompt->answer(c.title, ZlAnswer::OK);
        // Taken before the Apply, so the difference shows exactly one box for a refusal and none
        // for a store.
        const int boxes = int(prompt->boxes.size());
        page->ffull_name.setFocus();
        press(Qt::Key_Return);
        if (c.title.isEmpty()) {
            EXPECT_EQ(prompt->boxes.size(), boxes);
            // An emptied key box is the sign that the recipient was stored and the page made ready
            // for the next one.
            EXPECT_TRUE(page->fuser.text().isEmpty());
        } else {
            // This is an ASSERT because last() on the next line needs at least one box in the
            // list.
            ASSERT_EQ(prompt->boxes.size(), boxes + 1);
            EXPECT_EQ(prompt->boxes.last().title, c.title);
            // A refused key stays in the box for correction, though not always as typed: bob's
            // comes back as bob,s.
            EXPECT_EQ(page->fuser.text(), c.keyAfter);
            EXPECT_FALSE(mdlZLAdmin::ChangesMade);
        }
    }
    EXPECT_FALSE(userRow(QStringLiteral("ward_template")).isEmpty());
    EXPECT_EQ(userRow(QStringLiteral("adhoc1"))["ad_hoc"], QStringLiteral("1"));
    // Letters outside the key's alphabet drop out and spaces become underscores: "Zoë Ωmega 日本"
    // leaves zo, _, mega, _ and so zo_mega_. The full name itself is stored unchanged.
    EXPECT_EQ(userRow(QStringLiteral("zo_mega_"))["full_name"], QStringLiteral("Zoë Ωmega 日本"));
    // The full name of 200 letters is cut to 40 and stored without any box.
    EXPECT_EQ(userRow(QStringLiteral("long1"))["full_name"], QString(40, QLatin1Char('L')));
    EXPECT_TRUE(userRow(QStringLiteral("night_desk_north_bldg_2")).isEmpty());
    // Only the stored ones left audit rows.
    EXPECT_EQ(auditRows().filter(QStringLiteral("|Created|")).size(), 4);
    EXPECT_TRUE(prompt->drained());
}

// Sends one set of keys down four roads: typed on the page, the simplified file, the recipients
// file and the archive. The first two refuse the same keys, while the last two bring back whatever
// the table held. The prefixes "new-" and "old-" keep the rows of the different roads apart.
TEST_P(RecipientPagesTest, ThePageAndTheImportsTakeTheSameKeys)
{
    carrier(QStringLiteral("webc"), QStringLiteral("pst"));
    // Keys an older import let in, as a legacy database holds them.
    const auto text = [](const QString& letter) {
        return QStringLiteral("Illegal Characters in Recipient Name: \"") + letter + QLatin1Char('"');
    };
    // Each refusal names the first letter at fault, except for ward_email, where the ending is the
    // trouble and no single letter is. The emoji takes two UTF-16 units in a QString, so its case
    // checks that the message shows the whole character and not half of it.
    const struct {
        QString key;
        QString refusal;  // "" taken
    } keys[] = {{QStringLiteral("łukasz"), text(QStringLiteral("ł"))},
                {QStringLiteral("ops$team"), text(QStringLiteral("$"))},
                {QStringLiteral("bob's"), text(QStringLiteral("'"))},
                {QStringLiteral("a\U0001F600b"), text(QStringLiteral("\U0001F600"))},
                {QStringLiteral("ward_email"), QStringLiteral("Illegal Recipient Name")},
                {QStringLiteral("lukasz"), QString()}};
    // These rows go straight into the table, past the checks of the page, which is how keys that
    // the page refuses come to be stored at all.
    for (const auto& k : keys)
        bound(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"carrier\") VALUES (?, 'Old', 'webc')"),
              {QStringLiteral("old-") + k.key});
    const auto lastBox = [&] { return prompt->boxes.isEmpty() ? QString() : prompt->boxes.last().text; };
    start();
    auto* page = openAdd();
    ASSERT_NE(page, nullptr);
    for (const auto& k : keys) {
        SCOPED_TRACE(k.key.toStdString());
        ASSERT_TRUE(waitFor([&] { return !page->tmrFillFailover.isActive(); }));
        page->fcarrier.setListIndex(page->fcarrier.findText(QStringLiteral("webc")));
        page->fuser.setText(k.key);
        page->ffull_name.setText(QStringLiteral("Some One"));
        if (!k.refusal.isEmpty())
            prompt->answer(QStringLiteral("Bad Recipient"), ZlAnswer::OK);
        page->ffull_name.setFocus();
        press(Qt::Key_Return);
        if (!k.refusal.isEmpty()) {
            EXPECT_EQ(lastBox(), k.refusal);
        }
        // The key is in the table exactly when no refusal is expected, so a box that appeared
        // while the row was stored anyway would fail here.
        EXPECT_EQ(userRow(k.key).isEmpty(), !k.refusal.isEmpty());
    }

    // The simplified file: each key with "new-" in front.
    const QString simple = path(QStringLiteral("simple.csv"));
    QByteArray lines;
    // For lukasz this writes "new-lukasz","New","1","webc" and a CRLF. The keys go out as UTF-8
    // because some of them hold letters beyond ASCII.
    for (const auto& k : keys)
        lines += "\"new-" + k.key.toUtf8() + "\",\"New\",\"1\",\"webc\"\r\n";
    writeFile(simple, lines);
    prompt->file(simple);
    // The window opens inside import_users_simple, so the click on Apply has to be arranged before
    // that call.
    prompt->onWindow(QStringLiteral("frmOverwrite"), [](QWidget& w) {
        auto& d = static_cast<zladmin::frmOverwrite&>(w);
        QTest::mouseClick(&d.btnApply, Qt::LeftButton);
    });
    prompt->answer(QStringLiteral("Import Complete"), ZlAnswer::OK);
    zladmin::import_users_simple();
    // Of the six lines only new-lukasz passes; the prefix doesn't rescue the others, since the bad
    // letter or the _email ending is still in them.
    EXPECT_EQ(lastBox(), QStringLiteral("1 Recipient records imported"));

    // The recipients file, as the legacy database exports it, read back
    // into an empty table: every stored key comes back, those the page
    // would refuse typed too, and nothing the page and the simplified file
    // refused was ever stored.
    QString folder = path(QStringLiteral("exchange"));
    FixtureModes::Folder(folder);
    // The summary is shared text outside the test, so it is emptied before the export and import
    // whose result is checked.
    zladmin::ExchangeSummary.clear();
    zladmin::export_users(folder);
    // With the table empty, every row found afterwards must have come from the file.
    rawExec(QStringLiteral("DELETE FROM \"users\""));
    // Shared by both imports. The plain key and its "new-" form must exist only where no refusal
    // is expected, while the "old-" form must exist for every key.
    const auto everyStoredKey = [&] {
        for (const auto& k : keys) {
            SCOPED_TRACE(k.key.toStdString());
            for (const char* prefix : {"", "new-"})
                EXPECT_EQ(userRow(QLatin1String(prefix) + k.key).isEmpty(), !k.refusal.isEmpty()) << prefix;
            EXPECT_FALSE(userRow(QStringLiteral("old-") + k.key).isEmpty());
        }
    };
    zladmin::import_users(folder);
    everyStoredKey();
    // Nine is the six "old-" rows, lukasz, new-lukasz and the fixture's own "someone".
    EXPECT_TRUE(zladmin::ExchangeSummary.endsWith(QStringLiteral("\r\n9 Recipient records imported\r\n")))
        << zladmin::ExchangeSummary.toStdString();

    // The same file taken in as an archive, its stand-still looks on a
    // clock moved on by their wait.
    ASSERT_TRUE(QFile::rename(folder + QStringLiteral("/recipients.csv"), folder + QStringLiteral("/recipients20261219.csv")));
    // Emptied again, so the rows of the import before can't stand in for those of the archive.
    rawExec(QStringLiteral("DELETE FROM \"users\""));
    qint64 ahead = 0;
    // The first function tells the time and the second replaces the wait by adding its length to
    // ahead. A wait of 500 ms thus moves the clock on by 500 and returns at once.
    zladmin::ArchiveStillness().SetClock([&] { return QDateTime::currentMSecsSinceEpoch() + ahead; },
                                         [&](qint64 ms) { ahead += ms; });
    QString archive = folder + QLatin1Char('/');
    zladmin::ImportArchivedRecipients(archive);
    // The two functions refer to the local ahead, so they are taken out before the test returns.
    zladmin::ArchiveStillness().SetClock({}, {});
    everyStoredKey();
    EXPECT_TRUE(prompt->drained());
}

// Follows one recipient from the typed name to everything an Apply leaves behind, then tries a key
// whose tree node is already taken.
TEST_P(RecipientPagesTest, AddApplyStoresRowMailboxNodeAndWebList)
{
    switchesOn();
    carrier(QStringLiteral("mail.sink-1"), QStringLiteral("eml"));
    probeMailboxOrder();
    start();
    auto* page = openAdd();
    ASSERT_NE(page, nullptr);
    type(page->ffull_name, QStringLiteral("Pat O'Neil"));
    press(Qt::Key_Tab);
    // Leaving the name box makes the key: lower case, the space as an underscore and the
    // apostrophe dropped. The stored full name keeps its apostrophe.
    EXPECT_EQ(page->fuser.text(), QStringLiteral("pat_oneil"));
    type(page->fEmailTo, QStringLiteral("pat@example.test"));
    press(Qt::Key_Tab);
    // For a mail carrier the address also becomes the ID when its box is left, which is why the
    // row holds it twice.
    EXPECT_EQ(page->fid.text(), QStringLiteral("pat@example.test"));
    page->fEmailTo.setFocus();
    press(Qt::Key_Return);
    const auto row = userRow(QStringLiteral("pat_oneil"));
    ASSERT_FALSE(row.isEmpty());
    EXPECT_EQ(row["full_name"], QStringLiteral("Pat O'Neil"));
    EXPECT_EQ(row["id"], QStringLiteral("pat@example.test"));
    EXPECT_EQ(row["emailto"], QStringLiteral("pat@example.test"));
    EXPECT_EQ(row["carrier"], QStringLiteral("mail.sink-1"));
    // Reads as mail on, web on and hold off.
    EXPECT_EQ(row["mail_service"] + row["web_service"] + row["hold"], QStringLiteral("110"));
    EXPECT_EQ(row["priority"], QStringLiteral("100"));
    // The hold hours are stored even though hold is off. contains() leaves room for whatever date
    // or format surrounds the time.
    EXPECT_TRUE(row["hold_start"].contains(QStringLiteral("22:00:00")));
    EXPECT_TRUE(row["hold_stop"].contains(QStringLiteral("08:00:00")));
    EXPECT_EQ(row["creator"], mdlZLAdmin::LoginAlias);
    EXPECT_EQ(mailboxes(QStringLiteral("pat_oneil")), 1);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT n FROM mailbox_probe")), QStringLiteral("1"));
    // The web-form list holds one key per line, each ended by CRLF.
    EXPECT_EQ(readFile(cgi() + QStringLiteral("formdock.usr")), QByteArray("pat_oneil\r\n"));
    const QString node = QStringLiteral("recipient_pat_oneil");
    EXPECT_EQ(form->tree.Tag(node), QStringLiteral("Pat O'Neil"));
    // The new node is also selected, while the add page stays usable for the next recipient, as
    // the clash below relies on.
    EXPECT_EQ(form->tree.SelectedItem(), node);
    EXPECT_EQ(childTexts(node).size(), 6);
    EXPECT_FALSE(page->Command1.isEnabled());
    EXPECT_EQ(page->lstFailover.Text(), QStringLiteral("(none)"));

    // A key whose node clashes with another's child: refused, no row.
    ASSERT_TRUE(waitFor([&] { return !page->tmrFillFailover.isActive(); }));
    // The recipient's node would be recipient_pat_oneil_template, which is already the template
    // child of pat_oneil. The user row must not remain, yet the audit row for its creation does.
    prompt->answer(QStringLiteral("Invalid Recipient"), ZlAnswer::OK);
    type(page->ffull_name, QStringLiteral("Clash"));
    page->fuser.setText(QStringLiteral("pat_oneil_template"));
    page->fEmailTo.setText(QStringLiteral("c@example.test"));
    press(Qt::Key_Return);
    EXPECT_TRUE(userRow(QStringLiteral("pat_oneil_template")).isEmpty());
    EXPECT_EQ(auditRows().filter(QStringLiteral("pat_oneil_template|Created")).size(), 1);
    EXPECT_TRUE(prompt->drained());
}

// A new recipient whose key another recipient's mailbox already carries as
// its name gets no mailbox row of its own: mail to the name stays with its
// one owner, and the mail page asks the new recipient for another name.
TEST_P(RecipientPagesTest, AddGivesNoMailboxUnderANameAnotherRecipientHolds)
{
    switchesOn();
    carrier(QStringLiteral("mail.sink-1"), QStringLiteral("eml"));
    user(QStringLiteral("aaron"), 'r');
    // The name is held in capitals while the new key is pat, so the comparison must ignore case to
    // find the clash.
    bound(QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"local_mailbox\", \"password\", "
                         "\"server\", \"remove\", \"domain_mailbox\", \"uidl\") VALUES ('aaron', 'PAT', FALSE, '', '', "
                         "FALSE, '', '')"),
          {});
    start();
    auto* page = openAdd();
    ASSERT_NE(page, nullptr);
    type(page->ffull_name, QStringLiteral("Pat"));
    press(Qt::Key_Tab);
    EXPECT_EQ(page->fuser.text(), QStringLiteral("pat"));
    type(page->fEmailTo, QStringLiteral("pat@example.test"));
    page->fEmailTo.setFocus();
    press(Qt::Key_Return);
    ASSERT_FALSE(userRow(QStringLiteral("pat")).isEmpty());
    // The recipient itself is stored; only its mailbox is left out.
    EXPECT_EQ(mailboxes(QStringLiteral("pat")), 0);
    EXPECT_EQ(mailboxes(QStringLiteral("aaron")), 1);
    EXPECT_TRUE(prompt->drained());
}

// A key where a folder the home's rule refuses stands (here one its group
// may write) gets no mailbox row on the roads that give a key its mailbox:
// the Add page, RovErid ticked on the recipient's page and the simplified
// recipients file; each adds the recipient and passes the key over with
// the folder's line in the program's log, as Enable For Everyone does.
TEST_P(RecipientPagesTest, AKeyWhereARefusedFolderStandsGetsNoMailboxWithItsLine)
{
    switchesOn();
    carrier(QStringLiteral("mail.sink-1"), QStringLiteral("eml"));
    // quinn starts with mail_service off, so one click on the edit page ticks it.
    bound(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"carrier\", \"id\", \"emailto\", "
                         "\"mail_service\") VALUES ('quinn', 'Quinn', 'mail.sink-1', 'q@example.test', "
                         "'q@example.test', FALSE)"),
          {});
    QStringList expected;
    // There is one key for each road, in the order in which the roads are taken below. The last
    // comparison is of whole lists, so this order has to match.
    for (const char* k : {"pat", "quinn", "sim"}) {
        const QString folder = dbDir() + QStringLiteral("MailBoxes/") + QLatin1String(k);
        ASSERT_TRUE(FixtureModes::Folder(folder));
        // The mode is set explicitly after the folder is made: 0775 adds the group's write bit
        // that the rule refuses.
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0775), 0);
        // The reason is asked of OwnFolder itself, so the test fixes the line's opening and key
        // without repeating the rule's wording.
        expected << QStringLiteral("No mailbox made for \"%1\": ").arg(QLatin1String(k)) +
                        OwnFolder(folder + QLatin1Char('/')).RefusalLine();
    }
    start();
    // Created before the first Apply, so the lines of all three roads fall within its life.
    const HeldLog log;
    auto* add = openAdd();
    ASSERT_NE(add, nullptr);
    type(add->ffull_name, QStringLiteral("Pat"));
    press(Qt::Key_Tab);
    ASSERT_EQ(add->fuser.text(), QStringLiteral("pat"));
    type(add->fEmailTo, QStringLiteral("pat@example.test"));
    add->fEmailTo.setFocus();
    press(Qt::Key_Return);
    ASSERT_FALSE(userRow(QStringLiteral("pat")).isEmpty());

    auto* edit = openEdit(QStringLiteral("quinn"));
    ASSERT_NE(edit, nullptr);
    // click() toggles, so the box has to start unticked for the click to turn the service on.
    ASSERT_FALSE(edit->fmail.isChecked());
    edit->fmail.click();
    edit->ffull_name.setFocus();
    press(Qt::Key_Return);
    // The service is stored as on even though no mailbox could be made for the key.
    EXPECT_EQ(userRow(QStringLiteral("quinn")).value(QStringLiteral("mail_service")), QStringLiteral("1"));

    const QString simple = path(QStringLiteral("simple.csv"));
    writeFile(simple, "\"sim\",\"Sim\",\"sim@example.test\",\"mail.sink-1\"\r\n");
    prompt->file(simple);
    prompt->onWindow(QStringLiteral("frmOverwrite"), [](QWidget& w) {
        QTest::mouseClick(&static_cast<zladmin::frmOverwrite&>(w).btnApply, Qt::LeftButton);
    });
    prompt->answer(QStringLiteral("Import Complete"), ZlAnswer::OK);
    zladmin::import_users_simple();
    ASSERT_FALSE(userRow(QStringLiteral("sim")).isEmpty());

    for (const char* k : {"pat", "quinn", "sim"})
        EXPECT_EQ(mailboxes(QLatin1String(k)), 0) << k;
    EXPECT_EQ(log.Lines(QStringLiteral("No mailbox made for")), expected);
    EXPECT_TRUE(prompt->drained());
}

// The list takes recipients and groups but not board, which is of kind 'd'. The order ignores
// case: by character code Zed would come before alpha, here it comes last.
TEST_P(RecipientPagesTest, FailoverFillListsRecipientsAndGroupsSorted)
{
    carrier(QStringLiteral("t"), QStringLiteral("tap"));
    user(QStringLiteral("Zed"), 'r');
    user(QStringLiteral("alpha"), 'r');
    user(QStringLiteral("night"), 'g');
    user(QStringLiteral("board"), 'd');
    // No user is called vanished. The edit page must still show the stored name and not fall back
    // to another entry.
    bound(QStringLiteral("UPDATE \"users\" SET \"failover\" = 'vanished' WHERE \"user\" = 'alpha'"), {});
    start();
    auto* add = openAdd();
    ASSERT_NE(add, nullptr);
    QStringList entries;
    for (int i = 0; i < add->lstFailover.ListCount(); ++i)
        entries << add->lstFailover.List(i);
    EXPECT_EQ(entries, (QStringList{QStringLiteral("(none)"), QStringLiteral("alpha"), QStringLiteral("night"),
                                    QStringLiteral("someone"), QStringLiteral("Zed")}));
    EXPECT_TRUE(form->isEnabled());
    auto* edit = openEdit(QStringLiteral("alpha"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->lstFailover.Text(), QStringLiteral("vanished"));
    // A recipient is not offered as its own failover.
    EXPECT_EQ(edit->lstFailover.findText(QStringLiteral("alpha")), -1);
    EXPECT_FALSE(edit->Command1.isEnabled());
    screenshot(edit, QStringLiteral("edit_user"));
}

// Unticks both services, applies, ticks them again and applies once more, comparing rows and real
// files after each step.
TEST_P(RecipientPagesTest, EditApplyKeepsMailboxAndWebFilesInStep)
{
    switchesOn();
    carrier(QStringLiteral("t"), QStringLiteral("tap"));
    bound(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"carrier\", \"id\", \"mail_service\", "
                         "\"web_service\") VALUES ('pat', 'Pat', 't', '555', TRUE, TRUE)"),
          {});
    // An empty server marks the local mailbox; the second row is a remote one. Unticking removes
    // both, and ticking again brings back only the local one, so the counts go 2, 0, 1.
    bound(QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"server\") VALUES ('pat', 'pat', ''), "
                         "('pat', 'remote', 'pop.example.test')"),
          {});
    const QString box = dbDir() + QStringLiteral("MailBoxes/pat/");
    writeFile(box + QStringLiteral("1.eml"), "mail");
    writeFile(box + QStringLiteral("keep/2.eml"), "sub");
    writeFile(dbDir() + QStringLiteral("outside.eml"), "outside");
    // The link stands in the mailbox but points outside it. Emptying the mailbox must not touch
    // the target, whose content is checked afterwards.
    QFile::link(dbDir() + QStringLiteral("outside.eml"), box + QStringLiteral("link.eml"));
    // The two pages differ in content so that it shows which one survives: the text of index.htm
    // ends up in "disabled", and on ticking again in both files.
    writeFile(web() + QStringLiteral("pat/default.htm"), "page");
    writeFile(web() + QStringLiteral("pat/index.htm"), "index");
    start();
    auto* page = openEdit(QStringLiteral("pat"));
    ASSERT_NE(page, nullptr);
    // Both services are stored as on, so these clicks turn them off.
    page->fmail.click();
    page->fweb.click();
    page->ffull_name.setFocus();
    press(Qt::Key_Return);
    EXPECT_EQ(mailboxes(QStringLiteral("pat")), 0);
    EXPECT_FALSE(QFile::exists(box + QStringLiteral("1.eml")));
    // Only the mail files directly in the mailbox go; the subfolder and its contents stay.
    EXPECT_TRUE(QFile::exists(box + QStringLiteral("keep/2.eml")));
    EXPECT_EQ(readFile(dbDir() + QStringLiteral("outside.eml")), QByteArray("outside"));
    EXPECT_EQ(readFile(web() + QStringLiteral("pat/disabled")), QByteArray("index"));
    EXPECT_FALSE(QFile::exists(web() + QStringLiteral("pat/default.htm")));
    // The list file is still there but empty, since pat was its only entry.
    EXPECT_EQ(readFile(cgi() + QStringLiteral("formdock.usr")), QByteArray());
    // Ticked again: the local mailbox row and the page come back.
    page->fmail.click();
    page->fweb.click();
    page->ffull_name.setFocus();
    press(Qt::Key_Return);
    EXPECT_EQ(mailboxes(QStringLiteral("pat")), 1);
    EXPECT_EQ(readFile(web() + QStringLiteral("pat/default.htm")), QByteArray("index"));
    EXPECT_EQ(readFile(web() + QStringLiteral("pat/index.htm")), QByteArray("index"));
    EXPECT_EQ(readFile(cgi() + QStringLiteral("formdock.usr")), QByteArray("pat\r\n"));
    EXPECT_EQ(auditRows().filter(QStringLiteral("Recipient:pat/Settings|Modified")).size(), 2);
}

// Takes two refusals and one accepted change of type on the same open page, so the stored row has
// to outlast the refusals.
TEST_P(RecipientPagesTest, EditApplyByTypeAndRefusals)
{
    carrier(QStringLiteral("w"), QStringLiteral("pst"));
    bound(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"carrier\", \"id\", \"emailto\", "
                         "\"ascii_service\", \"failover\") VALUES ('pat', 'Pat', 'w', '555', 'p@x', TRUE, 'someone')"),
          {});
    start();
    auto* page = openEdit(QStringLiteral("pat"));
    ASSERT_NE(page, nullptr);
    // The edit page wants an ID for a post carrier.
    page->fid.setFocus();
    page->fid.selectAll();
    press(Qt::Key_Delete);
    prompt->answer(QStringLiteral("Missing Data"), ZlAnswer::OK);
    press(Qt::Key_Return);
    // The refused Apply left the old ID in place. The add page differs: there a recipient on a pst
    // carrier is stored without an ID.
    EXPECT_EQ(userRow(QStringLiteral("pat"))["id"], QStringLiteral("555"));
    type(page->ffull_name, QStringLiteral("Pat (x)"));
    prompt->answer(QStringLiteral("Invalid Entry"), ZlAnswer::OK);
    press(Qt::Key_Return);
    // Both refused Applies left a Modified audit row, unlike refusals on the add page, which leave
    // no Created row.
    EXPECT_EQ(auditRows().filter(QStringLiteral("Recipient:pat/Settings|Modified")).size(), 2);
    // Email-Only: every service false, no carrier, address or failover.
    type(page->ffull_name, QStringLiteral("Pat"));
    page->lstType.setListIndex(page->lstType.findText(QStringLiteral("Email-Only")));
    press(Qt::Key_Return);
    auto row = userRow(QStringLiteral("pat"));
    // Reads as Email-Only on, and the ascii and mail services off.
    EXPECT_EQ(row["email_only"] + row["ascii_service"] + row["mail_service"], QStringLiteral("100"));
    // Joining the four fields checks at once that each is empty, among them the failover that was
    // "someone" before.
    EXPECT_EQ(row["carrier"] + row["id"] + row["emailto"] + row["failover"], QString());
    EXPECT_EQ(row["maxchars"], QStringLiteral("6000"));
    EXPECT_EQ(form->tree.Tag(QStringLiteral("recipient_pat")), QStringLiteral("Pat"));
    EXPECT_TRUE(prompt->drained());
}

// Covers both moments at which a row can vanish: before the page opens and while it is open. Both
// users exist at start(), so the tree has nodes for them that outlive their rows.
TEST_P(RecipientPagesTest, RecipientGoneOnOpeningOrBeforeApply)
{
    user(QStringLiteral("gone"), 'r');
    user(QStringLiteral("later"), 'r');
    start();
    rawExec(QStringLiteral("DELETE FROM \"users\" WHERE \"user\" = 'gone'"));
    prompt->answer(QStringLiteral("Recipient Deleted"), ZlAnswer::OK);
    // Uses openNode directly, because openEdit would wait on a page that isn't going to stay.
    openNode(QStringLiteral("recipient_gone_settings"));
    ASSERT_TRUE(waitFor([&] { return !form->tree.Exists(QStringLiteral("recipient_gone")); }));
    ASSERT_TRUE(waitFor([&] { return mdlZLAdmin::CurrentPanelName == mdlZLAdmin::about_form_name; }));
    auto* page = openEdit(QStringLiteral("later"));
    ASSERT_NE(page, nullptr);
    rawExec(QStringLiteral("DELETE FROM \"users\" WHERE \"user\" = 'later'"));
    // Counted just before the Apply, so the later comparison shows that an Apply on a vanished row
    // writes no audit entry.
    const int audits = int(auditRows().size());
    type(page->ffull_name, QStringLiteral("Later"));
    prompt->answer(QStringLiteral("Recipient Deleted"), ZlAnswer::OK);
    press(Qt::Key_Return);
    EXPECT_FALSE(form->tree.Exists(QStringLiteral("recipient_later")));
    EXPECT_EQ(int(auditRows().size()), audits);
    EXPECT_TRUE(prompt->drained());
}

// Supplies the database engines as parameters to the TEST_P bodies above; without an instantiation
// none of them would run.
ZL_DB_ENGINES(RecipientPagesTest);

}  // namespace
