// formdock under a real web server: lighttpd's mod_cgi runs it in its CGI
// folder as an unprivileged user with a clean environment, curl posts the
// form. The status, the header and its exact length, the web-form file, a
// forged line and a hostile referer, end to end.
#include "support/LighttpdPeer.h"
#include "support/ZlTest.h"

#include <QFile>

namespace {

class FormDockLighttpd : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        cgi_ = web_.root() + "/cgi";
        ASSERT_TRUE(web_.makeFolder("cgi", true));
        ASSERT_TRUE(QFile::copy(program("formdock"), cgi_ + "/formdock"));
        writeFile(cgi_ + "/formdock.usr", "alice\r\n");
        QFile::setPermissions(cgi_ + "/formdock.usr", QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        ASSERT_TRUE(web_.start({"/formdock"})) << web_.errors().constData();
    }
    using Http = LighttpdPeer::Reply;
    Http post(const QByteArray& data, const QByteArray& referer = "http://h/form.htm") const
    {
        return web_.post("/cgi/formdock", data, referer);
    }
    QByteArray webForm(int n) const { return readFile(cgi_ + "/" + QString::number(n) + ".msg"); }

    LighttpdPeer web_;
    QString cgi_;
};

TEST_F(FormDockLighttpd, FormsPostedThroughTheWebServer)
{
    Http h = post("USER=Alice%2Czed&FRM=Bob&MSG=Call+me+at+%2B1+555%0D%0Anow");
    EXPECT_EQ(h.status, 200) << h.header.constData() << web_.errors().constData();
    EXPECT_TRUE(h.header.contains("content-type: text/html\r\n")) << h.header.constData();
    EXPECT_TRUE(h.header.contains("content-length: " + QByteArray::number(h.body.size()) + "\r\n"))
        << h.header.constData();
    EXPECT_TRUE(h.body.contains("MESSAGE ACCEPTED!"));
    EXPECT_TRUE(webForm(1).endsWith("USER=Alice,zed\r\nSUBJECT=\r\nFRM=Bob\r\nMSG=Call me at +1 555\r\nnow\r\n"))
        << webForm(1).constData();

    h = post("USER=alice,x%0D%0Asubject=everyone&FRM=Bob&MSG=hi");
    EXPECT_TRUE(h.body.contains("MESSAGE ACCEPTED!"));
    ASSERT_FALSE(webForm(2).isEmpty());
    for (const QByteArray& line : webForm(2).split('\n'))
        EXPECT_FALSE(line.toLower().startsWith("subject=everyone"));

    h = post("USER=alice&FRM=Bob&MSG=hi", "http://h/\"><script>");
    EXPECT_TRUE(h.body.contains("href=\"http://h/&quot;&gt;&lt;script&gt;\"")) << h.body.constData();
    EXPECT_FALSE(h.body.contains("<script>"));
}

}  // namespace
