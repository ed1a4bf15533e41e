// The recipient mail page and the alias dialogs on both engines, opened
// through the tree: the local mailbox row, the POP3 login file checked by the
// mail server's own login code, hostile and taken names refused with nothing
// outside MailBoxes/ touched, a rename that keeps the messages, the aliases'
// files, names and passwords the files' code page cannot hold refused with
// nothing written, and the page closing itself for an object without mail.
#include "admin/PanelFixture.h"

#include "admin/interfaces/AliasDialogs.h"
#include "admin/interfaces/frmAddPOPDomainMail.h"
#include "admin/interfaces/frmAddPOPMail.h"
#include "admin/interfaces/frmAliases.h"
#include "admin/interfaces/frmEditMail.h"
#include "admin/interfaces/frmPOPMail.h"
#include "servers/mail/MailServerState.h"
#include "servers/mail/MailSettings.h"
#include "servers/mail/Mailboxes.h"
#include "servers/mail/PopCollection.h"
#include "shared/files/MailboxFolders.h"
#include "shared/text/mdlZLCommonScramble.h"
#include "support/Chattr.h"
#include "support/FixtureModes.h"

#include <QApplication>
#include <QDirIterator>
#include <QPointer>
#include <QFileInfo>
#include <QSqlRecord>

#include <chrono>
#include <functional>
#include <future>

namespace {

using namespace mdlZLAdmin;
using zladmin::frmAddPOPDomainMail;
using zladmin::frmAddPOPMail;
using zladmin::frmAliases;
using zladmin::frmEditMail;
using zladmin::frmPOPMail;
using zladmin::MainWindow;

// Every test starts with the recipients anna, bert and quiet and the group team. Only bert has a
// mailboxes row, so any row found for anna or team was written by the test itself. The helpers
// read the results back from three sides: the queue the mail server would build, paths under
// MailBoxes/, and a listing of all files.
class MailPages : public PanelFixture {
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function. Without this check
        // the inserts below would run against a database that may not be there.
        if (HasFatalFailure())
            return;
        user(QStringLiteral("anna"), 'r');
        user(QStringLiteral("bert"), 'r');
        user(QStringLiteral("team"), 'g');
        user(QStringLiteral("quiet"), 'r');
        // The users must exist before this UPDATE, since it changes only rows already there. quiet
        // is left out on purpose: its page has to refuse to open for want of the mail service.
        rawExec(QStringLiteral("UPDATE \"users\" SET \"mail_service\" = TRUE WHERE \"user\" <> 'quiet'"));
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"roverid_enabled\" = TRUE"));
        // bert gets a mailbox name but no POP access and no folder, which is enough to make the
        // name taken for others. With its blank server the row stays out of collected(), so tests
        // may expect an empty queue although it exists.
        bound(
            QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"local_mailbox\", \"password\", "
                           "\"server\", \"remove\", \"domain_mailbox\", \"uidl\") VALUES (?, ?, ?, '', '', ?, '', '')"),
            {QStringLiteral("bert"), QStringLiteral("bert"), false, false});
        start();
    }
    // Hides the fixture's reopen, so every test here gets the activation step first. The call
    // below must stay qualified: without PanelFixture:: it would call this template again without
    // end.
    template <class Page>
    Page* reopen(const QString& path)
    {
        // A modeless dialog closed last: the main window is the active one again.
        MainWindow()->activateWindow();
        // Lets the activation be delivered before the page opens, because the key presses the
        // tests send go to whichever widget has the focus.
        QCoreApplication::processEvents();
        return PanelFixture::reopen<Page>(path);
    }
    // The accounts the mail server's next collection pass queues.
    QStringList collected()
    {
        MailSettings settings;
        settings.POP_Collection_Port = 110;
        PopCollection::CollectionPasses passes;
        // The queue is built by the mail server's own code from the tables the pages wrote. A test
        // therefore compares what would really be collected, not just what the columns hold.
        passes.POPQueue(*AdminDb, settings, QDateTime::currentDateTime());
        QStringList accounts;
        for (std::size_t i = 0; i < passes.Waiting(); ++i) {
            // One line per account: owner, account, server, clear password, remove flag, seen ids.
            // For example "anna|kept|pop.example.test|k|0|u1,u2" is anna's account with password
            // "k", mail left on the server and two messages already seen. A domain mailbox shows
            // "(domain)" as its owner.
            const TPOPMailbox& box = passes.WaitingAt(i);
            accounts << QStringLiteral("%1|%2|%3|%4|%5|%6")
                            .arg(box.IsDomainMailbox ? QStringLiteral("(domain)") : box.Owner, box.Account, box.Server,
                                 mdlZLCommon::Unscramble(box.Password))
                            .arg(int(box.RemoveFromServer))
                            .arg(box.SeenUidls.join(QLatin1Char(',')));
        }
        // Sorted so that the expected lists do not depend on the order in which the server queues
        // the accounts.
        accounts.sort();
        return accounts;
    }
    // The relative path is appended as it is, so it must not start with a slash. Without an
    // argument the result is the MailBoxes folder itself, the form the Mailboxes functions take.
    QString boxes(const QString& rel = QString()) const { return MailboxFolders::BoxesDir() + rel; }
    // Everything under the database folder's parent, as relative paths.
    QStringList everything() const
    {
        // Starting above the database folder lets a name such as "../x" show up if it were ever
        // written. Only paths are listed, not contents, so a file rewritten in place needs a check
        // of its own.
        QStringList all;
        QDirIterator it(path(QString()), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            all << it.next();
        // QDirIterator promises no order; unsorted, two listings of the same tree could compare as
        // different.
        all.sort();
        return all;
    }
};

