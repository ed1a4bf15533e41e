// Forwards, rejections and the scheduler's notices, on both engines: the
// forward-through row, the re-headed kept mail and the new mail with their
// From rules; the rejected row's drop file, bad-message file and notice;
// the notice writer's placeholders, list entries and layout.
#include "RoutingFixture.h"
#include "support/CountingReporter.h"
#include "support/FailingFile.h"
#include "support/Plantings.h"
#include "support/FixtureModes.h"
#include "support/Plantings.h"
#include "support/TrustedFolder.h"

#include "shared/forms/FormErrorHandler.h"
#include "shared/files/mdlZLCommonFiles.h"

#include <sys/stat.h>

namespace {

// Gives the tests below one user, "fwd", whose own forward address is set, so a row addressed to
// it leaves the ordinary route. The base SetUp comes first because the user is added to what it
// prepares.
class RoutingForwardTest : public RoutingTest {
protected:
    void SetUp() override
    {
        RoutingTest::SetUp();
        addUser(QStringLiteral("fwd"), QStringLiteral("testc"), {QStringLiteral("forward='away@example.test'")});
    }
};

TEST_P(RoutingForwardTest, ForwardThroughRecipientGetsAQueueRow)
{
    // With a forward-through recipient set, the forward becomes a queue row for "relay", with the
    // user's forward address in its pin. No mail is written for it.
    setForwardThrough(QStringLiteral("relay"));
    // Both settings of the mail interface must give the same result, which shows that the
    // forward-through recipient takes precedence over it.
    for (bool rover : {true, false}) {
        // Empties the queue so that the single "relay" row expected below belongs to this pass and
        // not to the one before.
        exec(QStringLiteral("DELETE FROM \"messages\""));
        routing().roverid_enabled = rover;
        writeFile(dbDir() + QStringLiteral("MailIn/kept.txt"), "To: x\r\n\r\nbody\r\n");
        const qint32 id = addMessage(QStringLiteral("fwd"), {QStringLiteral("transaction=%1").arg(rover ? 1 : 2),
                                                            QStringLiteral("mail_file='kept.txt'"),
                                                            QStringLiteral("station=2")});
        routing().schedule_messages();
        EXPECT_TRUE(flag(id, "scheduled"));
        const auto rows = rowsOf(QStringLiteral("relay"));
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(text(rows[0], "pin"), QStringLiteral("away@example.test"));
        EXPECT_EQ(text(rows[0], "last_recipient"), QStringLiteral("relay"));
        // The routed row names no mail file and no carrier. The kept mail is deleted in the same
        // run, so a name carried over would point at nothing.
        EXPECT_EQ(text(rows[0], "mail_file"), QString());
        EXPECT_EQ(text(rows[0], "carrier"), QString());
        EXPECT_EQ(number(rows[0], "station"), 2);
        EXPECT_EQ(number(rows[0], "transaction"), number(id, "transaction"));
        // The source row is marked scheduled while the row made from it is not, so the new row
        // still waits in the queue for its own turn.
        EXPECT_FALSE(flag(rows[0], "scheduled"));
        EXPECT_TRUE(mailOut().isEmpty());
        EXPECT_TRUE(mailIn().isEmpty());  // the kept mail went with the routed row
    }
}

// A routed row's kept mail that cannot be removed (MailIn moved away or
// handed to another account meanwhile) stays where it is and is said once,
// with the folder's own cause; none is taken for removed.
TEST_P(RoutingForwardTest, AKeptMailThatCannotBeRemovedIsSaidWithItsCause)
{
    // This user has no forward address, so the row goes the ordinary way and the removal of its
    // kept mail is what is under test.
    addUser(QStringLiteral("plain"), QStringLiteral("testc"));
    const QString folder = dbDir() + QStringLiteral("MailIn");
    const QString away = dbDir() + QStringLiteral("MailIn.away");
    // Owner and mode are saved before anything is changed, because the second case gives the
    // folder away and has to put both back.
    struct stat was {};
    ASSERT_EQ(::stat(folder.toLocal8Bit().constData(), &was), 0);
    // Each case pairs a way of spoiling the folder with the cause that the log line must then
    // name.
    const struct {
        bool movedAway;
        const char* why;
    } cases[] = {{true, "is missing"}, {false, "is not owned by the service"}};
    int transaction = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Without root this case is passed over and not failed, so an ordinary run still checks
        // the missing folder.
        if (!c.movedAway && ::geteuid() != 0)
            continue;  // only root hands a folder to another account
        clearLog();
        writeFile(folder + QStringLiteral("/kept.pro"), "To: x\r\n\r\nbody\r\n");
        const qint32 id = addMessage(QStringLiteral("plain"), {QStringLiteral("transaction=%1").arg(transaction++),
                                                              QStringLiteral("mail_file='kept.pro'"), QStringLiteral("station=2")});
        // The folder is spoiled after the mail is written and the row is queued, but before the
        // scheduler runs. Done any earlier, writing the mail itself would be what met the changed
        // folder.
        if (c.movedAway) {
            ASSERT_EQ(::rename(folder.toLocal8Bit().constData(), away.toLocal8Bit().constData()), 0);
        } else {
            // This case runs as root, whom neither the new owner nor mode 0700 would stop from
            // deleting the file. The refusal expected below therefore has to come from a check of
            // the folder's owner and not from a failed delete.
            ASSERT_EQ(::chown(folder.toLocal8Bit().constData(), 65534, 65534), 0);
            ASSERT_EQ(::chmod(folder.toLocal8Bit().constData(), 0700), 0);
        }
        routing().schedule_messages();
        // The folder is put back before the checks, since listing MailIn and removing the leftover
        // mail both need it in place under its own name.
        if (c.movedAway) {
            ASSERT_EQ(::rename(away.toLocal8Bit().constData(), folder.toLocal8Bit().constData()), 0);
        } else {
            ASSERT_EQ(::chown(folder.toLocal8Bit().constData(), was.st_uid, was.st_gid), 0);
            // st_mode also holds the file type, so it is masked down to the permission bits:
            // 040755 gives 0755.
            ASSERT_EQ(::chmod(folder.toLocal8Bit().constData(), was.st_mode & 07777), 0);
        }
        EXPECT_TRUE(flag(id, "scheduled"));
        EXPECT_EQ(mailIn(), QStringList{QStringLiteral("kept.pro")});
        // Both values go in with one arg() call, so a "%" followed by a digit in the folder's path
        // is not taken for a placeholder. The folder string has no trailing slash, so the line
        // adds one itself.
        const QString line = QStringLiteral("Unable to delete kept mail (Folder %1 - not used: %2/): %2/kept.pro")
                                 .arg(QLatin1String(c.why), folder);
        EXPECT_EQ(log().count(line), 1) << log().join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/kept.pro")));
    }
}

