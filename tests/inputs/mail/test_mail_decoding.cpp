// The mail interface's own decoding on small texts, quirks included: header
// unfolding that takes out the line break and keeps the blank ("Hello
// World"), header names only at a line
// start and only with the colon next to them, the mailbox and display-name
// cuts, the body text chosen from the MIME tree (at any depth, transfer
// encoding and charset undone), the "." cut, quoted-printable with its odd
// pairs, encoded words in a header text (UTF-16 and UTF-32 either way
// round), flowed and enriched text, the page cleared of control characters,
// and HTML as a reader sees it.
#include "inputs/mail/MailDecoding.h"
#include "inputs/mail/MimeText.h"
#include "shared/text/Cp1252.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string_view>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>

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
        {"no content type, a dot line is text", "\r\nSubject: x\r\n", "one\r\n.\r\ntwo", "", "one\r\n.\r\ntwo", false,
         false},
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
        {"mixed over alternative, base64 inner part decoded",
         "\r\nContent-Type: multipart/mixed; boundary=\"m\"\r\n",
         "--m\r\nContent-Type: multipart/alternative; boundary=\"a\"\r\n\r\n--a\r\nContent-Type: text/plain\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\naGk=\r\n--a--\r\n--m--",
         "", "hi", false, true},
        {"a third level is opened",
         "\r\nContent-Type: multipart/mixed; boundary=\"m\"\r\n",
         "--m\r\nContent-Type: multipart/alternative; boundary=\"a\"\r\n\r\n--a\r\nContent-Type: multipart/related; "
         "boundary=\"r\"\r\n\r\n--r\r\nContent-Type: text/plain\r\n\r\ndeep\r\n--r--\r\n--a--\r\n--m--",
         "", "deep", false, false},
        {"multipart without a boundary", "\r\nContent-Type: multipart/mixed\r\n", "whatever",
         "Unrecognized mail message format", "whatever", false, false},
        {"quoted-printable part in its charset", "\r\nContent-Type: multipart/alternative; boundary=q\r\n",
         "--q\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
         "a=3Db T=C3=BCr\r\n--q--",
         "", "a=b T\xC3\xBCr", true, false},
        {"attached message is read again", "\r\nContent-Type: multipart/mixed; boundary=z\r\n",
         "--z\r\nContent-Type: message/rfc822\r\n\r\nFrom: inner@x.example\r\n\r\ninner body\r\n--z--", "reprocess",
         "From: inner@x.example\r\n\r\ninner body", false, false},
        {"an empty comment before an attached message", "\r\nContent-Type: multipart/mixed; boundary=z\r\n",
         "--z\r\nContent-Type: text/plain\r\n\r\n \r\n\r\n--z\r\nContent-Type: message/rfc822\r\n\r\n"
         "Subject: inner\r\n\r\ninner body\r\n--z--", "reprocess", "Subject: inner\r\n\r\ninner body", false, false},
        {"text before an attached message is the page", "\r\nContent-Type: multipart/mixed; boundary=z\r\n",
         "--z\r\nContent-Type: text/plain\r\n\r\nsee below\r\n--z\r\nContent-Type: message/rfc822\r\n\r\n"
         "Subject: inner\r\n\r\ninner body\r\n--z--", "", "see below", false, false},
        // A text sent as an attachment is the page when there is no other
        // text; calendar and contact data are no text to page.
        {"attachments only, one of them text", "\r\nContent-Type: multipart/mixed; boundary=z\r\n",
         "--z\r\nContent-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQ=\r\n--z\r\n"
         "Content-Type: text/plain; name=log.txt\r\nContent-Disposition: attachment; filename=log.txt\r\n\r\nlog\r\n--z\r\n"
         "Content-Type: text/plain; name=b.txt\r\nContent-Disposition: attachment; filename=b.txt\r\n\r\nsecond\r\n--z--",
         "", "log", false, false},
        {"an inline text after a text attachment", "\r\nContent-Type: multipart/mixed; boundary=z\r\n",
         "--z\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=log.txt\r\n\r\nlog\r\n--z\r\n"
         "Content-Type: text/plain\r\n\r\nthe text\r\n--z--",
         "", "the text", false, false},
        {"attachments only, none of them text", "\r\nContent-Type: multipart/mixed; boundary=z\r\n",
         "--z\r\nContent-Type: text/calendar; method=REQUEST\r\n\r\nBEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n--z\r\n"
         "Content-Type: text/x-vcard; name=me.vcf\r\nContent-Disposition: attachment\r\n\r\nBEGIN:VCARD\r\n--z\r\n"
         "Content-Type: application/pdf\r\nContent-Disposition: attachment\r\n\r\n%PDF\r\n--z--",
         "", "", false, false},
        // Another text subtype is plain text; enriched text without its
        // commands; flowed lines joined.
        {"text/x-log", "\r\nContent-Type: text/x-log; charset=utf-8\r\n", "rsync error: No space left on device (28)\r\n",
         "", "rsync error: No space left on device (28)", false, false},
        {"text/csv after an empty plain part", "\r\nContent-Type: multipart/mixed; boundary=z\r\n",
         "--z\r\nContent-Type: text/plain\r\n\r\n\r\n--z\r\nContent-Type: text/csv\r\n\r\nhost;load\r\ndb1;9.5\r\n--z--",
         "", "host;load\r\ndb1;9.5", false, false},
        {"text/enriched", "\r\nContent-Type: text/enriched\r\n",
         "<bold>Pumpe 2</bold> aus,\r\n<color><param>red</param>Druck</color> 0 bar\r\n\r\nbitte <<pr\xFC""fen>",
         "", "Pumpe 2 aus, Druck 0 bar\r\nbitte <pr\xC3\xBC""fen>", false, false},
        {"flowed, DelSp", "\r\nContent-Type: text/plain; charset=utf-8; format=flowed; delsp=yes\r\n",
         "Pumpe 2 seit 20 Minu \r\nten aus\r\n", "", "Pumpe 2 seit 20 Minuten aus", false, false},

        {"a part's charset on a continuation line, two levels down",
         "\r\nContent-Type: multipart/mixed; boundary=m\r\n",
         "--m\r\nContent-Type: multipart/alternative; boundary=a\r\n\r\n--a\r\nContent-Type: text/plain;\r\n\tcharset=iso-8859-2\r\n"
         "Content-Transfer-Encoding: quoted-printable\r\n\r\n=A3=F3d=BC\r\n--a--\r\n--m--",
         "", "\xC5\x81\xC3\xB3" "d\xC5\xBA", true, false},
    };
    for (const BodyCase& c : cases) {
        MailBodyFields f;
        f.HeaderText = s(c.header);
        f.BodyText = s(c.body);
        EXPECT_EQ(GetMessageBody2(f), s(c.result)) << c.name;
        // Texts of bytes (the mail) and of characters (the page) alike as
        // UTF-8 in the table.
        EXPECT_EQ(f.BodyText.toStdString(),
                  (c.result == std::string("reprocess") ? s(c.text) : QString::fromUtf8(c.text)).toStdString())
            << c.name;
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

TEST(MailDecoding, FlowedLinesJoined)
{
    struct Case {
        const char* in;
        bool delSp;
        const char* out;
    };
    const Case cases[] = {
        {"Pumpe 2 seit 20 Minu \r\nten aus", true, "Pumpe 2 seit 20 Minuten aus"},
        {"Pumpe 2 seit 20 \r\nMinuten aus", false, "Pumpe 2 seit 20 Minuten aus"},
        // A link broken where the writer wrapped it.
        {"Details: https://monitor.example/alerts/4711?host=db1& \r\nservice=disk", true,
         "Details: https://monitor.example/alerts/4711?host=db1&service=disk"},
        // Fixed lines stay lines; so do the signature separator and a
        // paragraph whose quote depth changes.
        {"one\r\ntwo \r\nthree\r\n-- \r\nOps", false, "one\r\ntwo three\r\n-- \r\nOps"},
        {"> quoted \r\n> on\r\nmine \r\n>> deeper", false, "> quoted on\r\nmine \r\n>> deeper"},
        // The writer's stuffing blank goes; LF line ends read the same.
        {"  indented\n From here", false, " indented\r\nFrom here"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnflowText(s(c.in), c.delSp).toStdString(), c.out) << c.in;
}

TEST(MailDecoding, EnrichedTextWithoutItsCommands)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"<bold>Disk full</bold> on db1", "Disk full on db1"},
        {"a <<b> and 1 < 2", "a <b> and 1 < 2"},
        {"<x-color><param>red</param>rot</x-color>", "rot"},
        {"one\r\ntwo\r\n\r\nthree\r\n\r\n\r\nfour", "one two\r\nthree\r\n\r\nfour"},
        {"<nofill>a\r\nb</nofill>\r\nc", "a\r\nb c"},
        {"<unclosed and <not a command>", "<unclosed and <not a command>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EnrichedToText(s(c.in)).toStdString(), c.out) << c.in;
}

// What a reader of a page never sees goes: control characters and what an
// escape sequence says to a terminal; a body keeps TAB and its line ends,
// each CR LF, a subject is one line.
TEST(MailDecoding, NoControlCharacterReachesThePage)
{
    using namespace std::string_view_literals;
    struct Case {
        std::string_view in;  // UTF-8, NULs included
        const char* body;
        const char* subject;
    };
    const Case cases[] = {
        {"a\r\nX-Injected: yes", "a\r\nX-Injected: yes", "a X-Injected: yes"},
        {"a\r\n X", "a\r\n X", "a X"},
        {"a\tb\nc", "a\tb\r\nc", "a\tb c"},
        {"a\n\nb\n", "a\r\n\r\nb\r\n", "a  b "},
        // UTF-16 read byte by byte: a NUL after every letter, one line end
        // between two lines.
        {"a\0\r\0\n\0b\0"sv, "a\r\nb", "a b"},
        {"\x1b[1;31mALARM\x1b[0m db1", "ALARM db1", "ALARM db1"},
        {"\x1b]0;title\x07ok \x1b]8;;http://x.example/\x1b\\link\x1b]8;;\x1b\\", "ok link", "ok link"},
        {"\x1b(Bplain\x1b" "7\x1b", "plain", "plain"},
        // A C1 control goes alone: it opens no sequence and no string
        // (DCS, OSC: bytes of a code page read by the wrong table), and the
        // text after it stays.
        {"\x01SOH\x7f DEL\x00 NUL \xc2\x9b" "2Jcsi \xc2\x85nel"sv, "SOH DEL NUL 2Jcsi nel", "SOH DEL NUL 2Jcsi nel"},
        {"Jo\xc2\x90" "e meldet: Anlage 3 steht. Gr\xc3\xbc\xc3\x9f" "e, s\xc2\x9d" "ur Anne\xc2\x9c!",
         "Joe meldet: Anlage 3 steht. Gr\xc3\xbc\xc3\x9f" "e, sur Anne!", "Joe meldet: Anlage 3 steht. Gr\xc3\xbc\xc3\x9f" "e, sur Anne!"},
        // Characters without a look go; the letters around them stay.
        {"Ala\xc2\xadrm \xcd\x8f\xe2\x80\x8c" "db1\xe2\x80\x8b\xe2\x80\x8d:\xe2\x81\xa0 \xef\xbb\xbf" "voll",
         "Alarm db1: voll", "Alarm db1: voll"},
        // A CR before text is a line end, one beside a line end or at the
        // end is nothing.
        {"safe\rEVIL", "safe\r\nEVIL", "safe EVIL"},
        {"one\r\r\ntwo\r", "one\r\ntwo", "one two"},
        // A control string without its end takes only its opener along.
        {"\x1b]no end, all text", "no end, all text", "no end, all text"},
        {"T\xc3\xbcr \xe2\x80\x93 \xce\xa9", "T\xc3\xbcr \xe2\x80\x93 \xce\xa9", "T\xc3\xbcr \xe2\x80\x93 \xce\xa9"},
    };
    for (const Case& c : cases) {
        const QString in = QString::fromUtf8(c.in.data(), qsizetype(c.in.size()));
        EXPECT_EQ(ReadableBody(in).toStdString(), c.body) << c.in;
        EXPECT_EQ(ReadableSubject(in).toStdString(), c.subject) << c.in;
    }
}

// An escape sequence or a control string that runs on past 4,096
// characters is none: its opener alone goes, the text after it stays.
TEST(MailDecoding, AnEscapeRunsNoFurtherThanItsBound)
{
    const QString esc(QChar(0x1B));
    const QString bel(QChar(0x07));
    const auto times = [](char c, int n) { return QString(n, QLatin1Char(c)); };
    struct Case {
        const char* name;
        QString in;
        QString body;
    };
    const Case cases[] = {
        {"a control sequence within the bound", esc + QStringLiteral("[") + times('1', 4000) + QStringLiteral("mok"),
         QStringLiteral("ok")},
        {"a control sequence past it", esc + QStringLiteral("[") + times('1', 5000) + QStringLiteral("m ok"),
         times('1', 5000) + QStringLiteral("m ok")},
        {"intermediates within the bound", esc + times(' ', 4000) + QStringLiteral("Bok"), QStringLiteral("ok")},
        {"intermediates past it", esc + times(' ', 5000) + QStringLiteral("ok"), times(' ', 5000) + QStringLiteral("ok")},
        {"a control string within the bound", esc + QStringLiteral("]0;") + times('t', 4000) + bel + QStringLiteral("ok"),
         QStringLiteral("ok")},
        {"a control string past it", esc + QStringLiteral("]0;") + times('t', 5000) + bel + QStringLiteral("ok"),
         QStringLiteral("0;") + times('t', 5000) + QStringLiteral("ok")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadableBody(c.in), c.body) << c.name;
        EXPECT_EQ(ReadableSubject(c.in), c.body) << c.name;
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
    // Every name of Windows-1252 reads it, ISO-8859-1's among them, as mail
    // programs label it: 0x80 to 0x9F are its letters and marks, no control
    // characters. A seven-bit label says nothing of an eighth bit.
    const QString cp1252 = Cp1252::toUnicode("Jo\x9e" "e \x80 \x96 \x93\x94 \x84\x85 \x9b \x98\x8a\x9f s\x9cur");
    ASSERT_EQ(cp1252, QString::fromUtf8("Jože € – “” „… › ˜ŠŸ sœur"));
    for (const char* label : {"iso-8859-1", "ISO-8859-1", " latin1 ", "l1", "iso_8859-1:1987", "iso_8859-1", "iso8859-1",
                              "iso88591", "cp819", "ibm819", "csisolatin1", "iso-ir-100", "windows-1252", "cp1252", "x-cp1252",
                              "us-ascii", "ascii", "ANSI_X3.4-1968"})
        EXPECT_EQ(TextByCharset(cp1252, s(label)), cp1252) << label;
    for (const char* label : {"us-ascii", "ascii", "ANSI_X3.4-1968"})
        EXPECT_EQ(TextByCharset(utf8Bytes, s(label)), QString::fromUtf8("Tür")) << label;
    EXPECT_EQ(TextByCharset(utf8Bytes, s("iso-8859-1")), QString::fromUtf8("TÃ¼r"));
    EXPECT_EQ(TextByCharset(Cp1252::toUnicode("\xa4\xbd"), s("iso-8859-15")), QString::fromUtf8("€œ"));
    // UTF-16 and UTF-32 by their byte-order mark, or by the order whose
    // reading is text; a UTF-8 mark is no text either.
    const QString latin = QString::fromUtf8("Tür offen");
    const QString greek = QString::fromUtf8("Σφάλμα db1");
    const auto bytesOf = [](const QByteArray& b) { return Cp1252::toUnicode(b); };
    const auto utf16 = [](const QString& t, bool little) {
        QByteArray b;
        for (const QChar c : t)
            little ? b.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8))
                   : b.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
        return b;
    };
    for (const QString& t : {latin, greek}) {
        for (const char* cs : {"utf-16", "UTF-16"}) {
            EXPECT_EQ(TextByCharset(bytesOf("\xff\xfe" + utf16(t, true)), s(cs)), t);
            EXPECT_EQ(TextByCharset(bytesOf("\xfe\xff" + utf16(t, false)), s(cs)), t);
            EXPECT_EQ(TextByCharset(bytesOf(utf16(t, true)), s(cs)), t);
            EXPECT_EQ(TextByCharset(bytesOf(utf16(t, false)), s(cs)), t);
        }
        EXPECT_EQ(TextByCharset(bytesOf(utf16(t, true)), s("utf-16le")), t);
        QByteArray ucs4;
        for (const char32_t c : t.toUcs4())
            ucs4.append(char(c & 0xff)).append(char((c >> 8) & 0xff)).append(char(c >> 16)).append('\0');
        EXPECT_EQ(TextByCharset(bytesOf(ucs4), s("utf-32")), t);
        EXPECT_EQ(TextByCharset(bytesOf(QByteArray("\xff\xfe\0\0", 4) + ucs4), s("utf-32")), t);
        EXPECT_EQ(TextByCharset(bytesOf("\xef\xbb\xbf" + t.toUtf8()), s("utf-8")), t);
        // No charset that tells the bytes (none, a seven-bit one, an unknown
        // one): the byte-order mark does, as for a drop file.
        for (const char* cs : {"", "us-ascii", "x-unknown"}) {
            EXPECT_EQ(TextByCharset(bytesOf("\xff\xfe" + utf16(t, true)), s(cs)), t) << cs;
            EXPECT_EQ(TextByCharset(bytesOf("\xfe\xff" + utf16(t, false)), s(cs)), t) << cs;
        }
    }
    // A surrogate without its partner, and half a unit at the end, are no
    // characters: each is U+FFFD and the character after it stays.
    EXPECT_EQ(TextByCharset(bytesOf(QByteArray("\xff\xfe\x00\xd8x\x00\x00\xdcy\x00z", 11)), s("utf-16")),
              QString::fromUtf8("\xEF\xBF\xBDx\xEF\xBF\xBDy\xEF\xBF\xBD"));
    EXPECT_EQ(CharsetOf(s("format=flowed; charset=\"UTF-8\"; x=y")), s("utf-8"));
    EXPECT_EQ(CharsetOf(s("boundary=x")), QString());
}

