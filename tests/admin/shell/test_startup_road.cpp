// The start-up road end to end, in process, on both engines: from an
// installed registry to the main window and back out; the first run on a new
// machine; the database questions; the version gate; the upgrade's copy,
// its one transaction and row checks; the refused Jet file; the server
// logins that no password can cure.
#include "AdminFixture.h"

#include "admin/shell/StartupDialogs.h"
#include "admin/shell/first_setup.h"
#include "admin/shell/frmConnString.h"
#include "admin/shell/treeform.h"
#include "shared/db/DbSchema.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/forms/ModuleEntry.h"
#include "support/Chattr.h"
#include "shared/process/OsUser.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "support/FixtureModes.h"
#include "support/OtherAccount.h"
#include "support/OwnPgCluster.h"
#include "support/RefusedServerPassword.h"
#include "shared/registry/Registry.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/text/mdlZLCommonScramble.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <functional>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The copies of the database the upgrade made.
QStringList Copies(const QString& backupDir)
{
    return QDir(backupDir).entryList({QStringLiteral("zephlink-v*")}, QDir::Files);
}


using namespace mdlZLAdmin;

class StartupRoad : public AdminFixture {
protected:
    // A road that ends as a failed start: its end code and what it said on
    // standard error, where a terminal or a script reads it.
    std::pair<int, QString> runFailingRoad()
    {
        testing::internal::CaptureStderr();
        const int code = runRoad();
        return {code, QString::fromLocal8Bit(testing::internal::GetCapturedStderr())};
    }
    QString connectionFile() { return dbDir() + QStringLiteral("SqlServerConnectionString.txt"); }
};

TEST_P(StartupRoad, ReachesTheMainWindowAndLeavesAuditRowsAndItsPlace)
{
    installRegistry();
    createDatabase();
    rawExec(QStringLiteral("DELETE FROM \"templates\" WHERE \"name\" = 'global'"));
    prompt->onWindow(QStringLiteral("frmRightClick"), [](QWidget& w) {
        auto& hint = static_cast<zladmin::frmRightClick&>(w);
        EXPECT_TRUE(hint.Text1.toPlainText().startsWith(QStringLiteral("  ZL Admin uses an object")));
        QTest::mouseClick(&hint.btnContinue, Qt::LeftButton);
    });
    ASSERT_EQ(runRoad(), -1);
    auto* main = zladmin::MainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->windowTitle(), QStringLiteral("ZL Admin"));
    EXPECT_EQ(CurrentPanelName, QStringLiteral("about_form"));
    EXPECT_EQ(LoginRights, 32767);  // admin_security is off in a new database
    EXPECT_GE(main->TwipsWidth(), 9000);
    EXPECT_GE(main->TwipsHeight(), 6600);
    EXPECT_EQ(zladmin::StartupWindow(), nullptr);
    EXPECT_TRUE(mdlZLCommon::isdir(path(QStringLiteral("Logs/badmsg"))));
    EXPECT_TRUE(mdlZLCommon::isdir(dbDir() + QStringLiteral("MailIn")));
    EXPECT_TRUE(mdlZLCommon::isdir(dbDir() + QStringLiteral("MailOut")));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"templates\" WHERE \"type\" = 0 AND \"name\" = 'global'")),
              QStringLiteral("1"));
    EXPECT_TRUE(rawValue(QStringLiteral("SELECT \"settings\" FROM \"templates\" WHERE \"name\" = 'global'"))
                    .contains(QStringLiteral("InternetDomain = example.com\r\n")));
    screenshot(main, QStringLiteral("tadmin"));

    EXPECT_EQ(auditRows(), QStringList{QStringLiteral("ZL Admin|Started|")});
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"machine_name\" FROM \"audit\"")), MachineName);
    EXPECT_FALSE(rawValue(QStringLiteral("SELECT \"machine_login\" FROM \"audit\"")).isEmpty());

    main->move(30, 45);
    EXPECT_EQ(closeMainWindow(), 0);
    EXPECT_EQ(auditRows(), (QStringList{QStringLiteral("ZL Admin|Started|"), QStringLiteral("ZL Admin|Stopped|")}));
    const QString key = QStringLiteral("SOFTWARE\\Tessarin\\Zephlink\\Window");
    EXPECT_EQ(mdlZLRegistry::QueryValueCU(key, QStringLiteral("Left")), QString::number(main->TwipsLeft()));
    EXPECT_EQ(mdlZLRegistry::QueryValueCU(key, QStringLiteral("Width")), QString::number(main->TwipsWidth()));
    EXPECT_TRUE(prompt->drained());
}

TEST_P(StartupRoad, ASecondDatabaseStartKeepsTheGlobalTemplateAndShowsNoHint)
{
    installRegistry();
    createDatabase();
    rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\") VALUES ('someone')"));
    rawExec(QStringLiteral("UPDATE \"templates\" SET \"settings\" = 'mine' WHERE \"name\" = 'global'"));
    ASSERT_EQ(runRoad(), -1);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"settings\" FROM \"templates\" WHERE \"name\" = 'global'")),
              QStringLiteral("mine"));
    EXPECT_TRUE(prompt->windows.isEmpty());
}

// The dialog as an operator fills it on a new server: the program folder of
// this build (the creation scripts lie there), the other folders as offered.
std::function<void(QWidget&)> ApplyFirstSetup(const QString& programFolder)
{
    return [programFolder](QWidget& w) {
    auto& setup = static_cast<zladmin::first_setup&>(w);
    EXPECT_EQ(setup.fzledir.text(), QString::fromUtf8(qgetenv("ZEPHLINK_HOME")) + QStringLiteral("/Database/"));
    setup.fprogdir.setText(programFolder);  // no trailing "/": Apply adds it
    QTest::mouseClick(&setup.apply, Qt::LeftButton);
    };
}

