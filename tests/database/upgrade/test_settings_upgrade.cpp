// The settings upgrade from release 9 to 10 on both engines, run as the
// upgrade runs it (in the transaction, then what follows the commit): the run
// switches, registry values into the global and carrier templates with the
// carriers' other lines kept, a value that is no number left in the
// registry, the protocol key families renamed and moved, %Pin% renamed in
// rows and files (never a mere "pin"), and the report's bytes.
#include "admin/shell/AdminFixture.h"

#include "database/conversion/ConversionKit.h"
#include "database/upgrade/UpdateSettings90to100.h"
#include "database/upgrade/UpgradeSteps.h"
#include "shared/db/mdlDatabaseTemplates.h"
#include "shared/registry/Registry.h"
#include "support/Plantings.h"

#include <sys/stat.h>

namespace {

using namespace mdlZLRegistry;

// Each test plants rows, registry values and files, calls run(), then reads the outcome back
// through the small helpers below. The planting, the upgrade and the reading share one database
// handle.
class SettingsUpgrade : public AdminFixture {
protected:
    void SetUp() override
    {
        AdminFixture::SetUp();
        installRegistry();
        createDatabase();
        // The tests write their template files to progDir() and look for the report in dbDir(), so
        // the context the upgrade works from has to name the same two folders.
        ctx().DB_Dir = dbDir();
        ctx().Prog_Dir = progDir();
        db = std::make_unique<DBObject>();
        db->OpenDb(1, false);
    }
    void TearDown() override
    {
        // The handle goes before the base fixture takes down what it set up.
        db.reset();
        AdminFixture::TearDown();
    }
    void run()
    {
        // The list is shared by the whole process. If an earlier action threw, the clear at the
        // end of that run was skipped, so this one keeps its leftovers from running here.
        mdlZLAdmin::AfterCommitActions().clear();
        db->BeginHeld(600);
        mdlZLAdmin::UpdateSettings90to100(*db);
        db->CommitHeld();
        // Work a step puts off until the commit happens in this loop; without it the checks would
        // see only what was done inside the transaction.
        for (const auto& action : mdlZLAdmin::AfterCommitActions())
            action();
        mdlZLAdmin::AfterCommitActions().clear();
    }
    void carrier(const char* key, const char* dialType)
    {
        db->Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\") VALUES (?, ?)"), -1,
                    {QLatin1String(key), QLatin1String(dialType)});
    }
    // Omitted parts are passed as null strings, which row() shows as empty text.
    void save(int type, const char* name, const QString& settings, const QString& subject = {}, const QString& body = {})
    {
        mdlDatabase::SaveTemplate(type, QLatin1String(name), settings, subject, body, *db);
    }
    QString row(int type, const char* name)
    {
        auto rs = db->OpenRecordset(
            QStringLiteral("SELECT \"settings\", \"subject\", \"body\" FROM \"templates\" WHERE \"type\" = ? AND \"name\" = ?"),
            8, true, true, -1, {type, QLatin1String(name)});
        return rs->Eof() ? QStringLiteral("<none>")
                         : rs->Fields(0).toText() + QLatin1Char('|') + rs->Fields(1).toText() + QLatin1Char('|') +
                               rs->Fields(2).toText();
    }
    // An empty result means there is no such row.
    QString recordId(int type, const char* name)
    {
        auto rs = db->OpenRecordset(QStringLiteral("SELECT \"record_id\" FROM \"templates\" WHERE \"type\" = ? AND \"name\" = ?"),
                                    8, true, true, -1, {type, QLatin1String(name)});
        return rs->Eof() ? QString() : rs->Fields(0).toText();
    }
    void reg(const char* name, const char* value, const QString& key = ProductKey)
    {
        setRegistry(key, QLatin1String(name), QLatin1String(value));
    }
    bool inRegistry(const char* name, const QString& key = ProductKey)
    {
        // ValueExists answers with the text "True" and not with a bool, hence the comparison.
        return ValueExists(key, QLatin1String(name), HKEY_LOCAL_MACHINE) == QLatin1String("True");
    }
    QString report() { return QString::fromUtf8(readFile(dbDir() + QStringLiteral("SettingsUpgradeReport.txt"))); }

    std::unique_ptr<DBObject> db;
};

