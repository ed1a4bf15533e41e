// A written page in a real browser: Debian's chromium, headless, loads the
// page the writer made from the build's own template for the key "łukasz",
// served by lighttpd with no charset in its header (as a server configured
// without one serves it), so the page's own declaration alone decides how the
// browser reads it. A driver page of ASCII text beside it shows the page in a
// frame, notes the code page and the names as the browser reads them, types a
// message and submits the form, which the real formdock takes: the names read
// as written, and every field arrives in UTF-8.
#include "shared/webpages/WebPages.h"

#include "support/LighttpdPeer.h"
#include "support/Wait.h"
#include "support/ZlTest.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

using namespace WebPages;

// Written with \u escapes only: the driver says nothing of its code page, so
// the frame's page has nothing to take one from but its own declaration.
const char kDriver[] =
    "<html><body>\n"
    "<pre id=\"seen\"></pre>\n"
    "<iframe id=\"page\" src=\"/%C5%82ukasz/\"></iframe>\n"
    "<script>\n"
    "var frame = document.getElementById('page');\n"
    "frame.addEventListener('load', function () {\n"
    "  if (frame.dataset.sent) return;\n"
    "  frame.dataset.sent = '1';\n"
    "  var d = frame.contentDocument;\n"
    "  document.getElementById('seen').textContent = [d.characterSet, d.title,\n"
    "    d.querySelector('[name=USER]').value, d.querySelector('p').textContent].join('|');\n"
    "  d.querySelector('[name=FRM]').value = 'desk';\n"
    "  d.querySelector('[name=MSG]').value = 'Gr\\u00fc\\u00dfe \\u2013 \\u0141\\u00f3d\\u017a';\n"
    "  d.querySelector('form').submit();\n"
    "});\n"
    "</script>\n"
    "</body></html>\n";

constexpr QFile::Permissions kReadable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;

class PageInBrowser : public ZlTest {
protected:
    QString chromium() const { return QStandardPaths::findExecutable(QStringLiteral("chromium")); }

    // The DOM of url after the page's scripts ran and what they posted was
    // answered; empty when the browser did not finish in time.
    QByteArray dumpDom(const QString& url)
    {
        QProcess browser;
        browser.setProcessEnvironment(environment());
        browser.start(chromium(), {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                                   QStringLiteral("--no-first-run"), QStringLiteral("--user-data-dir=") + path(QStringLiteral("chromium")),
                                   QStringLiteral("--virtual-time-budget=10000"), QStringLiteral("--dump-dom"), url});
        if (!browser.waitForFinished(120000)) {
            browser.kill();
            browser.waitForFinished(5000);
            return {};
        }
        return browser.readAllStandardOutput();
    }
};