// With the mail interface off and no forward-through recipient set, a forward has no way out,
// whether the address is real or just blanks. Two rows go in and two are counted afterwards, so no
// routed row was added either.
TEST_P(RoutingForwardTest, NeitherForwardThroughNorMailInterfaceForwardsNothing)
{
    routing().roverid_enabled = false;
    addUser(QStringLiteral("blank"), QStringLiteral("testc"), {QStringLiteral("forward='   '")});
    addMessage(QStringLiteral("fwd"));
    addMessage(QStringLiteral("blank"));
    routing().schedule_messages();
    EXPECT_TRUE(mailOut().isEmpty());
    EXPECT_EQ(count(), 2);
}

TEST_P(RoutingForwardTest, NewMailAndItsThreeFromRules)
{
    // Pairs a row's sender with the From line it must give. An empty sender gives the postmaster,
    // a bare name gets the domain, and a full address stays as it is. A line break becomes one
    // space, so "evil\r\nBcc: x" stays inside the From line and cannot begin a Bcc header. Having
    // no "@", it then gets the domain like any bare name.
    struct Case {
        QString frm;
        QString from;
    };
    int transaction = 1;
    for (const Case& c : {Case{QString(), "From: <postmaster@example.test>"}, Case{"ops", "From: <ops@example.test>"},
                          Case{"a@b.test", "From: <a@b.test>"}, Case{"evil\r\nBcc: x", "From: <evil Bcc: x@example.test>"}}) {
        SCOPED_TRACE(c.frm.toStdString());
        // Clears the mail of the case before, so that the size check and mailOut()[0] speak of
        // this case alone.
        for (const QString& f : mailOut())
            QFile::remove(dbDir() + QStringLiteral("MailOut/") + f);
        // The sender is placed in an SQL literal, so single quotes in it are doubled. The line
        // break in the last case has to reach the column unchanged for the rule to be tested.
        addMessage(QStringLiteral("fwd"), {QStringLiteral("frm=?").replace('?', "'" + QString(c.frm).replace("'", "''") + "'"),
                                           QStringLiteral("transaction=%1").arg(transaction++),
                                           QStringLiteral("message='line1\r\nline2'")});
        routing().schedule_messages();
        ASSERT_EQ(mailOut().size(), 1);
        ASSERT_TRUE(mailOut()[0].endsWith(QLatin1String(".msg")));
        // The checks go by position: 0 Message-ID, 1 Date, 2 X-TSTo, 3 To, 4 From, 5 Subject, 6
        // the blank line that ends the header, and 7 onwards the row's text. A header added or
        // moved shifts all the later indexes.
        const QStringList lines = mailOutText(mailOut()[0]).split(QStringLiteral("\r\n"));
        ASSERT_GE(lines.size(), 9);
        // The id and the date change from run to run, so just their form is checked. The id needs
        // at least fifteen digits before the "@", and the date must carry the offset +0000.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^Message-ID: <ZLSched\\d{14}\\d+@example\\.test>$"))
                        .match(lines[0]).hasMatch())
            << lines[0].toStdString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^Date: \\w{3}, \\d\\d \\w{3} \\d{4} \\d\\d:\\d\\d:\\d\\d \\+0000$"))
                        .match(lines[1]).hasMatch());
        EXPECT_EQ(lines[2], QStringLiteral("X-TSTo: <away@example.test>"));
        EXPECT_EQ(lines[3], QStringLiteral("To: <away@example.test>"));
        EXPECT_EQ(lines[4], c.from);
        EXPECT_EQ(lines[5], QStringLiteral("Subject: Message Forwarded by Zephlink"));
        EXPECT_EQ(lines[6], QString());
        EXPECT_EQ(lines[7], QStringLiteral("line1"));
        EXPECT_EQ(lines[8], QStringLiteral("line2"));
    }
}

