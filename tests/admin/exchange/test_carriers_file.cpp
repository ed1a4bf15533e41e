// The carriers file on both engines: the round trip through the file read
// by the independent peer, overwrite against skip with case-blind keys and
// the header and empty-key rules, a file the database refuses leaving no
// row, and the tree nodes of new carriers.
#include "ExchangeFixture.h"

#include "admin/exchange/CarriersFile.h"
#include "admin/exchange/ExchangeCommands.h"
#include "admin/shell/frmOverwrite.h"
#include "admin/tools/frmBrowseFolders.h"
#include "admin/tree/TreeRegistry.h"

#include <sys/resource.h>

using namespace zladmin;

namespace {

// The order here matches the fields of the file, so an index into a row of carriers() is also a
// file position: 4 is init_string and 14 is priority.
const char* kColumns =
    "carrier, phone_number, modem_settings, maxchars, init_string, username, password, pulse, dial_type, "
    "message_limit, failover, max_pin_length, relay_mail, relay_server, priority";

// Written after the version line where a case wants the names line. The reader can do without it:
// RefusedFileLeavesNoRow goes straight from "1000" to the rows, and all 250 come in.
const QByteArray kHeader =
    "\"carrier\",\"phone_number\",\"modem_settings\",\"maxchars\",\"init_string\",\"username\",\"password\",\"pulse\","
    "\"dial_type\",\"message_limit\",\"failover\",\"max_pin_length\",\"relay_mail\",\"relay_server\",\"priority\"\r\n";

class CarriersFile : public ExchangeFixture {
protected:
    // The values are raw SQL in the order of kColumns, quoted by the caller. Both texts go in
    // through one arg call, so a percent sign inside the values is not taken for a place marker.
    void insertCarrier(const QString& values) { rawExec(QString("INSERT INTO carriers (%1) VALUES (%2)").arg(kColumns, values)); }
    QList<QStringList> carriers() { return rows(QString("SELECT %1 FROM carriers ORDER BY carrier").arg(kColumns)); }
    // The option is a global that the import reads: 1 overwrites a carrier already stored, 2
    // leaves it alone. It stays set after the call.
    void importWith(int option)
    {
        mdlZLAdmin::ImportOption = option;
        QString f = folder();
        import_carriers(f);
    }
};

// Stored rows are exported, read by the peer, deleted, imported and compared, then exported once
// more, so a loss on either the writing or the reading side shows up.
TEST_P(CarriersFile, RoundTripThroughThePeer)
{
    // This row holds the characters the file writes as a backslash and three decimal digits: the
    // slash becomes \047, the quote \034, and the line break \013\010. It also carries the outer
    // blanks and the NULL priority checked below.
    insertCarrier("'North/Zeta', '555-0100', '1200,e,7,1', 160, '  ATZ\r\n ', 'acct', 'pw\"x', TRUE, 'tap', 3, "
                  "'South', 10, FALSE, 'relay.example', NULL");
    // Non-ASCII letters and real backslashes. The path has \202 in it, which looks just like one
    // of the file's own decimal codes and must still come back as text.
    insertCarrier(QString::fromUtf8("'Süd €Ω', 'C:\\2024\\logs\\', '', 0, '', '', '', FALSE, 'smtp', 0, '', 0, TRUE, '', 5"));
    const QList<QStringList> before = carriers();
    QString f = folder();
    export_carriers(f);
    EXPECT_EQ(ExchangeSummary, "2 Carrier records exported\r\n");

    const QByteArray first = readFile(file("carriers.csv"));
    EXPECT_TRUE(first.startsWith("1000\r\n\"carrier\",\"phone_number\",\"modem_settings\",\"maxchars\",\"init_string\","
                                 "\"username\",\"password\",\"pulse\",\"dial_type\",\"message_limit\",\"failover\","
                                 "\"max_pin_length\",\"relay_mail\",\"relay_server\",\"priority\"\r\n"));
    EXPECT_TRUE(first.contains("\"North\\047Zeta\",\"555-0100\",\"1200,e,7,1\",160,\"  ATZ\\013\\010 \",\"acct\","
                               "\"pw\\034x\",#TRUE#,\"tap\",3,\"South\",10,#FALSE#,\"relay.example\",#NULL#\r\n"));
    // The peer reads every stored text back.
    const QJsonArray peerRows = ExchangePeer::read(file("carriers.csv"), 15)["rows"].toArray();
    // Two carriers plus the names line, which the peer counts as a row; hence the r + 1 below.
    ASSERT_EQ(peerRows.size(), 3);
    // Just the text columns are compared. Numbers, yes/no fields and the NULL have their own
    // spelling in the file, such as #TRUE# against the 1 that rows() gives.
    for (int r = 0; r < 2; ++r)
        for (int c : {0, 1, 2, 4, 5, 6, 8, 10, 13})
            EXPECT_EQ(peerRows[r + 1].toArray()[c].toString(), before[r][c]) << r << "," << c;

    rawExec("DELETE FROM carriers");
    importWith(1);
    // The import adds its line behind the export's, so the summary grows until someone clears it.
    EXPECT_EQ(ExchangeSummary, "2 Carrier records exported\r\n2 Carrier records imported\r\n");
    QList<QStringList> after = carriers();
    ASSERT_EQ(after.size(), 2);
    // init_string keeps its blanks; a NULL priority comes back 0.
    QList<QStringList> expected = before;
    // Row 0 is North/Zeta, first in the sort order, and 14 is its priority, exported as #NULL#.
    expected[0][14] = "0";
    EXPECT_EQ(after, expected);
    // These two columns are not in the file, so a newly inserted carrier must get 0 in them rather
    // than NULL.
    EXPECT_EQ(rows("SELECT retries, last_dialer FROM carriers WHERE carrier = 'North/Zeta'")[0], (QStringList{"0", "0"}));
    // The tree holds the new carriers' nodes.
    auto& t = MainWindow()->tree()->tree;
    EXPECT_NE(t.Item("carrier_North/Zeta"), nullptr);
    EXPECT_NE(t.Item("carrier_North/Zeta_template"), nullptr);

    // Exported again, the file is the same to the byte.
    expected[0][14] = "<null>";
    // The import left 0 here, which would be exported as 0 instead of #NULL# and break the byte
    // comparison.
    rawExec("UPDATE carriers SET priority = NULL WHERE carrier = 'North/Zeta'");
    export_carriers(f);
    EXPECT_EQ(readFile(file("carriers.csv")), first);
}

// Each case begins with the single carrier North, phone number 1, and imports a small file over
// it. What is compared is the summary, the stored rows and the errors box.
TEST_P(CarriersFile, OverwriteSkipAndTheReadingRules)
{
    insertCarrier("'North', '1', '', 160, '', '', '', FALSE, 'tap', 0, '', 0, FALSE, '', 100");
    struct Case {
        const char* name;
        int option;
        QByteArray rows;
        const char* summary;
        QStringList stored;       // carrier|phone_number after it
        const char* errorsNear;   // nullptr: no errors box
    };
    // The thirteen fields from modem_settings to priority, so that a case spells out just the key
    // and the phone number.
    const QByteArray tail = ",\"\",0,\"\",\"\",\"\",#FALSE#,\"tap\",0,\"\",0,#FALSE#,\"\",100\r\n";
    // An overwrite keeps the stored spelling: NORTH changes the number, but the key stays North.
    // With skip, a key met earlier in the same file counts as stored, so East keeps 4. A row is
    // taken for the names line if its first field is the first column's name in any case, or its
    // second field is phone_number. A key of blanks counts as empty, and its box ends right after
    // "near: ". A row cut short is reported under the last key read whole, East.
    const QList<Case> cases = {
        {"overwrite, case-blind", 1, "\"NORTH\",\"2\"" + tail, "1 Carrier records imported\r\n", {"North|2"}, nullptr},
        {"skip", 2, "\"north\",\"3\"" + tail, "0 Carrier records imported\r\n", {"North|1"}, nullptr},
        {"same key twice", 2, "\"East\",\"4\"" + tail + "\"east\",\"5\"" + tail, "1 Carrier records imported\r\n",
         {"East|4", "North|1"}, nullptr},
        {"header test on a name", 1, "\"Carrier\",\"6\"" + tail + "\"West\",\"phone_number\"" + tail,
         "0 Carrier records imported\r\n", {"North|1"}, nullptr},
        // An empty key stops the reading: the rows before it stay.
        {"empty key", 1, "\"East\",\"7\"" + tail + "\"  \",\"8\"" + tail + "\"West\",\"9\"" + tail,
         "1 Carrier records imported\r\n", {"East|7", "North|1"}, ""},
        {"row cut short", 1, "\"East\",\"7\"" + tail + "\"West\",\"9\",\"\"", "1 Carrier records imported\r\n",
         {"East|7", "North|1"}, "East"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rawExec("DELETE FROM carriers WHERE carrier <> 'North'");
        // The overwrite case leaves 2 in North, so the number is put back before each case.
        rawExec("UPDATE carriers SET phone_number = '1'");
        writeFile(file("carriers.csv"), QByteArray("1000\r\n") + kHeader + c.rows);
        ExchangeSummary.clear();
        prompt->boxes.clear();
        // This tests the pointer, not the text: the empty key's "" still expects a box, while
        // nullptr expects none.
        if (c.errorsNear)
            prompt->answer("Errors Importing Carriers", ZlAnswer::OK);
        importWith(c.option);
        EXPECT_EQ(ExchangeSummary, c.summary);
        QStringList stored;
        for (const QStringList& r : rows("SELECT carrier, phone_number FROM carriers ORDER BY carrier"))
            stored << r.join('|');
        EXPECT_EQ(stored, c.stored);
        if (c.errorsNear) {
            ASSERT_EQ(prompt->boxes.size(), 1);
            EXPECT_EQ(prompt->boxes[0].text,
                      QString("Errors encountered during import. First error occurred near: ") + c.errorsNear);
        } else {
            EXPECT_TRUE(prompt->boxes.isEmpty());
        }
    }
    EXPECT_TRUE(prompt->drained());
}

// A refusal in the middle of a file must undo the rows already sent, add no tree nodes and leave
// the import able to run again.
TEST_P(CarriersFile, RefusedFileLeavesNoRow)
{
    QByteArray data = "1000\r\n";
    // The keys are padded to three digits, c001 to c250. PostgreSQL refuses c150, so 149 good rows
    // stand before it and 100 after it.
    for (int i = 1; i <= 250; ++i)
        data += QString("\"c%1\",\"\",\"\",0,\"\",\"\",\"\",#FALSE#,\"tap\",0,\"\",0,#FALSE#,\"\",100\r\n")
                    .arg(i, 3, 10, QChar('0'))
                    .toLatin1();
    writeFile(file("carriers.csv"), data);
    QSqlDatabase holder;
    if (pg()) {
        rawExec("CREATE FUNCTION refuse_c150() RETURNS trigger AS $$ BEGIN IF NEW.carrier = 'c150' THEN "
                "RAISE EXCEPTION 'no c150 here'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql");
        rawExec("CREATE TRIGGER refuse_c150 BEFORE INSERT ON carriers FOR EACH ROW EXECUTE FUNCTION refuse_c150()");
    } else {
        // Another writer takes the file after the audit row and holds it
        // past the data layer's repeats.
        ctx().DB_Retries = 1;
        // The lock needs a connection of its own. Taken before the import, it would block the
        // audit row as well; the hook runs once logchange has returned, so the carriers are what
        // meets it.
        holder = raw("holder");
        shell.afterAudit = [&] { EXPECT_TRUE(QSqlQuery(holder).exec("BEGIN IMMEDIATE")); };
    }
    prompt->answer("Errors Importing Carriers", ZlAnswer::OK);
    importWith(1);
    EXPECT_EQ(ExchangeSummary, "0 Carrier records imported\r\n");
    ASSERT_EQ(prompt->boxes.size(), 1);
    const QString text = prompt->boxes[0].text;
    EXPECT_TRUE(text.startsWith("Errors encountered during import. First error occurred near: ")) << text.toStdString();
    if (pg()) {
        EXPECT_TRUE(text.contains("c150")) << text.toStdString();
        EXPECT_TRUE(text.contains("no c150 here")) << text.toStdString();
    } else {
        EXPECT_TRUE(text.contains("locked")) << text.toStdString();
        // The hook goes first, or the second import would be locked out in the same way. It also
        // refers to the local holder, while shell belongs to the fixture and outlives this test
        // body.
        shell.afterAudit = nullptr;
        QSqlQuery(holder).exec("ROLLBACK");
    }
    EXPECT_EQ(rawValue("SELECT COUNT(*) FROM carriers"), "0");
    // On PostgreSQL c001 came before the refused row, yet it gets no node: the tree follows what
    // was stored, not what was read.
    EXPECT_EQ(MainWindow()->tree()->tree.Item("carrier_c001"), nullptr);
    // The keys of the refused file are not known afterwards: a second run
    // inserts them.
    if (pg())
        rawExec("DROP TRIGGER refuse_c150 ON carriers");
    ExchangeSummary.clear();
    importWith(1);
    EXPECT_EQ(ExchangeSummary, "250 Carrier records imported\r\n");
    EXPECT_NE(MainWindow()->tree()->tree.Item("carrier_c250"), nullptr);
}

// A number its column cannot hold is a field error: the file is refused as
// the engine's refusal of the row would refuse it, and the box names it.
TEST_P(CarriersFile, ANumberItsColumnCannotHoldRefusesTheFile)
{
    // The column holds 32-bit whole numbers, -2147483648 to 2147483647. The last two values lie
    // one step outside either end, and 1e300 is far beyond.
    for (const char* number : {"1e300", "-2147483649", "2147483648"}) {
        writeFile(file("carriers.csv"),
                  "1000\r\n" + kHeader + "\"first\",\"\",\"\",160,\"\",\"\",\"\",#FALSE#,\"tap\",0,\"\",0,#FALSE#,\"\",100\r\n" +
                      "\"second\",\"\",\"\"," + number + ",\"\",\"\",\"\",#FALSE#,\"tap\",0,\"\",0,#FALSE#,\"\",100\r\n");
        prompt->answer("Errors Importing Carriers", ZlAnswer::OK);
        ExchangeSummary.clear();
        importWith(1);
        EXPECT_EQ(ExchangeSummary, "0 Carrier records imported\r\n") << number;
        ASSERT_EQ(prompt->boxes.size(), 1) << number;
        // The box names the row holding the bad number, and "first", though valid, is not stored
        // either.
        EXPECT_EQ(prompt->boxes[0].text,
                  "Errors encountered during import. First error occurred near: second\r\nOverflow")
            << number;
        prompt->boxes.clear();
        EXPECT_EQ(rawValue("SELECT COUNT(*) FROM carriers"), "0") << number;
    }
}

TEST_P(CarriersFile, RunAloneAsksAndReports)
{
    insertCarrier("'North', '1', '', 160, '', '', '', FALSE, 'tap', 0, '', 0, FALSE, '', 100");
    // Export by the tree's leaf: the folder picker, then the box.
    prompt->onWindow("frmBrowseFolders", [this](QWidget& w) {
        auto& d = static_cast<frmBrowseFolders&>(w);
        EXPECT_EQ(d.windowTitle(), "Select Carriers Export Folder");
        // SetUp cleared ExchangeFolder, so the first picker falls back to the database folder. The
        // export then stores the chosen folder for the next one.
        EXPECT_EQ(d.Text1.text(), ctx().DB_Dir);
        d.Text1.setText(folder());
        QTest::mouseClick(&d.btnSelect, Qt::LeftButton);
    });
    prompt->answer("Export Complete", ZlAnswer::OK);
    // Started from the tree, the command reports in a box; called with a folder, as in the tests
    // above, it writes to ExchangeSummary.
    tree::RunCommand("export_carriers");
    ASSERT_EQ(prompt->boxes.size(), 1);
    EXPECT_EQ(prompt->boxes[0].text, "1 Carrier records exported to: " + file("carriers.csv"));
    EXPECT_EQ(ExchangeFolder, folder());
    EXPECT_TRUE(auditRows().contains("Carriers Table|Exported|"));

    // Import by the leaf: the picker starts at the last folder; Cancel in
    // the options changes nothing.
    prompt->onWindow("frmBrowseFolders", [this](QWidget& w) {
        auto& d = static_cast<frmBrowseFolders&>(w);
        EXPECT_EQ(d.Text1.text(), folder());
        QTest::mouseClick(&d.btnSelect, Qt::LeftButton);
    });
    prompt->onWindow("frmOverwrite", [](QWidget& w) {
        QTest::mouseClick(&static_cast<frmOverwrite&>(w).btnCancel, Qt::LeftButton);
    });
    tree::RunCommand("import_carriers");
    // Still the export's box alone: a cancelled import shows none and writes no audit row.
    EXPECT_EQ(prompt->boxes.size(), 1);
    EXPECT_FALSE(auditRows().contains("Carriers Table|Imported|"));

    // Emptied table: no file, the old one gone, the count 0.
    rawExec("DELETE FROM carriers");
    QString f = folder();
    export_carriers(f);
    EXPECT_FALSE(QFile::exists(file("carriers.csv")));
    EXPECT_TRUE(prompt->drained());
}

TEST_P(CarriersFile, HostileFilesGetTheirBoxAndChangeNothing)
{
    struct Case {
        const char* peerCase;  // a malformed file of the peer's
        const char* box;       // the title of the box it brings
    };
    // A wrong version line stops the import before any row, under "Import Failed". The long line
    // passes that check and fails while rows are read, which brings the other title.
    const Case cases[] = {{"version_999", "Import Failed"}, {"version_empty", "Import Failed"},
                          {"version_quoted", "Import Failed"}, {"long_line", "Errors Importing Carriers"}};
    mdlZLAdmin::ImportOption = 1;
    QString f = folder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.peerCase);
        ExchangePeer::hostile(c.peerCase, file("carriers.csv"));
        prompt->boxes.clear();
        prompt->answer(c.box, ZlAnswer::OK);
        import_carriers(f);
        ASSERT_EQ(prompt->titles(), QStringList{c.box});
        EXPECT_EQ(rawValue("SELECT COUNT(*) FROM carriers"), "0");
    }
    // 64 MiB without a closing quote never sat in memory whole.
    struct rusage ru {};
    // On Linux ru_maxrss is the peak of the whole process in KiB, so the limit is 200 MiB and
    // includes whatever ran earlier in the same process.
    getrusage(RUSAGE_SELF, &ru);
    EXPECT_LT(ru.ru_maxrss, 200 * 1024);
    // Texts that spreadsheets would take for formulas travel unchanged.
    writeFile(file("carriers.csv"), "1000\r\n" + kHeader +
                                        "\"=HYPERLINK(\\034x\\034)\",\"+1 555\",\"\",0,\"\",\"\",\"\",#FALSE#,\"tap\",0,\"\",0,"
                                        "#FALSE#,\"\",100\r\n");
    import_carriers(f);
    // The \034 codes in the file come back as quotes in the stored key.
    EXPECT_EQ(rows("SELECT carrier, phone_number FROM carriers"), (QList<QStringList>{{"=HYPERLINK(\"x\")", "+1 555"}}));
    EXPECT_TRUE(prompt->drained());
}

}  // namespace

// A TEST_P body runs only once its suite is instantiated; pg() then tells the bodies which engine
// they are on.
ZL_DB_ENGINES(CarriersFile);
