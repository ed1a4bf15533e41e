// The mail pass on mails as mail programs write them, on both engines: subjects as Python's
// email package encodes them (only the words that need it, folded over lines, two charsets, Q
// and B, a word that does not decode), the readable text of every MIME shape (attachments
// only, HTML in base64, three levels, signed mail, a bounce, a forward as an attachment, a
// charset on a continuation line) from Python's email, mpack, s-nail and byte for byte from
// Outlook, Apple Mail and openssl, a text sent as an attachment or in another text form (a
// log, flowed lines), subjects and bodies in every script and byte order, no control
// character on the page, the shapes that read right before, and HTML mail as a reader sees it
// in quoted-printable and base64, whatever markup comes before its text.
#include "MailTest.h"

#include "shared/text/mdlZLCommonText.h"
#include "support/paths/TestPaths.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

class MailShapesTest : public MailTest {
protected:
    // One mail through the pass: its page, or "" when none was queued.
    QString pageOf(const QByteArray& mail)
    {
        db->Execute(QStringLiteral("DELETE FROM \"messages\""));
        dropMail(QStringLiteral("ops-desk$example.com$%1.msg").arg(++files), smtpMail("ops@remote.example", mail));
        pass();
        const QStringList pages = column(QStringLiteral("message"));
        EXPECT_EQ(pages.size(), 1) << log().toStdString();
        return pages.value(0);
    }
    int files = 0;
};

QString shapesScript() { return ZlTestPaths::SourceDir() + QStringLiteral("/tests/inputs/mail/mail_shapes.py"); }

QByteArray run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QByteArray();
    return p.readAllStandardOutput();
}

QByteArray pythonMail(const QStringList& args) { return run(QStringLiteral("python3"), QStringList{shapesScript()} + args); }

