// The settings file on both engines: 145 columns in their order and forms,
// the round trip with the recipient names lower-cased and the trimmed
// group trimmed, a typed escape text kept as typed, overwrite whatever the
// options, and the boxes of a missing file and of a missing settings row.
#include "ExchangeFixture.h"

#include "admin/exchange/SettingsFile.h"

using namespace zladmin;

namespace {

class SettingsFile : public ExchangeFixture {};

TEST_P(SettingsFile, ColumnsRoundTripAndTreatments)
{
    const exchange::ColumnTable& cols = SettingsColumns();
    ASSERT_EQ(cols.Size(), 145);
    EXPECT_EQ(cols.At(0).header, "retries");
    EXPECT_EQ(cols.At(24).header, "Domain");
    EXPECT_EQ(cols.At(37).header, "ArchiveLogs");
    EXPECT_EQ(cols.At(74).header, "dazazuzaz_message_lookup");
    EXPECT_EQ(cols.At(75).header, "rizedavi_single_wildcard");
    EXPECT_EQ(cols.At(144).header, "admin_backup");
    // Every column is one of the table's.
    for (int i = 0; i < cols.Size(); ++i)
        EXPECT_NE(rawValue(QString("SELECT COUNT(\"%1\") FROM settings").arg(cols.At(i).column.toLower())), "")
            << cols.At(i).column.toStdString();

    rawExec("UPDATE settings SET rizedavi_eor = ' \\013\\010', rizedavi_recipient_name = 'Bob', "
            "rizedavi_from_name = ' Ann ', postmaster = ' pm@example.com ', zovera_path = 'C:\\2024\\web\\', "
            "sched_poll = 4321, admin_security = TRUE");
    QString f = folder();
    export_settings(f);
    EXPECT_EQ(ExchangeSummary, "1 Settings record exported\r\n");
    const QByteArray bytes = readFile(file("settings.csv"));
    const QList<QByteArray> lines = bytes.split('\n');
    ASSERT_EQ(lines.size(), 4);  // three lines and the end
    EXPECT_EQ(lines[0], "1000\r");
    EXPECT_TRUE(lines[1].startsWith("\"retries\",\"retry_interval\",\"dialer_threshold\",\"log_to_disk\""));
    EXPECT_EQ(lines[1].count(',') + 1, 145);
    EXPECT_TRUE(bytes.contains(",\" \\092013\\092010\","));
    EXPECT_TRUE(bytes.contains(",\"bob\","));
    const QJsonArray peer = ExchangePeer::read(file("settings.csv"), 145)["rows"].toArray();
    ASSERT_EQ(peer.size(), 2);
    EXPECT_EQ(peer[1].toArray()[13].toString(), "C:\\2024\\web\\");

    rawExec("UPDATE settings SET rizedavi_eor = 'x', rizedavi_recipient_name = 'x', sched_poll = 1, "
            "admin_security = FALSE, zovera_path = ''");
    // Skip chosen for the set: the settings row is overwritten all the same.
    mdlZLAdmin::ImportOption = 2;
    ExchangeSummary.clear();
    import_settings(f);
    EXPECT_EQ(ExchangeSummary, "1 Settings records imported\r\n");
    EXPECT_EQ(rows("SELECT rizedavi_eor, rizedavi_recipient_name, rizedavi_from_name, postmaster, zovera_path, "
                   "sched_poll, admin_security FROM settings"),
              (QList<QStringList>{{" \\013\\010", "bob", "Ann", "pm@example.com", "C:\\2024\\web\\", "4321", "1"}}));

    // Letters in a number column store 0; a header line anywhere is skipped.
    QByteArray row = lines[2].chopped(1);
    ASSERT_EQ(row.count(",4321,"), 1);
    row.replace(",4321,", ",\"abc\",");  // sched_poll
    // A row is the next 145 fields: the second header line is whole.
    QByteArray header2 = lines[1];
    header2.replace("\"retries\"", "\" Retries \"");
    writeFile(file("settings.csv"), "1000\r\n" + lines[1] + "\n" + header2 + "\n" + row + "\r\n" +
                                        QByteArray("\"a\",\"b\"\r\n"));
    // The last two fields cut the next row short: the errors box follows.
    prompt->answer("Errors Importing Settings", ZlAnswer::OK);
    import_settings(f);
    EXPECT_EQ(rawValue("SELECT sched_poll FROM settings"), "0");
    ASSERT_EQ(prompt->boxes.size(), 1);
    EXPECT_EQ(prompt->boxes[0].text, "Errors encountered during import");
    EXPECT_TRUE(prompt->drained());
}

TEST_P(SettingsFile, MissingFileAndMissingRow)
{
    QString f = folder();
    // No file: the version box names the path, then the errors box.
    prompt->answer("Import Failed", ZlAnswer::OK).answer("Errors Importing Settings", ZlAnswer::OK);
    import_settings(f);
    ASSERT_EQ(prompt->boxes.size(), 2);
    EXPECT_EQ(prompt->boxes[0].text, "No records imported. Invalid input file version or format: " + file("settings.csv"));
    EXPECT_TRUE(ExchangeSummary.isEmpty());
    EXPECT_TRUE(auditRows().contains("Settings Table|Imported|"));

    rawExec("DELETE FROM settings");
    prompt->answer("Export Failed", ZlAnswer::OK);
    export_settings(f);
    EXPECT_EQ(prompt->boxes.last().text, "Unable to export settings: the database has no settings row");
    EXPECT_FALSE(QFile::exists(file("settings.csv")));
    EXPECT_TRUE(ExchangeSummary.isEmpty());
    EXPECT_TRUE(prompt->drained());
}

}  // namespace

ZL_DB_ENGINES(SettingsFile);
