// Tables for the mail dialogue's pure helpers: quoted-printable, the Base64
// wrappers, the CRAM-MD5 digest, dot-stuffing, header and address rules,
// display names, EHLO extensions, the MX answer handler, and the machine's
// DNS server list.
#include "support/ZlTest.h"

#include "connector/mail/DnsControl.h"
#include "connector/mail/MailEncoding.h"
#include "connector/mail/MailHosts.h"
#include "connector/mail/ServerReply.h"
#include "connector/mail/SmtpDialogue.h"
#include "shared/text/Cp1252.h"

#include <QFile>

namespace {

struct TextCase {
    const char* name;
    QString in;
    QString out;
};

}  // namespace

TEST(MailEncoding, QuotedPrintable)
{
    const TextCase cases[] = {
        {"plain", "abc", "abc"},
        {"equals sign", "a=b", "a=3Db"},
        {"latin-1 letter", QString::fromUtf8("caf\xc3\xa9"), "caf=E9"},
        {"windows-1252 euro", QString::fromUtf8("\xe2\x82\xac"), "=80"},
        {"windows-1252 en dash", QString::fromUtf8("a \xe2\x80\x93 b"), "a =96 b"},
        {"outside windows-1252", QString::fromUtf8("\xce\xa9"), "?"},
        {"control character", QString("a") + QChar(1), "a=01"},
        {"trailing blank", "end ", "end=20"},
        {"blank before line end", "x \r\ny", "x=20\r\ny"},
        {"tab inside", "a\tb", "a\tb"},
        {"hard line break", "one\r\ntwo", "one\r\ntwo"},
        {"bare LF is a line break", "one\ntwo", "one\r\ntwo"},
        {"bare CR is encoded", "one\rtwo", "one=0Dtwo"},
        {"long line gets a soft break", QString(100, 'a'), QString(75, 'a') + "=\r\n" + QString(25, 'a')},
        {"encoded triple is not split", QString(74, 'a') + "=", QString(74, 'a') + "=\r\n=3D"},
        {"empty", "", ""},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MailEncoding::QPFormat(c.in), c.out);
    }
    // Every encoded line stays within 76 characters.
    for (const QString& line : MailEncoding::QPFormat(QString(500, QChar(0xe9))).split("\r\n"))
        EXPECT_LE(line.size(), 76);
}

TEST(MailEncoding, CharsetsHeaderWordsAndDisplayNames)
{
    const struct {
        QString text;
        const char* charset;
    } charsets[] = {
        {"plain\r\ntext\t", ""},
        {QString::fromUtf8("K\xc3\xbchlraum \xe2\x80\x93 \xe2\x82\xac"), "windows-1252"},
        {QString::fromUtf8("Ventil \xce\xa9"), "utf-8"},
        {"a ? b", ""},
    };
    for (const auto& c : charsets)
        EXPECT_EQ(MailEncoding::BodyCharset(c.text), QString(c.charset)) << c.text.toStdString();
    // A UTF-8 body reaches the single-byte line writer as its bytes.
    const QString omega = QString::fromUtf8("\xce\xa9");
    EXPECT_EQ(Cp1252::fromUnicode(MailEncoding::WireText(omega, "utf-8")), omega.toUtf8());
    EXPECT_EQ(MailEncoding::WireText(omega, "windows-1252"), omega);
    EXPECT_EQ(MailEncoding::QPFormat(MailEncoding::WireText(omega, "utf-8")), "=CE=A9");

    EXPECT_EQ(MailEncoding::HeaderText("Alarm\r\nnow"), "Alarm now");
    EXPECT_EQ(MailEncoding::HeaderText(QString::fromUtf8("K\xc3\xbchl")), "=?utf-8?B?S8O8aGw=?=");
    // Long texts become several words, none over 75 characters, and no
    // character is split between two of them.
    const QString longText = QString::fromUtf8("\xc3\xbc\xf0\x9f\x93\x9f").repeated(30);
    const QString words = MailEncoding::HeaderText(longText);
    QByteArray joined;
    for (const QString& w : words.split(" ")) {
        EXPECT_LE(w.size(), 75);
        ASSERT_TRUE(w.startsWith("=?utf-8?B?") && w.endsWith("?="));
        const QByteArray bytes = QByteArray::fromBase64(w.mid(10, w.size() - 12).toLatin1());
        EXPECT_EQ(QString::fromUtf8(bytes).toUtf8(), bytes) << "a character split between words";
        joined += bytes;
    }
    EXPECT_EQ(QString::fromUtf8(joined), longText);

    EXPECT_EQ(MailEncoding::DisplayName("Ops Desk"), "Ops Desk");
    EXPECT_EQ(MailEncoding::DisplayName("Smith, John"), "\"Smith, John\"");
    EXPECT_EQ(MailEncoding::DisplayName("John \"Q\" Smith"), "\"John \\\"Q\\\" Smith\"");
    EXPECT_EQ(MailEncoding::DisplayName(QString::fromUtf8("Zo\xc3\xab")), "=?utf-8?B?Wm/Dqw==?=");
}

