// The mail pass on mails as mail programs write them, on both engines: subjects as Python's
// email package encodes them (only the words that need it, folded over lines, two charsets, Q
// and B, a word that does not decode), the readable text of every MIME shape (attachments
// only, HTML in base64, three levels, signed mail, a bounce, a forward as an attachment, a
// charset on a continuation line) from Python's email, mpack, s-nail and byte for byte from
// Outlook, Apple Mail and openssl, the shapes that read right before, and HTML mail as a
// reader sees it in quoted-printable and base64, whatever markup comes before its text.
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
    const auto snail = [&](const QByteArray& body) {
        QProcess p;
        p.start(snailProgram, {QStringLiteral("-:/"), QStringLiteral("-Smta=test"), QStringLiteral("-Sttycharset=utf-8"),
                                           QStringLiteral("-s"), QStringLiteral("nur Anhang"), QStringLiteral("-a"), pdf,
                                           QStringLiteral("ops-desk@example.com")});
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

ZL_DB_ENGINES(MailShapesTest);

}  // namespace