TEST_P(StartupRoad, FirstRunSetsUpTheMachineAndOffersTheDatabase)
{
    if (!pg())
        prepareCreation();
    ctx().Prog_Dir.clear();
    const QString question =
        pg() ? QStringLiteral("The database structure does not appear to exist (if it does, then this could be a "
                              "permissions problem). Do you want to create it?")
             : QStringLiteral("The database does not appear to exist. Do you want to create it?");
    prompt->onWindow(QStringLiteral("first_setup"), ApplyFirstSetup(path(QStringLiteral("prog"))));
    prompt->answer(QStringLiteral("Create Database?"), ZlAnswer::No);
    EXPECT_EQ(runRoad(), 0);
    ASSERT_EQ(prompt->boxes.size(), 1);
    EXPECT_EQ(prompt->boxes[0].text, question);
    EXPECT_EQ(zladmin::MainWindow(), nullptr);
    if (!pg())
        EXPECT_FALSE(QFileInfo::exists(dbDir() + QStringLiteral("zephlink.mdb")));
    else
        EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_name = 'control'")),
                  QStringLiteral("0"));
    // The switches of a new server, the monitor values and the folders.
    using mdlZLRegistry::QueryValueLM;
    const QString services = mdlZLRegistry::ServicesKey;
    const QList<QPair<const char*, const char*>> switches = {
        {"Sched_Run", "True"},     {"RizEdavi_Run", "True"},    {"RovErid_Run", "True"},  {"ZovEra_Run", "True"},
        {"DazAzuzaz_Run", "False"}, {"VedEzo_Run", "False"},    {"Connector1_Run", "True"},
        {"Connector2_Run", "False"}, {"Connector16_Run", "False"}};
    for (const auto& [name, value] : switches)
        EXPECT_EQ(QueryValueLM(services, QLatin1String(name)), QLatin1String(value)) << name;
    EXPECT_EQ(QueryValueLM(mdlZLRegistry::MonitorKey, QStringLiteral("ZLM_Enabled")), QStringLiteral("True"));
    EXPECT_EQ(QueryValueLM(mdlZLRegistry::MonitorKey, QStringLiteral("ZLM_Port")), QStringLiteral("10101"));
    EXPECT_EQ(QueryValueLM(mdlZLRegistry::ProductKey, QStringLiteral("Prog_Dir")), progDir());
    EXPECT_EQ(QueryValueLM(services, QStringLiteral("Run_Type")), QStringLiteral("Application"));

    // Started again, it is no first run any more on PostgreSQL (the
    // connection file is there); on SQLite the dialog comes again.
    mdlZLAdmin::AdminDb.reset();
    if (!pg())
        prompt->onWindow(QStringLiteral("first_setup"), ApplyFirstSetup(path(QStringLiteral("prog"))));
    prompt->answer(QStringLiteral("Create Database?"), ZlAnswer::Yes);
    prompt->onWindow(QStringLiteral("frmRightClick"), [](QWidget& w) { w.close(); });
    ASSERT_EQ(runRoad(), -1);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"dbversion\" FROM \"settings\"")), QStringLiteral("1000"));
    EXPECT_TRUE(mdlZLCommon::isdir(path(QStringLiteral("Logs/badmsg"))));
    EXPECT_TRUE(mdlZLCommon::isdir(dbDir() + QStringLiteral("MailIn")));
    EXPECT_EQ(auditRows(), QStringList{QStringLiteral("ZL Admin|Started|")});
    if (!pg()) {
        const auto mode = QFileInfo(dbDir() + QStringLiteral("zephlink.mdb")).permissions();
        EXPECT_FALSE(mode & QFileDevice::ReadOther) << "the new database file is world-readable";
    }
    EXPECT_TRUE(prompt->drained());
}

// The first run of a desktop user whose umask is 002: the database file and
// its journals are the owner's and the family group's as zlsetup's are; the
// web-form programs and pages copied beside it, which the web server will
// read and run, may be written by their owner alone; a program copied stays
// a program, and the sender, the family's own, is its account's and group's
// alone. A source its group may write (as an editor leaves it under that
// umask) is not copied at all: another account may have written it, and the
// start says so in a box.
TEST_P(StartupRoad, FirstRunFilesAreOwnerAndGroupOnlyUnderALooseUmask)
{
    if (!pg())
        prepareCreation();
    ctx().Prog_Dir.clear();
    for (const auto& [name, mode] : {std::pair{"formdock", 0755}, std::pair{"beepsend32", 0755}, std::pair{"basic.htm", 0644},
                                     std::pair{"formdata", 0775}}) {
        writeFile(progDir() + QLatin1String(name), "#!/bin/sh\n");
        ASSERT_EQ(::chmod(QFile::encodeName(progDir() + QLatin1String(name)).constData(), mode_t(mode)), 0);
    }
    const QString loose = progDir() + QStringLiteral("formdata");
    const QString me = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
    prompt->answer(QStringLiteral("Warning"), ZlAnswer::OK);
    const mode_t saved = ::umask(002);
    const auto back = qScopeGuard([saved] { ::umask(saved); });
    // As an operator goes: the setup first, the database at the next start.
    prompt->onWindow(QStringLiteral("first_setup"), ApplyFirstSetup(path(QStringLiteral("prog"))));
    prompt->answer(QStringLiteral("Create Database?"), ZlAnswer::No);
    ASSERT_EQ(runRoad(), 0);
    mdlZLAdmin::AdminDb.reset();
    if (!pg())
        prompt->onWindow(QStringLiteral("first_setup"), ApplyFirstSetup(path(QStringLiteral("prog"))));
    prompt->answer(QStringLiteral("Create Database?"), ZlAnswer::Yes);
    prompt->onWindow(QStringLiteral("frmRightClick"), [](QWidget& w) { w.close(); });
    ASSERT_EQ(runRoad(), -1);
    const auto modeOf = [](const QString& p) {
        struct stat st {};
        return ::stat(QFile::encodeName(p).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    };
    QList<QPair<QString, mode_t>> made = {
        {QStringLiteral("formdock"), 0755}, {QStringLiteral("beepsend32"), 0750}, {QStringLiteral("basic.htm"), 0644}};
    if (!pg())
        for (const char* f : {"zephlink.mdb", "zephlink.mdb-wal", "zephlink.mdb-shm"})
            made.append({QLatin1String(f), 0640});
    for (const auto& [name, mode] : std::as_const(made))
        EXPECT_EQ(modeOf(dbDir() + name), mode) << name.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dbDir() + QStringLiteral("formdata")));
    const QString line = QStringLiteral("Program is writable by its group - not used: %1 (owner %2, mode 0775; fix: "
                                        "replace %1 from the build (install, or reinstall): another account may have "
                                        "changed it)")
                             .arg(loose, me);
    QStringList warnings;
    for (const auto& box : std::as_const(prompt->boxes))
        if (box.title == QLatin1String("Warning"))
            warnings << box.text;
    EXPECT_EQ(warnings, QStringList{line});
    EXPECT_TRUE(prompt->drained());
}

