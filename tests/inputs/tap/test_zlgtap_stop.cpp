// The real zlgtap on a direct line, stopped by SIGTERM (the service's stop)
// in the middle of a call, on both engines: at the login prompt, in the
// middle of a block, between the blocks of a page, while a page waits for
// its answer (an interface filter holds it), between pages, with the caller
// fallen silent, and right after the caller's EOT. The page in flight is
// answered (queued and acknowledged, or neither), the caller hears the end
// of the call (CR EOT CR, or ESC EOT CR after its EOT) before the program
// ends, and a caller that sends again what was not acknowledged finds every
// page queued exactly once. A stop while the program waits for a caller, or
// while it starts, ends it at once.
#include "inputs/tap/ZlgTapProgram.h"
#include "support/TestSignal.h"

#include <QElapsedTimer>
#include <QFile>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// The interface filter: a page whose text holds "hold" is held until the
// test writes to the fifo "go" beside the program; "held" says it is.
const char* kHoldingFilter = R"(#!/bin/sh
for a in "$@"; do last="$a"; done
dir=$(dirname "$0")
if grep -q hold "$last"; then
  : > "$dir/held"
  cat "$dir/go" > /dev/null
fi
)";

// Where in the call the stop comes.
enum class StopPoint {
    LoginPrompt,
    MidBlock,
    BetweenBlocks,
    PageAwaitingItsAnswer,
    BetweenPages,
    SilentCaller,
    AfterCallersEot
};

class ZlgTapStop : public ZlgTapProgram {
protected:
    bool startsAtOnce() const override { return false; }