// Gives anna POP access through the page, proves the login with the server's own check, then takes
// the access away again. The second half depends on the folder the first half left.
TEST_P(MailPages, PopAccessWritesTheLoginTheServerChecks)
{
    frmEditMail* page = open<frmEditMail>(QStringLiteral("Recipients\\anna\\Email"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->fmailbox.text(), QStringLiteral("anna"));
    EXPECT_FALSE(page->fPOPAccess.isChecked());
    EXPECT_FALSE(page->btnApply.isEnabled());
    screenshot(MainWindow(), QStringLiteral("frmEditMail"));
    // Leaving the box with Tab trims the name and puts it in lower case. Enter pressed inside the
    // box only trims, as the test with "Bert " shows further down.
    retype(page->fmailbox, QStringLiteral("  Anna.Box "));
    pressKey(Qt::Key_Tab);
    EXPECT_EQ(page->fmailbox.text(), QStringLiteral("anna.box"));
    page->fPOPAccess.click();
    // A hundred characters are typed and eighty stay, which is the most the password box takes.
    retype(page->fPOPPassword, QString(100, QLatin1Char('p')));
    EXPECT_EQ(page->fPOPPassword.text().size(), 80);
    // The quote would break SQL made by joining text, and the percent sign a format string. Both
    // must come back unchanged from the login file and from the reopened page.
    retype(page->fPOPPassword, QStringLiteral("it's 100%"));
    retype(page->fforward, QStringLiteral(" copy@example.test "));
    // A lock file already stands in the mailbox folder when the page is applied, and the login
    // check further down must still answer OK.
    FixtureModes::Folder(boxes(QStringLiteral("anna.box")));
    QFile lock(boxes(QStringLiteral("anna.box/lock")));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.close();
    // Enter in the forward box applies the page, so Apply is not clicked here. The blanks around
    // the address are gone in the stored value.
    pressKey(Qt::Key_Return);
    // The columns are joined with "|" and a boolean shows as 1 or 0. "anna.box|1||0|" thus reads:
    // the name, local mailbox on, no server, nothing removed, no ids.
    EXPECT_EQ(rows(QStringLiteral("SELECT \"mailuser\", \"local_mailbox\", \"server\", \"remove\", \"uidl\" FROM "
                                  "\"mailboxes\" WHERE \"zluser\" = 'anna'")),
              QStringList{QStringLiteral("anna.box|1||0|")});
    EXPECT_EQ(rows(QStringLiteral("SELECT \"forward\" FROM \"users\" WHERE \"user\" = 'anna'")),
              QStringList{QStringLiteral("copy@example.test")});
    EXPECT_EQ(Mailboxes::CheckMailboxLogin(boxes(), QStringLiteral("anna.box"), QStringLiteral("it's 100%")),
              QStringLiteral("OK"));
    // Goes with the login check above: the mailbox is unlocked again before the page works on its
    // folder a second time.
    Mailboxes::UnlockMailbox(boxes(), QStringLiteral("anna.box"));
    EXPECT_EQ(auditRows().last(), QStringLiteral("Recipient:anna/Email|Modified|"));
    // "100%" is part of the password, and no audit row, not only the last one, may contain it.
    EXPECT_FALSE(auditRows().join(QLatin1Char(' ')).contains(QStringLiteral("100%")));

    // Unchecked: the folder and its alias folders go, the row stays.
    MailboxFolders::WriteAliases(QStringLiteral("anna.box"), {QStringLiteral("sales")});
    // An alias has two halves: the list kept in the mailbox's folder and a folder of the alias's
    // own whose file names the mailbox. Both are written here, because the page must clear both
    // when POP access goes.
    MailboxFolders::WriteAlias(QStringLiteral("sales"), QStringLiteral("anna.box"));
    page = reopen<frmEditMail>(QStringLiteral("Recipients\\anna\\Email"));
    // The page shows the password in clear when it is opened again, so what is stored must be
    // reversible and not a hash.
    EXPECT_EQ(page->fPOPPassword.text(), QStringLiteral("it's 100%"));
    page->fPOPAccess.click();
    QTest::mouseClick(&page->btnApply, Qt::LeftButton);
    EXPECT_FALSE(QFileInfo::exists(boxes(QStringLiteral("anna.box"))));
    EXPECT_FALSE(QFileInfo::exists(boxes(QStringLiteral("sales"))));
    EXPECT_EQ(rows(QStringLiteral("SELECT \"local_mailbox\" FROM \"mailboxes\" WHERE \"zluser\" = 'anna'")),
              QStringList{"0"});
    EXPECT_TRUE(prompt->drained());
}

// Each name is tried on a freshly opened page, and a single listing taken before the loop is
// compared after it. A stray file from any of the cases would show there.
TEST_P(MailPages, HostileAndTakenNamesAreRefusedAndTouchNothing)
{
    // A mailbox of someone else, its alias, and names that are no folder name.
    MailboxFolders::WriteAliases(QStringLiteral("bert"), {QStringLiteral("bert-alias")});
    MailboxFolders::WriteAlias(QStringLiteral("bert-alias"), QStringLiteral("bert"));
    const QStringList before = everything();
    struct Case {
        const char* name;
        const char* title;
    };
    // Two refusals are told apart. A name that cannot be one folder below MailBoxes/, including
    // the empty one, is invalid; one that is in use is a duplicate. "BERT" shows that case does
    // not count when comparing, and "bert-alias" that an alias takes a name just as a mailbox
    // does.
    const Case cases[] = {
        {"../x", "Invalid Mailbox"},         {"a/b", "Invalid Mailbox"},    {"", "Invalid Mailbox"},
        {"..", "Invalid Mailbox"},           {"bert", "Duplicate Mailbox"}, {"BERT", "Duplicate Mailbox"},
        {"bert-alias", "Duplicate Mailbox"}, {"x\\y", "Invalid Mailbox"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frmEditMail* page = reopen<frmEditMail>(QStringLiteral("Recipients\\anna\\Email"));
        ASSERT_NE(page, nullptr);
        retype(page->fmailbox, QLatin1String(c.name));
        page->fPOPAccess.setChecked(true);
        prompt->answer(QLatin1String(c.title), ZlAnswer::OK);
        QTest::mouseClick(&page->btnApply, Qt::LeftButton);
        // anna started without a row, so one that is found here would have been written by the
        // refused Apply.
        EXPECT_TRUE(rows(QStringLiteral("SELECT \"mailuser\" FROM \"mailboxes\" WHERE \"zluser\" = 'anna'")).isEmpty());
        // After an invalid name the typed text is still an unsaved change, so leaving the page
        // asks about it. The answer is used in the next round, when the page is reopened. After a
        // duplicate no question is expected and none may be queued.
        if (QLatin1String(c.title) == QLatin1String("Invalid Mailbox"))
            prompt->answer(QStringLiteral("Changes Not Saved"), ZlAnswer::No);
    }
    // Leaves the page of the last case, whose name was invalid. Its "Changes Not Saved" question
    // comes up here and uses the remaining answer before the files are compared.
    open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
    EXPECT_EQ(everything(), before);
    // The own name and a case change pass.
    frmEditMail* page = reopen<frmEditMail>(QStringLiteral("Recipients\\bert\\Email"));
    // Enter while in the box: trimmed, the letter case kept.
    retype(page->fmailbox, QStringLiteral("Bert "));
    // "Bert" equals bert's own stored name apart from case. The duplicate check must leave the
    // object's own mailbox out, or this would be refused like "BERT" was for anna.
    pressKey(Qt::Key_Return);
    EXPECT_EQ(rows(QStringLiteral("SELECT \"mailuser\" FROM \"mailboxes\" WHERE \"zluser\" = 'bert'")),
              QStringList{"Bert"});
    EXPECT_TRUE(prompt->drained());
}

// Goes through four places where text meets the files' code page: a POP password, an alias for a
// mailbox name the files cannot hold, an alias that cannot be held itself, and a rename of a
// mailbox that has aliases. After each refusal, files, rows or audit are compared with a state
// taken just before.
TEST_P(MailPages, NamesAndPasswordsTheFilesCannotHoldAreRefusedWithNothingWritten)
{
    // The test keyboard types ASCII alone: letters beyond it are pasted.
    const auto paste = [](QLineEdit& box, const QString& text) {
        // Emptying the box through retype also puts the focus in it, so the text lands there and a
        // following Enter is sent to the same box.
        retype(box, QString());
        box.insert(text);
    };
    // Gives the text of the last message box only if its title is the expected one. With no box,
    // or a different one, the result is empty and the comparison fails instead of matching an
    // unrelated text.
    const auto shown = [&](const char* title) {
        return prompt->boxes.isEmpty() || prompt->boxes.last().title != QLatin1String(title) ? QString()
                                                                                               : prompt->boxes.last().text;
    };
    const auto mailboxRows = [&] {
        return rows(QStringLiteral("SELECT \"zluser\", \"mailuser\" FROM \"mailboxes\" ORDER BY \"zluser\""));
    };
    // These three are the state before any refusal. They hold only until the mailbox "Łukasz" is
    // applied, after which new listings are taken.
    const QStringList before = everything();
    const QStringList rowsBefore = mailboxRows();
    const qsizetype auditBefore = auditRows().size();

    // A POP password the scramble would keep with "?" for its letters.
    frmEditMail* page = reopen<frmEditMail>(QStringLiteral("Recipients\\anna\\Email"));
    ASSERT_NE(page, nullptr);
    page->fPOPAccess.click();
    paste(page->fPOPPassword, QStringLiteral("Łódź-1"));
    prompt->answer(QStringLiteral("Invalid Password"), ZlAnswer::OK);
    QTest::mouseClick(&page->btnApply, Qt::LeftButton);
    // Of "Łódź-1" only Ł and ź are named: ó is a letter of Windows-1252, and the rest is ASCII.
    // The letters appear in the order they have in the password.
    EXPECT_EQ(shown("Invalid Password"), QStringLiteral("The POP password may use only the letters of Windows-1252 "
                                                        "(Western European); it cannot hold: Łź"));
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(mailboxRows(), rowsBefore);
    EXPECT_EQ(auditRows().size(), auditBefore);

    // The mailbox "Łukasz" itself is a folder name like any other; aliases,
    // whose files would name it "?ukasz", it cannot have.
    paste(page->fPOPPassword, QStringLiteral("pw"));
    // The page was not reopened after the refusal. POP access is still ticked and only the
    // password was replaced, so this Apply stores a complete mailbox.
    paste(page->fmailbox, QStringLiteral("Łukasz"));
    pressKey(Qt::Key_Return);
    ASSERT_TRUE(QFileInfo(boxes(QStringLiteral("łukasz/password"))).isFile());
    const QStringList withLukasz = everything();
    // The handler has to be queued before the click that opens the window, since it runs while
    // that click is still being handled. The same order holds for each onWindow in these tests.
    prompt->onWindow(QStringLiteral("frmAliases"), [&](QWidget& w) {
        auto& d = static_cast<frmAliases&>(w);
        // The name as shown once the focus left it, in lower case.
        ASSERT_TRUE(MailboxFolders::SameName(d.Mailbox(), QStringLiteral("Łukasz")));
        // The last argument of AddAlias is the title of the refusal to expect; without it the
        // alias is expected to be taken. "sales" itself could be stored here: it is the name of
        // the mailbox that stands in the way.
        AddAlias(*prompt, d, QStringLiteral("sales"), "Invalid Mailbox");
        EXPECT_EQ(shown("Invalid Mailbox"),
                  QStringLiteral("Aliases can be kept only for a mailbox named in the letters of Windows-1252 (Western "
                                 "European); this mailbox name cannot hold: ") +
                      d.Mailbox().left(1));
        // Nothing made it into the list, so applying the dialog must leave the files as they were,
        // which the listing after it checks.
        QTest::mouseClick(&d.btnApply, Qt::LeftButton);
    });
    QTest::mouseClick(&page->btnAliases, Qt::LeftButton);
    EXPECT_EQ(everything(), withLukasz);

    // An alias "łódź", for a mailbox whose name the files hold.
    if (page->fmailbox.text() != QStringLiteral("Łukasz"))
        prompt->answer(QStringLiteral("Changes Not Saved"), ZlAnswer::No);
    // The click on the aliases button may have moved the focus and changed the name to lower case,
    // which makes it an unsaved change. Only then does leaving the page ask, so the answer above
    // is queued only in that case.
    page = reopen<frmEditMail>(QStringLiteral("Recipients\\bert\\Email"));
    ASSERT_NE(page, nullptr);
    // bert's row had no POP access. It is switched on and applied first, so that the mailbox has
    // its folder before an alias is added.
    page->fPOPAccess.click();
    retype(page->fPOPPassword, QStringLiteral("pw"));
    QTest::mouseClick(&page->btnApply, Qt::LeftButton);
    prompt->onWindow(QStringLiteral("frmAliases"), [&](QWidget& w) {
        auto& d = static_cast<frmAliases&>(w);
        AddAlias(*prompt, d, QStringLiteral("łódź"), "Invalid Mailbox");
        EXPECT_EQ(shown("Invalid Mailbox"), QStringLiteral("An alias may use only the letters of Windows-1252 "
                                                           "(Western European); it cannot hold: łź"));
        // Accepted in the same window straight after the refusal, so a refused alias neither
        // closes the dialog nor spoils its list.
        AddAlias(*prompt, d, QStringLiteral("sales"));
        QTest::mouseClick(&d.btnApply, Qt::LeftButton);
    });
    QTest::mouseClick(&page->btnAliases, Qt::LeftButton);
    EXPECT_FALSE(QFileInfo::exists(boxes(QStringLiteral("łódź"))));
    EXPECT_EQ(MailboxFolders::Aliases(QStringLiteral("bert")), QStringList{QStringLiteral("sales")});

    // A mailbox with aliases renamed to a name its alias files cannot hold.
    const QStringList withSales = everything();
    // Taken anew because bert now has a folder, a password and an alias. The earlier listings
    // would differ from here on even if the rename changed nothing.
    const QStringList rowsWithSales = mailboxRows();
    const qsizetype auditWithSales = auditRows().size();
    page = reopen<frmEditMail>(QStringLiteral("Recipients\\bert\\Email"));
    ASSERT_NE(page, nullptr);
    // "Łukasz" was accepted as a mailbox name above because it had no aliases. bert has "sales",
    // whose file would have to name "Łucja", so here the same kind of name is refused.
    paste(page->fmailbox, QStringLiteral("Łucja"));
    prompt->answer(QStringLiteral("Invalid Mailbox"), ZlAnswer::OK);
    pressKey(Qt::Key_Return);
    EXPECT_EQ(shown("Invalid Mailbox"),
              QStringLiteral("Aliases can be kept only for a mailbox named in the letters of Windows-1252 (Western "
                             "European); this mailbox name cannot hold: Ł"));
    // A rename touches the folder, the alias files, the row and the audit. All of them must stand
    // as before, so the refusal has to come ahead of the first of these steps.
    EXPECT_EQ(everything(), withSales);
    EXPECT_EQ(mailboxRows(), rowsWithSales);
    EXPECT_EQ(auditRows().size(), auditWithSales);
    EXPECT_EQ(MailboxFolders::AliasOwner(QStringLiteral("sales")), QStringLiteral("bert"));
    // The refused name is still in the box, and leaving the page asks about it.
    prompt->answer(QStringLiteral("Changes Not Saved"), ZlAnswer::No);
    open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
    EXPECT_TRUE(prompt->drained());
}

// Follows one mailbox of a group from creation over an alias and a rename to the deletion of the
// alias. Every step uses what the step before it left on disk.
TEST_P(MailPages, RenameKeepsMessagesAndAliasesFollow)
{
    frmEditMail* page = open<frmEditMail>(QStringLiteral("Groups\\team\\Email"));
    ASSERT_NE(page, nullptr);
    page->fPOPAccess.click();
    retype(page->fPOPPassword, QStringLiteral("pw"));
    QTest::mouseClick(&page->btnApply, Qt::LeftButton);
    // The page serves groups as well as recipients, and only the first part of the audit entry
    // tells them apart: "Group:team" here, "Recipient:anna" in the first test.
    EXPECT_EQ(auditRows().last(), QStringLiteral("Group:team/Email|Modified|"));
    // Two kept messages and an alias made through the dialogs.
    for (const char* m : {"1.msg", "2.msg"}) {
        // The file is closed by its destructor at the end of each round, so both messages are
        // complete on disk before the mailbox folder is renamed.
        QFile f(boxes(QStringLiteral("team/")) + QLatin1String(m));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(m);
    }
    prompt->onWindow(QStringLiteral("frmAliases"), [&](QWidget& w) {
        auto& d = static_cast<frmAliases&>(w);
        EXPECT_EQ(d.Mailbox(), QStringLiteral("team"));
        // Stored without the blanks around it: the owner is looked up below under "helpdesk".
        AddAlias(*prompt, d, QStringLiteral(" helpdesk "));
        // bert has no folder in this test, only a row without POP access, and its name is still
        // refused. Names are therefore compared with the table and not just with the folders.
        AddAlias(*prompt, d, QStringLiteral("bert"), "Duplicate Mailbox");
        AddAlias(*prompt, d, QStringLiteral("team"), "Duplicate Mailbox");
        AddAlias(*prompt, d, QStringLiteral("../../etc"), "Invalid Mailbox");
        AddAlias(*prompt, d, QStringLiteral("  "), "Duplicate Mailbox");  // names MailBoxes/ itself
        // Of the five names only "helpdesk" got into the list.
        EXPECT_EQ(d.lstAliases.ListCount(), 1);
        screenshot(&d, QStringLiteral("frmAliases"));
        QTest::mouseClick(&d.btnApply, Qt::LeftButton);
    });
    QTest::mouseClick(&page->btnAliases, Qt::LeftButton);
    EXPECT_EQ(MailboxFolders::AliasOwner(QStringLiteral("helpdesk")), QStringLiteral("team"));

    // The rename: both messages under the new name, the alias follows.
    page = reopen<frmEditMail>(QStringLiteral("Groups\\team\\Email"));
    // The new name is a folder rename as well as a change of the row. The file in helpdesk/ must
    // then be rewritten too, or the alias would point to a mailbox that is gone.
    retype(page->fmailbox, QStringLiteral("support"));
    pressKey(Qt::Key_Return);
    EXPECT_FALSE(QFileInfo::exists(boxes(QStringLiteral("team"))));
    for (const char* m : {"1.msg", "2.msg"})
        EXPECT_TRUE(QFileInfo::exists(boxes(QStringLiteral("support/")) + QLatin1String(m))) << m;
    EXPECT_EQ(MailboxFolders::AliasOwner(QStringLiteral("helpdesk")), QStringLiteral("support"));
    // The login file moved along with the folder, so the password works under the new name without
    // being typed again.
    EXPECT_TRUE(Mailboxes::MailboxPasswordMatches(boxes(), QStringLiteral("support"), QStringLiteral("pw")));

    // Deleting the alias removes its folder.
    prompt->onWindow(QStringLiteral("frmAliases"), [](QWidget& w) {
        auto& d = static_cast<frmAliases&>(w);
        ASSERT_EQ(d.lstAliases.ListCount(), 1);
        // Delete takes the selected row off the list only; the folder of the alias is removed by
        // the dialog's Apply.
        d.lstAliases.topLevelItem(0)->setSelected(true);
        QTest::mouseClick(&d.btnDelete, Qt::LeftButton);
        QTest::mouseClick(&d.btnApply, Qt::LeftButton);
    });
    // The page stayed open after the rename, so the dialog opened from it has to look under
    // "support" to find the one alias.
    QTest::mouseClick(&page->btnAliases, Qt::LeftButton);
    EXPECT_FALSE(QFileInfo::exists(boxes(QStringLiteral("helpdesk"))));
    // With no alias left the list file is removed, not kept empty.
    EXPECT_FALSE(QFileInfo::exists(boxes(QStringLiteral("support/aliases"))));
    EXPECT_TRUE(prompt->drained());
}

// Aliases a backup, an import or an older release stored under names the
// rule for new names refuses stay through every Apply that does not take
// them off the list: Apply unchanged, after adding one and after removing
// one; only the removed one goes, with its folder, and each alias folder
// still names the mailbox.
TEST_P(MailPages, StoredAliasesStayUntilTakenOffTheList)
{
    // "sales" is an ordinary name beside four that the dialog would refuse if typed today, so a
    // step that dropped only the odd ones would be noticed.
    const QStringList stored{QStringLiteral("a@b"), QStringLiteral("x(y)"), QStringLiteral("mailserver"),
                             QStringLiteral("$z"), QStringLiteral("sales")};
    ASSERT_TRUE(MailboxFolders::WritePassword(QStringLiteral("anna"), mdlZLCommon::Scramble(QStringLiteral("pw"))));
    // The list and the alias folders are written directly, since the dialog could not be used to
    // create these names.
    writeFile(boxes(QStringLiteral("anna/aliases")), MailboxFolders::EncodeNameLines(stored));
    for (const QString& alias : stored)
        writeFile(boxes(alias + QStringLiteral("/alias")), "anna\r\n");
    bound(QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"local_mailbox\", \"password\", "
                         "\"server\", \"remove\", \"domain_mailbox\", \"uidl\") VALUES ('anna', 'anna', ?, ?, '', ?, '', '')"),
          {true, mdlZLCommon::Scramble(QStringLiteral("pw")), false});
    // edit runs inside the alias window, just before its Apply. after is the full list expected
    // once that Apply is done.
    struct Step {
        const char* what;
        std::function<void(frmAliases&)> edit;
        QStringList after;  // the aliases, sorted
    };
    // The expected lists are derived from the stored one. Adding "info" gives six names, in sorted
    // order "$z", "a@b", "info", "mailserver", "sales", "x(y)"; taking out "x(y)" leaves five.
    QStringList withInfo = stored + QStringList{QStringLiteral("info")};
    withInfo.sort();
    QStringList withoutXy = withInfo;
    withoutXy.removeAll(QStringLiteral("x(y)"));
    // The order of the steps matters because each one starts from the files the one before it
    // left. That is why the list after the removal still contains "info".
    const Step steps[] = {
        {"unchanged", [](frmAliases&) {}, [&] { QStringList s = stored; s.sort(); return s; }()},
        {"one added", [&](frmAliases& d) { AddAlias(*prompt, d, QStringLiteral("info")); }, withInfo},
        {"one removed",
         [](frmAliases& d) {
             // Sets the state of each row instead of only selecting one, so nothing else stays
             // selected and the place of "x(y)" in the list is of no importance.
             for (int i = 0; i < d.lstAliases.ListCount(); ++i)
                 d.lstAliases.topLevelItem(i)->setSelected(d.lstAliases.topLevelItem(i)->text(0) == QLatin1String("x(y)"));
             QTest::mouseClick(&d.btnDelete, Qt::LeftButton);
         },
         withoutXy},
    };
    frmEditMail* page = open<frmEditMail>(QStringLiteral("Recipients\\anna\\Email"));
    ASSERT_NE(page, nullptr);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        prompt->onWindow(QStringLiteral("frmAliases"), [&](QWidget& w) {
            auto& d = static_cast<frmAliases&>(w);
            step.edit(d);
            QTest::mouseClick(&d.btnApply, Qt::LeftButton);
        });
        QTest::mouseClick(&page->btnAliases, Qt::LeftButton);
        // Both halves of the aliases are checked: first the list in the mailbox's folder, then for
        // each name the owner written in its own folder.
        QStringList listed = MailboxFolders::Aliases(QStringLiteral("anna"));
        listed.sort();
        EXPECT_EQ(listed, step.after);
        for (const QString& alias : step.after)
            EXPECT_EQ(MailboxFolders::AliasOwner(alias), QStringLiteral("anna")) << alias.toStdString();
        EXPECT_TRUE(prompt->drained());
    }
    EXPECT_FALSE(QFileInfo::exists(boxes(QStringLiteral("x(y)"))));
    // Three Applies of the alias dialog must not have touched the login file beside the list.
    EXPECT_TRUE(Mailboxes::MailboxPasswordMatches(boxes(), QStringLiteral("anna"), QStringLiteral("pw")));
}

