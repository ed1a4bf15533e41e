// The ad-hoc map, on-call, watched-files and lookups files on both engines,
// as one table of cases: each table's rows go out and come back into an
// emptied table; a second import under skip adds and counts nothing; keys
// differing only in letter case are the stored rows; rows whose recipient
// or member is unknown are passed over.
#include "ExchangeFixture.h"

#include "admin/exchange/SmallFiles.h"

using namespace zladmin;

namespace {

struct Kind {
    const char* name;
    void (*exportIt)(QString&);
    void (*importIt)(QString&);
    const char* file;
    QStringList fixture;   // INSERT statements
    const char* select;    // the travelling columns, ordered
    QList<QStringList> expected;  // after the round trip
    const char* phrase;    // of the summary
    QByteArray extraRow;   // a row differing only in case, or unknown
};

class SmallFiles : public ExchangeFixture {};

TEST_P(SmallFiles, RoundTripSkipAndCaseBlindKeys)
{
    rawExec("INSERT INTO users (\"user\", \"group\") VALUES ('bob', FALSE), ('night', TRUE)");
    const QList<Kind> kinds = {
        {"ad-hoc map", export_ahm, import_ahm, "adhocmap.csv",
         {"INSERT INTO ahm (first_id, last_id, recipient) VALUES ('A100', 'A199', 'Bob')",
          "INSERT INTO ahm (first_id, last_id, recipient) VALUES ('B/1', 'B,9', 'nobody')"},
         "SELECT first_id, last_id, recipient FROM ahm ORDER BY first_id",
         {{"A100", "A199", "bob"}},
         " Ad-Hoc Map records imported",
         "\"a100\",\"A199\",\"BOB\"\r\n\"C1\",\"C2\",\"stranger\"\r\n"},
        {"on-call", export_oncall, import_oncall, "oncall.csv",
         {"INSERT INTO oncalltable (\"group\", \"user\", start_day, start_time, stop_day, stop_time) VALUES "
          "('Night', 'Bob', 2, '1899-12-30 08:00:00', 6, '1899-12-30 17:30:00')"},
         "SELECT \"group\", \"user\", start_day, start_time, stop_day, stop_time FROM oncalltable",
         {{"night", "bob", "2", "<t1>", "6", "<t2>"}},
         " On Call Schedule records imported",
         "\"NIGHT\",\"BOB\",2,\"8:00:00 AM\",6,\"5:30:00 PM\"\r\n\"night\",\"stranger\",1,\"08:00:00\",1,\"09:00:00\"\r\n"},
        {"watched files", export_asciitable, import_asciitable, "advascii.csv",
         {"INSERT INTO asciitable (\"user\", frm, fname, fpath, file_type) VALUES ('Bob', 'Ops', 'alarm.txt', "
          "'C:\\2024\\logs\\', 2)"},
         "SELECT \"user\", frm, fname, fpath, file_type FROM asciitable",
         {{"bob", "Ops", "alarm.txt", "C:\\2024\\logs\\", "2"}},
         " Advanced Ascii Polling records imported",
         "\"bob\",\"Ops\",\"ALARM.TXT\",\"c:\\0922024\\092logs\\092\",3\r\n"},
        {"lookups", export_lookup, import_lookup, "lookups.csv",
         {"INSERT INTO lookup (module, data_in, data_out) VALUES (2, 'Fire\\013', NULL)",
          "INSERT INTO lookup (module, data_in, data_out) VALUES (2, 'smoke ', 'S')"},
         "SELECT module, data_in, data_out FROM lookup ORDER BY data_in",
         {{"2", "Fire\\013", ""}, {"2", "smoke ", "S"}},
         " Lookup Table records imported",
         "9,2,\"FIRE\\092013\",\"other\"\r\n"},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        for (const QString& s : k.fixture)
            rawExec(s);
        QString f = folder();
        export_ahm(f);  // every kind writes into one folder
        k.exportIt(f);
        const QByteArray exported = readFile(file(k.file));
        ASSERT_TRUE(exported.startsWith("1000\r\n"));
        const QString table = QString(k.select).section(" FROM ", 1).section(' ', 0, 0);
        rawExec("DELETE FROM " + table);
        mdlZLAdmin::ImportOption = 1;
        ExchangeSummary.clear();
        k.importIt(f);
        QList<QStringList> got = rows(k.select);
        QList<QStringList> expected = k.expected;
        for (QStringList& r : expected)
            for (QString& v : r) {
                if (v == "<t1>")
                    v = rawValue("SELECT start_time FROM oncalltable");
                if (v == "<t2>")
                    v = rawValue("SELECT stop_time FROM oncalltable");
            }
        EXPECT_EQ(got, expected);
        EXPECT_EQ(ExchangeSummary, QString::number(expected.size()) + k.phrase + "\r\n");
        if (QString(k.name) == "on-call") {
            EXPECT_TRUE(rawValue("SELECT start_time FROM oncalltable").contains("08:00:00"));
        }

        // The same rows in other letters are the stored rows: skip counts
        // and adds nothing, and rows of unknown people are passed over.
        writeFile(file(k.file), exported.left(exported.indexOf("\r\n", 6) + 2) + k.extraRow);
        mdlZLAdmin::ImportOption = 2;
        ExchangeSummary.clear();
        k.importIt(f);
        EXPECT_EQ(ExchangeSummary, "0" + QString(k.phrase) + "\r\n");
        EXPECT_EQ(rows(k.select), got);
    }
    EXPECT_TRUE(prompt->boxes.isEmpty());
}

// A day or a file type its column cannot hold refuses the file instead of
// going in as a wrapped number.
TEST_P(SmallFiles, AWholeNumberItsColumnCannotHoldRefusesTheFile)
{
    rawExec("INSERT INTO users (\"user\", \"group\") VALUES ('bob', FALSE), ('night', TRUE)");
    writeFile(file("oncall.csv"), "1000\r\n\"group\",\"user\",\"start_day\",\"start_time\",\"stop_day\",\"stop_time\"\r\n"
                                  "\"night\",\"bob\",1e300,\"08:00:00\",6,\"17:30:00\"\r\n");
    prompt->answer("Errors Importing On Call Schedules", ZlAnswer::OK);
    mdlZLAdmin::ImportOption = 1;
    QString f = folder();
    import_oncall(f);
    ASSERT_EQ(prompt->boxes.size(), 1);
    EXPECT_TRUE(prompt->boxes[0].text.endsWith("\r\nOverflow")) << prompt->boxes[0].text.toStdString();
    EXPECT_EQ(rows("SELECT COUNT(*) FROM oncalltable"), (QList<QStringList>{{"0"}}));
}

}  // namespace

ZL_DB_ENGINES(SmallFiles);
