// The efax control's reading of efax's progress lines: a stand-in "efax",
// named to the control by its full path, prints a call's lines on standard
// error and ends as told; the statuses reported, the result, the reason
// and the page count must follow from those lines alone (a final "done,
// returning" reason wins; an "Error:" reason only when no final line came).
#include "connector/files/FaxModemControl.h"
#include "support/FixtureModes.h"
#include "support/Wait.h"
#include "support/ZlTest.h"

#include <QDir>
#include <QFile>

namespace {

// Each case runs the control against a freshly written shell script and compares two views of the
// call: the codes StatusEvent collected on the way and what Status() holds at the end. The script
// sits at one path that each case overwrites, so a case waits for its run to go idle before the
// next one rewrites the file.
class EfaxProgress : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        FixtureModes::Folder(path("stub"));
    }
    // An efax that prints lines on standard error, then runs the shell text end.
    void stub(const QStringList& lines, const QString& end)
    {
        // Each line goes to printf as a single-quoted argument of %s, so a percent sign or
        // backslash in it prints as it stands. An apostrophe has to close the quotes, be escaped
        // and reopen them: can't is written as can'\''t.
        QByteArray script = "#!/bin/sh\n";
        for (const QString& l : lines)
            script += "printf '%s\\n' '" + l.toUtf8().replace("'", "'\\''") + "' >&2\n";
        // This text decides how the process ends: "exit 3" gives an exit code, while "kill -TERM
        // $$" makes the shell kill itself, so there is no exit code to read.
        script += end.toUtf8() + "\n";
        const QString file = path("stub/efax");
        writeFile(file, script);
        // The control starts the stub as a program, which needs the execute bit that a plainly
        // written file lacks.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

TEST_F(EfaxProgress, LinesBecomeStatusesResultReasonAndPages)
{
    struct Case {
        const char* name;
        QStringList lines;
        QString end;
        // In order, with repeats: 6 follows a dialing line, 10 a connected line, 18 each "sent ->"
        // line, and 16 closes every case, even the one that prints nothing. Two pages thus give 6,
        // 10, 18, 18, 16.
        QList<qint32> codes;
        // Equals the script's exit code, except in the signal case, which expects 5.
        qint32 result;
        QString reason;
        // Counts "sent ->" lines only; a "failed ->" line adds neither a page nor an 18.
        qint16 pages;
    } cases[] = {
        {"a good call; a warning before the final line is no reason",
         {"efax: 55:24 dialing 9,5551234", "efax: 55:24 connected", "efax: 55:27 Error: flow control did not work",
          "efax: 55:27 sent -> /tmp/f.001", "efax: 55:27 done, returning 0 (success)"},
         "exit 0", {6, 10, 18, 16}, 0, "success", 1},
        {"two pages", {"efax: 1:00 dialing 5", "efax: 1:01 connected", "efax: 1:10 sent -> a.001",
                        "efax: 1:20 sent -> a.002", "efax: 1:21 done, returning 0 (success)"},
         "exit 0", {6, 10, 18, 18, 16}, 0, "success", 2},
        {"busy", {"efax: 1:00 dialing 5", "efax: 1:02 done, returning 1 (number busy or modem in use)"},
         "exit 1", {6, 16}, 1, "number busy or modem in use", 0},
        {"a page refused by the far end still returns 0, without a sent page",
         {"efax: 1:00 dialing 5", "efax: 1:01 connected", "efax: 1:09 failed -> a.001",
          "efax: 1:10 done, returning 0 (success)"},
         "exit 0", {6, 10, 16}, 0, "success", 0},
        {"the final reason wins over an earlier error",
         {"efax: 1:00 dialing 5", "efax: 1:30 Error: modem not responding",
          "efax: 1:31 done, returning 4 (no response from modem)"},
         "exit 4", {6, 16}, 4, "no response from modem", 0},
        {"an error after the final line changes nothing",
         {"efax: 1:00 done, returning 2 (unrecoverable error)", "efax: 1:01 Error: can't remove lock file"},
         "exit 2", {16}, 2, "unrecoverable error", 0},
        {"no final line: the last error is the reason",
         {"efax: Error: can't open modem device", "efax: 0:01 Error: can't open /dev/ttyS2"},
         "exit 2", {16}, 2, "can't open /dev/ttyS2", 0},
        {"ended by a signal", {"efax: 1:00 dialing 5", "efax: 1:01 Error: terminated by signal 15"},
         "kill -TERM $$", {6, 16}, 5, "terminated by signal 15", 0},
        {"no lines at all", {}, "exit 3", {16}, 3, "", 0},
        {"a final line without a reason keeps the error's",
         {"efax: 1:00 Error: protocol failure", "efax: 1:01 done, returning 3"},
         "exit 3", {16}, 3, "protocol failure", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stub(c.lines, c.end);
        auto fax = NewEfaxModemControl(path("stub/efax"));
        QList<qint32> codes;
        // Set before Send(), so the first status cannot be missed.
        fax->StatusEvent = [&](const FaxStatus& s) { codes << s.StatusCode; };
        fax->Port = 3;
        fax->Number = QStringLiteral("5");
        fax->FaxFile = path("f.001");
        fax->Send();
        ASSERT_TRUE(waitFor([&] { return codes.contains(16); }, 30000));
        EXPECT_TRUE(waitFor([&] { return fax->Idle() == 1; }, 10000));
        const FaxStatus s = fax->Status();
        // Compared only once the control is idle, so a status reported after the 16 would fail the
        // case too.
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(s.ResultCode, c.result);
        EXPECT_EQ(s.Description, c.reason);
        EXPECT_EQ(s.PagesSent, c.pages);
    }
}

}  // namespace
