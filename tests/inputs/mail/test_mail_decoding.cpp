// The mail interface's own decoding on small texts, quirks included: header
// unfolding that takes out the line break and keeps the blank ("Hello
// World"), header names only at a line
// start and only with the colon next to them, the mailbox and display-name
// cuts, the body part chosen from one or two levels of multipart (the first
// part only, a third level left closed), the "." cut, quoted-printable with
// its odd pairs, and HTML to text with "<br>", comments and the two entities.
#include "inputs/mail/MailDecoding.h"

#include <gtest/gtest.h>

namespace {

using namespace ZLGMail;

QString s(const char* t) { return QString::fromLatin1(t); }

TEST(MailDecoding, UnfoldTakesOutTheLineBreakAndKeepsTheBlank)
{
    struct Case {
        const char* folded;
        const char* unfolded;
    };
    const Case cases[] = {
        {"Subject: Hello\r\n World", "Subject: Hello World"},
        {"A\r\nB\r\n", "A\r\nB\r"},
        {"A: 1\r\n\t\t2\r\nB: 3", "A: 1\t\t2\r\nB: 3"},
        {"Subject: 300 MB per\r\n hour\r\n and more", "Subject: 300 MB per hour and more"},
        {"Subject: lf\n only", "Subject: lf only"},
        {"Subject: =?utf-8?q?a?=\r\n =?utf-8?q?b?=", "Subject: =?utf-8?q?a?= =?utf-8?q?b?="},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Unfold(s(c.folded)), s(c.unfolded)) << c.folded;
    const QString header = s("\r\n") + Unfold(s("Subject: Hello\r\n World")) + s("\r\n");
    EXPECT_EQ(GetHeaderValue(header, s("subject")), s("Hello World"));
}

TEST(MailDecoding, HeaderValuesByNameAtALineStart)
{
    struct Case {
        const char* header;
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {"\r\nSUBJECT: Shout\r\n", "subject", "Shout"},
        {"\r\nSubject : spaced\r\n", "subject", ""},
        {"\r\nX-Subject: other\r\nSubject: mine\r\n", "subject", "mine"},
        {"\r\nSubject: first\r\nSubject: second\r\n", "subject", "first"},
        {"\r\nSubject: at the end", "subject", ""},
        {"\r\nFrom:   <a@b.example>  \t\r\n", "from", "<a@b.example>"},
        {"\r\nTo: x\r\n", "from", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetHeaderValue(s(c.header), s(c.name)), s(c.value)) << c.header;
}

TEST(MailDecoding, MailboxAndDisplayName)
{
    EXPECT_EQ(ExtractMailbox(s("\"Plant Ops\" <ops@remote.example>")), s("ops@remote.example"));
    EXPECT_EQ(ExtractMailbox(s("ops@remote.example")), s("ops@remote.example"));
    EXPECT_EQ(ExtractMailbox(s("broken <ops@remote.example")), s("broken <ops@remote.example"));
    EXPECT_EQ(ExtractMailbox(s("ends with <")), s("ends with <"));
    EXPECT_EQ(ExtractMailbox(s("<>")), QString());
    EXPECT_EQ(ExtractFriendlyName(s("\"Plant Ops\" <ops@remote.example>")), s("Plant Ops"));
    EXPECT_EQ(ExtractFriendlyName(s("Plant Ops <ops@remote.example>")), QString());
}

struct BodyCase {
    const char* name;
    const char* header;
    const char* body;
    const char* result;
    const char* text;
    bool qp;
    bool b64;
};

TEST(MailDecoding, TheBodyPartThatBecomesThePage)
{
    const BodyCase cases[] = {
        {"no content type, cut at the dot line", "\r\nSubject: x\r\n", "one\r\n.\r\ntwo", "", "one", false, false},
        {"text/plain trimmed", "\r\nContent-Type: text/plain\r\n", "  hello \r\n", "", "hello", false, false},
        {"text/html converted", "\r\nContent-Type: text/html\r\n", "<p>One<br>Two</p>", "", "One\r\nTwo", false, false},
        {"plain first of alternative",
         "\r\nContent-Type: multipart/alternative; boundary=\"b1\"\r\n",
         "--b1\r\nContent-Type: text/plain\r\n\r\nplain text\r\n--b1\r\nContent-Type: text/html\r\n\r\n<b>html</b>\r\n--b1--",
         "", "plain text", false, false},
        {"html first of alternative",
         "\r\nContent-Type: multipart/alternative; boundary=b1\r\n",
         "--b1\r\nContent-Type: text/html\r\n\r\n<b>html</b> part\r\n--b1\r\nContent-Type: text/plain\r\n\r\nplain\r\n--b1--",
         "", "html part", false, false},
        {"mixed over alternative, base64 inner part",
         "\r\nContent-Type: multipart/mixed; boundary=\"m\"\r\n",
         "--m\r\nContent-Type: multipart/alternative; boundary=\"a\"\r\n\r\n--a\r\nContent-Type: text/plain\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\naGk=\r\n--a--\r\n--m--",
         "", "aGk=", false, true},
        {"a third level stays closed",
         "\r\nContent-Type: multipart/mixed; boundary=\"m\"\r\n",
         "--m\r\nContent-Type: multipart/alternative; boundary=\"a\"\r\n\r\n--a\r\nContent-Type: multipart/related; "
         "boundary=\"r\"\r\n\r\n--r\r\nContent-Type: text/plain\r\n\r\ndeep\r\n--r--\r\n--a--\r\n--m--",
         "", "--r\r\nContent-Type: text/plain\r\n\r\ndeep\r\n--r--", false, false},
        {"multipart without a boundary", "\r\nContent-Type: multipart/mixed\r\n", "whatever",
         "Unrecognized mail message format", "whatever", false, false},
        {"quoted-printable part", "\r\nContent-Type: multipart/alternative; boundary=q\r\n",
         "--q\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\na=3Db\r\n--q--",
         "", "a=3Db", true, false},
        {"attached message is read again", "\r\nContent-Type: multipart/mixed; boundary=z\r\n",
         "--z\r\nContent-Type: message/rfc822\r\n\r\nFrom: inner@x.example\r\n\r\ninner body\r\n--z--", "reprocess",
         "From: inner@x.example\r\n\r\ninner body", false, false},
    };
    for (const BodyCase& c : cases) {
        MailBodyFields f;
        f.HeaderText = s(c.header);
        f.BodyText = s(c.body);
        EXPECT_EQ(GetMessageBody2(f), s(c.result)) << c.name;
        EXPECT_EQ(f.BodyText, s(c.text)) << c.name;
        EXPECT_EQ(f.IsQuotedPrintable, c.qp) << c.name;
        EXPECT_EQ(f.IsBase64, c.b64) << c.name;
    }
}

TEST(MailDecoding, QuotedPrintableWithItsOddPairs)
{
    struct Case {
        const char* in;
        bool underscore;
        const char* out;
    };
    const Case cases[] = {
        {"a=3Db", false, "a=b"},
        {"a=3D41", false, "a=41"},
        {"ab=\r\ncd", false, "abcd"},
        {"ab=\ncd=\rx", false, "abcdx"},
        {"end=4", false, "end=4"},
        {"a_b=5Fc", true, "a b_c"},
        {"a_b", false, "a_b"},
        {"=4G", false, "\x04"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeQP(s(c.in), c.underscore), s(c.out)) << c.in;
    // A pair that begins with no hexadecimal digit gives code 0.
    EXPECT_EQ(DecodeQP(s("=G4x"), false), QString(QChar(0)) + s("x"));
}

TEST(MailDecoding, HtmlToTextKeepsOnlyWhatIsOutsideTags)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"<p>One<br>Two</p>", "One\r\nTwo"},
        {"a &lt; b", "a &lt; b"},
        {"5 > 4 and more", "5 "},
        {"x<!-- hidden -->y", "xy"},
        {"<!-- at start -->z", "z"},
        {"a&nbsp;&AMP;&nbsp;b", "a & b"},
        {"A\r\n\r\n\r\nB   C", "A\r\nB C"},
        {"end --> x", "end --"},
    };
    for (const Case& c : cases) {
        QString t = s(c.in);
        const QString r = mdlZLGMail::HtmlToText(t);
        EXPECT_EQ(r, s(c.out)) << c.in;
        EXPECT_EQ(t, r);
    }
}

TEST(MailDecoding, TextByTheDeclaredCharset)
{
    const QString utf8Bytes = QString::fromLatin1("T\xC3\xBCr");
    EXPECT_EQ(TextByCharset(utf8Bytes, s("utf-8")), QString::fromUtf8("Tür"));
    EXPECT_EQ(TextByCharset(QString::fromLatin1("K\xFChl"), s("iso-8859-1")), QString::fromUtf8("Kühl"));
    // No charset, an unknown one or invalid bytes: UTF-8 when valid, else Windows-1252.
    EXPECT_EQ(TextByCharset(utf8Bytes, QString()), QString::fromUtf8("Tür"));
    EXPECT_EQ(TextByCharset(QString::fromLatin1("K\xFChl"), s("x-unknown")), QString::fromUtf8("Kühl"));
    EXPECT_EQ(TextByCharset(QString::fromLatin1("K\xFChl"), s("utf-8")), QString::fromUtf8("Kühl"));
    EXPECT_EQ(CharsetOf(s("format=flowed; charset=\"UTF-8\"; x=y")), s("utf-8"));
    EXPECT_EQ(CharsetOf(s("boundary=x")), QString());
}

}  // namespace
