// The recipients' and groups' pages: how a template's markers and the member
// list expand, which groups get a page, what the two page files hold, and
// that no key or template name reaches a file outside the page's folder.
#include "support/CapturedStderr.h"
#include "support/DbTest.h"
#include "support/FixtureModes.h"
#include "support/SchemaDb.h"

#include "database/DatabaseCreation.h"
#include "shared/db/mdlDatabase.h"
#include "shared/db/mdlDatabaseTemplates.h"
#include "shared/text/Cp1252.h"
#include "shared/webpages/WebPages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using WebPages::ExpandFields;

// Covers one expansion pass: field markers match in any case, and the list marker behaves
// differently for an unset list, an empty list and a filled one.
TEST(PageExpansion, MarkersAndListAsTheFormatSays)
{
    WebPages::PageFields f;
    f.key = QStringLiteral("night");
    f.action = QStringLiteral("http://h/cgi-bin/formdock");
    // The array counts from 0 and the markers from 1: texts[0] fills text1 and texts[9] fills
    // text10.
    for (int i = 0; i < 10; ++i)
        f.texts[i] = QStringLiteral("T%1").arg(i + 1);
    f.images[0] = QStringLiteral("logo.png");
    const QStringList two{QStringLiteral("<OPTION VALUE=\"ab\">ab"), QStringLiteral("<OPTION VALUE=\"abc\">abc")};
    // A filled list joins its entries with CR LF and adds a blank after the last. An empty list on
    // its own line turns the line break and the marker into one blank; inline, the marker stays.
    // An image without a name still gets its folder, so image3 becomes "../images/".
    const struct {
        const char* name;
        QString tpl;
        QStringList entries;
        QString page;
    } cases[] = {
        {"no marker", QStringLiteral("<p>plain</p>"), two, QStringLiteral("<p>plain</p>")},
        {"fields in any case", QStringLiteral("~~~USER~~~|~~~Action~~~|~~~text1~~~|~~~TEXT10~~~|~~~image1~~~|~~~image3~~~"),
         {}, QStringLiteral("night|http://h/cgi-bin/formdock|T1|T10|../images/logo.png|../images/")},
        {"empty list on its own line", QStringLiteral("<select>\r\n~~~list~~~\r\n</select>"), {},
         QStringLiteral("<select> \r\n</select>")},
        {"empty list inline stays", QStringLiteral("<select>~~~list~~~</select>"), {},
         QStringLiteral("<select>~~~list~~~</select>")},
        {"list one a line", QStringLiteral("<select>\r\n~~~List~~~\r\n</select>"), two,
         QStringLiteral("<select>\r\n<OPTION VALUE=\"ab\">ab\r\n<OPTION VALUE=\"abc\">abc \r\n</select>")},
        {"list twice", QStringLiteral("a\r\n~~~list~~~|b\r\n~~~list~~~"), two,
         QStringLiteral("a\r\n<OPTION VALUE=\"ab\">ab\r\n<OPTION VALUE=\"abc\">abc |b\r\n<OPTION VALUE=\"ab\">ab\r\n"
                        "<OPTION VALUE=\"abc\">abc ")},
    };
    for (const auto& c : cases) {
        // Assigning an empty QStringList still leaves the optional set: that means a list without
        // entries, not a page without a list.
        f.list = c.entries;
        EXPECT_EQ(ExpandFields(c.tpl, f), c.page) << c.name;
    }
    // A page without a member list keeps its list marker.
    f.list.reset();
    // With the optional unset, the line break before the marker stays too, unlike with an empty
    // list.
    EXPECT_EQ(ExpandFields(QStringLiteral("a\r\n~~~list~~~"), f), QStringLiteral("a\r\n~~~list~~~"));

    // A key is text, wherever it stands; a text may be the operator's markup.
    f.key = QStringLiteral("o\"<&neil");
    f.texts[0] = QStringLiteral("<b>T1</b>");
    // The key goes into an attribute value here, so its quote, < and & are written as entities.
    // text1 keeps its tags because texts are inserted unchanged.
    EXPECT_EQ(ExpandFields(QStringLiteral("<input value=\"~~~user~~~\">~~~text1~~~"), f),
              QStringLiteral("<input value=\"o&quot;&lt;&amp;neil\"><b>T1</b>"));
}