// One old switch is planted, yet all sixteen new names must exist afterwards: number 3 with
// "True", the others present but empty. Presence is checked apart from the value, because a null
// and an empty QString compare equal and an absent value could pass as an empty one.
TEST_P(SettingsUpgrade, RunSwitchesMoveToTheirConnectorNames)
{
    reg("Dialer3_Run", "True", ServicesKey);
    // A stray old value under the product key; the loop expects it gone along with its fifteen
    // possible neighbours.
    reg("ZLDial7", "x");
    run();
    for (int n = 1; n <= 16; ++n) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(inRegistry(qPrintable(QStringLiteral("Connector%1_Run").arg(n)), ServicesKey));
        EXPECT_EQ(QueryValueLM(ServicesKey, QStringLiteral("Connector%1_Run").arg(n)),
                  n == 3 ? QStringLiteral("True") : QString());
        EXPECT_FALSE(inRegistry(qPrintable(QStringLiteral("Dialer%1_Run").arg(n)), ServicesKey));
        EXPECT_FALSE(inRegistry(qPrintable(QStringLiteral("ZLDial%1").arg(n))));
    }
    // Nothing the report lists changed: no report.
    EXPECT_FALSE(QFile::exists(dbDir() + QStringLiteral("SettingsUpgradeReport.txt")));
}

TEST_P(SettingsUpgrade, RegistryValuesReachTheTemplatesAndTheReportSaysSo)
{
    // The dial type decides who receives the delays: the gsm and gip carriers gain lines, while
    // "mail", an eml carrier, must end with its settings still empty.
    carrier("pagerA", "gsm");
    carrier("pagerB", "gip");
    carrier("pagerC", "gsm");
    carrier("mail", "eml");
    // MadeUpKey is a line the upgrade has no rule for. It must survive, and the moved values must
    // be added after the existing lines.
    save(30, "pagerA", QStringLiteral("MadeUpKey = kept\r\nPauseTime = 4\r\n"), QStringLiteral("S"), QStringLiteral("B"));
    // This carrier already has its own InterMessageDelay, so its 5 must win over the registry's
    // 800, and the report must have no line for that move.
    save(30, "pagerC", QStringLiteral("InterMessageDelay = 5\r\n"));
    const QString pagerC = recordId(30, "pagerC");
    save(30, "mail", QString(), QString(), QStringLiteral("To %PIN% now"));
    save(20, "5", QString(), QStringLiteral("%pin%"));
    // Neither "spin" nor a bare "pin" is the macro; the percent signs are what make it one.
    save(40, "pinned", QString(), QString(), QStringLiteral("spin the pin"));
    // The key is in lower case to show that old names are matched whatever their case and written
    // back in the new spelling.
    save(40, "Pager1", QStringLiteral("tapintercommanddelay = 300\r\n"));
    // The same text "12abc" is used twice with different results. Here, in a template, its leading
    // number is taken and the carriers receive 12; as the registry's TCP_Pause_Time it is refused
    // and stays where it was.
    save(0, "global", QStringLiteral("GsmInterCommandDelay = 12abc\r\nInternetDomain = example.com\r\n"),
         QStringLiteral("%Pin%"), QStringLiteral("x %Pin%"));
    reg("GSM_Message_Delay", "800");
    reg("TCP_Pause_Time", "12abc");
    reg("SnppMessOnly", "TRUE");
    // A file without the macro must keep its exact bytes. The rewritten one gains a closing line
    // break, so an added "\r\n" here would show a needless rewrite.
    writeFile(progDir() + QStringLiteral("success.mtp"), "no macro");
    writeFile(progDir() + QStringLiteral("failure.mtp"), "for %pin%");
    // An earlier report must be replaced and not added to; the full comparison at the end would
    // show the word "old".
    writeFile(dbDir() + QStringLiteral("SettingsUpgradeReport.txt"), "old");
    run();

    EXPECT_EQ(row(30, "pagerA").toStdString(), "MadeUpKey = kept\r\nPauseTime = 4\r\nInterMessageDelay = 800\r\n"
                                               "InterCommandDelay = 12\r\n|S|B");
    EXPECT_EQ(row(30, "pagerB").toStdString(), "InterMessageDelay = 800\r\nInterCommandDelay = 12\r\n||");
    EXPECT_EQ(recordId(30, "pagerC").isEmpty(), false);
    // The two settings are settled separately: keeping 5 for the one does not stop this carrier
    // from gaining the other.
    EXPECT_EQ(row(30, "pagerC").toStdString(), "InterMessageDelay = 5\r\nInterCommandDelay = 12\r\n||");
    EXPECT_EQ(row(30, "mail").toStdString(), "||To %RecipientId% now");
    EXPECT_EQ(row(20, "5").toStdString(), "|%RecipientId%|");
    EXPECT_EQ(row(40, "pinned").toStdString(), "||spin the pin");
    EXPECT_EQ(row(40, "Pager1").toStdString(), "InterCommandDelay = 300\r\n||");
    EXPECT_EQ(row(0, "global").toStdString(),
              "InternetDomain = example.com\r\nSNPPMessOnly = True\r\n|%RecipientId%|x %RecipientId%");
    EXPECT_FALSE(inRegistry("GSM_Message_Delay"));
    EXPECT_FALSE(inRegistry("SnppMessOnly"));
    EXPECT_EQ(QueryValueLM(ProductKey, QStringLiteral("TCP_Pause_Time")), QStringLiteral("12abc"));
    EXPECT_EQ(readFile(progDir() + QStringLiteral("success.mtp")), "no macro");
    EXPECT_EQ(readFile(progDir() + QStringLiteral("failure.mtp")), "for %RecipientId%\r\n");

    // The order is part of the check: registry moves, renamed keys, macros in rows by connector,
    // carrier and global, then files. The global row holds the macro in both subject and body, so
    // its line is expected twice.
    const QString want =
        QStringLiteral("Upgrade Settings Change Report (v9.0 to v10.2)\r\n\r\n"
                       "SnppMessOnly registry setting moved to SnppMessOnly in the Global template\r\n"
                       "GSM_Message_Delay registry setting moved to InterMessageDelay in the pagerA Carrier template\r\n"
                       "GSM_Message_Delay registry setting moved to InterMessageDelay in the pagerB Carrier template\r\n"
                       "TCP_Pause_Time registry setting not moved: \"12abc\" is not a number\r\n") +
        QStringLiteral("GsmInterCommandDelay Global template setting moved to InterCommandDelay in the pagerA Carrier template\r\n"
                       "GsmInterCommandDelay Global template setting moved to InterCommandDelay in the pagerB Carrier template\r\n"
                       "GsmInterCommandDelay Global template setting moved to InterCommandDelay in the pagerC Carrier template\r\n"
                       "TapInterCommandDelay template renamed to InterCommandDelay in the Pager1 recipient template\r\n"
                       "%Pin% macro renamed to %RecipientId% in the Connector5 connector template\r\n"
                       "%Pin% macro renamed to %RecipientId% in the mail carrier template\r\n"
                       "%Pin% macro renamed to %RecipientId% in the Global template\r\n"
                       "%Pin% macro renamed to %RecipientId% in the Global template\r\n"
                       "%Pin% macro in failure.mtp renamed to %RecipientId%\r\n\r\n\r\n"
                       "(this log file can be reopened later from here: ") +
        dbDir() + QStringLiteral("SettingsUpgradeReport.txt)\r\n\r\n");
    EXPECT_EQ(report().toStdString(), want.toStdString());
}