TEST(MailDecoding, HtmlAsAReaderSeesIt)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"<html><head><title>Alarm</title><style>body{font-family:Arial} p{margin:0}</style></head><body>"
         "<p>Pumpe&nbsp;2 &amp; Pumpe 3 aus</p><p>Druck &lt; 2 bar &gt; Grenzwert &quot;rot&quot; &#8211; &euro;5 "
         "&uuml;</p><div>Zeile A</div><div>Zeile B</div><script>var x = 1;</script></body></html>",
         "Pumpe 2 & Pumpe 3 aus\r\nDruck < 2 bar > Grenzwert \"rot\" \xE2\x80\x93 \xE2\x82\xAC" "5 \xC3\xBC\r\nZeile A\r\nZeile B"},
        {"<p class=MsoNormal>Kosten 5 &euro; &#8211; T&uuml;r offen<o:p></o:p></p>\r\n<p class=MsoNormal>Gr&uuml;&szlig;e</p>",
         "Kosten 5 \xE2\x82\xAC \xE2\x80\x93 T\xC3\xBCr offen\r\nGr\xC3\xBC\xC3\x9F" "e"},
        {"<p>One<br>Two</p>", "One\r\nTwo"},
        {"<p>a<br><br>b</p><p></p><p>\r\n  c \t d</p>", "a\r\n\r\nb\r\nc d"},
        {"x<!-- hidden -->y", "xy"},
        {"<div>Zeile A</div>Zeile B<p>C</p>D", "Zeile A\r\nZeile B\r\nC\r\nD"},
        {"<ul><li>one</li><li>two</li></ul><h2>Head</h2><table><tr><td>c1</td></tr><tr><td>c2</td></tr></table>",
         "one\r\ntwo\r\nHead\r\nc1\r\nc2"},
        {"<p>Bild <img src=\"cid:1\"> hier</p>", "Bild hier"},
        // The fixed-pitch tags, which Qt's reader cannot set outside a GUI.
        {"<pre>Wert  1\nWert 2</pre><tt>t</tt> <code>c</code> <kbd>k</kbd> <samp>s</samp> < PRE >p</pre>",
         "Wert 1\r\nWert 2\r\nt c k s\r\np"},
    };
    for (const Case& c : cases) {
        QString t = QString::fromUtf8(c.in);
        const QString r = mdlZLGMail::HtmlToText(t);
        EXPECT_EQ(r.toStdString(), c.out) << c.in;
        EXPECT_EQ(t, r);
    }
}