TEST_P(StartupRoad, FirstRunWithoutRootWritesNothing)
{
    asRoot = false;
    prompt->answer(QStringLiteral("Insufficient Rights"), ZlAnswer::OK);
    EXPECT_EQ(runRoad(), 0);
    ASSERT_EQ(prompt->boxes.size(), 1);
    EXPECT_EQ(prompt->boxes[0].text,
              QStringLiteral("ZL Admin must be 'Run as administrator' the first time it is started."));
    EXPECT_EQ(prompt->boxes[0].icon, ZlIcon::Information);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("registry/machine.reg"))));
}

// The first run's registry file made so that no one, root included, may
// replace it: Apply refuses with the error icon before any folder check and
// writes nothing; the dialog stays for another try.
TEST_P(StartupRoad, FirstRunApplyWithAnUnwritableRegistryIsRefused)
{
    const QString archive = path(QStringLiteral("never made"));
    QByteArray before;
    bool noChattr = false;
    prompt->onWindow(QStringLiteral("first_setup"), [&](QWidget& w) {
        auto& setup = static_cast<zladmin::first_setup&>(w);
        setup.fprogdir.setText(progDir());
        setup.fArchDir.setText(archive);
        before = readFile(Registry::MachineFile());
        {
            const ImmutableFile stuck(Registry::MachineFile());
            noChattr = !stuck.set();
            if (!noChattr) {
                prompt->answer(QStringLiteral("Insufficient Rights"), ZlAnswer::OK);
                QTest::mouseClick(&setup.apply, Qt::LeftButton);
            }
        }
        EXPECT_TRUE(setup.isVisible());
        EXPECT_FALSE(setup.SetupApplied());
        QTest::mouseClick(&setup.bye, Qt::LeftButton);  // ends the program
    });
    EXPECT_EQ(runRoad(), 0);
    if (noChattr)
        GTEST_SKIP() << "no chattr here";
    ASSERT_EQ(prompt->boxes.size(), 1);
    EXPECT_EQ(prompt->boxes[0].title, QStringLiteral("Insufficient Rights"));
    EXPECT_EQ(prompt->boxes[0].text, QStringLiteral("You don't have sufficient rights to save changes to this screen."));
    EXPECT_EQ(prompt->boxes[0].buttons, ZlButtons::OK);
    EXPECT_EQ(prompt->boxes[0].icon, ZlIcon::Critical);
    EXPECT_FALSE(before.isEmpty());
    EXPECT_EQ(readFile(Registry::MachineFile()), before);
    EXPECT_EQ(mdlZLRegistry::QueryValueLM(mdlZLRegistry::ProductKey, QStringLiteral("DB_Dir")), QString());
    EXPECT_FALSE(QFileInfo::exists(archive));
    EXPECT_TRUE(prompt->drained());
}

TEST_P(StartupRoad, QuittingTheFirstRunDialogEndsTheProgram)
{
    prompt->onWindow(QStringLiteral("first_setup"), [](QWidget& w) {
        QTest::mouseClick(&static_cast<zladmin::first_setup&>(w).bye, Qt::LeftButton);
    });
    EXPECT_EQ(runRoad(), 0);
    EXPECT_EQ(mdlZLRegistry::QueryValueLM(mdlZLRegistry::ProductKey, QStringLiteral("DB_Dir")), QString());
}

// A mistyped ZEPHLINK_HOME: the user hears of the path first, and the folder
// is made only when the setup is to go on there.
TEST_P(StartupRoad, AHomeThatIsNotThereIsNamedAndMadeOnlyForTheSetup)
{
    const QString typo = path(QStringLiteral("no-such-home"));
    struct HomeBack {
        QByteArray home = qgetenv("ZEPHLINK_HOME");
        ~HomeBack() { qputenv("ZEPHLINK_HOME", home); }
    } back;
    qputenv("ZEPHLINK_HOME", QFile::encodeName(typo));
    prompt->answer(QStringLiteral("Home Folder Not Found"), ZlAnswer::No);
    EXPECT_EQ(runRoad(), 0);
    ASSERT_EQ(prompt->boxes.size(), 1);
    EXPECT_EQ(prompt->boxes[0].text, QStringLiteral("The home folder ") + typo +
                                         QStringLiteral(" does not exist.  Do you want to create it and set up ZL "
                                                        "Admin there?"));
    EXPECT_FALSE(QFileInfo::exists(typo));

    prompt->answer(QStringLiteral("Home Folder Not Found"), ZlAnswer::Yes);
    prompt->onWindow(QStringLiteral("first_setup"), [&](QWidget& w) {
        auto& setup = static_cast<zladmin::first_setup&>(w);
        EXPECT_TRUE(QFileInfo(typo).isDir());
        EXPECT_EQ(setup.fzledir.text(), typo + QStringLiteral("/Database/"));
        QTest::mouseClick(&setup.bye, Qt::LeftButton);
    });
    EXPECT_EQ(runRoad(), 0);
    EXPECT_TRUE(prompt->drained());
}

TEST_P(StartupRoad, AnUnreachableServerEndsWithConnectionError)
{
    if (!pg())
        GTEST_SKIP() << "a server connection only";
    installRegistry();
    writeFile(dbDir() + QStringLiteral("SqlServerConnectionString.txt"),
              "host=127.0.0.1 port=1 dbname=nothing user=nobody connect_timeout=2\r\n");
    prompt->answer(QStringLiteral("Connection Error"), ZlAnswer::OK);
    const auto [code, err] = runFailingRoad();
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(err.contains(QStringLiteral("ZLAdmin: Unable to connect to SQL Server (") + connectionFile() + QLatin1Char(')')))
        << err.toStdString();
    ASSERT_EQ(prompt->boxes.size(), 1);
    EXPECT_EQ(prompt->boxes[0].text, QStringLiteral("Unable to connect to SQL Server"));
    EXPECT_EQ(prompt->boxes[0].icon, ZlIcon::Information);
}

