// A group's list page from the page editor to a queued message, on both
// engines: the page written on the build's list template is served by
// lighttpd, its entries (keys and full names holding quotes and angle
// brackets, the group mark before or after as the templates say) reach the
// browser escaped and come back as the keys they are; the real formdock
// takes a post to a listed member, which the real zlgweb queues for that
// member, and refuses one the web-form list does not name. A member's own
// page carries its whole key to the post.
#include "admin/WebRoadFixture.h"

#include "admin/messages/eweb_form.h"
#include "shared/db/mdlDatabaseTemplates.h"

namespace {

using zladmin::eweb_form;

class GroupPageRoad : public WebRoadFixture {
protected:
    void SetUp() override
    {
        WebRoadFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(web.makeFolder(QStringLiteral("templates")));
        for (const QString& name : {QStringLiteral("list.htm"), QStringLiteral("basic.htm")})
            ASSERT_TRUE(QFile::copy(binDir() + QLatin1Char('/') + name, pages + QStringLiteral("templates/") + name));
        ASSERT_TRUE(QFile::copy(program(QStringLiteral("formdock")), cgi + QStringLiteral("formdock")));
        webSettings();
        user(QStringLiteral("night"), 'g', QStringLiteral("Night shift"));
        user(Neil, 'r', QStringLiteral("Neil \"Nite\" <O>"));
        user(QStringLiteral("crew"), 'g', QStringLiteral("Crew <B>"));
        user(QStringLiteral("guest"), 'r', QStringLiteral("Guest"));
        rawExec(QStringLiteral("UPDATE \"users\" SET \"web_service\" = TRUE, \"template\" = 'list.htm' "
                               "WHERE \"user\" <> 'guest'"));
        for (const QString& member : {Neil, QStringLiteral("crew"), QStringLiteral("guest")})
            bound(QStringLiteral("INSERT INTO \"groups\" (\"group\", \"user\") VALUES ('night', ?)"), {member});
    }
    eweb_form* openEditor(const QString& node = QStringLiteral("Groups\\night\\WebPage"))
    {
        open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
        auto* page = open<eweb_form>(node);
        QCoreApplication::processEvents();  // the activation
        return page;
    }
    static void tick(QCheckBox& box)
    {
        QTest::mouseClick(&box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box.height() / 2));
    }

    const QString Neil = QStringLiteral("o\"<neil");
};

TEST_P(GroupPageRoad, ServedListPostsToItsListedMembers)
{
    start();
    const struct {
        const char* labelAfter;  // the web interface template's settings
        QStringList entries;
    } cases[] = {
        {"",
         {"<OPTION VALUE=\"crew\">(G)Crew &lt;B&gt;", "<OPTION VALUE=\"guest\">Guest",
          "<OPTION VALUE=\"o&quot;&lt;neil\">Neil &quot;Nite&quot; &lt;O&gt; "}},
        {"GroupLabelAfter = True",
         {"<OPTION VALUE=\"crew\">Crew &lt;B&gt;(G)", "<OPTION VALUE=\"guest\">Guest",
          "<OPTION VALUE=\"o&quot;&lt;neil\">Neil &quot;Nite&quot; &lt;O&gt; "}},
    };
    QByteArray served;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.labelAfter);
        mdlDatabase::SaveTemplate(10, QStringLiteral("zovera"), QLatin1String(c.labelAfter), QString(), QString(),
                                  *mdlZLAdmin::AdminDb);
        eweb_form* page = openEditor();
        ASSERT_NE(page, nullptr);
        if (!page->fgroup_list.isChecked()) {
            tick(page->fgroup_list);
            tick(page->fGLFullNames);
        }
        page->template_.setText(QStringLiteral("list.htm"));
        typeAndLeave(page->Text[0], QStringLiteral("Night list ") + QLatin1String(c.labelAfter));
        ASSERT_TRUE(page->Command1.isEnabled());
        QTest::mouseClick(&page->Command1, Qt::LeftButton);

        const LighttpdPeer::Reply r = web.get(QStringLiteral("/night/"));
        ASSERT_EQ(r.status, 200) << r.header.constData() << web.errors().constData();
        EXPECT_EQ(optionLines(r.body), c.entries) << r.body.constData();
        served = r.body;
    }
    EXPECT_EQ(formAction(served), action());
    // Members that take web forms are on the web-form list; guest is not.
    EXPECT_EQ(listedKeys(), (QStringList{QStringLiteral("crew"), QStringLiteral("night"), Neil}));

    // Each entry's value as the browser decodes it, posted to the page's target.
    const auto valueOf = [&](const char* key) {
        for (const QString& line : optionLines(served)) {
            const QString value = htmlDecoded(line.section(QLatin1Char('"'), 1, 1));
            if (value.startsWith(QLatin1String(key)))
                return value;
        }
        return QString();
    };
    startZlgweb();
    LighttpdPeer::Reply posted = postForm(formAction(served), valueOf("guest"), QStringLiteral("desk"),
                                          QStringLiteral("not for guests"));
    EXPECT_TRUE(posted.body.contains("MESSAGE NOT ACCEPTED!")) << posted.body.constData();
    EXPECT_TRUE(formFiles().isEmpty());
    ASSERT_EQ(valueOf("o"), Neil);
    posted = postForm(formAction(served), valueOf("o"), QStringLiteral("desk \"7\""), QStringLiteral("call <me> & go"));
    EXPECT_TRUE(posted.body.contains("MESSAGE ACCEPTED!")) << posted.body.constData() << web.errors().constData();
    ASSERT_TRUE(waitFor([&] { return formFiles().isEmpty() && !queuedMessages().isEmpty(); }, 30000))
        << zlgwebLog().constData();
    EXPECT_EQ(queuedMessages(), QStringList{Neil + QStringLiteral("|desk \"7\"|call <me> & go\r\n")});
    EXPECT_TRUE(prompt->drained());
}