// A mailbox an import or an older release stored as "kim@corp" or
// "ops(pager)" is the mailbox the mail server files into: its pages take
// the stored name as it stands (the alias page writes an added "info", the
// mail page applies it unchanged), and only a name typed anew on the mail
// page meets the rule for new names, with its box, on both pages.
TEST_P(MailPages, AStoredMailboxNameIsKeptWhereANewOneIsRefused)
{
    // Counts the refusals since the start of the test. The count runs on over both cases, so each
    // case compares it with its own starting value.
    const auto invalidBoxes = [&] { return prompt->titles().count(QStringLiteral("Invalid Mailbox")); };
    const auto storedName = [&] {
        return rows(QStringLiteral("SELECT \"mailuser\" FROM \"mailboxes\" WHERE \"zluser\" = 'anna'"));
    };
    // One stored name per case, with an alias to add to it and a similar name that must be refused
    // when typed.
    struct Case {
        const char* stored;
        const char* alias;    // beside "sales"
        const char* renamed;  // typed anew, refused
    };
    // The second case adds "info2" because "info" still belongs to the mailbox of the first case.
    // "sales" can be used twice since WriteAlias makes it name the new mailbox.
    const Case cases[] = {{"kim@corp", "info", "lee@corp"}, {"ops(pager)", "info2", "ops(night)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const QString name = QLatin1String(c.stored);
        // A precondition: if the rule for new names accepted this name, the rest of the case would
        // prove nothing.
        ASSERT_FALSE(MailboxFolders::NameRefusal(name).isEmpty());
        ASSERT_TRUE(MailboxFolders::WritePassword(name, mdlZLCommon::Scramble(QStringLiteral("pw"))));
        ASSERT_TRUE(MailboxFolders::WriteAliases(name, {QStringLiteral("sales")}));
        ASSERT_TRUE(MailboxFolders::WriteAlias(QStringLiteral("sales"), name));
        // Removes the row of the case before, so that anna has exactly one mailbox row when the
        // page is opened.
        rawExec(QStringLiteral("DELETE FROM \"mailboxes\" WHERE \"zluser\" = 'anna'"));
        bound(QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"local_mailbox\", \"password\", "
                             "\"server\", \"remove\", \"domain_mailbox\", \"uidl\") VALUES ('anna', ?, ?, ?, '', ?, '', '')"),
              {name, true, mdlZLCommon::Scramble(QStringLiteral("pw")), false});
        frmEditMail* page = reopen<frmEditMail>(QStringLiteral("Recipients\\anna\\Email"));
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->fmailbox.text(), name);
        // Read before the first Apply, so that a box raised by the unchanged name would be
        // counted.
        const qsizetype refusedBefore = invalidBoxes();

        // The mail page applied with the name unchanged.
        retype(page->fPOPPassword, QStringLiteral("pw2"));
        QTest::mouseClick(&page->btnApply, Qt::LeftButton);
        EXPECT_EQ(invalidBoxes(), refusedBefore);
        EXPECT_EQ(storedName(), QStringList{name});
        EXPECT_TRUE(Mailboxes::MailboxPasswordMatches(boxes(), name, QStringLiteral("pw2")));
        // A disabled Apply button means that the page holds no open change, so the name was
        // accepted and not just left unwritten.
        EXPECT_FALSE(page->btnApply.isEnabled());

        // The alias page: an alias added to the stored mailbox is written.
        prompt->onWindow(QStringLiteral("frmAliases"), [&](QWidget& w) {
            auto& d = static_cast<frmAliases&>(w);
            EXPECT_EQ(d.Mailbox(), name);
            AddAlias(*prompt, d, QLatin1String(c.alias));
            QTest::mouseClick(&d.btnApply, Qt::LeftButton);
        });
        QTest::mouseClick(&page->btnAliases, Qt::LeftButton);
        QStringList listed = MailboxFolders::Aliases(name);
        listed.sort();
        EXPECT_EQ(listed, (QStringList{QLatin1String(c.alias), QStringLiteral("sales")}));
        EXPECT_EQ(MailboxFolders::AliasOwner(QLatin1String(c.alias)), name);
        EXPECT_EQ(MailboxFolders::AliasOwner(QStringLiteral("sales")), name);

        // The modeless window closed last: the page's window is the active one again.
        MainWindow()->activateWindow();
        QCoreApplication::processEvents();

        // A name typed anew meets the rule for new names on both pages.
        const QString renamed = QLatin1String(c.renamed);
        retype(page->fmailbox, renamed);
        prompt->answer(QStringLiteral("Invalid Mailbox"), ZlAnswer::OK);
        QTest::mouseClick(&page->btnApply, Qt::LeftButton);
        // Fatal on purpose: the next line reads the last message box, which must be the one of
        // this refusal.
        ASSERT_EQ(invalidBoxes(), refusedBefore + 1);
        EXPECT_EQ(prompt->boxes.last().text, MailboxFolders::NameRefusal(renamed));
        EXPECT_EQ(storedName(), QStringList{name});
        prompt->onWindow(QStringLiteral("frmAliases"), [&](QWidget& w) {
            auto& d = static_cast<frmAliases&>(w);
            // The dialog takes the name that stands in the page's box, although the page could not
            // apply it. It therefore has to check that name itself.
            EXPECT_EQ(d.Mailbox(), renamed);
            AddAlias(*prompt, d, QStringLiteral("help"));
            // "help" is an acceptable alias and goes into the list. The refusal comes at the
            // dialog's Apply, where the mailbox name is checked, and leaves the window open, so
            // Cancel has to close it.
            prompt->answer(QStringLiteral("Invalid Mailbox"), ZlAnswer::OK);
            QTest::mouseClick(&d.btnApply, Qt::LeftButton);
            QTest::mouseClick(&d.btnCancel, Qt::LeftButton);
        });
        QTest::mouseClick(&page->btnAliases, Qt::LeftButton);
        EXPECT_EQ(invalidBoxes(), refusedBefore + 2);
        EXPECT_FALSE(QFileInfo::exists(boxes(QStringLiteral("help"))));
        EXPECT_FALSE(QFileInfo::exists(boxes(renamed)));
        // The stored mailbox still has "sales" and the alias added above; neither refusal took
        // anything away.
        EXPECT_EQ(MailboxFolders::Aliases(name).size(), 2);
        prompt->answer(QStringLiteral("Changes Not Saved"), ZlAnswer::No);
        open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
        EXPECT_TRUE(prompt->drained());
    }
}

