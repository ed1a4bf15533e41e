// The web interface's settings page on the road to a queued message, on
// both engines: what Apply installs is what lighttpd then serves (the
// build's templates and pictures, the real formdock run as the server's
// CGI), a page written on an installed template posts through formdock to
// the real zlgweb; Disable For Everyone takes the page off the server and
// formdock refuses, zlgweb ends; Enable For Everyone brings the same page
// back, formdock accepts again and the interface, started from the tree,
// queues the post.
#include "admin/WebRoadFixture.h"

#include "admin/interfaces/edit_zovera.h"
#include "admin/messages/eweb_form.h"

namespace {

using zladmin::edit_zovera;
using zladmin::eweb_form;

const QString Settings = QStringLiteral("Interfaces\\ZovEra\\Settings");

class WebRoad : public WebRoadFixture {
protected:
    void SetUp() override
    {
        WebRoadFixture::SetUp();
        if (HasFatalFailure())
            return;
        for (const char* key : {"anna", "bert"})
            user(QLatin1String(key), 'r');
        user(QStringLiteral("team"), 'g');
        // Installed as a package leaves them in the program folder.
        for (const char* f : InstalledFiles)
            ASSERT_TRUE(QFile::copy(binDir() + QLatin1Char('/') + QLatin1String(f), progDir() + QLatin1String(f))) << f;
        installProgram("formdock");
        installProgram("formdata");
    }
    template <class P>
    P* reopen(const QString& path)
    {
        open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
        P* page = open<P>(path);
        QCoreApplication::processEvents();  // an activation
        return page;
    }
    // The settings page's Enabled box switched and applied, "For Everyone" Yes.
    void switchForEveryone(bool enable)
    {
        edit_zovera* page = reopen<edit_zovera>(Settings);
        ASSERT_NE(page, nullptr);
        ASSERT_NE(page->fzovera_check.isChecked(), enable);
        page->fzovera_check.click();
        prompt->answer(enable ? QStringLiteral("Enable For Everyone") : QStringLiteral("Disable For Everyone"),
                       ZlAnswer::Yes);
        QTest::mouseClick(&page->apply, Qt::LeftButton);
    }
    LighttpdPeer::Reply post(const QString& target, const QString& text)
    {
        return postForm(target, QStringLiteral("anna"), QStringLiteral("desk"), text);
    }

    static constexpr const char* InstalledFiles[] = {"basic.htm", "anyuser.htm", "ad-hoc.htm", "multipage.htm",
                                                     "list.htm",  "guilist.htm", "pager.gif",  "zephlinkwebclient.gif"};
};

TEST_P(WebRoad, InstalledFormsSetAsideAndBroughtBack)
{
    start();
    edit_zovera* page = reopen<edit_zovera>(Settings);
    ASSERT_NE(page, nullptr);
    retype(page->fzovera_path, web.root());
    pressKey(Qt::Key_Tab);
    retype(page->fzoveracgi_path, cgi);
    pressKey(Qt::Key_Tab);
    retype(page->fzoveracgi_url, action());
    retype(page->fzovera_poll, QStringLiteral("1"));
    page->fzovera_check.click();
    ASSERT_TRUE(page->fzovera_check.isChecked());
    prompt->answer(QStringLiteral("Enable For Everyone"), ZlAnswer::Yes);
    QTest::mouseClick(&page->apply, Qt::LeftButton);

    // What Apply installed, as the web server hands it out.
    for (const char* f : InstalledFiles) {
        const QString name = QLatin1String(f);
        const LighttpdPeer::Reply r =
            web.get((name.endsWith(QLatin1String(".gif")) ? QStringLiteral("/images/") : QStringLiteral("/templates/")) +
                    name);
        EXPECT_EQ(r.status, 200) << f;
        EXPECT_EQ(r.body, readFile(binDir() + QLatin1Char('/') + name)) << f;
    }
    EXPECT_EQ(readFile(cgi + QStringLiteral("formdock")), readFile(program(QStringLiteral("formdock"))));
    EXPECT_EQ(listedKeys(), (QStringList{QStringLiteral("anna"), QStringLiteral("bert"), QStringLiteral("team")}));

    // anna's page on the installed template, served and posted through.
    eweb_form* editor = reopen<eweb_form>(QStringLiteral("Recipients\\anna\\WebPage"));
    ASSERT_NE(editor, nullptr);
    editor->template_.setText(QStringLiteral("basic.htm"));
    typeAndLeave(editor->Text[0], QStringLiteral("Page of anna"));
    QTest::mouseClick(&editor->Command1, Qt::LeftButton);
    const LighttpdPeer::Reply served = web.get(QStringLiteral("/anna/"));
    ASSERT_EQ(served.status, 200) << web.errors().constData();
    ASSERT_TRUE(served.body.contains("Page of anna")) << served.body.constData();
    const QString target = formAction(served.body);
    EXPECT_EQ(target, action());
    startZlgweb();
    LighttpdPeer::Reply posted = post(target, QStringLiteral("first"));
    EXPECT_TRUE(posted.body.contains("MESSAGE ACCEPTED!")) << posted.body.constData() << web.errors().constData();
    ASSERT_TRUE(waitFor([&] { return formFiles().isEmpty() && queuedMessages().size() == 1; }, 30000))
        << zlgwebLog().constData();

    // Disabled for everyone: the page is off the server, the list empty,
    // formdock refuses, the interface's run flag ends zlgweb.
    switchForEveryone(false);
    EXPECT_NE(web.get(QStringLiteral("/anna/")).status, 200);
    EXPECT_EQ(web.get(QStringLiteral("/anna/default.htm")).status, 404);
    EXPECT_EQ(listedKeys(), QStringList());
    posted = post(target, QStringLiteral("while off"));
    EXPECT_TRUE(posted.body.contains("MESSAGE NOT ACCEPTED!")) << posted.body.constData();
    EXPECT_TRUE(formFiles().isEmpty());
    EXPECT_TRUE(zlgweb.waitForFinished(30000)) << zlgwebLog().constData();

    // Enabled again: the same page, the list, formdock takes the post; once
    // the interface is started from the tree, zlgweb queues it.
    switchForEveryone(true);
    const LighttpdPeer::Reply back = web.get(QStringLiteral("/anna/"));
    EXPECT_EQ(back.status, 200);
    EXPECT_EQ(back.body, served.body);
    EXPECT_EQ(listedKeys(), (QStringList{QStringLiteral("anna"), QStringLiteral("bert"), QStringLiteral("team")}));
    posted = post(target, QStringLiteral("again"));
    EXPECT_TRUE(posted.body.contains("MESSAGE ACCEPTED!")) << posted.body.constData();
    EXPECT_EQ(formFiles().size(), 1);
    mdlZLAdmin::PathHead = QStringLiteral("ZovEra");
    prompt->menuPick(QStringLiteral("zovera_start"));
    form->menus.Popup(QStringLiteral("zovera_popup"), QPoint());
    startZlgweb();
    ASSERT_TRUE(waitFor([&] { return formFiles().isEmpty() && queuedMessages().size() == 2; }, 30000))
        << zlgwebLog().constData();
    EXPECT_EQ(queuedMessages(), (QStringList{QStringLiteral("anna|desk|first\r\n"), QStringLiteral("anna|desk|again\r\n")}));
    EXPECT_TRUE(prompt->drained());
}

ZL_DB_ENGINES(WebRoad);

}  // namespace
