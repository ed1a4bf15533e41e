// The web page editor reached through the tree's "WebPage" nodes on both
// engines: what Apply stores and writes for a recipient and a group, the
// cuts and flag rules, the boxes that close the page, and leaving with
// changes.
#include "admin/PanelFixture.h"

#include "admin/messages/eweb_form.h"
#include "support/FixtureModes.h"

#include <QApplication>

namespace {

using zladmin::eweb_form;

// Gives the tests a web folder with two templates, one recipient and two groups. They open the
// editor by its tree path, press Command1 to apply, and compare both the "users" row and the page
// files below that folder.
class WebPageEditor : public PanelFixture {
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The closing slash matters: file names are made by appending straight to this string.
        web = path(QStringLiteral("web/"));
        FixtureModes::Folder(web + QStringLiteral("templates"));
        // The lines end in a bare \n here and the template ends without one, so the written page
        // shows what the writer does to line ends.
        writeFile(web + QStringLiteral("templates/basic.htm"),
                  "<h1>~~~user~~~</h1>\n<p>~~~text1~~~ ~~~image2~~~</p>\n<form action=\"~~~action~~~\">~~~list~~~</form>");
        writeFile(web + QStringLiteral("templates/list.htm"), "<select>\r\n~~~list~~~\r\n</select>");
        bound(QStringLiteral("UPDATE \"settings\" SET \"zovera_enabled\" = TRUE, \"zovera_path\" = ?, "
                             "\"zoveracgi_url\" = ?"),
              {web, QStringLiteral("http://h/cgi-bin/formdock")});
        // The angle brackets here and the quotes in "Crew" are there for the list page, which has
        // to escape them.
        user(QStringLiteral("ann"), 'r', QStringLiteral("Ann <Lee>"));
        user(QStringLiteral("night"), 'g', QStringLiteral("Night"));
        user(QStringLiteral("crew"), 'g', QStringLiteral("Crew \"A\""));
        // There is no WHERE, so it must follow the three inserts to reach all of them.
        rawExec(QStringLiteral("UPDATE \"users\" SET \"web_service\" = TRUE, \"template\" = 'basic.htm'"));
        // "night" holds a recipient and another group, so its list page has both kinds of entry.
        bound(QStringLiteral("INSERT INTO \"groups\" (\"group\", \"user\") VALUES (?, ?), (?, ?)"),
              {QStringLiteral("night"), QStringLiteral("ann"), QStringLiteral("night"), QStringLiteral("crew")});
    }
    QString column(const QString& key, const char* name)
    {
        QSqlQuery q(raw());
        q.prepare(QStringLiteral("SELECT \"") + QLatin1String(name) + QStringLiteral("\" FROM \"users\" WHERE \"user\" = ?"));
        q.addBindValue(key);
        q.exec();
        return q.next() ? q.value(0).toString() : QStringLiteral("<none>");
    }
    // A missing row reads as false here, so a false result alone does not prove that the row
    // exists.
    bool flag(const QString& key, const char* name)
    {
        QSqlQuery q(raw());
        q.prepare(QStringLiteral("SELECT \"") + QLatin1String(name) + QStringLiteral("\" FROM \"users\" WHERE \"user\" = ?"));
        q.addBindValue(key);
        q.exec();
        return q.next() && q.value(0).toBool();
    }
    // The activation checks run inside processEvents, so an answer to a refusal box must be queued
    // before this call.
    eweb_form* openEditor(const QString& path)
    {
        auto* page = open<eweb_form>(path);
        QCoreApplication::processEvents();  // the activation
        return page;
    }
    QString web;
};

