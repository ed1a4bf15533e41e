// Who receives a read mail, on both engines: ad-hoc ids from the address
// and from the subject, entries that name recipients, subject lists of a
// multi-page owner (150 names, display groups, refused entries), `ahm`
// ranges compared as digit strings (a leading zero counts), ForceAdhocEmail,
// owners without the mail service, the 16,000-character cut and over-long
// values, and the forward of an e-mail-only owner.
#include "MailTest.h"
#include "support/StoredText.h"

#include "inputs/mail/AltMailPass.h"
#include "inputs/mail/MailRecipients.h"

namespace {

using namespace ZLGMail;

class MailRecipientsTest : public MailTest {
protected:
    void addAhm(const QString& first, const QString& last, const QString& recipient)
    {
        db->Execute(QStringLiteral("INSERT INTO \"ahm\" (\"first_id\", \"last_id\", \"recipient\") VALUES (?, ?, ?)"), -1,
                    {first, last, recipient});
    }
    QString rowsText()
    {
        QStringList out;
        for (const MailRow& r : rows())
            out << r["user"] + QLatin1Char('|') + r["pin"] + QLatin1Char('|') + r["original_recipient"] + QLatin1Char('|') +
                       r["message"];
        return out.join(QLatin1Char('\n'));
    }
};

TEST_P(MailRecipientsTest, AdHocIdsFromTheAddressAndTheSubject)
{
    addUser({QStringLiteral("pagerco"), true, true});
    addMailbox(QStringLiteral("pagerco"), QStringLiteral("pagerco"));
    addUser({QStringLiteral("alice")});
    addUser({QStringLiteral("nomail"), false});
    addUser({QStringLiteral("loc"), true, false, false, false, QString(), false, true, QStringLiteral("loc-carrier")});
    failureNotices();
    dropMail(QStringLiteral("5551234@pagerco$pagerco$3.msg"), "Subject: hello\r\n\r\nbody");
    pass();
    EXPECT_EQ(rowsText(), QStringLiteral("pagerco|5551234|pagerco-5551234|hello:body"));
    db->Execute(QStringLiteral("DELETE FROM \"messages\""));
    dropMail(QStringLiteral("pagerco$example.com$4.msg"), "Subject: 1001,1002;alice nomail loc:Call ops\r\n\r\n");
    pass();
    EXPECT_EQ(rowsText(), QStringLiteral("pagerco|1001|pagerco-1001|Call ops\n"
                                         "pagerco|1002|pagerco-1002|Call ops\n"
                                         "alice||alice|Call ops\n"
                                         "loc||loc|Call ops"));
    EXPECT_EQ(column(QStringLiteral("carrier")), (QStringList{QString(), QString(), QString(), QStringLiteral("loc-carrier")}));
    // Each row has its own copy; the mail file is gone.
    QStringList copies = column(QStringLiteral("mail_file"));
    copies.removeDuplicates();
    EXPECT_EQ(copies.size(), 4);
    for (const QString& c : copies)
        EXPECT_TRUE(QFile::exists(state->MailInDir + c)) << c.toStdString();
    EXPECT_FALSE(QFile::exists(state->MailInDir + QStringLiteral("pagerco$example.com$4.msg")));
    const QString l = log();
    EXPECT_TRUE(l.contains(QStringLiteral("Ad-hoc PIN/ID is a recipient w/o the email service enabled: nomail")));
    EXPECT_TRUE(l.contains(QStringLiteral("Message accepted. Recipient: pagerco-1001 Sender: ")));
    EXPECT_EQ(mailOut().size(), 1);

    // A subject without any id: refused with the ad-hoc texts.
    db->Execute(QStringLiteral("DELETE FROM \"messages\""));
    dropMail(QStringLiteral("pagerco$example.com$5.msg"), "Subject: nomail\r\n\r\nx");
    pass();
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(log().contains(QStringLiteral("No valid pin numbers in message")));
    EXPECT_TRUE(log().contains(QStringLiteral("Message rejected. Recipient: pagerco Sender: ")));
}

// A MailIn name is read up to its first "$"; one holding "@" is an ad-hoc
// "id@owner" address only when the family stored no such name: a mailbox an
// older release stored as "kim@corp" (an alias's mail is filed under it)
// pages its owner, and a key "jsmith@corp" the collection files under, with
// no mailbox of that name, pages nobody (it is refused) - neither ever
// pages the owner of the mailbox "corp". On both passes.
TEST_P(MailRecipientsTest, ANameHoldingAnAtPagesOnlyItsOwnOwner)
{
    addUser({QStringLiteral("corpdesk")});
    addMailbox(QStringLiteral("corp"), QStringLiteral("corpdesk"));
    addUser({QStringLiteral("kim")});
    addMailbox(QStringLiteral("kim@corp"), QStringLiteral("kim"));
    addUser({QStringLiteral("jsmith@corp")});
    addUser({QStringLiteral("pagerco"), true, true});
    addMailbox(QStringLiteral("pagerco"), QStringLiteral("pagerco"));
    const struct {
        const char* file;
        const char* row;  // user|pin|original recipient, "" for none
        const char* refusal;
    } cases[] = {
        {"kim@corp$example.com$1.msg", "kim||kim", ""},
        {"KIM@corp$7398801234.msg", "kim||kim", ""},
        {"jsmith@corp$7398801235.msg", "", "jsmith@corp is not a valid Zephlink "},
        {"5551234@pagerco$pagerco$2.msg", "pagerco|5551234|pagerco-5551234", ""},
        {"5551234@corp$corp$3.msg", "corpdesk||corpdesk", ""},
    };
    for (const bool alt : {false, true}) {
        state->MailSettings.AltParser.Value = alt;
        state->MailSettings.AltParser.Set = alt;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.file) + (alt ? " (alternative pass)" : ""));
            db->Execute(QStringLiteral("DELETE FROM \"messages\""));
            const QString file = dropMail(QLatin1String(c.file), "From: a@b.example\r\nSubject: hi\r\n\r\nbody\r\n");
            alt ? ZLGMail::check_for_messages2(*state) : pass();
            EXPECT_FALSE(QFile::exists(file));
            QStringList got;
            for (const MailRow& r : rows())
                got << r["user"] + QLatin1Char('|') + r["pin"] + QLatin1Char('|') + r["original_recipient"];
            EXPECT_EQ(got, *c.row ? QStringList{QLatin1String(c.row)} : QStringList());
            if (*c.refusal) {
                EXPECT_TRUE(log().contains(QLatin1String(c.refusal))) << log().toStdString();
            }
        }
    }
}