    void SetUp() override
    {
        ZlgTapProgram::SetUp();
        if (IsSkipped())
            return;
        const QString prog = path(QStringLiteral("prog/"));
        writeFile(prog + QStringLiteral("zlfilter"), kHoldingFilter);
        QFile::setPermissions(prog + QStringLiteral("zlfilter"),
                              QFile::permissions(prog + QStringLiteral("zlfilter")) | QFileDevice::ExeOwner);
        writeFile(prog + QStringLiteral("hold.flt"), "x");
        ASSERT_EQ(::mkfifo(QFile::encodeName(prog + QStringLiteral("go")).constData(), 0600), 0);
        rawExec(QStringLiteral("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") "
                               "VALUES (10, 'vedezo', 'InterfaceFilter = %1hold.flt', '', '')")
                    .arg(prog));
    }
    void TearDown() override
    {
        // A filter still held would outlive the test.
        releaseFilter();
        ZlgTapProgram::TearDown();
    }
    // Lets a held filter go on; false when none holds the fifo open.
    bool releaseFilter()
    {
        const int w = ::open(QFile::encodeName(path(QStringLiteral("prog/go"))).constData(), O_WRONLY | O_NONBLOCK);
        if (w < 0)
            return false;
        const ssize_t n = ::write(w, "g", 1);
        ::close(w);
        return n == 1;
    }

    // A fresh run of the program, waiting for a caller.
    void start()
    {
        QFile::remove(path(QStringLiteral("Logs/ZLGTap.log")));
        startProgram();
        ASSERT_TRUE(waitFor([&] { return log().contains(QStringLiteral("Waiting for a new connection")); }, 30000))
            << log().toStdString();
    }
    // SIGTERM, and the wait until its handler has taken it: whatever the
    // caller sends after this comes after the stop.
    void stopBySigterm()
    {
        const qint64 pid = proc.processId();
        ASSERT_TRUE(TestSignal::Send(proc, SIGTERM));
        EXPECT_TRUE(waitFor([&] { return sigtermTaken(pid); }, 10000));
    }
    static bool sigtermTaken(qint64 pid)
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return true;
        const quint64 bit = quint64(1) << (SIGTERM - 1);
        for (const QByteArray& line : status.readAll().split('\n'))
            if ((line.startsWith("SigPnd:") || line.startsWith("ShdPnd:")) &&
                (line.mid(7).trimmed().toULongLong(nullptr, 16) & bit))
                return false;
        return true;
    }
    // The program has ended (within the stop's limit) with its closing.
    void expectEnded(int ms = 25000)
    {
        ASSERT_TRUE(waitFor([&] { return proc.state() == QProcess::NotRunning; }, ms)) << log().toStdString();
        EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(proc.exitCode(), 0);
        EXPECT_TRUE(log().contains(QStringLiteral("Module Stopped"))) << log().toStdString();
    }
    // A page is delivered once acknowledged.
    void sendPage(const QByteArray& text)
    {
        caller.Send(block("123\r" + text + "\r", ETX));
        EXPECT_TRUE(caller.Expect(answer(ACK), 20000)) << caller.Input().toStdString() << log().toStdString();
    }
    // The answer to the page sent last: true for its ACK (taken from the
    // input), false when the end of the call came first (left there).
    bool acknowledged()
    {
        const QByteArray ack = answer(ACK), goodbye = answer(EOT);
        waitFor([&] {
            caller.Collect(20);
            return caller.Input().contains(ack) || caller.Input().contains(goodbye);
        }, 20000);
        const qsizetype at = caller.Input().indexOf(ack), end = caller.Input().indexOf(goodbye);
        if (at < 0 || (end >= 0 && end < at))
            return false;
        return caller.Expect(ack, 0);
    }
    // The queued texts (the filter's exchange gives each a line end).
    QStringList messages()
    {
        QStringList out = column(QStringLiteral("SELECT \"message\" FROM \"messages\" ORDER BY \"message_id\""));
        for (QString& m : out)
            m = m.trimmed();
        return out;
    }

    // One call stopped at the point, then a second call with the pages not
    // acknowledged in the first, then a stop while no caller is on the line.
    void stoppedCall(StopPoint point)
    {
        rawExec(QStringLiteral("DELETE FROM \"messages\""));
        caller.Discard();
        ASSERT_NO_FATAL_FAILURE(start());
        if (point != StopPoint::LoginPrompt) {
            ASSERT_TRUE(loginAs("PG1")) << log().toStdString();
        }
        // What the caller was told is taken, and what it keeps for later.
        QList<QByteArray> acked, left{"First", "Second", "Third"};
        const auto taken = [&] { acked << left.takeFirst(); };
        QByteArray goodbye = answer(EOT);
        QElapsedTimer sinceStop;
        switch (point) {
        case StopPoint::LoginPrompt:
            // Prompted, the caller has not logged on yet: no further prompt,
            // the end of the call instead.
            caller.Send(QByteArray(1, CR));
            ASSERT_TRUE(caller.Expect("ID=", 20000));
            stopBySigterm();
            sinceStop.start();
            break;
        case StopPoint::MidBlock: {
            // The first page of the call: no answer before it can meet the stop.
            const QByteArray b = block("123\rFirst\r", ETX);
            caller.Send(b.left(6));
            stopBySigterm();
            sinceStop.start();
            caller.Send(b.mid(6));
            EXPECT_TRUE(acknowledged()) << caller.Input().toStdString();
            taken();
            break;
        }
        case StopPoint::BetweenBlocks:
            sendPage("First");
            taken();
            caller.Send(block("123\rSec", US));
            EXPECT_TRUE(caller.Expect(answer(ACK), 20000));
            stopBySigterm();
            sinceStop.start();
            caller.Send(block("ond\r", ETX));
            EXPECT_TRUE(acknowledged()) << caller.Input().toStdString();
            taken();
            break;
        case StopPoint::PageAwaitingItsAnswer:
            sendPage("First");
            taken();
            left.first() = "Second hold";
            caller.Send(block("123\rSecond hold\r", ETX));
            ASSERT_TRUE(waitFor([&] { return QFile::exists(path(QStringLiteral("prog/held"))); }, 20000))
                << log().toStdString();
            stopBySigterm();
            sinceStop.start();
            ASSERT_TRUE(waitFor([&] { return releaseFilter(); }, 10000));
            EXPECT_TRUE(acknowledged()) << caller.Input().toStdString();
            taken();
            break;
        case StopPoint::BetweenPages:
            // The stop may come while the last answer is still on its way
            // (the call ends at once) or once the next block is awaited
            // (the next page is taken first): either is an end.
            sendPage("First");
            taken();
            stopBySigterm();
            sinceStop.start();
            caller.Send(block("123\rSecond\r", ETX));
            if (acknowledged())
                taken();
            break;
        case StopPoint::SilentCaller:
            // The caller says nothing more: the call still ends with its
            // goodbye, inside the stop's limit.
            sendPage("First");
            taken();
            stopBySigterm();
            sinceStop.start();
            break;
        case StopPoint::AfterCallersEot:
            for (int i = 0; i < 3; ++i) {
                sendPage(left.first());
                taken();
            }
            caller.Send(QByteArray(1, EOT) + CR);
            stopBySigterm();
            sinceStop.start();
            goodbye = QByteArray() + ESC + EOT + CR;
            break;
        }
        ASSERT_NO_FATAL_FAILURE(expectEnded());
        // Written before the end: nothing can come after it.
        EXPECT_TRUE(caller.Expect(goodbye, 5000)) << caller.Input().toStdString() << log().toStdString();
        EXPECT_TRUE(caller.Input().isEmpty()) << caller.Input().toStdString();
        EXPECT_LT(sinceStop.elapsed(), 21000);
        EXPECT_TRUE(log().contains(QStringLiteral("Tap session finished")));
        QStringList expected;
        for (const QByteArray& text : acked)
            expected << QString::fromLatin1(text);
        EXPECT_EQ(messages(), expected);

        // The caller sends again what was not acknowledged.
        ASSERT_NO_FATAL_FAILURE(start());
        if (!left.isEmpty()) {
            ASSERT_TRUE(loginAs("PG1")) << log().toStdString();
            for (const QByteArray& text : left) {
                sendPage(text);
                expected << QString::fromLatin1(text);
            }
            caller.Send(QByteArray(1, EOT) + CR);
            EXPECT_TRUE(caller.Expect(QByteArray() + ESC + EOT + CR, 20000));
            ASSERT_TRUE(waitFor([&] { return log().contains(QStringLiteral("Tap session finished")); }));
            ASSERT_TRUE(waitFor([&] { return log().count(QStringLiteral("Waiting for a new connection")) == 2; }));
        }
        EXPECT_EQ(messages(), expected);
        EXPECT_EQ(expected.size(), 3);
        // No caller: the stop ends the program at once.
        QElapsedTimer idle;
        idle.start();
        stopBySigterm();
        ASSERT_NO_FATAL_FAILURE(expectEnded(10000));
        EXPECT_LT(idle.elapsed(), 5000);
    }
};