TEST_P(WebPageEditor, RecipientPageStoredAndWritten)
{
    start();
    eweb_form* page = openEditor(QStringLiteral("Recipients\\ann\\WebPage"));
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->fgroup_list.isVisible());
    EXPECT_FALSE(page->Command1.isEnabled());
    // The two templates written by SetUp.
    EXPECT_EQ(page->template_.ListCount(), 2);
    // Typing a template name is no change; the texts are, cut to 80.
    page->template_.setFocus();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
    EXPECT_FALSE(page->Command1.isEnabled());
    // Puts the real template name back, as Apply uses whatever stands in this box.
    page->template_.setText(QStringLiteral("basic.htm"));
    typeAndLeave(page->Text[0], QString(100, QLatin1Char('w')));
    EXPECT_EQ(page->Text[0].text().size(), 80);
    typeAndLeave(page->Text[0], QStringLiteral("Page ann"));
    // The boxes count from 0 and the columns and placeholders from 1: image[1] fills "image2" and
    // ~~~image2~~~. The row keeps the bare name; the page gets "../images/" in front of it.
    typeAndLeave(page->image[1], QStringLiteral("pic.png"));
    ASSERT_TRUE(page->Command1.isEnabled());
    QTest::mouseClick(&page->Command1, Qt::LeftButton);
    EXPECT_EQ(column(QStringLiteral("ann"), "text1"), QStringLiteral("Page ann"));
    // Compared with the template, the bare \n have become \r\n, the form tag has gained its
    // accept-charset, and an empty line ends the page. ~~~list~~~ stays as it is, since a
    // recipient has no list to put there.
    EXPECT_EQ(readFile(web + QStringLiteral("ann/default.htm")),
              "<h1>ann</h1>\r\n<p>Page ann ../images/pic.png</p>\r\n"
              "<form accept-charset=\"UTF-8\" action=\"http://h/cgi-bin/formdock\">"
              "~~~list~~~</form>\r\n\r\n");
    EXPECT_EQ(readFile(web + QStringLiteral("ann/index.htm")), readFile(web + QStringLiteral("ann/default.htm")));
    EXPECT_TRUE(auditRows().contains(QStringLiteral("Recipient:ann/WebPage|Modified|")));
    EXPECT_FALSE(page->Command1.isEnabled());
    EXPECT_FALSE(mdlZLAdmin::PanelChanged);

    // A custom page: stored, no page file touched.
    QFile::remove(web + QStringLiteral("ann/default.htm"));
    // The point near the left edge hits the tick box itself; the middle of a wide check box can
    // lie beyond its label, where a click does nothing.
    QTest::mouseClick(&page->custom, Qt::LeftButton, Qt::NoModifier, QPoint(6, page->custom.height() / 2));
    ASSERT_TRUE(page->Command1.isEnabled());
    QTest::mouseClick(&page->Command1, Qt::LeftButton);
    EXPECT_TRUE(flag(QStringLiteral("ann"), "custom"));
    EXPECT_FALSE(QFile::exists(web + QStringLiteral("ann/default.htm")));

    // A template that is gone: the row is stored, the box says so.
    page->custom.setChecked(false);
    page->template_.setText(QStringLiteral("gone.htm"));
    typeAndLeave(page->Text[2], QStringLiteral("t3"));
    prompt->answer(QStringLiteral("Unable to Update"), ZlAnswer::OK);
    QTest::mouseClick(&page->Command1, Qt::LeftButton);
    ASSERT_FALSE(prompt->boxes.isEmpty());
    EXPECT_EQ(prompt->boxes.last().text, QStringLiteral("Unable to open template file."));
    EXPECT_EQ(column(QStringLiteral("ann"), "template"), QStringLiteral("gone.htm"));
    screenshot(page, QStringLiteral("eweb_form"));
    EXPECT_TRUE(prompt->drained());
}

