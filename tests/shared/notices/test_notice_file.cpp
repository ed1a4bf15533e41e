// Notice mail files: the address-list fields, the template's header part
// that inserted values cannot break into new lines, and the writer's file
// (header block, Windows-1252, only ever visible as a complete .msg).
#include "support/FixtureModes.h"
#include "support/ZlTest.h"

#include "shared/text/Cp1252.h"
#include "shared/notices/NoticeFile.h"
#include "shared/process/ProcessContext.h"
#include "shared/text/StripParity.h"
#include "shared/log/ZlError.h"
#include "shared/process/mdlZLCommonProcess.h"

#include <QDir>
#include <QRegularExpression>

namespace {

class NoticeFileTest : public ZlTest {};

TEST_F(NoticeFileTest, ListFieldsTable)
{
    struct Case {
        const char* text;
        QStringList fields;
    };
    const QList<Case> cases = {
        {"a@x.test, b@x.test\r\nc@x.test\r\n", {"a@x.test", "b@x.test", "c@x.test"}},
        {"a@x.test\nb@x.test", {"a@x.test", "b@x.test"}},
        {"  a@x.test  ,   b@x.test  \r\n", {"a@x.test", "b@x.test"}},
        {"\"Ops, Night\" <o@x.test>, b@x.test\r\n", {"Ops, Night", "b@x.test"}},
        {"\"quoted\"junk, next\r\n", {"quoted", "next"}},
        {"\"unclosed, to the end", {"unclosed, to the end"}},
        {"a@x.test\r\n\r\n\r\nb@x.test\r\n\r\n", {"a@x.test", "b@x.test"}},  // empty lines hold no field
        {"a@x.test,\r\n", {"a@x.test", ""}},  // a comma promises one
        {"a@x.test,", {"a@x.test", ""}},
        {"%Sender%\r\n%sender%\r\n", {"%Sender%", "%sender%"}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NoticeFile::ParseListFields(QString::fromUtf8(c.text)), c.fields) << c.text;
}

TEST_F(NoticeFileTest, ReadListFieldsOfAMissingFileThrows)
{
    EXPECT_THROW(NoticeFile::ReadListFields(path("none.txt")), ZlError);
    // A lone E9 byte is not valid UTF-8, so the accented letters come back right only if the file
    // is decoded as Windows-1252.
    writeFile(path("list.txt"), "x@y.test, \xe9t\xe9@y.test\r\n");  // Windows-1252 bytes
    EXPECT_EQ(NoticeFile::ReadListFields(path("list.txt")),
              (QStringList{"x@y.test", QString::fromUtf8("\xc3\xa9t\xc3\xa9@y.test")}));
}

TEST_F(NoticeFileTest, AddressesAndFromLine)
{
    // A bare name gets the domain appended; a value that already has an @ keeps its own domain.
    EXPECT_EQ(NoticeFile::SenderAddress("alice", "example.test"), "alice@example.test");
    EXPECT_EQ(NoticeFile::SenderAddress("alice@corp.test", "example.test"), "alice@corp.test");
    EXPECT_EQ(NoticeFile::FromAddress("", "example.test"), "zephlink@example.test");
    // A blank sender counts as none, so it gets the same default as the empty one.
    EXPECT_EQ(NoticeFile::FromAddress(" ", "example.test"), "zephlink@example.test");
    EXPECT_EQ(NoticeFile::FromAddress("pm@example.test", "example.test"), "pm@example.test");
    EXPECT_TRUE(NoticeFile::AddressUsable("ops@example.test"));
    EXPECT_TRUE(NoticeFile::AddressUsable(""));
    EXPECT_FALSE(NoticeFile::AddressUsable("a@x.test\r\nBcc: b@x.test"));
    // The zero is appended as a QChar because a C string literal would end at it and the check
    // would see a plain address.
    EXPECT_FALSE(NoticeFile::AddressUsable(QString("a@x.test") + QChar(0)));
    EXPECT_FALSE(NoticeFile::AddressUsable("a\tb"));
}

TEST_F(NoticeFileTest, ValuesInTheHeaderPartStayOnOneLine)
{
    // The first empty line splits the template. Above it each line break in a value, whether CRLF,
    // LF or CR, becomes one blank; below it the value goes in unchanged. Placeholder names match
    // in any case, so one Replace of %MESSAGE% fills %Message% and %message% alike.
    NoticeFile::NoticeTemplate t("Subject: %Message%\r\nX-Note: %message%\r\n\r\nBody %Message%\r\n");
    t.Replace("%MESSAGE%", "line1\r\nBcc: evil@x.test\nline3\rend");
    EXPECT_EQ(t.Text(), "Subject: line1 Bcc: evil@x.test line3 end\r\n"
                        "X-Note: line1 Bcc: evil@x.test line3 end\r\n"
                        "\r\nBody line1\r\nBcc: evil@x.test\nline3\rend\r\n");

    // Without an empty line the whole template continues the header block;
    // an opening empty line leaves no header part at all.
    NoticeFile::NoticeTemplate all("Subject: %Message%");
    all.Replace("%Message%", "a\nb");
    EXPECT_EQ(all.Text(), "Subject: a b");
    NoticeFile::NoticeTemplate none("\nBody %Message%");
    none.Replace("%Message%", "a\nb");
    EXPECT_EQ(none.Text(), "\nBody a\nb");
    // Two bare LFs end the header part just as CRLF CRLF does.
    NoticeFile::NoticeTemplate lf("S: %m%\n\nB: %m%");
    lf.Replace("%m%", "1\n2");
    EXPECT_EQ(lf.Text(), "S: 1 2\n\nB: 1\n2");
}

TEST_F(NoticeFileTest, WriteGivesACompleteMsgFileAndNoTmp)
{
    ctx().ModuleName = "ZLConnector3";
    // Write draws two numbers in a fixed order: after 6 the file name gets 7 and the Message-ID
    // gets 8. Swapping the two draws breaks both patterns below.
    mdlZLCommon::SetSequenceForTest(6);
    const QString folder = path("Database/MailOut/");
    FixtureModes::Folder(folder);
    const QString written = NoticeFile::Write(folder, "ops@example.test", "zephlink@example.test", "example.test",
                                              QString::fromUtf8("Subject: caf\xc3\xa9\r\n\r\nbody"));
    EXPECT_TRUE(QRegularExpression("/ZLConnector3\\d{14}7\\.msg$").match(written).hasMatch()) << written.toStdString();
    const QStringList files = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QByteArray bytes = readFile(written);
    // The text's own Subject line must follow From directly, with no empty line between, since the
    // text continues the header block. The closing CRLF comes from the writer; the text given ends
    // at "body".
    const QRegularExpression golden(
        "^Message-ID: <ZLConnector3\\d{14}8@example\\.test>\r\n"
        "Date: [A-Z][a-z]{2}, \\d{2} [A-Z][a-z]{2} \\d{4} \\d{2}:\\d{2}:\\d{2} [+-]\\d{4}\r\n"
        "X-TSTo: ops@example\\.test\r\n"
        "To: ops@example\\.test\r\n"
        "From: zephlink@example\\.test\r\n"
        "Subject: caf\\x{e9}\r\n\r\nbody\r\n$");
    // fromLatin1 turns each byte into the character of the same number, so \x{e9} in the pattern
    // stands for the single byte E9.
    EXPECT_TRUE(golden.match(QString::fromLatin1(bytes)).hasMatch()) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("caf\xe9"));  // Windows-1252, not UTF-8
}

TEST_F(NoticeFileTest, WriteIntoAMissingFolderIsPathNotFound)
{
    try {
        NoticeFile::Write(path("Database/MailOut/"), "a@x.test", "b@x.test", "x.test", "t");
        // Without this a Write that returned normally would let the test pass.
        FAIL() << "no error";
    } catch (const ZlError& e) {
        EXPECT_EQ(e.number, 76);
    }
}

TEST_F(NoticeFileTest, StripParityTable)
{
    struct Case {
        QByteArray in;
        QByteArray out;
    };
    // The rule clears the top bit of the Windows-1252 byte, not of the Unicode character: byte 80
    // is the euro sign, U+20AC, and still has to become 0. That row gives its length because a
    // zero byte would otherwise end the literal.
    const QList<Case> cases = {
        {"\xc1", "A"},          // 193 -> 65
        {"\r\n", "\r\n"},       // below 128 unchanged
        {"\x80\xff", QByteArray("\x00\x7f", 2)},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        QString text = Cp1252::toUnicode(c.in);
        const QString result = StripParity(text);
        EXPECT_EQ(Cp1252::fromUnicode(result), c.out);
        EXPECT_EQ(text, result);  // changed in place too
    }
}

}  // namespace
