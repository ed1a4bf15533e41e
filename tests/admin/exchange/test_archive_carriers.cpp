// The archive carriers import on both engines: every carriers file of the
// folder oldest first, the newest values winning and the key's case taken
// from the file, a file of another version named in a box and set aside
// as ".bad", the others deleted, a row with no number (or one its column
// cannot hold) passed over, and no audit row; a folder without such files
// touches nothing.
#include "ExchangeFixture.h"

#include "admin/exchange/ImportArchivedCarriers.h"

#include <unistd.h>
#include <utime.h>

using namespace zladmin;

namespace {

QByteArray carrierLine(const char* key, const char* phone, const char* maxchars = "160")
{
    return QByteArray("\"") + key + "\",\"" + phone + "\",\"\"," + maxchars +
           ",\"\",\"\",\"\",#FALSE#,\"tap\",0,\"\",0,#TRUE#,\"\",100\r\n";
}

const QByteArray kHeader =
    "\"carrier\",\"phone_number\",\"modem_settings\",\"maxchars\",\"init_string\",\"username\",\"password\",\"pulse\","
    "\"dial_type\",\"message_limit\",\"failover\",\"max_pin_length\",\"relay_mail\",\"relay_server\",\"priority\"\r\n";

class ArchiveCarriers : public ExchangeFixture {
protected:
    void put(const char* name, const QByteArray& body, qint64 age)
    {
        const QString f = file(name);
        writeFile(f, body);
        const time_t t = time(nullptr) - age;
        struct utimbuf times {t, t};
        utime(QFile::encodeName(f).constData(), &times);
    }
};

TEST_P(ArchiveCarriers, NewestWinsAndFilesAreTakenAway)
{
    rawExec("INSERT INTO carriers (carrier, phone_number) VALUES ('north', 'stored')");
    // Names sort against their age: the ages decide.
    put("carriers-a.csv", "1000\r\n" + kHeader + carrierLine("NORTH", "newest") + carrierLine("East", "e3"), 100);
    put("Carriers-b.csv", "1000\r\n" + kHeader + carrierLine("North", "middle") + carrierLine("West", "w", "x1"), 200);
    put("carriers-c.csv", "1000\r\n" + kHeader + carrierLine("north", "oldest") + carrierLine("East", "e1"), 300);
    put("carriers-d.csv", "999\r\n" + kHeader + carrierLine("South", "s"), 400);
    // A file set aside at an earlier start stays as it is.
    writeFile(file("carriers-d.csv.bad"), "earlier");
    prompt->answer("Import Failed", ZlAnswer::OK);
    const QStringList auditBefore = auditRows();
    QString f = folder() + "/";
    ImportArchivedCarriers(f);

    ASSERT_EQ(prompt->boxes.size(), 1);
    EXPECT_EQ(prompt->boxes[0].text,
              "No records imported. Invalid input file version or format: " + folder() + "/carriers-d.csv");
    EXPECT_EQ(rows("SELECT carrier, phone_number, maxchars, relay_mail FROM carriers ORDER BY carrier"),
              (QList<QStringList>{{"East", "e3", "160", "1"}, {"NORTH", "newest", "160", "1"}}));
    // The row whose number is no number was passed over; West never came.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), (QStringList{"carriers-d.csv.bad", "carriers-d.csv.bad.1"}));
    EXPECT_EQ(readFile(file("carriers-d.csv.bad")), QByteArray("earlier"));
    EXPECT_EQ(auditRows(), auditBefore);
    // The refused file, the oldest, still counts as file 1.
    ASSERT_FALSE(shell.waits.isEmpty());
    EXPECT_EQ(shell.waits.last(), "Importing Carriers (file/carrier): 4/2");

    // Nothing left to read: no wait window, no change.
    shell.waits.clear();
    shell.hides = 0;
    ImportArchivedCarriers(f);
    EXPECT_TRUE(shell.waits.isEmpty());
    EXPECT_EQ(shell.hides, 0);
    EXPECT_TRUE(prompt->drained());
}

// A number its column cannot hold is no number either: the engines would
// refuse it, or SQLite keep it as a real in a whole-number column.
TEST_P(ArchiveCarriers, ANumberOutsideItsColumnPassesTheRowOver)
{
    const struct {
        const char* key;
        const char* maxchars;
        bool taken;
    } cases[] = {{"top", "2147483647", true}, {"bottom", "-2147483648", true},
                 {"huge", "1e300", false},   {"tiny", "-1.0e+300", false},   {"above", "2147483648", false},
                 {"below", "-2147483649", false}, {"inf", "inf", false},      {"nan", "nan", false}};
    QByteArray body = "1000\r\n" + kHeader;
    for (const auto& c : cases)
        body += carrierLine(c.key, "p", c.maxchars);
    put("carriers-1.csv", body, 100);
    QString f = folder() + "/";
    ImportArchivedCarriers(f);
    QStringList taken;
    for (const auto& c : cases)
        if (c.taken)
            taken << c.key;
    taken.sort();
    QStringList stored;
    for (const QStringList& r : rows("SELECT carrier FROM carriers ORDER BY carrier"))
        stored << r[0];
    EXPECT_EQ(stored, taken);
    EXPECT_EQ(rows("SELECT maxchars FROM carriers WHERE carrier = 'top'"), (QList<QStringList>{{"2147483647"}}));
    EXPECT_TRUE(prompt->drained());
}

TEST_P(ArchiveCarriers, OnlyWholeRegularFilesAreReadAndACutOneIsKept)
{
    // A link to a carriers file elsewhere, a file cut inside its second row,
    // and one still growing while the import waits for its second look.
    const QString elsewhere = path(QStringLiteral("elsewhere.csv"));
    writeFile(elsewhere, "1000\r\n" + kHeader + carrierLine("Linked", "l"));
    ASSERT_EQ(::symlink(qPrintable(elsewhere), qPrintable(file("carriers-link.csv"))), 0);
    put("carriers-cut.csv", "1000\r\n" + kHeader + carrierLine("Cut", "c") + "\"Cut2\",\"555\"", 50);
    writeFile(file("carriers-growing.csv"), "1000\r\n" + kHeader);
    duringArchiveWait = [this] { writeFile(file("carriers-growing.csv"), "1000\r\n" + kHeader + carrierLine("Grown", "g")); };
    prompt->answer("Import Failed", ZlAnswer::OK);
    QString f = folder() + "/";
    ImportArchivedCarriers(f);

    ASSERT_EQ(prompt->boxes.size(), 1);
    EXPECT_EQ(prompt->boxes[0].text,
              "No records imported. Input file could not be read to its end: " + folder() + "/carriers-cut.csv");
    EXPECT_EQ(rows("SELECT carrier FROM carriers WHERE carrier IN ('Linked', 'Cut', 'Grown')"), QList<QStringList>{});
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"carriers-cut.csv.bad", "carriers-growing.csv", "carriers-link.csv"}));
    EXPECT_TRUE(QFileInfo::exists(elsewhere));

    // Still at the next start, the grown file is read.
    duringArchiveWait = nullptr;
    ImportArchivedCarriers(f);
    EXPECT_EQ(rows("SELECT carrier, phone_number FROM carriers WHERE carrier = 'Grown'"),
              (QList<QStringList>{{"Grown", "g"}}));
    EXPECT_TRUE(prompt->drained());
}

}  // namespace

ZL_DB_ENGINES(ArchiveCarriers);
