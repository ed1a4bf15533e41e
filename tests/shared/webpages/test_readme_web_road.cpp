// The web road of README.md as it stands there: its step 2 run by bash on a
// home made by zlsetup (only the build's folder changed), under a desktop's
// umask 002, puts the settings, templates, pictures and CGI programs in
// place, none of them open to the group; its lighttpd configuration,
// taken from between its marker comments with only the home's path and the
// port changed, serves a form page that the page writer wrote from the
// installed template into the pages folder and the pictures beside it, runs formdock in the CGI folder under
// the alias /cgi/ when the page's form is posted to its CGI URL, and hands
// out nothing else of the CGI folder. As root the server runs as "nobody",
// the account that owns the home here, as README asks of the family's
// account.
#include "shared/webpages/WebPages.h"

#include "support/FixtureModes.h"
#include "support/ReadmeBlock.h"
#include "support/LighttpdPeer.h"
#include "support/Wait.h"
#include "support/ZlTest.h"
#include "support/paths/TestPaths.h"
#include "support/ports/TestPorts.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace WebPages;

class ReadmeWebRoad : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        if (!QFile::exists(QStringLiteral("/usr/sbin/lighttpd")) || QProcess::execute("curl", {"--version"}) != 0)
            GTEST_SKIP() << "lighttpd or curl missing (scripts/install-deps.sh)";
        // A home the server's account can reach, outside the test's private one.
        base_ = QDir::tempPath() + QStringLiteral("/zlreadmeweb-%1").arg(::getpid());
        QDir(base_).removeRecursively();
        home_ = base_ + QStringLiteral("/home");
        ASSERT_TRUE(FixtureModes::Folder(home_ + QStringLiteral("/Web")) && FixtureModes::Folder(home_ + QStringLiteral("/Cgi")));
        QFile::setPermissions(base_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup |
                                         QFile::ExeOther);
        // The folders as zlsetup makes them: 0750, the family's account's.
        for (const char* f : {"", "/Web", "/Cgi"})
            QFile::setPermissions(home_ + QLatin1String(f), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                                 QFile::ReadGroup | QFile::ExeGroup);
        port_ = ZlTestPorts::FreePort();
    }
    void TearDown() override
    {
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            if (!server_.waitForFinished(15000))
                server_.kill();
            server_.waitForFinished(5000);
        }
        if (!base_.isEmpty())
            QDir(base_).removeRecursively();
        ZlTest::TearDown();
    }
    // README's step 2 run by bash on a home that zlsetup made, with the
    // build's own folder for "build/bin"; then the settings are those it
    // set and the pages folder holds every template and picture.
    void runStepTwo()
    {
        if (!QFile::exists(QStringLiteral("/usr/bin/sqlite3")))
            GTEST_SKIP() << "sqlite3 is not installed (scripts/install-deps.sh)";
        QStringList step = readmeBlock(QStringLiteral("web road step 2"));
        while (!step.isEmpty() && step.first().trimmed().isEmpty())
            step.removeFirst();
        ASSERT_FALSE(step.isEmpty()) << "no step 2 block between README's marker comments";
        ASSERT_EQ(step.first(), QStringLiteral("bin=build/bin")) << step.join('\n').toStdString();
        step.first() = QStringLiteral("bin='%1'").arg(binDir());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZEPHLINK_HOME"), home_);
        QProcess setup;
        setup.setProcessEnvironment(env);
        setup.start(program(QStringLiteral("zlsetup")), {});
        ASSERT_TRUE(setup.waitForFinished(60000) && setup.exitCode() == 0)
            << setup.readAllStandardOutput().constData() << setup.readAllStandardError().constData();

        // A desktop user's umask, which would open what a plain mkdir or cp
        // makes to the group.
        QProcess bash;
        bash.setProcessEnvironment(env);
        bash.setChildProcessModifier([] { ::umask(002); });
        bash.start(QStringLiteral("/bin/bash"), {QStringLiteral("-euc"), step.join(QLatin1Char('\n'))});
        ASSERT_TRUE(bash.waitForFinished(60000) && bash.exitCode() == 0) << bash.readAllStandardError().constData();
        const struct {
            const char* file;
            mode_t mode;
        } modes[] = {{"/Web/templates", 0755},          {"/Web/images", 0755},         {"/Web/templates/basic.htm", 0644},
                     {"/Web/images/pager.gif", 0644}, {"/Cgi/formdock", 0755},         {"/Cgi/formdata", 0755}};
        for (const auto& m : modes) {
            struct stat st {};
            ASSERT_EQ(::lstat(QFile::encodeName(home_ + QLatin1String(m.file)).constData(), &st), 0) << m.file;
            EXPECT_EQ(st.st_mode & 07777, m.mode) << m.file;
        }

        QProcess query;
        query.start(QStringLiteral("/usr/bin/sqlite3"),
                    {home_ + QStringLiteral("/Database/zephlink.mdb"),
                     QStringLiteral("SELECT \"zovera_enabled\", \"zovera_path\", \"zoveracgi_path\", \"zoveracgi_url\" "
                                    "FROM \"settings\"")});
        ASSERT_TRUE(query.waitForFinished(30000));
        const QStringList values = QString::fromUtf8(query.readAllStandardOutput()).trimmed().split(QLatin1Char('|'));
        ASSERT_EQ(values.size(), 4) << values.join('|').toStdString();
        EXPECT_EQ(values[0], QStringLiteral("1"));
        EXPECT_EQ(values[1], home_ + QStringLiteral("/Web/"));
        EXPECT_EQ(values[2], home_ + QStringLiteral("/Cgi/"));
        EXPECT_TRUE(values[3].endsWith(QStringLiteral(":8080/cgi/formdock"))) << values[3].toStdString();
        for (const char* f : {"basic.htm", "anyuser.htm", "ad-hoc.htm", "multipage.htm", "list.htm", "guilist.htm"})
            EXPECT_TRUE(ReadTemplate(home_ + QStringLiteral("/Web/templates/") + QLatin1String(f)).ok) << f;
        for (const char* f : {"/Web/images/pager.gif", "/Web/images/zephlinkwebclient.gif", "/Cgi/formdock", "/Cgi/formdata"})
            EXPECT_TRUE(QFile::exists(home_ + QLatin1String(f))) << f;
    }
    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path); }
    LighttpdPeer::Reply get(const QString& path) const { return LighttpdPeer::curl({url(path)}); }

    QString base_, home_;
    quint16 port_ = 0;
    QProcess server_;
};