QByteArray fixture(const char* name)
{
    QFile f(ZlTestPaths::SourceDir() + QStringLiteral("/tests/inputs/mail/shapes/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString folded(const QString& typed) { return mdlZLCommon::FoldToAscii(typed); }

// Bytes in base64 as a mail carries them, in lines of 76.
QByteArray base64Lines(const QByteArray& bytes)
{
    const QByteArray b = bytes.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < b.size(); i += 76)
        out += b.mid(i, 76) + '\n';
    return out;
}

TEST_P(MailShapesTest, SubjectsAsAMailLibraryEncodesThem)
{
    addJsmith();
    const QString long146 = QString::fromUtf8("Kühlraum 3 zu warm – 18°C seit 20 Minuten, Tür offen? Prüfen Sie bitte "
                                              "die Lüftung und den Verdichter – Störung gemeldet um 14:35 Uhr, viele Grüße");
    ASSERT_EQ(long146.size(), 146);
    struct Case {
        const char* form;
        QStringList texts;  // what the sender typed, in parts
        const char* written;  // what the library wrote into the header
    };
    const Case cases[] = {
        {"default", {QString::fromUtf8("Tür offen")}, "Subject: =?utf-8?q?T=C3=BCr?= offen\n"},
        {"default", {QString::fromUtf8("Kühlraum 3 zu warm")}, "Subject: =?utf-8?q?K=C3=BChlraum?= 3 zu warm\n"},
        {"default", {QString::fromUtf8("Alarm: Tür offen im Kühlraum")},
         "Subject: Alarm: =?utf-8?q?T=C3=BCr_offen_im_K=C3=BChlraum?=\n"},
        // Encoded words at both ends, plain words and folds between, Q and B.
        {"default", {long146}, "Subject: =?utf-8?q?K=C3=BChlraum_3"},
        {"compat32", {QString::fromUtf8("Tür offen")}, "Subject: =?utf-8?q?T=C3=BCr_offen?=\n"},
        {"compat32", {long146}, "Subject: =?utf-8?q?K=C3=BChlraum_3_zu_warm_=E2=80=93_18=C2=B0C_seit_20_Minuten=2C_T?=\n"},
        {"charsets", {QString::fromUtf8("Kühlraum"), QString::fromUtf8(" 3 zu warm – Tür offen")},
         "Subject: =?iso-8859-1?q?K=FChlraum?= =?utf-8?b?"},
        {"raw", {QStringLiteral("Wert =?utf-8?b?!!kein base64?= und"), QString::fromUtf8("Tür offen")},
         "Subject: Wert =?utf-8?b?!!kein base64?= und =?utf-8?q?T=C3=BCr_offen?=\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts.join(QString()).toStdString());
        const QByteArray mail = pythonMail(QStringList{QStringLiteral("subject"), QLatin1String(c.form)} + c.texts);
        ASSERT_TRUE(mail.contains(c.written)) << mail.toStdString();
        if (c.texts.first() == long146 && QLatin1String(c.form) == QLatin1String("default")) {
            // The library folded it over four lines and ended it with a B word.
            const QByteArray subject = mail.mid(mail.indexOf("Subject:"), mail.indexOf("\nContent-Type:") - mail.indexOf("Subject:"));
            ASSERT_EQ(subject.count("\n "), 3) << subject.toStdString();
            ASSERT_TRUE(subject.contains("?b?") && subject.endsWith("?=")) << subject.toStdString();
        }
        const QString typed = c.form == std::string("raw") ? c.texts.join(QLatin1Char(' ')) : c.texts.join(QString());
        EXPECT_EQ(pageOf(mail).toStdString(), (folded(typed) + QStringLiteral(":x")).toStdString());
    }
}

const QString kHtmlText = QString::fromUtf8("Pumpe 2 & 3 aus\r\nTür offen – €5");

const QByteArray kBackupLog = "rsync: write failed on \"/backup/db1/data.tar\": No space left on device (28)\n"
                              "rsync error: No space left on device (28) at receiver.c(380) [receiver=3.2.7]\n";
const QString kBackupPage = QStringLiteral("rsync: write failed on \"/backup/db1/data.tar\": No space left on device (28)\r\n"
                                           "rsync error: No space left on device (28) at receiver.c(380) [receiver=3.2.7]");

TEST_P(MailShapesTest, TheReadableTextOfEveryMimeShape)
{
    addJsmith();
    const QString mpackProgram = QStandardPaths::findExecutable(QStringLiteral("mpack"));
    const QString snailProgram = QStandardPaths::findExecutable(QStringLiteral("s-nail"));
    if (mpackProgram.isEmpty() || snailProgram.isEmpty())
        GTEST_SKIP() << "mpack and s-nail are not installed (scripts/install-deps.sh installs them)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    writeFile(pdf, "%PDF-1.4\n%%EOF\n");
    const QByteArray mpack = [&] {
        const QString out = dir.filePath(QStringLiteral("mpack.out"));
        run(mpackProgram, {QStringLiteral("-s"), QStringLiteral("nur Anhang"), QStringLiteral("-o"), out, pdf});
        QFile f(out);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // s-nail writes the mail it would send; its first line is the mailbox
    // separator "From ...".
    // A script's log mailed with an empty body, as scripts mail a log.
    const QString backupLog = dir.filePath(QStringLiteral("backup.log"));
    writeFile(backupLog, kBackupLog);
    const auto snail = [&](const QByteArray& body, const QString& subject = QStringLiteral("nur Anhang"),
                           const QString& attachment = QString()) {
        QProcess p;
        p.start(snailProgram, {QStringLiteral("-:/"), QStringLiteral("-Smta=test"), QStringLiteral("-Sttycharset=utf-8"),
                                           QStringLiteral("-s"), subject, QStringLiteral("-a"),
                                           attachment.isEmpty() ? pdf : attachment, QStringLiteral("ops-desk@example.com")});
        p.write(body);
        p.closeWriteChannel();
        if (!p.waitForFinished(30000))
            return QByteArray();
        const QByteArray out = p.readAllStandardOutput();
        return out.mid(out.indexOf('\n') + 1);
    };
    struct Case {
        const char* name;
        QByteArray mail;
        QString page;
    };
    const Case cases[] = {
        // An attachment alone gives the subject alone.
        {"Python mixed[pdf]", pythonMail({QStringLiteral("pdf_only")}), QStringLiteral("nur Anhang")},
        {"mpack", mpack, QStringLiteral("nur Anhang")},
        {"s-nail, attachment and no text", snail(QByteArray()), QStringLiteral("nur Anhang")},
        // A text attachment is the page when the mail has no other text.
        {"s-nail, a log attached and no text", snail(QByteArray(), QStringLiteral("Backup failed on db1"), backupLog),
         QStringLiteral("Backup failed on db1:") + kBackupPage},
        {"a camera's mixed[jpeg]", pythonMail({QStringLiteral("camera_jpeg")}), QStringLiteral("Kamera 3 Alarm")},
        {"a top-level image/png", pythonMail({QStringLiteral("top_png")}), QStringLiteral("nur Bild")},
        // The HTML's base64 is undone before it is read.
        {"HTML only in base64", pythonMail({QStringLiteral("html_b64")}), QStringLiteral("html b64:") + kHtmlText},
        {"alternative with HTML first in base64", pythonMail({QStringLiteral("alternative_html_first")}),
         QStringLiteral("html first:") + kHtmlText},
        // Three levels.
        {"Outlook mixed[related[alternative[plain, html], image], attachment]", fixture("outlook-three-levels.eml"),
         QString::fromUtf8("Kosten Kuhlraum:Kosten 5 € – Tür offen\r\n\r\n[cid:image001.png@01DB5A2B.6C1E2F30]\r\n\r\nGrüße")},
        {"Python make_related() and add_attachment()", pythonMail({QStringLiteral("related_three_levels")}),
         QStringLiteral("drei Ebenen:") + kHtmlText},
        // Signed mail and a bounce: their first text part.
        {"S/MIME multipart/signed", fixture("smime-signed.eml"), QStringLiteral("Pumpe 2:Pump 2 off\r\nDruck 0 bar")},
        {"PGP/MIME multipart/signed", pythonMail({QStringLiteral("pgp_signed")}), QStringLiteral("signiert:Pump 2 off")},
        {"multipart/report", pythonMail({QStringLiteral("bounce")}),
         QStringLiteral("Undelivered Mail Returned to Sender:The mail to pager@remote.example could not be delivered.")},
        // An empty comment, then the forwarded mail: that mail is read.
        {"forward as an attachment", pythonMail({QStringLiteral("forward_attached")}),
         QStringLiteral("Pumpe 2 aus:Druck 0 bar seit 10:02")},
        {"Apple Mail, charset on a continuation line two levels down", fixture("apple-charset-continuation.eml"),
         QString::fromUtf8("Standort:Lager Łódź, Tor 3")},
        // Shapes that read right before, unchanged.
        {"plain in quoted-printable", pythonMail({QStringLiteral("plain_qp")}), QString::fromUtf8("plain:Tür offen – Pumpe 2 aus")},
        {"alternative[plain, html]", pythonMail({QStringLiteral("alternative_plain_first")}),
         QStringLiteral("alternative:") + kHtmlText},
        {"mixed[plain, pdf]", pythonMail({QStringLiteral("mixed_plain_pdf")}), QStringLiteral("mit Anhang:Bericht anbei")},
        {"mixed[alternative[plain, html], pdf]", pythonMail({QStringLiteral("mixed_alternative_pdf")}),
         QStringLiteral("zwei Ebenen:") + kHtmlText},
        {"s-nail, text and attachment", snail(QByteArray("T\xC3\xBCr offen\n")), QString::fromUtf8("nur Anhang:Tür offen")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.mail.isEmpty());
        EXPECT_EQ(pageOf(c.mail).toStdString(), c.page.toStdString()) << c.mail.left(3000).toStdString();
    }
}

// A mail whose text is no inline text/plain or text/html: a log attached by
// a script (s-nail's shape, byte for byte, so that it is read without s-nail
// too), another text subtype, flowed text with and without DelSp (as Apple
// Mail and Thunderbird write it); the shapes that read right before keep
// their pages.
TEST_P(MailShapesTest, TextSentAsAnAttachmentOrInAnotherForm)
{
    addJsmith();
    const auto mail = [](const QByteArray& subject, const QByteArray& rest) {
        return "From: Plant Ops <ops@remote.example>\nTo: ops-desk@example.com\nSubject: " + subject +
               "\nMIME-Version: 1.0\n" + rest;
    };
    struct Case {
        const char* name;
        QByteArray mail;
        QString page;
    };
    const Case cases[] = {
        {"s-nail -a backup.log with an empty body",
         mail("Backup failed on db1",
              "User-Agent: s-nail v14.9.24\nContent-Type: multipart/mixed;\n"
              " boundary=\"=-=WmnnX7ao5As9w69d7dKxUShkRRksoCykmree=-=\"\n\n"
              "This is a multi-part message in MIME format.\n\n"
              "--=-=WmnnX7ao5As9w69d7dKxUShkRRksoCykmree=-=\n"
              "Content-Type: text/plain; charset=us-ascii\n"
              "Content-Disposition: attachment; filename=\"backup.log\"\n\n" +
                  kBackupLog + "\n--=-=WmnnX7ao5As9w69d7dKxUShkRRksoCykmree=-=--\n"),
         QStringLiteral("Backup failed on db1:") + kBackupPage},
        {"a text/x-log body in base64",
         mail("cron db1", "Content-Type: text/x-log; charset=utf-8\nContent-Transfer-Encoding: base64\n\n" +
                              kBackupLog.toBase64() + "\n"),
         QStringLiteral("cron db1:") + kBackupPage},  // its LF line ends CR LF
        {"a text/csv attachment beside a PDF",
         mail("Tageswerte", "Content-Type: multipart/mixed; boundary=\"m\"\n\n--m\nContent-Type: application/pdf\n"
                            "Content-Disposition: attachment; filename=\"r.pdf\"\nContent-Transfer-Encoding: base64\n\n"
                            "JVBERi0xLjQK\n--m\nContent-Type: text/csv; charset=utf-8; name=\"werte.csv\"\n"
                            "Content-Disposition: attachment; filename=\"werte.csv\"\n\nhost;load\ndb1;9.5\n--m--\n"),
         QStringLiteral("Tageswerte:host;load\r\ndb1;9.5")},
        {"an invitation: calendar data only",
         mail("Wartung Kuehlraum", "Content-Type: text/calendar; charset=utf-8; method=REQUEST\n\n"
                                   "BEGIN:VCALENDAR\nVERSION:2.0\nEND:VCALENDAR\n"),
         QStringLiteral("Wartung Kuehlraum")},
        {"flowed with DelSp, a word and a link broken",
         mail("Pumpe 2", "Content-Type: text/plain; charset=utf-8; delsp=yes; format=flowed\n"
                         "Content-Transfer-Encoding: quoted-printable\n\n"
                         "Pumpe 2 seit 20 Minu=20\nten aus, Details: https://monitor.example/alerts/4711?host=3Ddb1&s=20\n"
                         "ervice=3Ddisk\n\n--=20\nOps\n"),
         QStringLiteral("Pumpe 2:Pumpe 2 seit 20 Minuten aus, Details: https://monitor.example/alerts/4711?host=db1&service=disk"
                        "\r\n\r\n-- \r\nOps")},
        {"flowed without DelSp",
         mail("Kuehlraum 3", "Content-Type: text/plain; charset=UTF-8; format=flowed\nContent-Transfer-Encoding: 8bit\n\n"
                             "Der Verdichter in K\xC3\xBChlraum 3 l\xC3\xA4uft seit 20 \nMinuten ohne Pause.\n\n"
                             "> Gestern: \n> 18 Grad\n"),
         QString::fromUtf8("Kuehlraum 3:Der Verdichter in Kühlraum 3 läuft seit 20 Minuten ohne Pause.\r\n\r\n"
                           "> Gestern: 18 Grad")},
        // Read right before: a line that ends in a blank in a text that is
        // not flowed stays a line; an inline text before a text attachment
        // is the page.
        {"not flowed", mail("fest", "Content-Type: text/plain; charset=utf-8\n\nZeile 1 \nZeile 2\n"),
         QStringLiteral("fest:Zeile 1 \r\nZeile 2")},
        {"text and a log attached",
         mail("Backup failed on db1", "Content-Type: multipart/mixed; boundary=\"m\"\n\n--m\n"
                                      "Content-Type: text/plain; charset=utf-8\n\nSee the log.\n--m\n"
                                      "Content-Type: text/plain; charset=us-ascii\n"
                                      "Content-Disposition: attachment; filename=\"backup.log\"\n\n" +
                                          kBackupLog + "--m--\n"),
         QStringLiteral("Backup failed on db1:See the log.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pageOf(c.mail).toStdString(), c.page.toStdString()) << c.mail.toStdString();
    }
}

// Subjects in every script as Python's email package writes them (the
// headers below are its output, taken once), and UTF-16 and UTF-32 words
// either way round, with and without their byte-order mark: each page is
// the subject with only the code page's accented letters folded. A body in
// UTF-16 or UTF-32 is read by its mark, or without one by the order whose
// reading is text.
TEST_P(MailShapesTest, SubjectsAndBodiesInEveryScriptAndByteOrder)
{
    addJsmith();
    struct Case {
        const char* header;   // the Subject header as written
        const char* typed;    // what the sender typed, UTF-8
    };
    const Case subjects[] = {
        {"=?utf-8?b?zqPPhs6szrvOvM6xIM6xzr3PhM65zrPPgc6sz4bOv8+FIM6xz4PPhs6x?=\n"
         " =?utf-8?b?zrvOtc6vzrHPgiBkYjE6IM6/IM60zq/Pg866zr/PgiDOtc6vzr3Osc65IM+Azrs=?=\n"
         " =?utf-8?b?zq7Pgc63z4I=?=",
         "Σφάλμα αντιγράφου ασφαλείας db1: ο δίσκος είναι πλήρης"},
        {"=?utf-8?b?0J7RiNC40LHQutCwINGA0LXQt9C10YDQstC90L7Qs9C+INC60L7Qv9C4?=\n"
         " =?utf-8?b?0YDQvtCy0LDQvdC40Y8gZGIxOiDQtNC40YHQuiDQt9Cw0L/QvtC70L3QtdC9?=",
         "Ошибка резервного копирования db1: диск заполнен"},
        {"=?utf-8?b?ZGIx44Gu44OQ44OD44Kv44Ki44OD44OX44Gr5aSx5pWX44GX44G+44GX?=\n"
         " =?utf-8?b?44Gf77ya44OH44Kj44K544Kv44GM44GE44Gj44Gx44GE44Gn44GZ?=",
         "db1のバックアップに失敗しました：ディスクがいっぱいです"},
        {"=?utf-8?b?U3TDtnJ1bmcgS8O8aGxyYXVtIDMg4oCTIM6jz4bOrM67zrzOsSDPiM+N?=\n =?utf-8?b?zr7Ot8+C?=",
         "Störung Kühlraum 3 – Σφάλμα ψύξης"},
        // Python's "utf-16" and "utf-32" codecs: little-endian with the mark.
        {"=?utf-16?b?//5CAGEAYwBrAHUAcAAgAGYAZQBoAGwAZwBlAHMAYwBoAGwAYQBnAGUAbgA=?=", "Backup fehlgeschlagen"},
        {"=?utf-16?b?QgBhAGMAawB1AHAAIABmAGUAaABsAGcAZQBzAGMAaABsAGEAZwBlAG4A?=", "Backup fehlgeschlagen"},
        {"=?utf-16?b?AEIAYQBjAGsAdQBwACAAZgBlAGgAbABnAGUAcwBjAGgAbABhAGcAZQBu?=", "Backup fehlgeschlagen"},
        {"=?utf-16?b?/v8AQgBhAGMAawB1AHAAIABmAGUAaABsAGcAZQBzAGMAaABsAGEAZwBlAG4=?=", "Backup fehlgeschlagen"},
        {"=?utf-16?b?//4eBEgEOAQxBDoEMAQgAGQAYgAxAA==?=", "Ошибка db1"},
        {"=?utf-16?b?BB4ESAQ4BDEEOgQwACAAZABiADE=?=", "Ошибка db1"},
        {"=?utf-32?b?//4AAKMDAADGAwAArAMAALsDAAC8AwAAsQMAACAAAABkAAAAYgAAADEAAAA=?=", "Σφάλμα db1"},
        {"=?utf-32?b?owMAAMYDAACsAwAAuwMAALwDAACxAwAAIAAAAGQAAABiAAAAMQAAAA==?=", "Σφάλμα db1"},
        {"=?utf-32?b?AAADowAAA8YAAAOsAAADuwAAA7wAAAOxAAAAIAAAAGQAAABiAAAAMQ==?=", "Σφάλμα db1"},
    };
    for (const Case& c : subjects) {
        SCOPED_TRACE(c.typed);
        const QByteArray m = QByteArray("From: ops@remote.example\nTo: ops-desk@example.com\nSubject: ") + c.header +
                             "\nMIME-Version: 1.0\nContent-Type: text/plain; charset=\"utf-8\"\n"
                             "Content-Transfer-Encoding: 7bit\n\nx\n";
        EXPECT_EQ(pageOf(m).toStdString(), (folded(QString::fromUtf8(c.typed)) + QStringLiteral(":x")).toStdString());
    }
    // The bodies carry LF; the row holds CR LF.
    const QString body = QString::fromUtf8("Störung – Σφάλμα ψύξης\r\nTür offen");
    const struct {
        const char* charset;
        const char* base64;
    } bodies[] = {
        // Python's MIMEText(text, "plain", "utf-16") and "utf-32".
        {"\"utf-16\"", "//5TAHQA9gByAHUAbgBnACAAEyAgAKMDxgOsA7sDvAOxAyAAyAPNA74DtwPCAwoAVAD8AHIAIABv\nAGYAZgBlAG4A"},
        {"\"utf-32\"", "//4AAFMAAAB0AAAA9gAAAHIAAAB1AAAAbgAAAGcAAAAgAAAAEyAAACAAAACjAwAAxgMAAKwDAAC7\n"
                       "AwAAvAMAALEDAAAgAAAAyAMAAM0DAAC+AwAAtwMAAMIDAAAKAAAAVAAAAPwAAAByAAAAIAAAAG8A\nAABmAAAAZgAAAGUAAABuAAAA"},
        {"utf-16", "AFMAdAD2AHIAdQBuAGcAICATACADowPGA6wDuwO8A7EAIAPIA80DvgO3A8IACgBUAPwAcgAgAG8A\nZgBmAGUAbg=="},
        {"utf-32", "UwAAAHQAAAD2AAAAcgAAAHUAAABuAAAAZwAAACAAAAATIAAAIAAAAKMDAADGAwAArAMAALsDAAC8\n"
                   "AwAAsQMAACAAAADIAwAAzQMAAL4DAAC3AwAAwgMAAAoAAABUAAAA/AAAAHIAAAAgAAAAbwAAAGYA\nAABmAAAAZQAAAG4AAAA="},
    };
    for (const auto& b : bodies) {
        SCOPED_TRACE(b.base64);
        const QByteArray m = QByteArray("From: ops@remote.example\nTo: ops-desk@example.com\nSubject: Kuehlraum 3\n"
                                        "MIME-Version: 1.0\nContent-Type: text/plain; charset=") +
                             b.charset + "\nContent-Transfer-Encoding: base64\n\n" + b.base64 + "\n";
        EXPECT_EQ(pageOf(m).toStdString(), (QStringLiteral("Kuehlraum 3:") + body).toStdString());
    }
}

// Control characters that a transfer encoding or an encoded word carried
// (escape sequences, SOH, DEL, a bare CR, a line end in a subject) never
// reach the page; TAB and the body's line ends stay.
TEST_P(MailShapesTest, ControlCharactersNeverReachThePage)
{
    addJsmith();
    const QByteArray escapes = QByteArray("\x1b[1;31mALARM\x1b[0m Pumpe 2\x1b]0;owned\x07\r\n\x01" "Druck\t0 bar\x7f\r\n"
                                          "alles gut\rPumpe 2 aus");
    struct Case {
        const char* name;
        QByteArray mail;
        QString page;
    };
    const Case cases[] = {
        {"a line end in an encoded subject",
         "From: ops@remote.example\nTo: ops-desk@example.com\nSubject: =?utf-8?q?a=0D=0AX-Injected:=20yes?=\n"
         "Content-Type: text/plain\n\nx\n",
         QStringLiteral("a X-Injected: yes:x")},
        {"controls in an encoded subject",
         "From: ops@remote.example\nTo: ops-desk@example.com\nSubject: =?utf-8?b?G1szMW1BTEFSTRtbMG0gAWRiMX8=?=\n"
         "Content-Type: text/plain\n\nx\n",
         QStringLiteral("ALARM db1:x")},
        {"a base64 body",
         "From: ops@remote.example\nTo: ops-desk@example.com\nSubject: b64\nMIME-Version: 1.0\n"
         "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: base64\n\n" +
             escapes.toBase64() + "\n",
         QStringLiteral("b64:ALARM Pumpe 2\r\nDruck\t0 bar\r\nalles gut\r\nPumpe 2 aus")},
        {"a quoted-printable body",
         "From: ops@remote.example\nTo: ops-desk@example.com\nSubject: qp\nMIME-Version: 1.0\n"
         "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: quoted-printable\n\n"
         "=1B[1;31mALARM=1B[0m Pumpe 2=1B]0;owned=07\n=01Druck=090 bar=7F\nalles gut=0DPumpe 2 aus\n",
         QStringLiteral("qp:ALARM Pumpe 2\r\nDruck\t0 bar\r\nalles gut\r\nPumpe 2 aus")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pageOf(c.mail).toStdString(), c.page.toStdString());
    }
}

// Windows-1252 text under the labels mail programs give it (ISO-8859-1,
// latin1) and under US-ASCII, subject and body, in quoted-printable and
// base64: each page is what the sender typed ("ž" and "œ" open no control
// string, "›" takes nothing along, "€ – “ ” …" stay).
TEST_P(MailShapesTest, Windows1252TextUnderTheLabelsMailProgramsGiveIt)
{
    addJsmith();
    const QString subject = QString::fromUtf8("Jože: Anlage 3 – „steht“ › 5 €");
    const QString text = QString::fromUtf8("Jože Novak meldet: Anlage 3 steht. … Grüße, sœur Anne – Kosten 5 € “dringend” ˜ Ÿ ›x");
    for (const char* label : {"iso-8859-1", "latin1", "us-ascii"}) {
        for (const char* encoding : {"quoted-printable", "base64"}) {
            SCOPED_TRACE(std::string(label) + ", " + encoding);
            const QByteArray mail = pythonMail({QStringLiteral("cp1252"), QLatin1String(encoding), QLatin1String(label), subject, text});
            ASSERT_TRUE(mail.contains(QByteArray("charset=\"") + label + "\"")) << mail.toStdString();
            EXPECT_EQ(pageOf(mail).toStdString(), (folded(subject) + QStringLiteral(":") + text).toStdString());
        }
    }
}

TEST_P(MailShapesTest, HtmlMailAsAReaderSeesIt)
{
    addJsmith();
    struct Case {
        const char* name;
        QString html;
        QString text;
    };
    const Case cases[] = {
        {"an alerting script's page",
         QStringLiteral("<html><head><title>Alarm</title><style>body{font-family:Arial} p{margin:0}</style></head><body>"
                        "<p>Pumpe 2 &amp; Pumpe 3 aus</p><p>Druck &lt; 2 bar &gt; Grenzwert &quot;rot&quot; &#8211; &euro;5 "
                        "&uuml;</p><p>Zeile A<br>Zeile B</p></body></html>"),
         QString::fromUtf8("Pumpe 2 & Pumpe 3 aus\r\nDruck < 2 bar > Grenzwert \"rot\" – €5 ü\r\nZeile A\r\nZeile B")},
        {"Outlook's paragraphs",
         QStringLiteral("<html><body><div class=WordSection1><p class=MsoNormal>Kosten 5 &euro; &#8211; T&uuml;r offen"
                        "<o:p></o:p></p><p class=MsoNormal>Gr&uuml;&szlig;e<o:p></o:p></p></div></body></html>"),
         QString::fromUtf8("Kosten 5 € – Tür offen\r\nGrüße")},
        // What comes before the first tag: the page begins with the text a
        // reader sees first.
        {"an HTML 4 document type",
         QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
                        "\"http://www.w3.org/TR/html4/loose.dtd\">\n<html><head><meta http-equiv=\"Content-Type\" "
                        "content=\"text/html; charset=utf-8\"><title>Alarm</title></head>\n<body><p>Pumpe 2 aus</p>"
                        "<p>Druck 0 bar</p></body></html>\n"),
         QStringLiteral("Pumpe 2 aus\r\nDruck 0 bar")},
        {"an alerting tool's XHTML template",
         QStringLiteral("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
                        "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n"
                        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" />\n"
                        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\" />\n"
                        "<title>PROBLEM: Pumpe 2 aus</title>\n<style type=\"text/css\">body { margin: 0; }</style>\n</head>\n"
                        "<body>\n<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\">\n"
                        "<tr><td class=\"alert alert-warning\">PROBLEM: Pumpe 2 aus</td></tr>\n"
                        "<tr><td><strong>Labels</strong><br />Host: db1<br />Service: Pumpe 2</td></tr>\n"
                        "</table>\n</body>\n</html>\n"),
         QStringLiteral("PROBLEM: Pumpe 2 aus\r\nLabels\r\nHost: db1\r\nService: Pumpe 2")},
        {"an HTML5 document type",
         QStringLiteral("<!DOCTYPE html>\n<html lang=\"de\"><head><meta charset=\"utf-8\"></head><body>"
                        "<h1>Pumpe 2 aus</h1><p>seit 10:02</p></body></html>\n"),
         QStringLiteral("Pumpe 2 aus\r\nseit 10:02")},
        {"an XML prolog before an XHTML document",
         QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 "
                        "Strict//EN\" \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
                        "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Alarm</title></head>"
                        "<body><div>Pumpe 2 aus</div></body></html>\n"),
         QStringLiteral("Pumpe 2 aus")},
        {"Word's list markers",
         QStringLiteral("<html xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
                        "xmlns:w=\"urn:schemas-microsoft-com:office:word\" xmlns=\"http://www.w3.org/TR/REC-html40\">"
                        "<head><meta name=Generator content=\"Microsoft Word 15 (filtered medium)\"><style><!--\n"
                        "p.MsoListParagraph {margin-left:36.0pt;}\n--></style><!--[if gte mso 9]><xml>\n"
                        "<o:shapedefaults v:ext=\"edit\" spidmax=\"1026\" />\n</xml><![endif]--></head>"
                        "<body lang=DE><div class=WordSection1><p class=MsoNormal>St&ouml;rungen:<o:p></o:p></p>\n"
                        "<p class=MsoListParagraphCxSpFirst style='text-indent:-18.0pt;mso-list:l0 level1 lfo1'>"
                        "<![if !supportLists]><span style='font-family:Symbol'><span style='mso-list:Ignore'>&middot;"
                        "<span style='font:7.0pt \"Times New Roman\"'>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp; "
                        "</span></span></span><![endif]>Pumpe 2 aus<o:p></o:p></p>\n"
                        "<p class=MsoListParagraphCxSpLast style='text-indent:-18.0pt;mso-list:l0 level1 lfo1'>"
                        "<![if !supportLists]><span style='font-family:Symbol'><span style='mso-list:Ignore'>&middot;"
                        "<span style='font:7.0pt \"Times New Roman\"'>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp; "
                        "</span></span></span><![endif]>Druck 0 bar<o:p></o:p></p></div></body></html>\n"),
         QString::fromUtf8("Störungen:\r\n· Pumpe 2 aus\r\n· Druck 0 bar")},
        // A template's preview text, hidden and padded with characters that
        // have no look, as mail templates write it.
        {"a hidden preview",
         QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Alarm</title></head><body>"
                        "<div style=\"display:none;font-size:1px;color:#ffffff;line-height:1px;max-height:0px;max-width:0px;"
                        "opacity:0;overflow:hidden;mso-hide:all;\">Pumpe 2 seit 10:02 aus, bitte pr&uuml;fen ") +
             QString::fromUtf8("\u034F\u200C&nbsp;").repeated(60) +
             QStringLiteral("</div><h1>PROBLEM: Pumpe 2 aus</h1><p>Host: db1</p></body></html>"),
         QStringLiteral("PROBLEM: Pumpe 2 aus\r\nHost: db1")},
        // Markup before the text that spends none of the read bound.
        {"a 40 KB inline logo",
         QStringLiteral("<html><body><p><img src=\"data:image/png;base64,") +
             QString::fromLatin1(QByteArray(30 * 1024, '\x5a').toBase64()) +
             QStringLiteral("\" alt=\"Logo\"></p><h1>PROBLEM: Pumpe 2 aus</h1><p>Host: db1</p></body></html>"),
         QStringLiteral("PROBLEM: Pumpe 2 aus\r\nHost: db1")},
        {"52 KB of inline styles",
         QStringLiteral("<html><body><table>") +
             QStringLiteral("<tr><td style=\"font-family:Arial,Helvetica,sans-serif;font-size:14px;line-height:20px;"
                            "color:#333333;padding:0 0 0 0;margin:0;border-collapse:collapse;mso-line-height-rule:exactly\">"
                            "</td></tr>").repeated(300) +
             QStringLiteral("<tr><td style=\"font-family:Arial\"><h1>PROBLEM: Pumpe 2 aus</h1><p>Host: db1</p></td></tr>"
                            "</table></body></html>"),
         QStringLiteral("PROBLEM: Pumpe 2 aus\r\nHost: db1")},
    };
    for (const Case& c : cases) {
        for (const char* encoding : {"quoted-printable", "base64"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + encoding);
            const QByteArray mail = pythonMail({QStringLiteral("html"), QLatin1String(encoding), c.html});
            ASSERT_TRUE(mail.contains(QByteArray("Content-Transfer-Encoding: ") + encoding)) << mail.toStdString();
            EXPECT_EQ(pageOf(mail).toStdString(), (QStringLiteral("html:") + c.text).toStdString());
        }
    }
}

// A body with a transfer encoding and no Content-Type is text/plain: its
// encoding is undone, as one level down. logcheck mails its report so
// through mime-construct, quoted-printable or, with MIMEENCODING=base64,
// base64 (mime-construct's output below, byte for byte).
TEST_P(MailShapesTest, ATransferEncodingWithoutAContentType)
{
    addJsmith();
    const QString report = QString::fromUtf8(
        "This is an automatically generated mail message from logcheck\r\nrunning on db1.example.com\r\n\r\n"
        "System Events\r\n=-=-=-=-=-=-=\r\n"
        "Dec 30 01:02:03 db1 kernel: EXT4-fs error (device sda1): ext4_journal_check_start:83: Detected aborted journal\r\n"
        "Dec 30 01:02:04 db1 smartd[612]: Gerät /dev/sda: 8 Sektoren nicht lesbar");
    const QString subject = QStringLiteral("db1.example.com 2026-12-30 01:02 System Events:");
    // Quoted-printable lines end as the mail's lines do; base64 carried the
    // report's own LF line ends, which the row holds as CR LF all the same.
    const struct {
        const char* name;
        QString page;
    } cases[] = {{"logcheck-quoted-printable.eml", subject + report}, {"logcheck-base64.eml", subject + report}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray mail = fixture(c.name);
        ASSERT_FALSE(mail.isEmpty());
        ASSERT_FALSE(mail.toLower().contains("content-type"));
        EXPECT_EQ(pageOf(mail).toStdString(), c.page.toStdString());
    }
    // A body that declares no such encoding is taken as it stands.
    EXPECT_EQ(pageOf("To: root\nSubject: plain\nMIME-Version: 1.0\nContent-Transfer-Encoding: 8bit\n\n"
                     "a =3D b\nVGhpcyBpcyB0aGUg\n")
                  .toStdString(),
              "plain:a =3D b\r\nVGhpcyBpcyB0aGUg\r\n");
}

// A joiner between two characters that show is the text's own: a
// firefighter and a family are one emoji each, a Persian word keeps its
// non-joiner and a Devanagari conjunct its joiner, in the body, in HTML and
// in the subject. One that joins nothing (a template's padding: at either
// end, beside a blank, in a run of characters without a look) goes.
TEST_P(MailShapesTest, JoinersAreText)
{
    addJsmith();
    const QString zwj = QString(QChar(0x200D)), zwnj = QString(QChar(0x200C));
    const QString words = QString::fromUtf8("\U0001F9D1") + zwj + QString::fromUtf8("\U0001F692 Einsatz, ") +
                          QString::fromUtf8("\U0001F468") + zwj + QString::fromUtf8("\U0001F469") + zwj +
                          QString::fromUtf8("\U0001F467") + zwj + QString::fromUtf8("\U0001F466 Familie, ") +
                          QString::fromUtf8("\u0645\u06CC") + zwnj + QString::fromUtf8("\u062E\u0648\u0627\u0647\u0645 ") +
                          QString::fromUtf8("\u0915\u094D") + zwj + QString::fromUtf8("\u0937");
    const QString padded = zwj + zwnj + QStringLiteral("Anfang ") + zwnj + words + QStringLiteral(" ") + zwj +
                           QStringLiteral("Ende") + QString::fromUtf8("\u200C\u034F\u200D") + QStringLiteral("!") + zwj;
    const QString seen = QStringLiteral("Anfang ") + words + QStringLiteral(" Ende!");
    const QByteArray head = "From: ops@remote.example\nTo: ops-desk@example.com\nMIME-Version: 1.0\n";
    const QByteArray subject = "Subject: =?utf-8?b?" + padded.toUtf8().toBase64() + "?=\n";
    struct Case {
        const char* name;
        QByteArray mail;
        QString page;
    };
    const Case cases[] = {
        {"plain text", head + "Subject: plain\nContent-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 8bit\n\n" +
                           padded.toUtf8() + "\n",
         QStringLiteral("plain:") + seen},
        {"HTML", head + "Subject: html\nContent-Type: text/html; charset=utf-8\nContent-Transfer-Encoding: base64\n\n" +
                     ("<p>" + padded.toUtf8() + "</p><p>&#x200D;Zeile&zwnj;&nbsp;2</p>").toBase64() + "\n",
         QStringLiteral("html:") + seen + QStringLiteral("\r\nZeile 2")},
        {"the subject", head + subject + "Content-Type: text/plain; charset=utf-8\n\nx\n", seen + QStringLiteral(":x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pageOf(c.mail), c.page);
    }
}

// UTF-16 without its byte-order mark, body and encoded word: its order is
// the one whose high bytes are the half of the pairs that is mostly zero, as
// ASCII text makes it, whatever few characters it holds that no writer
// means as text (private-use ones, U+FFFE) and that a reading the wrong way
// round would not have. The order is guessed for every such reader alike.
TEST_P(MailShapesTest, Utf16WithoutAByteOrderMark)
{
    addJsmith();
    const auto utf16 = [](const QString& t, bool little) {
        QByteArray b;
        for (const QChar c : t)
            little ? b.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8))
                   : b.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
        return b;
    };
    const QString texts[] = {
        QStringLiteral("BeforeMark ") + QChar(0xE000) + QChar(0xE001) + QChar(0xF8FF) + QStringLiteral(" Pump 2 off AfterMark"),
        QStringLiteral("BeforeMark ") + QChar(0xFFFE) + QStringLiteral(" Pump 2 off ") + QChar(0xFFFE) + QStringLiteral(" AfterMark"),
        // One script and no ASCII to tell by: the reading that is text.
        QString::fromUtf8("Ошибка"),
    };
    for (const QString& text : texts) {
        for (const bool little : {true, false}) {
            SCOPED_TRACE(text.toStdString() + (little ? " LE" : " BE"));
            const QByteArray bytes = utf16(text, little).toBase64();
            const QByteArray head = "From: ops@remote.example\nTo: ops-desk@example.com\nMIME-Version: 1.0\n";
            // (The SQLite file keeps U+FFFE, a noncharacter, as U+FFFD.)
            const auto stored = [](QString t) { return t.replace(QChar(0xFFFE), QChar::ReplacementCharacter); };
            EXPECT_EQ(stored(pageOf(head + "Subject: body\nContent-Type: text/plain; charset=utf-16\n"
                                           "Content-Transfer-Encoding: base64\n\n" + bytes + "\n")),
                      stored(QStringLiteral("body:") + text));
            EXPECT_EQ(stored(pageOf(head + "Subject: =?utf-16?b?" + bytes + "?=\nContent-Type: text/plain\n\nx\n")),
                      stored(folded(text) + QStringLiteral(":x")));
        }
    }
}

// HTML whose markup holds no text (empty styled cells, hidden blocks each
// followed by an end tag of nothing open) spends none of the read bound, a
// hidden element ends where a browser ends it, also while an element is
// open in it, and a "style=" in another attribute's value hides nothing.
// Each page begins with what a reader sees first.
TEST_P(MailShapesTest, HtmlMarkupWithoutTextAndHiddenElements)
{
    addJsmith();
    struct Case {
        const char* name;
        QString html;
        QString text;
    };
    const Case cases[] = {
        {"2,000 empty styled cells",
         QStringLiteral("<table>") +
             QStringLiteral("<tr><td style=\"padding:0;font-size:1px;line-height:1px\"></td></tr>\n").repeated(2000) +
             QStringLiteral("<tr><td>Server down</td></tr></table><p>db1</p>"),
         QStringLiteral("Server down\r\ndb1")},
        {"10,000 hidden blocks each followed by an end tag",
         QStringLiteral("<div style=\"display:none\">x</div></b>").repeated(10000) + QStringLiteral("<p>Server down</p>"),
         QStringLiteral("Server down")},
        {"empty spacers and paragraphs",
         QStringLiteral("<p>a</p>") + QStringLiteral("<div><span> </span><b><i></i></b></div><p>&nbsp;</p>").repeated(4000) +
             QStringLiteral("<p>b <span>&nbsp;</span>c</p>"),
         QStringLiteral("a\r\nb c")},
        {"a hidden paragraph with an element open",
         QStringLiteral("<p style=\"display:none\"><b>x<p>Server down"), QStringLiteral("Server down")},
        {"a hidden row ended by the next row",
         QStringLiteral("<table><tr style=\"display:none\"><td>x<tr><td>Server down</td></tr></table>"),
         QStringLiteral("Server down")},
        {"a hidden item with a list in it",
         QStringLiteral("<ul><li style=\"display:none\">x<ul><li>y</ul>z<li>Server down</ul>"), QStringLiteral("Server down")},
        {"style= in another attribute's value",
         QStringLiteral("<div title=\"a style=display:none\">Server</div><div title='x\" style=\"display:none'>down</div>"
                        "<div data-x=1 style=\"color:red\" style=\"display:none\">db1</div>"),
         QStringLiteral("Server\r\ndown\r\ndb1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray mail = "From: ops@remote.example\nTo: ops-desk@example.com\nSubject: html\nMIME-Version: 1.0\n"
                                "Content-Type: text/html; charset=utf-8\nContent-Transfer-Encoding: base64\n\n" +
                                base64Lines(c.html.toUtf8());
        EXPECT_EQ(pageOf(mail).toStdString(), (QStringLiteral("html:") + c.text).toStdString());
    }
}

ZL_DB_ENGINES(MailShapesTest);

}  // namespace
