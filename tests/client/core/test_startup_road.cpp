// The client's start-up road in process, on both engines: from the registry
// to the shown send window, and every end on the way (no database, another
// version, the client switched off, a second copy, the server list, a
// refused password, a server that refuses the login whatever the password).
#include "client/ClientFixture.h"

#include "client/core/frmDBPassword.h"
#include "client/core/frmNewDBLocation.h"
#include "client/core/frmServerList.h"
#include "client/core/setup_form.h"
#include "shared/db/DBObject.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/process/OsUser.h"
#include "support/FixtureModes.h"
#include "support/OwnPgCluster.h"
#include "support/Plantings.h"
#include "support/CapturedStderr.h"
#include "support/OtherAccount.h"
#include "shared/widgets/ZlStartRefusal.h"

#include <sys/stat.h>
#include "support/RefusedServerPassword.h"


#include <QScopeGuard>

#include <grp.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <optional>
#include <fcntl.h>
#include <unistd.h>

namespace {

class ClientStartupRoad : public ClientFixture {};

TEST_P(ClientStartupRoad, ReachesTheSendWindowWithItsTimerRunning)
{
    installClient();
    createDatabase();
    ASSERT_EQ(runRoad(), -1);
    zlc::send_form* send = QCNet::SendForm;
    ASSERT_NE(send, nullptr);
    EXPECT_TRUE(send->isVisible());
    EXPECT_EQ(send->windowTitle(), QStringLiteral("Zephlink Client"));
    EXPECT_TRUE(send->repeat_timer.isActive());
    EXPECT_EQ(QCNet::ProgramName, QStringLiteral("ZephlinkClient"));
    EXPECT_FALSE(QCNet::CreatorMachine.isEmpty());
    EXPECT_LE(QCNet::CreatorMachine.size(), 40);
    EXPECT_TRUE(QCNet::ShowLocalRecipients);
    // The presets file is made in the database folder at the first start.
    EXPECT_EQ(QCNet::Settings.PresetFile, dbDir() + QStringLiteral("Presets.txt"));
    EXPECT_TRUE(mdlZLCommon::isfile(dbDir() + QStringLiteral("Presets.txt")));
    EXPECT_EQ(send->btnProg1.text(), QStringLiteral("Prog 1"));
    EXPECT_EQ(send->sbrCounters.PanelText(3), QStringLiteral("Sent:  0"));
    screenshot(send, QStringLiteral("send_form"));
    EXPECT_TRUE(prompt->drained());
}

TEST_P(ClientStartupRoad, AVersionOrSwitchOfTheServerEndsTheRoadWithItsBox)
{
    struct {
        const char* update;
        const char* title;
        bool offersFolder;
    } cases[] = {{"UPDATE \"settings\" SET \"dbversion\" = 999", "Version Mismatch", true},
                 {"UPDATE \"settings\" SET \"dbversion\" = 1001", "Version Mismatch", true},
                 {"UPDATE \"settings\" SET \"gui_enabled\" = FALSE", "Client Disabled", false}};
    installClient();
    createDatabase();
    for (const auto& c : cases) {
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"dbversion\" = 1000, \"gui_enabled\" = TRUE"));
        rawExec(QString::fromLatin1(c.update));
        prompt->answer(QString::fromLatin1(c.title), ZlAnswer::OK);
        if (c.offersFolder)
            prompt->onWindow(QStringLiteral("frmNewDBLocation"), [](QWidget& w) {
                QTest::mouseClick(&static_cast<zlc::frmNewDBLocation&>(w).bye, Qt::LeftButton);
            });
        EXPECT_EQ(runRoad(), 0) << c.update;
        EXPECT_EQ(QCNet::SendForm, nullptr);
        EXPECT_TRUE(prompt->drained()) << c.update;
    }
}

