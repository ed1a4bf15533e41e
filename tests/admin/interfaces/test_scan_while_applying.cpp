// Readers that keep reading while the pages rewrite their tables, on both
// engines: the real zlgascii scans 1,000 watched-file rows and maps every
// record through a 1,000-pair lookup, and zlscanreader runs the readers' own
// reads (the scan's asciitable rows, the lookup substitution, the TAP
// receiver's ad-hoc map) round after round, while the watched-files, lookup
// and ad-hoc map pages apply their 1,000 rows ten times each. Each Apply
// deletes before it inserts, so a read between two of its statements would
// find the table empty or short; no read may. An Apply whose insert fails
// halfway leaves the table as it was.
#include "admin/interfaces/InputRoadFixture.h"

#include "admin/interfaces/frmAHM.h"
#include "admin/interfaces/frmAdvAscii.h"
#include "admin/interfaces/frmGSRecipient.h"
#include "admin/interfaces/frmLookup.h"

#include <functional>
#include "support/FixtureModes.h"
#include "support/paths/TestPaths.h"

namespace {

using namespace mdlZLAdmin;
using zladmin::frmAdvAscii;
using zladmin::frmAHM;
using zladmin::frmGSRecipient;
using zladmin::frmLookup;

constexpr int kRows = 1000;
constexpr int kApplies = 10;
constexpr int kRecordsPerRound = 10;

const QString Polling = QStringLiteral("Interfaces\\RizEdavi\\Settings\\Advanced Polling\\");

class ScanWhileApplying : public InputRoadFixture {
protected:
    void SetUp() override
    {
        InputRoadFixture::SetUp();
        if (HasFatalFailure())
            return;
        prepareAsciiRun();
        polled = path(QStringLiteral("P"));
        watched = path(QStringLiteral("W"));
        // The polled folder with the subfolders its page's question makes.
        for (const char* sub : {"bad", "good", "process"})
            FixtureModes::Folder(polled + QLatin1Char('/') + QLatin1String(sub));
        FixtureModes::Folder(watched);
        recordRules();
        seedTables();
        start();
    }
    void TearDown() override
    {
        endProcess(reader);
        InputRoadFixture::TearDown();
    }
    // Records end at CR LF; the recipient lies between "TO:" and "|" and goes
    // through the lookup, the sender is the watched row's, the message follows
    // "MSG:".
    void recordRules()
    {
        bound(QStringLiteral(
                  "UPDATE \"settings\" SET \"rizedavi_path\" = ?, \"rizedavi_poll\" = 1, "
                  "\"rizedavi_record_start_pattern\" = '*', \"rizedavi_record_start_offset\" = 0, "
                  "\"rizedavi_record_end_pattern\" = ?, \"rizedavi_record_end_offset\" = 0, "
                  "\"rizedavi_recipient_static\" = FALSE, \"rizedavi_recipient_start_pattern\" = 'TO:', "
                  "\"rizedavi_recipient_start_offset\" = -999, \"rizedavi_recipient_end_pattern\" = '|', "
                  "\"rizedavi_recipient_end_offset\" = 0, \"rizedavi_recipient_lookup\" = TRUE, "
                  "\"rizedavi_from_static\" = TRUE, \"rizedavi_from_name\" = '*', \"rizedavi_from_lookup\" = FALSE, "
                  "\"rizedavi_message_static\" = FALSE, \"rizedavi_message_start_pattern\" = 'MSG:', "
                  "\"rizedavi_message_start_offset\" = -999, \"rizedavi_message_end_pattern\" = '~', "
                  "\"rizedavi_message_end_offset\" = 0, \"rizedavi_message_lookup\" = FALSE"),
              {polled + QLatin1Char('/'), QStringLiteral("\\013\\010")});
    }
    // Each table's telling row is the one its page writes last: the lookup
    // page writes in descending Data In order ("oncall" after "x…"), the
    // ad-hoc page in descending First ID order ("0990" after "1…"), the watched-files
    // page as the rows were read. A short table lacks it.
    void seedTables()
    {
        QSqlDatabase db = raw();
        ASSERT_TRUE(db.transaction());
        for (int i = 1; i < kRows; ++i) {
            const QString n = QString::number(1000 + i);
            bound(QStringLiteral("INSERT INTO \"asciitable\" (\"user\", \"frm\", \"fname\", \"file_type\", \"fpath\") "
                                 "VALUES ('*', 'nobody', ?, 1, ?)"),
                  {QStringLiteral("none") + n + QStringLiteral(".dat"), watched + QLatin1Char('/')});
            bound(QStringLiteral("INSERT INTO \"lookup\" (\"module\", \"data_in\", \"data_out\") VALUES (11, ?, 'john')"),
                  {QStringLiteral("x") + n});
            bound(QStringLiteral("INSERT INTO \"ahm\" (\"first_id\", \"last_id\", \"recipient\") VALUES (?, ?, 'john')"),
                  {n, n});
        }
        bound(QStringLiteral("INSERT INTO \"asciitable\" (\"user\", \"frm\", \"fname\", \"file_type\", \"fpath\") "
                             "VALUES ('*', 'watcher', 'app*.log', 2, ?)"),
              {watched + QLatin1Char('/')});
        bound(QStringLiteral("INSERT INTO \"lookup\" (\"module\", \"data_in\", \"data_out\") VALUES (11, 'oncall', 'mary')"),
              {});
        bound(QStringLiteral("INSERT INTO \"ahm\" (\"first_id\", \"last_id\", \"recipient\") VALUES ('0990', '0999', 'mary')"),
              {});
        ASSERT_TRUE(db.commit());
    }
    void append(const QByteArray& bytes)
    {
        QFile f(watched + QStringLiteral("/app1.log"));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(bytes);
    }
    void startPrograms()
    {
        startProgram(QStringLiteral("zlgascii"));
        reader.setProcessEnvironment(environment());
        reader.start(ZlTestPaths::BinDir() + QStringLiteral("/../peers-bin/zlscanreader"),
                     {dbDir(), stopFile(), QStringLiteral("oncall"), QStringLiteral("0995")});
        ASSERT_TRUE(reader.waitForStarted(5000));
        // Its first round done, it reads on until told to stop.
        waitFor(
            [&] {
                seenOut += reader.readAllStandardOutput();
                return seenOut.contains("ready\n") || reader.state() != QProcess::Running;
            },
            30000);
        ASSERT_TRUE(seenOut.contains("ready\n")) << reader.readAllStandardError().constData();
        ASSERT_EQ(reader.state(), QProcess::Running) << reader.readAllStandardError().constData();
    }
    QString stopFile() const { return path(QStringLiteral("reader.stop")); }
    // What the reader saw, outcome -> rounds, once it has stopped.
    QMap<QString, int> stopReader()
    {
        writeFile(stopFile(), "");
        EXPECT_TRUE(reader.waitForFinished(30000));
        EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().constData();
        QMap<QString, int> seen;
        for (const QByteArray& line : (seenOut + reader.readAllStandardOutput()).split('\n')) {
            const int blank = line.lastIndexOf(' ');
            if (blank > 0)
                seen[QString::fromUtf8(line.left(blank))] = line.mid(blank + 1).toInt();
        }
        return seen;
    }

