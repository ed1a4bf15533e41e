// The web interface's settings page on both engines, opened through the
// tree: the folder questions and their one "/", what Apply installs (the
// build's own templates and pictures, the web-form programs with their
// executable bit, nothing refreshed that is there), and the for-everyone
// walks: pages set aside and the web-form user list emptied, then both back.
#include "admin/PanelFixture.h"

#include "admin/interfaces/edit_zovera.h"
#include "shared/webpages/WebPages.h"
#include "support/FixtureModes.h"

#include <QFileInfo>
#include <QSqlRecord>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace mdlZLAdmin;
using zladmin::edit_zovera;
using zladmin::MainWindow;

const QString Page = QStringLiteral("Interfaces\\ZovEra\\Settings");

class WebPage : public PanelFixture {
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        if (HasFatalFailure())
            return;
        user(QStringLiteral("anna"), 'r');
        user(QStringLiteral("bert"), 'r');
        user(QStringLiteral("team"), 'g');
        // The templates and pictures as the build leaves them in the program
        // folder; the web-form programs in the database folder.
        for (const char* f : {"basic.htm", "anyuser.htm", "ad-hoc.htm", "multipage.htm", "list.htm", "guilist.htm",
                              "pager.gif", "zephlinkwebclient.gif"})
            QFile::copy(binDir() + QLatin1Char('/') + QLatin1String(f), progDir() + QLatin1String(f));
        FixtureModes::Folder(dbDir());
        for (const char* program : {"formdock", "formdata"}) {
            writeFile(dbDir() + QLatin1String(program), "#!/bin/sh\n");
            QFile::setPermissions(dbDir() + QLatin1String(program),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        start();
    }
    static QStringList entries(const QString& folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    }
};

TEST_P(WebPage, ApplyInstallsTheWebFilesAndTheWalksParkAndRestorePages)
{
    const QString pages = path(QStringLiteral("www"));
    const QString cgi = path(QStringLiteral("cgi"));
    edit_zovera* page = open<edit_zovera>(Page);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->fzovera_check.isChecked());
    // Both folders made through their questions; "Enabled" only once both exist.
    prompt->answer(QStringLiteral("Invalid Directory"), ZlAnswer::Yes);
    retype(page->fzovera_path, pages);
    pressKey(Qt::Key_Tab);
    page->fzovera_check.click();
    EXPECT_FALSE(page->fzovera_check.isChecked());
    prompt->answer(QStringLiteral("Invalid Directory"), ZlAnswer::Yes);
    retype(page->fzoveracgi_path, cgi);
    pressKey(Qt::Key_Tab);
    EXPECT_EQ(page->fzoveracgi_path.text(), cgi + QLatin1Char('/'));
    page->fzovera_check.click();
    EXPECT_TRUE(page->fzovera_check.isChecked());
    retype(page->fzoveracgi_url, QStringLiteral("  http://127.0.0.1/cgi-bin/formdock  "));
    retype(page->fzovera_poll, QStringLiteral("abc"));
    prompt->answer(QStringLiteral("Enable For Everyone"), ZlAnswer::Yes);
    pressKey(Qt::Key_Return);
    EXPECT_EQ(value(QStringLiteral("SELECT \"zovera_path\", \"zoveracgi_path\", \"zoveracgi_url\", \"zovera_enabled\", "
                                   "\"zovera_poll\" FROM \"settings\"")),
              pages + QStringLiteral("/|") + cgi + QStringLiteral("/|http://127.0.0.1/cgi-bin/formdock|1|1"));
    EXPECT_EQ(entries(pages + QStringLiteral("/templates")),
              (QStringList{"ad-hoc.htm", "anyuser.htm", "basic.htm", "guilist.htm", "list.htm", "multipage.htm"}));
    EXPECT_EQ(entries(pages + QStringLiteral("/images")), (QStringList{"pager.gif", "zephlinkwebclient.gif"}));
    EXPECT_TRUE(QFileInfo(cgi + QStringLiteral("/formdock")).isExecutable());
    EXPECT_TRUE(QFileInfo(cgi + QStringLiteral("/formdata")).isExecutable());
    // The web-form list now names every object that takes web forms.
    EXPECT_EQ(readFile(cgi + QStringLiteral("/formdock.usr")), QByteArray("anna\r\nbert\r\nteam\r\n"));
    EXPECT_EQ(auditRows().last(), QStringLiteral("ZovEra/Settings|Modified|"));
    screenshot(MainWindow(), QStringLiteral("edit_zovera"));

