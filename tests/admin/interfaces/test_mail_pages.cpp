// The recipient mail page and the alias dialogs on both engines, opened
// through the tree: the local mailbox row, the POP3 login file checked by the
// mail server's own login code, hostile and taken names refused with nothing
// outside MailBoxes/ touched, a rename that keeps the messages, the aliases'
// files, and the page closing itself for an object without mail.
#include "admin/PanelFixture.h"

#include "admin/interfaces/frmAddAlias.h"
#include "admin/interfaces/frmAliases.h"
#include "admin/interfaces/frmEditMail.h"
#include "servers/mail/Mailboxes.h"
#include "shared/files/MailboxFolders.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QSqlRecord>

namespace {

using namespace mdlZLAdmin;
using zladmin::frmAddAlias;
using zladmin::frmAliases;
using zladmin::frmEditMail;
using zladmin::MainWindow;

class MailPages : public PanelFixture {
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        if (HasFatalFailure())
            return;
        user(QStringLiteral("anna"), 'r');
        user(QStringLiteral("bert"), 'r');
        user(QStringLiteral("team"), 'g');
        user(QStringLiteral("quiet"), 'r');
        rawExec(QStringLiteral("UPDATE \"users\" SET \"mail_service\" = TRUE WHERE \"user\" <> 'quiet'"));
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"roverid_enabled\" = TRUE"));
        bound(
            QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"local_mailbox\", \"password\", "
                           "\"server\", \"remove\", \"domain_mailbox\", \"uidl\") VALUES (?, ?, ?, '', '', ?, '', '')"),
            {QStringLiteral("bert"), QStringLiteral("bert"), false, false});
        start();
    }
    template <class Page>
    Page* reopen(const QString& path)
    {
        // A modeless dialog closed last: the main window is the active one again.
        MainWindow()->activateWindow();
        QCoreApplication::processEvents();
        open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
        return open<Page>(path);
    }
    QStringList rows(const QString& sql)
    {
        QStringList out;
        QSqlQuery q(raw(QStringLiteral("reader")));
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                cells << (q.value(i).typeId() == QMetaType::Bool ? QString::number(int(q.value(i).toBool()))
                                                                 : q.value(i).toString());
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    QString boxes(const QString& rel = QString()) const { return MailboxFolders::BoxesDir() + rel; }
    // Everything under the database folder's parent, as relative paths.
    QStringList everything() const
    {
        QStringList all;
        QDirIterator it(path(QString()), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            all << it.next();
        all.sort();
        return all;
    }
};

TEST_P(MailPages, PopAccessWritesTheLoginTheServerChecks)
{
    frmEditMail* page = open<frmEditMail>(QStringLiteral("Recipients\\anna\\Email"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->fmailbox.text(), QStringLiteral("anna"));
    EXPECT_FALSE(page->fPOPAccess.isChecked());
    EXPECT_FALSE(page->btnApply.isEnabled());
    screenshot(MainWindow(), QStringLiteral("frmEditMail"));
    retype(page->fmailbox, QStringLiteral("  Anna.Box "));
    pressKey(Qt::Key_Tab);
    EXPECT_EQ(page->fmailbox.text(), QStringLiteral("anna.box"));
    page->fPOPAccess.click();
    retype(page->fPOPPassword, QString(100, QLatin1Char('p')));
    EXPECT_EQ(page->fPOPPassword.text().size(), 80);
    retype(page->fPOPPassword, QStringLiteral("it's 100%"));
    retype(page->fforward, QStringLiteral(" copy@example.test "));
    QDir().mkpath(boxes(QStringLiteral("anna.box")));
    QFile lock(boxes(QStringLiteral("anna.box/lock")));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.close();
    pressKey(Qt::Key_Return);
    EXPECT_EQ(rows(QStringLiteral("SELECT \"mailuser\", \"local_mailbox\", \"server\", \"remove\", \"uidl\" FROM "
                                  "\"mailboxes\" WHERE \"zluser\" = 'anna'")),
              QStringList{QStringLiteral("anna.box|1||0|")});
    EXPECT_EQ(rows(QStringLiteral("SELECT \"forward\" FROM \"users\" WHERE \"user\" = 'anna'")),
              QStringList{QStringLiteral("copy@example.test")});
    EXPECT_EQ(Mailboxes::CheckMailboxLogin(boxes(), QStringLiteral("anna.box"), QStringLiteral("it's 100%")),
              QStringLiteral("OK"));
    Mailboxes::UnlockMailbox(boxes(), QStringLiteral("anna.box"));
    EXPECT_EQ(auditRows().last(), QStringLiteral("Recipient:anna/Email|Modified|"));
    EXPECT_FALSE(auditRows().join(QLatin1Char(' ')).contains(QStringLiteral("100%")));

    // Unchecked: the folder and its alias folders go, the row stays.
    MailboxFolders::WriteAliases(QStringLiteral("anna.box"), {QStringLiteral("sales")});
    MailboxFolders::WriteAlias(QStringLiteral("sales"), QStringLiteral("anna.box"));
    page = reopen<frmEditMail>(QStringLiteral("Recipients\\anna\\Email"));
    EXPECT_EQ(page->fPOPPassword.text(), QStringLiteral("it's 100%"));
    page->fPOPAccess.click();
    QTest::mouseClick(&page->btnApply, Qt::LeftButton);
    EXPECT_FALSE(QFileInfo::exists(boxes(QStringLiteral("anna.box"))));
    EXPECT_FALSE(QFileInfo::exists(boxes(QStringLiteral("sales"))));
    EXPECT_EQ(rows(QStringLiteral("SELECT \"local_mailbox\" FROM \"mailboxes\" WHERE \"zluser\" = 'anna'")),
              QStringList{"0"});
    EXPECT_TRUE(prompt->drained());
}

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
        EXPECT_TRUE(rows(QStringLiteral("SELECT \"mailuser\" FROM \"mailboxes\" WHERE \"zluser\" = 'anna'")).isEmpty());
        if (QLatin1String(c.title) == QLatin1String("Invalid Mailbox"))
            prompt->answer(QStringLiteral("Changes Not Saved"), ZlAnswer::No);
    }
    open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
    EXPECT_EQ(everything(), before);
    // The own name and a case change pass.
    frmEditMail* page = reopen<frmEditMail>(QStringLiteral("Recipients\\bert\\Email"));
    // Enter while in the box: trimmed, the letter case kept.
    retype(page->fmailbox, QStringLiteral("Bert "));
    pressKey(Qt::Key_Return);
    EXPECT_EQ(rows(QStringLiteral("SELECT \"mailuser\" FROM \"mailboxes\" WHERE \"zluser\" = 'bert'")),
              QStringList{"Bert"});
    EXPECT_TRUE(prompt->drained());
}

