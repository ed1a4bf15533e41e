// The road from the POP collection pages to queued messages, on both
// engines: a remote account (or the domain mailbox) set up on the pages as a
// user does, a throw-away dovecot holding its mail, the real zlmailserver
// collecting it and the real zlgmail queueing it. Apply of an unchanged list
// keeps what was collected, so later passes take nothing again; an account
// whose mailbox changed is collected from its first message, and a
// recipient whose mailbox is named other than its key still gets it.
#include "admin/PanelFixture.h"
#include "support/ports/TestPorts.h"

#include "admin/interfaces/frmAddPOPDomainMail.h"
#include "admin/interfaces/frmAddPOPMail.h"
#include "admin/interfaces/frmEditMail.h"
#include "admin/interfaces/frmPOPMail.h"
#include "support/DovecotPeer.h"

#include <QProcess>
#include <QRegularExpression>

#include <sys/stat.h>

namespace {

using namespace mdlZLRegistry;
using zladmin::frmAddPOPDomainMail;
using zladmin::frmAddPOPMail;
using zladmin::frmEditMail;
using zladmin::frmPOPMail;
using zladmin::MainWindow;

QByteArray Mail(const QByteArray& to, const QByteArray& subject)
{
    return "From: alice@ext.test\r\nTo: " + to + "\r\nSubject: " + subject + "\r\n\r\nbody of " + subject + "\r\n";
}

class PopRoad : public PanelFixture {
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        if (HasFatalFailure())
            return;
        if (!DovecotPeer::available())
            GTEST_SKIP() << "dovecot missing";
        rawExec(
            QStringLiteral("UPDATE \"settings\" SET \"roverid_enabled\" = TRUE, \"domain\" = 'example.test', "
                           "\"log_level\" = 3, \"log_to_disk\" = TRUE, \"postmaster\" = '', \"dns1\" = '0.0.0.0', "
                           "\"dns2\" = '0.0.0.0', \"mail_processing_interval\" = 0, \"roverid_poll\" = 1"));
        rawExec(QStringLiteral("UPDATE \"control\" SET \"roverid_run\" = TRUE, \"roverid_pause\" = FALSE, "
                               "\"roverid_state\" = TRUE, \"sched_state\" = FALSE"));
        SetValue(ProductKey, QStringLiteral("SMTP_Port"), VbValue(qint32(0)), REG_DWORD);
        SetValue(ProductKey, QStringLiteral("POP_Port"), VbValue(qint32(ZlTestPorts::FreePort())), REG_DWORD);
        SetValue(ProductKey, QStringLiteral("SMTP_Delivery_Port"), VbValue(qint32(0)), REG_DWORD);
    }
    void TearDown() override
    {
        for (QProcess* p : {&mailServer, &mailInput})
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        dovecot.stop();
        PanelFixture::TearDown();
    }
    // A recipient with mail whose local mailbox the mail page made.
    void mailRecipient(const QString& key)
    {
        frmEditMail* page = open<frmEditMail>(QStringLiteral("Recipients\\") + key + QStringLiteral("\\Email"));
        ASSERT_NE(page, nullptr);
        page->fPOPAccess.click();
        retype(page->fPOPPassword, QStringLiteral("local"));
        QTest::mouseClick(&page->btnApply, Qt::LeftButton);
        open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
    }
    // The collection window of the recipient's mail page, worked by edit.
    void popWindow(const QString& key, const std::function<void(frmPOPMail&)>& edit)
    {
        MainWindow()->activateWindow();
        QCoreApplication::processEvents();
        open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
        frmEditMail* page = open<frmEditMail>(QStringLiteral("Recipients\\") + key + QStringLiteral("\\Email"));
        ASSERT_NE(page, nullptr);
        prompt->onWindow(QStringLiteral("frmPOPMail"), [&](QWidget& w) {
            auto& d = static_cast<frmPOPMail&>(w);
            edit(d);
            QTest::mouseClick(&d.btnApply, Qt::LeftButton);
            EXPECT_EQ(d.result(), QDialog::Accepted);  // applied, not refused
        });
        QTest::mouseClick(&page->btnPOP, Qt::LeftButton);
        ASSERT_TRUE(prompt->drained());
    }
    // The entry dialog, opened by Add or (with a row selected) Edit.
    void entry(frmPOPMail& d, QPushButton& button, const QString& mailbox, const QString& password,
               const QString& server, bool remove = false)
    {
        prompt->onWindow(QStringLiteral("frmAddPOPMail"), [=](QWidget& a) {
            auto& add = static_cast<frmAddPOPMail&>(a);
            add.fPOPMailbox.setText(mailbox);
            add.fPOPPassword.setText(password);
            add.fPOPServer.setText(server);
            if (add.fRemove.isChecked() != remove)
                add.fRemove.click();
            screenshot(&add, QStringLiteral("frmAddPOPMail"));
            QTest::mouseClick(&add.btnApply, Qt::LeftButton);
        });
        QTest::mouseClick(&button, Qt::LeftButton);
    }
    void startPrograms()
    {
        SetValue(ProductKey, QStringLiteral("POP_Collection_Port"), VbValue(qint32(dovecot.port)), REG_DWORD);
        closeRaw();
        for (auto [p, name] : {std::pair{&mailServer, "zlmailserver"}, std::pair{&mailInput, "zlgmail"}}) {
            p->setProcessEnvironment(environment());
            p->setStandardOutputFile(QProcess::nullDevice());
            p->setStandardErrorFile(QProcess::nullDevice());
            p->start(program(QLatin1String(name)), {});
            ASSERT_TRUE(p->waitForStarted(5000));
        }
    }
    // The texts queued for the key, sorted, joined by " | ". A collected mail
    // pages as the same mail sent to the server does, its last line end and all.
    std::string queued(const QString& key)
    {
        QStringList out;
        QSqlQuery q(raw(QStringLiteral("reader")));
        q.prepare(QStringLiteral("SELECT \"message\" FROM \"messages\" WHERE \"user\" = ?"));
        q.addBindValue(key);
        EXPECT_TRUE(q.exec());
        while (q.next())
            out << q.value(0).toString();
        out.sort();
        return out.join(QStringLiteral(" | ")).toStdString();
    }
    // dovecot's log lines of the account's finished sessions, in order.
    QStringList sessions(const QString& account) const
    {
        QStringList out;
        const QRegularExpression done(QStringLiteral("pop3\\(") + QRegularExpression::escape(account) +
                                      QStringLiteral("\\).*Disconnected: Logged out.*"));
        for (const QString& line : dovecot.log().split(QLatin1Char('\n')))
            if (done.match(line).hasMatch())
                out << line;
        return out;
    }
    static bool retrievedNothing(const QString& session) { return session.contains(QStringLiteral("retr=0/")); }
    // A session that took nothing: what was collected is stored and read.
    bool settled(const QString& account)
    {
        return waitFor([&] { return !sessions(account).isEmpty() && retrievedNothing(sessions(account).last()); },
                       60000);
    }
    // Two sessions that end after the step: the second read the account's
    // row after the step stored it (one in flight may have read it before).
    // The retrieval counts of those two sessions.
    std::string sessionsAfter(const QString& account, const std::function<void()>& step)
    {
        const qsizetype before = sessions(account).size();
        step();
        EXPECT_TRUE(waitFor([&] { return sessions(account).size() >= before + 2; }, 60000))
            << diagnostics().toStdString();
        QStringList counts;
        for (const QString& s : sessions(account).mid(before))
            counts << s.section(QStringLiteral("retr="), 1).section(QLatin1Char('/'), 0, 0);
        return counts.mid(0, 2).join(QLatin1Char(' ')).toStdString();
    }
    QString diagnostics() const
    {
        QString all = dovecot.log();
        for (const char* name : {"POPin.log", "ZLGMail.log"}) {
            QFile f(path(QStringLiteral("Logs/")) + QLatin1String(name));
            if (f.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(f.readAll());
        }
        return all;
    }

    DovecotPeer dovecot;
    QProcess mailServer;
    QProcess mailInput;
};

TEST_P(PopRoad, AccountIsCollectedOnceAcrossAnUnchangedApplyAndAfreshUnderAnotherMailbox)
{
    user(QStringLiteral("anna"), 'r');
    rawExec(QStringLiteral("UPDATE \"users\" SET \"mail_service\" = TRUE"));
    start();
    // Two accounts whose messages carry the same UIDs, as servers that
    // number each mailbox's messages from one do: a list carried over to the
    // other account would hide all its mail.
    dovecot.extraConfig = QStringLiteral("pop3_uidl_format = %f\n");
    dovecot.addUser(QStringLiteral("anna.remote"), QStringLiteral("p'w 1"));
    dovecot.addUser(QStringLiteral("anna.other"), QStringLiteral("p'w 2"));
    dovecot.addMessage(QStringLiteral("anna.remote"), QStringLiteral("1001.m1"), Mail("anna@ext.test", "one"));
    dovecot.addMessage(QStringLiteral("anna.remote"), QStringLiteral("1002.m2"), Mail("anna@ext.test", "two"));
    dovecot.addMessage(QStringLiteral("anna.other"), QStringLiteral("1001.m1"), Mail("anna@ext.test", "three"));
    dovecot.addMessage(QStringLiteral("anna.other"), QStringLiteral("1002.m2"), Mail("anna@ext.test", "four"));
    ASSERT_TRUE(dovecot.start()) << dovecot.log().toStdString();
    ASSERT_NO_FATAL_FAILURE(mailRecipient(QStringLiteral("anna")));
    ASSERT_NO_FATAL_FAILURE(popWindow(QStringLiteral("anna"), [&](frmPOPMail& d) {
        entry(d, d.btnAdd, QStringLiteral("anna.remote"), QStringLiteral("p'w 1"), QStringLiteral("127.0.0.1"));
    }));
    startPrograms();
    const std::string firstTwo = "one:body of one\r\n | two:body of two\r\n";
    ASSERT_TRUE(waitFor([&] { return queued(QStringLiteral("anna")) == firstTwo; }, 60000))
        << queued(QStringLiteral("anna")) << diagnostics().toStdString();
    EXPECT_EQ(dovecot.messageCount(QStringLiteral("anna.remote")), 2);  // kept on the server

    // The list applied as it was: later passes log in and retrieve nothing.
    ASSERT_TRUE(settled(QStringLiteral("anna.remote"))) << diagnostics().toStdString();
    EXPECT_EQ(sessionsAfter(QStringLiteral("anna.remote"),
                            [&] {
                                popWindow(QStringLiteral("anna"),
                                          [](frmPOPMail& d) { EXPECT_EQ(d.POPList.ListCount(), 1); });
                            }),
              "0 0");
    EXPECT_EQ(queued(QStringLiteral("anna")), firstTwo);

    // Another mailbox on the row: its messages are all new to the list.
    ASSERT_NO_FATAL_FAILURE(popWindow(QStringLiteral("anna"), [&](frmPOPMail& d) {
        d.POPList.topLevelItem(0)->setSelected(true);
        entry(d, d.btnEdit, QStringLiteral("anna.other"), QStringLiteral("p'w 2"), QStringLiteral("127.0.0.1"));
    }));
    const std::string all = "four:body of four\r\n | one:body of one\r\n | three:body of three\r\n | two:body of two\r\n";
    ASSERT_TRUE(waitFor([&] { return queued(QStringLiteral("anna")) == all; }, 60000))
        << queued(QStringLiteral("anna")) << diagnostics().toStdString();
    ASSERT_TRUE(settled(QStringLiteral("anna.other"))) << diagnostics().toStdString();
    EXPECT_EQ(queued(QStringLiteral("anna")), all);
    EXPECT_FALSE(diagnostics().contains(QStringLiteral("p'w")));
}

TEST_P(PopRoad, CollectedMailReachesTheOwnerWhoseMailboxIsNamedOtherwiseAndLeavesTheServer)
{
    user(QStringLiteral("anna"), 'r');
    rawExec(QStringLiteral("UPDATE \"users\" SET \"mail_service\" = TRUE"));
    start();
    dovecot.addUser(QStringLiteral("remote"), QStringLiteral("pw"));
    dovecot.addMessage(QStringLiteral("remote"), QStringLiteral("3001.a1"), Mail("anna@ext.test", "renamed"));
    ASSERT_TRUE(dovecot.start()) << dovecot.log().toStdString();
    ASSERT_NO_FATAL_FAILURE(mailRecipient(QStringLiteral("anna")));
    frmEditMail* page = open<frmEditMail>(QStringLiteral("Recipients\\anna\\Email"));
    ASSERT_NE(page, nullptr);
    retype(page->fmailbox, QStringLiteral("desk.anna"));
    QTest::mouseClick(&page->btnApply, Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(popWindow(QStringLiteral("anna"), [&](frmPOPMail& d) {
        entry(d, d.btnAdd, QStringLiteral("remote"), QStringLiteral("pw"), QStringLiteral("127.0.0.1"), true);
    }));
    startPrograms();
    ASSERT_TRUE(waitFor([&] { return queued(QStringLiteral("anna")) == "renamed:body of renamed\r\n"; }, 60000))
        << queued(QStringLiteral("anna")) << diagnostics().toStdString();
    // The local copy went into the renamed mailbox; "Remove" emptied the account.
    EXPECT_EQ(QDir(dbDir() + QStringLiteral("MailBoxes/desk.anna")).entryList({QStringLiteral("*.msg")}).size(), 1);
    EXPECT_TRUE(waitFor([&] { return dovecot.messageCount(QStringLiteral("remote")) == 0; }, 30000))
        << diagnostics().toStdString();
}

TEST_P(PopRoad, DomainMailboxIsDistributedAndAnUnchangedApplyTakesNothingAgain)
{
    user(QStringLiteral("ann"), 'r');
    user(QStringLiteral("bob"), 'r');
    rawExec(QStringLiteral("UPDATE \"users\" SET \"mail_service\" = TRUE"));
    start();
    dovecot.addUser(QStringLiteral("catchall"), QStringLiteral("d%pw\\"));
    dovecot.addMessage(QStringLiteral("catchall"), QStringLiteral("2001.d1"),
                       Mail("Ann <ann@example.test>, bob@example.test", "both"));
    dovecot.addMessage(QStringLiteral("catchall"), QStringLiteral("2002.d2"), Mail("bob@example.test", "bob only"));
    ASSERT_TRUE(dovecot.start()) << dovecot.log().toStdString();
    ASSERT_NO_FATAL_FAILURE(mailRecipient(QStringLiteral("ann")));
    ASSERT_NO_FATAL_FAILURE(mailRecipient(QStringLiteral("bob")));
    const QString node = QStringLiteral("Interfaces\\RovErid\\Settings\\Domain POP");
    frmAddPOPDomainMail* page = open<frmAddPOPDomainMail>(node);
    ASSERT_NE(page, nullptr);
    page->fEnabled.click();
    retype(page->fPOPMailbox, QStringLiteral("catchall"));
    retype(page->fPOPPassword, QStringLiteral("d%pw\\"));
    retype(page->fPOPServer, QStringLiteral("127.0.0.1"));
    QTest::mouseClick(&page->btnApply, Qt::LeftButton);
    open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
    startPrograms();
    const std::string forAnn = "both:body of both\r\n";
    const std::string forBob = "bob only:body of bob only\r\n | both:body of both\r\n";
    ASSERT_TRUE(waitFor(
        [&] { return queued(QStringLiteral("ann")) == forAnn && queued(QStringLiteral("bob")) == forBob; }, 60000))
        << queued(QStringLiteral("ann")) << " / " << queued(QStringLiteral("bob")) << diagnostics().toStdString();

    // Applied again with the same values (the password typed anew).
    ASSERT_TRUE(settled(QStringLiteral("catchall"))) << diagnostics().toStdString();
    EXPECT_EQ(sessionsAfter(QStringLiteral("catchall"),
                            [&] {
                                page = open<frmAddPOPDomainMail>(node);
                                ASSERT_NE(page, nullptr);
                                EXPECT_TRUE(page->fEnabled.isChecked());
                                retype(page->fPOPPassword, QStringLiteral("d%pw\\"));
                                QTest::mouseClick(&page->btnApply, Qt::LeftButton);
                            }),
              "0 0");
    EXPECT_EQ(auditRows().count(QStringLiteral("RovErid/Settings/Domain POP|Modified|")), 2);
    EXPECT_EQ(queued(QStringLiteral("ann")), forAnn);
    EXPECT_EQ(queued(QStringLiteral("bob")), forBob);
    EXPECT_TRUE(prompt->drained());
}

// A domain mail for three recipients, one of whose mailbox folders the
// folder rule refuses (open to its group): the other two are paged at once
// and once, the message waits for the third, whose page comes once the
// folder is mended; later passes page nobody again.
TEST_P(PopRoad, DomainMailForAFolderThatFailsWaitsAndIsPagedOnceItIsMended)
{
    for (const char* key : {"ann", "bob", "carol"})
        user(QLatin1String(key), 'r');
    rawExec(QStringLiteral("UPDATE \"users\" SET \"mail_service\" = TRUE"));
    start();
    dovecot.addUser(QStringLiteral("catchall"), QStringLiteral("pw"));
    dovecot.addMessage(QStringLiteral("catchall"), QStringLiteral("2001.d1"),
                       "From: alice@ext.test\r\nTo: ann@example.test, bob@example.test\r\nCc: carol@example.test\r\n"
                       "Subject: all\r\n\r\nbody of all\r\n");
    ASSERT_TRUE(dovecot.start()) << dovecot.log().toStdString();
    for (const char* key : {"ann", "bob", "carol"})
        ASSERT_NO_FATAL_FAILURE(mailRecipient(QLatin1String(key)));
    frmAddPOPDomainMail* page = open<frmAddPOPDomainMail>(QStringLiteral("Interfaces\\RovErid\\Settings\\Domain POP"));
    ASSERT_NE(page, nullptr);
    page->fEnabled.click();
    retype(page->fPOPMailbox, QStringLiteral("catchall"));
    retype(page->fPOPPassword, QStringLiteral("pw"));
    retype(page->fPOPServer, QStringLiteral("127.0.0.1"));
    QTest::mouseClick(&page->btnApply, Qt::LeftButton);
    open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
    const QByteArray carol = QFile::encodeName(dbDir() + QStringLiteral("MailBoxes/carol"));
    ASSERT_EQ(::chmod(carol.constData(), 0770), 0);
    startPrograms();
    const std::string page1 = "all:body of all\r\n";
    ASSERT_TRUE(waitFor([&] { return queued(QStringLiteral("ann")) == page1 && queued(QStringLiteral("bob")) == page1; },
                        60000))
        << diagnostics().toStdString();
    const QString kept = QStringLiteral("- Domain mailbox file kept for the copies it owes: ");
    // Two more passes while the fault lasts.
    ASSERT_TRUE(waitFor([&] { return diagnostics().count(kept) >= 3; }, 60000)) << diagnostics().toStdString();
    EXPECT_EQ(queued(QStringLiteral("carol")), "");
    EXPECT_TRUE(diagnostics().contains(QStringLiteral("- Message for carol not filed in ") + dbDir() +
                                       QStringLiteral("MailBoxes/carol/")));

    ASSERT_EQ(::chmod(carol.constData(), 0750), 0);
    ASSERT_TRUE(waitFor([&] { return queued(QStringLiteral("carol")) == page1; }, 60000)) << diagnostics().toStdString();
    // Passes after it page nobody again.
    ASSERT_TRUE(settled(QStringLiteral("catchall"))) << diagnostics().toStdString();
    EXPECT_EQ(sessionsAfter(QStringLiteral("catchall"), [] {}), "0 0");
    for (const char* key : {"ann", "bob", "carol"})
        EXPECT_EQ(queued(QLatin1String(key)), page1) << key;
    EXPECT_EQ(diagnostics().count(QStringLiteral("Message Collected for carol")), 1) << diagnostics().toStdString();
    EXPECT_TRUE(QDir(dbDir() + QStringLiteral("MailIn")).entryList({QStringLiteral("*.dpc"), QStringLiteral("*.owed")}).isEmpty());
    EXPECT_EQ(QDir(dbDir() + QStringLiteral("MailBoxes/carol")).entryList({QStringLiteral("*.msg")}).size(), 1);
}

ZL_DB_ENGINES(PopRoad);

}  // namespace
