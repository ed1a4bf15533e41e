// The shared CGI parts: the number reservation under concurrency and its
// never-replacing rename, the unique.ndx counter, and the text rules for
// client input.
#include "support/ZlTest.h"

#include "servers/cgi/zlcgi/CgiText.h"
#include "servers/cgi/zlcgi/ReserveFileName.h"
#include "servers/cgi/zlcgi/UniqueCounter.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Runs with the home as current folder, because the reservation and rename tests pass bare names
// and then look for the files through path().
class ZlCgiTest : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        QDir::setCurrent(home());
    }
    QByteArray counter() const { return path("unique.ndx").toUtf8(); }
};

TEST_F(ZlCgiTest, ReservationTakesTheFirstFreeNumberAndSkipsTakenOnes)
{
    writeFile(path("1.msg"), "x");
    // Number 1 is taken by its final name and 2 by its temporary name alone, so 3 is the first
    // free.
    writeFile(path("2.msg.tmp"), "");  // held by another copy
    EXPECT_EQ(ReserveFileName("", ".msg", ".tmp"), "3.msg");
    // The call returns the final name but leaves the temporary file on disk, and that file holds
    // the number.
    EXPECT_TRUE(QFile::exists(path("3.msg.tmp")));
    EXPECT_EQ(ReserveFileName("w", ".wdm", ".tmp"), "w1.wdm");
}

TEST_F(ZlCgiTest, RenameNeverReplacesAWaitingFile)
{
    writeFile(path("a.tmp"), "new");
    writeFile(path("a.msg"), "waiting");
    // The result is the errno value itself. The refused rename must leave a.tmp in place, since it
    // is renamed again below.
    EXPECT_EQ(RenameNoReplace("a.tmp", "a.msg"), EEXIST);
    EXPECT_EQ(readFile(path("a.msg")), "waiting");
    EXPECT_EQ(RenameNoReplace("a.tmp", "b.msg"), 0);
    EXPECT_EQ(readFile(path("b.msg")), "new");
}

TEST_F(ZlCgiTest, CounterCountsWrapsAndStoresFiveDigits)
{
    struct Case {
        QByteArray before;  // "-" for no file
        // The number returned may have six digits while the file keeps the last five: 99999 gives
        // 100000 and stores 00000, and the next call gives 1.
        long number;
        QByteArray after;
    } cases[] = {{"-", 1, "00001\r\n"}, {"", 1, "00001\r\n"}, {"00041\r\n", 42, "00042\r\n"},
                 {"99999\r\n", 100000, "00000\r\n"}, {"00000\r\n", 1, "00001\r\n"}};
    for (const Case& c : cases) {
        QFile::remove(path("unique.ndx"));
        if (c.before != "-")
            writeFile(path("unique.ndx"), c.before);
        const UniqueNumber n = NextUniqueNumber(counter());
        EXPECT_EQ(n.error, 0) << c.before.constData();
        EXPECT_EQ(n.number, c.number) << c.before.constData();
        EXPECT_EQ(readFile(path("unique.ndx")), c.after) << c.before.constData();
    }
}

TEST_F(ZlCgiTest, CounterFailuresGiveTheirNumbers)
{
    EXPECT_EQ(NextUniqueNumber(path("missing/unique.ndx").toUtf8()).error, 1004);

    // A holder that never lets go: the wait ends at its limit with 1003.
    writeFile(path("unique.ndx"), "00007\r\n");
    // A flock lock belongs to the open file description, so this descriptor shuts out another open
    // of the file even within one process.
    const int holder = ::open(counter().constData(), O_RDWR);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    EXPECT_EQ(NextUniqueNumber(counter(), 200).error, 1003);
    ::close(holder);
    // Closing the holder released the lock. Getting 8 shows that the timed-out call left 00007
    // unchanged.
    EXPECT_EQ(NextUniqueNumber(counter(), 200).number, 8);
}

TEST(CgiText, LinksEscapesAndLines)
{
    struct Case {
        // A colon counts as a scheme's end only before any slash or question mark. Browsers drop a
        // tab inside a scheme, so the split javascript must fail too.
        QByteArray address;
        bool safe;
    } links[] = {{"http://h/form.htm", true}, {"HTTPS://h/", true}, {"form.htm", true}, {"/x/y.htm?a=b:c", true},
                 {"", true},  {"javascript:alert(1)", false}, {" JavaScript:x", false}, {"data:text/html,x", false},
                 {"java\tscript:x", false}};
    for (const Case& c : links)
        EXPECT_EQ(CgiText::IsSafeLink(c.address), c.safe) << c.address.constData();
    EXPECT_EQ(CgiText::HtmlEscape("a\"><b>&'"), "a&quot;&gt;&lt;b&gt;&amp;&#39;");
    // Each control character becomes one blank, so CR LF gives two and the length stays the same.
    EXPECT_EQ(CgiText::OneLine("a\r\nb\tc\x7f"), "a  b c ");
    EXPECT_EQ(CgiText::TrimControls(" \t\r\nab c\x01 "), "ab c");
}

}  // namespace