// The forward's block reads whether the kept mail is there each time it
// runs, and that status read sets the handler's counters to 0, as does the
// log call of every pause: with a MailOut no mail can be made in, the
// scheduler's handler still warns at calls 11, 22, 33 and 44 and halts at
// call 55, counting the block's own failures in a row.
TEST_P(RoutingForwardTest, AForwardThatCannotBeWrittenWarnsAndHaltsOnTheBlocksOwnCount)
{
    // Thrown from the exit hook to leave schedule_messages when the handler halts the program.
    // Without it the halt would end the test process or return into the retry loop.
    struct HaltedAt {
        int code;
    };
    // A plain file in the folder's place makes every create below it fail, for root as well, whom
    // a read-only folder would not stop.
    ASSERT_TRUE(QDir(dbDir() + QStringLiteral("MailOut")).removeRecursively());
    writeFile(dbDir() + QStringLiteral("MailOut"), "a plain file\r\n");
    // The kept mail named here does not exist, so each try looks for it, finds nothing and goes on
    // to make a new mail, which then fails.
    addMessage(QStringLiteral("fwd"), {QStringLiteral("mail_file='gone.txt'"), QStringLiteral("transaction=1")});
    FormErrorHandler handler;
    handler.classes = FormErrorHandler::SchedulerClasses();
    handler.other = FormErrorHandler::OtherClass();
    handler.marksProgramHalting = true;
    const QString own = ctx().Log_Dir + QStringLiteral("ZLSched.log");
    CountingReporter counting(handler, [&] { return QString::fromUtf8(readFile(own)); });
    // The fixture's reporter is remembered because the counting one is a local object. The global
    // pointer must be set back before this function returns, or it would be left pointing at a
    // destroyed object.
    ErrorReporter& fixtures = CurrentErrorReporter();
    SetErrorReporter(&counting);
    ctx().exitHook = [](int code) { throw HaltedAt{code}; };
    // Logs an unrelated event at each pause, which disturbs the shared counters between two tries.
    // A handler that relied on them would never reach its first warning.
    ctx().pauseHook = [](double) {
        mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                                    QStringLiteral("tick"));
    };
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    // Set only when the exit hook fires. A Runaway is caught and leaves it false, as does a normal
    // return, so the test fails at the check below, after the reporter and the hooks are back in
    // place.
    bool halted = false;
    try {
        routing().schedule_messages();
    } catch (const HaltedAt&) {
        halted = true;
    } catch (const CountingReporter::Runaway&) {
    }
    SetErrorReporter(&fixtures);
    ctx().exitHook = nullptr;
    ctx().pauseHook = nullptr;
    EXPECT_TRUE(halted);
    // The warnings come at each multiple of 11 up to 44, and the fifth multiple, 5 x 11 = 55,
    // halts instead of warning. That is why the log below must hold four warning lines and one
    // halt line.
    EXPECT_EQ(counting.warnings, (QList<int>{11, 22, 33, 44}));
    EXPECT_EQ(counting.haltCall, 55);
    // Builds a list with one copy of the name for each counted call, so the comparison fails if
    // even one call was reported under another procedure.
    EXPECT_EQ(counting.procedures, QStringList(counting.calls, QStringLiteral("Procedure: schedule_messages")));
    const QString lines = QString::fromUtf8(readFile(own));
    EXPECT_EQ(lines.count(QStringLiteral("Warning. Unable to access file/directory: Procedure: schedule_messages. "
                                         "Retrying...")),
              4)
        << lines.toStdString();
    EXPECT_EQ(lines.count(QStringLiteral("Program Halted. File/Directory error: 76 Path not found in Procedure: "
                                         "schedule_messages")),
              1)
        << lines.toStdString();
}

TEST_P(RoutingForwardTest, KeptMailIsReHeaded)
{
    // Pairs a kept mail with the exact bytes that must stand in MailOut.
    struct Case {
        QByteArray mail;
        QByteArray expected;  // "" = the new-mail layout
    };
    const QByteArray heads = "X-TSTo: <away@example.test>\r\nResent-To: <away@example.test>\r\n"
                             "Resent-From: <postmaster@example.test>\r\n";
    // In the first mail the new lines go in right before the To header, which is found although it
    // is written "TO:". The second has no To header, so they go at the end of the header, and its
    // bare "\n" line ends, with the missing last one, come out as "\r\n". The third has no blank
    // line to end its header, so it is not resent and a new mail is made instead.
    const Case cases[] = {
        {"From: a\r\nTO: <x@y>\r\nSubject: s\r\n\r\nbody\r\n",
         "From: a\r\n" + heads + "TO: <x@y>\r\nSubject: s\r\n\r\nbody\r\n"},
        {"From: a\nSubject: s\n\nbody", "From: a\r\nSubject: s\r\n" + heads + "\r\nbody\r\n"},
        {"From: a\r\nSubject: s\r\n", ""},
    };
    int transaction = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mail.toStdString());
        for (const QString& f : mailOut())
            QFile::remove(dbDir() + QStringLiteral("MailOut/") + f);
        writeFile(dbDir() + QStringLiteral("MailIn/ZLMail1.pro"), c.mail);
        addMessage(QStringLiteral("fwd"), {QStringLiteral("mail_file='ZLMail1.pro'"),
                                           QStringLiteral("transaction=%1").arg(transaction++)});
        routing().schedule_messages();
        ASSERT_EQ(mailOut().size(), 1);
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(mailOutText(mailOut()[0]).contains(QStringLiteral("Subject: Message Forwarded by Zephlink")));
        } else {
            // A resent mail keeps its base name and changes its extension, from ZLMail1.pro to
            // ZLMail1.msg. A new mail gets another name, which the tests further down use to tell
            // the two apart.
            EXPECT_EQ(mailOut()[0], QStringLiteral("ZLMail1.msg"));
            EXPECT_EQ(readFile(dbDir() + QStringLiteral("MailOut/ZLMail1.msg")), c.expected);
        }
        // The kept mail leaves MailIn in all three cases, the one that could not be re-headed
        // included.
        EXPECT_TRUE(mailIn().isEmpty());
    }
}

