// The security file on both engines: accounts round trip with their stored
// passwords and the "alias " header, user names compare case-blind (the
// stored name kept), display groups come in lower case, skip leaves a
// stored account alone.
#include "ExchangeFixture.h"

#include "admin/exchange/SecurityFile.h"
#include "shared/text/mdlZLCommonScramble.h"

using namespace zladmin;

namespace {

// Checks the security file by driving the real export and import against a database and comparing
// stored rows, file bytes and the running summary. The one test builds on its own state: the file
// it exports is imported into an emptied table, then its first two lines head a hand-written file
// that is imported under overwrite and under skip. The steps therefore cannot be reordered.
class SecurityFile : public ExchangeFixture {
protected:
    QList<QStringList> accounts()
    {
        return rows("SELECT username, password, rights, display_group, alias, sender, station, preset_msg_file "
                    "FROM security ORDER BY username");
    }
};

TEST_P(SecurityFile, RoundTripAndCaseBlindNames)
{
    QSqlQuery q(raw("put"));
    q.prepare("INSERT INTO security (username, password, rights, display_group, alias, sender, station, "
              "preset_msg_file) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    // The values follow the column order of the INSERT. Quote, slash, comma, backslash and a
    // non-ASCII letter are spread over the texts so that the round trip has to carry each of them.
    for (const QVariant& v : {QVariant("Admin"), QVariant(mdlZLCommon::Scramble("pä/\"ss")), QVariant(1029),
                              QVariant("Night Shift"), QVariant("ops"), QVariant("Ops, Desk"), QVariant(3),
                              QVariant("C:\\preset\\msgs.txt")})
        q.addBindValue(v);
    ASSERT_TRUE(q.exec());
    const QList<QStringList> before = accounts();
    QString f = folder();
    export_security(f);
    // Kept for reuse below: searching for a line end from offset 6 starts just past "1000\r\n", so
    // the cut leaves the version and header lines.
    const QByteArray bytes = readFile(file("security.csv"));
    EXPECT_TRUE(bytes.startsWith("1000\r\n\"username\",\"password\",\"rights\",\"display_group\",\"alias \",\"sender\","
                                 "\"station\",\"preset_msg_file\"\r\n"));
    EXPECT_TRUE(bytes.contains(",\"Night Shift\",")) << "the export lower-cases nothing";

    rawExec("DELETE FROM security");
    mdlZLAdmin::ImportOption = 1;
    import_security(f);
    // Index 3 is display_group in the SELECT of accounts(); every other column, the scrambled
    // password included, must come back unchanged.
    QList<QStringList> expected = before;
    expected[0][3] = "night shift";
    EXPECT_EQ(accounts(), expected);

    // ADMIN is the stored Admin: updated, its name kept; under skip untouched.
    writeFile(file("security.csv"), bytes.left(bytes.indexOf("\r\n", 6) + 2) +
                                        "\"ADMIN\",\"x\",5,\"\",\"\",\"\",0,\"\"\r\n");
    import_security(f);
    EXPECT_EQ(rows("SELECT username, password, rights FROM security"), (QList<QStringList>{{"Admin", "x", "5"}}));
    mdlZLAdmin::ImportOption = 2;
    import_security(f);
    // 7 differs from the file's 5, so a skip that still wrote would show.
    rawExec("UPDATE security SET rights = 7");
    import_security(f);
    EXPECT_EQ(rows("SELECT username, rights FROM security"), (QList<QStringList>{{"Admin", "7"}}));
    EXPECT_EQ(ExchangeSummary, "1 Security Info records exported\r\n1 Security Info records imported\r\n"
                               "1 Security Info records imported\r\n0 Security Info records imported\r\n"
                               "0 Security Info records imported\r\n");
}

}  // namespace

ZL_DB_ENGINES(SecurityFile);