namespace {

// What a mail reader shows of a header text: encoded words decoded (the
// blank between two of them dropped), anything else as it stands.
QString readerView(const QString& text)
{
    if (!text.startsWith("=?"))
        return text;
    QByteArray bytes;
    for (const QString& w : text.split(' ')) {
        EXPECT_TRUE(w.startsWith("=?utf-8?B?") && w.endsWith("?=")) << w.toStdString();
        EXPECT_LE(w.size(), 75);
        bytes += QByteArray::fromBase64(w.mid(10, w.size() - 12).toLatin1());
    }
    return QString::fromUtf8(bytes);
}

// A folded header line's physical lines, and the line unfolded again.
QStringList physicalLines(const QString& folded) { return folded.split("\r\n"); }
QString unfolded(const QString& folded) { return QString(folded).remove("\r\n"); }

}  // namespace

// Texts a reader would show otherwise than typed go as encoded words: control
// characters, anything shaped like the start of an encoded word, and a run
// without blanks too long to fold; printable ASCII stays as it is.
TEST(MailEncoding, HeaderTextsThatAReaderWouldMisreadAreEncoded)
{
    struct Case {
        const char* name;
        QString text;
        bool encoded;
    };
    const Case cases[] = {
        {"plain", "Server down", false},
        {"tab and blanks", "a\tb   c ", false},
        {"escape sequence", QString("Alarm \x1b[31mred"), true},
        {"NUL", QString::fromLatin1("a\0b", 3), true},
        {"DEL", QString("a") + QChar(0x7f) + "b", true},
        {"bell", QString("a\ab"), true},
        {"C1 control", QString("a") + QChar(0x85) + "b", true},
        {"encoded-word look-alike", "=?utf-8?q?Gewinn?=", true},
        {"look-alike inside a word", "price=?x", true},
        {"question mark and equals apart", "a ?= b = ? c", false},
        {"run of 900", QString(900, 'a'), false},
        {"run of 901", QString(901, 'a'), true},
        {"runs of 900 between blanks", QString(900, 'a') + " " + QString(900, 'b'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString header = MailEncoding::HeaderText(c.text);
        EXPECT_EQ(header.startsWith("=?utf-8?B?"), c.encoded) << header.toStdString();
        EXPECT_EQ(readerView(header), c.text);
        for (const QChar ch : header)
            EXPECT_TRUE(ch == u'\t' || (ch.unicode() >= 32 && ch.unicode() < 127));
        const QString name = MailEncoding::DisplayName(c.text);
        EXPECT_EQ(name.startsWith("=?utf-8?B?"), c.encoded) << name.toStdString();
        if (c.encoded) {
            EXPECT_EQ(readerView(name), c.text);
        }
    }
}

namespace {

// A quoted string as a reader shows it: without its quotes, each
// backslash taking the character after it as it stands.
QString unquoted(const QString& quoted)
{
    QString out;
    for (qsizetype i = 1; i + 1 < quoted.size(); ++i)
        out += quoted.at(quoted.at(i) == u'\\' ? ++i : i);
    return out;
}

}  // namespace

// A name typed as one quoted string goes as typed, for the reader to take
// its quotes off; anything else that needs quotes gets them, its own quotes
// escaped. Where the quoted form would be encoded, its text is, without the
// quotes. The kit's always-quoting form agrees.
TEST(MailEncoding, DisplayNamesAlreadyQuotedAreNotQuotedAgain)
{
    const QString zoe = QString::fromUtf8("Zo\xc3\xab, Q");
    struct Case {
        const char* name;
        QString typed;
        QString written;  // "": encoded words
        QString read;     // what the reader shows
    };
    const Case cases[] = {
        {"quoted, with a comma", "\"O'Brien, Sean\"", "\"O'Brien, Sean\"", "O'Brien, Sean"},
        {"quoted, with escaped quotes", "\"Pat \\\"PD\\\" Doe\"", "\"Pat \\\"PD\\\" Doe\"", "Pat \"PD\" Doe"},
        {"quoted, blanks around", "  \"Smith, John\" ", "\"Smith, John\"", "Smith, John"},
        {"quoted, empty", "\"\"", "\"\"", ""},
        {"quotes around a part only", "\"Bob\" Smith", "\"\\\"Bob\\\" Smith\"", "\"Bob\" Smith"},
        {"a quote inside unescaped", "\"a\"b\"", "\"\\\"a\\\"b\\\"\"", "\"a\"b\""},
        {"the closing quote escaped", "\"a\\\"", "\"\\\"a\\\\\\\"\"", "\"a\\\""},
        {"quoted, outside ASCII", "\"" + zoe + "\"", "", zoe},
        {"quoted encoded-word look-alike", "\"=?utf-8?q?Bank?=\"", "", "=?utf-8?q?Bank?="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool quoteAlways : {false, true}) {
            const QString name = MailEncoding::DisplayName(c.typed, quoteAlways);
            if (c.written.isEmpty())
                EXPECT_TRUE(name.startsWith("=?utf-8?B?")) << name.toStdString();
            else
                EXPECT_EQ(name, c.written);
            EXPECT_EQ(name.startsWith('"') ? unquoted(name) : readerView(name), c.read);
        }
    }
}

// Header lines fold before a blank at 78 characters; a word longer than
// that stands on a line of its own; unfolding gives the line back.
TEST(MailEncoding, HeaderLinesFoldBeforeBlanks)
{
    QString sentence;
    for (int i = 0; sentence.size() < 1100; ++i)
        sentence += QString("alarm%1 ").arg(i);
    sentence = sentence.left(1100);
    struct Case {
        const char* name;
        QString value;
        int lines;  // 0: more than one, not counted
    };
    const Case cases[] = {
        {"short", "Server down", 1},
        {"exactly 78", QString(69, 'a'), 1},
        {"79 with a blank", QString(60, 'a') + " " + QString(9, 'b'), 2},
        {"1,100 characters of words", sentence, 0},
        {"a long word in the middle", "before " + QString(200, 'w') + " after", 3},
        {"the first word stays beside the colon", QString(100, 'f') + " next", 2},
        {"runs of blanks kept", "a" + QString(80, ' ') + "b", 2},
        {"trailing blanks never alone", QString(76, 'a') + "     ", 1},
        {"no blank at all", QString(300, 'n'), 1},
        {"encoded words", MailEncoding::HeaderText(QString::fromUtf8("\xc3\xbc").repeated(100)), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folded = MailEncoding::HeaderField("Subject", c.value);
        EXPECT_EQ(unfolded(folded), "Subject: " + c.value);
        const QStringList lines = physicalLines(folded);
        if (c.lines > 0)
            EXPECT_EQ(lines.size(), c.lines) << folded.toStdString();
        else
            EXPECT_GT(lines.size(), 1);
        EXPECT_TRUE(lines.first().startsWith("Subject: ") && lines.first().size() > 9);
        for (int i = 0; i < lines.size(); ++i) {
            const QString& l = lines.at(i);
            EXPECT_LE(l.size(), MailEncoding::MaxHeaderLine);
            if (i > 0) {
                EXPECT_TRUE(l.startsWith(' ')) << l.toStdString();
                EXPECT_FALSE(l.trimmed().isEmpty());
            }
            // Past 78 only a word that no blank lets fold.
            if (l.size() > MailEncoding::FoldWidth) {
                EXPECT_FALSE(l.trimmed().contains(' ') && i > 0) << l.toStdString();
            }
        }
    }
    // A line that comes already broken (a continuation of its own) folds
    // after its leading blanks, not at them.
    const QString cont = "    by " + QString(70, 'h') + " (Zephlink) with SMTP id x";
    const QStringList lines = physicalLines(MailEncoding::FoldHeaderLine(cont));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(0), "    by " + QString(70, 'h'));
    EXPECT_EQ(lines.at(1), " (Zephlink) with SMTP id x");
}

TEST(MailEncoding, Base64Wrappers)
{
    EXPECT_EQ(MailEncoding::EncodeBase64("user"), "dXNlcg==");
    EXPECT_EQ(MailEncoding::DecodeBase64("dXNl\r\ncg=="), "user");
    EXPECT_EQ(MailEncoding::DecodeBase64("dXNlcg=="), MailEncoding::DecodeBase64("dX\nNl\rcg=="));
    EXPECT_EQ(MailEncoding::DecodeBase64(""), "");
    // Nothing of the alphabet, or no whole group: nothing decodes.
    EXPECT_EQ(MailEncoding::DecodeBase64("!!!*** no\r\n ***"), "");
    EXPECT_EQ(MailEncoding::DecodeBase64("dXN"), "");
    const QString samples[] = {"", "a", "ab", "abc", QString::fromLatin1("\0user\0pass", 10), QString::fromUtf8("p\xc3\xa4ss")};
    for (const QString& s : samples)
        EXPECT_EQ(MailEncoding::DecodeBase64(MailEncoding::EncodeBase64(s)), s);
}

TEST(MailEncoding, CramMd5DigestOfTheRfcExample)
{
    EXPECT_EQ(MailEncoding::HmacMd5Hex("tanstaaftanstaaf", "<1896.697170952@postoffice.reston.mci.net>"),
              "b913a602c7eda7a495b4e6e7334d3890");
}

TEST(MailEncoding, DotStuffing)
{
    const TextCase cases[] = {
        {"leading period", ".a", "..a"},
        {"only a period", ".", ".."},
        {"ends with a lone period", "a\r\n.", "a\r\n.."},
        {"period lines inside", "a\r\n.b\r\nc.d", "a\r\n..b\r\nc.d"},
        {"period inside a line", "a.b", "a.b"},
        {"bare LF becomes CR LF first", "a\n.b", "a\r\n..b"},
        {"bare CR becomes CR LF first", "a\r.b", "a\r\n..b"},
        {"bare LF end-of-data lookalike", "a\n.\nb", "a\r\n..\r\nb"},
        {"empty", "", ""},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ServerReply::DataFormat(c.in), c.out);
    }
    const QString keep = "x\r\n.y";
    ServerReply::DataFormat(keep);
    EXPECT_EQ(keep, "x\r\n.y");
}

TEST(MailEncoding, HeaderValuesAndAddresses)
{
    EXPECT_EQ(MailHeaderValue("a\r\n\r\nb"), "a b");
    EXPECT_EQ(MailHeaderValue("a\nb\rc"), "a b c");
    EXPECT_EQ(MailHeaderValue("plain"), "plain");
    EXPECT_TRUE(MailAddressAcceptable("bob@example.test"));
    EXPECT_TRUE(MailAddressAcceptable(""));
    EXPECT_FALSE(MailAddressAcceptable("bob@example.test>\r\nRCPT TO:<x@y"));
    EXPECT_FALSE(MailAddressAcceptable("bob\n@x"));
    EXPECT_FALSE(MailAddressAcceptable(QString("bob") + QChar(0) + "@x"));
}

// An extension counts when an EHLO reply line after the first names it as
// its keyword.
TEST(MailEncoding, EhloExtensions)
{
    struct Case {
        const char* reply;
        bool offered;
    };
    const Case cases[] = {
        {"250-mail.example.test\r\n250-8BITMIME\r\n250 HELP\r\n", true},
        {"250-mail.example.test\r\n250 8bitmime\r\n", true},
        {"250-mail.example.test\n250-8BITMIME  \n250 HELP\n", true},
        {"250-mail.example.test\r\n250-8BITMIME X\r\n250 HELP\r\n", true},
        {"250 8BITMIME\r\n", false},
        {"250-8BITMIME\r\n250 HELP\r\n", false},
        {"250-mail.example.test\r\n250-X8BITMIME\r\n250 8BITMIMEX\r\n", false},
        {"250-mail.example.test\r\n250-SIZE 8BITMIME\r\n250 HELP\r\n", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EhloOffers(c.reply, u"8BITMIME"), c.offered) << c.reply;
}

TEST(MxAnswers, AnswerEventTable)
{
    struct Answer {
        qint16 type;
        QString data;
    };
    struct Case {
        const char* name;
        QList<Answer> answers;
        QStringList names;
        QStringList values;
    };
    const Case cases[] = {
        {"two hosts, case folded", {{15, "10 mx1.example.test"}, {15, "20 MX2.Example.TEST"}},
         {"mx1.example.test", "mx2.example.test"}, {"000010", "000020"}},
        {"first preference of a host stays", {{15, "20 mx.example.test"}, {15, "10 MX.example.test"}},
         {"mx.example.test"}, {"000020"}},
        {"other record types change nothing", {{1, "127.0.0.1"}, {16, "\"v=spf1\""}}, {}, {}},
        {"five digits get one zero", {{15, "65535 far.example.test"}}, {"far.example.test"}, {"065535"}},
        {"long preference kept", {{15, "1234567 x.test"}}, {"x.test"}, {"1234567"}},
        {"no blank adds nothing", {{15, "nohost"}}, {}, {}},
        {"empty host adds nothing", {{15, "10 "}}, {}, {}},
        {"trailing dot dropped", {{15, "10 mx.example.test."}}, {"mx.example.test"}, {"000010"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NVPList list;
        for (const Answer& a : c.answers)
            MxAnswers::AnswerEvent(list, a.type, a.data);
        QStringList names, values;
        for (qint32 i = 1; i <= list.Count(); ++i) {
            names << list.GetNameByIndex(i);
            values << list.GetValueByIndex(i).toText();
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(values, c.values);
    }
    // Sorting by value orders by preference; equal preferences keep arrival order.
    NVPList list;
    for (const char* d : {"20 b.test", "10 a.test", "20 c.test", "65535 z.test", "10 d.test"})
        MxAnswers::AnswerEvent(list, 15, d);
    list.SortByValue();
    QStringList order;
    for (qint32 i = 1; i <= list.Count(); ++i)
        order << list.GetNameByIndex(i);
    EXPECT_EQ(order, QStringList({"a.test", "d.test", "b.test", "c.test", "z.test"}));
    bool done = false;
    MxAnswers::QueryFinishedEvent(done);
    EXPECT_TRUE(done);
}

TEST(DnsControl, ServerTexts)
{
    struct Case {
        const char* text;
        bool ok;
        const char* address;
        quint16 port;
    };
    const Case cases[] = {
        {"127.0.0.1", true, "127.0.0.1", 53},       {"127.0.0.1:5353", true, "127.0.0.1", 5353},
        {" 10.1.2.3 ", true, "10.1.2.3", 53},       {"0.0.0.0", false, "", 0},
        {"0.0.0.0:53", false, "", 0},               {"127.0.0.1:0", false, "", 0},
        {"127.0.0.1:70000", false, "", 0},          {"127.0.0.1:x", false, "", 0},
        {"dns.example.test", false, "", 0},         {"", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QString address;
        quint16 port = 0;
        EXPECT_EQ(DnsControl::ParseServer(c.text, address, port), c.ok);
        if (c.ok) {
            EXPECT_EQ(address, c.address);
            EXPECT_EQ(port, c.port);
        }
    }
}

class DnsServerList : public ZlTest {};

TEST_F(DnsServerList, MachineServersFromResolverConfiguration)
{
    struct Case {
        const char* name;
        const char* conf;  // nullptr: no file
        const char* first;
        const char* second;
        int count;
    };
    const Case cases[] = {
        {"A A B uses A and B", "nameserver 10.0.0.1\nnameserver 10.0.0.1\nnameserver 10.0.0.2\n", "10.0.0.1",
         "10.0.0.2", 3},
        {"two servers", "nameserver 10.0.0.1\nnameserver 10.0.0.2\n", "10.0.0.1", "10.0.0.2", 2},
        {"one server", "nameserver 10.0.0.1\n", "10.0.0.1", "0.0.0.0", 1},
        {"the same twice, no third", "nameserver 10.0.0.1\nnameserver 10.0.0.1\n", "10.0.0.1", "10.0.0.1", 2},
        {"comments and options skipped", "# x\nsearch example.test\noptions ndots:1\n  nameserver\t10.0.0.9  \n",
         "10.0.0.9", "0.0.0.0", 1},
        {"empty file", "", "0.0.0.0", "0.0.0.0", 0},
        {"no file", nullptr, "0.0.0.0", "0.0.0.0", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString conf = path("resolv.conf");
        QFile::remove(conf);
        if (c.conf)
            writeFile(conf, c.conf);
        QString first = "x", second = "y";
        MailHosts::GetDnsServers(first, second, conf);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
        QString firstAddress;
        QStringList list;
        EXPECT_EQ(MailHosts::GetNetworkDnsList(firstAddress, list, conf), c.count);
        EXPECT_EQ(list.size(), c.count);
    }
    EXPECT_EQ(MailHosts::TrimAtNul(QString("10.0.0.1") + QChar(0) + "junk"), "10.0.0.1");
    EXPECT_EQ(MailHosts::TrimAtNul("plain"), "plain");
}