// A member's own page names its key in the title and in the form's hidden
// recipient field: the browser must read back the whole key, not the part
// before its quote (which would post to another recipient, or to none), and
// a key beyond ASCII must match its line of the web-form list as posted in
// the page's encoding.
TEST_P(GroupPageRoad, RecipientPagesPostTheirOwnKeys)
{
    const QString zoe = QString::fromUtf8("zo\xc3\xab");
    user(zoe, 'r', QStringLiteral("Zoe"));
    bound(QStringLiteral("UPDATE \"users\" SET \"web_service\" = TRUE WHERE \"user\" = ?"), {zoe});
    start();
    const struct {
        QString key;
        QByteArray title;
    } cases[] = {
        {Neil, "<title>Send a message to o&quot;&lt;neil</title>"},
        {zoe, "<title>Send a message to zo\xc3\xab</title>"},
    };
    QStringList queued;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.constData());
        eweb_form* page = openEditor(QStringLiteral("Recipients\\") + c.key + QStringLiteral("\\WebPage"));
        ASSERT_NE(page, nullptr);
        page->template_.setText(QStringLiteral("basic.htm"));
        typeAndLeave(page->Text[0], QStringLiteral("Own page"));
        QTest::mouseClick(&page->Command1, Qt::LeftButton);
        const LighttpdPeer::Reply served =
            web.get(QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(c.key)) + QLatin1Char('/'));
        ASSERT_EQ(served.status, 200) << web.errors().constData();
        EXPECT_TRUE(served.body.contains(c.title)) << served.body.constData();
        const auto hidden = QRegularExpression(QStringLiteral("name=\"USER\" value=\"([^\"]*)\""))
                                .match(QString::fromUtf8(served.body));
        ASSERT_TRUE(hidden.hasMatch()) << served.body.constData();
        EXPECT_EQ(htmlDecoded(hidden.captured(1)), c.key);
        const LighttpdPeer::Reply posted = postForm(formAction(served.body), htmlDecoded(hidden.captured(1)),
                                                    QStringLiteral("desk"), QStringLiteral("hi ") + c.key);
        EXPECT_TRUE(posted.body.contains("MESSAGE ACCEPTED!")) << posted.body.constData();
        queued << c.key + QStringLiteral("|desk|hi ") + c.key + QStringLiteral("\r\n");
    }
    startZlgweb();
    ASSERT_TRUE(waitFor([&] { return formFiles().isEmpty() && queuedMessages().size() >= queued.size(); }, 30000))
        << zlgwebLog().constData();
    EXPECT_EQ(queuedMessages(), queued);
    EXPECT_TRUE(prompt->drained());
}

ZL_DB_ENGINES(GroupPageRoad);

}  // namespace