// A kept mail another account could have put at the row's name is never
// resent: each planting (its own file, the group's 0664, a link, a FIFO, a
// second name) gives the new mail of the row's own text, with the line that
// says why, and never holds the scheduler up.
TEST_P(RoutingForwardTest, APlantedKeptMailIsNotResent)
{
    const QString kept = dbDir() + QStringLiteral("MailIn/ZLMail1.pro");
    int transaction = 1;
    // Each planting is put at the same name in turn, so the mail and the log lines of the case
    // before are cleared first.
    for (const PlantingCase& c : PlantingCases()) {
        SCOPED_TRACE(c.name);
        for (const QString& f : mailOut())
            QFile::remove(dbDir() + QStringLiteral("MailOut/") + f);
        clearLog();
        ASSERT_TRUE(Plant(c.kind, kept, "From: a\r\nTo: <x@y>\r\n\r\nplanted\r\n", path(QStringLiteral("aside"))));
        addMessage(QStringLiteral("fwd"), {QStringLiteral("mail_file='ZLMail1.pro'"),
                                           QStringLiteral("transaction=%1").arg(transaction++),
                                           QStringLiteral("message='own text'")});
        routing().schedule_messages();
        ASSERT_EQ(mailOut().size(), 1);
        // The name alone shows that the planting was not resent, since a resent mail would be
        // ZLMail1.msg. The text checks then show that nothing of its content got into the new
        // mail.
        EXPECT_NE(mailOut()[0], QStringLiteral("ZLMail1.msg"));
        const QString text = mailOutText(mailOut()[0]);
        EXPECT_TRUE(text.contains(QStringLiteral("Subject: Message Forwarded by Zephlink")));
        EXPECT_TRUE(text.contains(QStringLiteral("own text")));
        EXPECT_FALSE(text.contains(QStringLiteral("planted")));
        EXPECT_TRUE(loggedStart(QStringLiteral("File %1 - passed over: %2").arg(QLatin1String(c.why), kept)))
            << log().join('\n').toStdString();
        // Frees the name for the next planting. The result is not checked, so it does not matter
        // here whether the scheduler has already taken the file away.
        QFile::remove(kept);
    }
}

// A row that names a kept mail which is not there is still forwarded, as a new mail under a fresh
// name and not as gone.msg.
TEST_P(RoutingForwardTest, MissingKeptMailGivesANewMail)
{
    addMessage(QStringLiteral("fwd"), {QStringLiteral("mail_file='gone.pro'")});
    routing().schedule_messages();
    ASSERT_EQ(mailOut().size(), 1);
    EXPECT_NE(mailOut()[0], QStringLiteral("gone.msg"));
}

// Sets up a certain rejection: the group "EMPTY" has no members, so a row addressed to it cannot
// be delivered. One address and a short template make each rejection's notice visible in MailOut,
// and the three folders under ascii/ are where drop files are kept and moved.
class RoutingRejectTest : public RoutingTest {
protected:
    void SetUp() override
    {
        RoutingTest::SetUp();
        failureNotices("ops@example.test\r\n", "Subject: fail %Recipient%\r\n\r\n%ErrorMessage%\r\n");
        addGroup(QStringLiteral("EMPTY"), {});
        for (const char* d : {"process", "bad", "good"})
            FixtureModes::Folder(path(QStringLiteral("ascii/") + QLatin1String(d)));
    }
};

TEST_P(RoutingRejectTest, EmptyGroupWithADropFile)
{
    writeFile(path(QStringLiteral("ascii/process/x.asc")), "drop\r\n");
    // The transaction starts at 77 so that the 0 expected after the rejection is seen to be a
    // change and not a value that was there from the start.
    const qint32 id =
        addMessage(QStringLiteral("EMPTY"), {QStringLiteral("station=1"), QStringLiteral("frm='ops'"),
                                             QStringLiteral("ascii_file='x.asc'"), QStringLiteral("transaction=77")});
    routing().schedule_messages();
    // A rejected row ends with error, sent and scheduled all set, although nothing was delivered.
    // Code that reads "sent" alone would take it for a success.
    EXPECT_TRUE(flag(id, "error"));
    EXPECT_TRUE(flag(id, "sent"));
    EXPECT_TRUE(flag(id, "scheduled"));
    EXPECT_EQ(number(id, "transaction"), 0);
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("ascii/bad/x.asc"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("ascii/process/x.asc"))));
    EXPECT_TRUE(logged(QStringLiteral("Message rejected for Recipient: EMPTY  Sender: ops - 'EMPTY' is an empty group")));
    EXPECT_TRUE(logged(QStringLiteral("Bad message stored in: ") + path(QStringLiteral("ascii/bad/x.asc"))));
    EXPECT_EQ(mdlZLErrorLogging::MessageLogQueue().size(), 1);
    ASSERT_EQ(mailOut().size(), 1);
    // The template's "fail %Recipient%" becomes "fail EMPTY", and the reason in the body is the
    // same text that the log line gives.
    EXPECT_TRUE(mailOutText(mailOut()[0]).contains(QStringLiteral("Subject: fail EMPTY\r\n")));
    EXPECT_TRUE(mailOutText(mailOut()[0]).contains(QStringLiteral("'EMPTY' is an empty group")));
}

// A drop name comes round again: an earlier drop's file in bad/ under the
// name stays, and this one goes beside it.
TEST_P(RoutingRejectTest, AnEarlierDropsFileInBadIsNotReplaced)
{
    writeFile(path(QStringLiteral("ascii/bad/x.asc")), "earlier drop\r\n");
    writeFile(path(QStringLiteral("ascii/process/x.asc")), "drop\r\n");
    addMessage(QStringLiteral("EMPTY"), {QStringLiteral("ascii_file='x.asc'")});
    routing().schedule_messages();
    EXPECT_EQ(readFile(path(QStringLiteral("ascii/bad/x.asc"))), "earlier drop\r\n");
    // The number goes after the whole name, extension included: x.asc becomes x.asc.1. The log
    // line must give this final name, or nobody could find the file by it.
    EXPECT_EQ(readFile(path(QStringLiteral("ascii/bad/x.asc.1"))), "drop\r\n");
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("ascii/process/x.asc"))));
    EXPECT_TRUE(logged(QStringLiteral("Bad message stored in: ") + path(QStringLiteral("ascii/bad/x.asc.1"))));
}

TEST_P(RoutingRejectTest, MissingDropFileIsReportedButNotAsUnremovable)
{
    addMessage(QStringLiteral("EMPTY"), {QStringLiteral("ascii_file='gone.asc'")});
    routing().schedule_messages();
    const QString proc = path(QStringLiteral("ascii/process/gone.asc"));
    EXPECT_TRUE(logged(QStringLiteral("Unable to move ") + proc + QStringLiteral(" to ") +
                       path(QStringLiteral("ascii/bad/gone.asc"))));
    // After the failed move the removal is still announced, but a file that is already gone does
    // not count as one that could not be removed.
    EXPECT_TRUE(logged(QStringLiteral("Removing ") + proc));
    EXPECT_FALSE(loggedStart(QStringLiteral("Unable to remove ")));
}

