// The collection's main-thread passes over the mailboxes table on both
// engines: nothing with the collection port 0, the due accounts (the owner's
// local mailbox row, the domain mailbox, the seen UIDs) queued once a pass
// and never twice while queued, the interval between passes, and the UID
// list written back (an apostrophe in a UID included) before the account
// is released for the next pass.
#include "database/SchemaTest.h"
#include "servers/mail/MailServerState.h"
#include "servers/mail/MailSettings.h"
#include "servers/mail/PopCollection.h"

using namespace PopCollection;

namespace {

class CollectionPassesTest : public SchemaTest {
protected:
    void SetUp() override
    {
        SchemaTest::SetUp();
        db = created();
        const auto row = [&](const QVariantList& values) {
            db->Execute(QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"local_mailbox\", "
                                       "\"password\", \"server\", \"remove\", \"domain_mailbox\", \"uidl\") "
                                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                        -1, values);
        };
        row({"john", "john.remote", false, "123", "pop.ext.test", false, "", "A\r\n"});
        row({"john", "jbox", true, "", "", false, "", ""});
        row({"", "", false, "456", "pop.ext.test", true, "catchall", ""});
        row({"ann", "ann", true, "", "", false, "", ""});
        s.POP_Collection_Port = 110;
        s.mail_processing_interval = 5;
    }
    void TearDown() override
    {
        while (TPOPMailbox* b = MailState().CollectedMailboxes.TakeFirst())
            delete b;
        db.reset();
        SchemaTest::TearDown();
    }
    QString uidl(const QString& mailuser)
    {
        return one(*db, QStringLiteral("SELECT \"uidl\" FROM \"mailboxes\" WHERE \"mailuser\" = '") + mailuser +
                            QLatin1Char('\''));
    }

    std::unique_ptr<DBObject> db;
    MailSettings s;
    CollectionPasses passes;
    const QDateTime t0{QDate(2026, 12, 19), QTime(9, 0)};
};

}  // namespace

TEST_P(CollectionPassesTest, DueAccountsAreQueuedOnceAndTheirUidsWrittenBack)
{
    s.POP_Collection_Port = 0;
    passes.POPQueue(*db, s, t0);
    EXPECT_EQ(passes.Waiting(), 0u);

    s.POP_Collection_Port = 110;
    passes.POPQueue(*db, s, t0);
    ASSERT_EQ(passes.Waiting(), 2u);
    EXPECT_EQ(passes.QueuedAccounts(), (QStringList{"john.remote|pop.ext.test", "|pop.ext.test"}));
    const TPOPMailbox& john = passes.WaitingAt(0);
    EXPECT_EQ(john.Owner, QStringLiteral("john"));
    EXPECT_EQ(john.Account, QStringLiteral("john.remote"));
    EXPECT_EQ(john.Password, QStringLiteral("123"));
    EXPECT_FALSE(john.RemoveFromServer);
    EXPECT_TRUE(john.HasLocalMailbox);
    EXPECT_EQ(john.LocalMailbox, QStringLiteral("jbox"));
    EXPECT_EQ(john.SeenUidls, QStringList{"A"});
    EXPECT_FALSE(john.IsDomainMailbox);
    const TPOPMailbox& domain = passes.WaitingAt(1);
    EXPECT_TRUE(domain.IsDomainMailbox);
    EXPECT_EQ(domain.Account, QStringLiteral("catchall"));
    EXPECT_TRUE(domain.Owner.isEmpty());
    EXPECT_TRUE(domain.RemoveFromServer);

    // Within the interval nothing is read; after it, what is still queued
    // is not queued again.
    passes.POPQueue(*db, s, t0.addSecs(4 * 60));
    passes.POPQueue(*db, s, t0.addSecs(6 * 60));
    EXPECT_EQ(passes.Waiting(), 2u);

    // A finished account writes its list back and is free for the next pass.
    auto* done = new TPOPMailbox(passes.WaitingAt(0));
    done->SeenUidls = {QStringLiteral("A"), QStringLiteral("it's-b")};
    done->UidlsChanged = true;
    MailState().CollectedMailboxes.Add(done);
    auto* unchanged = new TPOPMailbox(passes.WaitingAt(1));
    MailState().CollectedMailboxes.Add(unchanged);
    EXPECT_TRUE(passes.FinishPOPMailboxes(db.get()));
    EXPECT_FALSE(passes.FinishPOPMailboxes(db.get()));
    EXPECT_EQ(uidl(QStringLiteral("john.remote")), QStringLiteral("A\r\nit's-b\r\n"));
    EXPECT_EQ(uidl(QString()), QString());
    EXPECT_TRUE(passes.QueuedAccounts().isEmpty());
    passes.FreeQueue();
    passes.POPQueue(*db, s, t0.addSecs(12 * 60));
    EXPECT_EQ(passes.Waiting(), 2u);
}

ZL_DB_ENGINES(CollectionPassesTest);