TEST_P(MailPages, RenameKeepsMessagesAndAliasesFollow)
{
    frmEditMail* page = open<frmEditMail>(QStringLiteral("Groups\\team\\Email"));
    ASSERT_NE(page, nullptr);
    page->fPOPAccess.click();
    retype(page->fPOPPassword, QStringLiteral("pw"));
    QTest::mouseClick(&page->btnApply, Qt::LeftButton);
    EXPECT_EQ(auditRows().last(), QStringLiteral("Group:team/Email|Modified|"));
    // Two kept messages and an alias made through the dialogs.
    for (const char* m : {"1.msg", "2.msg"}) {
        QFile f(boxes(QStringLiteral("team/")) + QLatin1String(m));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(m);
    }
    prompt->onWindow(QStringLiteral("frmAliases"), [&](QWidget& w) {
        auto& d = static_cast<frmAliases&>(w);
        EXPECT_EQ(d.Mailbox(), QStringLiteral("team"));
        const auto add = [&](const QString& alias, const char* refusal) {
            prompt->onWindow(QStringLiteral("frmAddAlias"), [&, alias, refusal](QWidget& a) {
                auto& add = static_cast<frmAddAlias&>(a);
                add.fAlias.setText(alias);
                if (refusal) {
                    prompt->answer(QLatin1String(refusal), ZlAnswer::OK);
                    QTest::mouseClick(&add.btnApply, Qt::LeftButton);
                    QTest::mouseClick(&add.btnCancel, Qt::LeftButton);
                } else {
                    QTest::mouseClick(&add.btnApply, Qt::LeftButton);
                }
            });
            QTest::mouseClick(&d.btnAdd, Qt::LeftButton);
        };
        add(QStringLiteral(" helpdesk "), nullptr);
        add(QStringLiteral("bert"), "Duplicate Mailbox");
        add(QStringLiteral("team"), "Duplicate Mailbox");
        add(QStringLiteral("../../etc"), "Invalid Mailbox");
        EXPECT_EQ(d.lstAliases.ListCount(), 1);
        screenshot(&d, QStringLiteral("frmAliases"));
        QTest::mouseClick(&d.btnApply, Qt::LeftButton);
    });
    QTest::mouseClick(&page->btnAliases, Qt::LeftButton);
    EXPECT_EQ(MailboxFolders::AliasOwner(QStringLiteral("helpdesk")), QStringLiteral("team"));

    // The rename: both messages under the new name, the alias follows.
    page = reopen<frmEditMail>(QStringLiteral("Groups\\team\\Email"));
    retype(page->fmailbox, QStringLiteral("support"));
    pressKey(Qt::Key_Return);
    EXPECT_FALSE(QFileInfo::exists(boxes(QStringLiteral("team"))));
    for (const char* m : {"1.msg", "2.msg"})
        EXPECT_TRUE(QFileInfo::exists(boxes(QStringLiteral("support/")) + QLatin1String(m))) << m;
    EXPECT_EQ(MailboxFolders::AliasOwner(QStringLiteral("helpdesk")), QStringLiteral("support"));
    EXPECT_TRUE(Mailboxes::MailboxPasswordMatches(boxes(), QStringLiteral("support"), QStringLiteral("pw")));

    // Deleting the alias removes its folder.
    prompt->onWindow(QStringLiteral("frmAliases"), [](QWidget& w) {
        auto& d = static_cast<frmAliases&>(w);
        ASSERT_EQ(d.lstAliases.ListCount(), 1);
        d.lstAliases.topLevelItem(0)->setSelected(true);
        QTest::mouseClick(&d.btnDelete, Qt::LeftButton);
        QTest::mouseClick(&d.btnApply, Qt::LeftButton);
    });
    QTest::mouseClick(&page->btnAliases, Qt::LeftButton);
    EXPECT_FALSE(QFileInfo::exists(boxes(QStringLiteral("helpdesk"))));
    EXPECT_FALSE(QFileInfo::exists(boxes(QStringLiteral("support/aliases"))));
    EXPECT_TRUE(prompt->drained());
}

TEST_P(MailPages, PageClosesItselfForAnObjectWithoutMail)
{
    struct Case {
        const char* path;
        const char* setup;
        const char* title;
        const char* text;
    };
    const Case cases[] = {
        {"Recipients\\quiet\\Email", "", "Email Not Enabled", "The mail service is not enabled for this recipient"},
        {"Recipients\\anna\\Email", "UPDATE \"settings\" SET \"roverid_enabled\" = FALSE", "Email Not Enabled",
         "The RovErid interface is not enabled"},
        {"Recipients\\anna\\Email", "DELETE FROM \"users\" WHERE \"user\" = 'anna'", "Recipient Deleted",
         "This recipient has been deleted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (*c.setup)
            rawExec(QLatin1String(c.setup));
        prompt->answer(QLatin1String(c.title), ZlAnswer::OK);
        open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
        open<ZlForm>(QLatin1String(c.path));
        ASSERT_TRUE(waitFor([&] { return prompt->drained(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(prompt->boxes.last().text, QLatin1String(c.text));
        EXPECT_EQ(CurrentPanelName, about_form_name);
    }
}

ZL_DB_ENGINES(MailPages);

}  // namespace