// A bad/ swapped for a link to a folder of root's alone takes nothing and
// replaces nothing there; the copy leaves process/ as when any move fails,
// and the refusal says why. process/ swapped the same way gives up nothing
// of what its link reaches.
TEST_P(RoutingRejectTest, AFolderSwappedForALinkIsNotReachedThrough)
{
    const QString rootOnly = path(QStringLiteral("rootonly/"));
    FixtureModes::Folder(rootOnly);
    ::chmod(QFile::encodeName(rootOnly).constData(), 0700);
    // This file has the same name as the drop file on purpose. Reached through bad/ it could be
    // overwritten, and reached through process/ it could be moved away as if it were the drop.
    writeFile(rootOnly + QStringLiteral("x.asc"), "root's own\r\n");
    const QString ascii = path(QStringLiteral("ascii/"));
    for (const char* sub : {"bad", "process"}) {
        SCOPED_TRACE(sub);
        clearLog();
        const QString swapped = ascii + QLatin1String(sub);
        // The drop is written before the swap, so it lies in the real process/ folder. In the
        // second pass that folder stands aside as process.old while the link leads to the other
        // x.asc.
        writeFile(ascii + QStringLiteral("process/x.asc"), "drop\r\n");
        ASSERT_TRUE(QDir().rename(swapped, swapped + QStringLiteral(".old")));
        ASSERT_TRUE(TrustedFolder::Link(rootOnly, swapped));
        TrustedFolder::Foreign(swapped);
        const qint32 id = addMessage(QStringLiteral("EMPTY"), {QStringLiteral("ascii_file='x.asc'"),
                                                               QStringLiteral("transaction=%1").arg(sub[0] == 'b' ? 1 : 2)});
        routing().schedule_messages();
        EXPECT_TRUE(flag(id, "error"));
        // Hidden files are listed too, so a temporary file or an x.asc.1 left beside the original
        // would also show up.
        EXPECT_EQ(QDir(rootOnly).entryList(QDir::Files | QDir::Hidden), QStringList{"x.asc"});
        EXPECT_EQ(readFile(rootOnly + QStringLiteral("x.asc")), "root's own\r\n");
        EXPECT_TRUE(logged(QStringLiteral("Folder is a link - not used: ") + swapped + QLatin1Char('/')));
        EXPECT_TRUE(logged(QStringLiteral("Unable to move ") + ascii + QStringLiteral("process/x.asc to ") + ascii +
                           QStringLiteral("bad/x.asc")));
        EXPECT_FALSE(loggedStart(QStringLiteral("Bad message stored in: ")));
        // Removing the path without a trailing slash deletes the link and leaves its target alone.
        // It has to go first, because QDir::rename does not replace something that already has the
        // new name.
        ASSERT_TRUE(QFile::remove(swapped));
        ASSERT_TRUE(QDir().rename(swapped + QStringLiteral(".old"), swapped));
        if (sub[0] == 'b') {
            // Set aside as every other writer of the folder does when bad/
            // is refused: the copy is gone from process/, nothing kept.
            EXPECT_FALSE(QFile::exists(ascii + QStringLiteral("process/x.asc")));
            EXPECT_TRUE(QDir(ascii + QStringLiteral("bad")).isEmpty());
        } else {
            // With process/ refused, the drop can be neither moved nor removed. It is still there
            // once the real folder is back, and the assertion below depends on that.
            EXPECT_TRUE(logged(QStringLiteral("Unable to remove ") + ascii + QStringLiteral("process/x.asc")));
            ASSERT_TRUE(QFile::remove(ascii + QStringLiteral("process/x.asc")));
        }
    }
}

// "\" is a character of a drop file's name: the rejected drop file of that
// name goes to bad/, and a process/a/b.asc beside it stays.
TEST_P(RoutingRejectTest, ADropNameWithABackslashIsOneName)
{
    // The C++ escape "\\" is a single backslash in the file's name. The second file lies where the
    // name would lead if that backslash were turned into a folder separator.
    writeFile(path(QStringLiteral("ascii/process/a\\b.asc")), "drop\r\n");
    writeFile(path(QStringLiteral("ascii/process/a/b.asc")), "another\r\n");
    const qint32 id = addMessage(QStringLiteral("EMPTY"), {QStringLiteral("ascii_file='a\\b.asc'")});
    routing().schedule_messages();
    EXPECT_TRUE(flag(id, "error"));
    EXPECT_EQ(readFile(path(QStringLiteral("ascii/bad/a\\b.asc"))), "drop\r\n");
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("ascii/process/a\\b.asc"))));
    EXPECT_EQ(readFile(path(QStringLiteral("ascii/process/a/b.asc"))), "another\r\n");
    EXPECT_TRUE(logged(QStringLiteral("Bad message stored in: ") + path(QStringLiteral("ascii/bad/a\\b.asc"))));
    EXPECT_FALSE(loggedStart(QStringLiteral("Unable to move ")));
}

TEST_P(RoutingRejectTest, DropFileNameWithAPathMovesNothing)
{
    // Counted from process/, "../outside.asc" is this very file, so following the row's name would
    // move it. The second row tries the same kind of name in mail_file.
    writeFile(path(QStringLiteral("ascii/outside.asc")), "keep\r\n");
    const qint32 id = addMessage(QStringLiteral("EMPTY"), {QStringLiteral("ascii_file='../outside.asc'")});
    writeFile(path(QStringLiteral("Database/keep.me")), "mine\r\n");
    const qint32 id2 = addMessage(QStringLiteral("EMPTY"), {QStringLiteral("mail_file='../keep.me'"),
                                                           QStringLiteral("transaction=2")});
    routing().schedule_messages();
    EXPECT_TRUE(flag(id, "error"));
    EXPECT_TRUE(flag(id2, "error"));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("ascii/outside.asc"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("ascii/bad/outside.asc"))));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("Database/keep.me"))));
    EXPECT_TRUE(loggedStart(QStringLiteral("Unable to move ")));
    // Unlike a drop file that is merely missing, a name with a path in it is refused before any
    // removal is announced. The row itself is still marked as an error.
    EXPECT_FALSE(loggedStart(QStringLiteral("Removing ")));
}