// A template another account could have written is neither believed nor
// rewritten: the upgrade and the conversion pass each planting over with its
// line (a FIFO holds neither up); the service's own file is still upgraded
// and read.
TEST_P(SettingsUpgrade, PlantedTemplatesArePassedOver)
{
    const QString file = progDir() + QStringLiteral("failure.mtp");
    const QString aside = path(QStringLiteral("aside"));
    for (const PlantingCase& c : PlantingCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Plant(c.kind, file, "for %pin%", aside));
        struct stat before {};
        // lstat describes the directory entry itself and does not follow a link. The same inode
        // before and after shows that the entry was not replaced by a new file.
        ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &before), 0);
        run();
        struct stat after {};
        ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        // Reading a FIFO with no writer would block the test, so its content is not compared.
        if (c.kind != Planting::Fifo) {
            EXPECT_EQ(readFile(file), "for %pin%");
        }
        const QString line = QStringLiteral("File %1 - passed over: %2").arg(QLatin1String(c.why), file);
        EXPECT_TRUE(report().contains(line)) << report().toStdString();
        EXPECT_FALSE(report().contains(QStringLiteral("macro in failure.mtp")));
        EXPECT_EQ(mdlZLAdmin::conversion::ReadTemplateFile(QStringLiteral("failure.mtp")), QString());
    }
    // The same name and text as the planted cases, now as the service's own file. That it is read
    // and upgraded shows the earlier refusals were not caused by the content.
    ASSERT_TRUE(Sound(file, "for %pin%"));
    EXPECT_EQ(mdlZLAdmin::conversion::ReadTemplateFile(QStringLiteral("failure.mtp")), QStringLiteral("for %pin%"));
    run();
    EXPECT_EQ(readFile(file), "for %RecipientId%\r\n");
    EXPECT_TRUE(report().contains(QStringLiteral("%Pin% macro in failure.mtp renamed to %RecipientId%")));
}

// TEST_P bodies run only once the suite is given its parameters, here the database engines.
ZL_DB_ENGINES(SettingsUpgrade);

}  // namespace