// A mail names a style sheet or an image on this machine: the reader never
// reads it (a style sheet would change the text; a device would never end).
TEST(MailDecoding, HtmlReaderLoadsNothingFromOutside)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString css = dir.filePath(QStringLiteral("pre.css"));
    QFile f(css);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("p { white-space: pre }\n");
    f.close();
    for (const QString& html : {QStringLiteral("<link rel=\"stylesheet\" href=\"%1\"><p>a\nb</p>"),
                                QStringLiteral("<style>@import url(%1);</style><p>a\nb</p>")}) {
        QString t = html.arg(css);
        EXPECT_EQ(mdlZLGMail::HtmlToText(t).toStdString(), "a b") << html.toStdString();
    }
}

// A word processor's head runs long and a hostile mail may nest its markup
// deep, which costs Qt's reader time by the square of the depth: the parts no
// reader shows go first, then only the first 32 KiB of text of what is left
// is read.
TEST(MailDecoding, HtmlReaderReadsABoundedPartOfLongMarkup)
{
    QString style = QStringLiteral("<html><head><title>Alarm</title><style><!--\n");
    while (style.size() < 100 * 1024)
        style += QStringLiteral("p.MsoListParagraph, li.MsoListParagraph {margin-left:36.0pt; font-size:11.0pt;}\n");
    struct Case {
        const char* name;
        QString html;
        QString text;
    };
    const Case cases[] = {
        {"a long head", style + QStringLiteral("--></style></head><body><p>Pumpe 2 aus</p></body></html>"),
         QStringLiteral("Pumpe 2 aus")},
        {"a header element is no head", QStringLiteral("<header>Kopf</header><p>Text</p>"), QStringLiteral("Kopf\r\nText")},
        {"a comment without its end hides the rest", QStringLiteral("<p>a</p><!-- b <p>c</p>"), QStringLiteral("a")},
        {"a style sheet without its end hides the rest", QStringLiteral("<p>a</p><STYLE type=text/css>p{}"), QStringLiteral("a")},
        {"a head without its end", QStringLiteral("<head><p>a</p>"), QStringLiteral("a")},
        {"markup past 32 KiB", QStringLiteral("<p>erste</p>") + QString(40 * 1024, QLatin1Char('x')) + QStringLiteral("<p>letzte</p>"),
         QStringLiteral("erste\r\n") + QString(32 * 1024 - 5, QLatin1Char('x'))},  // the bound counts text: "erste" and the x's
        // What the passes before the reader take out spends none of the
        // bound: an inline logo, inline styles, tags with no text.
        {"an inline logo before the text",
         QStringLiteral("<html><body><p><img src=\"data:image/png;base64,") + QString(40 * 1024, QLatin1Char('A')) +
             QStringLiteral("\" alt=\"Logo\" width=\"120\"></p><h1>Pumpe 2 aus</h1><p>seit 10:02</p></body></html>"),
         QStringLiteral("Pumpe 2 aus\r\nseit 10:02")},
        {"one long inline style",
         QStringLiteral("<div style=\"") +
             QStringLiteral("font-family:Arial,Helvetica,sans-serif;font-size:14px;line-height:20px;color:#333333;").repeated(600) +
             QStringLiteral("\">Pumpe 2 aus</div>"),
         QStringLiteral("Pumpe 2 aus")},
        {"inline styles on every cell",
         QStringLiteral("<table><tr>") +
             QStringLiteral("<td style=\"font-family:Arial,sans-serif;font-size:14px;line-height:20px;color:#333333;padding:0\">"
                            "<font face=\"Arial\"> </font></td>").repeated(400) +
             QStringLiteral("<td>Pumpe 2 aus</td></tr></table>"),
         QStringLiteral("Pumpe 2 aus")},
        // White space shows one blank or one line break however long it runs.
        {"white space past 32 KiB", QStringLiteral("<p>erste</p>") + QStringLiteral(" \r\n\t").repeated(10 * 1024) +
                                        QStringLiteral("<pre>a  \n\n\n b</pre>"),
         QStringLiteral("erste\r\na\r\nb")},
    };
    for (const Case& c : cases) {
        QString t = c.html;
        EXPECT_EQ(mdlZLGMail::HtmlToText(t).toStdString(), c.text.toStdString()) << c.name;
    }
    // Elements nested deeper than the reader opens keep their text, tables
    // (a table, its row and its cell to each level) as blocks do.
    const struct {
        const char* name;
        int levels;
        QString open;
        QString close;
    } deepCases[] = {
        {"nested blocks", 150, QStringLiteral("<div>"), QStringLiteral("</div>")},
        {"nested tables", 120, QStringLiteral("<table><tr><td>"), QStringLiteral("</td></tr></table>")},
        {"nested tables with their bodies", 120, QStringLiteral("<table><tbody><tr><td>"),
         QStringLiteral("</td></tr></tbody></table>")},
        {"nested tables never closed", 120, QStringLiteral("<table><tr><td>"), QString()},
    };
    for (const auto& c : deepCases) {
        QString t = c.open.repeated(c.levels) + QStringLiteral("Server down") + c.close.repeated(c.levels) +
                    QStringLiteral("<p>db1</p>");
        EXPECT_EQ(mdlZLGMail::HtmlToText(t), QStringLiteral("Server down\r\ndb1")) << c.name;
    }
    // A megabyte nested ever deeper: read in the time of 32 KiB of text,
    // the elements past a depth read as the text of the one around them.
    QString deep;
    while (deep.size() < 1024 * 1024)
        deep += QStringLiteral("<b><i>x");
    EXPECT_EQ(mdlZLGMail::HtmlToText(deep).size(), 32 * 1024);
}

