// The mail interface's settings page on both engines, opened through the
// tree: the cuts and corrections of its boxes, the refusals of Apply, the
// DNS choices from the machine's resolver file, and Enable For Everyone over
// 250 recipients and 30 groups (a key whose name another local mailbox
// carries by the folders' rule, "ſam" for "sam" too, is skipped with its
// line and counted), then Disable For Everyone.
#include "admin/PanelFixture.h"

#include "admin/interfaces/edit_roverid.h"
#include "support/HeldLog.h"
#include "support/TrustedFolder.h"

#include <QFileInfo>
#include <QSqlRecord>

namespace {

using namespace mdlZLAdmin;
using zladmin::edit_roverid;
using zladmin::MainWindow;

const QString Page = QStringLiteral("Interfaces\\RovErid\\Settings");

class MailSettingsPage : public PanelFixture {
protected:
    void TearDown() override
    {
        ResolvConfFile = QStringLiteral("/etc/resolv.conf");
        PanelFixture::TearDown();
    }
};

TEST_P(MailSettingsPage, BoxesAreCorrectedAndApplyRefusesBadEntries)
{
    ResolvConfFile = path(QStringLiteral("resolv.conf"));
    writeFile(ResolvConfFile, "# test\nnameserver 192.0.2.53\n");
    user(QStringLiteral("anna"), 'r');
    start();
    edit_roverid* page = open<edit_roverid>(Page);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->apply.isEnabled());
    // Leaving the boxes: an empty DNS box is no server, the interval clamps.
    struct Leave {
        QLineEdit* box;
        QString typed;
        QString shown;
    };
    const Leave leaves[] = {{&page->fInterval, QStringLiteral("0"), QStringLiteral("1")},
                            {&page->fInterval, QStringLiteral("abc"), QStringLiteral("1")},
                            {&page->fInterval, QStringLiteral("5000"), QStringLiteral("1440")},
                            {&page->fdomain, QString(90, QLatin1Char('d')), QString(80, QLatin1Char('d'))},
                            {&page->fRelayServer, QString(260, QLatin1Char('r')), QString(250, QLatin1Char('r'))}};
    for (const Leave& l : leaves) {
        retype(*l.box, l.typed);
        pressKey(Qt::Key_Tab);
        EXPECT_EQ(l.box->text(), l.shown) << l.typed.toStdString();
    }
    // Fixed servers: the machine's first, "0.0.0.0" for the missing second.
    page->fDNS1.setText(QStringLiteral("0.0.0.0"));
    page->optStaticDns.click();
    EXPECT_EQ(page->fDNS1.text(), QStringLiteral("192.0.2.53"));
    EXPECT_EQ(page->fDNS2.text(), QStringLiteral("0.0.0.0"));
    EXPECT_TRUE(page->fDNS1.isEnabled());
    retype(page->fDNS2, QStringLiteral("  "));
    pressKey(Qt::Key_Tab);
    EXPECT_EQ(page->fDNS2.text(), QStringLiteral("0.0.0.0"));
    screenshot(MainWindow(), QStringLiteral("edit_roverid"));