// The program's reporter behind a record of what reached it: the failing
// step runs again twice with its obstacle still there, then the obstacle goes.
class ObstacleReporter : public ErrorReporter {
public:
    // The reporter in use is remembered before this object puts itself in its place, so that
    // reports can be passed on. It must outlive this object, and so must whatever the two
    // callbacks refer to.
    ObstacleReporter(std::function<void()> removeObstacle, std::function<bool()> unapplied)
        : program_(CurrentErrorReporter()), remove_(std::move(removeObstacle)), unapplied_(std::move(unapplied))
    {
        SetErrorReporter(this);
    }
    // Puts the program's reporter back. The reach of the recording is the scope of the object, and
    // it should be created just before the click it is to watch.
    ~ObstacleReporter() override { SetErrorReporter(&program_); }
    void HandleError(const ZlError& e, const QString& procedure) override
    {
        reports << QStringLiteral("%1 %2").arg(e.number).arg(procedure);
        // One report that finds the change already applied makes this false for good. The check
        // runs before the obstacle is removed and before the program's handler sees the error.
        unappliedThroughout = unappliedThroughout && unapplied_();
        // The obstacle goes before the third report is passed on, so the run after it succeeds.
        // Reports one and two leave it in place, which makes three the exact number to expect.
        if (reports.size() == 3)
            remove_();
        program_.HandleError(e, procedure);
    }
    QStringList reports;
    // Starts as true and stays so if nothing was reported at all. The tests therefore compare the
    // list of reports as well.
    bool unappliedThroughout = true;

private:
    ErrorReporter& program_;
    std::function<void()> remove_;
    std::function<bool()> unapplied_;
};