// The markup around a mail's text that no reader shows: the document type
// an alerting tool's template begins with, an XML prolog, Word's list
// markers and the like. The page begins with the text a reader sees first.
TEST(MailDecoding, HtmlMarkupNoReaderSeesIsDropped)
{
    struct Case {
        const char* name;
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"an HTML 4 document type",
         "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\">\r\n"
         "<html><body><p>Pumpe 2 aus</p></body></html>",
         "Pumpe 2 aus"},
        {"an XHTML document type",
         "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
         "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\r\n<html xmlns=\"http://www.w3.org/1999/xhtml\">"
         "<head><title>Alert</title></head><body><b>PROBLEM:</b> Pumpe 2 aus</body></html>",
         "PROBLEM: Pumpe 2 aus"},
        {"an HTML5 document type", "<!doctype html><p>Pumpe 2 aus</p>", "Pumpe 2 aus"},
        {"an XML prolog", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!DOCTYPE html>\r\n<html><p>Pumpe 2 aus</p></html>",
         "Pumpe 2 aus"},
        {"Word's list markers",
         "<p class=MsoListParagraphCxSpFirst style='mso-list:l0 level1 lfo1'><![if !supportLists]><span "
         "style='font-family:Symbol'><span style='mso-list:Ignore'>\xC2\xB7<span style='font:7.0pt \"Times New Roman\"'>"
         "&nbsp;&nbsp;&nbsp; </span></span></span><![endif]>Pumpe 2 aus<o:p></o:p></p>"
         "<p class=MsoListParagraphCxSpLast><![if !supportLists]><span>2.<span>&nbsp;&nbsp; </span></span><![endif]>"
         "Druck 0 bar<o:p></o:p></p>",
         "\xC2\xB7 Pumpe 2 aus\r\n2. Druck 0 bar"},
        {"Word's conditional comments", "<!--[if gte mso 9]><xml><o:OfficeDocumentSettings/></xml><![endif]--><p>a</p>", "a"},
        // As an HTML reader reads it: a declaration up to its first ">".
        {"a CDATA section", "<p>a <![CDATA[x < y & z]]> b</p>", "a b"},
        {"processing instructions", "<?php echo 1; ?><p>a<?x?>b</p>", "ab"},
        {"empty ones", "a<!>b<?>c", "abc"},
        {"a declaration without its end hides the rest", "<p>a</p><!DOCTYPE html b", "a"},
        {"a declaration ends at its first \">\"", "<p>a</p><!DOCTYPE html <p>b</p>", "a\r\nb"},
        {"a declaration among the tags", "<p>a<!ELEMENT x ANY>b</p>", "ab"},
        {"a \"<\" that begins no markup stays", "<p>1 < 2 <= 3 <3 < /></p>", "1 < 2 <= 3 <3 < />"},
    };
    for (const Case& c : cases) {
        QString t = QString::fromUtf8(c.in);
        EXPECT_EQ(mdlZLGMail::HtmlToText(t).toStdString(), c.out) << c.name;
    }
}

