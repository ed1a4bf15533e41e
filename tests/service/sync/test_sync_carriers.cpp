// The carriers kind end to end on both engines: the file the export writes
// carries every text whole and is read back by the import; the removal of
// the carriers a file lacks takes their cascade and spares those still named
// or held under another letter case; the pass's file choice and its hostile
// files.
#include "SyncFixture.h"

#include "shared/db/RecordSet.h"
#include "support/FixtureModes.h"

#include <unistd.h>

namespace {

// Fifteen columns, which carrierLine fills in this same order; a column added or moved here has to
// change there too.
const QString kHeader = QStringLiteral(
    "\"carrier\",\"phone_number\",\"modem_settings\",\"maxchars\",\"init_string\",\"username\",\"password\","
    "\"pulse\",\"dial_type\",\"message_limit\",\"failover\",\"max_pin_length\",\"relay_mail\",\"relay_server\","
    "\"priority\"");

QString carrierLine(const QString& key, const QString& priority = QStringLiteral("100"))
{
    // The priority goes in without quotes, so a test can put any raw text in the last field, such
    // as abc or 1e300. Both marks are filled by one arg call, so a percent mark inside the key is
    // not expanded in turn.
    return QStringLiteral("\"%1\",\"555\",\"\",160,\"\",\"\",\"\",#FALSE#,\"tap\",0,\"\",0,#FALSE#,\"\",%2")
        .arg(key, priority);
}

class SyncCarriers : public SyncDb {
protected:
    // Names only the key, the dial type and the failover; the other columns take what the table
    // gives them.
    void carrier(const QString& key, const QString& failover = QString())
    {
        execv(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"failover\") VALUES (?, 'tap', ?)"),
              {key, failover});
    }
};

TEST_P(SyncCarriers, ExportedTextsComeBackWholeThroughTheImport)
{
    // Spaces at both ends, a line break, a comma and quotes: each would be lost or would split the
    // row if the file were trimmed, cut at line ends or left unquoted.
    const QString init = QStringLiteral(" ATZ\r\nAT&F, \"x\" ");
    // The file writes some characters as a backslash and three decimal digits. Were the backslash
    // itself not written so, this text would come back with the letter A, character 65, in place
    // of its four characters.
    const QString password = QStringLiteral("p\\065/x");  // a backslash and three digits stay as they are
    // The NULL priority must return as NULL and not as a number, and the slash in the key makes
    // the import decode a key before it can find the stored row.
    execv(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"phone_number\", \"init_string\", \"password\","
                         " \"relay_server\", \"pulse\", \"maxchars\", \"priority\", \"retries\")"
                         " VALUES (?, ?, ?, ?, ?, TRUE, 150, NULL, 0)"),
          {QStringLiteral("North/1"), QStringLiteral("555-0100"), init, password, QStringLiteral("é€Ω")});
    const QString file = workDir + QStringLiteral("carriers7.tmp");
    zlsync::ExportCarriers(*env, file);
    EXPECT_TRUE(logged(QStringLiteral("Exporting Carriers file: carriers7.tmp")));
    EXPECT_TRUE(logged(QStringLiteral("1 Carrier records exported")));
    const QByteArray bytes = readFile(file);
    EXPECT_TRUE(bytes.startsWith("1000\r\n\"carrier\",\"phone_number\""));
    // The slash is character 47, so it is written as \047; the 1 after it belongs to the key, and
    // the reader must stop after three digits.
    EXPECT_TRUE(bytes.contains("\"North\\0471\""));
    // Masks out all but the read and write bits for others and expects none of them set: the file
    // carries passwords.
    EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadOther | QFile::WriteOther), QFileDevice::Permissions());

    // Without these changes the later checks would pass even if the import wrote nothing. The 0
    // expected for retries is the value held before the export, not this 4.
    exec(QStringLiteral("UPDATE \"carriers\" SET \"init_string\" = 'changed', \"relay_server\" = '', \"retries\" = 4"));
    // The export's name ends in tmp; the copy takes the csv name under which the tests here hand
    // files to the import.
    QFile::copy(file, importDir + QStringLiteral("carriers7.csv"));
    // Type 2 adds and updates; type 3, used further down, also removes what a file lacks.
    importing("carriers", 2);
    runPass();
    // One updated and none added shows that the decoded key met the stored North/1 instead of
    // making a second row.
    EXPECT_TRUE(logged(QStringLiteral("Carrier import stats: 0 added, 1 updated, 0 deleted"))) << lines.join('\n').toStdString();
    auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM \"carriers\""));
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->Fields(QStringLiteral("init_string")).toText(), init);
    EXPECT_EQ(rs->Fields(QStringLiteral("password")).toText(), password);
    EXPECT_EQ(rs->Fields(QStringLiteral("relay_server")).toText(), QStringLiteral("é€Ω"));
    EXPECT_TRUE(rs->Fields(QStringLiteral("priority")).isNull());
    EXPECT_EQ(rs->Fields(QStringLiteral("retries")).toText(), QStringLiteral("0"));
    // A file read to its end without errors does not stay in the import folder, so the next pass
    // cannot read it again.
    EXPECT_FALSE(QFileInfo::exists(importDir + QStringLiteral("carriers7.csv")));
}

