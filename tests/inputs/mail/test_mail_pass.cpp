// The mail pass on MailIn files as the mail server leaves them, on both
// engines: the page text out of encoded subjects and MIME bodies in their
// charsets, the queue row of a plain mailbox with its claimed copy, the
// sender rule (with and without UseFriendlyName), the splits of mails
// without an empty line, attached messages, the listing limit and order,
// files that cannot be read or name no mailbox, and a mailbox named in
// letters outside A-Z found in any case.
#include "MailTest.h"

#include "shared/files/mdlZLCommonFiles.h"

#include <QDateTime>
#include <QProcess>

#include <sys/stat.h>
#include <utime.h>

namespace {

// The plain part shows both uses of "=" in quoted-printable: =3D is a literal "=", and the "=" at
// the line's end joins "off" and "line" to "offline". The page takes this part, not the HTML
// alternative, and loses the line end before the boundary.
const QByteArray kScenarioOne =
    "From: \"Plant Ops\" <ops@remote.example>\r\n"
    "To: ops-desk@example.com\r\n"
    "Subject: =?utf-8?B?VGFuayA0IHZvbGw=?=\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/alternative; boundary=\"alt-1\"\r\n"
    "\r\n"
    "--alt-1\r\n"
    "Content-Type: text/plain; charset=\"utf-8\"\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n"
    "\r\n"
    "Level=3D95% =E2=80=93 pump 2 off=\r\n"
    "line\r\n"
    "--alt-1\r\n"
    "Content-Type: text/html; charset=\"utf-8\"\r\n"
    "\r\n"
    "<p>Level 95%</p>\r\n"
    "--alt-1--\r\n";

// The text part lies two multiparts deep and is base64, so it is found only by going down through
// the outer one. In the subject =FC is "ü" in iso-8859-1 and "_" is a blank; the page shows
// "Kuhlraum 2", because subjects are folded to plain letters, while the body keeps its "ü" and
// "°".
const QByteArray kScenarioTwo =
    "From: \"Plant Ops\" <ops@remote.example>\r\n"
    "To: ops-desk@example.com\r\n"
    "Subject: =?iso-8859-1?Q?K=FChlraum_2?=\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"mix\"\r\n"
    "\r\n"
    "--mix\r\n"
    "Content-Type: multipart/alternative; boundary=\"alt\"\r\n"
    "\r\n"
    "--alt\r\n"
    "Content-Type: text/plain; charset=utf-8\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "VGVtcGVyYXR1ciA5IMKwQw0KVMO8ciBvZmZlbg==\r\n"
    "--alt--\r\n"
    "--mix--\r\n";

class MailPassTest : public MailTest {};

TEST_P(MailPassTest, EncodedSubjectsAndMimeBodiesBecomeOnePagePerFile)
{
    addJsmith();
    // Taken before the pass, as the reference for the requested time checked below.
    const QDateTime before = QDateTime::currentDateTime();
    dropMail(QStringLiteral("ops-desk$example.com$1.msg"), smtpMail("ops@remote.example", kScenarioOne));
    dropMail(QStringLiteral("ops-desk$example.com$2.msg"), smtpMail("ops@remote.example", kScenarioTwo));
    EXPECT_TRUE(pass());
    const QList<MailRow> r = rows();
    ASSERT_EQ(r.size(), 2) << log().toStdString();
    EXPECT_EQ(r[0]["message"], QString::fromUtf8("Tank 4 voll:Level=95% – pump 2 offline"));
    EXPECT_EQ(r[1]["message"], QString::fromUtf8("Kuhlraum 2:Temperatur 9 °C\r\nTür offen"));
    for (const MailRow& row : r) {
        EXPECT_EQ(row["user"], QStringLiteral("jsmith"));
        EXPECT_EQ(row["frm"], QStringLiteral("ops@remote.example"));
        EXPECT_EQ(row["station"], QStringLiteral("2"));
        EXPECT_EQ(row["creator_name"], QStringLiteral("RovErid"));
        EXPECT_EQ(row["original_recipient"], QStringLiteral("jsmith"));
        EXPECT_EQ(row["pin"], QString());
        // The first 19 characters are the date and time down to the second, as in
        // 2024-05-01T12:00:00. Cutting there drops whatever an engine writes after the seconds.
        const QDateTime requested = QDateTime::fromString(row["date_time_requested"].left(19), Qt::ISODate);
        const QDateTime lastTry = QDateTime::fromString(row["last_try"].left(19), Qt::ISODate);
        // The last try is set 61 seconds before the requested time, so a new page already has a
        // try more than a minute old.
        EXPECT_EQ(lastTry.secsTo(requested), 61);
        // secsTo is negative when the requested time is later than "before". With "before" at
        // 12:00:00, a request at 12:00:03 gives -3 and passes, while one at 12:00:06 gives -6 and
        // fails.
        EXPECT_GE(requested.secsTo(before), -5);
    }
    // The row names the claimed copy, the mail file's name with .msg turned into .pro, and not the
    // file that was dropped.
    EXPECT_EQ(r[0]["mail_file"], QStringLiteral("ops-desk$example.com$1.pro"));
    EXPECT_EQ(r[1]["mail_file"], QStringLiteral("ops-desk$example.com$2.pro"));
    EXPECT_NE(r[0]["transaction"], r[1]["transaction"]);
    // The claimed copies stay, the mail files are gone.
    EXPECT_EQ(filesIn(QStringLiteral("Database/MailIn")),
              (QStringList{QStringLiteral("ops-desk$example.com$1.pro"), QStringLiteral("ops-desk$example.com$2.pro")}));
    EXPECT_TRUE(log().contains(QStringLiteral("Message accepted. Recipient: jsmith Sender: ops@remote.example")));
    // Nothing left: the next pass finds nothing.
    EXPECT_FALSE(pass());
}

// A mail as Python's mail library writes it: the subject one encoded word
// in the form asked for ("q" and "b" as the library writes them, in lower
// case; "upper" and "mixed" the same words with their letters or charset
// recased, as other mail programs write them), the body in UTF-8.
QByteArray libraryMail(const char* form, const QString& subject)
{
    // The form and the subject go in as arguments of their own, so no character of a subject needs
    // quoting inside the script.
    QProcess p;
    p.start(QStringLiteral("python3"),
            {QStringLiteral("-c"), QStringLiteral("import sys, email.charset as C\n"
                                                  "from email.message import Message\n"
                                                  "from email.header import Header\n"
                                                  "form, text = sys.argv[1], sys.argv[2]\n"
                                                  "c = C.Charset('iso-8859-1' if form == 'mixed' else 'utf-8')\n"
                                                  "c.header_encoding = C.QP if form in ('q', 'mixed') else C.BASE64\n"
                                                  "m = Message()\n"
                                                  "m['From'] = '\"Plant Ops\" <ops@remote.example>'\n"
                                                  "m['To'] = 'ops-desk@example.com'\n"
                                                  "m['Subject'] = Header(text, c)\n"
                                                  "m.set_payload('T\\u00fcr offen', 'utf-8')\n"
                                                  "out = m.as_bytes()\n"
                                                  "if form == 'upper': out = out.replace(b'=?utf-8?b?', b'=?UTF-8?B?')\n"
                                                  "if form == 'mixed': out = out.replace(b'=?iso-8859-1?q?', b'=?Iso-8859-1?q?')\n"
                                                  "sys.stdout.buffer.write(out)\n"),
             QLatin1String(form), subject});
    // An interpreter that does not start, takes longer than 30 seconds or fails gives an empty
    // mail. The caller then stops at its check of the "Subject: " line instead of testing the pass
    // on nothing.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QByteArray();
    return p.readAllStandardOutput();
}

TEST_P(MailPassTest, EncodedWordsInEitherCase)
{
    addJsmith();
    struct Case {
        const char* form;
        const char* prefix;  // how the word begins in the mail
        QString subject;
        const char* page;    // the page's subject, folded to plain letters as every subject is
    };
    // Each special letter checks one folding: "ü" becomes "u", the long dash "-" and "°" an "o",
    // so "18°C" is expected as "18oC".
    const QString utf8 = QString::fromUtf8("Kühlraum 3 zu warm – 18°C");
    const QString longer = utf8 + QString::fromUtf8(", Tür offen seit 20 Minuten, bitte sofort prüfen");
    // "mixed" has a subject of its own with a comma, since iso-8859-1 has no long dash and could
    // not carry the other text.
    const Case cases[] = {
        {"q", "=?utf-8?q?", utf8, "Kuhlraum 3 zu warm - 18oC"},
        {"b", "=?utf-8?b?", utf8, "Kuhlraum 3 zu warm - 18oC"},
        {"upper", "=?UTF-8?B?", utf8, "Kuhlraum 3 zu warm - 18oC"},
        {"mixed", "=?Iso-8859-1?q?", QString::fromUtf8("Kühlraum 3 zu warm, 18°C"), "Kuhlraum 3 zu warm, 18oC"},
        // Too long for one header line: several words parted by folding
        // white space, whose texts join without it.
        {"q", "=?utf-8?q?", longer, "Kuhlraum 3 zu warm - 18oC, Tur offen seit 20 Minuten, bitte sofort prufen"},
        {"b", "=?utf-8?b?", longer, "Kuhlraum 3 zu warm - 18oC, Tur offen seit 20 Minuten, bitte sofort prufen"},
    };
    // Claimed copies stay in MailIn after a pass, so each case takes a new number instead of a
    // name used before.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        db->Execute(QStringLiteral("DELETE FROM \"messages\""));
        const QByteArray mail = libraryMail(c.form, c.subject);
        // This checks the premise first: the library must really have written the word in the form
        // the case is about, or the page would prove nothing about that form.
        ASSERT_TRUE(mail.contains(QByteArray("Subject: ") + c.prefix)) << mail.toStdString();
        // The library's output has bare LF line ends, so a parted subject shows as "?=", a line
        // end, a blank and then the next word's beginning.
        if (c.subject == longer) {  // the library parted it indeed
            ASSERT_TRUE(mail.contains(QByteArray("?=\n ") + c.prefix)) << mail.toStdString();
        }
        dropMail(QStringLiteral("ops-desk$example.com$%1.msg").arg(++n), smtpMail("ops@remote.example", mail));
        pass();
        // The two halves of the page differ on purpose: "Tür" in the subject is folded to "Tur",
        // while the body keeps its "ü".
        EXPECT_EQ(column(QStringLiteral("message")),
                  QStringList{QLatin1String(c.page) + QString::fromUtf8(":Tür offen")})
            << column(QStringLiteral("message")).join("|").toStdString();
    }
}