// A reference to a surrogate half reads U+FFFD, as in a browser, and the
// character after it stays: Qt's reader would set the half, which joins the
// next character into another one.
TEST(MailDecoding, HtmlReferenceToNoCharacterReadsTheReplacementCharacter)
{
    const QString fffd(QChar::ReplacementCharacter);
    struct Case {
        QString in;
        QString out;
    };
    const Case cases[] = {
        {QStringLiteral("a&#xD800;x"), QStringLiteral("a") + fffd + QStringLiteral("x")},
        {QStringLiteral("a&#55296;x"), QStringLiteral("a") + fffd + QStringLiteral("x")},
        {QStringLiteral("a&#XDFFF;x"), QStringLiteral("a") + fffd + QStringLiteral("x")},
        // Two halves of references are no pair.
        {QStringLiteral("&#xD83D;&#xDE00;"), fffd + fffd},
        {QStringLiteral("a&#x110000;x&#0;y"), QStringLiteral("a") + fffd + QStringLiteral("x") + fffd + QStringLiteral("y")},
        // A half in the text itself.
        {QStringLiteral("a") + QChar(0xD800) + QStringLiteral("x<br>") + QChar(0xDC00),
         QStringLiteral("a") + fffd + QStringLiteral("x\r\n") + fffd},
        // References to characters stay as Qt reads them.
        {QStringLiteral("&#x1F600; &#65;&#x42; &#128; &#xD800 &#x41x;"),
         QString::fromUtf8("\xF0\x9F\x98\x80 AB \xE2\x82\xAC &#xD800 &#x41x;")},
        // One at the end of the text needs no ";", and a tag that shows
        // nothing does not end it.
        {QStringLiteral("a&#xD800"), QStringLiteral("a") + fffd},
        {QStringLiteral("a&#xD800<img src=x>"), QStringLiteral("a") + fffd},
    };
    for (const Case& c : cases) {
        QString t = c.in;
        EXPECT_EQ(mdlZLGMail::HtmlToText(t), c.out) << c.in.toStdString();
    }
}

