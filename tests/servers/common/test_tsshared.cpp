// The servers' shared unit: the lock-guarded values under many threads, the
// password unscramble against the shared scrambler, and the text and address
// rules by tables.
#include "servers/common/TSShared.h"
#include "servers/common/TSimpleThread.h"
#include "shared/text/mdlZLCommonScramble.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <atomic>
#include <thread>
#include <vector>

using namespace TSShared;

// A stop waits for the threads that count themselves out: the wait wakes as
// the last one ends, long before its deadline, and gives up at the deadline
// while one still counts.
TEST(TSShared, AWaitForACountWakesWhenItFallsAndEndsAtItsDeadline)
{
    // The count is 3 before any thread starts, one for each thread to take back, so the wait
    // cannot find 0 before the work has begun.
    TMREWSInt workers;
    workers.SetValue(3);
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            // The threads end about 50, 100 and 150 ms in, so the wait has to sit through the
            // falls to 2 and 1 before 0 satisfies it.
            std::this_thread::sleep_for(std::chrono::milliseconds(50 * (t + 1)));
            workers.Dec();
        });
    QElapsedTimer took;
    took.start();
    EXPECT_TRUE(workers.WaitAtMost(0, QDeadlineTimer(60000)));
    // Half the 60-second deadline: a wait that slept until its deadline would fail here, while a
    // slow machine still has ample room beyond the 150 ms needed.
    EXPECT_LT(took.elapsed(), 30000);
    EXPECT_EQ(workers.GetValue(), 0);
    // Dec is the last thing a thread does, but the thread may still be ending when the wait
    // returns. Destroying a joinable std::thread would terminate the program, so each is joined.
    for (auto& th : threads)
        th.join();

    // The count is now 1 and nobody is left to lower it, so only the deadline can end the next
    // wait.
    workers.Inc();
    took.restart();
    EXPECT_FALSE(workers.WaitAtMost(0, QDeadlineTimer(200)));
    // Ten milliseconds of slack below the 200 allow for timer rounding.
    EXPECT_GE(took.elapsed(), 190);
    // The deadline has already run out, yet 1 is within the limit of 1: the value decides before
    // the deadline does.
    EXPECT_TRUE(workers.WaitAtMost(1, QDeadlineTimer(0)));
}