TEST_F(ReadmeWebRoad, TheConfigurationServesThePagesAndRunsFormdock)
{
    // README's configuration with this test's home and port.
    QStringList conf = readmeBlock(QStringLiteral("lighttpd configuration of the web road"));
    ASSERT_FALSE(conf.isEmpty()) << "no lighttpd block between README's marker comments";
    int changed = 0;
    for (QString& line : conf) {
        if (line.startsWith(QLatin1String("var.zephlink_home = "))) {
            line = QStringLiteral("var.zephlink_home = \"%1\"").arg(home_);
            ++changed;
        } else if (line.startsWith(QLatin1String("var.zephlink_port = "))) {
            line = QStringLiteral("var.zephlink_port = %1").arg(port_);
            ++changed;
        }
    }
    ASSERT_EQ(changed, 2) << conf.join('\n').toStdString();
    writeFile(base_ + QStringLiteral("/zephlink-web.conf"), conf.join(QLatin1Char('\n')).toUtf8() + '\n');

    // Step 2 without the administration program, as README writes it.
    runStepTwo();
    if (HasFatalFailure() || IsSkipped())
        return;

    // What the WebPage node writes from there: a recipient's page on the
    // installed template, posting to the CGI URL README gives, and the list
    // of recipients the forms may name.
    const QString action = url(QStringLiteral("/cgi/formdock"));
    const PageTemplate t = ReadTemplate(home_ + QStringLiteral("/Web/templates/basic.htm"));
    ASSERT_TRUE(t.ok);
    PageFields fields;
    fields.key = QStringLiteral("anna");
    fields.action = action;
    ASSERT_TRUE(WritePage(home_ + QStringLiteral("/Web/"), fields.key, ExpandFields(t.text, fields)));
    writeFile(home_ + QStringLiteral("/Cgi/formdock.usr"), "anna\r\n");

    // The family's account runs the server: as root, "nobody" owns the home
    // and runs it; otherwise this account does both.
    QStringList command{QStringLiteral("/usr/sbin/lighttpd"), QStringLiteral("-D"), QStringLiteral("-f"),
                        base_ + QStringLiteral("/zephlink-web.conf")};
    if (::geteuid() == 0) {
        ASSERT_EQ(QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("nobody:nogroup"), home_}),
                  0);
        command = QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                              QStringLiteral("--clear-groups")} +
                  command;
        command.prepend(QStringLiteral("setpriv"));
    }
    server_.start(command.first(), command.mid(1));
    ASSERT_TRUE(server_.waitForStarted(30000));
    ASSERT_TRUE(waitFor([this] {
        if (server_.state() == QProcess::NotRunning)
            return true;
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), port_);
        return s.waitForConnected(500);
    }, 30000) && server_.state() == QProcess::Running)
        << server_.readAllStandardError().constData();

    // The page and its picture, as a browser fetches them.
    const LighttpdPeer::Reply page = get(QStringLiteral("/anna/"));
    EXPECT_EQ(page.status, 200) << page.header.constData();
    // The page says it is UTF-8, and the configuration serves it as such.
    EXPECT_TRUE(page.header.contains("content-type: text/html; charset=utf-8")) << page.header.constData();
    EXPECT_TRUE(page.body.contains("<meta charset=\"utf-8\">")) << page.body.constData();
    const auto form = QRegularExpression(QStringLiteral("<form [^>]*action=\"([^\"]*)\"")).match(QString::fromUtf8(page.body));
    ASSERT_TRUE(form.hasMatch()) << page.body.constData();
    EXPECT_EQ(form.captured(1), action);
    const LighttpdPeer::Reply picture = get(QStringLiteral("/images/pager.gif"));
    EXPECT_EQ(picture.status, 200);
    EXPECT_TRUE(picture.header.contains("content-type: image/gif")) << picture.header.constData();

    // The form posted to its target: formdock takes it and leaves the file.
    const LighttpdPeer::Reply posted = LighttpdPeer::curl(
        {QStringLiteral("-e"), url(QStringLiteral("/anna/")), QStringLiteral("--data"),
         QStringLiteral("USER=anna&FRM=desk&MSG=Server+down"), form.captured(1)});
    EXPECT_EQ(posted.status, 200) << posted.header.constData() << server_.readAllStandardError().constData();
    EXPECT_TRUE(posted.body.contains("MESSAGE ACCEPTED!")) << posted.body.constData();
    const QByteArray file = readFile(home_ + QStringLiteral("/Cgi/1.msg"));
    EXPECT_TRUE(file.contains("USER=anna\r\n") && file.contains("MSG=Server down\r\n")) << file.constData();

    // Nothing else of the CGI folder is handed out.
    for (const char* other : {"/cgi/formdock.usr", "/cgi/1.msg", "/cgi/"})
        EXPECT_EQ(get(QLatin1String(other)).status, 403) << other;
}

}  // namespace