// An element whose inline style hides it (a mail template's preview text)
// goes with all it holds, and a character without a look is no text: the
// page begins with what a reader sees first.
TEST(MailDecoding, HtmlAReaderNeverSeesIsNoText)
{
    const QString padding = QString::fromUtf8("\u034F\u200C&nbsp;").repeated(60);
    struct Case {
        const char* name;
        QString in;
        QString out;
    };
    const Case cases[] = {
        {"a template's preview block",
         QStringLiteral("<body><div style=\"display:none;font-size:1px;color:#ffffff;line-height:1px;max-height:0px;"
                        "max-width:0px;opacity:0;overflow:hidden;mso-hide:all;\">Pumpe 2 seit 10:02 aus ") +
             padding + QStringLiteral("</div><h1>PROBLEM: Pumpe 2 aus</h1><p>Host: db1</p></body>"),
         QStringLiteral("PROBLEM: Pumpe 2 aus\r\nHost: db1")},
        {"nested, any case, !important",
         QStringLiteral("<DIV STYLE='Display : None !important'><div>a</div><div>b<p>c</div></DIV><p>d</p>"), QStringLiteral("d")},
        {"unquoted", QStringLiteral("<span style=display:none>x</span>y"), QStringLiteral("y")},
        {"Outlook's own", QStringLiteral("<p>a<span style=\"mso-hide: all\">x<b>y</b></span>b</p>"), QStringLiteral("ab")},
        {"ended by the element around it", QStringLiteral("<div>a<span style=\"display:none\">x</div><p>b</p>"),
         QStringLiteral("a\r\nb")},
        {"a paragraph the next one ends", QStringLiteral("<p style=\"display:none\">x<b>y</b><p>z</p>"), QStringLiteral("z")},
        {"a cell the next one ends",
         QStringLiteral("<table><tr><td style=\"display:none\">x<td>y</tr><tr><td style=\"display:none\">x<tr><td>z</table>"),
         QStringLiteral("y\r\nz")},
        {"with no content", QStringLiteral("<p>a<img style=\"display:none\" src=\"x\">b<br style=\"display:none\">c</p>"),
         QStringLiteral("abc")},
        // What shows stays.
        {"styles that show",
         QStringLiteral("<div style=\"display:block;color:red\">a</div><div style=\"font-family:none\">b</div>"
                        "<div title=\"display:none\" data-style=\"display:none\">c</div><p>display:none</p>"),
         QStringLiteral("a\r\nb\r\nc\r\ndisplay:none")},
        // As a browser ends an open heading: a heading's start tag ends the
        // heading it stands in, unless an element is open in that one.
        {"a hidden heading the next one ends", QStringLiteral("<h1 style=\"display:none\">x<h2>Server down</h2>"),
         QStringLiteral("Server down")},
        {"a hidden heading with an element open in it", QStringLiteral("<h1 style=\"display:none\"><b>x<h2>y</h2></b></h1>z"),
         QStringLiteral("z")},
        // Of two display declarations the later wins, unless only the
        // earlier one is important.
        {"display shown again", QStringLiteral("<div style=\"display:none; display:block\">Server down</div>"),
         QStringLiteral("Server down")},
        {"display hidden again", QStringLiteral("<div style=\"display:block;display:none\">x</div>y"), QStringLiteral("y")},
        {"an important display", QStringLiteral("<div style=\"display:none!important;display:block\">x</div>y"),
         QStringLiteral("y")},
        {"characters without a look",
         QStringLiteral("<p>Pumpe") + padding.left(40) + QStringLiteral("&shy;2 aus&#8203;&#x200D;&#x2060;&#xFEFF;</p><p>") +
             padding + QStringLiteral("</p><p>Host: db1</p>"),
         QStringLiteral("Pumpe 2 aus\r\nHost: db1")},
    };
    for (const Case& c : cases) {
        QString t = c.in;
        EXPECT_EQ(mdlZLGMail::HtmlToText(t), c.out) << c.name;
    }
}

