// Fixture of the ASCII interface's reader tests: a fresh database of the
// real schema on SQLite and PostgreSQL, the window's working state with a
// polled folder $HOME/P/ (process/, good/, bad/), the module log at level 3,
// recorded failure notices, and an error reporter that fails the test
// instead of retrying for ever.
#pragma once

#include "inputs/InputTest.h"

#include "inputs/ascii/Acceptance.h"
#include "inputs/ascii/RizEdaviReaders.h"
#include "inputs/ascii/RizEdaviState.h"

#include <QFile>

struct Notice {
    QString message;
    QString sender;
    QString recipient;
    QString reason;
};

using Row = InputRow;

class AsciiTest : public InputTest<RizEdaviState> {
protected:
    AsciiTest() : InputTest({QStringLiteral("frmRizEdavi"), QStringLiteral("ZLGAscii"), 3, false}) {}
    void SetUp() override
    {
        InputTest::SetUp();
        if (HasFatalFailure())
            return;
        state->rizedavi_path = path(QStringLiteral("P/"));
        makeFolders({"P/process", "P/good", "P/bad", "tmp", "W"});
        state->temp_folder = path(QStringLiteral("tmp/"));
        state->SendNotifications = [this](const QString& m, const QString& s, const QString& r, bool failed,
                                          const QString& reason) {
            EXPECT_TRUE(failed);
            notices.append({m, s, r, reason});
        };
    }

    struct User {
        QString name;
        bool ascii = true;
        bool adhoc = false;
        bool multi = false;
        bool local = false;
        bool group = false;
        bool display = false;
        QString carrier;
    };
    void addUser(const User& u)
    {
        db->Execute(QStringLiteral("INSERT INTO \"users\" (\"user\", \"ascii_service\", \"ad_hoc\", \"multi_page\", "
                                   "\"local\", \"group\", \"display_group\", \"carrier\") VALUES (?, %1, %2, %3, %4, %5, %6, ?)")
                        .arg(b(u.ascii), b(u.adhoc), b(u.multi), b(u.local), b(u.group), b(u.display)),
                    -1, {u.name, u.carrier});
    }
    // The standard cast: john, mary (ascii), adhoc (ad-hoc, carrier cadhoc),
    // ops-off (no ascii), multi (multi-page), grp (group), folder (display
    // group with ascii), loc (local, ascii).
    void addCast()
    {
        addUser({QStringLiteral("john")});
        addUser({QStringLiteral("mary")});
        addUser({QStringLiteral("adhoc"), true, true, false, false, false, false, QStringLiteral("cadhoc")});
        addUser({QStringLiteral("ops-off"), false});
        addUser({QStringLiteral("multi"), true, false, true});
        addUser({QStringLiteral("grp"), true, false, false, false, true});
        addUser({QStringLiteral("folder"), true, false, false, false, true, true});
        addUser({QStringLiteral("loc"), true, false, false, true});
    }
    // The record patterns of a watched file's lines, "TO:<user>|MSG:<text>"
    // CR LF, the sender the row's.
    static void patterns(RizEdaviState& s)
    {
        s.rizedavi_record_end_pattern = QStringLiteral("\r\n");
        s.rizedavi_recipient.start_pattern = QStringLiteral("TO:");
        s.rizedavi_recipient.start_offset = -999;
        s.rizedavi_recipient.end_pattern = QStringLiteral("|");
        s.rizedavi_message.start_pattern = QStringLiteral("MSG:");
        s.rizedavi_message.start_offset = -999;
        s.rizedavi_from.is_static = true;
        s.rizedavi_from.name = QStringLiteral("*");
    }
    // The program started again: the window's working state afresh, with
    // the same settings.
    void newRun()
    {
        auto fresh = std::make_unique<RizEdaviState>();
        fresh->db = db.get();
        fresh->rizedavi_path = state->rizedavi_path;
        fresh->temp_folder = state->temp_folder;
        fresh->SendNotifications = state->SendNotifications;
        patterns(*fresh);
        state = std::move(fresh);
    }
    void writeDrop(const QString& name, const QByteArray& content) { writeFile(path(QStringLiteral("P/") + name), content); }

    QList<Notice> notices;
};