    // Each refusal writes nothing, not even the audit row.
    struct Refusal {
        std::function<void()> edit;
        const char* title;
        const char* text;
    };
    const Refusal refusals[] = {
        {[&] { page->froverid_check.setChecked(true), page->fdomain.setText(QStringLiteral("  ")); }, "Missing Data",
         "A Domain name must be entered"},
        {[&] {
             page->fdomain.setText(QStringLiteral("example.test"));
             page->fRelay.setChecked(true);
             page->fRelayServer.setText(QStringLiteral("10.1.1"));
         },
         "Invalid Entry", "A valid SMTP Relay Server must be entered"},
        {[&] {
             page->fRelay.setChecked(false);
             page->fDNS1.setText(QStringLiteral("10.1.1"));
         },
         "Invalid Data", "The 'DNS Server 1' entry is not valid"},
    };
    const int audits = auditRows().size();
    for (const Refusal& r : refusals) {
        r.edit();
        prompt->answer(QLatin1String(r.title), ZlAnswer::OK);
        QTest::mouseClick(&page->apply, Qt::LeftButton);
        EXPECT_EQ(prompt->boxes.last().text, QLatin1String(r.text));
        EXPECT_EQ(auditRows().size(), audits);
    }
    // Enabled and valid: stored trimmed; the machine's DNS as "0.0.0.0" both.
    page->fDNS1.setText(QStringLiteral("192.0.2.1"));
    page->optSystemDns.click();
    page->fInterval.setText(QStringLiteral("15"));
    page->fPostmaster.setText(QStringLiteral(" postmaster@example.test "));
    prompt->answer(QStringLiteral("Enable For Everyone"), ZlAnswer::No);
    QTest::mouseClick(&page->apply, Qt::LeftButton);
    EXPECT_EQ(
        value(QStringLiteral("SELECT \"roverid_enabled\", \"domain\", \"postmaster\", \"mail_processing_interval\", "
                             "\"dns1\", \"dns2\" FROM \"settings\"")),
        QStringLiteral("1|example.test|postmaster@example.test|15|0.0.0.0|0.0.0.0"));
    EXPECT_TRUE(QFileInfo(dbDir() + QStringLiteral("MailBoxes")).isDir());
    EXPECT_EQ(auditRows().last(), QStringLiteral("RovErid/Settings|Modified|"));
    page = reopen<edit_roverid>(Page);
    EXPECT_TRUE(page->optSystemDns.isChecked());
    EXPECT_FALSE(page->fDNS1.isEnabled());
    EXPECT_TRUE(prompt->drained());
}