// The 80-character cut of a box keeps whole characters: half an emoji, a
// lone regional indicator or a letter without its mark would be stored and
// written to the page as a broken character.
TEST_P(WebPageEditor, TheCutOfABoxKeepsWholeCharactersInTheRowAndThePage)
{
    start();
    eweb_form* page = openEditor(QStringLiteral("Recipients\\ann\\WebPage"));
    ASSERT_NE(page, nullptr);
    const QString w79(79, QLatin1Char('w'));
    struct Case {
        QLineEdit* box;
        QString typed, kept;
    };
    // The limit counts code points, and a character that does not fit whole is dropped. With 79
    // letters the emoji is number 80 and stays, though it takes two QChars, and the "x" goes. The
    // flag and the "e" with its accent are two code points each and would reach 81, so 79 remain.
    // The joined pair is three code points after 78 letters, also 81, so 78 remain.
    const Case cases[] = {
        {&page->Text[0], w79 + QString::fromUtf8("\xf0\x9f\x94\xa5x"), w79 + QString::fromUtf8("\xf0\x9f\x94\xa5")},
        {&page->Text[0], w79 + QString::fromUtf8("\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa"), w79},
        {&page->Text[0], w79 + QString::fromUtf8("e\xcc\x81"), w79},
        {&page->image[1], w79.left(78) + QString::fromUtf8("\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9"),
         w79.left(78)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Typed in one go, as an input method commits it.
        c.box->setFocus();
        c.box->clear();
        QKeyEvent commit(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, c.typed);
        QApplication::sendEvent(c.box, &commit);
        // The box accepts the long text as typed; the cut comes only when the Tab below leaves it.
        ASSERT_EQ(c.box->text(), c.typed);
        QTest::keyClick(c.box, Qt::Key_Tab);
        EXPECT_EQ(c.box->text(), c.kept);
        ASSERT_TRUE(page->Command1.isEnabled());
        QTest::mouseClick(&page->Command1, Qt::LeftButton);
        const bool image = c.box == &page->image[1];
        EXPECT_EQ(column(QStringLiteral("ann"), image ? "image2" : "text1"), c.kept);
        // The prefix ties the text to its place in basic.htm: text1 follows "<p>" directly, and
        // the image name follows its folder.
        EXPECT_TRUE(readFile(web + QStringLiteral("ann/default.htm"))
                        .contains(((image ? "../images/" : "<p>") + c.kept).toUtf8()));
    }
    EXPECT_TRUE(prompt->drained());
}

TEST_P(WebPageEditor, GroupListPageAndFlagRules)
{
    start();
    eweb_form* page = openEditor(QStringLiteral("Groups\\night\\WebPage"));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->fgroup_list.isVisible());
    EXPECT_FALSE(page->fGLFullNames.isEnabled());
    // "Full Names" without "Group List" is stored false.
    page->fGLFullNames.setChecked(true);
    page->template_.setText(QStringLiteral("list.htm"));
    typeAndLeave(page->Text[1], QStringLiteral("t2"));
    QTest::mouseClick(&page->Command1, Qt::LeftButton);
    EXPECT_FALSE(flag(QStringLiteral("night"), "glfullnames"));
    // Without "Group List" the placeholder is left in the page, even for a group whose template
    // has one.
    EXPECT_EQ(readFile(web + QStringLiteral("night/default.htm")), "<select>\r\n~~~list~~~\r\n</select>\r\n\r\n");

    // With the list and full names: the page comes from the list writer.
    QTest::mouseClick(&page->fgroup_list, Qt::LeftButton, Qt::NoModifier, QPoint(6, page->fgroup_list.height() / 2));
    EXPECT_TRUE(page->fGLFullNames.isEnabled());
    QTest::mouseClick(&page->Command1, Qt::LeftButton);
    // An entry has the user key as its value and the escaped full name as its label; the nested
    // group is marked "(G)" and has a blank at the end of its line. This page ends in one line
    // break, where the ordinary writer above ends in two.
    EXPECT_EQ(readFile(web + QStringLiteral("night/default.htm")),
              "<select>\r\n<OPTION VALUE=\"ann\">Ann &lt;Lee&gt;\r\n<OPTION VALUE=\"crew\">(G)Crew &quot;A&quot; \r\n"
              "</select>\r\n");
    EXPECT_TRUE(auditRows().contains(QStringLiteral("Group:night/WebPage|Modified|")));

    // Leaving with a change and No: nothing stored.
    typeAndLeave(page->Text[1], QStringLiteral("never"));
    prompt->answer(QStringLiteral("Changes Not Saved"), ZlAnswer::No);
    form->ShowPanel(mdlZLAdmin::about_form_name);
    EXPECT_EQ(column(QStringLiteral("night"), "text2"), QStringLiteral("t2"));
    EXPECT_TRUE(prompt->drained());
}

// The cases form a chain and must keep their order: each starts from what the one before left and
// repairs only what it needs. In the last one the templates are still gone, yet the box reports
// the deleted recipient, so that check comes before the one for templates.
TEST_P(WebPageEditor, ActivationRefusals)
{
    start();
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* title;
        const char* text;
        const char* panel;
    };
    const QList<Case> cases = {
        {"web interface off", [&] { rawExec(QStringLiteral("UPDATE \"settings\" SET \"zovera_enabled\" = FALSE")); },
         "Web Not Enabled", "The ZovEra interface is not enabled", "about_form"},
        {"service off",
         [&] {
             rawExec(QStringLiteral("UPDATE \"settings\" SET \"zovera_enabled\" = TRUE"));
             rawExec(QStringLiteral("UPDATE \"users\" SET \"web_service\" = FALSE WHERE \"user\" = 'ann'"));
         },
         "Web Not Enabled", "The web service is not enabled for this recipient", "about_form"},
        {"no templates",
         [&] {
             rawExec(QStringLiteral("UPDATE \"users\" SET \"web_service\" = TRUE"));
             QFile::remove(web + QStringLiteral("templates/basic.htm"));
             QFile::remove(web + QStringLiteral("templates/list.htm"));
         },
         "Templates Not Found", "No template files were found. Please check your settings", "edit_user"},
        {"deleted", [&] { rawExec(QStringLiteral("DELETE FROM \"users\" WHERE \"user\" = 'ann'")); },
         "Recipient Deleted", "This recipient has been deleted", "about_form"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        // The same path is opened in each round, so each begins on the about page with no last
        // node remembered.
        form->ShowPanel(mdlZLAdmin::about_form_name);
        mdlZLAdmin::LastNodePath.clear();
        prompt->answer(QLatin1String(c.title), ZlAnswer::OK);
        openEditor(QStringLiteral("Recipients\\ann\\WebPage"));
        QCoreApplication::processEvents();
        EXPECT_EQ(prompt->boxes.last().text, QLatin1String(c.text));
        EXPECT_EQ(mdlZLAdmin::CurrentPanelName, QLatin1String(c.panel));
    }
    // The refusal for a deleted recipient also leaves no node for her in the tree.
    EXPECT_EQ(NodeAt(*form, QStringLiteral("Zephlink\\Recipients\\ann")), nullptr);
    EXPECT_TRUE(prompt->drained());
}

ZL_DB_ENGINES(WebPageEditor);

}  // namespace