// Each folder step of the mail page and the alias dialog made to fail by a
// file where its folder must be (the tests run as root, whom permission bits
// do not stop): the failure reaches the handler as a file error under the
// procedure's text, the step runs again until it passes, and the page or
// dialog counts as applied only then. The mailbox row keeps what it held
// while the page's step fails (the program may end at any report), so it
// never shows a password the login file does not hold.
TEST_P(MailPages, FolderStepFailuresGoToTheHandlerAndRunAgain)
{
    // An empty pause hook, so that the failing runs cost the test no waiting time.
    ctx().pauseHook = [](double) {};
    // pop is the state POP access must have when the page is applied. viaAliases tells whose Apply
    // is to fail: the alias dialog's or the page's own.
    struct Case {
        const char* step;
        const char* obstacle;  // under the database folder
        bool pop;
        bool viaAliases;
        const char* report;
    };
    const Case cases[] = {
        {"MakeBoxes", "MailBoxes", true, false, "58 Procedure: frmEditMail btnApply"},
        {"WritePassword", "MailBoxes/anna", true, false, "58 Procedure: frmEditMail btnApply"},
        {"RemoveMailbox", "MailBoxes/anna", false, false, "76 Procedure: frmEditMail btnApply"},
        {"WriteAliases", "MailBoxes/anna", true, true, "58 Procedure: frmAliases_btnApply"},
        {"WriteAlias", "MailBoxes/sales", true, true, "58 Procedure: frmAliases_btnApply"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // The folders start empty for each case, but anna's row is kept from the case before. The
        // page's POP tick follows that row, which is why it is clicked below only if it differs.
        QDir(MailboxFolders::BoxesDir()).removeRecursively();
        ASSERT_TRUE(FixtureModes::Folder(dbDir() + QStringLiteral("MailBoxes")));
        const QString obstacle = dbDir() + QLatin1String(c.obstacle);
        // Removes a folder of that name first and then writes a plain file there. It is called
        // just before the click under test, so opening the page and its windows is not affected.
        const auto placeObstacle = [&] {
            QDir(obstacle).removeRecursively();
            writeFile(obstacle, "not a folder");
        };
        const auto removeObstacle = [obstacle] { QFile::remove(obstacle); };
        frmEditMail* page = reopen<frmEditMail>(QStringLiteral("Recipients\\anna\\Email"));
        ASSERT_NE(page, nullptr);
        if (page->fPOPAccess.isChecked() != c.pop)
            page->fPOPAccess.click();
        // The position in the table makes the passwords differ, "pw-0" for the first case and
        // "pw-1" for the second. Each case thus has a change to apply, and an old value in the row
        // cannot pass for the new one.
        const QString password = QStringLiteral("pw-") + QString::number(&c - cases);
        retype(page->fPOPPassword, password);
        if (!c.viaAliases) {
            const QString row =
                QStringLiteral("SELECT \"local_mailbox\", \"password\" FROM \"mailboxes\" WHERE \"zluser\" = 'anna'");
            // For the first case this is an empty list, since anna has no row yet. A row that
            // appears while the step still fails counts as applied too early, just as a changed
            // one does.
            const QStringList stood = rows(row);
            placeObstacle();
            ObstacleReporter reporter(removeObstacle, [&] { return page->btnApply.isEnabled() && rows(row) == stood; });
            QTest::mouseClick(&page->btnApply, Qt::LeftButton);
            // The same text three times: two runs with the obstacle in place and the one whose
            // report removes it. A fourth would mean that the run after it failed as well.
            EXPECT_EQ(reporter.reports, QStringList(3, QLatin1String(c.report)));
            EXPECT_TRUE(reporter.unappliedThroughout);
            EXPECT_FALSE(page->btnApply.isEnabled());
            // The row is written even when POP access is off: the third case expects "0" beside
            // the scrambled "pw-2", while the mailbox folder is gone.
            EXPECT_EQ(rows(row), QStringList{QStringLiteral("%1|%2").arg(int(c.pop)).arg(mdlZLCommon::Scramble(password))});
            if (c.pop)
                EXPECT_TRUE(Mailboxes::MailboxPasswordMatches(boxes(), QStringLiteral("anna"), password));
            else
                EXPECT_FALSE(QFileInfo::exists(boxes(QStringLiteral("anna"))));
            continue;
        }
        // The page is applied without an obstacle first, so that the mailbox exists and only the
        // dialog's own step can fail.
        QTest::mouseClick(&page->btnApply, Qt::LeftButton);
        QStringList reports;
        // Starts as false so that the check after the click also fails if the window never opened.
        bool unappliedThroughout = false;
        prompt->onWindow(QStringLiteral("frmAliases"), [&](QWidget& w) {
            auto& d = static_cast<frmAliases&>(w);
            AddAlias(*prompt, d, QStringLiteral("sales"));
            placeObstacle();
            // Created after the alias was added, so only reports from the dialog's Apply are
            // recorded. The dialog counts as applied once its result is Accepted.
            ObstacleReporter reporter(removeObstacle, [&d] { return d.result() != QDialog::Accepted; });
            QTest::mouseClick(&d.btnApply, Qt::LeftButton);
            EXPECT_EQ(d.result(), QDialog::Accepted);
            // Copied out because the reporter ends with this handler, while the comparison is made
            // after the window has closed.
            reports = reporter.reports;
            unappliedThroughout = reporter.unappliedThroughout;
        });
        QTest::mouseClick(&page->btnAliases, Qt::LeftButton);
        EXPECT_EQ(reports, QStringList(3, QLatin1String(c.report)));
        EXPECT_TRUE(unappliedThroughout);
        EXPECT_EQ(MailboxFolders::Aliases(QStringLiteral("anna")), QStringList{QStringLiteral("sales")});
        EXPECT_EQ(MailboxFolders::AliasOwner(QStringLiteral("sales")), QStringLiteral("anna"));
    }
    EXPECT_TRUE(prompt->drained());
}

// The files of the mail folders that cannot be removed (immutable: root is
// not stopped by permission bits) go to the handler like the other folder
// steps, and the step runs again once they can.
TEST_P(MailPages, AliasFilesThatCannotBeRemovedGoToTheHandlerAndRunAgain)
{
    ctx().pauseHook = [](double) {};
    // immutable names the one file that cannot be deleted. In the first case the page's Apply
    // meets it, in the second the alias dialog's.
    struct Case {
        const char* step;
        const char* immutable;  // under MailBoxes/
        bool viaAliases;
        const char* report;
    };
    const Case cases[] = {
        {"an alias folder of a mailbox whose POP access goes", "sales/alias", false,
         "70 Procedure: frmEditMail btnApply"},
        {"the aliases list emptied", "anna/aliases", true, "70 Procedure: frmAliases_btnApply"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        QDir(MailboxFolders::BoxesDir()).removeRecursively();
        // The mailbox is built from its alias files alone, without a login file. The page
        // therefore opens with POP access off, and its Apply has to clear away both folders.
        writeFile(boxes(QStringLiteral("anna/aliases")), "sales\r\n");
        writeFile(boxes(QStringLiteral("sales/alias")), "anna\r\n");
        const QString stuck = boxes(QLatin1String(c.immutable));
        // Setting the flag needs the tool, the rights and a file system that supports it. Where
        // one is missing the test is skipped, since the removal would not fail.
        if (!Chattr("+i", stuck))
            GTEST_SKIP() << "no chattr here";
        const auto mend = [&] { Chattr("-i", stuck); };
        frmEditMail* page = reopen<frmEditMail>(QStringLiteral("Recipients\\anna\\Email"));
        ASSERT_NE(page, nullptr);
        ASSERT_FALSE(page->fPOPAccess.isChecked());
        if (!c.viaAliases) {
            // The typed password only serves to give the page a change; the removal under test
            // follows from POP access being off.
            retype(page->fPOPPassword, QStringLiteral("pw"));
            ObstacleReporter reporter(mend, [page] { return page->btnApply.isEnabled(); });
            QTest::mouseClick(&page->btnApply, Qt::LeftButton);
            // The flag is taken off again whatever happened. If fewer than three reports came, the
            // reporter has not done it, and a file that is still immutable could not be cleaned
            // up.
            mend();
            EXPECT_EQ(reporter.reports, QStringList(3, QLatin1String(c.report)));
            EXPECT_TRUE(reporter.unappliedThroughout);
            EXPECT_FALSE(QFileInfo::exists(boxes(QStringLiteral("sales"))));
            EXPECT_FALSE(QFileInfo::exists(boxes(QStringLiteral("anna"))));
            continue;
        }
        QStringList reports;
        prompt->onWindow(QStringLiteral("frmAliases"), [&](QWidget& w) {
            auto& d = static_cast<frmAliases&>(w);
            ASSERT_EQ(d.lstAliases.ListCount(), 1);
            d.lstAliases.topLevelItem(0)->setSelected(true);
            QTest::mouseClick(&d.btnDelete, Qt::LeftButton);
            // Created after Delete was clicked. Taking the name off the list removes no file, so
            // the failure belongs to Apply.
            ObstacleReporter reporter(mend, [&d] { return d.result() != QDialog::Accepted; });
            QTest::mouseClick(&d.btnApply, Qt::LeftButton);
            EXPECT_EQ(d.result(), QDialog::Accepted);
            reports = reporter.reports;
        });
        QTest::mouseClick(&page->btnAliases, Qt::LeftButton);
        mend();
        EXPECT_EQ(reports, QStringList(3, QLatin1String(c.report)));
        EXPECT_FALSE(QFileInfo::exists(boxes(QStringLiteral("anna/aliases"))));
        EXPECT_FALSE(QFileInfo::exists(boxes(QStringLiteral("sales"))));
    }
    EXPECT_TRUE(prompt->drained());
}

// The alias and collection windows centre over their owners; the collection
// window shown while it is open comes to the front as it stands.
TEST_P(MailPages, MailDialogsCentreOverTheirOwnersAndTheCollectionWindowIsOne)
{
    frmEditMail* page = open<frmEditMail>(QStringLiteral("Recipients\\anna\\Email"));
    ASSERT_NE(page, nullptr);
    // The handlers are nested like the windows: the one for frmAddAlias is queued from inside the
    // alias window, just before the click on Add.
    prompt->onWindow(QStringLiteral("frmAliases"), [&](QWidget& w) {
        auto& d = static_cast<frmAliases&>(w);
        EXPECT_TRUE(CentredOver(d, *MainWindow()));
        prompt->onWindow(QStringLiteral("frmAddAlias"), [&](QWidget& a) {
            EXPECT_TRUE(CentredOver(a, d));
            screenshot(&a, QStringLiteral("frmAddAlias"));
            QTest::mouseClick(&static_cast<zladmin::frmAddAlias&>(a).btnCancel, Qt::LeftButton);
        });
        QTest::mouseClick(&d.btnAdd, Qt::LeftButton);
        QTest::mouseClick(&d.btnCancel, Qt::LeftButton);
    });
    QTest::mouseClick(&page->btnAliases, Qt::LeftButton);

    // A QPointer turns null when its window is deleted. The check after the click can then tell a
    // window left open from one that is gone, which a plain reference could not.
    QPointer<frmPOPMail> shown;
    prompt->onWindow(QStringLiteral("frmPOPMail"), [&](QWidget& w) {
        auto& d = static_cast<frmPOPMail&>(w);
        shown = &d;
        EXPECT_TRUE(CentredOver(d, *MainWindow()));
        prompt->onWindow(QStringLiteral("frmAddPOPMail"), [&](QWidget& a) {
            EXPECT_TRUE(CentredOver(a, d));
            screenshot(&a, QStringLiteral("frmAddPOPMail"));
            QTest::mouseClick(&static_cast<frmAddPOPMail&>(a).btnCancel, Qt::LeftButton);
        });
        QTest::mouseClick(&d.btnAdd, Qt::LeftButton);
        // Left open, as a user leaves it to go on in the main window.
    });
    QTest::mouseClick(&page->btnPOP, Qt::LeftButton);
    ASSERT_TRUE(shown);
    ASSERT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->POPList.ListCount(), 0);
    // An account stored meanwhile is not read into the open window.
    bound(QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"local_mailbox\", \"password\", "
                         "\"server\", \"remove\", \"domain_mailbox\", \"uidl\") VALUES (?, ?, ?, '', ?, ?, '', '')"),
          {QStringLiteral("anna"), QStringLiteral("later"), false, QStringLiteral("pop.example.test"), false});
    // The main window must be the active one first, or the second click could not be seen to bring
    // the collection window to the front.
    MainWindow()->activateWindow();
    ASSERT_TRUE(waitFor([] { return QApplication::activeWindow() == MainWindow(); }));
    // No handler is queued for this click because no new window may appear. The prompt's record
    // must still show one frmPOPMail and the screen a single visible one.
    QTest::mouseClick(&page->btnPOP, Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return QApplication::activeWindow() == shown.data(); }));
    EXPECT_EQ(prompt->windows.count(QStringLiteral("frmPOPMail")), 1);
    int open = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        open += w->objectName() == QLatin1String("frmPOPMail") && w->isVisible();
    EXPECT_EQ(open, 1);
    // Still empty although the table now has an account for anna: the open window is brought
    // forward without being read again, so what a user has entered in it stays.
    EXPECT_EQ(shown->POPList.ListCount(), 0);
    QTest::mouseClick(&shown->btnCancel, Qt::LeftButton);
    EXPECT_TRUE(prompt->drained());
}