    // The three pages, each opened from its node as a user does and applied
    // with the 1,000 rows it loaded.
    void applyWatchedFiles()
    {
        prompt->onWindow(QStringLiteral("frmAdvAscii"), [](QWidget& w) {
            auto& d = static_cast<frmAdvAscii&>(w);
            ASSERT_EQ(d.AsciiGrid.topLevelItemCount(), kRows);
            QTest::mouseClick(&d.btnApply, Qt::LeftButton);
        });
        open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
        open<ZlForm>(Polling + QStringLiteral("Files"));
    }
    void applyLookup()
    {
        open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
        frmGSRecipient* rule = open<frmGSRecipient>(Polling + QStringLiteral("Recipient"));
        ASSERT_NE(rule, nullptr);
        prompt->onWindow(QStringLiteral("frmLookup"), [](QWidget& w) {
            auto& d = static_cast<frmLookup&>(w);
            ASSERT_EQ(d.LookupGrid.topLevelItemCount(), kRows);
            ASSERT_EQ(d.LookupGrid.topLevelItem(kRows - 1)->text(0), QStringLiteral("oncall"));
            QTest::mouseClick(&d.btnApply, Qt::LeftButton);
        });
        QTest::mouseClick(&rule->btnLookup, Qt::LeftButton);
    }
    void applyAdHocMap()
    {
        open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
        frmAHM* page = open<frmAHM>(QStringLiteral("Interfaces\\VedEzo\\Settings\\AdHoc"));
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->AHMGrid.topLevelItemCount(), kRows);
        ASSERT_EQ(page->AHMGrid.topLevelItem(kRows - 1)->text(0), QStringLiteral("0990"));
        page->chkEnable.click();
        QTest::mouseClick(&page->btnApply, Qt::LeftButton);
        EXPECT_FALSE(page->btnApply.isEnabled());
    }

    QString polled;
    QString watched;
    QProcess reader;
    QByteArray seenOut;
};