TEST_P(SyncCarriers, RemovalTakesTheCascadeButSparesNamedAndOtherCaseCarriers)
{
    carrier(QStringLiteral("North"));
    carrier(QStringLiteral("Busy"));
    carrier(QStringLiteral("Gone"));
    // Being named as a failover does not keep Gone; the reference is emptied instead. Only the
    // users rows below hold a carrier back, which is why Busy and Spare stay.
    carrier(QStringLiteral("Spare"), QStringLiteral("Gone"));
    exec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"carrier\") VALUES ('kim', 'Busy'), ('lee', 'Spare')"));
    // Two messages wait and one is already sent. The removal closes the waiting two as sent with
    // an error, so the count expected below is 2 and the third keeps its state.
    exec(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"carrier\", \"sent\", \"message\") VALUES"
                        " ('x', 'Gone', FALSE, 'a'), ('x', 'Gone', FALSE, 'b'), ('x', 'Gone', TRUE, 'c')"));
    exec(QStringLiteral("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\") VALUES (30, 'Gone', '')"));
    // These updates need dialers 3 and 4 to exist already; an update that meets no row changes
    // nothing and reports no failure.
    exec(QStringLiteral("UPDATE \"dialers\" SET \"reply_carrier\" = 'Gone' WHERE \"num\" = 3"));
    exec(QStringLiteral("UPDATE \"dialers\" SET \"carrier\" = 'Gone', \"dedicated\" = TRUE WHERE \"num\" = 4"));
    // The file lacks Busy, Gone and Spare and holds North only in capitals. A comparison by exact
    // letters would add NORTH as a new carrier and remove North.
    dropFile(QStringLiteral("carriers1.csv"), {QStringLiteral("1000"), kHeader, carrierLine(QStringLiteral("NORTH"))});
    importing("carriers", 3);
    runPass();

    // NORTH updates North and Gone is deleted; Busy and Spare, kept because users name them, are
    // in none of the counts, so 3 of the 4 carriers remain.
    EXPECT_TRUE(logged(QStringLiteral("Carrier import stats: 0 added, 1 updated, 1 deleted"))) << lines.join('\n').toStdString();
    // The stored key keeps its letters; the carriers still named stay.
    EXPECT_EQ(value(QStringLiteral("SELECT \"carrier\" FROM \"carriers\" WHERE lower(\"carrier\") = 'north'")),
              QStringLiteral("North"));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM \"carriers\"")), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM \"carriers\" WHERE \"carrier\" = 'Gone'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM \"messages\" WHERE \"sent\" = TRUE AND \"error\" = TRUE")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM \"templates\" WHERE \"type\" = 30")), 0);
    // A null QString equals an empty one, so this accepts an emptied column in either form.
    EXPECT_EQ(value(QStringLiteral("SELECT \"reply_carrier\" FROM \"dialers\" WHERE \"num\" = 3")), QString());
    EXPECT_FALSE(flag(QStringLiteral("SELECT \"dedicated\" FROM \"dialers\" WHERE \"num\" = 4")));
    EXPECT_EQ(value(QStringLiteral("SELECT \"failover\" FROM \"carriers\" WHERE \"carrier\" = 'Spare'")), QString());
}

