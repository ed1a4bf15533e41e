// The client's start-up road in process, on both engines: from the registry
// to the shown send window, and every end on the way (no database, another
// version, the client switched off, a second copy, the server list, a
// refused password, a server that refuses the login whatever the password).
#include "client/ClientFixture.h"

#include "client/core/frmDBPassword.h"
#include "client/core/frmNewDBLocation.h"
#include "client/core/frmServerList.h"
#include "client/core/setup_form.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/process/OsUser.h"
#include "support/FixtureModes.h"
#include "support/OwnPgCluster.h"
#include "support/Plantings.h"
#include "support/CapturedStderr.h"
#include "shared/widgets/ZlStartRefusal.h"

#include <sys/stat.h>
#include "support/RefusedServerPassword.h"


#include <sys/file.h>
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

// A connection file in the database folder that the rule passes over (its
// group may write it) opens no database, the SQLite file beside it no more
// than the server: the client ends 1 with the file's own line in a box and
// on standard error, and offers no other folder, for the folder holds what
// its operator asked for.
TEST_P(ClientStartupRoad, APassedOverConnectionFileEndsTheStartWithItsLine)
{
    installClient();
    createDatabase();
    const QString file = dbDir() + QStringLiteral("SqlServerConnectionString.txt");
    if (!QFileInfo::exists(file))
        writeFile(file, "host=elsewhere dbname=zephlink\r\n");
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0664), 0);
    const QString line = QStringLiteral("File is writable by its group - passed over: ") + file + QStringLiteral(" (owner ");
    prompt->answer(QStringLiteral("Zephlink Client Not Started"), ZlAnswer::OK);
    testing::internal::CaptureStderr();
    const int code = runRoad();
    const QString err = QString::fromLocal8Bit(testing::internal::GetCapturedStderr());
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(err.contains(QStringLiteral("zlc: ") + line)) << err.toStdString();
    ASSERT_EQ(prompt->boxes.size(), 1);
    EXPECT_TRUE(prompt->boxes[0].text.contains(line)) << prompt->boxes[0].text.toStdString();
    EXPECT_EQ(QCNet::SendForm, nullptr);
    EXPECT_TRUE(prompt->windows.isEmpty());
    EXPECT_TRUE(prompt->drained());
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

}  // namespace