TEST_P(MailRecipientsTest, MultiPageSubjectLists)
{
    addUser({QStringLiteral("team"), true, false, true});
    addMailbox(QStringLiteral("team"), QStringLiteral("team"));
    for (const char* u : {"alice", "bob"})
        addUser({QLatin1String(u)});
    addUser({QStringLiteral("folder"), true, false, false, false, QString(), true});
    addUser({QStringLiteral("other-team"), true, false, true});
    addUser({QStringLiteral("nomail"), false});
    failureNotices();
    dropMail(QStringLiteral("team$example.com$1.msg"), "Subject: Alice,bob;zed folder other-team nomail:Lunch\r\n\r\n");
    pass();
    EXPECT_EQ(rowsText(), QStringLiteral("alice||alice|Lunch\nbob||bob|Lunch"));
    const QString l = log();
    for (const char* refused : {"zed", "folder", "other-team", "nomail"})
        EXPECT_TRUE(l.contains(QStringLiteral("Bad recipient '%1' in subject line of message").arg(QLatin1String(refused))))
            << refused;
    EXPECT_EQ(mailOut().size(), 4);
    // The entry's own copy (name + count + ".pro") beside the row's copy.
    EXPECT_TRUE(QFile::exists(state->MailInDir + QStringLiteral("team$example.com$1.msg1.pro")));
    EXPECT_TRUE(QFile::exists(state->MailInDir + QStringLiteral("team$example.com$1.msg2.pro")));

    // 150 names: 100 entries and one last entry of the other 50, cut and refused.
    db->Execute(QStringLiteral("DELETE FROM \"messages\""));
    QStringList names;
    for (int i = 0; i < 150; ++i)
        names << (i == 0 ? QStringLiteral("alice") : QStringLiteral("n%1").arg(i));
    dropMail(QStringLiteral("team$example.com$2.msg"), "Subject: " + names.join(QLatin1Char(' ')).toLatin1() + ":x\r\n\r\n");
    pass();
    EXPECT_EQ(rowsText(), QStringLiteral("alice||alice|x"));
    EXPECT_TRUE(log().contains(QStringLiteral("Bad recipient '%1' in subject line").arg(names.mid(100).join(QLatin1Char(' ')).left(40))));

    // Nobody valid: the multi-page refusal.
    dropMail(QStringLiteral("team$example.com$3.msg"), "Subject: zed:x\r\n\r\n");
    pass();
    EXPECT_TRUE(log().contains(QStringLiteral("No valid recipients on subject line. from ")));
    EXPECT_TRUE(log().contains(QStringLiteral("No valid recipients in message")));
}