TEST_P(ClientStartupRoad, AFolderWithoutADatabaseOffersAnotherAndEndsWhenNoneIsGiven)
{
    installClient();
    setUserValue(QStringLiteral("DB_Dir"), path(QStringLiteral("empty/")));
    FixtureModes::Folder(path(QStringLiteral("empty/")));
    createDatabase();
    prompt->onWindow(QStringLiteral("frmNewDBLocation"), [](QWidget& w) {
        auto& d = static_cast<zlc::frmNewDBLocation&>(w);
        screenshot(&d, QStringLiteral("frmNewDBLocation"));
        QTest::mouseClick(&d.bye, Qt::LeftButton);
    });
    EXPECT_EQ(runRoad(), 0);

    // Given the right folder (typed without its closing slash), the road
    // goes on, and the folder is saved with one.
    prompt->answer(QStringLiteral("Directory Error"), ZlAnswer::OK);
    prompt->onWindow(QStringLiteral("frmNewDBLocation"), [this](QWidget& w) {
        auto& d = static_cast<zlc::frmNewDBLocation&>(w);
        d.datadir.setText(path(QStringLiteral("nowhere")));
        QTest::mouseClick(&d.apply, Qt::LeftButton);
        d.datadir.setText(dbDir().chopped(1));
        QTest::mouseClick(&d.apply, Qt::LeftButton);
    });
    ASSERT_EQ(runRoad(), -1);
    EXPECT_EQ(mdlZLRegistry::QueryValueCU(kClientKey, QStringLiteral("DB_Dir")), dbDir());
    EXPECT_TRUE(prompt->drained());
}