// A connection file that stands in the database folder and that the rule
// passes over (its group may write it, as under umask 002) opens no
// database, the SQLite file beside it no more than the server: the start
// says so in a box, with the file's own line on standard error and in the
// log, and runs the connection page alone so that the file can be mended.
// Apply writes the family's file (or none for an empty box) and ends for the
// restart; the page closed unchanged ends 1, the file as it stood.
TEST_P(StartupRoad, APassedOverConnectionFileOpensOnlyTheConnectionPage)
{
    installRegistry();
    createDatabase();
    const QString file = connectionFile();
    // The server's own text for its folder; another server beside SQLite.
    const QByteArray text = pg() ? readFile(file) : QByteArray("host=elsewhere dbname=zephlink\r\n");
    const struct {
        const char* what;
        bool apply;
        int code;
    } cases[] = {{"closed unchanged", false, 1}, {"mended by Apply", true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        prompt->boxes.clear();
        prompt->windows.clear();
        QFile::remove(file);
        writeFile(file, text);
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0664), 0);
        const QString line = QStringLiteral("File is writable by its group - passed over: ") + file;
        prompt->answer(QStringLiteral("Connection File Passed Over"), ZlAnswer::OK);
        if (c.apply)
            prompt->answer(QStringLiteral("Restart Required"), ZlAnswer::OK);
        prompt->onWindow(QStringLiteral("frmConnStringAlone"), [&](QWidget& w) {
            auto* page = w.findChild<zladmin::frmConnString*>();
            ASSERT_NE(page, nullptr);
            EXPECT_TRUE(page->isVisible());
            // The text of a file passed over is never shown as believed.
            EXPECT_TRUE(page->txtDatabase.toPlainText().isEmpty());
            screenshot(&w, QStringLiteral("frmConnStringAlone"));
            if (!c.apply)
                return;
            page->txtDatabase.setPlainText(pg() ? QString::fromUtf8(text) : QString());
            QTest::mouseClick(&page->btnApply, Qt::LeftButton);
        });
        const auto [code, err] = runFailingRoad();
        EXPECT_EQ(code, c.code);
        ASSERT_GE(prompt->boxes.size(), 1);
        EXPECT_TRUE(prompt->boxes[0].text.startsWith(line + QStringLiteral(" (owner "))) << prompt->boxes[0].text.toStdString();
        EXPECT_TRUE(prompt->boxes[0].text.contains(QStringLiteral("mode 0664; fix: ")));
        EXPECT_EQ(prompt->boxes[0].icon, ZlIcon::Critical);
        EXPECT_EQ(prompt->windows, QStringList{QStringLiteral("frmConnStringAlone")});
        EXPECT_TRUE(err.contains(QStringLiteral("ZLAdmin: ") + line)) << err.toStdString();
        EXPECT_TRUE(readFile(path(QStringLiteral("Logs/ZLAdmin.log"))).contains(line.toUtf8()));
        // No database was opened: no start in the audit, no main window.
        EXPECT_EQ(zladmin::MainWindow(), nullptr);
        EXPECT_TRUE(auditRows().isEmpty()) << auditRows().join(QLatin1Char(',')).toStdString();
        struct stat st {};
        const bool there = ::stat(QFile::encodeName(file).constData(), &st) == 0;
        if (!c.apply) {
            ASSERT_TRUE(there);
            EXPECT_EQ(st.st_mode & 0777, 0664u);
        } else if (pg()) {
            ASSERT_TRUE(there);
            EXPECT_EQ(st.st_mode & 0777, 0440u);  // the family's now, read-only
            EXPECT_EQ(readFile(file), text.trimmed() + "\r\n");
        } else {
            EXPECT_FALSE(there);  // an empty box: the SQLite file is the database
        }
        EXPECT_TRUE(prompt->drained());
    }
}

// A database folder the rule refuses (its group may write it), with no
// connection file in it, holds nothing the program may open: it is no first
// run (whose setup would write an installed home's settings anew) and no
// connection file that the connection page could write. The start is
// refused as a start with a home that fails: the folder's line with its fix
// in a box, in the log and on standard error; the program ends 1, its
// registry as it was.
TEST_P(StartupRoad, ARefusedDatabaseFolderRefusesTheStartWithItsLineAndFix)
{
    installRegistry();
    createDatabase();
    QFile::remove(connectionFile());
    ASSERT_EQ(::chmod(QFile::encodeName(dbDir()).constData(), 0775), 0);
    const QByteArray registry = readFile(Registry::MachineFile());
    const QString line = QStringLiteral("Folder is writable by its group - not used: %1 (owner %2, mode 0775; fix: "
                                        "chmod g-w,o-w %1, then remove the entries another account put in it)")
                             .arg(dbDir(), mdlZLCommon::OsUserName());
    prompt->answer(QStringLiteral("ZL Admin Not Started"), ZlAnswer::OK);
    const auto [code, err] = runFailingRoad();
    EXPECT_EQ(code, 1);
    ASSERT_EQ(prompt->boxes.size(), 1);
    EXPECT_EQ(prompt->boxes[0].text, QStringLiteral("ZL Admin did not start:\n") + line);
    EXPECT_EQ(prompt->boxes[0].icon, ZlIcon::Critical);
    EXPECT_TRUE(prompt->windows.isEmpty()) << prompt->windows.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("ZLAdmin: ") + line + QLatin1Char('\n'))) << err.toStdString();
    EXPECT_TRUE(readFile(path(QStringLiteral("Logs/ZLAdmin.log"))).contains(line.toUtf8()));
    EXPECT_EQ(zladmin::MainWindow(), nullptr);
    EXPECT_EQ(readFile(Registry::MachineFile()), registry);
    EXPECT_EQ(mdlZLRegistry::QueryValueLM(mdlZLRegistry::ProductKey, QStringLiteral("DB_Dir")), dbDir());
    EXPECT_FALSE(QFileInfo::exists(connectionFile()));
    EXPECT_TRUE(prompt->drained());
}