TEST_P(ZlgTapStop, StopInsideAPageAnswersItThenEndsTheCall)
{
    for (const StopPoint p : {StopPoint::MidBlock, StopPoint::BetweenBlocks, StopPoint::PageAwaitingItsAnswer}) {
        SCOPED_TRACE(int(p));
        ASSERT_NO_FATAL_FAILURE(stoppedCall(p));
    }
}

TEST_P(ZlgTapStop, StopBetweenPagesEndsTheCallWithItsGoodbye)
{
    for (const StopPoint p : {StopPoint::BetweenPages, StopPoint::SilentCaller, StopPoint::AfterCallersEot}) {
        SCOPED_TRACE(int(p));
        ASSERT_NO_FATAL_FAILURE(stoppedCall(p));
    }
}

TEST_P(ZlgTapStop, StopAtTheLoginOrTheStartEnds)
{
    ASSERT_NO_FATAL_FAILURE(stoppedCall(StopPoint::LoginPrompt));
    // A stop while the program starts ends it as well.
    QFile::remove(path(QStringLiteral("Logs/ZLGTap.log")));
    startProgram();
    ASSERT_TRUE(waitFor([&] { return log().contains(QStringLiteral("Module Started")); }, 30000));
    stopBySigterm();
    ASSERT_NO_FATAL_FAILURE(expectEnded(10000));
}

ZL_DB_ENGINES(ZlgTapStop);

}  // namespace
