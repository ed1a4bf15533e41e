// The web form's one reading of its text, which formdock and zlgweb share: a
// field is UTF-8 when its bytes are, else Windows-1252, each by itself; in a
// form file every line before the message is a field and the message, to the
// end of the file, one field.
#include "shared/input/WebFormText.h"

#include <gtest/gtest.h>

namespace {

TEST(WebFormText, AFieldIsUtf8WhenValidElseWindows1252)
{
    const struct {
        QByteArray bytes;
        const char* text;
    } cases[] = {
        {"\xc5\x82ukasz", "łukasz"},  {"jos\xc3\xa9", "josé"}, {"jos\xe9", "josé"},
        {"Gr\xfc\xdf" "e \x96 x", "Grüße – x"}, {"\xc5\x82\xe9", "Å‚é"},  {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebFormText::DecodeField(c.bytes), QString::fromUtf8(c.text)) << c.bytes.toHex().constData();
    EXPECT_EQ(WebFormText::EncodeFile(QString::fromUtf8("łukasz")), QByteArray("\xc5\x82ukasz"));
}

// A form file whose fields came in different code pages (a recipient in the
// page's own UTF-8 bytes, a sender and text typed in Windows-1252): each
// field reads as it was sent, and the message's lines read as one field.
TEST(WebFormText, AFileReadsFieldByField)
{
    const struct {
        const char* name;
        QByteArray file;
        const char* text;
    } cases[] = {
        {"mixed",
         "# HTTP_REFERER=http://h/\xc5\x82ukasz/\r\n\r\nUSER=\xc5\x82ukasz\r\nSUBJECT=\r\nFRM=P\xe9ter\r\n"
         "MSG=Gr\xfc\xdf" "e\r\nline \xc3\xa9\r\n",
         "# HTTP_REFERER=http://h/łukasz/\r\n\r\nUSER=łukasz\r\nSUBJECT=\r\nFRM=Péter\r\nMSG=Grüße\r\nline Ã©\r\n"},
        {"utf-8 message, windows-1252 header", "# CONTENT=\xe9\r\nuser=a\r\nmSg=\xc3\xbc\r\n\xc3\xa9",
         "# CONTENT=é\r\nuser=a\r\nmSg=ü\r\né"},
        {"no message line", "user=jos\xe9\r\nfrm=\xc3\xa9\r\nlast \xe9", "user=josé\r\nfrm=é\r\nlast é"},
        {"key lines in the message are the message's", "MSG=\xc3\xbc\r\nuser=\xe9\r\n", "MSG=Ã¼\r\nuser=é\r\n"},
        {"empty", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebFormText::DecodeFile(c.file), QString::fromUtf8(c.text)) << c.name;
}

}  // namespace