// An HTML mail on a thread of its own, given a minute to be read: a reading
// whose time grows with the square of the mail never ends in it.
std::optional<QString> readWithinAMinute(const QByteArray& html)
{
    const QByteArray mail = "From: ops@remote.example\r\nSubject: x\r\nMIME-Version: 1.0\r\n"
                            "Content-Type: text/html; charset=utf-8\r\n\r\n" + html;
    auto read = std::make_shared<std::promise<QString>>();
    std::future<QString> text = read->get_future();
    std::thread([mail, read] { read->set_value(FirstReadableText(mail).text); }).detach();
    if (text.wait_for(std::chrono::minutes(1)) != std::future_status::ready)
        return std::nullopt;
    return text.get();
}

// Hidden parts without their ends, many times over: each mail is read in
// one pass (120,000 heads took minutes, each one searching the rest of the
// mail for its end) and gives the text around them.
TEST(MailDecoding, HtmlHiddenPartsWithoutTheirEndsAreReadInOnePass)
{
    const auto times = [](const char* part, int n) {
        QByteArray r;
        r.reserve(n * qsizetype(qstrlen(part)));
        for (int i = 0; i < n; ++i)
            r += part;
        return r;
    };
    struct Case {
        const char* name;
        QByteArray html;
        const char* text;
    };
    const Case cases[] = {
        {"heads", "<p>Alarm</p>" + times("<head>\n", 120000) + "<p>Pumpe 2 aus</p>", "Alarm\r\nPumpe 2 aus"},
        {"heads with titles", "<p>Alarm</p>" + times("<HEAD><title>t</title>", 60000) + "<p>Pumpe 2 aus</p>",
         "Alarm\r\nPumpe 2 aus"},
        {"style sheets", "<p>Alarm</p>" + times("<style>\n", 120000), "Alarm"},
        {"scripts", "<p>Alarm</p>" + times("<script>\n", 120000), "Alarm"},
        {"titles", "<p>Alarm</p>" + times("<title>\n", 120000), "Alarm"},
        {"comments", "<p>Alarm</p>" + times("<!--\n", 120000), "Alarm"},
        {"declarations", "<p>Alarm</p>" + times("<!x\n", 120000), "Alarm"},
        {"CDATA sections", "<p>Alarm</p>" + times("<![CDATA[\n", 120000), "Alarm"},
        {"every kind", "<p>Alarm</p>" + times("<head>\n", 60000) + times("<title><style><script><!--<!x<?x<![CDATA[", 20000),
         "Alarm"},
    };
    for (const Case& c : cases) {
        const std::optional<QString> text = readWithinAMinute(c.html);
        ASSERT_TRUE(text.has_value()) << c.name << ": not read in a minute";
        EXPECT_EQ(text->left(200).toStdString(), c.text) << c.name;
    }
}