// A file in the database folder that the rule passes over opens no
// database, never the other one in its place: a connection file its group
// may write (the SQLite file beside it no more than the server), or another
// account's link at the SQLite file. The client ends 1 with the file's own
// line in a box and on standard error, and offers no other folder, for the
// folder holds what its operator asked for.
TEST_P(ClientStartupRoad, APassedOverFileEndsTheStartWithItsLine)
{
    installClient();
    createDatabase();
    const QString connection = dbDir() + QStringLiteral("SqlServerConnectionString.txt");
    const QString sqlite = dbDir() + QStringLiteral("zephlink.mdb");
    const struct {
        const char* what;
        bool sqliteOnly;
        std::function<void()> plant;
        QString line;  // up to its owner
    } cases[] = {
        {"a connection file its group may write", false,
         [&] {
             if (!QFileInfo::exists(connection))
                 writeFile(connection, "host=elsewhere dbname=zephlink\r\n");
             ASSERT_EQ(::chmod(QFile::encodeName(connection).constData(), 0664), 0);
         },
         QStringLiteral("File is writable by its group - passed over: ") + connection + QStringLiteral(" (owner ")},
        {"another account's link at the SQLite file", true,
         [&] {
             QFile::remove(connection);
             const QString aside = path(QStringLiteral("Elsewhere/"));
             ASSERT_TRUE(FixtureModes::Folder(aside));
             ASSERT_EQ(::rename(QFile::encodeName(sqlite).constData(),
                                QFile::encodeName(aside + QStringLiteral("zephlink.mdb")).constData()),
                       0);
             ASSERT_TRUE(Plant(Planting::Link, sqlite, QByteArray(), aside));
         },
         QStringLiteral("File is a link that is not the operator's - passed over: ") + sqlite + QStringLiteral(" (owner ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.sqliteOnly && (pg() || ::geteuid() != 0))
            continue;  // a server database has no SQLite file; another account's link takes root
        c.plant();
        prompt.reset();
        prompt = std::make_unique<ScriptedPrompt>();
        prompt->answer(QStringLiteral("Zephlink Client Not Started"), ZlAnswer::OK);
        CapturedStderr captured;
        const int code = runRoad();
        const QString err = captured.text();
        EXPECT_EQ(code, 1);
        EXPECT_TRUE(err.contains(QStringLiteral("zlc: ") + c.line)) << err.toStdString();
        ASSERT_EQ(prompt->boxes.size(), 1);
        EXPECT_TRUE(prompt->boxes[0].text.contains(c.line)) << prompt->boxes[0].text.toStdString();
        EXPECT_EQ(QCNet::SendForm, nullptr);
        EXPECT_TRUE(prompt->windows.isEmpty());
        EXPECT_TRUE(prompt->drained());
    }
}

// The two ways a database folder that stands there holds nothing for the
// user: the user may not open it (a folder of root's closed to others, the
// user uid 4242), or the rule refuses it (its group may write it). Each
// lays the folder out and says what its line says; the mend undoes it.
struct UnusableFolder {
    const char* what;
    bool otherAccount;
    mode_t mode;
    const char* line;  // the folder's line up to its path
};

const UnusableFolder kUnusableFolders[] = {
    {"a folder the user may not open", true, 0700, "Folder cannot be opened (Permission denied) - not used: "},
    {"a folder the rule refuses", false, 0770, "Folder is writable by its group - not used: "},
};

class ClientUnusableFolder : public ClientFixture {
protected:
    // The database folder laid out as kind: the way to it open for the
    // other account to pass, the folder itself in its mode.
    void layOut(const UnusableFolder& kind)
    {
        OtherAccountProcess::OpenTheWay(home());
        ASSERT_EQ(::chmod(QFile::encodeName(dbDir()).constData(), kind.mode), 0);
    }
    void mend() { ASSERT_EQ(::chmod(QFile::encodeName(dbDir()).constData(), 0755), 0); }
    QString lineOf(const UnusableFolder& kind)
    {
        return QLatin1String(kind.line) + dbDir();
    }
    QByteArray log() { return readFile(path(QStringLiteral("Logs/ZephlinkClient.log"))); }
};

// Step 11 of the road on a folder that holds nothing for the user is the
// road's access failure, not a folder without a database: "Access Denied",
// then the folder window; cancelled, the step finds the same and ends; a
// folder applied there (the same one mended) lets the road go on. The
// folder's line goes to standard error (and to the log where the user may
// write it). The server list that names the folder is the last step before
// the folder's: from there on the user's rights are the other account's.
TEST_P(ClientUnusableFolder, TheRoadSaysAccessDeniedThenOffersAnotherFolder)
{
    if (!OtherAccountStep::Possible())
        GTEST_SKIP() << "another account's rights need root";
    installClient();
    createDatabase();
    ASSERT_TRUE(Sound(progDir() + QStringLiteral("serverlist.txt"), ("Main," + dbDir() + "\r\n").toUtf8()));
    for (const UnusableFolder& kind : kUnusableFolders) {
        for (const bool mended : {false, true}) {
            SCOPED_TRACE(std::string(kind.what) + (mended ? ", mended" : ", cancelled"));
            layOut(kind);
            prompt.reset();
            prompt = std::make_unique<ScriptedPrompt>();
            std::optional<OtherAccountStep> user;
            prompt->onWindow(QStringLiteral("frmServerList"), [&](QWidget& w) {
                QTest::mouseClick(&static_cast<zlc::frmServerList&>(w).btnAccept, Qt::LeftButton);
                if (kind.otherAccount)
                    user.emplace();
            });
            prompt->answer(QStringLiteral("Access Denied"), ZlAnswer::OK);
            prompt->onWindow(QStringLiteral("frmNewDBLocation"), [&](QWidget& w) {
                auto& d = static_cast<zlc::frmNewDBLocation&>(w);
                EXPECT_EQ(d.windowTitle(), QStringLiteral("Server Database"));
                EXPECT_EQ(d.datadir.text(), dbDir());
                if (!mended) {
                    QTest::mouseClick(&d.bye, Qt::LeftButton);
                    return;
                }
                user.reset();
                mend();
                d.datadir.setText(dbDir().chopped(1));
                QTest::mouseClick(&d.apply, Qt::LeftButton);
            });
            if (!mended)
                prompt->answer(QStringLiteral("Access Denied"), ZlAnswer::OK);
            CapturedStderr err;
            const int code = runRoad();
            user.reset();
            const QString said = err.text();
            EXPECT_EQ(code, mended ? -1 : 0);
            EXPECT_TRUE(said.contains(QStringLiteral("zlc: ") + lineOf(kind))) << said.toStdString();
            if (!kind.otherAccount) {
                EXPECT_TRUE(log().contains(lineOf(kind).toUtf8())) << log().constData();
            }
            // The box carries the folder's line as said, its fix too.
            const qsizetype at = said.indexOf(QStringLiteral("zlc: ") + lineOf(kind));
            const QString line = at < 0 ? QString() : said.mid(at + 5, said.indexOf(QLatin1Char('\n'), at) - at - 5);
            if (!kind.otherAccount) {
                EXPECT_TRUE(line.contains(QStringLiteral("(owner root, mode 0770; fix: chmod g-w,o-w ") + dbDir()))
                    << line.toStdString();
            }
            ASSERT_GE(prompt->boxes.size(), 1);
            EXPECT_EQ(prompt->boxes[0].text.toStdString(),
                      (QStringLiteral("Unable to access the paging server's database. This is usually caused by "
                                      "insufficient rights.\n\n") +
                       line)
                          .toStdString());
            const QStringList titles = mended ? QStringList{QStringLiteral("Access Denied")}
                                              : QStringList{QStringLiteral("Access Denied"), QStringLiteral("Access Denied")};
            EXPECT_EQ(prompt->titles(), titles);
            EXPECT_EQ(prompt->windows, (QStringList{QStringLiteral("frmServerList"), QStringLiteral("frmNewDBLocation")}));
            EXPECT_EQ(QCNet::SendForm != nullptr, mended);
            EXPECT_TRUE(prompt->drained());
            delete QCNet::SendForm;
            QCNet::Db.reset();
        }
    }
}

// The road on a folder that opens for the user but whose database the user
// may not open (the engine's lock file cannot be made in a folder the user
// may not write): "Access Denied" with the file's line, then the folder
// window, as for a folder that holds nothing for the user; cancelled, the
// step meets the same and ends.
TEST_P(ClientUnusableFolder, TheRoadSaysAccessDeniedForADatabaseFileTheUserMayNotOpen)
{
    if (!OtherAccountStep::Possible() || pg())
        GTEST_SKIP() << "another account's rights need root; a server database has no SQLite file";
    installClient();
    createDatabase();
    ASSERT_TRUE(Sound(progDir() + QStringLiteral("serverlist.txt"), ("Main," + dbDir() + "\r\n").toUtf8()));
    OtherAccountProcess::OpenTheWay(home());
    QFile::remove(dbDir() + QStringLiteral("zephlink.ldb"));
    std::optional<OtherAccountStep> user;
    prompt->onWindow(QStringLiteral("frmServerList"), [&](QWidget& w) {
        QTest::mouseClick(&static_cast<zlc::frmServerList&>(w).btnAccept, Qt::LeftButton);
        user.emplace();
    });
    prompt->answer(QStringLiteral("Access Denied"), ZlAnswer::OK);
    prompt->onWindow(QStringLiteral("frmNewDBLocation"),
                     [](QWidget& w) { QTest::mouseClick(&static_cast<zlc::frmNewDBLocation&>(w).bye, Qt::LeftButton); });
    prompt->answer(QStringLiteral("Access Denied"), ZlAnswer::OK);
    CapturedStderr err;
    const int code = runRoad();
    user.reset();
    const QString line = QStringLiteral("File cannot be opened (Permission denied) - no database is opened: ") + dbDir() +
                         QStringLiteral("zephlink.ldb");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(prompt->titles(), (QStringList{QStringLiteral("Access Denied"), QStringLiteral("Access Denied")}));
    EXPECT_EQ(prompt->boxes.value(0).text.toStdString(),
              (QStringLiteral("Unable to access the paging server's database. This is usually caused by insufficient "
                              "rights.\n\n") +
               line)
                  .toStdString());
    EXPECT_TRUE(err.text().contains(QStringLiteral("zlc: ") + line)) << err.text().toStdString();
    EXPECT_EQ(QCNet::SendForm, nullptr);
    EXPECT_TRUE(prompt->drained());
}

// Both windows' folder tests find no database in a folder that stands there
// and holds nothing for the user: the browser's pick says "not found at this
// location" and opens again, Apply says "could not be found in this
// directory" and keeps the window; the folder's line goes to standard error
// (and to the log where the user may write it).
TEST_P(ClientUnusableFolder, BothWindowsFindNoDatabaseThere)
{
    if (!OtherAccountStep::Possible())
        GTEST_SKIP() << "another account's rights need root";
    createDatabase();
    QCNet::Settings.DB_Dir = dbDir();
    QCNet::FirstRun = true;  // the setup window reads no database then
    ctx().ModuleName = QStringLiteral("ZephlinkClient");  // as the road names it
    const auto folderTests = [this](auto& window, const UnusableFolder& kind) {
        window.Load();
        window.show();
        prompt->folder(dbDir().chopped(1)).folder(QString());
        prompt->answer(QStringLiteral("Server Database Not Found"), ZlAnswer::OK);
        prompt->answer(QStringLiteral("Database Not Found"), ZlAnswer::OK);
        CapturedStderr err;
        {
            std::optional<OtherAccountStep> user;
            if (kind.otherAccount)
                user.emplace();
            QTest::mouseClick(&window.Command1, Qt::LeftButton);
            window.datadir.setText(dbDir().chopped(1));
            QTest::mouseClick(&window.apply, Qt::LeftButton);
        }
        EXPECT_EQ(prompt->titles(), (QStringList{QStringLiteral("Server Database Not Found"), QStringLiteral("Database Not Found")}));
        EXPECT_EQ(prompt->boxes.value(0).text, QStringLiteral("The server's database was not found at this location"));
        EXPECT_EQ(prompt->boxes.value(1).text, QStringLiteral("The database could not be found in this directory"));
        EXPECT_TRUE(prompt->drained());
        const QString said = err.text();
        EXPECT_EQ(said.count(QStringLiteral("zlc: ") + lineOf(kind)), 2) << said.toStdString();
        if (!kind.otherAccount) {
            EXPECT_TRUE(log().contains(lineOf(kind).toUtf8()));
        }
        prompt->boxes.clear();
    };
    for (const UnusableFolder& kind : kUnusableFolders) {
        SCOPED_TRACE(kind.what);
        layOut(kind);
        {
            SCOPED_TRACE("frmNewDBLocation");
            zlc::frmNewDBLocation location;
            folderTests(location, kind);
            EXPECT_EQ(QCNet::Settings.DB_Dir, dbDir());
        }
        {
            SCOPED_TRACE("setup_form");
            zlc::setup_form setup;
            folderTests(setup, kind);
            EXPECT_FALSE(setup.SettingsApplied);
        }
        mend();
    }
    QCNet::FirstRun = false;
}

// Setup's Apply for a user who may read the database folder but neither
// make the engine's lock file there nor read the SQLite file: "Access
// Denied" once, its box naming the file and why (and standard error), never
// the error routine's rounds ending in a file error that names no file.
TEST_P(ClientUnusableFolder, SetupApplyWithoutTheRightToTheDatabaseFileNamesTheFile)
{
    if (!ThrowAwayAccounts::Possible() || pg())
        GTEST_SKIP() << "another account's rights need root; a server database has no SQLite file";
    createDatabase();
    QCNet::Settings.DB_Dir = dbDir();
    QCNet::FirstRun = true;  // the setup window reads no database then
    ctx().ModuleName = QStringLiteral("ZephlinkClient");
    QCNet::Db = std::make_unique<DBObject>();
    OtherAccountProcess::OpenTheWay(home());
    ASSERT_EQ(::chmod(QFile::encodeName(dbDir() + QStringLiteral("zephlink.mdb")).constData(), 0600), 0);
    // The step's own settings store: a folder of root's whose group, root's
    // private one, is the step's, so that Apply's save goes through.
    ThrowAwayAccounts accounts;
    const QString group = accounts.AddGroup(QStringLiteral("s"), {QStringLiteral("root")});
    ASSERT_FALSE(group.isEmpty());
    const gid_t gid = ::getgrnam(group.toLocal8Bit().constData())->gr_gid;
    const QString store = home() + QStringLiteral("/.config/zephlink");
    ASSERT_TRUE(FixtureModes::Folder(store, 0770));
    OtherAccountProcess::OpenTheWay(store);
    ASSERT_EQ(::chown(QFile::encodeName(store).constData(), 0, gid), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(store).constData(), 0770), 0);
    zlc::setup_form setup;
    setup.Load();
    setup.show();
    prompt->answer(QStringLiteral("Access Denied"), ZlAnswer::OK);
    CapturedStderr err;
    int code = 0;
    {
        ::setfsgid(gid);
        ::setfsuid(OtherAccountStep::kAccount);
        const auto back = qScopeGuard([] {
            ::setfsuid(0);
            ::setfsgid(0);
        });
        setup.datadir.setText(dbDir());
        code = endCode([&] { QTest::mouseClick(&setup.apply, Qt::LeftButton); });
    }
    const QString line = QStringLiteral("File cannot be opened (Permission denied) - no database is opened: ") + dbDir() +
                         QStringLiteral("zephlink.ldb");
    EXPECT_EQ(code, -1);
    EXPECT_EQ(prompt->titles(), QStringList{QStringLiteral("Access Denied")});
    EXPECT_EQ(prompt->boxes.value(0).text.toStdString(),
              (QStringLiteral("Unable to access the paging server's database. This is usually caused by insufficient "
                              "rights.\n\n") +
               line)
                  .toStdString());
    EXPECT_TRUE(err.text().contains(QStringLiteral("zlc: ") + line)) << err.text().toStdString();
    EXPECT_TRUE(prompt->drained());
    QCNet::FirstRun = false;
}

TEST_P(ClientStartupRoad, ASecondCopyEndsUnlessAServerListStandsBesideTheProgram)
{
    installClient();
    createDatabase();
    // Another copy holds the user's lock.
    const QString dir = path(QStringLiteral("xdg/zephlink/"));
    FixtureModes::Folder(dir);
    const int fd = ::open(QFile::encodeName(dir + QStringLiteral("ZephlinkClient.lock")).constData(), O_RDWR | O_CREAT, 0640);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    prompt->answer(QStringLiteral("Duplicate Application"), ZlAnswer::OK);
    EXPECT_EQ(runRoad(), 0);
    EXPECT_EQ(prompt->boxes.last().text,
              QStringLiteral("Another copy of the Zephlink Client is already running.  Quitting..."));

    // A list the rule passes over (another account's link at its name) is
    // as none: the second copy still ends.
    const QString list = progDir() + QStringLiteral("serverlist.txt");
    ASSERT_TRUE(Plant(Planting::Link, list, "Theirs,/x/\r\n", path(QStringLiteral("aside"))));
    prompt->answer(QStringLiteral("Duplicate Application"), ZlAnswer::OK);
    EXPECT_EQ(runRoad(), 0);
    EXPECT_EQ(prompt->boxes.last().text,
              QStringLiteral("Another copy of the Zephlink Client is already running.  Quitting..."));
    ASSERT_EQ(::unlink(QFile::encodeName(list).constData()), 0);

    // With a server list there is no such test; the entry of the current
    // folder (in other letter case) is offered first, and its own folder is
    // taken, whatever its name holds.
    writeFile(progDir() + QStringLiteral("serverlist.txt"),
              QStringLiteral("Branch (old),/srv/other/\r\nHead (main),%1\r\n\r\nAfter,/never/\r\n")
                  .arg(dbDir().toUpper())
                  .toUtf8());
    setUserValue(QStringLiteral("DB_Dir"), dbDir().toUpper());
    const QString upper = dbDir().toUpper();
    prompt->onWindow(QStringLiteral("frmServerList"), [&](QWidget& w) {
        auto& d = static_cast<zlc::frmServerList&>(w);
        EXPECT_EQ(d.lstServers.count(), 2);
        EXPECT_EQ(d.lstServers.currentRow(), 1);
        screenshot(&d, QStringLiteral("frmServerList"));
        d.lstServers.setCurrentRow(1);
        // The database itself lies in the folder as the test made it.
        QCNet::Settings.DB_Dir = dbDir();
        QTest::mouseClick(&d.btnAccept, Qt::LeftButton);
    });
    // The chosen folder in capitals holds no database on a case-sensitive
    // system: the folder window offers the real one.
    prompt->onWindow(QStringLiteral("frmNewDBLocation"), [this](QWidget& w) {
        auto& d = static_cast<zlc::frmNewDBLocation&>(w);
        d.datadir.setText(dbDir());
        QTest::mouseClick(&d.apply, Qt::LeftButton);
    });
    ASSERT_EQ(runRoad(), -1);
    EXPECT_EQ(QCNet::SendForm->windowTitle(), QStringLiteral("Zephlink Client - Head (main)  "));
    ::close(fd);
}

TEST_P(ClientStartupRoad, TheServerListReadsItsRedirectionAndStopsAtTheFirstEmptyLine)
{
    const QString lists = path(QStringLiteral("lists/"));
    FixtureModes::Folder(lists);
    writeFile(lists + QStringLiteral("serverlist.txt"), "One,/a\r\nTwo,/b/\r\n,/c/\r\nThree,/d/\r\n");
    struct {
        QString firstLine;
        QStringList texts;
    } cases[] = {
        {QStringLiteral(" REDIRECT ,") + lists, {QStringLiteral("One  (/a/)"), QStringLiteral("Two  (/b/)")}},
        {QStringLiteral("redirect,") + lists.chopped(1), {}},
        {QStringLiteral("Only,/x/"), {QStringLiteral("Only  (/x/)")}},
    };
    for (const auto& c : cases) {
        writeFile(progDir() + QStringLiteral("serverlist.txt"), (c.firstLine + QStringLiteral("\r\n")).toUtf8());
        QStringList texts;
        for (const QCNet::ServerEntry& e : QCNet::ReadServerList(progDir()))
            texts << e.Text();
        EXPECT_EQ(texts, c.texts) << c.firstLine.toStdString();
    }
}

// A list another account could have written (beside the program or where a
// redirection points) names no server: each planting, and a folder above it
// the group may write, reads as no list with its line; the user's own lists
// are read.
TEST_P(ClientStartupRoad, AServerListAnotherAccountCouldWriteIsPassedOver)
{
    const QString lists = path(QStringLiteral("lists/"));
    FixtureModes::Folder(lists);
    const QString aside = path(QStringLiteral("aside"));
    const QString direct = progDir() + QStringLiteral("serverlist.txt");
    const QString redirected = lists + QStringLiteral("serverlist.txt");
    const QByteArray redirect = (QStringLiteral("redirect,") + lists + QStringLiteral("\r\n")).toUtf8();
    const auto read = [this](QStringList& passedOver) {
        passedOver.clear();
        QStringList texts;
        for (const QCNet::ServerEntry& e : QCNet::ReadServerList(progDir(), &passedOver))
            texts << e.Text();
        return texts;
    };
    QStringList passedOver;
    for (const PlantingCase& c : PlantingCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Plant(c.kind, direct, "Theirs,/x/\r\n", aside));
        EXPECT_TRUE(read(passedOver).isEmpty());
        ASSERT_EQ(passedOver.size(), 1);
        EXPECT_TRUE(passedOver[0].startsWith(QStringLiteral("File %1 - passed over: %2 (").arg(QLatin1String(c.why), direct)))
            << passedOver[0].toStdString();
        // Nor does it switch the client to a list of servers.
        QString line;
        EXPECT_FALSE(QCNet::HasServerList(progDir(), &line));
        EXPECT_TRUE(line.startsWith(QStringLiteral("File %1 - passed over: %2 (").arg(QLatin1String(c.why), direct)))
            << line.toStdString();
        ASSERT_TRUE(Sound(direct, redirect));
        EXPECT_TRUE(QCNet::HasServerList(progDir(), &line));
        EXPECT_TRUE(line.isEmpty()) << line.toStdString();
        ASSERT_TRUE(Plant(c.kind, redirected, "Theirs,/x/\r\n", aside));
        EXPECT_TRUE(read(passedOver).isEmpty());
        ASSERT_EQ(passedOver.size(), 1);
        EXPECT_TRUE(passedOver[0].startsWith(QStringLiteral("File %1 - passed over: %2 (").arg(QLatin1String(c.why), redirected)))
            << passedOver[0].toStdString();
    }
    ASSERT_TRUE(Sound(redirected, "Ours,/y/\r\n"));
    EXPECT_EQ(read(passedOver), QStringList{QStringLiteral("Ours  (/y/)")});
    EXPECT_TRUE(passedOver.isEmpty());
    // A folder above the redirected list that the group may write.
    ASSERT_EQ(::chmod(QFile::encodeName(lists).constData(), 0775), 0);
    EXPECT_TRUE(read(passedOver).isEmpty());
    EXPECT_EQ(passedOver, QStringList{QStringLiteral("Folder is writable by its group - not used: ") + lists});
    ASSERT_EQ(::chmod(QFile::encodeName(lists).constData(), 0755), 0);
    EXPECT_EQ(read(passedOver), QStringList{QStringLiteral("Ours  (/y/)")});
}

