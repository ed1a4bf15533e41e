// The mail interface's window in one process on both engines: the cadence
// of database ticks and passes for roverid_poll 5 and 0, the 500-ms re-run
// while passes find mail, the pause at start and while running, the
// cleared run flag (the schema keeps it from being null), and the
// postmaster check of the first database tick.
#include "inputs/InputFormTest.h"

#include "inputs/mail/frmZLGMail.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "support/FixtureModes.h"

#include <QDir>
#include <QFile>

namespace {

class GMailFormTest : public InputFormTest<frmZLGMail> {
protected:
    GMailFormTest() : InputFormTest(QStringLiteral("ZLGMail"), std::nullopt, false) {}
    void SetUp() override
    {
        InputFormTest::SetUp();
        for (const char* sub : {"Logs/badmsg", "Database/MailIn", "Database/MailOut"})
            FixtureModes::Folder(path(QLatin1String(sub)));
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 2, \"log_to_disk\" = TRUE, \"roverid_poll\" = 1, "
                               "\"domain\" = 'example.com', \"roverid_enabled\" = TRUE"));
        rawExec(QStringLiteral("UPDATE \"control\" SET \"roverid_run\" = TRUE, \"roverid_pause\" = FALSE, "
                               "\"roverid_state\" = TRUE, \"sched_state\" = FALSE"));
        rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"mail_service\") VALUES ('jsmith', TRUE)"));
        rawExec(QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"server\") VALUES ('jsmith', 'ops-desk', '')"));
        openWindow(QStringLiteral("frmZLGMail"));
    }
    bool yes(const QString& sql)
    {
        const QString v = rawValue(sql).toLower();
        return v == QLatin1String("1") || v == QLatin1String("true");
    }
    bool state() { return yes(QStringLiteral("SELECT \"roverid_state\" FROM \"control\"")); }
    void drop(int n)
    {
        const QString f = dbDir() + QStringLiteral("MailIn/ops-desk$example.com$%1").arg(n);
        writeFile(f + QStringLiteral(".tmp"), "Subject: s\r\n\r\nx");
        QFile::rename(f + QStringLiteral(".tmp"), f + QStringLiteral(".msg"));
    }
    int rowCount() { return rawValue(QStringLiteral("SELECT COUNT(*) FROM \"messages\"")).toInt(); }
    // The ticks (of `count`) on which a pass ran: a pass pauses half a second.
    QList<int> passTicks(int count)
    {
        QList<int> out;
        for (int i = 1; i <= count; ++i) {
            paused = 0;
            EXPECT_FALSE(tick());
            if (paused >= 0.5)
                out << i;
        }
        return out;
    }
};

TEST_P(GMailFormTest, CadenceOfPassesAndTheQuickReRun)
{
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"roverid_poll\" = 5"));
    // A database tick on the third second, a pass on the fifth.
    EXPECT_EQ(passTicks(11), (QList<int>{5, 10}));
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"roverid_poll\" = 0"));
    EXPECT_EQ(passTicks(4), (QList<int>{2, 3, 4}));  // tick 1 still counts to the old 5

    // A pass that finds mail: the next tick follows after 500 ms and runs a
    // pass again; then back to 1000 ms.
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"roverid_poll\" = 5"));
    passTicks(5);
    drop(1);
    EXPECT_EQ(passTicks(5), (QList<int>{5}));
    EXPECT_EQ(form->repeat_timer.interval(), 500);
    EXPECT_EQ(rowCount(), 1);
    EXPECT_EQ(passTicks(1), (QList<int>{1}));
    EXPECT_EQ(form->repeat_timer.interval(), 1000);
}