// A mail whose subject Python's mail library folded, as it folds every
// header line past 78 characters.
QByteArray foldedSubjectMail(const QString& subject)
{
    // The subject is plain ASCII, so the library folds it at a blank and writes no encoded words.
    // The line end goes in before that blank, which itself opens the next line.
    const QString script = QStringLiteral("import sys\n"
                                          "from email.message import EmailMessage\n"
                                          "m = EmailMessage()\n"
                                          "m['From'] = 'ops@remote.example'\n"
                                          "m['To'] = 'ops-desk@example.com'\n"
                                          "m['Subject'] = sys.argv[1]\n"
                                          "m.set_content('x')\n"
                                          "sys.stdout.buffer.write(m.as_bytes())\n");
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, subject});
    // As in libraryMail, a failed interpreter gives an empty mail, which the caller's check for
    // the fold catches.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QByteArray();
    return p.readAllStandardOutput();
}

TEST_P(MailPassTest, SubjectsFoldedByAMailLibraryKeepTheirBlanks)
{
    addJsmith();
    QString words;
    // Ten pieces of 14 characters ("sensor0 down, ") and 64 of 15 ("sensor10 down, ") make exactly
    // 1,100, so the loop ends after sensor73.
    for (int i = 0; words.size() < 1100; ++i)
        words += QStringLiteral("sensor%1 down, ").arg(i);
    // The cut takes off the last blank and "x" fills its place. The length stays 1,100, and the
    // subject ends in a letter, so no trailing blank is there to be lost.
    words = words.left(1099) + QLatin1Char('x');
    struct Case {
        const char* name;
        QString subject;
        const char* fold;  // what the library wrote where it folded
    };
    const Case cases[] = {
        {"folded once",
         QStringLiteral("Disk on the database server db1 is filling up at a rate of 300 MB per hour now"),
         "per\n hour"},
        {"1,100 characters", words, "down,\n sensor"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db->Execute(QStringLiteral("DELETE FROM \"messages\""));
        const QByteArray mail = foldedSubjectMail(c.subject);
        ASSERT_TRUE(mail.contains(c.fold)) << mail.toStdString();
        dropMail(QStringLiteral("ops-desk$example.com$%1.msg").arg(++n), smtpMail("ops@remote.example", mail));
        pass();
        // The blank that opens the continued line is the subject's own. Dropping it would give
        // "perhour" and adding another would give two blanks; only the line end may go. This is
        // the opposite of encoded words, where the white space between two words is dropped.
        EXPECT_EQ(column(QStringLiteral("message")), QStringList{c.subject + QStringLiteral(":x")});
    }
}

TEST_P(MailPassTest, TheSenderRule)
{
    addJsmith();
    // Without the friendly name the address is taken out of the angle brackets. With it the
    // display name is used, falling back to the address where From has no name. A mail without a
    // From line takes the envelope sender given to smtpMail. The last row has an apostrophe in the
    // address, which must reach the database column unchanged.
    struct Case {
        bool friendly;
        QByteArray mail;
        QString frm;
    };
    const Case cases[] = {
        {false, "From: \"Plant Ops\" <ops@remote.example>\r\nSubject: a\r\n\r\nx", QStringLiteral("ops@remote.example")},
        {true, "From: \"Plant Ops\" <ops@remote.example>\r\nSubject: a\r\n\r\nx", QStringLiteral("Plant Ops")},
        {true, "From: ops@remote.example\r\nSubject: a\r\n\r\nx", QStringLiteral("ops@remote.example")},
        {false, "Subject: no from\r\n\r\nx", QStringLiteral("env@sender.example")},
        {false, "From: O'Brien <o'brien@remote.example>\r\nSubject: a\r\n\r\nx", QStringLiteral("o'brien@remote.example")},
    };
    int n = 0;
    for (const Case& c : cases) {
        db->Execute(QStringLiteral("DELETE FROM \"messages\""));
        // Set for each case, as the state lasts through the loop and a "true" would otherwise
        // carry over to the next one.
        state->UseFriendlyName = c.friendly;
        dropMail(QStringLiteral("ops-desk$example.com$%1.msg").arg(++n), smtpMail("env@sender.example", c.mail));
        pass();
        EXPECT_EQ(column(QStringLiteral("frm")), QStringList{c.frm}) << c.mail.toStdString();
    }
}

TEST_P(MailPassTest, MailsOfEveryShape)
{
    addJsmith();
    // These contents are dropped as they are, without smtpMail, so the cases show how the file
    // itself is split into header and body.
    struct Case {
        const char* name;
        QByteArray content;  // the whole file
        QString message;
    };
    // A mail without a body gives the subject alone, with no colon. A mail with neither header nor
    // empty line is all body, and gains a line end; the body "b" after a header gains none.
    // Encoded words are each decoded by their own charset and joined without the white space
    // between them, but a blank after plain text stays: "Re: " keeps its own before "cafe". In the
    // last row =00 is dropped first, so =00H=00i=00=21 becomes Hi=21 and then "Hi!".
    const Case cases[] = {
        {"LF-only line ends", "From: a@b.example\nSubject: lf\n\nbody line\n", QStringLiteral("lf:body line\r\n")},  // no content type: not trimmed
        {"header lines only", "From: a@b.example\r\nTo: ops-desk@example.com\r\nSubject: only header\r\n",
         QStringLiteral("only header")},
        {"no empty line and no header", "just some text", QStringLiteral("just some text\r\n")},
        {"a dot line inside is text", "Subject: dot\r\n\r\nkept\r\n.\r\nkept too\r\n",
         QStringLiteral("dot:kept\r\n.\r\nkept too\r\n")},
        {"plain text before an encoded word stays plain", "Subject: Re: =?utf-8?Q?caf=C3=A9?=\r\n\r\nb",
         QStringLiteral("Re: cafe:b")},
        {"Q words of one charset joined as written", "Subject: =?iso-8859-1?Q?Tank_1?==?iso-8859-1?Q?_leer?=\r\n\r\nb",
         QStringLiteral("Tank 1 leer:b")},
        {"words of two charsets, each by its own", "Subject: =?iso-8859-1?Q?K=FChl?==?utf-8?Q?raum_T=C3=BCr?=\r\n\r\nb",
         QStringLiteral("Kuhlraum Tur:b")},
        {"words of two charsets on two lines, the fold dropped",
         "Subject: =?iso-8859-1?Q?K=FChlraum_?=\r\n =?utf-8?Q?T=C3=BCr?=\r\n\r\nb", QStringLiteral("Kuhlraum Tur:b")},
        {"utf-16 base64 subject", "Subject: =?utf-16?B?AEgAaQ==?=\r\n\r\nb", QStringLiteral("Hi:b")},
        {"attached message only",
         "From: outer@x.example\r\nSubject: outer\r\nContent-Type: multipart/mixed; boundary=z\r\n\r\n--z\r\n"
         "Content-Type: message/rfc822\r\n\r\nFrom: inner@y.example\r\nSubject: inner\r\n\r\ninner text\r\n--z--\r\n",
         QStringLiteral("inner:inner text")},
        {"raw 8-bit body without charset", "Subject: raw\r\n\r\nT\xFCr zu", QString::fromUtf8("raw:Tür zu")},
        {"utf-16 quoted-printable body loses its =00",
         "Subject: u\r\nContent-Type: multipart/mixed; boundary=m\r\n\r\n--m\r\nContent-Type: text/plain; "
         "charset=utf-16\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n=00H=00i=00=21\r\n--m--\r\n",
         QStringLiteral("u:Hi!")},
    };
    int n = 0;
    for (const Case& c : cases) {
        db->Execute(QStringLiteral("DELETE FROM \"messages\""));
        // The numbered name serves the same end as above: the earlier cases' claimed copies are
        // still in the folder.
        dropMail(QStringLiteral("ops-desk$example.com$%1.msg").arg(++n), c.content);
        pass();
        EXPECT_EQ(column(QStringLiteral("message")), QStringList{c.message}) << c.name << "\n" << log().toStdString();
    }
}

TEST_P(MailPassTest, DeepNestingIsRefusedNotFollowedForEver)
{
    addJsmith();
    QByteArray mail = "Subject: core\r\n\r\ncore text";
    // Each round puts another message around the whole of the last, so the core text ends up 1,000
    // levels down. The number has to stay above the depth the pass is willing to follow, or the
    // core would be paged.
    for (int i = 0; i < 1000; ++i)
        mail = "Subject: level\r\nContent-Type: message/rfc822\r\n\r\nmessage/rfc822\r\n" + mail;
    dropMail(QStringLiteral("ops-desk$example.com$1.msg"), mail);
    EXPECT_TRUE(pass());
    // Refusing means the whole mail: no page is made even from the outer levels' subject, and one
    // copy is kept in Logs/badmsg.
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(log().contains(QStringLiteral("Unrecognized mail message format")));
    EXPECT_EQ(filesIn(QStringLiteral("Logs/badmsg")).size(), 1);
}

TEST_P(MailPassTest, ListingTakesTheOldestHundred)
{
    addJsmith();
    // 150 files, named in reverse age order: the listing keeps the first 100
    // names and works through them oldest first.
    const time_t base = time(nullptr) - 10000;
    // Adding 1000 gives every name four digits, so sorting by name is the same as sorting by
    // number; with 1 to 150, "10" would come before "2".
    for (int i = 0; i < 150; ++i) {
        const QString file = dropMail(QStringLiteral("ops-desk$example.com$%1.msg").arg(1000 + i),
                                      "Subject: m" + QByteArray::number(1000 + i) + "\r\n\r\nx");
        // Higher numbers are older: 1000 gets base + 150, 1099 gets base + 51 and 1149 gets base +
        // 1. The base lies 10,000 seconds back, so every time is in the past.
        const time_t t = base + (150 - i);
        struct utimbuf u{t, t};
        ASSERT_EQ(::utime(QFile::encodeName(file).constData(), &u), 0);
    }
    // This clock answers with the same moment at every call, so by it no time goes by while the
    // hundred mails are worked through.
    state->clock = [] { return QDateTime(QDate(2024, 5, 1), QTime(12, 0)); };
    EXPECT_TRUE(pass());
    const QStringList texts = column(QStringLiteral("message"));
    ASSERT_EQ(texts.size(), 100);
    // Names 1000 to 1099 are the ones listed, and the oldest of those is 1099, so it comes first
    // and 1000 last. The 50 files left, 1100 to 1149, are older than any of the hundred: the cut
    // goes by name, and age orders only what is inside it.
    EXPECT_EQ(texts.first(), QStringLiteral("m1099:x"));
    EXPECT_EQ(texts.last(), QStringLiteral("m1000:x"));
    EXPECT_EQ(QDir(state->MailInDir).entryList({QStringLiteral("*.msg")}, QDir::Files).size(), 50);
}

TEST_P(MailPassTest, UnreadableFilesAndNamesWithoutAMailbox)
{
    addJsmith();
    failureNotices();
    const QString locked = dropMail(QStringLiteral("ops-desk$example.com$1.msg"), "Subject: s\r\n\r\nx");
    ::chmod(QFile::encodeName(locked).constData(), 0);
    // Mode 0 does not keep root from reading a file, so the checks for an unreadable file apply
    // only to other accounts.
    const bool root = ::geteuid() == 0;
    dropMail(QStringLiteral("nodollar.msg"), "Subject: s\r\n\r\nx");
    // The good mail comes with two that fail, to show that neither of them ends the pass.
    dropMail(QStringLiteral("ops-desk$example.com$3.msg"), "Subject: good\r\n\r\nx");
    EXPECT_TRUE(pass());
    const QString l = log();
    EXPECT_TRUE(l.contains(QStringLiteral(" is not a valid Zephlink Mailbox"))) << l.toStdString();
    // With no mailbox in the name, the log line has nothing between its labels.
    EXPECT_TRUE(l.contains(QStringLiteral("Message rejected. Recipient:  Sender: ")));
    // Counted, not compared as a whole list: when the tests run as root the locked mail is read as
    // well and adds a page "s:x".
    EXPECT_EQ(column(QStringLiteral("message")).count(QStringLiteral("good:x")), 1);
    if (!root) {
        // root reads every file; elsewhere the locked one is unreadable.
        EXPECT_TRUE(l.contains(QStringLiteral("Unable to read mail file: ")));
        EXPECT_TRUE(l.contains(QStringLiteral("Unable to read file")));
    }
    // One notice, for the name without a mailbox; none for an unreadable file.
    EXPECT_EQ(mailOut().size(), 1);
    // value(0) gives an empty default where the list is empty, so a failed size check above does
    // not turn into an access out of range.
    EXPECT_TRUE(mailOut().value(0).contains(QStringLiteral("is not a valid Zephlink Mailbox")));
}

// The mail page keeps a name's capitals ("Übersee"); mail filed under any
// spelling of it is the owner's, as the mailbox folder is.
TEST_P(MailPassTest, AMailboxNamedOutsideAsciiOwnsItsMailInAnyCase)
{
    // addJsmith() is not used here: the user needs a mailbox under another name than the usual
    // one.
    addUser({QStringLiteral("jsmith")});
    addMailbox(QStringLiteral("Übersee"), QStringLiteral("jsmith"));
    // The mailbox is stored as "Übersee" and the file is named in capitals. Had the owner not been
    // found, the mail would not show jsmith in the user column.
    dropMail(QStringLiteral("ÜBERSEE$example.com$1.msg"), "Subject: s\r\n\r\nfor jsmith");
    EXPECT_TRUE(pass());
    EXPECT_EQ(column(QStringLiteral("user")), QStringList{QStringLiteral("jsmith")}) << log().toStdString();
}

TEST_P(MailPassTest, MissingBadFolderDeletesRefusedMail)
{
    // Without this folder there is nowhere to keep a copy of a refused mail. The mail must leave
    // MailIn all the same, or it would be there again for the next pass.
    QDir(path(QStringLiteral("Logs/badmsg"))).removeRecursively();
    // No user or mailbox is added in this test, so the name before the first "$" belongs to nobody
    // and the mail is refused.
    dropMail(QStringLiteral("nobody$example.com$1.msg"), "Subject: s\r\n\r\nx");
    EXPECT_TRUE(pass());
    EXPECT_TRUE(filesIn(QStringLiteral("Database/MailIn")).isEmpty());
    EXPECT_TRUE(log().contains(QStringLiteral("nobody is not a valid Zephlink Mailbox")));
}

ZL_DB_ENGINES(MailPassTest);

}  // namespace
