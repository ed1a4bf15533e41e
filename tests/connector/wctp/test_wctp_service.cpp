// WCTP documents against wctpd, a WCTP service double on loopback: what the
// connector's documents carry arrives exactly (credentials, hostile text in
// CDATA and plain form, base64 over Windows-1252), every document is
// well-formed with a true Content-Length, and each scripted answer (accept,
// 211, 6xx, 4xx, garbage, empty, a closed connection) reads to its verdict.
#include "support/PythonPeer.h"
#include "support/ZlTest.h"

#include "connector/line/HttpClient.h"
#include "connector/wctp/WctpDocument.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Sends documents built by WctpDocument straight through HttpClient to the scripted peer, over
// plain HTTP and without a database. A test starts the service first, since post() needs the port
// the peer got. It then checks both directions: ReadReply turns the answer into a verdict, and
// entries() shows from the peer's journal what arrived. The script's answers are used in order,
// one for each post, and the last one repeats.
class WctpService : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        journal = path("wctpd.jsonl");
    }
    // Returns the result instead of asserting, so that the caller's ASSERT_TRUE ends the test
    // itself.
    bool startService(const QString& script)
    {
        return peer.start("wctp/wctpd.py", {"--journal", journal, "--script", script});
    }
    // The bytes are made with toUtf8 to match the charset in the header. The length counts bytes
    // and not characters: "ü" is one character but two bytes.
    HttpResponse post(const QString& document)
    {
        HttpClient client;
        client.TimeoutSeconds = 15;
        const QByteArray body = document.toUtf8();
        return client.Send("POST", QUrl(QString("http://127.0.0.1:%1/wctp").arg(peer.port)),
                           {{"Content-Type", "text/xml; charset=utf-8"}, {"User-Agent", "Zephlink/8.1.0"}}, body);
    }
    // The last line end leaves an empty piece after the split, which would otherwise become an
    // empty entry.
    QList<QJsonObject> entries()
    {
        QList<QJsonObject> out;
        for (const QByteArray& line : readFile(journal).split('\n'))
            if (!line.isEmpty())
                out << QJsonDocument::fromJson(line).object();
        return out;
    }
    // Returns an empty string for an absent element or attribute, so an empty result does not tell
    // absent from empty.
    static QString attribute(const QJsonObject& e, const char* element, const char* name)
    {
        return e["attributes"].toObject()[element].toObject()[name].toString();
    }
    static QString text(const QJsonObject& e, const char* element)
    {
        return e["text"].toObject()[element].toString();
    }

    QString journal;
    PythonPeer peer;
};

// Values for the form with a login. The recipient and the password hold characters that must be
// escaped in attributes. With a Username the document has a wctp-Originator; once it is reset, the
// sender is written as SenderText@InternetDomain instead.
WctpRequestValues Submit(const QString& id)
{
    WctpRequestValues v;
    v.SenderText = "ops";
    v.RecipientText = "55 <&> \"1\"";
    v.Username = "acct";
    v.Password = "p&w\"1";
    v.InternetDomain = "example.test";
    v.WCTPResponsesTo = "none";
    v.MessageId = id;
    v.Timestamp = "2026-12-19T09:05:07";
    return v;
}

TEST_F(WctpService, DocumentsArriveExactlyInEveryPayloadForm)
{
    ASSERT_TRUE(startService("accept")) << peer.errors().toStdString();
    // Holds what could end a CDATA section or break plain text. The umlaut, the sharp s and the
    // euro sign all exist in Windows-1252, so the base64 form can carry them too.
    const QString hostile = QString::fromUtf8("& ]]> < Grüße €");
    // In order: CDATA, escaped plain text, and base64. The journal entries checked below have the
    // same order.
    const struct {
        bool base64, cdata;
    } forms[] = {{false, true}, {false, false}, {true, false}};
    int id = 1;
    for (const auto& form : forms) {
        WctpRequestValues v = Submit(QString::number(id++));
        v.Base64 = form.base64;
        v.CData = form.cdata;
        bool removed = false;
        const HttpResponse r = post(WctpDocument::BuildRequest(v, hostile, removed));
        ASSERT_EQ(r.status, 200) << r.error.toStdString();
        EXPECT_EQ(WctpDocument::ReadReply(r.body).Verdict, WctpVerdict::Accepted);
    }
    const QList<QJsonObject> got = entries();
    ASSERT_EQ(got.size(), 3);
    for (const QJsonObject& e : got) {
        EXPECT_TRUE(e["well_formed"].toBool()) << e["error"].toString().toStdString();
        EXPECT_TRUE(e["length_ok"].toBool());
        EXPECT_EQ(e["content_type"].toString(), "text/xml; charset=utf-8");
        EXPECT_EQ(attribute(e, "wctp-Originator", "securityCode"), "p&w\"1");
        EXPECT_EQ(attribute(e, "wctp-Recipient", "recipientID"), "55 <&> \"1\"");
        EXPECT_EQ(attribute(e, "wctp-MessageControl", "allowResponse"), "false");
    }
    EXPECT_EQ(text(got[0], "wctp-Alphanumeric"), hostile);
    EXPECT_EQ(text(got[1], "wctp-Alphanumeric"), hostile);
    EXPECT_EQ(got[2]["decoded"].toString(), hostile);
    // The ids "1" and "2" handed to Submit must reach the documents as different message numbers.
    EXPECT_NE(attribute(got[0], "wctp-MessageControl", "messageID"), attribute(got[1], "wctp-MessageControl", "messageID"));
}