TEST_P(GMailFormTest, PauseAtStartThenWhileRunning)
{
    rawExec(QStringLiteral("UPDATE \"control\" SET \"roverid_pause\" = TRUE"));
    drop(1);
    int waits = 0;
    bool stateDuringPause = true;
    onPause = [&] {
        if (++waits == 3) {
            stateDuringPause = state();
            EXPECT_EQ(rowCount(), 0);
            rawExec(QStringLiteral("UPDATE \"control\" SET \"roverid_pause\" = FALSE"));
        }
    };
    ASSERT_FALSE(tick());
    EXPECT_FALSE(stateDuringPause);
    EXPECT_TRUE(state());
    EXPECT_TRUE(lines().contains(QStringLiteral("Module resumed")));
    EXPECT_EQ(rowCount(), 1);
    onPause = nullptr;
    rawExec(QStringLiteral("UPDATE \"control\" SET \"roverid_pause\" = TRUE"));
    EXPECT_TRUE(tick());
    EXPECT_TRUE(lines().contains(QStringLiteral("Running cleanup routine")));
    EXPECT_FALSE(state());
}

TEST_P(GMailFormTest, ClearedRunFlagEndsTheProgramAtItsNextDatabaseTick)
{
    drop(1);
    EXPECT_FALSE(tick());
    EXPECT_EQ(rowCount(), 1);
    rawExec(QStringLiteral("UPDATE \"control\" SET \"roverid_run\" = FALSE"));
    EXPECT_TRUE(tick());
    EXPECT_FALSE(state());
    EXPECT_TRUE(lines().contains(QStringLiteral("Module Stopped")));
}

TEST_P(GMailFormTest, PostmasterCheckOfTheFirstDatabaseTick)
{
    struct Case {
        const char* postmaster;
        const char* after;
    };
    const Case cases[] = {
        {"jsmith@example.com", "jsmith@example.com"},   // names a recipient
        {"nobody@example.com", ""},                      // own domain, no recipient
        {"admin@elsewhere.example", "admin@elsewhere.example"},
        {"not an address", ""},
    };
    for (const Case& c : cases) {
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"postmaster\" = '%1'").arg(QLatin1String(c.postmaster)));
        form->tick.first_pass = true;
        ASSERT_FALSE(tick());
        EXPECT_EQ(rawValue(QStringLiteral("SELECT \"postmaster\" FROM \"settings\"")), QLatin1String(c.after)) << c.postmaster;
        // Later ticks leave it alone.
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"postmaster\" = 'x y'"));
        ASSERT_FALSE(tick());
        ASSERT_FALSE(tick());
        ASSERT_FALSE(tick());
        EXPECT_EQ(rawValue(QStringLiteral("SELECT \"postmaster\" FROM \"settings\"")), QStringLiteral("x y"));
    }
}

