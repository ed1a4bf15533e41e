// The Database, Logs, Program and Help items and the backup offer: the
// database zip (a consistent SQLite copy while another program writes, the
// settings export on PostgreSQL), Purge All and the log zip by their lists,
// and the backup prompt by admin_backup, No_Admin_Backup_Prompt and a
// second activation. Archives are read back with Python's zipfile.
#include "admin/tree/ObjectTreeFixture.h"

#include "admin/actions/FileCommands.h"
#include "admin/tree/TreeRegistry.h"
#include "shared/db/mdlDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace zladmin;
struct BackupRow;

class FileCommands : public ObjectTreeFixture {
protected:
    void SetUp() override
    {
        ObjectTreeFixture::SetUp();
        if (HasFatalFailure())
            return;
        user(QStringLiteral("someone"), 'r');
    }
    void TearDown() override
    {
        tree::UnregisterFolderProcedure(QStringLiteral("export_all"));
        ObjectTreeFixture::TearDown();
    }
    void pick(const QString& menu, const QString& item)
    {
        prompt->menuPick(item);
        form->menus.Popup(menu, QPoint());
    }
    // The entries of a zip archive, sorted; a failure when it is no archive.
    static QStringList entries(const QString& archive)
    {
        QProcess p;
        p.start(QStringLiteral("python3"),
                {QStringLiteral("-c"), QStringLiteral("import sys, zipfile\nfor n in sorted(zipfile.ZipFile(sys.argv[1]).namelist()): print(n)"),
                 archive});
        p.waitForFinished(30000);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    static QByteArray extract(const QString& archive, const QString& entry)
    {
        QProcess p;
        p.start(QStringLiteral("python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import sys, zipfile\nsys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))"),
                 archive, entry});
        p.waitForFinished(30000);
        return p.readAllStandardOutput();
    }
    static int mode(const QString& file)
    {
        struct stat st;
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    }
    void backup(const BackupRow& r);
    // What is left in folder besides the archives: no working folder stays.
    static QStringList leftovers(const QString& folder, const QString& stem)
    {
        return QDir(folder).entryList({stem + QStringLiteral("*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    }
};

TEST_P(FileCommands, DatabaseZipHoldsAConsistentCopyOrTheExport)
{
    start();
    if (engine() == SqlEngine::Sqlite) {
        // Another program writes rows the whole time the copy is made.
        QProcess writer;
        writer.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sqlite3, sys, time\n"
                                     "c = sqlite3.connect(sys.argv[1], timeout=30)\n"
                                     "print('ready', flush=True)\n"
                                     "end = time.time() + 3\n"
                                     "while time.time() < end:\n"
                                     "    c.execute(\"INSERT INTO messages (user, message) VALUES ('someone', 'x')\")\n"
                                     "    c.commit()\n"),
                      dbDir() + QStringLiteral("zephlink.mdb")});
        ASSERT_TRUE(writer.waitForReadyRead(10000));
        pick(QStringLiteral("database_popup"), QStringLiteral("database_zip"));
        writer.waitForFinished(20000);
        const QString archive = dbDir() + QStringLiteral("zephlink.mdb.zip");
        ASSERT_EQ(entries(archive), QStringList{"zephlink.mdb"});
        EXPECT_EQ(mode(archive), 0640);
        QTemporaryDir out;
        const QString copy = out.filePath(QStringLiteral("copy.mdb"));
        writeFile(copy, extract(archive, QStringLiteral("zephlink.mdb")));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("copy"));
            db.setDatabaseName(copy);
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next());
            EXPECT_EQ(q.value(0).toString(), QStringLiteral("ok"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("copy"));
    } else {
        pick(QStringLiteral("database_popup"), QStringLiteral("database_zip"));
        const QString archive = dbDir() + QStringLiteral("zephlink.export.zip");
        EXPECT_FALSE(entries(archive).isEmpty());
        EXPECT_EQ(mode(archive), 0640);
    }
    // A leftover "ziptemp" of an older run is no one's working folder now.
    EXPECT_TRUE(leftovers(dbDir(), QStringLiteral("ziptemp")).isEmpty());
    EXPECT_EQ(prompt->opened.value(0), dbDir());
    prompt->boxes.clear();
}