// A home whose SQLite file is a link the rule passes over (another
// account's) holds a database this account may not take: it is no first
// run, whose setup would write the installed home's settings and run
// switches anew, by root or by the family's account. The start ends 1 with
// the link's line in the "Database Not Opened" box and on standard error;
// no setup window, the registry as it was.
TEST_P(StartupRoad, APassedOverLinkAtTheDatabaseIsNoFirstRun)
{
    if (pg())
        GTEST_SKIP() << "the server is the database there";
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can plant a link of another account";
    installRegistry();
    createDatabase();
    const QString file = dbDir() + QStringLiteral("zephlink.mdb");
    ASSERT_TRUE(QFile::rename(file, dbDir() + QStringLiteral("held.mdb")));
    const QByteArray link = QFile::encodeName(file);
    ASSERT_EQ(::symlink("held.mdb", link.constData()), 0);
    ASSERT_EQ(::lchown(link.constData(), 4242, 4242), 0);
    const QByteArray registry = readFile(Registry::MachineFile());
    for (const bool root : {true, false}) {
        SCOPED_TRACE(root ? "as root" : "as the family's account");
        asRoot = root;
        prompt->boxes.clear();
        prompt->windows.clear();
        mdlZLAdmin::AdminDb.reset();
        prompt->answer(QStringLiteral("Database Not Opened"), ZlAnswer::OK);
        const auto [code, err] = runFailingRoad();
        EXPECT_EQ(code, 1);
        ASSERT_EQ(prompt->boxes.size(), 1);
        const QString line = prompt->boxes[0].text;
        EXPECT_TRUE(line.startsWith(QStringLiteral("File is a link that is not the operator's - passed over: ") + file))
            << line.toStdString();
        EXPECT_EQ(prompt->boxes[0].title, QStringLiteral("Database Not Opened"));
        EXPECT_EQ(prompt->boxes[0].icon, ZlIcon::Critical);
        EXPECT_TRUE(err.contains(QStringLiteral("ZLAdmin: ") + line)) << err.toStdString();
        EXPECT_TRUE(prompt->windows.isEmpty()) << prompt->windows.join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(readFile(Registry::MachineFile()), registry);
        EXPECT_EQ(zladmin::MainWindow(), nullptr);
        EXPECT_TRUE(prompt->drained());
    }
}

// A desktop user who may not enter the home's registry/ (root's, 0750)
// reads no settings at all: no first run ("Run as administrator"), but a
// refused start, ended 1, with the registry's line and who may read it in
// the box and on standard error; the registry as it was.
TEST_P(StartupRoad, ARegistryTheUserMayNotReadRefusesTheStart)
{
    if (!OtherAccountStep::Possible())
        GTEST_SKIP() << "another account's rights need root";
    installRegistry();
    createDatabase();
    const QString folder = QFileInfo(Registry::MachineFile()).absolutePath() + QLatin1Char('/');
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 0, 0), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0750), 0);
    OtherAccountProcess::OpenTheWay(mdlZLCommon::HomeFolder());
    const QByteArray registry = readFile(Registry::MachineFile());
    asRoot = false;
    prompt->answer(QStringLiteral("ZL Admin Not Started"), ZlAnswer::OK);
    std::pair<int, QString> ran;
    {
        const OtherAccountStep user;
        ran = runFailingRoad();
    }
    const auto& [code, err] = ran;
    EXPECT_EQ(code, 1);
    const QString line = QStringLiteral("Registry file %1 cannot be read: Permission denied (%2: owner root, mode 0750; "
                                        "fix: start the program as root or as a member of the group root)")
                             .arg(Registry::MachineFile(), folder);
    ASSERT_EQ(prompt->boxes.size(), 1);
    EXPECT_EQ(prompt->boxes[0].text, QStringLiteral("ZL Admin did not start:\n") + line);
    EXPECT_TRUE(err.contains(QStringLiteral("ZLAdmin: ") + line + QLatin1Char('\n'))) << err.toStdString();
    EXPECT_TRUE(prompt->windows.isEmpty()) << prompt->windows.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(readFile(Registry::MachineFile()), registry);
    EXPECT_EQ(zladmin::MainWindow(), nullptr);
    EXPECT_TRUE(prompt->drained());
}

// Another administration program holds the home's instance lock: this one
// shows nothing, says so on standard error with the lock's path, and ends 1.
TEST_P(StartupRoad, ASecondInstanceSaysSoAndEndsNonZero)
{
    installRegistry();
    createDatabase();
    const QString lock = ModuleEntry::InstanceLockFile(QStringLiteral("ZLAdmin"));
    FixtureModes::Folder(QFileInfo(lock).absolutePath());
    const int fd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0640);
    ASSERT_GE(fd, 0);
    const auto closeLock = qScopeGuard([fd] { ::close(fd); });
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const auto [code, err] = runFailingRoad();
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(err.contains(QStringLiteral("ZLAdmin: Another instance of ZL Admin is already running... exiting (") + lock +
                             QLatin1Char(')')))
        << err.toStdString();
    EXPECT_TRUE(prompt->boxes.isEmpty());
    EXPECT_EQ(zladmin::MainWindow(), nullptr);
}

TEST_P(StartupRoad, ARefusedServerPasswordAsksForOneCutTo14CharactersUntilCancelled)
{
    if (!pg())
        GTEST_SKIP() << "only the server database asks for a password";
    installWithRecipient();
    // The connection text without its password: the server refuses the
    // opening of the first phase (3031).
    const RefusedServerPassword refused(dbDir() + QStringLiteral("SqlServerConnectionString.txt"),
                                        path(QStringLiteral("no-pgpass")));
    const QString typed = QStringLiteral("abcdefghijklmnopqrst");
    prompt->answer(QStringLiteral("Invalid Password"), ZlAnswer::OK);
    prompt->onWindow(QStringLiteral("frmEnterPassword"), [&](QWidget& w) {
        auto& d = static_cast<zladmin::frmEnterPassword&>(w);
        screenshot(&d, QStringLiteral("frmEnterPassword"));
        d.fpassword.setFocus();
        QTest::keyClicks(QApplication::focusWidget(), typed);
        EXPECT_EQ(d.fpassword.text(), typed.left(14));
        QTest::mouseClick(&d.btnApply, Qt::LeftButton);
    });
    // The road opened again with the cut text, was refused again and asks
    // once more; Cancel ends the program.
    prompt->answer(QStringLiteral("Invalid Password"), ZlAnswer::OK);
    // The password typed is kept for the run, never stored.
    const auto stored = [] {
        return mdlZLRegistry::QueryValueLM(mdlZLRegistry::ProductKey, QStringLiteral("DB_Password"));
    };
    prompt->onWindow(QStringLiteral("frmEnterPassword"), [&](QWidget& w) {
        EXPECT_EQ(ctx().DB_Password, typed.left(14));
        EXPECT_TRUE(stored().isEmpty());
        QTest::mouseClick(&static_cast<zladmin::frmEnterPassword&>(w).btnCancel, Qt::LeftButton);
    });
    EXPECT_EQ(runRoad(), 0);
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_TRUE(mdlZLAdmin::DialogCancelled);
    for (const ScriptedPrompt::Box& box : prompt->boxes)
        EXPECT_EQ(box.icon, ZlIcon::Information) << box.title.toStdString();
    EXPECT_EQ(zladmin::MainWindow(), nullptr);
    EXPECT_EQ(prompt->windows, (QStringList{"frmEnterPassword", "frmEnterPassword"}));
    EXPECT_TRUE(prompt->drained());
}

