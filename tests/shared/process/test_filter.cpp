/*
 * Runs texts through a filter library found under Prog_Dir and checks both the caller's string,
 * which is changed in place, and the returned number. The stub library chooses what to do from the
 * settings text, so a row steers it by a word such as "upper" or "echo". The fields travel in
 * fixed widths, each cut to leave room for a closing zero byte. The packing is also tested by
 * itself, and zldiag runs the same filter from a process of its own.
 */
#include "support/ZlTest.h"

#include "shared/process/ProcessContext.h"
#include "shared/log/ZlError.h"
#include "shared/process/mdlZLCommonFilter.h"

using namespace mdlZLCommon;

class FilterTest : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        ctx().Prog_Dir = binDir() + "/";
    }
};

TEST_F(FilterTest, StubFiltersAsItsSettingsSay)
{
    const QString longText(20000, QLatin1Char('a'));
    struct Row { const char* settings; QString in; int outLength; QChar first; qint16 result; };
    // The result is the length of the text the filter was given, not of what it left: "gone" is
    // deleted and still gives 4.
    const Row rows[] = {
        {"upper", "abc def", 7, 'A', 7},
        {"/etc/upper.ini", longText, 15398, 'A', 15398},  // the filter sees the first 15398
        {"delete", "gone", 0, QChar(), 4},
        {"fill", "x", 15399, 'x', 1},                    // no zero byte: the whole field
        {"none", longText, 15398, 'a', 15398},
    };
    for (const Row& r : rows) {
        QString text = r.in;
        EXPECT_EQ(RunFilterDll(text, r.settings, QString(), false, "ex.txt"), r.result) << r.settings;
        EXPECT_EQ(text.size(), r.outLength) << r.settings;
        // After "delete" the text is empty and has no first character to read.
        if (r.outLength) {
            EXPECT_EQ(text[0], r.first) << r.settings;
        }
    }
}

TEST_F(FilterTest, EchoSeesEveryFieldCutAndTheAppendFlag)
{
    const QString debug = path("debug.txt");
    QString text = QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac");
    // 300 characters go in as the exchange name and 199 must arrive.
    RunFilterDll(text, "echo", debug, false, QString(300, QLatin1Char('e')));
    RunFilterDll(text, "echo", debug, true, "ex.txt");
    const QByteArray got = readFile(debug);
    const QByteArray first = "settings=echo\ndebug=" + debug.toUtf8() + "\nappend=0\nexchange=" +
                             QByteArray(199, 'e') + "\ntext=caf\xe9 \x80\n";
    const QByteArray second = "settings=echo\ndebug=" + debug.toUtf8() + "\nappend=1\nexchange=ex.txt\ntext=caf\xe9 \x80\n";
    EXPECT_EQ(got, first + second);
    EXPECT_EQ(text, QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac"));
}

TEST_F(FilterTest, MissingLibraryOrEntryIsAnError)
{
    struct Row { QString folder; int number; };
    // The first folder has no library at all; the second has one that lacks the entry.
    const Row rows[] = {
        {home() + "/", 48},
        {binDir() + "/../peers-bin/noentry/", 453},
    };
    for (const Row& r : rows) {
        ctx().Prog_Dir = r.folder;
        QString text = "t";
        try {
            RunFilterDll(text, "upper", QString(), false, QString());
            ADD_FAILURE() << "no error for " << r.folder.toStdString();
        } catch (const ZlError& e) {
            EXPECT_EQ(e.number, r.number);
            // A failed call must leave the caller's text as it was.
            EXPECT_EQ(text, "t");
        }
    }
}

TEST_F(FilterTest, PackCutsAndEndsEveryField)
{
    // The filler shows where packing stops: 250 characters into a width of 200 give 199 and a zero
    // at index 199, and index 200 is still 'z'.
    QByteArray block(kFilterBlockSize, 'z');
    PackFilterText(QString(250, QLatin1Char('n')), block, 0, 200);
    EXPECT_EQ(block.left(199), QByteArray(199, 'n'));
    EXPECT_EQ(block[199], '\0');
    EXPECT_EQ(block[200], 'z');
    EXPECT_EQ(UnpackFilterText(block, 0, 200), QString(199, QLatin1Char('n')));
    // With no zero byte in the range, unpacking takes the full width.
    EXPECT_EQ(UnpackFilterText(block, 200, 5), "zzzzz");
}

TEST_F(FilterTest, ZldiagRunsTheFilter)
{
    auto r = run("zldiag", {"filter", "--settings", "upper", "--debug", "", "--exchange", "x.txt", "--text", "hello"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("text HELLO\n")) << r.out.toStdString();
}