TEST(MailDecoding, HeaderTextDecodedWordByWord)
{
    struct Case {
        const char* raw;  // the header's bytes
        const char* text;
    };
    const Case cases[] = {
        {"=?utf-8?q?T=C3=BCr?= offen", "T\xC3\xBCr offen"},
        {"Alarm: =?utf-8?q?T=C3=BCr_offen_im_K=C3=BChlraum?=", "Alarm: T\xC3\xBCr offen im K\xC3\xBChlraum"},
        {"=?utf-8?q?K=C3=BChlraum?= 3 zu warm", "K\xC3\xBChlraum 3 zu warm"},
        // Adjacent words lose the white space between them, folds included;
        // each word is read by its own charset and encoding.
        {"=?iso-8859-1?q?K=FChl?= \t =?utf-8?b?cmF1bSDigJM=?= 3", "K\xC3\xBChlraum \xE2\x80\x93 3"},
        {"=?iso-8859-1?Q?Tank_1?==?utf-8?Q?_leer?=", "Tank 1 leer"},
        // A character parted between two words of one charset.
        {"a =?utf-8?q?=E2=80?= =?utf-8?q?=93?= b", "a \xE2\x80\x93 b"},
        // UTF-16 and UTF-32 either way round: by the byte-order mark (as
        // Python's codecs and .NET write them), else in the order whose
        // reading is text.
        // Base64 words of one charset, each with its padding, as Python's
        // mail package parts a long subject; a character parted between them.
        {"=?utf-8?b?YWI=?= =?utf-8?b?Y2Q=?= =?utf-8?b?ZQ==?=", "abcde"},
        {"=?utf-8?b?zrvOtc6vzrHPgiBkYjE6IM6/IM60zq/Pg866zr/PgiDOtc6vzr3Osc65IM+Azrs=?=\r\n =?utf-8?b?zq7Pgc63z4I=?=",
         "\xCE\xBB\xCE\xB5\xCE\xAF\xCE\xB1\xCF\x82 db1: \xCE\xBF \xCE\xB4\xCE\xAF\xCF\x83\xCE\xBA\xCE\xBF\xCF\x82 "
         "\xCE\xB5\xCE\xAF\xCE\xBD\xCE\xB1\xCE\xB9 \xCF\x80\xCE\xBB\xCE\xAE\xCF\x81\xCE\xB7\xCF\x82"},
        {"=?utf-8?b?4oI=?= =?utf-8?b?rA==?=5", "\xE2\x82\xAC""5"},
        {"a =?utf-8?b?" "?= b", "a  b"},
        {"=?utf-16?B?AEgAaQ==?=", "Hi"},
        {"=?utf-16?b?//5IAGkA?=", "Hi"},
        {"=?utf-16?B?SABpAA==?=", "Hi"},
        {"=?utf-16?B?/v8ASABp?=", "Hi"},
        {"=?UTF-16?Q?H=00i=00?=", "Hi"},
        {"=?utf-16le?B?SABpAA==?=", "Hi"},
        {"=?utf-16?b?//6pA7wDrQOzA7ED?=", "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1"},
        {"=?utf-16?b?qQO8A60DswOxAw==?=", "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1"},
        {"=?utf-16?b?A6kDvAOtA7MDsQ==?=", "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1"},
        {"=?utf-16?b?MMYwuTDI?= =?utf-16?b?xjC5MMgw?=", "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88"},
        {"=?utf-16?b?FAQ4BEEEOgQ=?= voll", "\xD0\x94\xD0\xB8\xD1\x81\xD0\xBA voll"},
        {"=?utf-16?b?ZABiADEAIAA92CXd?=", "db1 \xF0\x9F\x94\xA5"},
        {"=?utf-32?b?//4AAEgAAABpAAAA?=", "Hi"},
        {"=?utf-32?b?SAAAAGkAAAA=?=", "Hi"},
        {"=?utf-32?b?AAAASAAAAGk=?=", "Hi"},
        {"=?utf-32?b?AAADqQAAA7wAAAOtAAADswAAA7E=?=", "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1"},
        // Words that do not decode stay as written, and so does plain text.
        {"=?utf-8?b?!!nicht base64?= und =?utf-8?b?YWJj?=", "=?utf-8?b?!!nicht base64?= und abc"},
        {"=?utf-8?x?abc?= =?utf-8?q?=ZZ?= =?utf-8?b?YWJjZ?= =?utf-8?q?T=C3=BCr", "=?utf-8?x?abc?= =?utf-8?q?=ZZ?= =?utf-8?b?YWJjZ?= =?utf-8?q?T=C3=BCr"},
        {"=?utf-8?b?YWJjZA?= without padding", "abcd without padding"},
        // Every name of Windows-1252 as Windows-1252; a seven-bit label's
        // eighth bit as UTF-8 when valid, else Windows-1252.
        {"=?iso-8859-1?Q?Jo=9Ee_=96_=93steht=94_=85?=", "Jo\xC5\xBE" "e \xE2\x80\x93 \xE2\x80\x9Csteht\xE2\x80\x9D \xE2\x80\xA6"},
        {"=?latin1?b?Sm+eZTogQW5sYWdlIDMgliCEc3RlaHST?=",
         "Jo\xC5\xBE" "e: Anlage 3 \xE2\x80\x93 \xE2\x80\x9Esteht\xE2\x80\x9C"},
        {"=?ISO-8859-1*de?Q?s=9Cur?= =?iso-8859-1?q?_=80?=", "s\xC5\x93ur \xE2\x82\xAC"},
        {"=?us-ascii?Q?T=C3=BCr?= =?us-ascii?Q?_=80_T=FCr?=", "T\xC3\xBCr \xE2\x82\xAC T\xC3\xBCr"},
        {"Re: Tank 3 voll", "Re: Tank 3 voll"},
        {"raw K\xFChlraum", "raw K\xC3\xBChlraum"},
        {"raw K\xC3\xBChlraum", "raw K\xC3\xBChlraum"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeHeaderText(s(c.raw)).toStdString(), c.text) << c.raw;
}

}  // namespace
