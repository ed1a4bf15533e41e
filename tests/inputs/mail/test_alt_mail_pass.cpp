// The alternative pass (AltParser) on both engines: GMime reads the mail;
// an HTML-only mail is queued with its tags or, with AltParserStripTags, as
// plain text; a mail whose only content is an attached message is queued
// with the inner subject, text and sender, and the lists judge that inner
// sender too; an attachment's text serves when there is no body; a file
// GMime cannot load goes to badmsg/ with an empty detail line; files are
// taken in listing order; mailboxes keep their case; no control character of
// a mail reaches the page.
#include "MailTest.h"

#include "inputs/mail/AltMailPass.h"
#include "inputs/mail/SenderLists.h"
#include "shared/text/mdlZLCommonText.h"

#include <utime.h>

namespace {

class AltMailPassTest : public MailTest {
protected:
    void SetUp() override
    {
        MailTest::SetUp();
        addJsmith();
        state->MailSettings.AltParser.Value = true;
        state->MailSettings.AltParser.Set = true;
    }
    bool altPass() { return ZLGMail::check_for_messages2(*state); }
    void stripTags(bool on)
    {
        state->MailSettings.AltParserStripTags.Value = on;
        state->MailSettings.AltParserStripTags.Set = on;
    }
};

const QByteArray kHtmlOnly = "From: Plant <ops@remote.example>\r\nSubject: Level\r\nMIME-Version: 1.0\r\n"
                             "Content-Type: text/html; charset=utf-8\r\n\r\n<p>Tank 3 &amp; 4 full</p>\r\n";

const QByteArray kWrapped = "From: relay@outer.example\r\nSubject: Fwd\r\nMIME-Version: 1.0\r\n"
                            "Content-Type: multipart/mixed; boundary=\"w\"\r\n\r\n--w\r\n"
                            "Content-Type: message/rfc822\r\n\r\n"
                            "From: Inner <inner@remote.example>\r\nSubject: Pump 2\r\nContent-Type: text/plain\r\n\r\n"
                            "stopped\r\n--w--\r\n";

TEST_P(AltMailPassTest, BodiesAsGMimeReadsThem)
{
    struct Case {
        const char* name;
        bool strip;
        QByteArray mail;
        QString message;
        QString frm;
    };
    const Case cases[] = {
        {"HTML only, tags kept", false, kHtmlOnly, QStringLiteral("Level:<p>Tank 3 &amp; 4 full</p>\r\n"),  // blanks only are trimmed
         QStringLiteral("ops@remote.example")},
        {"HTML only, tags stripped", true, kHtmlOnly, QStringLiteral("Level:Tank 3 & 4 full"),
         QStringLiteral("ops@remote.example")},
        {"attached message only", false, kWrapped, QStringLiteral("Pump 2:stopped"), QStringLiteral("inner@remote.example")},
        {"blank plain body gives the HTML one", true,
         "From: a@b.example\r\nSubject: s\r\nContent-Type: multipart/alternative; boundary=a\r\n\r\n--a\r\n"
         "Content-Type: text/plain\r\n\r\n   \r\n--a\r\nContent-Type: text/html\r\n\r\n<b>bold</b>\r\n--a--\r\n",
         QStringLiteral("s:bold"), QStringLiteral("a@b.example")},
        {"an attachment's text when there is no body", false,
         "From: a@b.example\r\nSubject: s\r\nContent-Type: multipart/mixed; boundary=m\r\n\r\n--m\r\n"
         "Content-Type: text/plain; charset=iso-8859-1; name=note.txt\r\nContent-Disposition: attachment; filename=note.txt\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\nVPxyIG9mZmVu\r\n--m--\r\n",
         QString::fromUtf8("s:Tür offen"), QStringLiteral("a@b.example")},
        {"encoded subject decoded by GMime", false,
         "From: a@b.example\r\nSubject: =?iso-8859-1?Q?K=FChlraum?=\r\nContent-Type: text/plain\r\n\r\nx\r\n",
         QStringLiteral("Kuhlraum:x\r\n"), QStringLiteral("a@b.example")},
        // Windows-1252 under the label mail programs give it.
        {"Windows-1252 labelled ISO-8859-1", false,
         "From: a@b.example\r\nSubject: =?iso-8859-1?Q?Jo=9Ee_=96_=93steht=94?=\r\n"
         "Content-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
         "Jo=9Ee Novak meldet: Anlage 3 steht. =85 Gr=FC=DFe, s=9Cur Anne\r\n",
         mdlZLCommon::FoldToAscii(QString::fromUtf8("Jože – “steht”")) +
             QString::fromUtf8(":Jože Novak meldet: Anlage 3 steht. … Grüße, sœur Anne\r\n"),
         QStringLiteral("a@b.example")},
        // No control character of the mail reaches the page; a subject is
        // one line, a letter the code page lacks stays.
        {"control characters", false,
         "From: a@b.example\r\nSubject: =?utf-8?q?=CE=A9_a=0D=0AX-Injected:=20yes=1B[2J?=\r\n"
         "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
         "=1B[31mALARM=1B[0m=01=7F\tPumpe 2=0Daus\r\n",
         QString::fromUtf8("Ω a X-Injected: yes:ALARM\tPumpe 2\r\naus\r\n"), QStringLiteral("a@b.example")},
        // A joiner between two characters that show is text (one emoji of
        // two, a Persian word); one that joins nothing is padding.
        {"joiners", false,
         "From: a@b.example\r\nSubject: s\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
         "\xE2\x80\x8D\xF0\x9F\xA7\x91\xE2\x80\x8D\xF0\x9F\x9A\x92 \xD9\x85\xDB\x8C\xE2\x80\x8C\xD8\xAE\xD9\x88\xD8\xA7\xD9\x87\xD9\x85"
         " ok\xE2\x80\x8C\r\n",
         QString::fromUtf8("s:\U0001F9D1\u200D\U0001F692 \u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645 ok\r\n"),
         QStringLiteral("a@b.example")},
    };
    int n = 0;
    for (const Case& c : cases) {
        db->Execute(QStringLiteral("DELETE FROM \"messages\""));
        stripTags(c.strip);
        dropMail(QStringLiteral("ops-desk$example.com$%1.msg").arg(++n), smtpMail("env@sender.example", c.mail));
        EXPECT_TRUE(altPass());
        EXPECT_EQ(column(QStringLiteral("message")), QStringList{c.message}) << c.name << "\n" << log().toStdString();
        EXPECT_EQ(column(QStringLiteral("frm")), QStringList{c.frm}) << c.name;
    }
    // The closing line goes to the monitor only.
    EXPECT_FALSE(log().contains(QStringLiteral("Completed working on message")));
}

// The two passes page a mail alike where nothing but their readers could
// tell them apart: a mail collected by POP3 ends with its "." line, which is
// the end of its data and never its text (the page is the one the same mail
// by SMTP gives, its last line end and all); a mail whose only part is
// calendar data has no text, its page is the subject alone.
TEST_P(AltMailPassTest, BothPassesGiveTheSamePage)
{
    struct Case {
        const char* name;
        bool strip;
        QByteArray mail;
        QString message;
    };
    const Case cases[] = {
        {"collected by POP3", false, "From: a@b.example\r\nSubject: Pumpe\r\n\r\nPumpe 2 aus\r\n.\r\n",
         QStringLiteral("Pumpe:Pumpe 2 aus\r\n")},
        {"HTML collected by POP3", true,
         "From: a@b.example\r\nSubject: Level\r\nContent-Type: text/html\r\n\r\n<p>Tank 3 full</p>\r\n.\r\n",
         QStringLiteral("Level:Tank 3 full")},
        {"calendar data only", false,
         "From: a@b.example\r\nSubject: Wartung\r\nMIME-Version: 1.0\r\n"
         "Content-Type: text/calendar; charset=utf-8; method=REQUEST\r\n\r\n"
         "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n",
         QStringLiteral("Wartung")},
        {"a contact card attached to an empty body", false,
         "From: a@b.example\r\nSubject: Karte\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=m\r\n\r\n"
         "--m\r\nContent-Type: text/plain\r\n\r\n\r\n--m\r\nContent-Type: text/vcard; name=a.vcf\r\n"
         "Content-Disposition: attachment; filename=a.vcf\r\n\r\nBEGIN:VCARD\r\nFN:Anne\r\nEND:VCARD\r\n--m--\r\n",
         QStringLiteral("Karte")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stripTags(c.strip);
        QStringList pages;
        for (const bool alt : {false, true}) {
            db->Execute(QStringLiteral("DELETE FROM \"messages\""));
            dropMail(QStringLiteral("ops-desk$example.com$%1.msg").arg(++n), smtpMail("env@sender.example", c.mail));
            EXPECT_TRUE(alt ? altPass() : pass());
            const QStringList queued = column(QStringLiteral("message"));
            EXPECT_EQ(queued.size(), 1) << log().toStdString();
            pages << queued.value(0);
        }
        EXPECT_EQ(pages.value(0).toStdString(), c.message.toStdString()) << "main pass";
        EXPECT_EQ(pages.value(1).toStdString(), c.message.toStdString()) << "other pass";
    }
}

// A line "." is the collector's end of data only as the collected file's
// last line (written there after the message, its dot-stuffed "." lines
// unstuffed); a "." line inside a body is the sender's text on both roads
// and in both passes, and the collector's line goes before the text is
// decoded or an attached message taken out, so it never reaches the page.
TEST_P(AltMailPassTest, OnlyTheCollectedFilesLastLineEndsTheData)
{
    const QByteArray cron = "From: root@host.example (Cron Daemon)\r\nSubject: Cron <root@host> find\r\n"
                            "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
                            "Dateien seit gestern ge\xc3\xa4ndert:\r\n.\r\n./lager.db\r\nFEHLER: Platte voll\r\n";
    const QString cronPage =
        QString::fromUtf8("Cron <root@host> find:Dateien seit gestern ge\xc3\xa4ndert:\r\n.\r\n./lager.db\r\nFEHLER: Platte voll");
    struct Case {
        const char* name;
        QByteArray file;  // the whole MailIn file
        QString message;
    };
    const Case cases[] = {
        {"a cron mail with a \".\" line, by SMTP", smtpMail("root@host.example", cron), cronPage},
        {"the same collected by POP3", cron + ".\r\n", cronPage},
        {"no content type, collected", "From: a@b.example\r\nSubject: dot\r\n\r\nkept\r\n.\r\nalso kept\r\n.\r\n",
         QStringLiteral("dot:kept\r\n.\r\nalso kept")},
        {"a quoted-printable soft break on the last line, collected",
         "From: a@b.example\r\nSubject: Level\r\nContent-Type: text/plain\r\n"
         "Content-Transfer-Encoding: quoted-printable\r\n\r\nTank 3 vol=\r\nl\r\nTank 4 leer=\r\n.\r\n",
         QStringLiteral("Level:Tank 3 voll\r\nTank 4 leer")},
        {"a top-level attached message, collected",
         "From: a@b.example\r\nSubject: outer\r\nContent-Type: message/rfc822\r\n\r\n"
         "From: inner@c.example\r\nSubject: inner\r\n\r\ninner text\r\n.\r\n",
         QStringLiteral("inner:inner text")},
    };
    // Whether a page keeps the mail's own last line end differs by pass and
    // part type, as it does for any mail; what counts here is that no text is
    // lost and that the collector's "." never reaches the page.
    const auto withoutLastLineEnd = [](QString page) {
        if (page.endsWith(QStringLiteral("\r\n")))
            page.chop(2);
        return page;
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool alt : {false, true}) {
            SCOPED_TRACE(alt ? "other pass" : "main pass");
            db->Execute(QStringLiteral("DELETE FROM \"messages\""));
            dropMail(QStringLiteral("ops-desk$example.com$%1.msg").arg(++n), c.file);
            EXPECT_TRUE(alt ? altPass() : pass());
            EXPECT_EQ(withoutLastLineEnd(column(QStringLiteral("message")).value(0)).toStdString(),
                      c.message.toStdString())
                << log().toStdString();
        }
    }
}

TEST_P(AltMailPassTest, TheInnerSenderIsJudgedToo)
{
    failureNotices();
    writeFile(dbDir() + QStringLiteral("Filters/Global.DontAllow"), "remote.example\r\n");
    ZLGMail::LoadSenderLists(state->Lists, dbDir());
    dropMail(QStringLiteral("ops-desk$example.com$1.msg"), smtpMail("relay@outer.example", kWrapped));
    altPass();
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(log().contains(QStringLiteral("Message source: inner@remote.example is blocked"))) << log().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("Message rejected. Recipient: ops-desk Sender: inner@remote.example")));
    EXPECT_EQ(mailOut().size(), 1);
}