TEST_P(RoutingRejectTest, BadMessageFileOnlyWhenTheFolderExists)
{
    // This row has no drop file, so its text is what would be kept. The folder for that does not
    // exist yet, and its absence must not hold up the rejection or the notice.
    const qint32 id = addMessage(QStringLiteral("EMPTY"), {QStringLiteral("message='the text'")});
    routing().schedule_messages();
    EXPECT_TRUE(flag(id, "error"));
    EXPECT_FALSE(loggedStart(QStringLiteral("Bad message stored in: ")));
    EXPECT_EQ(mailOut().size(), 1);  // the notice still goes

    FixtureModes::Folder(path(QStringLiteral("Logs/badmsg")));
    clearLog();
    addMessage(QStringLiteral("EMPTY"), {QStringLiteral("message='the text'"), QStringLiteral("transaction=2")});
    addMessage(QStringLiteral("EMPTY"), {QStringLiteral("message='other'"), QStringLiteral("transaction=3")});
    routing().schedule_messages();
    const QStringList files = QDir(path(QStringLiteral("Logs/badmsg"))).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 2);  // two within one second differ
    for (const QString& f : files)
        EXPECT_TRUE(f.endsWith(QLatin1String(".shd")));
    // The files are listed by name, which need not follow the order of the rows, so files[0] may
    // hold either text. The two checks below accept both for that reason.
    EXPECT_TRUE(logged(QStringLiteral("Bad message stored in: ") + path(QStringLiteral("Logs/badmsg/")) + files[0]) ||
                logged(QStringLiteral("Bad message stored in: ") + path(QStringLiteral("Logs/badmsg/")) + files[1]));
    const QByteArray content = readFile(path(QStringLiteral("Logs/badmsg/")) + files[0]);
    // The file holds the recipient, the sender and the text, each ended by a line break. No sender
    // is set in these rows, so "bob" is the fixture's default.
    EXPECT_TRUE(content == "EMPTY\r\nbob\r\nthe text\r\n" || content == "EMPTY\r\nbob\r\nother\r\n") << content.toStdString();
}

// These tests call SendNotifications directly, without a queue row. Its arguments are the message,
// the sender, the recipient, the choice between failure and success, and the error text.
class SchedulerNoticeTest : public RoutingTest {
protected:
    // Uses EXPECT because GoogleTest's ASSERT macros cannot be used in a function that returns a
    // value. With no mail it returns an empty string instead of indexing an empty list, so the
    // caller's checks fail without a crash.
    QString only()
    {
        EXPECT_EQ(mailOut().size(), 1);
        return mailOut().isEmpty() ? QString() : mailOutText(mailOut()[0]);
    }
};

TEST_P(SchedulerNoticeTest, GoldenNotice)
{
    addUser(QStringLiteral("carol"), QStringLiteral("testc"),
            {QStringLiteral("full_name='Carol C'"), QStringLiteral("extra1='e1'"), QStringLiteral("extra4='e4'")});
    // Mixes placeholders the writer knows with three it does not: %OrigRecipient%, %RecipientId%
    // and %Carrier%. The unknown ones must come out exactly as written.
    failureNotices("ops@example.test\r\n",
                   "Subject: %Recipient% failed\r\nX-Why: %ErrorMessage%\r\n\r\n%Message%|%Sender%|%OriginalRecipient%|"
                   "%LastRecipient%|%FullName%|%Comment1%|%Comment4%|%Date% %Time%|%RequestedDate% %RequestedTime%|"
                   "%MilitaryTime%|%RequestedMilitaryTime%|%TimeZone%|%ShortTimeZone%|%NotifyAddress%|"
                   "%OrigRecipient%|%RecipientId%|%Carrier%\r\n");
    // A fixed clock makes the date fields predictable: 14:07:09 gives "2:07 PM" in the twelve-hour
    // form and "1407" in the military one, with the seconds dropped.
    clock_.local = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
    routing().SendNotifications(QStringLiteral("Disk full"), QStringLiteral("bob"), QStringLiteral("carol"), true,
                                QStringLiteral("Carrier gone"));
    const QString n = only();
    QStringList lines = n.split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 9);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Message-ID: <ZLSched")));
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("@example.test>")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Date: ")) && lines[1].endsWith(QStringLiteral(" +0000")));
    // The id and the date have been checked by their form, so they are blanked here. That is why
    // the expected text below begins with two empty lines.
    lines[0] = lines[1] = QString();
    EXPECT_EQ(lines.join(QStringLiteral("\r\n")).toStdString(),
              std::string("\r\n\r\nX-TSTo: ops@example.test\r\nTo: ops@example.test\r\nFrom: postmaster@example.test\r\n"
                             "Subject: carol failed\r\nX-Why: Carrier gone\r\n\r\n"
                             "Disk full|bob|carol|carol|Carol C|e1|e4|2024-03-05 2:07 PM|2024-03-05 2:07 PM|1407|1407|CUT|C"
                             "|ops@example.test|%OrigRecipient%|%RecipientId%|%Carrier%\r\n\r\n"));
}

