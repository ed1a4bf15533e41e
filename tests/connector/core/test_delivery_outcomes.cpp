// The delivery run engine through the test protocol, in process, on both
// engines: every message outcome and run outcome with its columns, file
// move, notice and log line (and where each line goes: disk log, monitor,
// message log); the send pass's own rows (missing carrier, stale claims, an
// unbuilt protocol) and the stop tested before a claim; the filter program's
// exchange file failing on our side.
#include "connector/DialFormDb.h"
#include "connector/EchoFilter.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QScopeGuard>

#include <csignal>
#include <optional>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "shared/db/mdlDatabaseTemplates.h"
#include "support/ProgramFaults.h"
#include "support/FixtureModes.h"
#include "support/TrustedFolder.h"

namespace {

class Outcomes : public DialFormDb {};
ZL_DB_ENGINES(Outcomes);

TEST_P(Outcomes, EveryMessageOutcome)
{
    db->Execute("INSERT INTO \"users\" (\"user\", \"full_name\", \"failover\") VALUES ('dave', 'Dave D', 'carol')");
    struct Case {
        const char* carrier;
        const char* settings;
        const char* failover;
        const char* user;
        int retries;
        const char* file;
        // expected
        bool sent, error;
        int dialer, retriesAfter;
        const char* carrierAfter;
        const char* userAfter;
        bool scheduled;
        const char* fileIn;       // folder of the drop file afterwards
        const char* notice;       // "kind:reason|text", "" none
        const char* line;         // in the message log ("" none)
        const char* detailLine;   // in the own log
        bool badFile;
    } cases[] = {
        {"Ksucc", "accept", "", "bob", 0, "s.asc", true, false, 3, 0, "Ksucc", "bob", true, "good", "success:%ErrorMessage%|succ",
         "SUCCESSFUL Stn:1 To:bob Frm:alice File:s.asc DB Msg:succ Sent Msg:succ", "Sending message", false},
        {"Klater", "fail", "", "bob", 0, "l.asc", false, false, 0, 1, "Klater", "bob", true, "process", "", "",
         "Failed Attempt Stn:1 To:bob Frm:alice File:l.asc DB Msg:later Sent Msg:later", false},
        {"Kfinal", "fail", "", "bob", 2, "", true, true, 3, 2, "Kfinal", "bob", true, "", "failure:Message retry limit reached|final",
         "FAILED Stn:1 To:bob Frm:alice DB Msg:final Sent Msg:final", "Message retry limit reached", true},
        {"Kperm", "permanent", "", "bob", 0, "p.asc", true, true, 3, 0, "Kperm", "bob", true, "bad",
         "failure:Message retry limit reached|perm", "FAILED Stn:1 To:bob Frm:alice File:p.asc DB Msg:perm Sent Msg:perm",
         "Permanent failure. Message will not be retried", false},
        // Both failovers set: the carrier's wins.
        {"Kcf", "fail", "Kother", "dave", 2, "", false, false, 0, 0, "Kother", "dave", true, "",
         "failover:Carrier failover - message redirected from: Kcf to: Kother|cf",
         "Carrier failover - message redirected from: Kcf to: Kother", "Message not accepted", false},
        {"Krf", "fail", "", "dave", 2, "", false, false, 0, 0, "Krf", "carol", false, "",
         "failover:Recipient Failover: message redirected from: dave to: carol|rf",
         "Recipient Failover: message redirected from: dave to: carol", "Message not accepted", false},
        {"Knouser", "accept", "", "nobody", 0, "n.asc", true, true, 3, 0, "Knouser", "nobody", true, "bad",
         "failure:Recipient record not found|nouser", "FAILED Stn:1 To:nobody Frm:alice File:n.asc DB Msg:nouser",
         "No user record for message. Marking message as bad", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.carrier);
        addCarrier(c.carrier, "tst", c.settings, c.failover);
        const QString text = QString::fromLatin1(c.carrier).mid(1);
        if (*c.file)
            writeFile(path("ascii/process/") + c.file, "x\r\n");
        const int id = addMessage(c.carrier, text, c.retries, c.file, c.user);
        const QStringList noticesBefore = notices();
        const QStringList badBefore = badFiles();
        sendPass(c.carrier);
        EXPECT_EQ(colFlag(id, "sent"), c.sent);
        EXPECT_EQ(colFlag(id, "error"), c.error);
        EXPECT_FALSE(colFlag(id, "lock"));
        EXPECT_EQ(col(id, "dialer"), QString::number(c.dialer));
        EXPECT_EQ(col(id, "retries"), QString::number(c.retriesAfter));
        EXPECT_EQ(col(id, "carrier"), c.carrierAfter);
        EXPECT_EQ(col(id, "user"), c.userAfter);
        EXPECT_EQ(colFlag(id, "scheduled"), c.scheduled);
        if (QByteArray(c.userAfter) == "carol") {
            EXPECT_EQ(col(id, "last_recipient"), "dave");
        }
        if (c.sent && !c.error) {
            EXPECT_EQ(col(id, "server"), form->ComputerName);
        }
        if (*c.file) {
            for (const char* folder : {"process", "good", "bad"})
                EXPECT_EQ(QFile::exists(path("ascii/") + folder + "/" + c.file), QByteArray(folder) == c.fileIn) << folder;
        }
        const QStringList added = noticesAddedSince(noticesBefore);
        if (*c.notice) {
            EXPECT_EQ(added, QStringList{QString::fromLatin1(c.notice)});
        } else {
            EXPECT_TRUE(added.isEmpty()) << added.join(' ').toStdString();
        }
        if (*c.line) {
            EXPECT_TRUE(messageLog().contains(QLatin1String(c.line))) << messageLog().toStdString();
        }
        EXPECT_TRUE(ownLog().contains(QLatin1String(c.detailLine))) << ownLog().toStdString();
        QStringList newBad = badFiles();
        for (const QString& n : badBefore)
            newBad.removeOne(n);
        ASSERT_EQ(newBad.size(), c.badFile ? 1 : 0);
        if (c.badFile) {
            EXPECT_EQ(readFile(path("Logs/badmsg/") + newBad[0]), "bob\r\nalice\r\n" + text.toUtf8() + "\r\n");
        }
        EXPECT_EQ(value(QStringLiteral("SELECT \"last_dialer\" FROM \"carriers\" WHERE \"carrier\" = '%1'").arg(c.carrier)),
                  "3");
    }
    // The success reset its carrier's failed runs; a run whose only message
    // failed counts one.
    EXPECT_EQ(value("SELECT \"retries\" FROM \"carriers\" WHERE \"carrier\" = 'Ksucc'"), "0");
    EXPECT_EQ(value("SELECT \"retries\" FROM \"carriers\" WHERE \"carrier\" = 'Klater'"), "1");
    // The test protocol saw the recipient id of the users row.
    EXPECT_TRUE(QString::fromUtf8(readFile(path("journal.txt"))).contains("|3|555|accept|succ"));
}

TEST_P(Outcomes, RunOutcomesOfACarrierThatDoesNotConnect)
{
    db->Execute("INSERT INTO \"users\" (\"user\", \"full_name\", \"failover\") VALUES ('dave', 'Dave D', 'carol')");
    // Below the limit: one failed attempt of the carrier, rows untouched.
    addCarrier("Kbelow", "tst", "noconnect", "", 0);
    const int below = addMessage("Kbelow", "below");
    sendPass("Kbelow");
    EXPECT_EQ(value("SELECT \"retries\" FROM \"carriers\" WHERE \"carrier\" = 'Kbelow'"), "1");
    EXPECT_EQ(col(below, "retries"), "0");
    EXPECT_EQ(col(below, "dialer"), "0");
    EXPECT_FALSE(colFlag(below, "sent"));

    // At the limit with a failover carrier: the pending rows move, but not
    // the one another connector holds.
    addCarrier("Kmove", "tst", "noconnect", "Kto", 2);
    const int moved = addMessage("Kmove", "moved", 1);
    const int held = addMessage("Kmove", "held", 0, "", "bob", 5, true);
    sendPass("Kmove");
    EXPECT_EQ(col(moved, "carrier"), "Kto");
    EXPECT_EQ(col(moved, "retries"), "0");
    EXPECT_EQ(col(held, "carrier"), "Kmove");
    EXPECT_TRUE(colFlag(held, "lock"));
    EXPECT_EQ(col(held, "dialer"), "5");
    EXPECT_EQ(value("SELECT \"retries\" FROM \"carriers\" WHERE \"carrier\" = 'Kmove'"), "0");
    EXPECT_TRUE(messageLog().contains("Carrier failover - message redirected from: Kmove to: Kto"));
    // Moved rows are due at once on the new carrier.
    EXPECT_EQ(DialQueue::GetNextMessage(*db, "Kto", 5, 9), moved);

    // At the limit without one: rows fail for good ("Carrier retry limit
    // reached"), a recipient with a failover is redirected, a held row stays.
    addCarrier("Klimit", "tst", "noconnect", "", 2);
    const int failed = addMessage("Klimit", "limit", 0, "k.asc");
    writeFile(path("ascii/process/k.asc"), "x\r\n");
    const int redirected = addMessage("Klimit", "redir", 0, "", "dave");
    const int kept = addMessage("Klimit", "kept", 0, "", "bob", 5, true);
    const QStringList before = notices();
    sendPass("Klimit");
    EXPECT_TRUE(colFlag(failed, "sent"));
    EXPECT_TRUE(colFlag(failed, "error"));
    EXPECT_EQ(col(failed, "dialer"), "3");
    EXPECT_TRUE(QFile::exists(path("ascii/bad/k.asc")));
    EXPECT_TRUE(messageLog().contains("FAILED Stn:1 To:bob Frm:alice File:k.asc Msg:limit\r\n")) << messageLog().toStdString();
    EXPECT_EQ(col(redirected, "user"), "carol");
    EXPECT_FALSE(colFlag(redirected, "scheduled"));
    EXPECT_FALSE(colFlag(kept, "sent"));
    EXPECT_EQ(col(kept, "dialer"), "5");
    EXPECT_TRUE(ownLog().contains("Carrier retry limit reached. Marking pending messages as bad"));
    QStringList added = noticesAddedSince(before);
    added.sort();
    EXPECT_EQ(added, QStringList({"failover:Recipient Failover: message redirected from: dave to: carol|redir",
                                  "failure:Carrier retry limit reached|limit"}));
}

TEST_P(Outcomes, RetryLimitPhaseCountsFromTheRowAtTheEndAndKeepsFailoversAsStored)
{
    // Another connector on the same carrier changes the count while this
    // call runs (here: inside the call, after the carrier row was read).
    int countDuringCall = -1;
    DialDispatch::Register(QStringLiteral("tst"), [&](frmDial& form) {
        if (countDuringCall >= 0)
            db->Execute(QStringLiteral("UPDATE \"carriers\" SET \"retries\" = ?"), -1, {countDuringCall});
        TstProtocol::SendTst(form);
    });
    struct Count {
        int before, during, after;
    } counts[] = {
        {0, 1, 2},  // the other's failed call is not lost
        {1, 0, 1},  // nor its delivery's reset
    };
    for (const Count& c : counts) {
        db->Execute("DELETE FROM \"carriers\"");
        addCarrier("Kpair", "tst", "noconnect", "", c.before);
        addMessage("Kpair");
        countDuringCall = c.during;
        sendPass("Kpair");
        EXPECT_EQ(value("SELECT \"retries\" FROM \"carriers\" WHERE \"carrier\" = 'Kpair'"),
                  QString::number(c.after))
            << c.before << " then " << c.during;
    }
    countDuringCall = -1;

    // At the limit: a carrier failover of blanks is none; one with blanks
    // around its key is written and logged as stored. A recipient failover
    // of blanks is none either (the row fails); a set one is written as
    // stored.
    db->Execute("INSERT INTO \"users\" (\"user\", \"full_name\", \"failover\") VALUES ('blank', 'B', '   ')");
    db->Execute("INSERT INTO \"users\" (\"user\", \"full_name\", \"failover\") VALUES ('pad', 'P', ' carol')");
    addCarrier("Kpad", "tst", "noconnect", " Kto ", 2);
    const int padded = addMessage("Kpad", "padded");
    sendPass("Kpad");
    EXPECT_EQ(col(padded, "carrier"), " Kto ");
    EXPECT_TRUE(messageLog().contains("Carrier failover - message redirected from: Kpad to:  Kto \r\n"));

    addCarrier("Kblank", "tst", "noconnect", "   ", 2);
    const int toBlank = addMessage("Kblank", "to blank", 0, "", "blank");
    const int toPad = addMessage("Kblank", "to pad", 0, "", "pad");
    sendPass("Kblank");
    EXPECT_EQ(col(toBlank, "carrier"), "Kblank");
    EXPECT_EQ(col(toBlank, "user"), "blank");
    EXPECT_TRUE(colFlag(toBlank, "sent"));
    EXPECT_TRUE(colFlag(toBlank, "error"));
    EXPECT_EQ(col(toPad, "user"), " carol");
    EXPECT_EQ(col(toPad, "last_recipient"), "pad");
    EXPECT_FALSE(colFlag(toPad, "scheduled"));
    EXPECT_TRUE(messageLog().contains("Recipient Failover: message redirected from: pad to:  carol\r\n"));
}

// Where each outcome line goes (the disk log, the monitor, the message log),
// and the variances a run opts into: the short line of a missing recipient,
// failover lines kept off the message log, and the pin of a row the carrier
// retry limit pass fails named as its notice's recipient id.
TEST_P(Outcomes, OutcomeLinesReachTheirDestinations)
{
    catchMonitor();
    db->Execute("INSERT INTO \"users\" (\"user\", \"full_name\", \"failover\") VALUES ('dave', 'Dave D', 'carol')");
    db->Execute("INSERT INTO \"users\" (\"user\", \"full_name\", \"failover\") VALUES ('erin', 'Erin E', 'frank')");
    writeFile(path("prog/failure.mtp"), "Subject: failure\r\n\r\n%ErrorMessage%|%RecipientId%|%Message%\r\n");
    writeFile(path("prog/zlfilter"), "#!/bin/sh\nfor a; do w=\"$a\"; done\nprintf '~~~ABORT~~~' > \"$w\"\n");
    QFile::setPermissions(path("prog/zlfilter"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeFile(path("abort.txt"), "abort");
    struct Case {
        const char* carrier;
        const char* settings;
        const char* failover;
        int carrierRetries;
        const char* user;
        const char* pin;
        int retries;
        bool filterAborts;
        const char* line;  // with its line end in the logs
        bool toMessageLog;
        const char* notice;  // "" none expected
    } cases[] = {
        {"Kab", "accept", "", 0, "bob", "", 0, true, "ABORTED Stn:1 To:bob Frm:alice DB Msg:ab\r\n", true, ""},
        {"Kns", "accept shortnouser", "", 0, "nobody", "", 0, false, "FAILED Stn:1 To:nobody Frm:alice Msg:ns\r\n", true,
         "failure:Recipient record not found||ns"},
        {"Knl", "accept", "", 0, "nobody", "", 0, false, "FAILED Stn:1 To:nobody Frm:alice DB Msg:nl Sent Msg:\r\n", true,
         "failure:Recipient record not found||nl"},
        {"Kqc", "fail quietfailover", "Kto", 0, "bob", "", 2, false,
         "Carrier failover - message redirected from: Kqc to: Kto\r\n", false, ""},
        {"Kqr", "fail quietfailover", "", 0, "dave", "", 2, false,
         "Recipient Failover: message redirected from: dave to: carol\r\n", false, ""},
        {"Klr", "fail", "", 0, "dave", "", 2, false, "Recipient Failover: message redirected from: dave to: carol\r\n",
         true, ""},
        // The carrier retry limit pass.
        {"Kqp", "noconnect quietfailover", "", 2, "erin", "", 0, false,
         "Recipient Failover: message redirected from: erin to: frank\r\n", false, ""},
        {"Kpp", "noconnect passpin", "", 2, "bob", "777", 0, false, "FAILED Stn:1 To:777 Frm:alice Msg:pp\r\n", true,
         "failure:Carrier retry limit reached|777|pp"},
        {"Knp", "noconnect", "", 2, "bob", "778", 0, false, "FAILED Stn:1 To:778 Frm:alice Msg:np\r\n", true,
         "failure:Carrier retry limit reached||np"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.carrier);
        addCarrier(c.carrier, "tst", c.settings, c.failover, c.carrierRetries);
        if (c.filterAborts)
            mdlDatabase::SaveTemplate(30, c.carrier, EchoFilter::TemplateSettings(path("abort.txt")), "", "", *db);
        const QString text = QString::fromLatin1(c.carrier).mid(1);
        const int id = addMessage(c.carrier, text, c.retries, "", c.user);
        db->Execute("UPDATE \"messages\" SET \"pin\" = ? WHERE \"message_id\" = ?", -1, {c.pin, id});
        const QStringList noticesBefore = notices();
        const qsizetype diskBefore = ownLog().size(), messageBefore = messageLog().size();
        const qsizetype monitorBefore = monitorCount();
        sendPass(c.carrier);
        const QString line = QString::fromLatin1(c.line);
        EXPECT_TRUE(ownLog().mid(diskBefore).contains(line)) << ownLog().mid(diskBefore).toStdString();
        EXPECT_EQ(messageLog().mid(messageBefore).contains(line), c.toMessageLog) << messageLog().toStdString();
        EXPECT_TRUE(monitorShows(line, monitorBefore));
        if (*c.notice) {
            const QStringList added = noticesAddedSince(noticesBefore);
            EXPECT_EQ(added, QStringList{QString::fromLatin1(c.notice)});
        }
    }
}

TEST_P(Outcomes, SendPassRowsMissingCarrierStaleClaimsAndUnbuiltCodes)
{
    // Missing carrier row: every unsent scheduled row fails, due or not,
    // but a row another connector holds is left to it.
    const QString future = QDateTime::currentDateTime().addSecs(3600).toString("yyyy-MM-dd HH:mm:ss");
    writeFile(path("ascii/process/g.asc"), "x\r\n");
    const int withFile = addMessage("Kgone", "gone1", 0, "g.asc");
    const int plain = addMessage("Kgone", "gone2");
    const int later = addMessage("Kgone", "gone3");
    db->Execute(QStringLiteral("UPDATE \"messages\" SET \"last_try\" = '%1' WHERE \"message_id\" = %2").arg(future).arg(later));
    const int elsewhere = addMessage("Kgone", "gone4", 0, "", "bob", 5, true);
    sendPass("Kgone");
    for (int id : {withFile, plain, later}) {
        EXPECT_TRUE(colFlag(id, "sent")) << id;
        EXPECT_TRUE(colFlag(id, "error")) << id;
        EXPECT_EQ(col(id, "dialer"), "3");
    }
    EXPECT_FALSE(colFlag(elsewhere, "sent"));
    EXPECT_TRUE(QFile::exists(path("ascii/bad/g.asc")));
    EXPECT_EQ(badFiles().size(), 2) << "no bad-message file for the drop-file row";
    EXPECT_EQ(notices().count(QStringLiteral("failure:Carrier record not found|gone2")), 1);
    EXPECT_EQ(ownLog().count("Carrier record not found. Marking pending messages as bad"), 1);

    // An unbuilt protocol: rows stay, last_dialer is written, one line per
    // process; a code that matches nothing writes last_dialer silently.
    addCarrier("Kgsm", "gsm", "");
    const int waiting = addMessage("Kgsm", "waits");
    sendPass("Kgsm");
    sendPass("Kgsm");
    EXPECT_FALSE(colFlag(waiting, "lock"));
    EXPECT_EQ(col(waiting, "dialer"), "0");
    EXPECT_EQ(value("SELECT \"last_dialer\" FROM \"carriers\" WHERE \"carrier\" = 'Kgsm'"), "3");
    EXPECT_EQ(ownLog().count("Delivery protocol not available: gsm"), 1);
    addCarrier("Kzzz", "zzzz", "");
    addMessage("Kzzz", "nothing");
    sendPass("Kzzz");
    EXPECT_EQ(value("SELECT \"last_dialer\" FROM \"carriers\" WHERE \"carrier\" = 'Kzzz'"), "3");
    EXPECT_FALSE(ownLog().contains("Delivery protocol not available: zzz"));

    // No pending row: no carrier read and no last_dialer.
    addCarrier("Kidle", "tst", "accept");
    sendPass("Kidle");
    EXPECT_EQ(value("SELECT \"last_dialer\" FROM \"carriers\" WHERE \"carrier\" = 'Kidle'"), "0");

    // Stale claims of this connector go at the first pass of a new minute;
    // another connector's claims stay.
    const int mine = addMessage("Kstale", "mine", 0, "", "bob", 3, true);
    const int theirs = addMessage("Kstale", "theirs", 0, "", "bob", 5, true);
    sendPass("");
    EXPECT_TRUE(colFlag(mine, "lock")) << "released within the same minute";
    form->LastReleaseMinute = (form->LastReleaseMinute + 1) % 60;
    sendPass("");
    EXPECT_FALSE(colFlag(mine, "lock"));
    EXPECT_EQ(col(mine, "dialer"), "0");
    EXPECT_TRUE(colFlag(theirs, "lock"));
    EXPECT_EQ(col(theirs, "dialer"), "5");
}

TEST_P(Outcomes, AStopRequestedBeforeTheClaimLeavesTheRowFree)
{
    addCarrier("C1", "tst", "accept");
    const int id = addMessage("C1");
    form->StopRequested = true;
    sendPass("C1");
    EXPECT_FALSE(colFlag(id, "lock"));
    EXPECT_EQ(col(id, "dialer"), "0");
    EXPECT_FALSE(colFlag(id, "sent"));
    EXPECT_FALSE(QFile::exists(path("journal.txt")));
}

TEST_P(Outcomes, FilterProgramAbortsChangesOrDeletesTheText)
{
    // The filter program of the program folder: its settings file names
    // what it does with the work file (its last argument).
    writeFile(path("prog/zlfilter"), "#!/bin/sh\n"
                                     "umask 027\n"  // the programs' own, as the family starts it
                                     "mode=$(cat \"${1#settingsfile=}\")\n"
                                     "for a; do w=\"$a\"; done\n"
                                     "case \"$mode\" in\n"
                                     "abort) printf '~~~ABORT~~~' > \"$w\" ;;\n"
                                     "upper) tr a-z A-Z < \"$w\" > \"$w.t\" && mv \"$w.t\" \"$w\" ;;\n"
                                     "delete) rm -f \"$w\" ;;\n"
                                     "latin) printf '\\351t\\351' > \"$w\" ;;\n"
                                     "esac\n");
    QFile::setPermissions(path("prog/zlfilter"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A temporary folder of this test's own, to see the work folders go.
    FixtureModes::Folder(path("tmp"));
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", path("tmp").toUtf8());
    struct Case {
        const char* carrier;
        const char* mode;  // nullptr: a settings file that does not exist
        const char* sent;  // journal text
        const char* line;
    } cases[] = {
        {"Kabort", "abort", nullptr, "ABORTED Stn:1 To:bob Frm:alice File:a.asc DB Msg:abort"},
        {"Kupper", "upper", "UPPER", "SUCCESSFUL Stn:1 To:bob Frm:alice DB Msg:upper Sent Msg:UPPER"},
        {"Kdelete", "delete", "", "The filter has deleted the message"},
        // Bytes that are no UTF-8 are read as Windows-1252.
        {"Klatin", "latin", "\u00e9t\u00e9", "Message updated by filter: "},
        {"Kmissing", nullptr, "missing", "Unable to apply filter - "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.carrier);
        const QString settings = path(QStringLiteral("filter-%1.txt").arg(c.carrier));
        if (c.mode)
            writeFile(settings, c.mode);
        addCarrier(c.carrier, "tst", "accept");
        mdlDatabase::SaveTemplate(30, c.carrier, "Filter = " + settings + "\r\nUseFilterDll = False\r\n", "", "", *db);
        const QString text = QString::fromLatin1(c.carrier).mid(1);
        const bool drop = QByteArray(c.mode ? c.mode : "") == "abort";
        if (drop)
            writeFile(path("ascii/process/a.asc"), "x\r\n");
        const int id = addMessage(c.carrier, text, 0, drop ? "a.asc" : "");
        const QStringList before = notices();
        sendPass(c.carrier);
        EXPECT_TRUE(colFlag(id, "sent"));
        EXPECT_FALSE(colFlag(id, "error"));
        EXPECT_EQ(col(id, "dialer"), "3");
        const QString journalText = QString::fromUtf8(readFile(path("journal.txt")));
        if (c.sent) {
            EXPECT_TRUE(journalText.contains(QStringLiteral("|accept|%1\n").arg(c.sent))) << journalText.toStdString();
        } else {
            // Aborted: nothing went out, no notice, the text keeps a mark.
            EXPECT_EQ(col(id, "message"), "ABORTED abort");
            EXPECT_EQ(notices(), before);
            EXPECT_TRUE(QFile::exists(path("ascii/good/a.asc")));
        }
        EXPECT_TRUE((messageLog() + ownLog()).contains(QLatin1String(c.line))) << ownLog().toStdString();
    }
    // The work files lived in private folders that are gone again.
    EXPECT_TRUE(QDir(path("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    qputenv("TMPDIR", oldTmp);
}

TEST_P(Outcomes, AnEchoingFilterGivesTheTextBackAsItWas)
{
    // The exchange file is the text's Windows-1252 bytes and nothing more:
    // a filter that writes back what it read changes nothing.
    const QString settings = path("echo.txt");
    EchoFilter::Install(path("prog"), settings);
    addCarrier("Kecho", "tst", "accept");
    mdlDatabase::SaveTemplate(30, "Kecho", EchoFilter::TemplateSettings(settings), "", "", *db);
    const int id = addMessage("Kecho", EchoFilter::Text());
    sendPass("Kecho");
    EXPECT_TRUE(colFlag(id, "sent"));
    EXPECT_EQ(EchoFilter::Seen(settings), EchoFilter::TextBytes());
    EXPECT_TRUE(QString::fromUtf8(readFile(path("journal.txt"))).endsWith("|accept|" + EchoFilter::Text() + "\n"))
        << readFile(path("journal.txt")).toStdString();
    EXPECT_FALSE(ownLog().contains("Message updated by filter"));
}

TEST_P(Outcomes, AFilterProgramThatCannotStartLeavesTheText)
{
    writeFile(path("prog/zlfilter"), "#!/bin/sh\nexit 0\n");
    QFile::setPermissions(path("prog/zlfilter"), QFile::ReadOwner | QFile::WriteOwner);  // not executable
    writeFile(path("settings.txt"), "x");
    addCarrier("Knoexec", "tst", "accept");
    mdlDatabase::SaveTemplate(30, "Knoexec", "Filter = " + path("settings.txt") + "\r\nUseFilterDll = False\r\n", "", "",
                              *db);
    const int id = addMessage("Knoexec", "unchanged");
    sendPass("Knoexec");
    EXPECT_TRUE(colFlag(id, "sent"));
    EXPECT_TRUE(QString::fromUtf8(readFile(path("journal.txt"))).contains("|accept|unchanged\n"));
    EXPECT_TRUE(ownLog().contains("Unable to apply Filter: ")) << ownLog().toStdString();
    EXPECT_FALSE(ownLog().contains("Unable to apply Filter: timeout"));
}

TEST_P(Outcomes, FilterLibraryOfTheProgramFolder)
{
    addCarrier("Klib", "tst", "accept");
    addCarrier("Knolib", "tst", "accept");
    writeFile(path("upper.txt"), "upper");
    for (const char* k : {"Klib", "Knolib"})
        mdlDatabase::SaveTemplate(30, k, "Filter = " + path("upper.txt") + "\r\nUseFilterDll = True\r\n", "", "", *db);
    // Without the library in the program folder the text goes unfiltered.
    const int plain = addMessage("Knolib", "plain");
    sendPass("Knolib");
    EXPECT_TRUE(colFlag(plain, "sent"));
    EXPECT_TRUE(ownLog().contains("Unable to apply Filter - libzlfilter.so not found"));
    ASSERT_TRUE(QFile::copy(binDir() + "/libzlfilter.so", path("prog/libzlfilter.so")));
    const int id = addMessage("Klib", "lower text");
    sendPass("Klib");
    EXPECT_TRUE(colFlag(id, "sent"));
    const QString j = QString::fromUtf8(readFile(path("journal.txt")));
    EXPECT_TRUE(j.contains("|accept|plain\n")) << j.toStdString();
    EXPECT_TRUE(j.contains("|accept|LOWER TEXT")) << j.toStdString();
    EXPECT_TRUE(ownLog().contains("Message updated by filter: "));
}

// The filter program and library run with the connector's rights: from a
// program folder its group may write, or as a file its group may write or
// another account's, neither runs nor loads; the connector's log names the
// program rule's line and the page goes with its own text.
TEST_P(Outcomes, NoFilterOthersMayChangeRunsOrLoads)
{
    const QString prog = path("prog/");
    const QString me = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
    const QString loaded = path("loaded");
    qputenv("ZLFILTER_LOAD_MARK", QFile::encodeName(loaded));
    const auto unset = qScopeGuard([] { qunsetenv("ZLFILTER_LOAD_MARK"); });
    writeFile(path("upper.txt"), "upper");
    addCarrier("Kprog", "tst", "accept");
    addCarrier("Klib", "tst", "accept");
    mdlDatabase::SaveTemplate(30, "Kprog", "Filter = " + path("upper.txt") + "\r\nUseFilterDll = False\r\n", "", "", *db);
    mdlDatabase::SaveTemplate(30, "Klib", "Filter = " + path("upper.txt") + "\r\nUseFilterDll = True\r\n", "", "", *db);
    using Fault = ProgramFault;
    int n = 0;
    for (const bool library : {false, true}) {
        for (const Fault fault : {Fault::OpenFolder, Fault::OpenFile, Fault::ForeignFile}) {
            SCOPED_TRACE(std::string(library ? "library, " : "program, ") + std::to_string(int(fault)));
            if (fault == Fault::ForeignFile && ::geteuid() != 0)
                continue;
            const QString file = prog + (library ? "libzlfilter.so" : "zlfilter");
            QFile::remove(prog + "zlfilter");
            QFile::remove(prog + "libzlfilter.so");
            if (library)
                ASSERT_TRUE(QFile::copy(binDir() + "/libzlfilter.so", file));
            else
                writeFile(file, "#!/bin/sh\necho ran >> " + QFile::encodeName(loaded) + "\n");
            const QString line = PlantProgramFault(fault, prog, file, me);
            ASSERT_FALSE(line.isEmpty());
            const QString text = QStringLiteral("lower text %1").arg(++n);
            const char* carrier = library ? "Klib" : "Kprog";
            const int id = addMessage(carrier, text);
            sendPass(carrier);
            ASSERT_EQ(::chmod(QFile::encodeName(prog).constData(), 0755), 0);
            EXPECT_TRUE(colFlag(id, "sent"));
            const QString j = QString::fromUtf8(readFile(path("journal.txt")));
            EXPECT_TRUE(j.contains("|accept|" + text + "\n")) << j.toStdString();
            EXPECT_TRUE(ownLog().contains(QStringLiteral("Unable to apply Filter: ") + line)) << ownLog().toStdString();
            EXPECT_FALSE(QFileInfo::exists(loaded)) << readFile(loaded).toStdString();
        }
    }
}

// A protocol whose connects succeed or fail as scripted, for the reconnect
// at the message limit.
class ScriptedRun : public DeliveryRun {
public:
    ScriptedRun(frmDial& f, std::vector<bool> connects) : DeliveryRun(f, "SendScripted"), script(std::move(connects)) {}
    bool connect() override
    {
        const bool ok = next < script.size() && script[next];
        ++next;
        return ok;
    }
    Transmit transmit(const QString&, const QString& body) override
    {
        sent << body;
        return Transmit::Accepted;
    }
    void disconnect() override {}
    std::vector<bool> script;
    size_t next = 0;
    QStringList sent;
};

// A limit on the size of the files this process writes (RLIMIT_FSIZE): a
// write past it is cut short by the kernel, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit cut = old_;
        cut.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &cut);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, handler_);
    }

private:
    rlimit old_{};
    void (*handler_)(int) = nullptr;
};

// The filter program's exchange file fails on our side: its folder cannot
// be made (a plain file stands where it goes), the disk cuts its write
// short, or what the program left cannot be read back. None of these is
// the filter's decision: the message goes on with the text it had, whole.
TEST_P(Outcomes, AFailedExchangeFileLeavesTheTextAsItWas)
{
    writeFile(path("prog/zlfilter"), "#!/bin/sh\n"
                                     "umask 027\n"  // the programs' own, as the family starts it
                                     "mode=$(cat \"${1#settingsfile=}\")\n"
                                     "for a; do w=\"$a\"; done\n"
                                     "case \"$mode\" in\n"
                                     "upper) tr a-z A-Z < \"$w\" > \"$w.t\" && mv \"$w.t\" \"$w\" ;;\n"
                                     "folder) rm -f \"$w\" && mkdir \"$w\" ;;\n"
                                     "esac\n");
    QFile::setPermissions(path("prog/zlfilter"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeFile(path("upper.txt"), "upper");
    writeFile(path("folder.txt"), "folder");
    // The home's exchange folder is made afresh when missing: a plain file
    // in its place gives none.
    QDir(path("tmp")).removeRecursively();
    db->Execute("UPDATE \"users\" SET \"maxchars\" = 0 WHERE \"user\" = 'bob'");
    form->RovEridEnabled = false;  // no notice holds the long text
    // What this process may write during the run: every file of the home
    // (the database, its journal) with room to grow, but not the long text.
    qint64 largest = 0;
    for (QDirIterator it(path(""), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        largest = std::max(largest, QFileInfo(it.next()).size());
    const qint64 limit = largest + (8 << 20);
    const QString piece(8192, QLatin1Char('a'));
    const QString longBody = QStringLiteral("%Message%").repeated(int(limit / piece.size()) + 64);
    struct Case {
        const char* carrier;
        const char* settingsFile;
        bool plainTmp;  // a plain file stands where the exchange folder goes
        bool cutWrite;  // the write is cut by the size limit
        const char* reason;
    } cases[] = {
        {"Kplain", "upper.txt", true, false, "Unable to apply Filter: no exchange folder"},
        {"Kcut", "upper.txt", false, true, "Unable to apply Filter: exchange file not written: "},
        {"Kfolder", "folder.txt", false, false, "Unable to apply Filter: exchange file not read back: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.carrier);
        addCarrier(c.carrier, "xyz", "");
        mdlDatabase::SaveTemplate(30, c.carrier, EchoFilter::TemplateSettings(path(c.settingsFile)), "",
                                  c.cutWrite ? longBody : QString(), *db);
        const int id = addMessage(c.carrier, c.cutWrite ? piece : QStringLiteral("lower text"));
        const QString expected =
            c.cutWrite ? piece.repeated(int(limit / piece.size()) + 64) : QStringLiteral("lower text");
        if (c.plainTmp)
            writeFile(path("tmp"), "a file where the exchange folder goes");
        form->CurrentCarrier = c.carrier;
        form->MainDb = std::make_unique<DBObject>();
        form->CarrierRs = form->MainDb->OpenRecordset("SELECT * FROM \"carriers\" WHERE \"carrier\" = ?", 8, true,
                                                      true, -1, {c.carrier});
        ScriptedRun run(*form, {true});
        {
            std::optional<FileSizeLimit> cut;
            if (c.cutWrite)
                cut.emplace(rlim_t(limit));
            run.Run();
        }
        if (c.plainTmp)
            QFile::remove(path("tmp"));
        mdlZLErrorLogging::FlushLogQueues();
        EXPECT_TRUE(colFlag(id, "sent"));
        EXPECT_FALSE(colFlag(id, "error"));
        ASSERT_EQ(run.sent.size(), 1);
        EXPECT_EQ(run.sent[0].size(), expected.size());
        EXPECT_TRUE(run.sent[0] == expected) << run.sent[0].left(40).toStdString();
        const QString log = ownLog();
        EXPECT_EQ(log.count(QLatin1String(c.reason)), 1) << log.right(2000).toStdString();
        EXPECT_FALSE(log.contains("The filter has deleted the message"));
        EXPECT_FALSE(log.contains("Message updated by filter"));
    }
    // Nothing of the runs is left in the exchange folder.
    EXPECT_TRUE(QDir(path("tmp")).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_P(Outcomes, ReconnectAtTheMessageLimitAndAReconnectThatKeepsFailing)
{
    for (bool reconnects : {true, false}) {
        SCOPED_TRACE(reconnects);
        const QString key = reconnects ? "Kre" : "Knore";
        addCarrier(key, "xyz", "");
        db->Execute("UPDATE \"carriers\" SET \"message_limit\" = 1 WHERE \"carrier\" = ?", -1, {key});
        const int first = addMessage(key, "first");
        const int second = addMessage(key, "second");
        form->CurrentCarrier = key;
        form->MainDb = std::make_unique<DBObject>();
        form->CarrierRs = form->MainDb->OpenRecordset("SELECT * FROM \"carriers\" WHERE \"carrier\" = ?", 8, true, true,
                                                      -1, {key});
        ScriptedRun run(*form, reconnects ? std::vector<bool>{true, true} : std::vector<bool>{true, false, false, false, false});
        run.Run();
        mdlZLErrorLogging::FlushLogQueues();
        EXPECT_TRUE(colFlag(first, "sent"));
        EXPECT_TRUE(ownLog().contains("Carrier message limit reached, Reconnecting..."));
        if (reconnects) {
            EXPECT_EQ(run.next, 2u);
            EXPECT_EQ(run.sent, QStringList({"first", "second"}));
            EXPECT_TRUE(colFlag(second, "sent"));
        } else {
            // Three failing reconnects, then the row in work is given back.
            EXPECT_EQ(run.next, 4u);
            EXPECT_EQ(run.sent, QStringList({"first"}));
            EXPECT_FALSE(colFlag(second, "sent"));
            EXPECT_FALSE(colFlag(second, "lock"));
            EXPECT_EQ(col(second, "dialer"), "0");
            EXPECT_EQ(col(second, "retries"), "1");
        }
    }
}

TEST_P(Outcomes, DispatchTable)
{
    const auto& t = DialDispatch::Table();
    ASSERT_EQ(t.size(), 19);
    EXPECT_EQ(t.first().code, "data247");
    for (const DialDispatch::Code& c : t) {
        if (c.code == "data247")
            continue;
        EXPECT_EQ(DialDispatch::Select("K", c.code), c.code);
        EXPECT_EQ(DialDispatch::Select("K", c.code + "-long text"), c.code);
        EXPECT_EQ(DialDispatch::ProcedureName(c.code), c.procedure);
    }
    struct Row {
        const char* key;
        const char* dialType;
        const char* code;
    } rows[] = {
        {"data247", "", "data247"},   {"data247", "tap", "data247"}, {"data247", "zzz", "data247"},
        {"Data247", "tap", "tap"},    {"DATA247", "", ""},          {"K", "TAP", ""},
        {"K", "Tap", ""},             {"K", "ta", ""},              {"K", "", ""},
        {"K", "tst", "tst"},          {"K", "tstx", "tst"},         {"K", "dat", ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(DialDispatch::Select(r.key, r.dialType), r.code) << r.key << "/" << r.dialType;
    EXPECT_EQ(DialDispatch::ProcedureName("data247"), "SendData247");
}

}  // namespace