// Six files and a link are laid out, then read in one pass. Keep starts alone; CARRIERS1 adds A;
// carriers2 adds B and removes A; carriers4 adds D and carriers5 adds F, both without removing.
// That leaves B, D, F and Keep.
TEST_P(SyncCarriers, FilesGoOldestFirstAndHostileOnesChangeNothingTheyShouldNot)
{
    importing("carriers", 3);
    carrier(QStringLiteral("Keep"));
    // The last argument is the file's age, a larger one being older. This file is written first
    // but is younger than CARRIERS1.CSV, 10 against 20, so it must be read second.
    dropFile(QStringLiteral("carriers2.csv"), {QStringLiteral("1000"), kHeader, carrierLine(QStringLiteral("B")),
                                               carrierLine(QStringLiteral("Keep"))},
             10);
    dropFile(QStringLiteral("CARRIERS1.CSV"), {QStringLiteral("1000"), kHeader, carrierLine(QStringLiteral("A")),
                                               carrierLine(QStringLiteral("Keep"))},
             20);
    // The first line is the format version, 999 where 1000 is wanted; C must never reach the
    // table.
    dropFile(QStringLiteral("carriers3.csv"), {QStringLiteral("999"), kHeader, carrierLine(QStringLiteral("C"))}, 5);
    // Cut short: the second row ends before its last field.
    dropFile(QStringLiteral("carriers4.csv"),
             {QStringLiteral("1000"), kHeader, carrierLine(QStringLiteral("D")), QStringLiteral("\"E\",\"555\"")}, 4);
    // A number the database would refuse fails its row; the rows before stay.
    dropFile(QStringLiteral("carriers5.csv"), {QStringLiteral("1000"), kHeader, carrierLine(QStringLiteral("F")),
                                               carrierLine(QStringLiteral("G"), QStringLiteral("abc"))},
             3);
    // A header without rows lacks every carrier, so under type 3 reading it could empty the table
    // of carriers that nothing names.
    const QString open = dropFile(QStringLiteral("carriers6.csv"), {QStringLiteral("1000"), kHeader}, 2);
    QFile::setPermissions(open, QFile::permissions(open) | QFile::WriteOther);
    // The link points to the writable file under a name the import would pick. The assertion
    // matters because a link that was never made would also be absent from the log.
    ASSERT_EQ(::symlink(qPrintable(open), qPrintable(importDir + QStringLiteral("carriers8.csv"))), 0);
    runPass();

    const QString text = lines.join('\n');
    // The capitals in the name and ending show that files are found whatever their letter case.
    const qsizetype first = text.indexOf(QStringLiteral("Importing Carriers file: ") + importDir + "CARRIERS1.CSV");
    const qsizetype second = text.indexOf(QStringLiteral("Importing Carriers file: ") + importDir + "carriers2.csv");
    // indexOf gives -1 for a missing text, which would pass as smaller than the second position;
    // this check has to come first. A missing second line fails the comparison by itself.
    ASSERT_GE(first, 0) << text.toStdString();
    EXPECT_LT(first, second);
    EXPECT_TRUE(logged(QStringLiteral("No records imported. Invalid input file version or format: ") + importDir +
                       "carriers3.csv"));
    EXPECT_TRUE(QFileInfo::exists(importDir + QStringLiteral("bad/carriers3.csv")));
    EXPECT_TRUE(logged(QStringLiteral("Error: 13  Type mismatch - in procedure SyncImport")));
    // Exactly two, for carriers4 and carriers5. Their missing carriers are not removed, because a
    // file read only in part cannot tell what it lacks.
    EXPECT_EQ(text.count(QStringLiteral("Errors encountered during import - deletion routine skipped")), 2);
    EXPECT_TRUE(logged(QStringLiteral("Import file is writable by its group or others - skipped: ") + open));
    EXPECT_TRUE(QFileInfo::exists(open));
    // The link is passed over without a line, unlike the writable file, which is named in the log.
    EXPECT_FALSE(text.contains(QStringLiteral("carriers8.csv")));
    // Each good file removed those it lacked; the failing ones removed nothing.
    QStringList left;
    auto rs = db->OpenRecordset(QStringLiteral("SELECT \"carrier\" FROM \"carriers\" ORDER BY \"carrier\""));
    for (; !rs->Eof(); rs->MoveNext())
        left << rs->Fields(0).toText();
    // A is gone because carriers2 lacked it; B outlives the two later files because both failed
    // before their removal step.
    EXPECT_EQ(left, QStringList({"B", "D", "F", "Keep"}));
    // The files that failed part way are kept aside, never read again.
    EXPECT_EQ(QDir(importDir + QStringLiteral("bad")).entryList(QDir::Files),
              QStringList({"carriers3.csv", "carriers4.csv", "carriers5.csv"}));
    EXPECT_TRUE(logged(QStringLiteral("Import file set aside in: ") + importDir + QStringLiteral("bad/carriers5.csv")));
    // Hidden entries are listed too, so a leftover under a dotted name would show. The link is
    // listed because its target is a regular file.
    EXPECT_EQ(QDir(importDir).entryList(QDir::Files | QDir::Hidden), QStringList({"carriers6.csv", "carriers8.csv"}));
}