TEST_P(ScanWhileApplying, NoReaderSeesATableHalfRewritten)
{
    writeFile(watched + QStringLiteral("/app1.log"), "");
    closeRaw();
    startPrograms();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitFor(
        [&] { return log("ZLGAscii.log").contains(QStringLiteral("Base polling folder: ") + polled); },
        30000));

    // Records keep coming while the pages apply: every one is for "oncall",
    // which only the lookup's telling row maps to mary.
    QStringList expected;
    for (int round = 1; round <= kApplies; ++round) {
        QByteArray records;
        for (int k = 1; k <= kRecordsPerRound; ++k) {
            const QString text = QStringLiteral("round %1 record %2").arg(round).arg(k);
            records += "TO:oncall|MSG:" + text.toUtf8() + "\r\n";
            expected << QStringLiteral("mary|watcher|") + text;
        }
        append(records);
        applyWatchedFiles();
        applyLookup();
        applyAdHocMap();
        ASSERT_FALSE(HasFatalFailure()) << "round " << round;
    }
    const QMap<QString, int> seen = stopReader();
    ASSERT_TRUE(prompt->drained());

    // Each read saw the whole table: all 1,000 watched rows, the lookup's
    // last pair, the ad-hoc map's last range; many rounds ran meanwhile.
    QStringList outcomes;
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        outcomes << it.key() + QStringLiteral(" (") + QString::number(it.value()) + QLatin1Char(')');
    EXPECT_EQ(QStringList(seen.keys()).join(QStringLiteral(", ")).toStdString(), "ahm mary, asciitable 1000, lookup mary")
        << "what the reader saw: " << outcomes.join(QStringLiteral(", ")).toStdString();
    EXPECT_GE(seen.value(QStringLiteral("asciitable 1000")), 3 * kApplies);

    // The scanning program's own records all arrive, each mapped.
    ASSERT_TRUE(waitFor([&] { return queuedMessages().size() >= expected.size(); }, 60000))
        << queuedMessages().size() << "\n"
        << log("ZLGAscii.log").right(3000).toStdString();
    EXPECT_EQ(queuedMessages(), expected);
}

// An Apply whose insert fails halfway halts the program after its retries,
// and leaves the table as the last whole Apply left it: the readers never
// go on with a short table after the operator's failed change. (Each page
// is built directly: the program's end must not unwind through Qt's event
// delivery.)
TEST_P(ScanWhileApplying, AnApplyThatFailsHalfwayLeavesTheTableWhole)
{
    struct Case {
        const char* table;
        const char* refused;  // the row the engine refuses, halfway down
        const char* whole;    // counts the rows of a whole table
        std::function<void()> apply;
    };
    const Case cases[] = {
        {"lookup", "NEW.\"data_in\" = 'x1500'",
         "SELECT COUNT(*) FROM \"lookup\" WHERE \"module\" = 11 AND \"data_in\" IN ('x1999', 'oncall')",
         [] {
             ParseField = 11;
             frmLookup page(nullptr);
             page.Load();
             page.btnApply_Click();
         }},
        {"asciitable", "NEW.\"fname\" = 'none1500.dat'",
         "SELECT COUNT(*) FROM \"asciitable\" WHERE \"fname\" IN ('none1999.dat', 'app*.log')",
         [] {
             frmAdvAscii page(nullptr);
             page.Load();
             page.btnApply_Click();
         }},
        {"ahm", "NEW.\"first_id\" = '1500'",
         "SELECT COUNT(*) FROM \"ahm\" WHERE \"first_id\" IN ('1999', '0990')",
         [] {
             InterfaceCode = 5;
             frmAHM page(nullptr);
             page.Load();
             page.btnApply_Click();
         }},
    };
    if (pg())
        rawExec(QStringLiteral("CREATE FUNCTION \"refuse_row\"() RETURNS trigger LANGUAGE plpgsql AS "
                               "$$ BEGIN RAISE EXCEPTION 'row refused'; END $$"));
    for (const Case& c : cases) {
        const QString table = QLatin1String(c.table);
        const QString trigger = QStringLiteral("refuse_") + table;
        rawExec(pg() ? QStringLiteral("CREATE TRIGGER \"%1\" BEFORE INSERT ON \"%2\" FOR EACH ROW WHEN (%3) "
                                      "EXECUTE FUNCTION \"refuse_row\"()")
                           .arg(trigger, table, QLatin1String(c.refused))
                     : QStringLiteral("CREATE TRIGGER \"%1\" BEFORE INSERT ON \"%2\" WHEN %3 "
                                      "BEGIN SELECT RAISE(ABORT, 'row refused'); END")
                           .arg(trigger, table, QLatin1String(c.refused)));
        ErrorTries = 0;
        ErrorCycles = 0;
        prompt->answer(QStringLiteral("ZL Admin Fatal Error"), ZlAnswer::OK);
        try {
            c.apply();
            ADD_FAILURE() << c.table << ": the program went on";
        } catch (const Ended& e) {
            EXPECT_EQ(e.code, 1) << c.table;
        }
        EXPECT_TRUE(prompt->drained()) << c.table;
        EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table)).toInt(), kRows) << c.table;
        EXPECT_EQ(rawValue(QLatin1String(c.whole)).toInt(), 2) << c.table;
        rawExec(QStringLiteral("DROP TRIGGER \"%1\"").arg(trigger) + (pg() ? QStringLiteral(" ON \"%1\"").arg(table) : QString()));
    }
}

ZL_DB_ENGINES(ScanWhileApplying);

}  // namespace