// The client takes its own files when they are root's or the desktop user's
// it runs as (no service account of its own): once its start check has run,
// as its program's does first, a list of another account's says which
// owners it takes, never "the service".
TEST_P(ClientStartupRoad, AServerListOfAnotherAccountNamesTheOwnersTheClientTakes)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another account's file needs root to be made";
    const QString direct = progDir() + QStringLiteral("serverlist.txt");
    ASSERT_TRUE(Plant(Planting::OtherAccount, direct, "Theirs,/x/\r\n", path(QStringLiteral("aside"))));
    CapturedStderr err;
    ASSERT_TRUE(ZlStartRefusal::SettingsSound(QStringLiteral("Zephlink Client"), true)) << err.text().toStdString();
    QStringList passedOver;
    EXPECT_TRUE(QCNet::ReadServerList(progDir(), &passedOver).isEmpty());
    ASSERT_EQ(passedOver.size(), 1);
    EXPECT_TRUE(passedOver[0].startsWith(QStringLiteral("File is not owned by root - passed over: ") + direct))
        << passedOver[0].toStdString();
}

TEST_P(ClientStartupRoad, WithoutAFolderTheFirstRunAsksForTheSetupAndExitEndsThere)
{
    createDatabase();
    setMachineValue(kClientKey, QStringLiteral("SyncTimeWithServer"), QStringLiteral("False"));
    prompt->onWindow(QStringLiteral("setup_form"), [](QWidget& w) {
        auto& setup = static_cast<zlc::setup_form&>(w);
        EXPECT_EQ(setup.bye.text(), QStringLiteral("Exit"));
        EXPECT_FALSE(setup.fgroups.isEnabled());
        QTest::mouseClick(&setup.bye, Qt::LeftButton);
    });
    EXPECT_EQ(runRoad(), 0);

    // Applied: the road goes on with the folder, the sender's default and
    // the task bar as the place to minimise to.
    prompt->onWindow(QStringLiteral("setup_form"), [this](QWidget& w) {
        auto& setup = static_cast<zlc::setup_form&>(w);
        EXPECT_EQ(setup.datadir.text(), home() + QStringLiteral("/Database/"));
        EXPECT_EQ(setup.fsender.text(), QStringLiteral("%LoginName%"));
        screenshot(&setup, QStringLiteral("setup_form"));
        setup.datadir.setText(dbDir().chopped(1));
        QTest::mouseClick(&setup.apply, Qt::LeftButton);
    });
    ASSERT_EQ(runRoad(), -1);
    EXPECT_FALSE(QCNet::FirstRun);
    EXPECT_EQ(mdlZLRegistry::QueryValueCU(kClientKey, QStringLiteral("DB_Dir")), dbDir());
    EXPECT_EQ(mdlZLRegistry::QueryValueCU(kClientKey, QStringLiteral("MinimizeToTaskBar")), QStringLiteral("True"));
    // 200 lines, the five buttons' registry labels first.
    const QByteArray presets = readFile(dbDir() + QStringLiteral("Presets.txt"));
    EXPECT_EQ(presets.count("\r\n"), 200);
    EXPECT_TRUE(presets.startsWith("\"Prog 1\",\"\",\"\"\r\n"));
    EXPECT_TRUE(prompt->drained());
}