// A list with neither a text left in the subject nor a body queues no empty
// pages: the file is refused for want of text before any entry is tried.
TEST_P(MailRecipientsTest, ListsWithoutAnyTextAreRefused)
{
    addUser({QStringLiteral("pagerco"), true, true});
    addMailbox(QStringLiteral("pagerco"), QStringLiteral("pagerco"));
    addUser({QStringLiteral("team"), true, false, true});
    addMailbox(QStringLiteral("team"), QStringLiteral("team"));
    addUser({QStringLiteral("alice")});
    failureNotices();
    const struct {
        const char* file;
        QByteArray mail;
    } cases[] = {
        {"5551234@pagerco$pagerco$1.msg", "Subject: \r\n\r\n"},  // id in the address
        {"pagerco$example.com$2.msg", "Subject: 1001,1002\r\n\r\n"},  // ids in the subject
        {"pagerco$example.com$3.msg", "Subject: 1001:\r\n\r\n"},  // delimiter last
        {"team$example.com$4.msg", "Subject: alice\r\n\r\n"},  // multi-page entry
    };
    qsizetype refused = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const qsizetype notices = mailOut().size();
        dropMail(QLatin1String(c.file), c.mail);
        pass();
        EXPECT_TRUE(rows().isEmpty()) << rowsText().toStdString();
        EXPECT_EQ(log().count(QStringLiteral("Unable to read any text from message")), ++refused) << log().toStdString();
        EXPECT_FALSE(QFile::exists(state->MailInDir + QLatin1String(c.file)));
        EXPECT_EQ(mailOut().size(), notices + 1);
    }
    EXPECT_EQ(filesIn(QStringLiteral("Logs/badmsg")).size(), 4);
}