TEST_P(MailPages, PageClosesItselfForAnObjectWithoutMail)
{
    // quiet never had the mail service; team loses it here, so the refusal is seen for a recipient
    // and for a group.
    rawExec(QStringLiteral("UPDATE \"users\" SET \"mail_service\" = FALSE WHERE \"user\" = 'team'"));
    struct Case {
        const char* path;
        const char* setup;
        const char* title;
        const char* text;
        const char* selected;  // the node left selected; "" not looked at
    };
    // The changes made by setup add up. RovErid is still off in the last case, yet the expected
    // box is "Recipient Deleted", so the page has to look for the recipient before it looks at the
    // interface. Without the mail service the selection moves to the parent node; with RovErid off
    // it stays on Email.
    const Case cases[] = {
        {"Recipients\\quiet\\Email", "", "Email Not Enabled", "The mail service is not enabled for this recipient",
         "Zephlink\\Recipients\\quiet"},
        {"Groups\\team\\Email", "", "Email Not Enabled", "The mail service is not enabled for this group",
         "Zephlink\\Groups\\team"},
        {"Recipients\\anna\\Email", "UPDATE \"settings\" SET \"roverid_enabled\" = FALSE", "Email Not Enabled",
         "The RovErid interface is not enabled", "Zephlink\\Recipients\\anna\\Email"},
        {"Recipients\\anna\\Email", "DELETE FROM \"users\" WHERE \"user\" = 'anna'", "Recipient Deleted",
         "This recipient has been deleted", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (*c.setup)
            rawExec(QLatin1String(c.setup));
        prompt->answer(QLatin1String(c.title), ZlAnswer::OK);
        // Goes to another page in between, so that the path of the case is really opened and not
        // found open already.
        open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
        open<ZlForm>(QLatin1String(c.path));
        // The message may come after open() has returned, so the test waits until the queued
        // answer has been used. The events processed next let the page finish closing.
        ASSERT_TRUE(waitFor([&] { return prompt->drained(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(prompt->boxes.last().text, QLatin1String(c.text));
        // When the page has closed itself, the panel shows the about form instead of staying
        // empty.
        EXPECT_EQ(CurrentPanelName, about_form_name);
        if (*c.selected) {
            EXPECT_EQ(form->tree.FullPath(form->tree.SelectedItem()), QLatin1String(c.selected));
        }
    }
}

// Edits anna's list in the collection window and compares the server's queue afterwards. Replacing
// her accounts must neither lose the ids of one that stays nor touch bert's.
TEST_P(MailPages, CollectionAccountsAreReplacedAndKeepWhatWasCollected)
{
    // An account the server has collected from already, and one of another recipient.
    bound(QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"local_mailbox\", \"password\", "
                         "\"server\", \"remove\", \"domain_mailbox\", \"uidl\") VALUES (?, ?, ?, ?, ?, ?, '', ?)"),
          {QStringLiteral("anna"), QStringLiteral("kept"), false, mdlZLCommon::Scramble(QStringLiteral("k")),
           QStringLiteral("pop.example.test"), false, QStringLiteral("u1\r\nu2\r\n")});
    bound(QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"local_mailbox\", \"password\", "
                         "\"server\", \"remove\", \"domain_mailbox\", \"uidl\") VALUES (?, ?, ?, ?, ?, ?, '', ?)"),
          {QStringLiteral("bert"), QStringLiteral("other"), false, QString(), QStringLiteral("pop.example.test"), false,
           QStringLiteral("x\r\n")});
    frmEditMail* page = open<frmEditMail>(QStringLiteral("Recipients\\anna\\Email"));
    ASSERT_NE(page, nullptr);
    prompt->onWindow(QStringLiteral("frmPOPMail"), [&](QWidget& w) {
        auto& d = static_cast<frmPOPMail&>(w);
        ASSERT_EQ(d.POPList.ListCount(), 1);
        // The list shows one star for each character of the trimmed password: "*" for "k", and
        // "***" for " p'w ". The hidden column 4 holds the password itself, blanks included.
        EXPECT_EQ(d.POPList.Cell(0, 1), QStringLiteral("*"));
        EXPECT_TRUE(d.POPList.isColumnHidden(4));
        const auto add = [&](const QString& mailbox, const QString& password, const QString& server, bool remove) {
            prompt->onWindow(QStringLiteral("frmAddPOPMail"), [=](QWidget& a) {
                auto& add = static_cast<frmAddPOPMail&>(a);
                add.fPOPMailbox.setText(mailbox);
                add.fPOPPassword.setText(password);
                add.fPOPServer.setText(server);
                add.fRemove.setChecked(remove);
                QTest::mouseClick(&add.btnApply, Qt::LeftButton);
            });
            QTest::mouseClick(&d.btnAdd, Qt::LeftButton);
        };
        // Of these four additions two are kept. The one with a blank mailbox and the one with a
        // blank server are dropped without a message, and the password of 100 letters is cut to
        // 80. With "kept" that makes three rows.
        add(QStringLiteral("  new.box "), QStringLiteral(" p'w "), QStringLiteral("mail.example.test"), true);
        add(QStringLiteral("   "), QStringLiteral("x"), QStringLiteral("mail.example.test"), false);
        add(QStringLiteral("nobody"), QStringLiteral("x"), QStringLiteral("  "), false);
        add(QStringLiteral("long"), QString(100, QLatin1Char('l')), QStringLiteral("mail.example.test"), false);
        ASSERT_EQ(d.POPList.ListCount(), 3);
        EXPECT_EQ(d.POPList.Cell(1, 1), QStringLiteral("***"));
        EXPECT_EQ(d.POPList.Cell(2, 4).size(), 80);
        // Edit refuses a blank server as Add does; the row stays.
        d.POPList.topLevelItem(0)->setSelected(true);
        prompt->onWindow(QStringLiteral("frmAddPOPMail"), [](QWidget& a) {
            auto& edit = static_cast<frmAddPOPMail&>(a);
            EXPECT_EQ(edit.fPOPMailbox.text(), QStringLiteral("kept"));
            EXPECT_EQ(edit.fPOPPassword.text(), QStringLiteral("k"));
            // An edit with a blank server is dropped whole, so the row keeps its old server
            // instead of disappearing.
            edit.fPOPServer.clear();
            QTest::mouseClick(&edit.btnApply, Qt::LeftButton);
        });
        QTest::mouseClick(&d.btnEdit, Qt::LeftButton);
        EXPECT_EQ(d.POPList.Cell(0, 2), QStringLiteral("pop.example.test"));
        // Row 0 is still selected from the edit. It has to be released first, or Delete would take
        // "kept" along with the long entry in row 2.
        d.POPList.topLevelItem(0)->setSelected(false);
        d.POPList.topLevelItem(2)->setSelected(true);
        QTest::mouseClick(&d.btnDelete, Qt::LeftButton);
        screenshot(&d, QStringLiteral("frmPOPMail"));
        QTest::mouseClick(&d.btnApply, Qt::LeftButton);
    });
    QTest::mouseClick(&page->btnPOP, Qt::LeftButton);
    // "kept" still has u1 and u2, so its messages would not be collected a second time, while
    // "new.box" starts without ids. The mailbox name was trimmed and the password was not. bert's
    // account is as it was inserted.
    EXPECT_EQ(collected(), (QStringList{QStringLiteral("anna|kept|pop.example.test|k|0|u1,u2"),
                                        QStringLiteral("anna|new.box|mail.example.test| p'w |1|"),
                                        QStringLiteral("bert|other|pop.example.test||0|x")}));
    EXPECT_TRUE(prompt->drained());
}

// Two writers meet on one row: the alias is not involved, only the collection window's Apply,
// which changes the password, and a collection pass on a second thread, which adds an id. Both
// changes must be in the row at the end.
TEST_P(MailPages, CollectionEndingDuringApplyKeepsItsNewUids)
{
    bound(QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"local_mailbox\", \"password\", "
                         "\"server\", \"remove\", \"domain_mailbox\", \"uidl\") VALUES (?, ?, ?, ?, ?, ?, '', ?)"),
          {QStringLiteral("anna"), QStringLiteral("kept"), false, mdlZLCommon::Scramble(QStringLiteral("k")),
           QStringLiteral("pop.example.test"), false, QStringLiteral("u1\r\n")});
    // The mail server's collection of that account ends just when Apply has
    // read the old list: it writes its new one back over its own connection,
    // as the server's pass does. Apply may hold it back until it commits,
    // but must not write the old list over it. Its connection opens
    // beforehand: at that moment only the write is left.
    std::promise<void> go;
    std::future<void> written = std::async(std::launch::async, [this, now = go.get_future()] {
        // The thread opens a connection of its own, since a Qt SQL connection may be used only in
        // the thread that created it.
        auto db = openDb();
        // The limit matters if Apply never reaches the hook: the thread then ends by itself. A
        // future from std::async waits for its thread when destroyed, so without the limit the
        // test would hang.
        if (now.wait_for(std::chrono::seconds(15)) != std::future_status::ready)
            return;
        auto* box = new TPOPMailbox;
        box->Account = QStringLiteral("kept");
        box->Server = QStringLiteral("pop.example.test");
        // The key is made of account and server. The edit below changes only the password, so the
        // key still fits the row when the write comes.
        box->Key = QStringLiteral("kept|pop.example.test");
        box->SeenUidls = {QStringLiteral("u1"), QStringLiteral("u2")};
        box->UidlsChanged = true;
        // The finished mailbox is handed over through the mail server's shared state. That is why
        // a newly made CollectionPasses object can write it back.
        MailState().CollectedMailboxes.Add(box);
        PopCollection::CollectionPasses().FinishPOPMailboxes(db.get());
    });
    // Runs inside Apply, between its reading of the old ids and its writing of the rows. set_value
    // may be called only once for a promise, so this hook must not run a second time.
    frmPOPMail::AfterCollectedRead = [&] {
        go.set_value();
        // Time for the write to land unless Apply holds it back; well
        // within how long a held-back write waits for the lock.
        written.wait_for(std::chrono::milliseconds(150));
    };
    frmEditMail* page = open<frmEditMail>(QStringLiteral("Recipients\\anna\\Email"));
    ASSERT_NE(page, nullptr);
    prompt->onWindow(QStringLiteral("frmPOPMail"), [&](QWidget& w) {
        auto& d = static_cast<frmPOPMail&>(w);
        ASSERT_EQ(d.POPList.ListCount(), 1);
        d.POPList.topLevelItem(0)->setSelected(true);
        prompt->onWindow(QStringLiteral("frmAddPOPMail"), [](QWidget& a) {
            auto& edit = static_cast<frmAddPOPMail&>(a);
            edit.fPOPPassword.setText(QStringLiteral("new"));
            QTest::mouseClick(&edit.btnApply, Qt::LeftButton);
        });
        QTest::mouseClick(&d.btnEdit, Qt::LeftButton);
        QTest::mouseClick(&d.btnApply, Qt::LeftButton);
    });
    QTest::mouseClick(&page->btnPOP, Qt::LeftButton);
    // The hook is static and refers to local variables of this test. It has to be cleared before
    // they go, or a later Apply would use them.
    frmPOPMail::AfterCollectedRead = nullptr;
    ASSERT_EQ(written.wait_for(std::chrono::seconds(15)), std::future_status::ready);
    // The password "new" comes from Apply and the id u2 from the collection. Were the old list
    // written over the new one, only u1 would be left.
    EXPECT_EQ(collected(), QStringList{QStringLiteral("anna|kept|pop.example.test|new|0|u1,u2")});
    EXPECT_TRUE(prompt->drained());
}

// Tries the same password in both places where a remote account is entered, the row editor and the
// domain page. Neither may store it with other letters in it.
TEST_P(MailPages, CollectionPasswordsTheScrambleCannotHoldAreRefused)
{
    const QString refusal = QStringLiteral(
        "The POP password may use only the letters of Windows-1252 (Western European); it cannot hold: Łź");
    const auto lastBox = [&] { return prompt->boxes.isEmpty() ? QString() : prompt->boxes.last().text; };
    const qsizetype auditBefore = auditRows().size();

    // A remote account: the row editor stays open on the refused password.
    frmEditMail* page = open<frmEditMail>(QStringLiteral("Recipients\\anna\\Email"));
    ASSERT_NE(page, nullptr);
    prompt->onWindow(QStringLiteral("frmPOPMail"), [&](QWidget& w) {
        auto& d = static_cast<frmPOPMail&>(w);
        prompt->onWindow(QStringLiteral("frmAddPOPMail"), [&](QWidget& a) {
            auto& add = static_cast<frmAddPOPMail&>(a);
            add.fPOPMailbox.setText(QStringLiteral("far"));
            add.fPOPPassword.setText(QStringLiteral("Łódź-1"));
            add.fPOPServer.setText(QStringLiteral("pop.example.test"));
            prompt->answer(QStringLiteral("Invalid Password"), ZlAnswer::OK);
            QTest::mouseClick(&add.btnApply, Qt::LeftButton);
            EXPECT_EQ(lastBox(), refusal);
            // The editor stays open so that the password can be corrected. The test has to cancel
            // it before the window below can be used again.
            EXPECT_TRUE(add.isVisible());
            QTest::mouseClick(&add.btnCancel, Qt::LeftButton);
        });
        QTest::mouseClick(&d.btnAdd, Qt::LeftButton);
        EXPECT_EQ(d.POPList.ListCount(), 0);
        QTest::mouseClick(&d.btnApply, Qt::LeftButton);
    });
    QTest::mouseClick(&page->btnPOP, Qt::LeftButton);
    EXPECT_TRUE(collected().isEmpty());

    // The domain's mailbox: nothing stored, no audit row.
    const qsizetype auditAfterPop = auditRows().size();
    frmAddPOPDomainMail* domain = open<frmAddPOPDomainMail>(QStringLiteral("Interfaces\\RovErid\\Settings\\Domain POP"));
    ASSERT_NE(domain, nullptr);
    domain->fEnabled.click();
    domain->fPOPMailbox.setText(QStringLiteral("domain"));
    domain->fPOPPassword.setText(QStringLiteral("Łódź-1"));
    domain->fPOPServer.setText(QStringLiteral("pop.example.test"));
    prompt->answer(QStringLiteral("Invalid Password"), ZlAnswer::OK);
    QTest::mouseClick(&domain->btnApply, Qt::LeftButton);
    EXPECT_EQ(lastBox(), refusal);
    EXPECT_TRUE(collected().isEmpty());
    EXPECT_EQ(auditRows().size(), auditAfterPop);
    EXPECT_GE(auditAfterPop, auditBefore);
    prompt->answer(QStringLiteral("Changes Not Saved"), ZlAnswer::No);
    open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
    EXPECT_TRUE(prompt->drained());
}

// A password the scramble cannot hold is refused only where it would be
// stored: not on the domain page with Enabled unticked (the stored domain
// mailbox goes, or none comes), nor for a remote account whose blank
// mailbox or server drops the row; typed as a user types it.
TEST_P(MailPages, APasswordIsRefusedOnlyWhereItWouldBeStored)
{
    const QString odd = QStringLiteral("Łódź-1");
    // Typed into the focused box, a key a character, as a keyboard that has
    // these letters sends them.
    const auto retypeAnyText = [](QWidget& box, const QString& text) {
        // Empties the box and leaves the focus in it, so the keys sent below arrive there.
        retype(box, QString());
        for (const QChar c : text) {
            QWidget* focus = QApplication::focusWidget();
            // keyClicks serves ASCII characters only. The others are sent as a key event without a
            // known key that carries the character as its text, and a line edit inserts that text.
            if (c.unicode() < 0x80) {
                QTest::keyClicks(focus, QString(c));
                continue;
            }
            QTest::sendKeyEvent(QTest::Press, focus, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, focus, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    };
    // The first round has no domain mailbox and the second finds one. The same unticked page must
    // therefore leave the table alone once and remove a row once.
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "a domain mailbox stored" : "none stored");
        if (stored)
            bound(QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"local_mailbox\", \"password\", "
                                 "\"server\", \"remove\", \"domain_mailbox\", \"uidl\") VALUES ('', '', ?, ?, ?, ?, ?, '')"),
                  {false, mdlZLCommon::Scramble(QStringLiteral("old")), QStringLiteral("pop.example.test"), false,
                   QStringLiteral("domain")});
        auto* page = reopen<frmAddPOPDomainMail>(QStringLiteral("Interfaces\\RovErid\\Settings\\Domain POP"));
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->fEnabled.isChecked(), stored);
        if (stored) {
            // Unticked with the space bar, as a keyboard user would do it; the boxes filled
            // afterwards must not make the page check the password.
            page->fEnabled.setFocus();
            pressKey(Qt::Key_Space);
            ASSERT_FALSE(page->fEnabled.isChecked());
        }
        retype(page->fPOPMailbox, QStringLiteral("domain"));
        retypeAnyText(page->fPOPPassword, odd);
        retype(page->fPOPServer, QStringLiteral("pop.example.test"));
        // Makes sure that the letters really arrived. If the box had dropped them, the password
        // would be harmless and the missing refusal would prove nothing.
        ASSERT_EQ(page->fPOPPassword.text(), odd);
        QTest::mouseClick(&page->btnApply, Qt::LeftButton);
        EXPECT_TRUE(prompt->boxes.isEmpty()) << prompt->titles().join(' ').toStdString();
        EXPECT_TRUE(collected().isEmpty());
        // Applied: leaving the page asks nothing.
        open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
        EXPECT_TRUE(prompt->boxes.isEmpty()) << prompt->titles().join(' ').toStdString();
    }

    frmEditMail* page = open<frmEditMail>(QStringLiteral("Recipients\\anna\\Email"));
    ASSERT_NE(page, nullptr);
    prompt->onWindow(QStringLiteral("frmPOPMail"), [&](QWidget& w) {
        auto& d = static_cast<frmPOPMail&>(w);
        // Either part being blank is enough to drop the row: first the server, then the mailbox.
        // In both cases the odd password would never be stored.
        for (const auto& [mailbox, server] : {std::pair{"far", "  "}, std::pair{" ", "pop.example.test"}}) {
            SCOPED_TRACE(std::string("mailbox \"") + mailbox + "\", server \"" + server + "\"");
            bool closed = false;
            prompt->onWindow(QStringLiteral("frmAddPOPMail"), [&](QWidget& a) {
                auto& add = static_cast<frmAddPOPMail&>(a);
                retype(add.fPOPMailbox, QLatin1String(mailbox));
                retypeAnyText(add.fPOPPassword, odd);
                EXPECT_EQ(add.fPOPPassword.text(), odd);
                retype(add.fPOPServer, QLatin1String(server));
                QTest::mouseClick(&add.btnApply, Qt::LeftButton);
                // Noted while the editor still exists, since it may be gone once the click on Add
                // has returned.
                closed = !add.isVisible();
            });
            QTest::mouseClick(&d.btnAdd, Qt::LeftButton);
            EXPECT_TRUE(closed);
            EXPECT_EQ(d.POPList.ListCount(), 0);
        }
        QTest::mouseClick(&d.btnApply, Qt::LeftButton);
    });
    QTest::mouseClick(&page->btnPOP, Qt::LeftButton);
    EXPECT_TRUE(prompt->boxes.isEmpty()) << prompt->titles().join(' ').toStdString();
    EXPECT_TRUE(collected().isEmpty());
    EXPECT_TRUE(prompt->drained());
}