TEST(TSShared, SynchronisedTypesHoldUnderSixteenThreads)
{
    TMREWSInt counter;
    TMREWSInt numbers;
    TMREWSStringList texts;
    TMREWSList<int> list;
    TMREWSBool token;
    token.SetValue(true);
    std::atomic<int> tokenWins{0};
    // Sized before the threads start, and each thread appends only to its own inner vector, so the
    // drawn numbers need no lock.
    std::vector<std::vector<qint32>> drawn(16);
    std::vector<std::thread> threads;
    // The list takes pointers; a static gives every entry a valid address, and the lambda can use
    // it without a capture.
    static int item = 0;
    for (int t = 0; t < 16; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // Up, down, up adds one per round, so 16 threads of 2000 rounds must end at 32000;
                // a single lost update would show in the total.
                counter.Inc();
                counter.Dec();
                counter.Inc();
                drawn[t].push_back(numbers.IncAndGet());
                texts.Add(QStringLiteral("x"));
                // Added before Get(0) is called, so index 0 exists whichever thread comes first.
                list.Add(&item);
                (void)texts.Count();
                (void)list.Get(0);
                // Test and clear must be one step: if they were two, several threads could read
                // True before the first of them cleared it.
                if (token.TestAndClear())
                    tokenWins.fetch_add(1);
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(counter.GetValue(), 16 * 2000);
    EXPECT_EQ(texts.Count(), 16 * 2000);
    EXPECT_EQ(list.Count(), 16 * 2000);
    EXPECT_EQ(tokenWins.load(), 1);  // one True set, one winner
    // The numbers start at 1, so the vector has one extra place and index 0 stays unused.
    std::vector<bool> seen(16 * 2000 + 1, false);
    for (const auto& d : drawn)
        for (qint32 n : d) {
            // These two are ASSERTs because n is used as an index next; a number out of range must
            // end the test before that.
            ASSERT_GE(n, 1);
            ASSERT_LE(n, 16 * 2000);
            EXPECT_FALSE(seen[n]) << "number drawn twice: " << n;
            seen[n] = true;
        }
    TMREWSInt below;
    // The count has no floor at zero.
    below.Dec();
    EXPECT_EQ(below.GetValue(), -1);
}

TEST(TSShared, AdmissionTakesTheLastPlaceOnce)
{
    TMREWSInt sessions;
    std::atomic<int> admitted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t)
        threads.emplace_back([&] {
            // 1600 attempts and no decrement: the calls that find 0 to 4 succeed and those that
            // find 5 are refused. Checking and adding must happen under one lock, or two threads
            // could both find 4.
            for (int i = 0; i < 100; ++i)
                if (sessions.IncIfBelow(5))
                    admitted.fetch_add(1);
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(admitted.load(), 5);
    EXPECT_EQ(sessions.GetValue(), 5);
}

// Writers append records while a taker cuts them off: every record comes
// out once and whole, as the UDP buffer needs.
TEST(TSShared, GuardedTextLosesAndTearsNothing)
{
    TMREWSString text;
    std::atomic<bool> writing{true};
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i)
                text.Append(QStringLiteral("w%1-%2;").arg(t).arg(i));
        });
    QStringList taken;
    std::thread taker([&] {
        // Gives back what the callback returned: true when a record was cut off, false when no
        // whole one was there.
        const auto cut = [&] {
            return text.Update([&](QString& data) {
                // With "w3-7;w1-0;" the separator is at 4: "w3-7" is taken and "w1-0;" stays.
                // Finding and removing happen inside one Update call, so no Append can come
                // between them.
                const qsizetype at = data.indexOf(QLatin1Char(';'));
                if (at < 0)
                    return false;
                taken << data.left(at);
                data.remove(0, at + 1);
                return true;
            });
        };
        // While writing holds, the condition does not call cut and the body does the work.
        // Afterwards the condition cuts too, and the loop ends only once no record is left.
        while (writing.load() || cut()) {
            if (!cut())
                std::this_thread::yield();
        }
    });
    for (auto& w : writers)
        w.join();
    // Lowered only after the writers are joined; earlier, the taker could find the text empty and
    // leave before the last records arrived.
    writing = false;
    taker.join();
    EXPECT_EQ(text.GetValue(), QString());
    // 8 writers of 500 records. The total shows that none was lost, and the same size after
    // removing duplicates that none came out twice.
    ASSERT_EQ(taken.size(), 4000);
    taken.removeDuplicates();
    EXPECT_EQ(taken.size(), 4000);
    text.SetValue(QStringLiteral("left"));
    EXPECT_EQ(text.TakeAll(), QStringLiteral("left"));
    EXPECT_TRUE(text.GetValue().isEmpty());
}

TEST(TSShared, UnscrambleReadsTheScramblerBack)
{
    for (const QString& pw : {QStringLiteral("secret"), QStringLiteral("P@ss w0rd!"), QStringLiteral("\u00e9t\u00e9"),
                              QStringLiteral("a"), QString()})
        EXPECT_EQ(Unscramble(mdlZLCommon::Scramble(pw)), pw) << pw.toStdString();
    const QString two = mdlZLCommon::Scramble(QStringLiteral("ab"));
    EXPECT_EQ(Unscramble(two + QStringLiteral("7")), QStringLiteral("ab"));  // a short tail is ignored
    // 256 is 1 0000 0000 in binary, so its low 8 bits give character 0: a string of length one,
    // not an empty one.
    EXPECT_EQ(Unscramble(QStringLiteral("256")), QString(QChar(0)));         // only the low 8 bits count
    // One character that is no digit empties the result.
    EXPECT_EQ(Unscramble(QStringLiteral("12x")), QString());
    EXPECT_EQ(ToBinary(5, 4), QStringLiteral("0101"));
    EXPECT_EQ(ToDecimal(QStringLiteral("0101")), 5);
    // A digit other than 0 or 1 makes the whole value 0, not the part read so far.
    EXPECT_EQ(ToDecimal(QStringLiteral("01a1")), 0);
}

TEST(TSShared, TextBeforeAndAfterByTable)
{
    struct Case {
        const char* text;
        const char* sep;
        // True splits at the last separator: "a|b|c" then gives "a|b" and "c" instead of "a" and
        // "b|c".
        bool fromEnd;
        const char* before;
        // DEF is the default passed in. A missing separator gives it on both sides; an empty rest
        // gives it for "tail|" from the front, but stays empty from the end or with the
        // two-character separator.
        const char* after;
    } cases[] = {
        {"a|b|c", "|", false, "a", "b|c"},
        {"a|b|c", "|", true, "a|b", "c"},
        {"nosep", "|", false, "DEF", "DEF"},
        {"|lead", "|", false, "DEF", "lead"},
        {"tail|", "|", false, "tail", "DEF"},
        {"tail|", "|", true, "tail", ""},
        {"x /y", " /", false, "x", "y"},
        {"x /", " /", false, "x", ""},
        {"|only", "|", true, "DEF", "DEF"},
    };
    for (const Case& c : cases) {
        const QString t = QString::fromLatin1(c.text);
        const QString s = QString::fromLatin1(c.sep);
        EXPECT_EQ(TextBefore(t, s, QStringLiteral("DEF"), c.fromEnd), QString::fromLatin1(c.before)) << c.text;
        EXPECT_EQ(TextAfter(t, s, QStringLiteral("DEF"), c.fromEnd), QString::fromLatin1(c.after)) << c.text;
    }
}