TEST_P(MailRecipientsTest, AhmRangesAndUnknownMailboxes)
{
    addUser({QStringLiteral("pagerco"), true, true});
    addUser({QStringLiteral("nomail"), false});
    addUser({QStringLiteral("1600"), false});  // an id that is also a recipient without mail
    addAhm(QStringLiteral("0100"), QStringLiteral("0199"), QStringLiteral("pagerco"));
    addAhm(QStringLiteral("1000"), QStringLiteral("1999"), QStringLiteral("pagerco"));
    addAhm(QStringLiteral("99999999999999999990"), QStringLiteral("99999999999999999999"), QStringLiteral("pagerco"));
    struct Case {
        bool adHocMail;
        bool force;
        const char* mailbox;
        const char* row;     // user|pin|original, or "" for none
        const char* reason;  // the detail line when refused
    };
    const Case cases[] = {
        {false, false, "1500", "", "1500 is not a valid Zephlink Mailbox"},
        {true, false, "1500", "pagerco|1500|pagerco-1500", ""},
        {true, false, "0150", "pagerco|0150|pagerco-0150", ""},
        {true, false, "150", "", "150 is not a valid Zephlink Mailbox, Recipient or Pin"},
        {true, false, "99999999999999999995", "pagerco|99999999999999999995|pagerco-99999999999999999995", ""},
        {true, false, "2000", "", "2000 is not a valid Zephlink Mailbox, Recipient or Pin"},
        {true, false, "nomail", "", "nomail is not a valid Zephlink Mailbox, Recipient or Pin"},
        {true, true, "nomail", "", "nomail is not a valid Zephlink Mailbox, Recipient or Pin"},
        {true, false, "1600", "", "1600 is not a valid Zephlink Mailbox, Recipient or Pin"},
        {true, true, "1600", "pagerco|1600|pagerco-1600", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        db->Execute(QStringLiteral("DELETE FROM \"messages\""));
        state->AdHocMail = c.adHocMail;
        state->MailSettings.ForceAdhocEmail.Value = c.force;
        state->MailSettings.ForceAdhocEmail.Set = c.force;
        QFile::remove(path(QStringLiteral("Logs/ZLGMail.log")));
        dropMail(QStringLiteral("%1$example.com$%2.msg").arg(QLatin1String(c.mailbox)).arg(++n), "Subject: s\r\n\r\nx");
        pass();
        QStringList got;
        for (const MailRow& r : rows())
            got << r["user"] + QLatin1Char('|') + r["pin"] + QLatin1Char('|') + r["original_recipient"];
        EXPECT_EQ(got.join(QLatin1Char('\n')), QLatin1String(c.row)) << c.mailbox;
        if (*c.reason) {
            EXPECT_TRUE(log().contains(QLatin1String(c.reason))) << c.mailbox << "\n" << log().toStdString();
        }
    }
    // The range's claim: copied to .pro before the row, the mail file gone.
    EXPECT_TRUE(QFile::exists(state->MailInDir + QStringLiteral("1500$example.com$2.pro")));
    EXPECT_FALSE(QFile::exists(state->MailInDir + QStringLiteral("1500$example.com$2.msg")));
}

// An owner whose key holds a capital outside A-Z is found by its key as
// stored, whatever the engine folds: a recipient gets its row, an ad-hoc
// owner its ids, an e-mail-only owner its forward; each row names the owner
// by the key its users row holds, which every later lookup finds.
TEST_P(MailRecipientsTest, AnOwnerWithACapitalOutsideAsciiIsFound)
{
    addUser({QStringLiteral("Ärzte")});
    addMailbox(QStringLiteral("aerzte"), QStringLiteral("Ärzte"));
    addUser({QStringLiteral("Äpfel"), true, true});
    addMailbox(QStringLiteral("aepfel"), QStringLiteral("Äpfel"));
    addUser({QStringLiteral("Ölwerk"), true, false, false, true, QStringLiteral("oil@remote.example")});
    addMailbox(QStringLiteral("oel"), QStringLiteral("Ölwerk"));
    dropMail(QStringLiteral("aerzte$example.com$1.msg"), "Subject: hello\r\n\r\nbody");
    dropMail(QStringLiteral("77@aepfel$example.com$2.msg"), "Subject: hello\r\n\r\nbody");
    dropMail(QStringLiteral("oel$example.com$3.msg"), "Subject: hello\r\n\r\nbody");
    pass();
    QStringList queued = rowsText().split(QLatin1Char('\n'));
    queued.sort();
    EXPECT_EQ(queued.join(QLatin1Char('\n')).toStdString(), "Äpfel|77|Äpfel-77|hello:body\nÄrzte||Ärzte|hello:body")
        << log().toStdString();
    const QStringList out = mailOut();
    ASSERT_EQ(out.size(), 1) << log().toStdString();
    EXPECT_TRUE(out.first().contains(QStringLiteral("X-TSTo: <oil@remote.example>\r\n"))) << out.first().toStdString();
    for (const MailRow& r : rows()) {
        auto rs = db->OpenRecordset(QStringLiteral("SELECT 1 FROM \"users\" WHERE \"user\" = ?"), 8, true, true, -1, {r["user"]});
        EXPECT_FALSE(rs->Eof()) << r["user"].toStdString();
    }
}

TEST_P(MailRecipientsTest, OwnersWithoutServiceLongTextsAndLongNames)
{
    addUser({QStringLiteral("off"), false});
    addMailbox(QStringLiteral("off-box"), QStringLiteral("off"));
    addUser({QStringLiteral("jsmith")});
    addMailbox(QStringLiteral("ops-desk"), QStringLiteral("jsmith"));
    addMailbox(QStringLiteral("remote-box"), QStringLiteral("jsmith"), QStringLiteral("pop.remote.example"));
    dropMail(QStringLiteral("off-box$example.com$1.msg"), "Subject: s\r\n\r\nx");
    dropMail(QStringLiteral("remote-box$example.com$2.msg"), "Subject: s\r\n\r\nx");
    pass();
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(log().contains(QStringLiteral("off is not a valid Zephlink recipient")));
    EXPECT_TRUE(log().contains(QStringLiteral("remote-box is not a valid Zephlink Mailbox")));

    // 20,000 characters are queued as their first 16,000; a long display
    // name as sender does not fail the insert.
    state->UseFriendlyName = true;
    const QByteArray body(20000, 'x');
    dropMail(QStringLiteral("ops-desk$example.com$3.msg"),
             "From: \"" + QByteArray(300, 'N') + "\" <n@x.example>\r\n\r\n" + body);
    pass();
    ASSERT_EQ(rows().size(), 1) << log().toStdString();
    EXPECT_EQ(rows()[0]["message"].size(), 16000);
    EXPECT_EQ(rows()[0]["frm"].size(), 255);
}

// The 16,000 counts characters: an emoji across the cut is kept whole or
// not at all, in a mail of 8-bit text as in one in base64, and the stored
// text is UTF-8 on both engines, as another reader of the file sees it.
TEST_P(MailRecipientsTest, TheCutKeepsAnEmojiWhole)
{
    addUser({QStringLiteral("jsmith")});
    addMailbox(QStringLiteral("ops-desk"), QStringLiteral("jsmith"));
    const QByteArray fire("\xf0\x9f\x94\xa5");
    const QByteArray across = QByteArray(15999, 'x') + fire + "tail", pairs = fire.repeated(16001);
    const QByteArray utf8 = "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: ";
    dropMail(QStringLiteral("ops-desk$example.com$1.msg"), utf8 + "8bit\r\n\r\n" + across);
    pass();
    QByteArray base64;
    const QByteArray all = pairs.toBase64();
    for (qsizetype at = 0; at < all.size(); at += 76)
        base64 += all.mid(at, 76) + "\r\n";
    dropMail(QStringLiteral("ops-desk$example.com$2.msg"), utf8 + "base64\r\n\r\n" + base64);
    pass();
    ASSERT_EQ(rows().size(), 2) << log().toStdString();
    EXPECT_EQ(StoredBytes(raw(), pg() ? QString() : dbDir() + "zephlink.mdb", "messages", "message", "message_id"),
              (QList<QByteArray>{QByteArray(15999, 'x') + fire, fire.repeated(16000)}));
}

TEST_P(MailRecipientsTest, EmailOnlyOwnersAreForwardedWithoutTheReceivedTsToLines)
{
    addUser({QStringLiteral("travel"), true, false, false, true, QStringLiteral("alice@example.net")});
    addMailbox(QStringLiteral("travel"), QStringLiteral("travel"));
    addUser({QStringLiteral("quiet"), true, false, false, true});
    addMailbox(QStringLiteral("quiet"), QStringLiteral("quiet"));
    state->Postmaster = QStringLiteral("postmaster@example.com");
    const QByteArray mail = smtpMail("boss@partner.example",
                                     "From: boss@partner.example\r\n"
                                     "X-TSTo: <evil@attacker.test>\r\n"
                                     "To: travel@example.com\r\n"
                                     "x-tsto: evil2@attacker.test\r\n"
                                     "  evil3@attacker.test\r\n"
                                     "Subject: trip\r\n"
                                     "\r\n"
                                     "X-TSTo: stays in the body\r\n");
    dropMail(QStringLiteral("travel$example.com$1.msg"), mail);
    dropMail(QStringLiteral("quiet$example.com$2.msg"), "Subject: s\r\n\r\nx");
    pass();
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(filesIn(QStringLiteral("Database/MailIn")).isEmpty());
    const QStringList out = filesIn(QStringLiteral("Database/MailOut"));
    ASSERT_EQ(out.size(), 1);
    EXPECT_TRUE(out[0].startsWith(QStringLiteral("travel$example.com$1.")) && out[0].endsWith(QStringLiteral(".msg")));
    const QByteArray fwd = readFile(path(QStringLiteral("Database/MailOut/") + out[0]));
    EXPECT_EQ(fwd,
              "Received: from client.example (127.0.0.1)\r\n"
              "X-TSSender: boss@partner.example\r\n"
              "From: boss@partner.example\r\n"
              "X-TSTo: <alice@example.net>\r\n"
              "Resent-To: <alice@example.net>\r\n"
              "Resent-From: <postmaster@example.com>\r\n"
              "To: travel@example.com\r\n"
              "Subject: trip\r\n"
              "\r\n"
              "X-TSTo: stays in the body\r\n");
}

ZL_DB_ENGINES(MailRecipientsTest);

TEST(MailRecipientsRules, MessageTextAndRanges)
{
    bool subjectOnly = false;
    EXPECT_EQ(MessageText(QStringLiteral("s"), QStringLiteral("b"), QStringLiteral(":")), QStringLiteral("s:b"));
    EXPECT_EQ(MessageText(QString(), QStringLiteral("b"), QStringLiteral(":")), QStringLiteral("b"));
    EXPECT_EQ(MessageText(QStringLiteral("s"), QString(), QStringLiteral(":"), &subjectOnly), QStringLiteral("s"));
    EXPECT_TRUE(subjectOnly);
    EXPECT_EQ(MessageText(QString(), QString(), QStringLiteral(":")), QString());
    EXPECT_TRUE(InAhmRange(QStringLiteral("0150"), QStringLiteral("0100"), QStringLiteral("0199")));
    EXPECT_FALSE(InAhmRange(QStringLiteral("150"), QStringLiteral("0100"), QStringLiteral("0199")));
    EXPECT_FALSE(InAhmRange(QStringLiteral("0200"), QStringLiteral("0100"), QStringLiteral("0199")));
    EXPECT_TRUE(InAhmRange(QStringLiteral("12ab"), QStringLiteral("1000"), QStringLiteral("1999")) == false);
}

}  // namespace