TEST(PageExpansion, ValuesAreDataAndNeverExpandAgain)
{
    // Each text names the next four times: expanded again and again, the
    // page would hold 4^9 markers; read as data, every text stands as typed.
    WebPages::PageFields f;
    QString tpl;
    for (int i = 0; i < 10; ++i) {
        // texts[0] holds ~~~TEXT2~~~ four times, texts[1] holds ~~~TEXT3~~~ four times, and so on.
        // Nine rounds of re-expansion would give 4^9 = 262,144 markers. The last text names
        // TEXT11, which is no field.
        f.texts[i] = QStringLiteral("~~~TEXT%1~~~").arg(i + 2).repeated(4);
        tpl += QStringLiteral("~~~text%1~~~|").arg(i + 1);
    }
    f.key = QStringLiteral("~~~text2~~~");
    f.action = QStringLiteral("~~~user~~~");
    f.images[0] = QStringLiteral("~~~image2~~~");
    f.list = QStringList{QStringLiteral("<OPTION VALUE=\"a\">~~~list~~~")};
    QString page;
    // The expected page is just the raw values, each followed by its bar: one pass, with nothing
    // inside a value replaced.
    for (int i = 0; i < 10; ++i)
        page += f.texts[i] + QLatin1Char('|');
    EXPECT_EQ(ExpandFields(tpl, f), page);
    // The same rule for the other fields: the action keeps ~~~user~~~, the image keeps
    // ~~~image2~~~ behind its folder, and a list entry keeps ~~~list~~~. The blank at the end is
    // the one that follows the last entry.
    EXPECT_EQ(ExpandFields(QStringLiteral("~~~user~~~ ~~~action~~~ ~~~image1~~~ ~~~list~~~"), f),
              QStringLiteral("~~~text2~~~ ~~~user~~~ ../images/~~~image2~~~ <OPTION VALUE=\"a\">~~~list~~~ "));
    // Markers that overlap or are cut: the first whole one counts.
    EXPECT_EQ(ExpandFields(QStringLiteral("~~~~text10~~~~ ~~~text11~~~ ~~~text"), f),
              QStringLiteral("~") + f.texts[9] + QStringLiteral("~ ~~~text11~~~ ~~~text"));
}

// Follows the size bound through three places: ExpandFields stops growing the text, PageTooLarge
// judges it, and WritePage refuses it.
TEST(PageExpansion, APageStopsAtItsBound)
{
    // 2,000 markers of 1 KB each, or one value of 3 MB: the expansion stops
    // just past the bound, and the page is refused.
    WebPages::PageFields f;
    f.texts[0] = QString(1024, QLatin1Char('x'));
    f.texts[1] = QString(3 * WebPages::MaxPageBytes, QLatin1Char('y'));
    const QString page = ExpandFields(QStringLiteral("~~~text1~~~").repeated(2000), f);
    // One character past the bound is enough for PageTooLarge to recognise the page, so expansion
    // can stop there however many markers remain.
    EXPECT_EQ(page.size(), WebPages::MaxPageBytes + 1);
    // The bound also cuts inside a single value; checking only between markers would let text2
    // through at three times the bound.
    EXPECT_EQ(ExpandFields(QStringLiteral("a~~~text2~~~b"), f).size(), WebPages::MaxPageBytes + 1);
    EXPECT_TRUE(WebPages::PageTooLarge(page));
    // The bound counts the page as written: UTF-8 (two bytes an "é"), CR LF
    // after it, and the declaration a page with a head gets.
    const QString fits(WebPages::MaxPageBytes / 2 - 1, QChar(0xE9));
    // Half the bound less one "é", at two bytes each, makes the bound minus 2; the closing CR LF
    // brings it exactly to the bound. One more "é" goes over.
    EXPECT_FALSE(WebPages::PageTooLarge(fits));
    EXPECT_TRUE(WebPages::PageTooLarge(fits + QChar(0xE9)));
    const QString head = QStringLiteral("<head>") + QString(WebPages::MaxPageBytes - 8, QLatin1Char('x'));
    // Without its six-character head tag the text has room to spare. With the tag it reaches the
    // bound exactly once CR LF is added, and the inserted declaration takes it over, so a size
    // check that ignored the declaration would accept it.
    EXPECT_FALSE(WebPages::PageTooLarge(head.mid(6)));
    EXPECT_TRUE(WebPages::PageTooLarge(head));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString web = dir.path() + QLatin1Char('/');
    EXPECT_FALSE(WebPages::WritePage(web, QStringLiteral("big"), page));
    // A refused page leaves no folder behind either, so the size has to be judged before anything
    // is created.
    EXPECT_FALSE(QFileInfo::exists(web + QStringLiteral("big")));
    EXPECT_FALSE(WebPages::WritePage(web, QStringLiteral("head"), head));
    EXPECT_TRUE(WebPages::WritePage(web, QStringLiteral("fits"), fits));
    // The file on disk has exactly as many bytes as the bound, which ties the count PageTooLarge
    // makes to what WritePage writes.
    EXPECT_EQ(QFileInfo(web + QStringLiteral("fits/index.htm")).size(), WebPages::MaxPageBytes);
}