TEST_F(PageInBrowser, NamesReadAsWrittenAndTheFormPostsInUtf8)
{
    // CI installs it (scripts/install-deps.sh): a missing browser is a failure.
    ASSERT_FALSE(chromium().isEmpty()) << "chromium is not installed (scripts/install-deps.sh)";

    LighttpdPeer web;
    ASSERT_TRUE(web.makeFolder(QStringLiteral("cgi"), true));
    const QString cgi = web.root() + QStringLiteral("/cgi/");
    ASSERT_TRUE(QFile::copy(program(QStringLiteral("formdock")), cgi + QStringLiteral("formdock")));
    // A key Windows-1252 lacks a letter of is listed in UTF-8.
    writeFile(cgi + QStringLiteral("formdock.usr"), "\xc5\x82ukasz\r\n");
    writeFile(web.root() + QStringLiteral("/drive.htm"), kDriver);
    QFile::setPermissions(web.root() + QStringLiteral("/drive.htm"), kReadable);
    ASSERT_TRUE(web.start({QStringLiteral("/formdock")}, "mimetype.assign = ( \".htm\" => \"text/html\" )"))
        << web.errors().constData();

    const PageTemplate t = ReadTemplate(binDir() + QStringLiteral("/basic.htm"));
    ASSERT_TRUE(t.ok);
    PageFields fields;
    fields.key = QString::fromUtf8("łukasz");
    fields.action = web.url(QStringLiteral("/cgi/formdock"));
    fields.texts[0] = QString::fromUtf8("Seite für Paweł");
    ASSERT_TRUE(WritePage(web.root() + QLatin1Char('/'), fields.key, ExpandFields(t.text, fields)));
    // Readable by the server's account, as README's set-up makes the folder.
    const QString folder = web.root() + QString::fromUtf8("/łukasz");
    QFile::setPermissions(folder, kReadable | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    for (const char* f : {"/default.htm", "/index.htm"})
        QFile::setPermissions(folder + QLatin1String(f), kReadable);

    const QString dom = QString::fromUtf8(dumpDom(web.url(QStringLiteral("/drive.htm"))));
    const auto seen = QRegularExpression(QStringLiteral("<pre id=\"seen\">([^<]*)</pre>")).match(dom);
    ASSERT_TRUE(seen.hasMatch()) << dom.toStdString();
    EXPECT_EQ(seen.captured(1).toStdString(), "UTF-8|Send a message to łukasz|łukasz|Seite für Paweł");

    ASSERT_TRUE(waitFor([&] { return QFile::exists(cgi + QStringLiteral("1.msg")); }, 30000))
        << dom.toStdString() << web.errors().constData();
    const QByteArray file = readFile(cgi + QStringLiteral("1.msg"));
    // What the browser sent, still form-encoded: every field in UTF-8.
    EXPECT_TRUE(file.contains("# CONTENT=USER=%C5%82ukasz&FRM=desk&MSG=Gr%C3%BC%C3%9Fe+%E2%80%93+%C5%81%C3%B3d%C5%BA\r\n"))
        << file.constData();
    EXPECT_TRUE(file.endsWith("\r\nUSER=\xc5\x82ukasz\r\nSUBJECT=\r\nFRM=desk\r\n"
                              "MSG=Gr\xc3\xbc\xc3\x9f" "e \xe2\x80\x93 \xc5\x81\xc3\xb3" "d\xc5\xba\r\n"))
        << file.constData();
}

// Pages with what a browser reads as no tag: an empty comment before
// <html>, a form tag inside an image's text, a script whose string holds a
// form tag. Written by the writer and loaded by the real browser, each is
// read as UTF-8 (a page whose declaration is missing gets the browser's
// guess), the image's text and the script stay as written (the script
// runs), and no stray text follows the image.
TEST_F(PageInBrowser, MarkupThatIsNoTagStaysAsWritten)
{
    ASSERT_FALSE(chromium().isEmpty()) << "chromium is not installed (scripts/install-deps.sh)";
    LighttpdPeer web;
    ASSERT_TRUE(web.start({}, "mimetype.assign = ( \".htm\" => \"text/html\" )")) << web.errors().constData();
    const QString body = QString::fromUtf8(
        "<html><head><title>t</title>\r\n"
        "<script>var tag = %1;\r\n"
        "document.addEventListener('DOMContentLoaded', function () {\r\n"
        "  document.getElementById('seen').textContent = [document.characterSet, document.querySelector('img').alt,\r\n"
        "    tag, document.querySelector('p').textContent, document.querySelector('img').nextSibling.nodeName].join('|');\r\n"
        "});</script></head>\r\n"
        "<body><img alt=\"%2\"><p>Seite für Paweł</p><pre id=\"seen\"></pre></body></html>");
    const struct {
        const char* key;
        QString page;
    } pages[] = {
        {"comment", QStringLiteral("<!-->") + body.arg(QStringLiteral("\"<form>\""), QStringLiteral("see &lt;form&gt;"))},
        {"values", body.arg(QStringLiteral("\"<form>\""), QStringLiteral("see <form>"))},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.key);
        ASSERT_TRUE(WritePage(web.root() + QLatin1Char('/'), QLatin1String(p.key), p.page));
        const QString folder = web.root() + QLatin1Char('/') + QLatin1String(p.key);
        QFile::setPermissions(folder, kReadable | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
        for (const char* f : {"/default.htm", "/index.htm"})
            QFile::setPermissions(folder + QLatin1String(f), kReadable);

        const QString dom = QString::fromUtf8(dumpDom(web.url(QLatin1Char('/') + QLatin1String(p.key) + QLatin1Char('/'))));
        const auto seen = QRegularExpression(QStringLiteral("<pre id=\"seen\">([^<]*)</pre>")).match(dom);
        EXPECT_EQ(seen.captured(1).toStdString(), "UTF-8|see &lt;form&gt;|&lt;form&gt;|Seite für Paweł|P")
            << dom.toStdString();
    }
}

}  // namespace