TEST_F(WctpService, ScriptedAnswersReadToTheirVerdicts)
{
    // Seven answers for six rows: the loop uses the first six, and "close" is left for the post
    // after it.
    ASSERT_TRUE(startService("accept,accept211,reject:604:Busy,reject:403:Unknown recipient,garbage,empty,close"))
        << peer.errors().toStdString();
    // A 604 may be tried again, a 403 is permanent, and both texts are built from the code and the
    // peer's wording. Garbage and an empty body are Unrecognised, with no failure text of their
    // own.
    const struct {
        WctpVerdict::Kind kind;
        bool truncated, permanent;
        const char* failure;
    } expected[] = {
        {WctpVerdict::Accepted, false, false, ""},
        {WctpVerdict::Accepted, true, false, ""},
        {WctpVerdict::Rejected, false, false, "Message rejected: 604 Busy"},
        {WctpVerdict::Rejected, false, true, "Message rejected: 403 Unknown recipient"},
        {WctpVerdict::Unrecognised, false, false, ""},
        {WctpVerdict::Unrecognised, false, false, ""},
    };
    int id = 1;
    for (const auto& x : expected) {
        bool removed = false;
        const HttpResponse r = post(WctpDocument::BuildRequest(Submit(QString::number(id++)), "page", removed));
        // Rejections and garbage also come with HTTP status 200, so the verdict has to be read
        // from the body.
        ASSERT_EQ(r.status, 200) << r.error.toStdString();
        const WctpVerdict v = WctpDocument::ReadReply(r.body);
        EXPECT_EQ(v.Verdict, x.kind) << r.body.toStdString();
        EXPECT_EQ(v.Truncated, x.truncated);
        EXPECT_EQ(v.Permanent, x.permanent);
        EXPECT_EQ(v.FailureText, QString(x.failure));
    }
    // A service that hangs up gives no answer at all.
    bool removed = false;
    // Status 0 means that no HTTP response came, which keeps a hang-up apart from the empty body
    // with status 200 above.
    EXPECT_EQ(post(WctpDocument::BuildRequest(Submit("99"), "page", removed)).status, 0);
}

TEST_F(WctpService, ClientMessagesGetTheClientReplyShape)
{
    ASSERT_TRUE(startService("accept,reject:611:Queue full")) << peer.errors().toStdString();
    WctpRequestValues v = Submit("1");
    // Without a Username the builder writes a client message, with wctp-ClientOriginator in place
    // of wctp-Originator, and the peer answers in the client form.
    v.Username.reset();
    // The kinds follow the script's order. The 611 is a 6xx code, so even the rejection is not
    // permanent.
    for (auto kind : {WctpVerdict::Accepted, WctpVerdict::Rejected}) {
        bool removed = false;
        const HttpResponse r = post(WctpDocument::BuildRequest(v, "page", removed));
        ASSERT_EQ(r.status, 200) << r.error.toStdString();
        const WctpVerdict verdict = WctpDocument::ReadReply(r.body);
        EXPECT_EQ(verdict.Verdict, kind);
        EXPECT_FALSE(verdict.Permanent);
    }
    const QList<QJsonObject> got = entries();
    ASSERT_EQ(got.size(), 2);
    // The sender is "ops", an at sign and the domain from Submit.
    EXPECT_EQ(attribute(got[0], "wctp-ClientOriginator", "senderID"), "ops@example.test");
    // The id "1" was given to Submit, but a client message must not carry it.
    EXPECT_TRUE(attribute(got[0], "wctp-MessageControl", "messageID").isEmpty());
}

} // namespace