// A stale password in the connection file: the one typed into the prompt
// takes its place for the run, so the right one opens the database at the
// first try; the file keeps what it held.
TEST_P(StartupRoad, ThePasswordTypedReplacesAWrongOneInTheConnectionFile)
{
    if (!pg())
        GTEST_SKIP() << "only the server database asks for a password";
    installWithRecipient();
    const QString connFile = dbDir() + QStringLiteral("SqlServerConnectionString.txt");
    const QString text = QString::fromUtf8(readFile(connFile));
    static const QRegularExpression passwordKey(QStringLiteral("\\bpassword=(\\S+)"));
    const QString right = passwordKey.match(text).captured(1);
    ASSERT_FALSE(right.isEmpty());
    ASSERT_LE(right.size(), 14) << "the prompt takes no longer password";
    const QByteArray stale = QString(text).replace(passwordKey, QStringLiteral("password=stale-one")).toUtf8();
    writeFile(connFile, stale);
    prompt->answer(QStringLiteral("Invalid Password"), ZlAnswer::OK);
    prompt->onWindow(QStringLiteral("frmEnterPassword"), [&](QWidget& w) {
        auto& d = static_cast<zladmin::frmEnterPassword&>(w);
        d.fpassword.setFocus();
        QTest::keyClicks(QApplication::focusWidget(), right);
        QTest::mouseClick(&d.btnApply, Qt::LeftButton);
    });
    // Asked again, the typed password did not serve: Cancel ends the road.
    prompt->answer(QStringLiteral("Invalid Password"), ZlAnswer::OK);
    prompt->onWindow(QStringLiteral("frmEnterPassword"), [](QWidget& w) {
        QTest::mouseClick(&static_cast<zladmin::frmEnterPassword&>(w).btnCancel, Qt::LeftButton);
    });
    ASSERT_EQ(runRoad(), -1);
    EXPECT_NE(zladmin::MainWindow(), nullptr);
    EXPECT_EQ(prompt->windows, QStringList{QStringLiteral("frmEnterPassword")});
    EXPECT_EQ(prompt->boxes.size(), 1);
    EXPECT_EQ(readFile(connFile), stale);
    EXPECT_TRUE(mdlZLRegistry::QueryValueLM(mdlZLRegistry::ProductKey, QStringLiteral("DB_Password")).isEmpty());
}

// A server that turns the login away whatever password it is sent: a
// cluster of this test alone whose pg_hba.conf has no entry for the role on
// TCP, or gives the login to the operating system's user name (peer on the
// socket, as Debian's own set-up does, or ident), which is not the role's.
// No password can help, so the road says it cannot connect instead of
// asking for one.
TEST_P(StartupRoad, AServerWhosePgHbaRefusesTheHostCannotBeConnectedTo)
{
    if (!pg())
        GTEST_SKIP() << "a server connection only";
    ASSERT_NE(mdlZLCommon::OsUserName(), QStringLiteral("zl")) << "peer would let the role in";
    installWithRecipient();
    OwnPgCluster cluster;
    ASSERT_TRUE(cluster.started());
    // The owner's socket stays open to it. Ident is refused either way: no
    // ident server answers, or one names this process's user, not the role.
    ASSERT_TRUE(cluster.SetHba("local all postgres trust\n"
                               "local all zl peer\n"
                               "host all zl 127.0.0.1/32 ident\n"));
    struct Case {
        const char* what;
        QString connInfo;  // the role's right password in every case
    };
    const Case cases[] = {
        {"no entry for the role on TCP", cluster.connInfoAs(QStringLiteral("zlstranger"))},
        {"peer on the local socket", cluster.socketConnInfo()},
        {"ident on TCP", cluster.connInfo()},
    };
    for (const Case& c : cases) {
        writeFile(dbDir() + QStringLiteral("SqlServerConnectionString.txt"),
                  c.connInfo.toUtf8() + " connect_timeout=10\r\n");
        prompt = std::make_unique<ScriptedPrompt>();
        prompt->answer(QStringLiteral("Connection Error"), ZlAnswer::OK);
        // Should the road take it for a wrong password, the prompt is cancelled.
        prompt->answer(QStringLiteral("Invalid Password"), ZlAnswer::OK);
        prompt->onWindow(QStringLiteral("frmEnterPassword"), [](QWidget& w) {
            QTest::mouseClick(&static_cast<zladmin::frmEnterPassword&>(w).btnCancel, Qt::LeftButton);
        });
        const auto [code, err] = runFailingRoad();
        EXPECT_EQ(code, 1) << c.what;
        EXPECT_TRUE(err.contains(QStringLiteral("ZLAdmin: Unable to connect to SQL Server (") + connectionFile() + QLatin1Char(')')))
            << c.what << ": " << err.toStdString();
        ASSERT_EQ(prompt->boxes.size(), 1) << c.what;
        EXPECT_EQ(prompt->boxes[0].title, QStringLiteral("Connection Error")) << c.what;
        EXPECT_EQ(prompt->boxes[0].text, QStringLiteral("Unable to connect to SQL Server")) << c.what;
        EXPECT_TRUE(prompt->windows.isEmpty()) << c.what;
        EXPECT_EQ(zladmin::MainWindow(), nullptr) << c.what;
    }
}