// A number its column cannot hold fails its row as the engine's refusal
// would, on SQLite too, which would keep it as a real.
TEST_P(SyncCarriers, ANumberItsColumnCannotHoldFailsItsRow)
{
    importing("carriers", 2);
    dropFile(QStringLiteral("carriers1.csv"),
             {QStringLiteral("1000"), kHeader, carrierLine(QStringLiteral("H"), QStringLiteral("2147483647")),
              carrierLine(QStringLiteral("I"), QStringLiteral("1e300"))},
             60);
    // One below the smallest signed 32-bit number, -2147483648, so the lower bound is tried as
    // closely as the upper.
    dropFile(QStringLiteral("carriers2.csv"),
             {QStringLiteral("1000"), kHeader, carrierLine(QStringLiteral("J"), QStringLiteral("-2147483649"))}, 50);
    runPass();
    EXPECT_EQ(lines.count(QStringLiteral("Error: 6  Overflow - in procedure SyncImport")), 2) << lines.join('\n').toStdString();
    QStringList left;
    for (auto rs = db->OpenRecordset(QStringLiteral("SELECT \"carrier\" FROM \"carriers\" ORDER BY \"carrier\""));
         !rs->Eof(); rs->MoveNext())
        left << rs->Fields(0).toText();
    EXPECT_EQ(left, QStringList{QStringLiteral("H")});
}

TEST_P(SyncCarriers, AnImportFolderItsGroupOrOthersMayWriteIsNotRead)
{
    // A file that would import well, so that an empty table can only come from the refusal of the
    // folder.
    dropFile(QStringLiteral("carriers1.csv"), {QStringLiteral("1000"), kHeader, carrierLine(QStringLiteral("A"))});
    importing("carriers", 2);
    // Taken before the loop, so each round opens one write bit and does not keep the bit of the
    // round before.
    const QFileDevice::Permissions own = QFile::permissions(importDir);
    for (const QFileDevice::Permission open : {QFile::WriteGroup, QFile::WriteOther}) {
        lines.clear();
        QFile::setPermissions(importDir, own | open);
        runPass();
        // Compares the whole log: the refusal is its only line, and no file is named.
        EXPECT_EQ(lines, QStringList({"Import folder is writable by its group or others - import skipped"}));
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM \"carriers\"")), 0);
    }
    exec(QStringLiteral("UPDATE \"settings\" SET \"import_folder\" = '/nonexistent/folder/'"));
    lines.clear();
    runPass();
    EXPECT_EQ(lines, QStringList({"Can't find import folder"}));
}

// A folder on the way that its group or others may write could hold a
// folder of their own in the import folder's place, its files theirs and
// passing the owner test: the way is refused, by the line of the folders the
// system writes into, and nothing is read. A way nobody else may write, and
// a sticky one (the home under /tmp), are read as before.
TEST_P(SyncCarriers, AnImportFolderReachedThroughAFolderOthersMayWriteIsNotRead)
{
    const QString way = path(QStringLiteral("way/"));
    importDir = way + QStringLiteral("import/");
    FixtureModes::Folder(importDir);
    // The import folder itself is its owner's alone; only the folder above it changes in the loop,
    // so a refusal can come from nowhere else.
    QFile::setPermissions(importDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The pass takes its folder from the settings, so changing the importDir member alone would
    // leave it reading the old one.
    execv(QStringLiteral("UPDATE \"settings\" SET \"import_folder\" = ?"), {importDir});
    importing("carriers", 2);
    const QFileDevice::Permissions own = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    for (const QFileDevice::Permission open : {QFile::WriteGroup, QFile::WriteOther}) {
        dropFile(QStringLiteral("carriers1.csv"), {QStringLiteral("1000"), kHeader, carrierLine(QStringLiteral("A"))}, 60);
        lines.clear();
        // Others may still pass through the folder; just one write bit is added each round, and
        // the line expected below names whose it is.
        QFile::setPermissions(way, own | QFile::ExeGroup | QFile::ExeOther | open);
        runPass();
        const QString what = open == QFile::WriteGroup ? QStringLiteral("its group may write") : QStringLiteral("others may write");
        EXPECT_EQ(lines, QStringList({QStringLiteral("Folder is reached through a folder ") + what + QStringLiteral(": ") + way +
                                      QStringLiteral(" - not used: ") + importDir}));
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM \"carriers\"")), 0);
        // A refused way leaves the file where it was, neither removed nor set aside.
        EXPECT_TRUE(QFile::exists(importDir + QStringLiteral("carriers1.csv")));
    }
    // With the write bit gone the same file is read and A arrives, which shows that the bit alone
    // caused the refusals above.
    QFile::setPermissions(way, own);
    lines.clear();
    runPass();
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM \"carriers\"")), 1) << lines.join('\n').toStdString();
}

// TEST_P only defines the cases; they need parameters to run with, here the database engines.
ZL_DB_ENGINES(SyncCarriers);

}  // namespace