TEST_P(ClientStartupRoad, ARefusedPasswordAsksForOneCutTo14Characters)
{
    if (!pg())
        GTEST_SKIP() << "only the server database asks for a password";
    installClient();
    createDatabase();
    // The connection text without its password: the server refuses it (3031).
    const RefusedServerPassword refused(dbDir() + QStringLiteral("SqlServerConnectionString.txt"),
                                        path(QStringLiteral("no-pgpass")));
    const QString typed = QStringLiteral("abcdefghijklmnopqrst");
    prompt->answer(QStringLiteral("Invalid Password"), ZlAnswer::OK);
    prompt->onWindow(QStringLiteral("frmDBPassword"), [&](QWidget& w) {
        auto& d = static_cast<zlc::frmDBPassword&>(w);
        screenshot(&d, QStringLiteral("frmDBPassword"));
        d.fpassword.setFocus();
        QTest::keyClicks(&d.fpassword, typed);
        EXPECT_EQ(d.fpassword.text(), typed.left(14));
        QTest::mouseClick(&d.btnApply, Qt::LeftButton);
    });
    // The road tried the cut text, was refused again, and asks once more;
    // Cancel ends the program.
    prompt->answer(QStringLiteral("Invalid Password"), ZlAnswer::OK);
    prompt->onWindow(QStringLiteral("frmDBPassword"), [&](QWidget& w) {
        EXPECT_EQ(ctx().DB_Password, typed.left(14));
        EXPECT_TRUE(QCNet::RunPassword.isEmpty());
        QTest::mouseClick(&static_cast<zlc::frmDBPassword&>(w).btnCancel, Qt::LeftButton);
    });
    EXPECT_EQ(runRoad(), 0);
    EXPECT_EQ(QCNet::SendForm, nullptr);
    EXPECT_TRUE(QCNet::DialogCancelled);
    EXPECT_TRUE(prompt->drained());
}