TEST_P(StartupRoad, VersionGate)
{
    struct Case {
        int version;
        QString box;   // the box's title, "" for none
        QString text;  // its text starts so
        bool runsOn;
    };
    const QList<Case> cases = {
        {499, QStringLiteral("DATABASE VERSION CONFLICT"), QStringLiteral("Your current database is not compatible"), false},
        {0, QStringLiteral("DATABASE VERSION CONFLICT"), QStringLiteral("Your current database is not compatible"), false},
        {1000, QString(), QString(), true},
        {1200, QString(), QString(), true},
    };
    installRegistry();
    createDatabase();
    rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\") VALUES ('someone')"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"dbversion\" = %1").arg(c.version));
        prompt = std::make_unique<ScriptedPrompt>();
        if (!c.box.isEmpty())
            prompt->answer(c.box, ZlAnswer::OK);
        EXPECT_EQ(runRoad(), c.runsOn ? -1 : 0);
        ASSERT_EQ(prompt->boxes.size(), c.box.isEmpty() ? 0 : 1);
        if (!c.box.isEmpty()) {
            EXPECT_TRUE(prompt->boxes[0].text.startsWith(c.text)) << prompt->boxes[0].text.toStdString();
        }
        EXPECT_EQ(rawValue(QStringLiteral("SELECT \"dbversion\" FROM \"settings\"")), QString::number(c.version));
        delete zladmin::MainWindow();
        mdlZLAdmin::AdminDb.reset();
    }
}

TEST_P(StartupRoad, AnUpgradeRunsEveryRegisteredStepFromItsVersionAndEnds)
{
    installRegistry();
    createDatabase();
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"dbversion\" = 700"));
    QStringList ran;
    for (const char* step : {"convert701to800", "widen_user_id", "widen_carrier_login", "widen_carrier_phone_number",
                             "widen_settings_paths", "widen_dialer_carrier", "widen_preset_msg_file",
                             "UpdateSettings90to100", "convert650to700"})
        RegisterUpgradeStep(QLatin1String(step), [&ran, step](DBObject&) {
            ran << QLatin1String(step);
            return true;
        });
    RegisterUpgradeStep(QStringLiteral("convert800to1000"), [&ran](DBObject& db) {
        ran << QStringLiteral("convert800to1000");
        db.Execute(QStringLiteral("UPDATE \"settings\" SET \"dbversion\" = 1000"));
        return false;
    });
    prompt->answer(QStringLiteral("Update Database"), ZlAnswer::Yes)
        .answer(QStringLiteral("Database Upgraded"), ZlAnswer::OK)
        .answer(QStringLiteral("Database Created"), ZlAnswer::OK);
    EXPECT_EQ(runRoad(), 0);
    EXPECT_EQ(ran, (QStringList{QStringLiteral("convert701to800"), QStringLiteral("widen_user_id"),
                                QStringLiteral("widen_carrier_login"), QStringLiteral("widen_carrier_phone_number"),
                                QStringLiteral("widen_settings_paths"), QStringLiteral("widen_dialer_carrier"),
                                QStringLiteral("widen_preset_msg_file"), QStringLiteral("convert800to1000"),
                                QStringLiteral("UpdateSettings90to100")}));
    ASSERT_EQ(prompt->boxes.size(), 3);
    EXPECT_EQ(prompt->boxes[1].text, QStringLiteral("The database upgrade is complete. There were some errors."));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"dbversion\" FROM \"settings\"")), QStringLiteral("1000"));
    if (!pg()) {
        EXPECT_TRUE(QFileInfo::exists(dbDir() + QStringLiteral("zledbbak.mdb")));
    }
    const QStringList copies = Copies(path(QStringLiteral("Database/Backup/")));
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(copies[0].endsWith(pg() ? QStringLiteral(".dump") : QStringLiteral(".mdb")));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path(QStringLiteral("Database/Backup/")) + copies[0]).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_P(StartupRoad, AFailingStepLeavesTheDatabaseAsItWasBesideItsCopy)
{
    enum Fault { Raises, LosesARow, ChangesAValue };
    struct Case {
        const char* failing;  // the step that fails
        Fault fault;
        const char* text;     // the fatal box's text begins so
    };
    const QList<Case> cases = {
        {"widen_user_id", Raises, "Error # 3163  too long"},
        {"widen_carrier_login", LosesARow, "Error # 3000  The step did not keep every row: the table users held 2 rows"},
        {"widen_settings_paths", ChangesAValue, "Error # 3000  The step did not keep every row: the values of table users"},
    };
    installRegistry();
    createDatabase();
    rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\") VALUES ('someone'), ('another')"));
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"dbversion\" = 700"));
    const QString backup = path(QStringLiteral("Database/Backup/"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        ClearUpgradeSteps();
        for (const char* step : {"convert701to800", "widen_user_id", "widen_carrier_login", "widen_carrier_phone_number",
                                 "widen_settings_paths", "widen_dialer_carrier", "widen_preset_msg_file",
                                 "convert800to1000", "UpdateSettings90to100"})
            RegisterUpgradeStep(QLatin1String(step), [](DBObject&) { return true; });
        RegisterUpgradeStep(
            QStringLiteral("convert701to800"),
            [](DBObject& db) {
                db.Execute(QStringLiteral("ALTER TABLE \"dialers\" ADD COLUMN \"probe\" INTEGER"));
                db.Execute(QStringLiteral("UPDATE \"settings\" SET \"dbversion\" = 800"));
                return true;
            },
            {{}, {QStringLiteral("dialers.probe"), QStringLiteral("settings.dbversion")}});
        if (c.fault == Raises)
            RegisterUpgradeStep(QLatin1String(c.failing), [](DBObject&) -> bool {
                throw ZlError(3163, QStringLiteral("too long"), QStringLiteral("test"));
            });
        else if (c.fault == LosesARow)
            RegisterUpgradeStep(QLatin1String(c.failing), [](DBObject& db) {
                db.Execute(QStringLiteral("DELETE FROM \"users\" WHERE \"user\" = 'another'"));
                return true;
            });
        else
            // It declares one column of users and changes another.
            RegisterUpgradeStep(
                QLatin1String(c.failing),
                [](DBObject& db) {
                    db.Execute(QStringLiteral("UPDATE \"users\" SET \"full_name\" = 'changed'"));
                    return true;
                },
                {{}, {QStringLiteral("users.creator")}});
        prompt = std::make_unique<ScriptedPrompt>();
        prompt->answer(QStringLiteral("Update Database"), ZlAnswer::Yes)
            .answer(QStringLiteral("ZLAdmin Fatal Error - ") + QLatin1String(c.failing), ZlAnswer::OK);
        const QStringList before = Copies(backup);
        EXPECT_EQ(runRoad(), 0);
        ASSERT_EQ(prompt->boxes.size(), 2);
        const QString text = prompt->boxes[1].text;
        EXPECT_TRUE(text.startsWith(QLatin1String(c.text))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("\r\nThe database was not changed; a copy is in ") + backup +
                                  QStringLiteral("zephlink-v700-")))
            << text.toStdString();
        EXPECT_EQ(rawValue(QStringLiteral("SELECT \"dbversion\" FROM \"settings\"")), QStringLiteral("700"));
        EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"users\"")), QStringLiteral("2"));
        {
            DBObject db;
            EXPECT_FALSE(DbSchema(db).ColumnExists(QStringLiteral("dialers"), QStringLiteral("probe")));
        }
        EXPECT_EQ(Copies(backup).size(), before.size() + 1);
        mdlZLAdmin::AdminDb.reset();
    }
}