TEST_P(AltMailPassTest, FilesGMimeCannotLoadAndTheListingOrder)
{
    // The listing is by name and this pass does not sort by age: the oldest
    // file, c, comes last.
    const time_t old = time(nullptr) - 1000;
    for (const char* name : {"ops-desk$example.com$b.msg", "ops-desk$example.com$a.msg", "ops-desk$example.com$c.msg"})
        dropMail(QLatin1String(name), "From: x@y.example\r\nSubject: " + QByteArray(name).mid(21, 1) + "\r\n\r\nt\r\n");
    struct utimbuf u{old, old};
    ::utime(QFile::encodeName(state->MailInDir + QStringLiteral("ops-desk$example.com$c.msg")).constData(), &u);
    altPass();
    EXPECT_EQ(column(QStringLiteral("message")), (QStringList{QStringLiteral("a:t\r\n"), QStringLiteral("b:t\r\n"), QStringLiteral("c:t\r\n")}));

    // An empty file is no message for GMime.
    db->Execute(QStringLiteral("DELETE FROM \"messages\""));
    dropMail(QStringLiteral("ops-desk$example.com$e.msg"), QByteArray());
    QFile::remove(path(QStringLiteral("Logs/ZLGMail.log")));
    altPass();
    EXPECT_TRUE(rows().isEmpty());
    const QString l = log();
    EXPECT_TRUE(l.contains(QStringLiteral("Unable to read mail file: ") + path(QStringLiteral("Logs/badmsg/ops-desk$example.com$e."))))
        << l.toStdString();
    EXPECT_TRUE(l.contains(QStringLiteral("  \r\n"))) << "an empty detail line";
    EXPECT_EQ(filesIn(QStringLiteral("Logs/badmsg")).size(), 1);
}

TEST_P(AltMailPassTest, MailboxKeepsItsCase)
{
    state->AdHocMail = false;
    dropMail(QStringLiteral("OPS-Desk$example.com$1.msg"), "From: a@b.example\r\nSubject: s\r\n\r\nx\r\n");
    dropMail(QStringLiteral("Nobody$example.com$2.msg"), "From: a@b.example\r\nSubject: s\r\n\r\nx\r\n");
    altPass();
    EXPECT_EQ(column(QStringLiteral("user")), QStringList{QStringLiteral("jsmith")});
    EXPECT_TRUE(log().contains(QStringLiteral("Nobody is not a valid Zephlink recipient")));
}

ZL_DB_ENGINES(AltMailPassTest);

}  // namespace