TEST_P(FileCommands, PurgeAndLogZipTakeTheirListsFoundWithoutRegardToCase)
{
    start();
    const QString logs = ctx().Log_Dir;
    for (const char* f : {"Zephlink.log", "ZLConnector3.log", "smtpin.log", "zlgui.log", "other.txt"})
        writeFile(logs + QLatin1String(f), QByteArray(f));
    pick(QStringLiteral("logs_popup"), QStringLiteral("logs_zip"));
    const QString archive = logs + QStringLiteral("zllogs.zip");
    EXPECT_EQ(entries(archive), (QStringList{"ZLConnector3.log", "Zephlink.log", "smtpin.log"}));
    EXPECT_EQ(extract(archive, QStringLiteral("smtpin.log")), "smtpin.log");
    EXPECT_EQ(mode(archive), 0640);

    prompt->answer(QStringLiteral("Purge Logs"), ZlAnswer::No);
    pick(QStringLiteral("logs_popup"), QStringLiteral("logs_purge"));
    EXPECT_EQ(prompt->boxes.last().defaultButton, ZlAnswer::No);
    EXPECT_TRUE(QFileInfo::exists(logs + QStringLiteral("Zephlink.log")));
    prompt->answer(QStringLiteral("Purge Logs"), ZlAnswer::Yes);
    pick(QStringLiteral("logs_popup"), QStringLiteral("logs_purge"));
    QStringList left = QDir(logs).entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left, (QStringList{"other.txt", "smtpin.log", "zllogs.zip"}));
    EXPECT_EQ(prompt->boxes.last().text,
              QStringLiteral("This will purge the contents of ALL log files.  Do you want to proceed?"));

    pick(QStringLiteral("program_popup"), QStringLiteral("program_open_folder"));
    prompt->answer(QStringLiteral("ZL Admin"), ZlAnswer::OK);
    pick(QStringLiteral("help_popup"), QStringLiteral("help_start_remote"));
    EXPECT_EQ(prompt->boxes.last().text, QStringLiteral("No remote support address is set"));
    setRegistry(mdlZLRegistry::ProductKey, QStringLiteral("Remote_Support_URL"), QStringLiteral("https://support.example/"));
    pick(QStringLiteral("help_popup"), QStringLiteral("help_start_remote"));
    EXPECT_EQ(prompt->opened, (QStringList{logs, progDir(), "https://support.example/"}));
}

// A link, a second name or a folder planted at a log's name (the log folder
// may have been open to other accounts) takes nothing of its target into the
// zip: the entry is left out with its line, the plain logs are packed. A link at the
// archive's name is not written through.
TEST_P(FileCommands, LogZipTakesNoLinkPlantedAtALogsName)
{
    start();
    const QString logs = ctx().Log_Dir;
    QTemporaryDir elsewhere;
    const QString secret = elsewhere.filePath(QStringLiteral("secret"));
    writeFile(secret, "not a log");
    writeFile(logs + QStringLiteral("zephlink.log"), "a log");
    ASSERT_TRUE(QFile::link(secret, logs + QStringLiteral("zlsched.log")));
    ASSERT_EQ(::link(QFile::encodeName(secret).constData(), QFile::encodeName(logs + QStringLiteral("smtpin.log")).constData()), 0);
    ASSERT_TRUE(QDir().mkdir(logs + QStringLiteral("zlgtap.log")));
    prompt->answer(QStringLiteral("ZL Admin"), ZlAnswer::OK);
    pick(QStringLiteral("logs_popup"), QStringLiteral("logs_zip"));
    const QString archive = logs + QStringLiteral("zllogs.zip");
    EXPECT_EQ(entries(archive), QStringList{"zephlink.log"});
    ASSERT_FALSE(prompt->boxes.isEmpty());
    const QString text = prompt->boxes.last().text;
    EXPECT_TRUE(text.contains(QStringLiteral("Log file is a link - not used: ") + logs + QStringLiteral("zlsched.log")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Log file is no plain file of the service's own - not used: ") + logs +
                              QStringLiteral("smtpin.log")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Log file is no plain file of the service's own - not used: ") + logs +
                              QStringLiteral("zlgtap.log")))
        << text.toStdString();

    const QString target = elsewhere.filePath(QStringLiteral("target.zip"));
    ASSERT_TRUE(QFile::remove(archive));
    ASSERT_TRUE(QFile::link(target, archive));
    prompt->answer(QStringLiteral("ZL Admin"), ZlAnswer::OK);
    pick(QStringLiteral("logs_popup"), QStringLiteral("logs_zip"));
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(QFileInfo(archive).isSymLink());
    EXPECT_TRUE(prompt->boxes.last().text.contains(archive)) << prompt->boxes.last().text.toStdString();
    EXPECT_EQ(readFile(secret), "not a log");
    EXPECT_TRUE(prompt->drained());
}

// The backup offer of a new database (due at once): admin_backup decides
// the export's message mode; "TRUE" keeps the box away; a second
// activation offers nothing.
struct BackupRow {
    int adminBackup;
    const char* prompt;  // No_Admin_Backup_Prompt; nullptr: none
    bool yes;
    int exportMode;  // -1: no export
};

