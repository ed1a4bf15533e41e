// Fixture of the web roads from the administration program to a queued message: the panel tree of
// PanelFixture, lighttpd serving the web pages folder with the CGI folder (which the server's user
// may write) below it, the real formdock run there by the server, the real zlgweb reading what
// formdock drops, curl standing in for the browser. The settings row points at these folders when
// the test says so (else its pages do); zlgweb's run flags are set.
#pragma once

#include "admin/PanelFixture.h"

#include "support/LighttpdPeer.h"

#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

class WebRoadFixture : public PanelFixture {
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        if (HasFatalFailure())
            return;
        pages = web.root() + QLatin1Char('/');
        cgi = pages + QStringLiteral("cgi/");
        ASSERT_TRUE(web.makeFolder(QStringLiteral("cgi"), true));
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 3, \"log_to_disk\" = TRUE"));
        rawExec(QStringLiteral("UPDATE \"control\" SET \"zovera_run\" = TRUE, \"zovera_pause\" = FALSE, "
                               "\"zovera_state\" = TRUE, \"sched_state\" = FALSE"));
        ASSERT_TRUE(web.start({QStringLiteral("/formdock")})) << web.errors().constData();
    }
    void TearDown() override
    {
        if (zlgweb.state() != QProcess::NotRunning) {
            zlgweb.kill();
            zlgweb.waitForFinished(5000);
        }
        PanelFixture::TearDown();
    }

    // The CGI URL the pages' forms post to.
    QString action() const { return web.url(QStringLiteral("/cgi/formdock")); }
    // The web interface's settings as its page would store them for these
    // folders and this server.
    void webSettings()
    {
        bound(QStringLiteral("UPDATE \"settings\" SET \"zovera_enabled\" = TRUE, \"zovera_path\" = ?, "
                             "\"zoveracgi_path\" = ?, \"zoveracgi_url\" = ?, \"zovera_poll\" = 1"),
              {pages, cgi, action()});
    }
    // A built program copied into the program folder, as installed.
    void installProgram(const char* name)
    {
        ASSERT_TRUE(QFile::copy(program(QLatin1String(name)), progDir() + QLatin1String(name))) << name;
    }

    void startZlgweb()
    {
        closeRaw();  // a raw SQLite connection left open would hold its writer back
        zlgweb.setProcessEnvironment(environment());
        zlgweb.setStandardOutputFile(QProcess::nullDevice());
        zlgweb.setStandardErrorFile(path(QStringLiteral("zlgweb.err")));
        zlgweb.start(program(QStringLiteral("zlgweb")), {});
        ASSERT_TRUE(zlgweb.waitForStarted(5000));
    }
    QByteArray zlgwebLog() const { return readFile(path(QStringLiteral("Logs/ZLGWeb.log"))).right(3000); }

    // The keys of the web-form list in key order (the list keeps the rows').
    QStringList listedKeys() const
    {
        QStringList keys = QString::fromUtf8(readFile(cgi + QStringLiteral("formdock.usr")))
                               .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        keys.sort();
        return keys;
    }
    QStringList formFiles() const { return QDir(cgi).entryList({QStringLiteral("*.msg")}, QDir::Files); }

    // What a browser takes from a served page: the form's target, the list's
    // entries as written, an attribute's value as the browser reads it.
    static QString formAction(const QByteArray& page)
    {
        const auto m = QRegularExpression(QStringLiteral("<form [^>]*action=\"([^\"]*)\"")).match(QString::fromUtf8(page));
        return m.hasMatch() ? htmlDecoded(m.captured(1)) : QString();
    }
    static QStringList optionLines(const QByteArray& page)
    {
        QStringList out;
        for (const QString& line : QString::fromUtf8(page).split(QStringLiteral("\r\n")))
            if (line.startsWith(QLatin1String("<OPTION ")))
                out << line;
        return out;
    }
    static QString htmlDecoded(QString text)
    {
        text.replace(QLatin1String("&quot;"), QLatin1String("\""));
        text.replace(QLatin1String("&lt;"), QLatin1String("<"));
        text.replace(QLatin1String("&gt;"), QLatin1String(">"));
        return text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    }
    // The form of a page posted as a browser posts it to the page's target.
    LighttpdPeer::Reply postForm(const QString& target, const QString& user, const QString& from, const QString& text)
    {
        return web.post(QUrl(target).path(), "USER=" + QUrl::toPercentEncoding(user) + "&FRM=" +
                                                 QUrl::toPercentEncoding(from) + "&MSG=" + QUrl::toPercentEncoding(text));
    }

    LighttpdPeer web;
    QString pages, cgi;  // the web pages and CGI folders, ending with "/"
    QProcess zlgweb;
};