// Takes the one domain mailbox through its life: refused while empty, inserted, changed with its
// ids kept, and removed. It is a row of the same table, marked by a domain_mailbox that is not
// blank.
TEST_P(MailPages, DomainMailboxIsInsertedUpdatedAndRemoved)
{
    frmAddPOPDomainMail* page = open<frmAddPOPDomainMail>(QStringLiteral("Interfaces\\RovErid\\Settings\\Domain POP"));
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->fEnabled.isChecked());
    page->fEnabled.click();
    prompt->answer(QStringLiteral("Missing Data"), ZlAnswer::OK);
    QTest::mouseClick(&page->btnApply, Qt::LeftButton);
    EXPECT_EQ(prompt->boxes.last().text, QStringLiteral("A POP Mailbox name must be entered"));
    // 8 and 90 make 98 characters typed, of which 80 are left after the focus has moved on.
    retype(page->fPOPMailbox, QStringLiteral(" domain ") + QString(90, QLatin1Char('d')));
    pressKey(Qt::Key_Tab);
    EXPECT_EQ(page->fPOPMailbox.text().size(), 80);
    retype(page->fPOPMailbox, QStringLiteral(" domain "));
    // The blanks belong to the password and are kept, while those around the mailbox name and the
    // server are cut off. The queue line below shows both.
    retype(page->fPOPPassword, QStringLiteral(" dpw "));
    retype(page->fPOPServer, QStringLiteral("pop.example.test "));
    page->fRemove.click();
    QTest::mouseClick(&page->btnApply, Qt::LeftButton);
    EXPECT_EQ(collected(), QStringList{QStringLiteral("(domain)|domain|pop.example.test| dpw |1|")});
    EXPECT_EQ(auditRows().last(), QStringLiteral("RovErid/Settings/Domain POP|Modified|"));
    screenshot(MainWindow(), QStringLiteral("frmAddPOPDomainMail"));
    // A new server keeps what was collected; unticking removes the row.
    rawExec(QStringLiteral("UPDATE \"mailboxes\" SET \"uidl\" = 'd1\r\n' WHERE \"domain_mailbox\" <> ''"));
    page = reopen<frmAddPOPDomainMail>(QStringLiteral("Interfaces\\RovErid\\Settings\\Domain POP"));
    EXPECT_TRUE(page->fEnabled.isChecked());
    EXPECT_EQ(page->fPOPPassword.text(), QStringLiteral(" dpw "));
    retype(page->fPOPServer, QStringLiteral("pop2.example.test"));
    // This time the change is saved by answering Yes on leaving the page, not by Apply, so both
    // ways of storing the mailbox are covered.
    prompt->answer(QStringLiteral("Changes Not Saved"), ZlAnswer::Yes);
    open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
    // The server is the new one and "d1" is still there, so the row was changed in a way that
    // keeps the ids of messages already collected.
    EXPECT_EQ(collected(), QStringList{QStringLiteral("(domain)|domain|pop2.example.test| dpw |1|d1")});
    page = open<frmAddPOPDomainMail>(QStringLiteral("Interfaces\\RovErid\\Settings\\Domain POP"));
    page->fEnabled.click();
    QTest::mouseClick(&page->btnApply, Qt::LeftButton);
    EXPECT_TRUE(collected().isEmpty());
    EXPECT_TRUE(prompt->drained());
}

// A TEST_P runs only once its suite is instantiated. This line does it for the database engines,
// so each test above is run on every one of them.
ZL_DB_ENGINES(MailPages);

}  // namespace