TEST_P(SchedulerNoticeTest, ListEntriesAndTheSenderKeyword)
{
    // Tries each form of entry: two addresses on one line split at the comma, quotes that are
    // taken off, the sender keyword, and a bare name that is left as it is. The last entry has a
    // line break inside its quotes and must give no notice at all.
    failureNotices("a@example.test, \"b@example.test\"\r\n%Sender%\r\nplain\r\n\"evil\r\nX-TSTo: x@evil.test\"\r\n",
                   "Subject: to %NotifyAddress%\r\n\r\nbody\r\n");
    routing().SendNotifications(QStringLiteral("m"), QStringLiteral("bob"), QStringLiteral("nobody"), true,
                                QStringLiteral("why"));
    QStringList to;
    for (const QString& f : mailOut()) {
        const QString t = mailOutText(f);
        // Section 3 is the To line, after Message-ID, Date and X-TSTo. mid(4) cuts off "To: ", so
        // the subject is compared with the address of this same mail and not with another entry's.
        const QString line = t.section(QStringLiteral("\r\n"), 3, 3);
        to << line;
        EXPECT_TRUE(t.contains(QStringLiteral("Subject: to ") + line.mid(4) + QStringLiteral("\r\n")));
        EXPECT_FALSE(t.contains(QStringLiteral("evil")));
    }
    // The order in which MailOut is listed need not be that of the entries, so the lines are
    // sorted before they are compared.
    to.sort();
    EXPECT_EQ(to, (QStringList{"To: a@example.test", "To: b@example.test", "To: bob@example.test", "To: plain"}));
}

TEST_P(SchedulerNoticeTest, SenderWithAValidAddressAndOutsideTextInTheHeaderPart)
{
    failureNotices("%Sender%\r\n", "Subject: %sender% %MESSAGE%\r\n\r\n%Message%\tend\r\n");
    routing().SendNotifications(QStringLiteral("two\r\nlines"), QStringLiteral("a@b.test\r\nBcc: x"),
                                QStringLiteral("r"), true, QString());
    // An address with a line break is skipped.
    EXPECT_TRUE(mailOut().isEmpty());
    failureNotices("%Sender%\r\n", "Subject: %sender% %MESSAGE%\r\n\r\n%Message%\tend\r\n");
    // The same text is used in both parts of the mail. In the subject its run of line breaks
    // shrinks to one space, so it cannot end the header early, while in the body the breaks stay.
    // The template's lower-case and upper-case placeholders are filled in as well.
    routing().SendNotifications(QStringLiteral("two\r\n\r\nlines"), QStringLiteral("a@b.test"), QStringLiteral("r"),
                                true, QString());
    const QString n = only();
    EXPECT_TRUE(n.contains(QStringLiteral("X-TSTo: a@b.test\r\n")));
    EXPECT_TRUE(n.contains(QStringLiteral("Subject: a@b.test two lines\r\n")));
    // The tab that stands in the template after the message comes out as spaces.
    EXPECT_TRUE(n.contains(QStringLiteral("\r\n\r\ntwo\r\n\r\nlines       end\r\n")));
}

TEST_P(SchedulerNoticeTest, TemplateIsCutAndPostmasterFallsBack)
{
    // A postmaster made of blanks counts as none, so the From line falls back to the "zephlink"
    // name at the domain.
    routing().Postmaster = QStringLiteral("   ");
    failureNotices("ops@example.test\r\n", "Subject: s\r\n\r\n" + QByteArray(6000, 'x'));
    routing().SendNotifications(QStringLiteral("m"), QStringLiteral("bob"), QStringLiteral("r"), true, QString());
    const QString n = only();
    EXPECT_TRUE(n.contains(QStringLiteral("From: zephlink@example.test\r\n")));
    // The template is cut to 5412 characters. "Subject: s" and the two line breaks take 14 of
    // them, which leaves 5398 for the body, and the closing line break adds 2, so 5400 are
    // expected.
    EXPECT_EQ(n.section(QStringLiteral("\r\n\r\n"), 1).size(), 5412 - 14 + 2);
}

TEST_P(SchedulerNoticeTest, NothingWithoutTheMailInterfaceOrItsFiles)
{
    struct Case {
        bool rover;
        QByteArray list;
        QByteArray templ;
    };
    // A null QByteArray stands for a file that is missing, while "" is not null and gives a file
    // that is there but empty. The four cases are the interface switched off, no list, no
    // template, and an empty template.
    for (const Case& c : {Case{false, "a@b.test\r\n", "t\r\n"}, Case{true, QByteArray(), "t\r\n"},
                          Case{true, "a@b.test\r\n", QByteArray()}, Case{true, "a@b.test\r\n", ""}}) {
        QFile::remove(path(QStringLiteral("prog/failurenotifylist.txt")));
        QFile::remove(path(QStringLiteral("prog/failure.mtp")));
        if (!c.list.isNull())
            writeFile(path(QStringLiteral("prog/failurenotifylist.txt")), c.list);
        if (!c.templ.isNull())
            writeFile(path(QStringLiteral("prog/failure.mtp")), c.templ);
        routing().roverid_enabled = c.rover;
        routing().SendNotifications(QStringLiteral("m"), QStringLiteral("bob"), QStringLiteral("r"), true, QString());
        EXPECT_TRUE(mailOut().isEmpty());
    }
    // Success notices come from their own files.
    routing().roverid_enabled = true;
    writeFile(path(QStringLiteral("prog/successnotifylist.txt")), "ok@example.test\r\n");
    writeFile(path(QStringLiteral("prog/success.mtp")), "Subject: delivered %Recipient%\r\n\r\nok\r\n");
    // Passing false selects the success list and template, so the failure files left by the last
    // case play no part.
    routing().SendNotifications(QStringLiteral("m"), QStringLiteral("bob"), QStringLiteral("r"), false, QString());
    EXPECT_TRUE(only().contains(QStringLiteral("Subject: delivered r\r\n")));
}