    // Pages as the page writer leaves them; an existing program is kept.
    for (const char* key : {"anna", "team"})
        ASSERT_TRUE(
            WebPages::WritePage(pages + QLatin1Char('/'), QLatin1String(key), QStringLiteral("<p>page</p>")));
    writeFile(cgi + QStringLiteral("/formdock"), "local\n");
    QFile::remove(pages + QStringLiteral("/templates/list.htm"));
    page = reopen<edit_zovera>(Page);
    page->fzovera_check.click();
    prompt->answer(QStringLiteral("Disable For Everyone"), ZlAnswer::Yes);
    QTest::mouseClick(&page->apply, Qt::LeftButton);
    EXPECT_EQ(value(QStringLiteral("SELECT \"zovera_run\" FROM \"control\"")), QStringLiteral("0"));
    EXPECT_EQ(entries(pages + QStringLiteral("/anna")), QStringList{"disabled"});
    EXPECT_EQ(entries(pages + QStringLiteral("/team")), (QStringList{"default.htm", "index.htm"}));
    EXPECT_EQ(readFile(cgi + QStringLiteral("/formdock.usr")), QByteArray());
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM \"users\" WHERE \"web_service\" = TRUE")),
              QStringLiteral("0"));

    page = reopen<edit_zovera>(Page);
    page->fzovera_check.click();
    prompt->answer(QStringLiteral("Enable For Everyone"), ZlAnswer::Yes);
    QTest::mouseClick(&page->apply, Qt::LeftButton);
    EXPECT_EQ(entries(pages + QStringLiteral("/anna")), (QStringList{"default.htm", "index.htm"}));
    EXPECT_EQ(readFile(cgi + QStringLiteral("/formdock.usr")), QByteArray("anna\r\nbert\r\nteam\r\n"));
    // Subfolders there already: nothing refreshed, programs kept.
    EXPECT_FALSE(QFileInfo::exists(pages + QStringLiteral("/templates/list.htm")));
    EXPECT_EQ(readFile(cgi + QStringLiteral("/formdock")), QByteArray("local\n"));

    // A folder gone: a warning for it as the page shows, "Enabled" clear.
    QDir(cgi).removeRecursively();
    prompt->answer(QStringLiteral("Warning"), ZlAnswer::OK);
    page = reopen<edit_zovera>(Page);
    EXPECT_EQ(prompt->boxes.last().text, QStringLiteral("The CGI data path does not exist"));
    EXPECT_FALSE(page->fzovera_check.isChecked());
    EXPECT_TRUE(prompt->drained());
}

// A CGI program its group may write (another account may have put its own
// code there) is not installed: the page's box for a failed copy says so,
// with the program rule's line, and the sound one is installed as ever.
TEST_P(WebPage, ACgiProgramItsGroupMayWriteIsNotInstalled)
{
    const QString pages = path(QStringLiteral("www"));
    const QString cgi = path(QStringLiteral("cgi"));
    const QString loose = dbDir() + QStringLiteral("formdata");
    ASSERT_EQ(::chmod(QFile::encodeName(loose).constData(), 0770), 0);
    ASSERT_TRUE(FixtureModes::Folder(pages));
    ASSERT_TRUE(FixtureModes::Folder(cgi));
    edit_zovera* page = open<edit_zovera>(Page);
    ASSERT_NE(page, nullptr);
    retype(page->fzovera_path, pages);
    retype(page->fzoveracgi_path, cgi);
    pressKey(Qt::Key_Tab);
    page->fzovera_check.click();
    ASSERT_TRUE(page->fzovera_check.isChecked());
    prompt->answer(QStringLiteral("Enable For Everyone"), ZlAnswer::Yes);
    prompt->answer(QStringLiteral("Warning"), ZlAnswer::OK);
    QTest::mouseClick(&page->apply, Qt::LeftButton);
    const QString me = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
    const QString line = QStringLiteral("Program is writable by its group - not used: %1 (owner %2, mode 0770; fix: "
                                        "replace %1 from the build (install, or reinstall): another account may have "
                                        "changed it)")
                             .arg(loose, me);
    QStringList warnings;
    for (const auto& box : std::as_const(prompt->boxes))
        if (box.title == QLatin1String("Warning"))
            warnings << box.text;
    EXPECT_EQ(warnings, QStringList{QStringLiteral("Unable to copy formdata to web server cgi directory\n\n") + line});
    EXPECT_FALSE(QFileInfo::exists(cgi + QStringLiteral("/formdata")));
    EXPECT_TRUE(QFileInfo(cgi + QStringLiteral("/formdock")).isExecutable());
    EXPECT_TRUE(prompt->drained());
}

TEST_P(WebPage, TheFocusGoesBackToAFolderBoxAfterItsQuestion)
{
    edit_zovera* page = open<edit_zovera>(Page);
    ASSERT_NE(page, nullptr);
    const struct {
        QLineEdit* box;
        const char* folder;
        ZlAnswer answer;
        bool made;
    } cases[] = {
        {&page->fzovera_path, "www-no", ZlAnswer::No, false},
        {&page->fzoveracgi_path, "cgi-no", ZlAnswer::No, false},
        {&page->fzovera_path, "www-yes", ZlAnswer::Yes, true},
        {&page->fzoveracgi_path, "cgi-yes", ZlAnswer::Yes, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        prompt->answer(QStringLiteral("Invalid Directory"), c.answer);
        retype(*c.box, path(QLatin1String(c.folder)));
        pressKey(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), c.box);
        EXPECT_EQ(QFileInfo(path(QLatin1String(c.folder))).isDir(), c.made);
        // Leaving it for a folder that is there asks nothing more.
        retype(*c.box, dbDir());
        pressKey(Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), c.box);
    }
    EXPECT_TRUE(prompt->drained());
}

ZL_DB_ENGINES(WebPage);

}  // namespace