// A server that gives the login to the operating system's user name (peer
// on its socket, as Debian's own set-up does) refuses whatever password is
// typed: the road offers another database folder, as for any server it
// cannot reach, instead of asking for a password until Cancel.
TEST_P(ClientStartupRoad, APeerRefusalOffersAnotherFolderInsteadOfAPassword)
{
    if (!pg())
        GTEST_SKIP() << "a server connection only";
    ASSERT_NE(mdlZLCommon::OsUserName(), QStringLiteral("zl")) << "peer would let the role in";
    installClient();
    createDatabase();
    OwnPgCluster cluster;
    ASSERT_TRUE(cluster.started());
    ASSERT_TRUE(cluster.SetHba("local all postgres trust\nlocal all zl peer\n"));
    writeFile(dbDir() + QStringLiteral("SqlServerConnectionString.txt"),
              cluster.socketConnInfo().toUtf8() + " connect_timeout=10\r\n");
    prompt->onWindow(QStringLiteral("frmNewDBLocation"), [](QWidget& w) {
        QTest::mouseClick(&static_cast<zlc::frmNewDBLocation&>(w).bye, Qt::LeftButton);
    });
    // Should the road take it for a wrong password, the prompt is cancelled.
    prompt->answer(QStringLiteral("Invalid Password"), ZlAnswer::OK);
    prompt->onWindow(QStringLiteral("frmDBPassword"), [](QWidget& w) {
        QTest::mouseClick(&static_cast<zlc::frmDBPassword&>(w).btnCancel, Qt::LeftButton);
    });
    EXPECT_EQ(runRoad(), 0);
    EXPECT_EQ(QCNet::SendForm, nullptr);
    EXPECT_TRUE(prompt->boxes.isEmpty()) << prompt->titles().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(prompt->windows, QStringList{QStringLiteral("frmNewDBLocation")});
}

ZL_DB_ENGINES(ClientStartupRoad);
ZL_DB_ENGINES(ClientUnusableFolder);

}  // namespace