// The scheduler's notices believe the same list and template: what another
// account could have left at either name (each planting of the table) is
// passed over with its line, and no notice is written.
TEST_P(SchedulerNoticeTest, PlantedListsAndTemplatesAreNeverBelieved)
{
    routing().roverid_enabled = true;
    const QString list = path(QStringLiteral("prog/failurenotifylist.txt"));
    const QString templ = path(QStringLiteral("prog/failure.mtp"));
    for (const QString& planted : {list, templ}) {
        for (const Plantings::Planting& p : Plantings::All()) {
            SCOPED_TRACE(p.what);
            SCOPED_TRACE(planted.toStdString());
            // Both names are cleared first, since the pass before may have left something other
            // than a plain file at one of them.
            ASSERT_TRUE(Plantings::Remove(list));
            ASSERT_TRUE(Plantings::Remove(templ));
            // Writes a good list and a good template, after which one of the two is replaced by
            // the planting. The other stays usable, so it is the planted file alone that stops the
            // notice.
            failureNotices("planted@elsewhere.test\r\n", "Subject: planted\r\n\r\nplanted\r\n");
            ASSERT_TRUE(Plantings::Remove(planted));
            ASSERT_TRUE(p.plant(planted, "planted@elsewhere.test\r\n"));
            routing().SendNotifications(QStringLiteral("m"), QStringLiteral("bob"), QStringLiteral("r"), true, QString());
            EXPECT_TRUE(mailOut().isEmpty());
            EXPECT_TRUE(loggedStart(Plantings::Line(p, planted)));
        }
    }
}

// The scheduler's twin reads the template as the connectors do: one that
// stands there and cannot be read gives what was read before the failure,
// and when that is nothing the call ends with nothing written and nothing
// logged; the handler is never called.
TEST_P(SchedulerNoticeTest, ATemplateThatCannotBeReadEndsWhenNothingCouldBeRead)
{
    routing().roverid_enabled = true;
    struct Case {
        const char* what;
        FailingFile::Fails fails;
        // The bytes handed out before the failure. The third case breaks off in the middle of a
        // sentence, so its notice has to end with the same fragment.
        QByteArray read;
    } cases[] = {
        {"open fails", FailingFile::Fails::Open, QByteArray()},
        {"first read fails", FailingFile::Fails::Read, QByteArray()},
        {"a later read fails", FailingFile::Fails::Read, "Subject: %Recipient% failed\r\n\r\nbecause %ErrorMessage% an"},
    };
    writeFile(path(QStringLiteral("prog/failurenotifylist.txt")), "ops@example.test\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& f : mailOut())
            QFile::remove(dbDir() + QStringLiteral("MailOut/") + f);
        clearLog();
        const FailingFile templ(path(QStringLiteral("prog/failure.mtp")), c.read, c.fails);
        if (!templ.mounted())
            GTEST_SKIP() << "FUSE cannot be mounted here";
        routing().SendNotifications(QStringLiteral("m"), QStringLiteral("bob"), QStringLiteral("carol"), true,
                                    QStringLiteral("Carrier gone"));
        // Makes sure the failure was really met: reads must have failed in the two read cases, and
        // none may have been tried when the open itself fails.
        EXPECT_EQ(templ.failedReads() > 0, c.fails == FailingFile::Fails::Read);
        EXPECT_TRUE(log().isEmpty()) << log().join(QLatin1Char('\n')).toStdString();
        if (c.read.isEmpty()) {
            EXPECT_TRUE(mailOut().isEmpty());
            continue;
        }
        // The fragment is used like a whole template, with its placeholders filled in and a
        // closing line break added: "because %ErrorMessage% an" ends as "because Carrier gone an".
        EXPECT_TRUE(only().endsWith(QStringLiteral("\r\nSubject: carol failed\r\n\r\nbecause Carrier gone an\r\n")))
            << only().toStdString();
    }
}

// The scheduler's twin looks at its template before the list counts as a
// failure: a list that stands there and cannot be read, beside a template
// that is missing or empty, ends the call with nothing written, nothing
// logged and no call of the handler; beside a template with text, the
// handler has it.
TEST_P(SchedulerNoticeTest, AListThatCannotBeReadCountsOnlyWhenTheTemplateHasText)
{
    routing().roverid_enabled = true;
    struct Case {
        const char* what;
        QByteArray templ;  // null: missing
    } cases[] = {{"template missing", QByteArray()}, {"template empty", ""}, {"template with text", "Subject: s\r\n\r\nb\r\n"}};
    const QString templ = path(QStringLiteral("prog/failure.mtp"));
    for (const FailingFile::Fails fails : {FailingFile::Fails::Open, FailingFile::Fails::Read}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(fails == FailingFile::Fails::Open ? "open fails" : "read fails");
            SCOPED_TRACE(c.what);
            QFile::remove(templ);
            if (!c.templ.isNull())
                writeFile(templ, c.templ);
            clearLog();
            const FailingFile list(path(QStringLiteral("prog/failurenotifylist.txt")), QByteArray(), fails);
            if (!list.mounted())
                GTEST_SKIP() << "FUSE cannot be mounted here";
            const auto send = [this] {
                routing().SendNotifications(QStringLiteral("m"), QStringLiteral("bob"), QStringLiteral("r"), true,
                                            QStringLiteral("why"));
            };
            // isEmpty() holds for the missing template and for the empty one, which isNull() told
            // apart above. Both must end the call quietly.
            if (c.templ.isEmpty()) {
                EXPECT_NO_THROW(send());
                EXPECT_TRUE(log().isEmpty()) << log().join(QLatin1Char('\n')).toStdString();
            } else {
                // The fixture's reporter throws Reported when the handler is called, so reaching
                // the line after send() means that it was not. A plain EXPECT_THROW would not let
                // the procedure name be checked.
                try {
                    send();
                    ADD_FAILURE() << "the handler was not called";
                } catch (const Reported& r) {
                    EXPECT_EQ(r.procedure, QStringLiteral("Procedure: SendNotifications"));
                }
            }
            EXPECT_TRUE(mailOut().isEmpty());
        }
    }
}

// A TEST_P suite has no parameters of its own, so each fixture needs its line here. Without one
// its tests would not run on either engine.
ZL_DB_ENGINES(RoutingForwardTest);
ZL_DB_ENGINES(RoutingRejectTest);
ZL_DB_ENGINES(SchedulerNoticeTest);

}  // namespace