TEST_P(MailSettingsPage, EnableForEveryoneGivesEachKeyItsMailboxUnlessTheNameIsTaken)
{
    QStringList recipients;
    for (int i = 0; i < 250; ++i) {
        recipients << QStringLiteral("r%1").arg(i, 3, 10, QLatin1Char('0'));
        user(recipients.last(), 'r');
    }
    for (int i = 0; i < 30; ++i)
        user(QStringLiteral("g%1").arg(i, 2, 10, QLatin1Char('0')), 'g');
    const QString insert = QStringLiteral(
        "INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"local_mailbox\", \"password\", \"server\", \"remove\", "
        "\"domain_mailbox\", \"uidl\") VALUES (?, ?, ?, '', ?, ?, '', '')");
    // r000 has its own mailbox; r001's name is carried by r002's mailbox;
    // r003 only collects from a remote server.
    bound(insert, {QStringLiteral("r000"), QStringLiteral("own"), true, QStringLiteral(""), false});
    bound(insert, {QStringLiteral("r002"), QStringLiteral("r001"), false, QStringLiteral(""), false});
    bound(insert, {QStringLiteral("r003"), QStringLiteral("far"), false, QStringLiteral("pop.example.test"), false});
    bound(insert, {QStringLiteral("gone"), QStringLiteral("gone"), false, QStringLiteral(""), false});
    // Another owner's "ſam" and "sue", stored by an older import: the keys
    // the folders' rule finds them by get no mailbox, whatever the engine's
    // collation says.
    for (const char* key : {"zed", "yul", "sam", "ſam", "sue", "ſue"})
        user(QString::fromUtf8(key), 'r');
    bound(insert, {QStringLiteral("zed"), QString::fromUtf8("ſam"), false, QStringLiteral(""), false});
    bound(insert, {QStringLiteral("yul"), QStringLiteral("sue"), false, QStringLiteral(""), false});
    // A key an older import let in that is no mailbox name, and one whose
    // name another account's folder holds: each passed over for its own
    // reason, which the box names.
    user(QStringLiteral("kim@corp"), 'r');
    const bool root = ::geteuid() == 0;
    const QString planted = dbDir() + QStringLiteral("MailBoxes/planted");
    if (root) {
        user(QStringLiteral("planted"), 'r');
        writeFile(planted + QStringLiteral("/alias"), "r000\r\n");
        ASSERT_TRUE(TrustedFolder::Foreign(planted));
    }
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"domain\" = 'example.test'"));
    start();
    const HeldLog log;
    edit_roverid* page = open<edit_roverid>(Page);
    ASSERT_NE(page, nullptr);
    page->froverid_check.click();
    prompt->answer(QStringLiteral("Enable For Everyone"), ZlAnswer::Yes);
    prompt->answer(QStringLiteral("Enable For Everyone"), ZlAnswer::OK);
    QTest::mouseClick(&page->apply, Qt::LeftButton);
    EXPECT_EQ(prompt->boxes.last().text,
              QStringLiteral("5 recipients or groups kept no mailbox: the name is in use\r\n"
                             "1 recipients or groups kept no mailbox: the name is no mailbox name") +
                  (root ? QStringLiteral("\r\n1 recipients or groups kept no mailbox: a folder of that name is refused")
                        : QString()));
    QStringList passedOver;
    passedOver << QStringLiteral("Enable For Everyone made no mailbox for \"kim@corp\": The mailbox name cannot hold \"@\", "
                                 "which no mail address can carry to it");
    if (root)
        passedOver << QStringLiteral("Enable For Everyone made no mailbox for \"planted\": Folder is not owned by the service "
                                     "- not used: ") +
                          planted + QLatin1Char('/');
    for (const auto& [key, holder] : {std::pair{"r001", "r002"}, std::pair{"sam", "zed"}, std::pair{"ſam", "zed"},
                                      std::pair{"sue", "yul"}, std::pair{"ſue", "yul"}})
        passedOver << QStringLiteral("Enable For Everyone made no mailbox for \"%1\": That mailbox name is already in use by "
                                     "\"%2\"")
                          .arg(mdlZLErrorLogging::CleanText(QString::fromUtf8(key)), QLatin1String(holder));
    QStringList lines = log.Lines(QStringLiteral("Enable For Everyone made no mailbox"));
    lines.sort();
    passedOver.sort();
    EXPECT_EQ(lines.join('\n').toStdString(), passedOver.join('\n').toStdString());
    // 286 keys, 9 with a mailbox already or a taken name: 277 new beside the 5 local ones before.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM \"mailboxes\" WHERE \"server\" = ''")), QStringLiteral("282"));
    for (const char* name : {"sam", "ſam", "sue", "ſue", "kim@corp", "planted"})
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM \"mailboxes\" WHERE \"zluser\" = '%1'").arg(QString::fromUtf8(name))),
                  QStringLiteral("0"))
            << name;
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM \"mailboxes\" WHERE \"zluser\" = 'r000'")),
              QStringLiteral("1"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM \"mailboxes\" WHERE \"zluser\" = 'r001'")),
              QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("SELECT \"mailuser\", \"local_mailbox\", \"server\", \"remove\" FROM \"mailboxes\" "
                                   "WHERE \"zluser\" = 'r003' AND \"server\" = ''")),
              QStringLiteral("r003|0||0"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM \"users\" WHERE \"mail_service\" = FALSE")),
              QStringLiteral("0"));

    // Off again: the local mailboxes of users go; the remote account, the
    // owner no longer a user and every mail_service flag stay.
    page = reopen<edit_roverid>(Page);
    page->froverid_check.click();
    prompt->answer(QStringLiteral("Disable For Everyone"), ZlAnswer::Yes);
    QTest::mouseClick(&page->apply, Qt::LeftButton);
    EXPECT_EQ(value(QStringLiteral("SELECT \"zluser\" FROM \"mailboxes\" ORDER BY \"zluser\"")),
              QStringLiteral("gone"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM \"mailboxes\"")), QStringLiteral("2"));
    EXPECT_EQ(value(QStringLiteral("SELECT \"roverid_run\" FROM \"control\"")), QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM \"users\" WHERE \"mail_service\" = FALSE")),
              QStringLiteral("0"));
    EXPECT_TRUE(prompt->drained());
}

ZL_DB_ENGINES(MailSettingsPage);

}  // namespace