// Mail as mail programs send it, through the pass each template chooses:
// the main one, and the alternative one of the "roverid" template's
// AltParser and AltParserStripTags. Each pages the text a reader sees
// first, the same on both: a plain part of white space only is no text, an
// alert's HTML is read by the main pass's reader (no title, style sheet or
// hidden preview, every entity, paragraphs and cells apart; an HTML
// attachment when there is no other text likewise), UTF-16 with a
// byte-order mark and no charset that tells it is read by its mark, and
// every line end in the row is CR LF whatever the transfer encoding; flowed
// text reads as typed (with and without delsp), a quoted-printable soft
// break padded with blanks is soft, and a byte-order mark under a
// single-byte label says what the text is.
TEST_P(GMailFormTest, BothPassesPageWhatAReaderSeesFirst)
{
    const auto utf16le = [](const QString& t) {
        QByteArray b("\xff\xfe");
        for (const QChar c : t)
            b.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
        return b;
    };
    const auto utf16be = [](const QString& t) {
        QByteArray b("\xfe\xff");
        for (const QChar c : t)
            b.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
        return b;
    };
    const QByteArray head = "From: Alerts <alerts@remote.example>\r\nTo: ops-desk@example.com\r\nSubject: Alarm\r\n"
                            "MIME-Version: 1.0\r\n";
    const auto html = [&](const QString& body) {
        return head + "Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
               body.toUtf8().toBase64() + "\r\n";
    };
    struct Case {
        const char* name;
        QByteArray mail;
        QString page;
    };
    const Case cases[] = {
        {"a form mailer's empty plain template",
         head + "Content-Type: multipart/alternative; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
                "\r\n \r\n--b\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>Server down</p><p>db1</p>\r\n--b--\r\n",
         QStringLiteral("Alarm:Server down\r\ndb1")},
        {"an alerting tool's page",
         html(QStringLiteral("<html><head><title>[FIRING:1] DiskFull</title><style>td{font-family:Arial}</style></head><body>"
                             "<div style=\"display:none;mso-hide:all\">Preview text</div><h1>Disk &ndash; voll</h1>"
                             "<table><tr><td>Disk</td><td>voll</td></tr><tr><td>seit</td><td>02:14</td></tr></table>"
                             "<p>Host: db1 &lt;prod&gt;</p></body></html>")),
         QString::fromUtf8("Alarm:Disk – voll\r\nDisk\r\nvoll\r\nseit\r\n02:14\r\nHost: db1 <prod>")},
        {"an HTML report sent as an attachment",
         head + "Content-Type: multipart/mixed; boundary=\"m\"\r\n\r\n--m\r\n"
                "Content-Type: text/html; charset=utf-8; name=\"report.html\"\r\n"
                "Content-Disposition: attachment; filename=\"report.html\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
             QByteArray("<html><head><title>Report</title></head><body><p>Backup &ndash; failed</p></body></html>").toBase64() +
             "\r\n--m--\r\n",
         QString::fromUtf8("Alarm:Backup – failed")},
        {"UTF-16 with its mark and no charset",
         head + "Content-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
             utf16le(QString::fromUtf8("Pumpe 2 – aus\r\nTür offen\r\n")).toBase64() + "\r\n",
         QString::fromUtf8("Alarm:Pumpe 2 – aus\r\nTür offen")},
        {"UTF-16 with its mark under a seven-bit label",
         head + "Content-Type: text/plain; charset=us-ascii\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
             utf16le(QString::fromUtf8("Pumpe 2 – aus\r\nTür offen\r\n")).toBase64() + "\r\n",
         QString::fromUtf8("Alarm:Pumpe 2 – aus\r\nTür offen")},
        {"UTF-16 without its mark and no charset",
         head + "Content-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
             utf16le(QString::fromUtf8("Pumpe 2 aus\r\nTür offen\r\n")).mid(2).toBase64() + "\r\n",
         QString::fromUtf8("Alarm:Pumpe 2 aus\r\nTür offen")},
        {"base64 with bare LF",
         head + "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
             QByteArray("Zeile 1\nZeile 2\n\nZeile 4\n").toBase64() + "\r\n",
         QStringLiteral("Alarm:Zeile 1\r\nZeile 2\r\n\r\nZeile 4")},
        {"a heading that ends a hidden one", html(QStringLiteral("<h1 style=\"display:none\">x<h2>Server down</h2>")),
         QStringLiteral("Alarm:Server down")},
        {"120 nested tables",
         html(QStringLiteral("<table><tr><td>").repeated(120) + QStringLiteral("Server down") +
              QStringLiteral("</td></tr></table>").repeated(120)),
         QStringLiteral("Alarm:Server down")},
        {"the later of two display declarations",
         html(QStringLiteral("<div style=\"display:none;display:block\">Server down</div>")), QStringLiteral("Alarm:Server down")},
        // Flowed text as its writer typed it: a soft break's blank stays
        // with delsp=no and goes with delsp=yes, a link cut in two is one.
        {"flowed with delsp",
         head + "Content-Type: text/plain; charset=utf-8; format=flowed; delsp=yes\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
                "Pumpe 2 ist ausgefal \r\nlen seit 20 Minu \r\nten: https://status.example/pumpen/2/verl \r\nauf\r\n"
                "Bitte pr\xc3\xbc \r\nfen.\r\n",
         QStringLiteral("Alarm:Pumpe 2 ist ausgefallen seit 20 Minuten: https://status.example/pumpen/2/verlauf\r\n") +
             QString::fromUtf8("Bitte prüfen.")},
        {"flowed without delsp",
         head + "Content-Type: text/plain; charset=utf-8; format=flowed\r\n\r\n"
                "Pumpe 2 ist seit 20 Minuten \r\nausgefallen, die Anlage \r\nsteht.\r\n>> zitiert \r\n>> weiter\r\n",
         QStringLiteral("Alarm:Pumpe 2 ist seit 20 Minuten ausgefallen, die Anlage steht.\r\n>> zitiert weiter")},
        // Blanks a relay put after a soft break's "=" are padding.
        {"padded soft breaks",
         head + "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
                "Pumpe 2 ist ausgef=   \r\nallen, T=C3=BCr=20=\t \r\noffen=\r\n seit 14:35\r\n",
         QString::fromUtf8("Alarm:Pumpe 2 ist ausgefallen, Tür offen seit 14:35")},
        // A byte-order mark under a single-byte label is a mark.
        {"UTF-16 with its mark labelled Windows-1252",
         head + "Content-Type: text/plain; charset=windows-1252\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
             utf16le(QString::fromUtf8("Pumpe 2 – aus\r\nTür offen\r\n")).toBase64() + "\r\n",
         QString::fromUtf8("Alarm:Pumpe 2 – aus\r\nTür offen")},
        {"UTF-16 big-endian with its mark labelled ISO-8859-1",
         head + "Content-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
             utf16be(QString::fromUtf8("Pumpe 2 – aus\r\nTür offen\r\n")).toBase64() + "\r\n",
         QString::fromUtf8("Alarm:Pumpe 2 – aus\r\nTür offen")},
        {"UTF-8 with its mark labelled ISO-8859-1",
         head + "Content-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
             (QByteArray("\xef\xbb\xbf") + QString::fromUtf8("Pumpe 2 – aus\r\nTür offen\r\n").toUtf8()).toBase64() + "\r\n",
         QString::fromUtf8("Alarm:Pumpe 2 – aus\r\nTür offen")},
    };
    // The template row of the alternative pass; none for the main one.
    const QString alternative = QStringLiteral("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") "
                                               "VALUES (10, 'roverid', 'AltParser = True\r\nAltParserStripTags = True', '', '')");
    int n = 0;
    for (const bool alt : {false, true}) {
        if (alt)
            rawExec(alternative);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (alt ? ", alternative pass" : ", main pass"));
            rawExec(QStringLiteral("DELETE FROM \"messages\""));
            QFile::remove(path(QStringLiteral("Logs/ZLGMail.log")));
            const QString f = dbDir() + QStringLiteral("MailIn/ops-desk$example.com$%1").arg(++n);
            writeFile(f + QStringLiteral(".tmp"), "Received: from client.example (127.0.0.1)\r\nX-TSSender: alerts@remote.example\r\n" + c.mail);
            ASSERT_TRUE(QFile::rename(f + QStringLiteral(".tmp"), f + QStringLiteral(".msg")));
            for (int ticks = 0; ticks < 5 && rowCount() == 0; ++ticks)
                ASSERT_FALSE(tick());
            EXPECT_EQ(rawValue(QStringLiteral("SELECT \"message\" FROM \"messages\"")).toStdString(), c.page.toStdString());
            // The main pass logs its closing line to the disk, the
            // alternative one to the monitor alone.
            EXPECT_EQ(lines().contains(QStringLiteral("Completed working on message: ops-desk$example.com$%1.msg").arg(n)), !alt);
        }
    }
}

ZL_DB_ENGINES(GMailFormTest);

}  // namespace