TEST(TSShared, SplitAddressesAndIpsByTable)
{
    EXPECT_EQ(SplitText(QStringLiteral("a, b,,c "), QStringLiteral(",")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    // Pieces are dropped when empty before trimming: the leading one goes, while the blank between
    // the commas is trimmed to an empty string and kept.
    EXPECT_EQ(SplitText(QStringLiteral(",x, ,y"), QStringLiteral(",")),
              (QStringList{QStringLiteral("x"), QString(), QStringLiteral("y")}));
    EXPECT_EQ(SplitText(QStringLiteral(" ,x"), QStringLiteral(",")), (QStringList{QString(), QStringLiteral("x")}));

    for (const char* ok : {"1.2.3.4", "001.002.003.004", "255.255.255.255"})
        EXPECT_TRUE(IsValidIP(QString::fromLatin1(ok))) << ok;
    // Surrounding blanks are not trimmed away, and each of the four parts must be a number up to
    // 255.
    for (const char* bad : {"1.2.3", "1.2.3.4.5", "1.2..4", "256.1.1.1", "", " 1.2.3.4", "a.b.c.d"})
        EXPECT_FALSE(IsValidIP(QString::fromLatin1(bad))) << bad;

    // The domain runs from the "@" to the next blank, so a closing bracket stays in it and a
    // trailing comment does not.
    EXPECT_EQ(GetAddressDomain(QStringLiteral("Ann <ann@example.test>")), QStringLiteral("example.test>"));
    EXPECT_EQ(GetAddressDomain(QStringLiteral("nobody")), QStringLiteral("nobody"));
    EXPECT_EQ(GetAddressDomain(QStringLiteral("a@b.test (c)")), QStringLiteral("b.test"));
    EXPECT_EQ(GetAddressUser(QStringLiteral(" ann@example.test")), QStringLiteral("ann"));
    // Something must stand before the "@" and a dot after it, though the dot may be the last
    // character.
    EXPECT_TRUE(IsValidAddress(QStringLiteral("a@b.")));
    EXPECT_FALSE(IsValidAddress(QStringLiteral("@b.c")));
    EXPECT_FALSE(IsValidAddress(QStringLiteral("a.b@c")));

    EXPECT_EQ(StrToHex("abc"), QStringLiteral("616263"));
    // CR and STX are shown by name, while the character 7 passes through unchanged.
    EXPECT_EQ(ShowControlChars(QStringLiteral("a\rb\x02\x07")), QStringLiteral("a<CR>b<STX>\x07"));
    EXPECT_EQ(IncludeBackslash(QString()), QStringLiteral("/"));
    EXPECT_EQ(IncludeBackslash(QStringLiteral("/x")), QStringLiteral("/x/"));
    EXPECT_EQ(ExtractFolder(QStringLiteral("/a/b/c.ini")), QStringLiteral("/a/b/"));
    EXPECT_EQ(BoolToText(true), QStringLiteral("TRUE"));
    EXPECT_TRUE(GetRfc822Date().contains(QRegularExpression(QStringLiteral(
        "^\\d\\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \\d\\d \\d\\d:\\d\\d:\\d\\d UT$"))));
}

TEST(TSShared, WorkersRunOnceAndAreCounted)
{
    std::atomic<int> ran{0};
    std::atomic<bool> release{false};
    for (int i = 0; i < 20; ++i)
        TSimpleThread::StartWorker([&] {
            // Holds every worker until release is set, so the count below cannot have fallen to 0
            // already.
            while (!release.load())
                std::this_thread::yield();
            ran.fetch_add(1);
        });
    EXPECT_GE(TSimpleThread::LiveWorkers(), 1);
    release.store(true);
    QElapsedTimer t;
    t.start();
    // Events are processed while waiting, so whatever is queued for this thread still runs. The
    // workers use this test's locals by reference, so the count should reach 0 before they go.
    while (TSimpleThread::LiveWorkers() > 0 && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(ran.load(), 20);
    EXPECT_EQ(TSimpleThread::LiveWorkers(), 0);
}