// A written page says it is UTF-8 in its head and on its forms, so that a
// browser neither guesses another code page for its names nor posts a field
// in one; what the page said before about its code page is replaced, the
// rest of its text stays as it stands.
TEST(PageDeclaration, HeadAndFormsSayUtf8)
{
    // %M in the expected column is replaced by this tag, which keeps the rows short.
    const QString meta = QStringLiteral("<meta charset=\"utf-8\">");
    // The new tag goes right after the opening head tag, or after html when there is no head; a
    // fragment with neither gets none. An old code page meta is removed wherever it stands in the
    // head, while a meta that merely mentions "charset" in its content stays. On a form,
    // accept-charset is inserted as the first attribute, or an existing one is rewritten where it
    // stands.
    const struct {
        const char* name;
        const char* page;
        const char* declared;
    } cases[] = {
        {"after the head", "<html>\r\n<head><title>t</title></head>", "<html>\r\n<head>%M<title>t</title></head>"},
        {"head with attributes", "<HEAD lang=\"de\"><TITLE>t</TITLE>", "<HEAD lang=\"de\">%M<TITLE>t</TITLE>"},
        {"no head: after html", "<html><body>x</body></html>", "<html>%M<body>x</body></html>"},
        {"a fragment stays", "<p>x</p>", "<p>x</p>"},
        {"header is no head", "<header>x</header>", "<header>x</header>"},
        {"another code page named",
         "<head><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=iso-8859-1\"></head>", "<head>%M</head>"},
        {"utf-8 named", "<head><meta charset=UTF-8></head>", "<head>%M</head>"},
        {"other metas stay", "<head><meta name=\"a\" content=\"charset notes\"></head>",
         "<head>%M<meta name=\"a\" content=\"charset notes\"></head>"},
        {"http-equiv after its content", "<head><meta content='text/html; charset=x' http-equiv=content-type>",
         "<head>%M"},
        {"form", "<form method=\"POST\" action=\"/cgi/formdock\">",
         "<form accept-charset=\"UTF-8\" method=\"POST\" action=\"/cgi/formdock\">"},
        {"form in capitals", "<FORM ACTION=x>", "<FORM accept-charset=\"UTF-8\" ACTION=x>"},
        {"the name inside another value", "<form action=\"/x?accept-charset=y\">",
         "<form accept-charset=\"UTF-8\" action=\"/x?accept-charset=y\">"},
        {"form posting another code page", "<form accept-charset=\"ISO-8859-1\" action=x>",
         "<form accept-charset=\"UTF-8\" action=x>"},
        {"unquoted", "<form accept-charset=windows-1252 method=post>", "<form accept-charset=\"UTF-8\" method=post>"},
        {"without a value", "<form accept-charset>", "<form accept-charset=\"UTF-8\">"},
        {"a > inside a value", "<form action=\"/a>b\" method=post>x",
         "<form accept-charset=\"UTF-8\" action=\"/a>b\" method=post>x"},
        {"two forms", "<form>a</form><form>b</form>",
         "<form accept-charset=\"UTF-8\">a</form><form accept-charset=\"UTF-8\">b</form>"},
        {"text with a <", "a < b <form>", "a < b <form accept-charset=\"UTF-8\">"},
        {"comments stay", "<!-- <head> <form> --><p>x</p>", "<!-- <head> <form> --><p>x</p>"},
        {"an unclosed tag stays", "<head><form action=\"x", "<head>%M<form action=\"x"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        const QString declared = QString::fromUtf8(c.declared).replace(QStringLiteral("%M"), meta);
        EXPECT_EQ(WebPages::DeclaredPage(QString::fromUtf8(c.page)), declared) << c.name;
        // Declaring a page that is already declared must change nothing; otherwise each further
        // pass would add another tag or attribute.
        EXPECT_EQ(WebPages::DeclaredPage(declared), declared) << c.name;
    }
}

// Only what a browser takes for a tag is declared: a tag's text inside
// another tag's value, a comment, or the text of a script, style, textarea
// or title is no tag to the browser, and an edit there would show on the
// page or break the script, while the real tag after it went undeclared.
TEST(PageDeclaration, OnlyTagsTheBrowserReadsAreDeclared)
{
    const QString meta = QStringLiteral("<meta charset=\"utf-8\">");
    // In the unquoted row the quote belongs to the value, so the first > ends the a tag and just
    // the second form is real. In the row with a script writing a script, the inner script tag
    // stands in a comment, so the first </script> closes that inner one and the text runs on to
    // the second. <!--> and <!---> are complete comments, so the tags after them count.
    const struct {
        const char* name;
        const char* page;
        const char* declared;
    } cases[] = {
        {"a tag inside a quoted value", "<img alt=\"see <form>\"><form>",
         "<img alt=\"see <form>\"><form accept-charset=\"UTF-8\">"},
        {"a tag inside an unquoted value", "<a href=x\"<form>\"><form>",
         "<a href=x\"<form>\"><form accept-charset=\"UTF-8\">"},
        {"an end tag's value", "</p title=\"<head>\"><html>", "</p title=\"<head>\"><html>%M"},
        {"a script's text", "<head><script>var f = \"<form>\"; if (a<b) go(\"<meta charset=x>\");</script><form>",
         "<head>%M<script>var f = \"<form>\"; if (a<b) go(\"<meta charset=x>\");</script><form accept-charset=\"UTF-8\">"},
        {"a script writing a script", "<head><script><!-- w(\"<script></script><form>\") --></script><form>",
         "<head>%M<script><!-- w(\"<script></script><form>\") --></script><form accept-charset=\"UTF-8\">"},
        {"a script's end in capitals and a blank", "<SCRIPT>x</script ><form>",
         "<SCRIPT>x</script ><form accept-charset=\"UTF-8\">"},
        {"a script that never ends", "<head><script>a<form>", "<head>%M<script>a<form>"},
        {"a style's text", "<head><style>p::before { content: \"<meta charset=x>\" }</style>",
         "<head>%M<style>p::before { content: \"<meta charset=x>\" }</style>"},
        {"a textarea's text", "<form><textarea><form></textarea></form>",
         "<form accept-charset=\"UTF-8\"><textarea><form></textarea></form>"},
        {"a title's text", "<html><title>Use <head> here</title><head>", "<html><title>Use <head> here</title><head>%M"},
        {"scripts is no script", "<scripts><form>", "<scripts><form accept-charset=\"UTF-8\">"},
        {"an empty comment", "<!--><html><head>", "<!--><html><head>%M"},
        {"an empty comment with a dash", "<!---><head>", "<!---><head>%M"},
        {"a comment ended by --!>", "<!-- <form> --!><head>", "<!-- <form> --!><head>%M"},
        {"a comment that never ends", "<head><!-- <form>", "<head>%M<!-- <form>"},
        {"a declaration", "<!DOCTYPE html><html lang=de>", "<!DOCTYPE html><html lang=de>%M"},
        {"no blank after a value", "<form action=\"x\"accept-charset=x>", "<form action=\"x\"accept-charset=\"UTF-8\">"},
        {"an empty value", "<form accept-charset=>", "<form accept-charset=\"UTF-8\">"},
    };
    for (const auto& c : cases) {
        const QString declared = QString::fromUtf8(c.declared).replace(QStringLiteral("%M"), meta);
        // Compared as UTF-8 bytes, so a mismatch prints as readable markup.
        EXPECT_EQ(WebPages::DeclaredPage(QString::fromUtf8(c.page)).toStdString(), declared.toStdString()) << c.name;
        EXPECT_EQ(WebPages::DeclaredPage(declared).toStdString(), declared.toStdString()) << c.name;
    }
}

TEST(PageExpansion, FoldersAndTemplatesStayInsideTheWebFolder)
{
    const QString web = QStringLiteral("/srv/web/");
    // An empty path means the key gets no folder. The names "templates" and "images" are taken by
    // the web folder's own subfolders and are refused in any case, as "Images" shows; a key with a
    // slash is refused even where it would stay inside.
    for (const char* key : {"..", ".", "", "a/b", "../x", "templates", "Images"})
        EXPECT_EQ(WebPages::PageFolder(web, QString::fromUtf8(key)), QString()) << key;
    EXPECT_EQ(WebPages::PageFolder(web, QStringLiteral("night")), QStringLiteral("/srv/web/night"));
    // With no web folder set, joining the key would give a path outside any web folder, so this is
    // refused as well.
    EXPECT_EQ(WebPages::PageFolder(QString(), QStringLiteral("night")), QString());
    for (const char* name : {"../../etc/passwd", "..", "a/b.htm", ""})
        EXPECT_EQ(WebPages::TemplateFile(web, QString::fromUtf8(name)), QString()) << name;
    // A web folder given without its closing slash gets one, so both spellings lead to the same
    // template.
    EXPECT_EQ(WebPages::TemplateFile(QStringLiteral("/srv/web"), QStringLiteral("list.htm")),
              QStringLiteral("/srv/web/templates/list.htm"));
}

// Gives each database test its own web folder with a templates folder and one list template, plus
// settings that point to it. Tests add rows through the helpers, call the WebPages functions with
// the database, then read the written files back. The functions get no folder as argument, so the
// settings row is what connects them to this folder.
class GroupPagesTest : public SchemaDb {
protected:
    void SetUp() override
    {
        // A failed ASSERT in the base's SetUp leaves just that function. Without the check below,
        // the code here would go on to use a database that may not be open.
        SchemaDb::SetUp();
        if (HasFatalFailure())
            return;
        // The closing slash matters: the helpers and tests append names to this path directly.
        web = path(QStringLiteral("web/"));
        FixtureModes::Folder(web + QStringLiteral("templates"));
        db->Execute(QStringLiteral("UPDATE \"settings\" SET \"zovera_path\" = ?, \"zoveracgi_url\" = ?"), -1,
                    {web, QStringLiteral("http://h/cgi-bin/formdock")});
        // The expected pages repeat this template byte for byte. It holds the key, one text and a
        // list marker on its own line, the layout in which an empty list and a filled one expand
        // differently.
        writeTemplate(QStringLiteral("list.htm"), "<h1>~~~user~~~ ~~~text1~~~</h1>\r\n<select>\r\n~~~list~~~\r\n</select>");
    }
    // Opening for writing empties an existing file, so a second call replaces the template. The
    // file is closed when the helper returns, so the bytes are on disk before a page is built from
    // it.
    void writeTemplate(const QString& name, const QByteArray& bytes)
    {
        QFile f(web + QStringLiteral("templates/") + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A users row; kind "group" makes a list group on the list template.
    void addRow(const QString& key, const QString& fullName, bool group, bool webService = true)
    {
        // The group argument fills both "group" and "group_list", so a group row qualifies for a
        // page by default; tests separate the two with set(). text1 carries the key, which shows
        // whose texts ended up on a page.
        db->Execute(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"group\", \"web_service\", "
                                   "\"template\", \"group_list\", \"glfullnames\", \"text1\") VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                    -1,
                    {key, fullName, group, webService, QStringLiteral("list.htm"), group, false,
                     QStringLiteral("Send to ") + key});
    }
    // Adds the membership alone and no users row, which lets a test name a member that does not
    // exist.
    void addMember(const QString& group, const QString& member)
    {
        db->Execute(QStringLiteral("INSERT INTO \"groups\" (\"group\", \"user\") VALUES (?, ?)"), -1, {group, member});
    }
    void set(const QString& key, const char* column, const QVariant& value)
    {
        // A column name cannot be a bound parameter, so it is put into the statement as text and
        // must be a literal from the tests. The value and the key are bound.
        db->Execute(QStringLiteral("UPDATE \"users\" SET \"") + QLatin1String(column) +
                        QStringLiteral("\" = ? WHERE \"user\" = ?"),
                    -1, {value, key});
    }
    // A missing file reads as "<missing>", so a comparison can tell it from a page that exists but
    // is empty.
    QByteArray page(const QString& key, const char* file = "default.htm")
    {
        QFile f(web + key + QLatin1Char('/') + QLatin1String(file));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QString web;
};

// Runs one group through the label settings and compares the whole page, so order, escaping, marks
// and line ends are checked together.
TEST_P(GroupPagesTest, MemberListOrderLabelsAndEscaping)
{
    addRow(QStringLiteral("night"), QStringLiteral("Night shift"), true);
    addRow(QStringLiteral("abc"), QStringLiteral("Ann \"Boss\" <Chief>"), false);
    addRow(QStringLiteral("ab"), QStringLiteral("Al & Bo"), false);
    // crew is a group with its web service off, yet it must still be listed as a member.
    addRow(QStringLiteral("crew"), QStringLiteral("Crew"), true, false);
    // Added out of order on purpose: the page lists ab, abc, crew. ghost has no users row and must
    // not appear.
    for (const char* m : {"abc", "crew", "ab", "ghost"})
        addMember(QStringLiteral("night"), QString::fromLatin1(m));

    struct Case {
        const char* name;
        bool fullNames;
        const char* labelAfter;  // settings text of the interface template, or nullptr
        const char* globalAfter; // the same of the global template
        QByteArray list;
    };
    // The (G) mark goes with full names alone, so the first row's setting has no effect on keys.
    // With full names the interface template's setting wins over the global one, the global one
    // counts when the interface has none, and with neither the mark comes before the name.
    const Case cases[] = {
        {"keys", false, "GroupLabelAfter = True", nullptr,
         "<OPTION VALUE=\"ab\">ab\r\n<OPTION VALUE=\"abc\">abc\r\n<OPTION VALUE=\"crew\">crew "},
        {"full names, mark before", true, nullptr, nullptr,
         "<OPTION VALUE=\"ab\">Al &amp; Bo\r\n<OPTION VALUE=\"abc\">Ann &quot;Boss&quot; &lt;Chief&gt;\r\n"
         "<OPTION VALUE=\"crew\">(G)Crew "},
        {"full names, mark after by the interface", true, "GroupLabelAfter = True", "GroupLabelAfter = False",
         "<OPTION VALUE=\"ab\">Al &amp; Bo\r\n<OPTION VALUE=\"abc\">Ann &quot;Boss&quot; &lt;Chief&gt;\r\n"
         "<OPTION VALUE=\"crew\">Crew(G) "},
        {"full names, mark after by the global template", true, nullptr, "GroupLabelAfter = True",
         "<OPTION VALUE=\"ab\">Al &amp; Bo\r\n<OPTION VALUE=\"abc\">Ann &quot;Boss&quot; &lt;Chief&gt;\r\n"
         "<OPTION VALUE=\"crew\">Crew(G) "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set(QStringLiteral("night"), "glfullnames", c.fullNames);
        // Both templates are saved for each row, also with null text, so that no setting from the
        // row before carries over.
        mdlDatabase::SaveTemplate(10, QStringLiteral("zovera"), QString::fromLatin1(c.labelAfter), QString(),
                                  QString(), *db);
        mdlDatabase::SaveTemplate(0, QStringLiteral("global"), QString::fromLatin1(c.globalAfter), QString(),
                                  QString(), *db);
        QString key = QStringLiteral("night");
        WebPages::UpdateGroupList(*db, key);
        // The blank ending each expected list comes from the list expansion, and the last CR LF
        // from writing the page.
        EXPECT_EQ(page(key), "<h1>night Send to night</h1>\r\n<select>\r\n" + c.list + "\r\n</select>\r\n");
        // The same page is written under both file names.
        EXPECT_EQ(page(key, "index.htm"), page(key));
    }
}

// First updates groups one at a time, then rebuilds all. The two differ for a group whose web
// service is off: the single update writes its page, the rebuild removes its folder.
TEST_P(GroupPagesTest, WhichGroupsGetAPage)
{
    addRow(QStringLiteral("listed"), QString(), true);
    addRow(QStringLiteral("offline"), QString(), true, false);
    addRow(QStringLiteral("handmade"), QString(), true);
    set(QStringLiteral("handmade"), "custom", true);
    addRow(QStringLiteral("nolist"), QString(), true);
    set(QStringLiteral("nolist"), "group_list", false);
    addRow(QStringLiteral("pat"), QString(), false);
    set(QStringLiteral("pat"), "group_list", true);

    // A page needs "group" and "group_list" set and "custom" not set. pat has the list flag but is
    // no group, nolist is a group without the flag, and handmade keeps its own page.
    const struct {
        const char* key;
        bool written;
    } cases[] = {{"listed", true}, {"offline", true}, {"handmade", false}, {"nolist", false}, {"pat", false}};
    for (const auto& c : cases) {
        WebPages::UpdateGroupList(*db, QString::fromLatin1(c.key));
        EXPECT_EQ(QFile::exists(web + QLatin1String(c.key) + QStringLiteral("/default.htm")), c.written) << c.key;
    }

    // The rebuild of all: the switched-off group's folder loses every file,
    // the set-aside page too, and goes; a link in it is not followed.
    FixtureModes::Folder(web + QStringLiteral("offline"));
    // Opening for writing creates an empty file, a third one beside the two page files, so the
    // removal has more than its own pages to clear.
    QFile(web + QStringLiteral("offline/disabled")).open(QIODevice::WriteOnly);
    // Removed first, so that finding it again proves the rebuild wrote it.
    QFile::remove(web + QStringLiteral("listed/default.htm"));
    WebPages::UpdateAllGroupLists(*db);
    EXPECT_FALSE(QFile::exists(web + QStringLiteral("offline")));
    EXPECT_TRUE(QFile::exists(web + QStringLiteral("listed/default.htm")));
    EXPECT_FALSE(QFile::exists(web + QStringLiteral("handmade")));

    const QString outside = path(QStringLiteral("keep.txt"));
    QFile(outside).open(QIODevice::WriteOnly);
    FixtureModes::Folder(web + QStringLiteral("offline"));
    // The link leads to a file outside the web folder. The rebuild must neither delete the target
    // nor remove the link, so the folder stays as well.
    ASSERT_TRUE(QFile::link(outside, web + QStringLiteral("offline/link")));
    WebPages::UpdateAllGroupLists(*db);
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_TRUE(QFileInfo(web + QStringLiteral("offline/link")).isSymLink());
}

// A page folder the rule refuses (its group may write it, or a link
// stands at its name) gets no page, and the skip says so with the folder's
// line and its fix; the folder is left as it was.
TEST_P(GroupPagesTest, AGroupPageWhoseFolderTheRuleRefusesIsSkippedWithItsLine)
{
    addRow(QStringLiteral("night"), QString(), true);
    const QString folder = web + QStringLiteral("night");
    const passwd* pw = ::getpwuid(::geteuid());
    // The expected line names the account that runs the test. An account without a password entry
    // is named by its number instead.
    const QString owner = pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(::geteuid());
    const QString elsewhere = path(QStringLiteral("elsewhere"));
    // Mode 0755 gives the target no group write permission, so the second row is refused for the
    // link itself and not for what it points to.
    ASSERT_TRUE(FixtureModes::Folder(elsewhere, 0755));
    // plant sets up the refused state just before each run. The first row calls chmod after
    // creating the folder because the process's umask can take the group's write bit away at
    // creation, and the row would then test an ordinary folder.
    const struct {
        const char* what;
        std::function<bool()> plant;
        QString line;
    } rows[] = {
        {"a folder its group may write",
         [&] { return FixtureModes::Folder(folder, 0775) && ::chmod(QFile::encodeName(folder).constData(), 0775) == 0; },
         QStringLiteral("Group page of night skipped: Folder is writable by its group or others - not used: %1/ (owner "
                        "%2, mode 0775; fix: chmod g-w,o-w %1/, then remove the entries another account put in it)")
             .arg(folder, owner)},
        {"a link at the folder's name", [&] { return QFile::link(elsewhere, folder); },
         QStringLiteral("Group page of night skipped: Folder is a link - not used: %1/ (fix: remove the link %1)").arg(folder)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(r.plant());
        const QFileInfo before(folder);
        // Capturing starts after planting, so the text holds what the update itself says.
        CapturedStderr err;
        WebPages::UpdateGroupList(*db, QStringLiteral("night"));
        const QString said = err.text();
        // Exactly once: a missing line would hide the skip, and a repeated one would clutter the
        // log.
        EXPECT_EQ(said.count(r.line), 1) << said.toStdString();
        EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/default.htm")));
        // In the link row, a page written through the link would turn up here.
        EXPECT_FALSE(QFile::exists(elsewhere + QStringLiteral("/default.htm")));
        EXPECT_EQ(QFileInfo(folder).permissions(), before.permissions());
        // The order matters: remove() takes away a link without touching its target and fails on a
        // real folder, which is then deleted with its contents. The name has to be free for the
        // next row.
        ASSERT_TRUE(QFile::remove(folder) || QDir(folder).removeRecursively());
    }
}

// Uses keys and a template name that lead out of the page's own folder, and checks both what gets
// deleted and what gets written.
TEST_P(GroupPagesTest, HostileNamesTouchNothingOutside)
{
    // Keys and template names from rows that no editor made.
    const QString victim = path(QStringLiteral("victim.txt"));
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    v.write("kept");
    v.close();
    // A second template, so that clearing the templates folder as if it were the page folder of a
    // group called "templates" would show.
    QFile shared(web + QStringLiteral("templates/keep.htm"));
    ASSERT_TRUE(shared.open(QIODevice::WriteOnly));
    shared.close();
    // Each key is rebuilt twice: first with the web service off, which takes the path that removes
    // a folder, then on, which takes the path that writes a page. The rows are deleted so that the
    // next key is tested alone.
    for (const char* key : {"..", "templates", "a/../.."}) {
        addRow(QString::fromLatin1(key), QString(), true, false);
        WebPages::UpdateAllGroupLists(*db);
        set(QString::fromLatin1(key), "web_service", true);
        WebPages::UpdateAllGroupLists(*db);
        db->Execute(QStringLiteral("DELETE FROM \"users\""));
    }
    EXPECT_TRUE(QFile::exists(victim));
    EXPECT_TRUE(QFile::exists(web + QStringLiteral("templates/list.htm")));
    EXPECT_TRUE(QFile::exists(web + QStringLiteral("templates/keep.htm")));
    // A page for the key ".." would land here, one level above the web folder.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("default.htm"))));
    EXPECT_FALSE(QFile::exists(web + QStringLiteral("default.htm")));

    // A template name that climbs out publishes nothing.
    addRow(QStringLiteral("night"), QString(), true);
    set(QStringLiteral("night"), "template", QStringLiteral("../../victim.txt"));
    // From the templates folder, ../../victim.txt does lead to the existing file made above.
    // Opening it would succeed, so the check of the name is what keeps its text from being
    // published.
    WebPages::UpdateGroupList(*db, QStringLiteral("night"));
    EXPECT_FALSE(QFile::exists(web + QStringLiteral("night/default.htm")));
}

// Every page is written in UTF-8, the one code page its declaration and the
// web server name: a Windows-1252 template is read as such and written in
// UTF-8, so a key or text that code page lacks ("łukasz") is written as
// typed rather than as "?ukasz".
TEST_P(GroupPagesTest, PageIsWrittenInUtf8WhateverTheTemplatesCodePage)
{
    addRow(QStringLiteral("night"), QString(), true);
    set(QStringLiteral("night"), "text1", QStringLiteral("Zoë \u0141ukasz"));
    // The byte E9 followed by a blank is not valid UTF-8, so that template is read as
    // Windows-1252, and é comes out as C3 A9. Ł has no place in Windows-1252, so it would be lost
    // if the page kept the template's encoding. The first two templates have no head or html tag
    // and get no declaration; the third has its old one replaced. An empty template still gives
    // the closing CR LF.
    const struct {
        const char* name;
        QByteArray tpl;
        QByteArray page;
    } cases[] = {
        {"utf-8", "Caf\xC3\xA9 ~~~text1~~~", "Caf\xC3\xA9 Zo\xC3\xAB \xC5\x81ukasz\r\n"},
        {"windows-1252", "Caf\xE9 ~~~text1~~~", "Caf\xC3\xA9 Zo\xC3\xAB \xC5\x81ukasz\r\n"},
        {"windows-1252 with its declaration",
         "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\"></head>"
         "<body>Caf\xE9 ~~~text1~~~</body></html>",
         "<html><head><meta charset=\"utf-8\"></head><body>Caf\xC3\xA9 Zo\xC3\xAB \xC5\x81ukasz</body></html>\r\n"},
        {"empty", "", "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeTemplate(QStringLiteral("list.htm"), c.tpl);
        WebPages::UpdateGroupList(*db, QStringLiteral("night"));
        EXPECT_EQ(page(QStringLiteral("night")), c.page);
    }
    // A template name that is no file writes no page: the old one stays.
    QFile::remove(web + QStringLiteral("templates/list.htm"));
    // A folder now stands at the template's name, so the path exists but cannot be read as a file.
    FixtureModes::Folder(web + QStringLiteral("templates/list.htm"));
    WebPages::UpdateGroupList(*db, QStringLiteral("night"));
    // This is the page from the last row, the empty template. Adding a row after it changes what
    // is expected here.
    EXPECT_EQ(page(QStringLiteral("night")), "\r\n");
}

// Parameterised tests run only once they are instantiated, so without this line the TEST_P cases
// above would not run. The plain TEST cases need no database and do not depend on it.
ZL_DB_ENGINES(GroupPagesTest);

}  // namespace