void FileCommands::backup(const BackupRow& r)
{
    mdlZLRegistry::DeleteValue(HKEY_LOCAL_MACHINE, mdlZLRegistry::ProductKey, QStringLiteral("No_Admin_Backup_Prompt"));
    if (r.prompt)
        setRegistry(mdlZLRegistry::ProductKey, QStringLiteral("No_Admin_Backup_Prompt"), QLatin1String(r.prompt));
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"admin_backup\" = %1").arg(r.adminBackup));
    QList<int> modes;
    tree::RegisterFolderProcedure(QStringLiteral("export_all"), [&](QString& folder) {
        modes << mdlZLAdmin::ExportMessagesOption;
        writeFile(folder + QStringLiteral("/carriers.txt"), "exported");
    });
    if (!r.prompt)
        prompt->answer(QStringLiteral("Backup Now?"), r.yes ? ZlAnswer::Yes : ZlAnswer::No);
    if (r.exportMode >= 0)
        prompt->answer(QStringLiteral("Backup Complete"), ZlAnswer::OK);
    start();
    form->Form_Activate();  // a second activation: nothing more
    EXPECT_EQ(modes, r.exportMode < 0 ? QList<int>{} : QList<int>{r.exportMode});
    const QString archive = ctx().Backup_Dir + mdlDatabase::NowCorrected().toString(QStringLiteral("yyyyMMdd")) +
                            QStringLiteral("zlbackup.zip");
    EXPECT_EQ(QFileInfo::exists(archive), r.exportMode >= 0);
    if (r.exportMode >= 0) {
        EXPECT_EQ(entries(archive), QStringList{"carriers.txt"});
        EXPECT_EQ(mode(archive), 0640);
        EXPECT_TRUE(leftovers(ctx().Backup_Dir, QStringLiteral("temp")).isEmpty());
    }
    EXPECT_TRUE(prompt->drained());
}

// A folder the home's rule refuses (here one its group may write), met by
// the backup, the database zip or Open Folder, is said in a box with the
// rule's line, its owner and mode and the fix, never by its name alone (nor
// on standard error only).
TEST_P(FileCommands, ARefusedFolderIsSaidInABoxWithTheRulesLineAndFix)
{
    const passwd* pw = ::getpwuid(::geteuid());
    const QString owner = pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(::geteuid());
    const auto line = [&](const QString& folder) {
        return QStringLiteral("Folder is writable by its group - not used: %1 (owner %2, mode 0770; fix: chmod "
                              "g-w,o-w %1, then remove the entries another account put in it)")
            .arg(folder, owner);
    };
    const auto open = [](const QString& folder, mode_t mode) {
        return ::chmod(QFile::encodeName(folder).constData(), mode) == 0;
    };
    start();
    // The backup offer: its work folder's parent refused.
    const QString backupDir = ctx().Backup_Dir;
    ASSERT_TRUE(FixtureModes::Folder(backupDir));
    mdlZLRegistry::DeleteValue(HKEY_LOCAL_MACHINE, mdlZLRegistry::ProductKey, QStringLiteral("No_Admin_Backup_Prompt"));
    tree::RegisterFolderProcedure(QStringLiteral("export_all"), [](QString&) { ADD_FAILURE() << "exported"; });
    prompt->answer(QStringLiteral("Backup Now?"), ZlAnswer::Yes);
    prompt->answer(QStringLiteral("Backup Failed"), ZlAnswer::OK);
    ASSERT_TRUE(open(backupDir, 0770));
    actions::OfferBackup(QStringLiteral("week"));
    ASSERT_TRUE(open(backupDir, 0750));
    ASSERT_EQ(prompt->titles().filter(QStringLiteral("Backup Failed")).size(), 1);
    EXPECT_EQ(prompt->boxes.last().text,
              QStringLiteral("The backup failed: 75 Path/File access error: no working folder in ") + backupDir +
                  QStringLiteral(": ") + line(backupDir));

    const struct {
        const char* what;
        const char* menu;
        const char* item;
        QString folder;
        QStringList boxes;  // the texts, in order
    } rows[] = {
        {"the database zip", "database_popup", "database_zip", dbDir(),
         {QStringLiteral("The database zip failed: no working folder in ") + dbDir() + QStringLiteral(": ") + line(dbDir()),
          line(dbDir())}},
        {"Open Folder of the database", "database_popup", "database_open_folder", dbDir(), {line(dbDir())}},
        {"Open Folder of the logs", "logs_popup", "logs_open_folder", ctx().Log_Dir, {line(ctx().Log_Dir)}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        prompt->boxes.clear();
        prompt->opened.clear();
        for (qsizetype i = 0; i < r.boxes.size(); ++i)
            prompt->answer(QStringLiteral("ZL Admin"), ZlAnswer::OK);
        ASSERT_TRUE(open(r.folder, 0770));
        pick(QLatin1String(r.menu), QLatin1String(r.item));
        ASSERT_TRUE(open(r.folder, 0750));
        QStringList texts;
        for (const auto& b : std::as_const(prompt->boxes))
            texts << b.text;
        EXPECT_EQ(texts, r.boxes);
        // Nothing of a refused folder reaches the desktop.
        EXPECT_TRUE(prompt->opened.isEmpty()) << prompt->opened.join(' ').toStdString();
    }
    EXPECT_TRUE(prompt->drained());
}

TEST_P(FileCommands, BackupWeeklyTakesNoMessages) { backup({2, nullptr, true, 1}); }
TEST_P(FileCommands, BackupWithMessagesTakesThemAll) { backup({12, nullptr, true, 3}); }
TEST_P(FileCommands, BackupDeclinedExportsNothing) { backup({12, nullptr, false, -1}); }
TEST_P(FileCommands, BackupPromptSwitchedOffInAnyCase) { backup({2, "TRUE", true, -1}); }

}  // namespace

ZL_DB_ENGINES(FileCommands);