// The copy goes only into a backup folder the home's rule passes: one that
// cannot be made (a file in its way), one its group may write, or another
// account's link at its name leaves no copy, and so no upgrade, with the
// reason in the box (the folder's line for a refusal).
TEST_P(StartupRoad, AnUpgradeWithoutItsCopyChangesNothing)
{
    struct Case {
        const char* what;
        std::function<QString()> plant;  // the Backup_Dir it leaves
        const char* why;                 // the folder's refusal; nullptr: no refusal line
    } cases[] = {
        {"a file in its way",
         [this] {
             writeFile(path(QStringLiteral("Blocked")), "x");
             return path(QStringLiteral("Blocked/Backup/"));
         },
         nullptr},
        {"a backup folder its group may write",
         [this] {
             const QString open = path(QStringLiteral("Open/"));
             EXPECT_TRUE(FixtureModes::Folder(open, 0770));
             return open;
         },
         "Folder is writable by its group - not used: "},
        {"another account's link at the backup folder",
         [this] {
             const QString elsewhere = path(QStringLiteral("Elsewhere"));
             EXPECT_TRUE(FixtureModes::Folder(elsewhere, 0750));
             const QByteArray link = QFile::encodeName(path(QStringLiteral("Linked")));
             EXPECT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), link.constData()), 0);
             EXPECT_EQ(::lchown(link.constData(), 4242, 4242), 0);
             return path(QStringLiteral("Linked/"));
         },
         "Folder is a link - not used: "},
    };
    installRegistry();
    createDatabase();
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"dbversion\" = 800"));
    bool ran = false;
    for (const char* step : {"widen_user_id", "widen_carrier_login", "widen_carrier_phone_number", "widen_settings_paths",
                             "widen_dialer_carrier", "widen_preset_msg_file", "convert800to1000", "UpdateSettings90to100"})
        RegisterUpgradeStep(QLatin1String(step), [&ran](DBObject&) { return ran = true; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.why && ::geteuid() != 0)
            continue;  // planting another account's link takes root
        const QString backup = c.plant();
        setRegistry(mdlZLRegistry::ProductKey, QStringLiteral("Backup_Dir"), backup);
        prompt->boxes.clear();
        prompt->answer(QStringLiteral("Update Database"), ZlAnswer::Yes).answer(QStringLiteral("Update Error"), ZlAnswer::OK);
        const auto [code, err] = runFailingRoad();
        EXPECT_EQ(code, 1);
        EXPECT_TRUE(err.contains(QStringLiteral("ZLAdmin: The database could not be copied before the upgrade: ")))
            << err.toStdString();
        ASSERT_EQ(prompt->boxes.size(), 2);
        const QString box = prompt->boxes[1].text;
        EXPECT_TRUE(box.startsWith(QStringLiteral("The database could not be copied before the upgrade: "))) << box.toStdString();
        EXPECT_TRUE(box.endsWith(QStringLiteral(". Nothing was changed.")));
        if (c.why) {
            EXPECT_TRUE(box.contains(QLatin1String(c.why) + backup)) << box.toStdString();
        }
        EXPECT_FALSE(ran);
        EXPECT_EQ(rawValue(QStringLiteral("SELECT \"dbversion\" FROM \"settings\"")), QStringLiteral("800"));
        EXPECT_TRUE(QDir(path(QStringLiteral("Elsewhere"))).isEmpty());
    }
}

TEST_P(StartupRoad, AJetFileIsRefusedAndLeftAsItWas)
{
    if (pg())
        GTEST_SKIP() << "a database file only";
    installRegistry();
    QByteArray jet(4096, '\0');
    jet.replace(4, 15, "Standard Jet DB");
    QFile::remove(dbDir() + QStringLiteral("zephlink.mdb"));
    writeFile(dbDir() + QStringLiteral("zephlink.mdb"), jet);
    prompt->answer(QStringLiteral("Database Format"), ZlAnswer::OK);
    const auto [code, err] = runFailingRoad();
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(err.contains(QStringLiteral("ZLAdmin: ") + dbDir() + QStringLiteral("zephlink.mdb is a Microsoft Access")))
        << err.toStdString();
    ASSERT_EQ(prompt->boxes.size(), 1);
    EXPECT_EQ(prompt->boxes[0].text,
              dbDir() + QStringLiteral("zephlink.mdb is a Microsoft Access (Jet) database file, which cannot be opened "
                                       "on this system. See \"Bringing an older database over\" in the README."));
    EXPECT_EQ(readFile(dbDir() + QStringLiteral("zephlink.mdb")), jet);
    EXPECT_TRUE(Copies(path(QStringLiteral("Database/Backup/"))).isEmpty());
}

ZL_DB_ENGINES(StartupRoad);

}  // namespace
