// formdata run as a web server runs it, under a clean environment: the
// request file (the environment from its first CGI entry on, the body
// decoded for GET and as sent for POST, mode 0640), the reply from
// response.txt or the built-in page, and the failures on standard error.
#include "servers/cgi/CgiRunner.h"
#include "support/ZlTest.h"

#include "servers/cgi/formdata/FormData.h"

#include <QFile>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class FormDataTest : public ZlTest {
protected:
    CgiResult run(const QMap<QString, QByteArray>& env, const QByteArray& input = {}) const
    {
        return RunCgi(program("formdata"), home(), env, input);
    }
};

TEST(FormDataDecode, QueryStringsDecodeStrictly)
{
    struct Case {
        QByteArray in, out;
        bool ok;
    } cases[] = {{"name=a+b%2Bc", "name=a b+c", true}, {"%41%ff", "A\xff", true}, {"a%4", "", false},
                 {"a%zz", "", false},  {"a%", "", false}};
    for (const Case& c : cases) {
        QByteArray out;
        EXPECT_EQ(FormData::DecodeQuery(c.in, out), c.ok) << c.in.constData();
        if (c.ok) {
            EXPECT_EQ(out, c.out) << c.in.constData();
        }
    }
}

TEST_F(FormDataTest, RequestsAreStoredWholeAndAnswered)
{
    CgiResult r = run({{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", "name=a+b%2Bc"}});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "content-type: text/html\r\n\r\n<html>\r\n<body>\r\nAccepted\r\n</body>\r\n</html>\r\n");
    const QByteArray get = readFile(path("1.wdm"));
    EXPECT_EQ(get, "\r\nname=a b+c\r\n");  // no entry of the request's kind: no environment lines
    struct stat st;
    ASSERT_EQ(::stat(path("1.wdm").toUtf8().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    const QByteArray body = "USER=alice&MSG=a%0D%0Ab+c";
    r = run({{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", QByteArray::number(body.size())}}, body + "tail");
    EXPECT_TRUE(readFile(path("2.wdm")).endsWith("\r\n\r\n" + body + "\r\n"));

    // No CGI method at all: the file is written, nothing is printed.
    r = run({{"PATH", "/bin"}});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(readFile(path("3.wdm")), "\r\n\r\n");
    EXPECT_FALSE(QFile::exists(path("3.wdm.tmp")));
}

TEST_F(FormDataTest, EnvironmentLinesStartAtTheFirstRequestEntry)
{
    // QProcess passes the environment sorted by name: A_NOTE comes first and
    // already mentions a word, B_PLAIN would be left out on its own.
    const CgiResult r = run({{"A_NOTE", "x"}, {"B_PLAIN", "SERVER y"}, {"C_LATER", "z"}, {"REQUEST_METHOD", "GET"}});
    const QByteArray file = readFile(path("1.wdm"));
    EXPECT_TRUE(file.startsWith("B_PLAIN=SERVER y\r\nC_LATER=z\r\nREQUEST_METHOD=GET\r\n\r\n")) << file.constData();
}

TEST_F(FormDataTest, ResponseTemplateGetsTheFileName)
{
    writeFile(path("5.wdm"), "x");
    for (int n = 1; n <= 4; ++n)
        writeFile(path(QString::number(n) + ".wdm"), "x");
    writeFile(path("response.txt"), "Location: /done.htm?id=%FileIndex%\r\n\r\n%FileName% is %FileIndex%\r\n");
    const CgiResult r = run({{"REQUEST_METHOD", "GET"}});
    EXPECT_EQ(r.out, "Location: /done.htm?id=6\r\n\r\n6.wdm is 6\r\n");
}

// Whatever stands at response.txt and is no regular file (a link, even
// one that leads nowhere, or a FIFO) is a failure that names it, never the
// built-in page in its place; no file at all gives the built-in page.
TEST_F(FormDataTest, AResponseTemplateThatFailsItsRuleIsAFailureNotTheBuiltInPage)
{
    const QByteArray name = QFile::encodeName(path("response.txt"));
    struct Case {
        const char* what;
        std::function<bool()> plant;
        QByteArray message;  // empty: answered
        QByteArray out;
    } cases[] = {
        {"a link that leads nowhere", [&] { return ::symlink("missing.txt", name.constData()) == 0; },
         "Unable to read response.txt: is a link\r\n", ""},
        {"a link to a template",
         [&] {
             writeFile(path("elsewhere.txt"), "Location: /other.htm\r\n\r\n");
             return ::symlink("elsewhere.txt", name.constData()) == 0;
         },
         "Unable to read response.txt: is a link\r\n", ""},
        {"a FIFO", [&] { return ::mkfifo(name.constData(), 0600) == 0; }, "Unable to read response.txt: is no regular file\r\n", ""},
        {"no file", [] { return true; }, "",
         "content-type: text/html\r\n\r\n<html>\r\n<body>\r\nAccepted\r\n</body>\r\n</html>\r\n"},
        {"the template",
         [&] {
             writeFile(path("response.txt"), "Location: /done.htm\r\n\r\n%FileName%\r\n");
             return true;
         },
         "", "Location: /done.htm\r\n\r\n1.wdm\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.plant());
        const CgiResult r = run({{"REQUEST_METHOD", "GET"}});
        EXPECT_EQ(r.exitCode, c.message.isEmpty() ? 0 : 1);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, c.out);
        ::unlink(name.constData());
        QFile::remove(path("1.wdm"));
    }
}

TEST_F(FormDataTest, FailuresGoToStandardError)
{
    struct Case {
        QMap<QString, QByteArray> env;
        QByteArray input, message;
    } cases[] = {
        {{{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", "a=%zz"}}, "", "Invalid escape in the query string\r\n"},
        {{{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", "x1"}}, "", "'x1' is not a valid integer value\r\n"},
        {{{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", "9"}}, "short", "Unable to read the request body\r\n"},
        {{{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", "2000000"}}, "", "Request too large\r\n"},
    };
    for (const Case& c : cases) {
        const CgiResult r = run(c.env, c.input);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_EQ(r.err, c.message);
    }
    EXPECT_FALSE(QFile::exists(path("1.wdm")));
}

}  // namespace
