// The template files on both engines: all five types round trip with texts
// holding line ends, quotes and slashes; names compare case-blind (an
// update keeps the stored name); the global file always lands on "global";
// a file of the wrong version or a missing file leaves the others alone.
#include "ExchangeFixture.h"

#include "admin/exchange/TemplatesFile.h"
#include "admin/shell/frmOverwrite.h"
#include "admin/tools/frmBrowseFolders.h"

using namespace zladmin;

namespace {

// Runs the template export and import over the five type numbers 0, 10, 20, 30 and 40, each with
// its own file and its own summary line. One test passes a folder and follows the same rows
// through overwrite and skip; the other passes an empty folder text, so the import asks for folder
// and option through windows whose answers are queued beforehand. Both empty the table first,
// because they compare whole tables and exact counts.
class TemplatesFile : public ExchangeFixture {
protected:
    void put(int type, const QString& name, const QString& settings)
    {
        QSqlQuery q(raw("put"));
        q.prepare("INSERT INTO templates (type, name, settings, subject, body) VALUES (?, ?, ?, ?, ?)");
        // Subject and body are the same for every type and hold a quote, a slash, a line end and
        // an equals sign, so each of the five files has to carry these characters in them.
        for (const QVariant& v : {QVariant(type), QVariant(name), QVariant(settings), QVariant(QString("s=\"1\"/")),
                                  QVariant(QString("b\r\n="))})
            q.addBindValue(v);
        ASSERT_TRUE(q.exec());
    }
    // The order by type matters to callers that index the result: with one row per type, row 4 is
    // type 40.
    QList<QStringList> templates() { return rows("SELECT type, name, settings, subject, body FROM templates ORDER BY type, name"); }
    QString f() const { return folder(); }
};

TEST_P(TemplatesFile, RoundTripAndCaseBlindNames)
{
    rawExec("DELETE FROM templates");
    put(0, "global", "Retries = 3\r\nA = \"x\"/y");
    put(10, "RizEdavi", "K = 1");
    put(20, "3", "Dial = 9,");
    put(30, "North/Zeta", "C = é");
    put(40, "Bob", "R = =");
    // Read back from the database, so the later comparison is between stored rows and not with the
    // literals above.
    const QList<QStringList> before = templates();
    QString folderText = f();
    export_templates(folderText);
    EXPECT_EQ(ExchangeSummary, "1 Global Template records exported\r\n1 Interface Template records exported\r\n"
                               "1 Connector Template records exported\r\n1 Carrier Template records exported\r\n"
                               "1 Recipient Template records exported\r\n");
    // The name was stored as "Bob": the lower-casing already happens on export, not first on
    // import.
    EXPECT_TRUE(readFile(file("recipient-templates.csv")).contains("40,\"bob\",\"R = =\","));
    // Line ends, quotes and slashes travel as a backslash and the three-digit decimal character
    // code: 13 and 10 for the line end, 34 for the quote, 47 for the slash.
    EXPECT_TRUE(readFile(file("global-template.csv")).contains("\"Retries = 3\\013\\010A = \\034x\\034\\047y\""));

    rawExec("DELETE FROM templates");
    mdlZLAdmin::ImportOption = 1;
    // Cleared so that the export's lines do not mix with those of the import.
    ExchangeSummary.clear();
    import_templates(folderText);
    QList<QStringList> expected = before;
    expected[4][1] = "bob";  // the recipient file carries names in small letters
    EXPECT_EQ(templates(), expected);

    // A stored name in other letters is the same template: updated under
    // overwrite with its stored name kept, never a second row.
    rawExec("UPDATE templates SET name = 'NORTH/ZETA', settings = 'old' WHERE type = 30");
    import_templates(folderText);
    EXPECT_EQ(rows("SELECT name, settings FROM templates WHERE type = 30"), (QList<QStringList>{{"NORTH/ZETA", "C = é"}}));
    mdlZLAdmin::ImportOption = 2;
    // The file still says "C = é", so a skip that wrote would replace this text.
    rawExec("UPDATE templates SET settings = 'kept' WHERE type = 30");
    ExchangeSummary.clear();
    import_templates(folderText);
    EXPECT_EQ(rawValue("SELECT settings FROM templates WHERE type = 30"), "kept");
    EXPECT_TRUE(ExchangeSummary.contains("0 Carrier Template records imported"));
    // Three imports ran over the same five names; a sixth row would mean that a name in other
    // letters was inserted.
    EXPECT_EQ(rawValue("SELECT COUNT(*) FROM templates"), "5");
}

// Puts a different trouble in each of three files and leaves the connector and recipient files
// out, then checks that the good rows still arrive.
TEST_P(TemplatesFile, OneFilesTroubleLeavesTheOthers)
{
    rawExec("DELETE FROM templates");
    writeFile(file("carrier-templates.csv"), "999\r\n");
    writeFile(file("global-template.csv"),
              "1000\r\n\"type\",\"name\",\"settings\",\"subject\",\"body\"\r\n0,\"anything\",\"G = 1\",\"\",\"\"\r\n"
              "0,\"other\",\"G = 2\",\"\",\"\"\r\n");
    // Only RovErid is stored: the row of type 20 and the one named "name" are passed over, and the
    // last row ends after three of its five fields, which brings up the errors box.
    writeFile(file("interface-templates.csv"),
              "1000\r\n\"type\",\"name\",\"settings\",\"subject\",\"body\"\r\n20,\"wrong type\",\"\",\"\",\"\"\r\n"
              "10,\"name\",\"\",\"\",\"\"\r\n10,\"RovErid\",\"I = 1\",\"\",\"\"\r\n10,\"cut\",\"\"");
    mdlZLAdmin::ImportOption = 1;
    // The handlers and answers are queued before the import, which opens these windows while it
    // runs.
    prompt->onWindow("frmBrowseFolders", [this](QWidget& w) {
        static_cast<frmBrowseFolders&>(w).Text1.setText(folder());
        QTest::mouseClick(&static_cast<frmBrowseFolders&>(w).btnSelect, Qt::LeftButton);
    });
    prompt->onWindow("frmOverwrite", [](QWidget& w) {
        auto& d = static_cast<frmOverwrite&>(w);
        QTest::mouseClick(&d.Option1, Qt::LeftButton);
        QTest::mouseClick(&d.btnApply, Qt::LeftButton);
    });
    prompt->answer("Import Failed", ZlAnswer::OK).answer("Import Complete", ZlAnswer::OK);
    prompt->answer("Errors Importing Templates", ZlAnswer::OK);
    // With no folder given, the import opens the folder picker.
    QString empty;
    import_templates(empty);
    // Both global rows land on "global", so the second overwrites the first and G = 2 stays, yet
    // the summary counts one record.
    EXPECT_EQ(rows("SELECT type, name, settings FROM templates ORDER BY type"),
              (QList<QStringList>{{"0", "global", "G = 2"}, {"10", "RovErid", "I = 1"}}));
    // The absent connector and recipient files add no box of their own, only a count of 0.
    ASSERT_EQ(prompt->boxes.size(), 3);
    EXPECT_EQ(prompt->boxes[0].text,
              "No records imported. Invalid input file version or format: " + file("carrier-templates.csv"));
    EXPECT_EQ(prompt->boxes[1].text, "1 Global Template record imported\r\n1 Interface Template record(s) imported\r\n"
                                     "0 Connector Template record(s) imported\r\n0 Carrier Template record(s) imported\r\n"
                                     "0 Recipient Template record(s) imported");
    // The name is that of the last whole row before the cut.
    EXPECT_EQ(prompt->boxes[2].text,
              "Errors encountered during import. First error occurred near: interface template: RovErid");
    EXPECT_TRUE(prompt->drained());
}

}  // namespace

ZL_DB_ENGINES(TemplatesFile);
