// The program setup page and its Apply on both engines: the fill (exact run
// mode, switches "true" in any case), the rights check, the folder checks
// and the unsaved-changes question; a database folder change ending the
// program; the change to a service mode through the real zlverify and
// zephlink install verbs under a systemctl double that follows the unit
// files (account proven first, handed over without a password); and the
// restart road with the real zephlink and a fake module.
#include "AdminFixture.h"

#include "admin/shell/AdminOsUser.h"
#include "admin/shell/frmServiceLogin.h"
#include "admin/shell/frmSetup.h"
#include "admin/shell/treeform.h"
#include "shared/process/ServiceHost.h"
#include "shared/registry/Registry.h"
#include "shared/text/mdlZLCommonScramble.h"
#include "support/OpenFolderFix.h"
#include "support/Chattr.h"
#include "support/ProgramProcesses.h"
#include "support/TestSignal.h"
#include "support/FixtureModes.h"
#include "support/Wait.h"

#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <csignal>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace mdlZLAdmin;
using zladmin::frmServiceLogin;
using zladmin::frmSetup;

const QString kRunKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString kPassword = QStringLiteral("s3cret-Pw9");

class SetupPage : public AdminFixture {
protected:
    void SetUp() override
    {
        AdminFixture::SetUp();
        if (HasFatalFailure())
            return;
        oldSystemctl_ = ServiceHost::SystemctlProgram();
        ServiceHost::SetSystemctlProgram(binDir() + QStringLiteral("/../peers-bin/svcstate/systemctl"));
        qputenv("ZEPHLINK_UNIT_DIR", path(QStringLiteral("units")).toUtf8());
        writeFile(path(QStringLiteral("systemctl.follow")), "");
        openMainWindow();
    }
    void TearDown() override
    {
        if (zephlink_) {
            zephlink_->kill();
            zephlink_->waitForFinished(3000);
        }
        TestSignal::SendEach(ProgramProcesses::Find(progDir(), QString(), true, home()), SIGKILL);
        ServiceHost::SetSystemctlProgram(oldSystemctl_);
        qunsetenv("ZEPHLINK_UNIT_DIR");
        AdminFixture::TearDown();
    }
    frmSetup* open() { return qobject_cast<frmSetup*>(zladmin::MainWindow()->tree()->ShowPanel(QStringLiteral("frmSetup"))); }
    static QString reg(const QString& key, const char* name) { return mdlZLRegistry::QueryValueLM(key, QLatin1String(name)); }
    QString text(const char* file) { return QString::fromUtf8(readFile(path(QLatin1String(file)))); }
    // A program of the folder that notes its arguments, then runs the built one.
    void recordingProgram(const QString& name)
    {
        QFile::remove(progDir() + name);
        writeFile(progDir() + name, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"%1 $*\" >> \"$ZEPHLINK_HOME/argv.log\"\n"
                                                   "exec \"%2\" \"$@\"\n")
                                        .arg(name, binDir() + QLatin1Char('/') + name)
                                        .toUtf8());
        QFile::setPermissions(progDir() + name, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    void copyProgram(const QString& from, const QString& name)
    {
        QFile::remove(progDir() + name);
        ASSERT_TRUE(QFile::copy(from, progDir() + name));
        QFile::setPermissions(progDir() + name, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Processes started from this test's program folder for this home.
    QList<qint64> ourProcesses(const QString& name = QString()) const
    {
        return ProgramProcesses::Ids(ProgramProcesses::Find(progDir(), name, true, home()));
    }
    QString controlValue(const char* column)
    {
        return rawValue(QStringLiteral("SELECT \"%1\" FROM \"control\"").arg(QLatin1String(column)));
    }
    QString no() const { return pg() ? QStringLiteral("false") : QStringLiteral("0"); }

    std::unique_ptr<QProcess> zephlink_;

private:
    QString oldSystemctl_;
};

TEST_P(SetupPage, FillsExactlyAndRefusesWithoutRights)
{
    setRegistry(mdlZLRegistry::ServicesKey, QStringLiteral("Run_Type"), QStringLiteral("ntservice"));
    const struct {
        const char* value;
        const char* switchName;
        int box;
        bool on;
    } switchCases[] = {{"TRUE", "Sched_Run", 0, true},
                       {"1", "Connector1_Run", 6, false},
                       {"yes", "Connector2_Run", 7, false},
                       {"true", "Connector16_Run", 21, true}};
    for (const auto& c : switchCases)
        setRegistry(mdlZLRegistry::ServicesKey, QLatin1String(c.switchName), QLatin1String(c.value));
    frmSetup* page = open();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->fapplication.isChecked() || page->fntservice.isChecked() || page->fzlservice.isChecked());
    for (const auto& c : switchCases)
        EXPECT_EQ(page->switches[c.box].isChecked(), c.on) << c.switchName;
    EXPECT_EQ(page->switches[6].objectName(), QStringLiteral("fdialer1_reg_run"));
    EXPECT_EQ(page->fzledir.text(), dbDir());
    EXPECT_FALSE(page->apply.isEnabled());
    EXPECT_FALSE(ChangesMade);
    screenshot(zladmin::MainWindow(), QStringLiteral("frmSetup"));

    // A typed folder gets its "/" when left; the page asks before it goes.
    typeAndLeave(page->fArchDir, path(QStringLiteral("elsewhere")));
    EXPECT_EQ(page->fArchDir.text(), path(QStringLiteral("elsewhere/")));
    prompt->answer(QStringLiteral("Changes Not Saved"), ZlAnswer::No);
    ASSERT_NE(zladmin::MainWindow()->tree()->ShowPanel(QStringLiteral("about_form")), nullptr);
    EXPECT_EQ(reg(mdlZLRegistry::ProductKey, "Archive_Dir"), path(QStringLiteral("Archive/")));

    // Browsing: the program folder must hold zladmin (asked again until it
    // does or the dialog is cancelled); another row takes the folder with "/".
    page = open();
    ASSERT_NE(page, nullptr);
    prompt->folder(path(QStringLiteral("Logs"))).folder(QString());
    prompt->answer(QStringLiteral("Zephlink Not Found"), ZlAnswer::OK);
    QTest::mouseClick(&page->Command1, Qt::LeftButton);
    EXPECT_EQ(page->fprogdir.text(), progDir());
    EXPECT_FALSE(ChangesMade);
    prompt->folder(path(QStringLiteral("Archive")));
    QTest::mouseClick(&page->Command3, Qt::LeftButton);
    EXPECT_EQ(page->flogdir.text(), path(QStringLiteral("Archive/")));
    EXPECT_TRUE(page->apply.isEnabled());
    prompt->answer(QStringLiteral("Changes Not Saved"), ZlAnswer::No);
    ASSERT_NE(zladmin::MainWindow()->tree()->ShowPanel(QStringLiteral("about_form")), nullptr);

    // Without administrator rights on a server the page does not stay.
    asRoot = false;
    prompt->answer(QStringLiteral("Insufficient Rights"), ZlAnswer::OK);
    EXPECT_EQ(open(), nullptr);
    EXPECT_EQ(CurrentPanelName, about_form_name);
    // A workstation asks for none and shows the folders only.
    ServiceProgramMissing = true;
    page = open();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->switches[0].isHidden());
    EXPECT_TRUE(page->fntservice.isHidden());
    EXPECT_TRUE(prompt->drained());
}

TEST_P(SetupPage, ApplyChecksTheFoldersAndWritesThem)
{
    frmSetup* page = open();
    ASSERT_NE(page, nullptr);
    // A program folder without either program: refused, nothing written.
    typeAndLeave(page->fprogdir, path(QStringLiteral("Logs")));
    prompt->answer(QStringLiteral("Invalid Directory"), ZlAnswer::OK);
    QTest::mouseClick(&page->apply, Qt::LeftButton);
    EXPECT_EQ(prompt->boxes.last().text, QStringLiteral("Invalid program directory"));
    EXPECT_FALSE(ChangesMade);
    EXPECT_EQ(reg(mdlZLRegistry::ProductKey, "Prog_Dir"), progDir());
    page->fprogdir.setText(progDir());

    // A missing backup folder: No refuses, Yes creates it as typed.
    const QString backup = path(QStringLiteral("new backup/it's"));
    page->fBackDir.setFocus();
    page->fBackDir.setText(backup);  // applied with Enter: no leave, the "/" comes at Apply
    prompt->answer(QStringLiteral("Invalid Directory"), ZlAnswer::No);
    const int audits = auditRows().size();
    QTest::keyClick(&page->fBackDir, Qt::Key_Return);
    EXPECT_TRUE(ChangesMade);
    EXPECT_EQ(auditRows().size(), audits);
    EXPECT_EQ(reg(mdlZLRegistry::ProductKey, "Backup_Dir"), path(QStringLiteral("Database/Backup/")));
    prompt->answer(QStringLiteral("Invalid Directory"), ZlAnswer::Yes);
    QTest::keyClick(&page->fBackDir, Qt::Key_Return);
    EXPECT_TRUE(QFileInfo(backup).isDir());
    EXPECT_EQ(reg(mdlZLRegistry::ProductKey, "Backup_Dir"), backup + QLatin1Char('/'));
    EXPECT_EQ(auditRows().size(), audits + 1);
    EXPECT_EQ(auditRows().last(), QStringLiteral("Program/Settings|Modified|"));
    EXPECT_FALSE(page->apply.isEnabled());
    EXPECT_FALSE(ChangesMade);
    // No service step: systemctl never asked.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("systemctl.calls"))));
    EXPECT_TRUE(prompt->drained());
}

// Without the service program here, Apply asks for the database the open
// would take: the SQLite file under any spelling of its name, or through a
// link of the operator's; a link of another account's is none.
TEST_P(SetupPage, WithoutTheServiceProgramApplyTakesTheDatabaseAsTheOpenDoes)
{
    if (pg())
        GTEST_SKIP() << "the server is the database there";
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can plant a link of another account";
    frmSetup* page = open();
    ASSERT_NE(page, nullptr);
    const QString file = dbDir() + QStringLiteral("zephlink.mdb");
    const QString moved = dbDir() + QStringLiteral("held.mdb");
    const QByteArray link = QFile::encodeName(file);
    const struct {
        const char* what;
        QString name;  // the file's name, or "" for a link at the name
        uid_t linkOwner;
        bool taken;
    } cases[] = {
        {"another spelling", QStringLiteral("ZEPHLINK.MDB"), 0, true},
        {"a link of the operator's", QString(), 0, true},
        {"a link of another account's", QString(), 4242, false},
    };
    const bool wasMissing = ServiceProgramMissing;
    ServiceProgramMissing = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.name.isEmpty()) {
            ASSERT_TRUE(QFile::rename(file, dbDir() + c.name));
        } else {
            ASSERT_TRUE(QFile::rename(file, moved));
            ASSERT_EQ(::symlink("held.mdb", link.constData()), 0);
            ASSERT_EQ(::lchown(link.constData(), c.linkOwner, c.linkOwner), 0);
        }
        const qsizetype boxes = prompt->boxes.size();
        if (!c.taken)
            prompt->answer(QStringLiteral("Database Not Found"), ZlAnswer::OK);
        page->apply_Click();
        EXPECT_EQ(prompt->boxes.size(), boxes + (c.taken ? 0 : 1));
        if (!c.taken && prompt->boxes.size() > boxes) {
            EXPECT_EQ(prompt->boxes.last().text,
                      QStringLiteral("The Zephlink database was not found in the database directory. Unable to update."));
        }
        if (!c.name.isEmpty()) {
            ASSERT_TRUE(QFile::rename(dbDir() + c.name, file));
        } else {
            ASSERT_EQ(::unlink(link.constData()), 0);
            ASSERT_TRUE(QFile::rename(moved, file));
        }
        EXPECT_TRUE(prompt->drained());
    }
    ServiceProgramMissing = wasMissing;
}

// A registry file nobody may replace, root included: Apply refuses with the
// error icon before it looks at any folder, and writes nothing.
TEST_P(SetupPage, AnUnwritableRegistryRefusesApplyWithTheErrorIcon)
{
    frmSetup* page = open();
    ASSERT_NE(page, nullptr);
    const QString backup = path(QStringLiteral("never made"));
    typeAndLeave(page->fBackDir, backup);
    ASSERT_TRUE(ChangesMade);
    const int audits = auditRows().size();
    const QByteArray before = readFile(Registry::MachineFile());
    {
        const ImmutableFile stuck(Registry::MachineFile());
        if (!stuck.set())
            GTEST_SKIP() << "no chattr here";
        prompt->answer(QStringLiteral("Insufficient Rights"), ZlAnswer::OK);
        QTest::mouseClick(&page->apply, Qt::LeftButton);
    }
    ASSERT_EQ(prompt->boxes.size(), 1);
    EXPECT_EQ(prompt->boxes[0].text, QStringLiteral("You don't have sufficient rights to save changes to this screen."));
    EXPECT_EQ(prompt->boxes[0].buttons, ZlButtons::OK);
    EXPECT_EQ(prompt->boxes[0].icon, ZlIcon::Critical);
    EXPECT_EQ(readFile(Registry::MachineFile()), before);
    EXPECT_EQ(reg(mdlZLRegistry::ProductKey, "Backup_Dir"), path(QStringLiteral("Database/Backup/")));
    EXPECT_FALSE(QFileInfo::exists(backup));
    EXPECT_EQ(auditRows().size(), audits);
    // The page keeps what was typed, still to be saved.
    EXPECT_EQ(page->fBackDir.text(), backup + QLatin1Char('/'));
    EXPECT_TRUE(ChangesMade);
    EXPECT_TRUE(page->apply.isEnabled());
    EXPECT_TRUE(prompt->drained());
    // For the question the page may ask when the test's end closes it.
    prompt->answer(QStringLiteral("Changes Not Saved"), ZlAnswer::No);
}

TEST_P(SetupPage, ADatabaseFolderChangeStopsTheServiceAndEnds)
{
    frmSetup* page = open();
    ASSERT_NE(page, nullptr);
    FixtureModes::Folder(path(QStringLiteral("otherdb")));
    typeAndLeave(page->fzledir, path(QStringLiteral("otherdb")));
    page->switches[3].setChecked(true);
    rawExec(QStringLiteral("UPDATE \"control\" SET \"zephlink_run\" = %1").arg(pg() ? QStringLiteral("true") : QStringLiteral("1")));
    prompt->answer(QStringLiteral("Restart ZL Admin"), ZlAnswer::OK);
    int code = -1;
    try {
        page->apply_Click();
    } catch (const Ended& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(controlValue("zephlink_run"), no());
    EXPECT_EQ(reg(mdlZLRegistry::ProductKey, "DB_Dir"), path(QStringLiteral("otherdb/")));
    EXPECT_EQ(reg(mdlZLRegistry::ServicesKey, "VedEzo_Run"), QString());  // switches not written
    EXPECT_TRUE(prompt->drained());
}

TEST_P(SetupPage, AServiceModeProvesTheAccountAndHandsItOverWithoutPassword)
{
    recordingProgram(QStringLiteral("zlverify"));
    recordingProgram(QStringLiteral("zephlink"));
    const QString me = OsUserNameOr(QString());
    ASSERT_FALSE(me.isEmpty());
    const auto login = [](const QString& account) {
        return [account](QWidget& w) {
            auto& d = static_cast<frmServiceLogin&>(w);
            d.faccount.setText(QStringLiteral("  ") + account + QStringLiteral(" "));
            d.fpassword.setText(kPassword);
            screenshot(&d, QStringLiteral("frmServiceLogin"));
            QTest::mouseClick(&d.btnApply, Qt::LeftButton);
        };
    };
    prompt->onWindow(QStringLiteral("frmServiceLogin"), login(QStringLiteral("bad;name")));
    prompt->answer(QStringLiteral("Authentication Failure"), ZlAnswer::OK);
    prompt->onWindow(QStringLiteral("frmServiceLogin"), login(me));
    frmSetup* page = open();
    ASSERT_NE(page, nullptr);
    QTest::mouseClick(&page->fntservice, Qt::LeftButton);
    page->switches[0].setChecked(true);
    QTest::mouseClick(&page->apply, Qt::LeftButton);

    EXPECT_TRUE(prompt->drained());
    EXPECT_EQ(reg(mdlZLRegistry::ServicesKey, "Run_Type"), QStringLiteral("NTService"));
    EXPECT_EQ(reg(mdlZLRegistry::ServicesKey, "Sched_Run"), QStringLiteral("True"));
    EXPECT_EQ(reg(kRunKey, "ZLSTray"), progDir() + QStringLiteral("zlstray"));
    EXPECT_EQ(mdlZLCommon::Unscramble(controlValue("tempdata1")), me);
    EXPECT_EQ(controlValue("tempdata2"), QString());
    const QString argv = text("argv.log");
    EXPECT_TRUE(argv.contains(QStringLiteral("zlverify install ") + me)) << argv.toStdString();
    EXPECT_TRUE(argv.contains(QStringLiteral("zlverify uninstall")));
    EXPECT_TRUE(argv.contains(QStringLiteral("zephlink install ") + me));
    const QString calls = text("systemctl.calls");
    EXPECT_TRUE(calls.contains(QStringLiteral("start zlverify.service")));
    EXPECT_TRUE(calls.contains(QStringLiteral("stop zlverify.service")));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("units/zlverify.service"))));
    const QString unit = text("units/zephlink.service");
    EXPECT_TRUE(unit.contains(QStringLiteral("User=") + me)) << unit.toStdString();
    for (const QString& written : {argv, calls, unit})
        EXPECT_FALSE(written.contains(kPassword));
    EXPECT_FALSE(page->apply.isEnabled());

    // A module switched on in the service mode asks again; Cancel refills
    // the page and writes no switch.
    prompt->onWindow(QStringLiteral("frmServiceLogin"),
                     [](QWidget& w) { QTest::mouseClick(&static_cast<frmServiceLogin&>(w).btnCancel, Qt::LeftButton); });
    page->switches[2].setChecked(true);
    QTest::mouseClick(&page->apply, Qt::LeftButton);
    EXPECT_FALSE(page->switches[2].isChecked());
    EXPECT_EQ(reg(mdlZLRegistry::ServicesKey, "RovErid_Run"), QStringLiteral("False"));
    EXPECT_TRUE(prompt->drained());
}

// The service mode's Apply runs zlverify and zephlink install with this
// user's rights, root's on a server: from a program folder its group may
// write, or as a program its group may write, neither runs; the box names
// the program rule's line, and the road ends as a cancelled login does.
TEST_P(SetupPage, AServiceModeStartsNoProgramOthersMayChange)
{
    const QString me = OsUserNameOr(QString());
    ASSERT_FALSE(me.isEmpty());
    const QString runType = reg(mdlZLRegistry::ServicesKey, "Run_Type");
    const QString ctxRunType = ctx().Run_Type;
    const QString owner = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
    const auto groupLine = [&](const char* what, const QString& entry) {
        return QStringLiteral("%1 is writable by its group - not used: %2 (owner %3, mode 0775; fix: %4)")
            .arg(QLatin1String(what), entry, owner, RefusalFix(QLatin1String(what) == QLatin1String("Folder"), entry));
    };
    struct Case {
        const char* what;
        QString entry;      // made 0775
        QString refused;    // the program the box names
        QString line;
        bool verified;      // zlverify ran first
    };
    const QString verifier = progDir() + QStringLiteral("zlverify");
    const QString service = progDir() + QStringLiteral("zephlink");
    const Case cases[] = {
        {"a verifier its group may write", verifier, verifier, groupLine("Program", verifier), false},
        {"a program folder its group may write", progDir(), verifier, groupLine("Folder", progDir()), false},
        {"a service program its group may write", service, service, groupLine("Program", service), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path(QStringLiteral("argv.log")));
        recordingProgram(QStringLiteral("zlverify"));
        recordingProgram(QStringLiteral("zephlink"));
        ASSERT_EQ(::chmod(QFile::encodeName(c.entry).constData(), 0775), 0);
        prompt->onWindow(QStringLiteral("frmServiceLogin"), [&](QWidget& w) {
            auto& d = static_cast<frmServiceLogin&>(w);
            d.faccount.setText(me);
            d.fpassword.setText(kPassword);
            QTest::mouseClick(&d.btnApply, Qt::LeftButton);
        });
        prompt->answer(mdlZLAdmin::AppTitle, ZlAnswer::OK);
        frmSetup* page = open();
        ASSERT_NE(page, nullptr);
        QTest::mouseClick(&page->fntservice, Qt::LeftButton);
        page->switches[0].setChecked(!page->switches[0].isChecked());
        const int boxes = int(prompt->boxes.size());
        QTest::mouseClick(&page->apply, Qt::LeftButton);
        ASSERT_EQ(::chmod(QFile::encodeName(c.entry).constData(), 0700), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(progDir()).constData(), 0755), 0);

        ASSERT_EQ(prompt->boxes.size(), boxes + 1);
        EXPECT_EQ(prompt->boxes.last().text, QStringLiteral("Unable to start ") + c.refused + QStringLiteral(": ") + c.line);
        const QString argv = text("argv.log");
        EXPECT_EQ(argv.contains(QStringLiteral("zlverify install")), c.verified) << argv.toStdString();
        EXPECT_FALSE(argv.contains(QStringLiteral("zephlink"))) << argv.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("units/zephlink.service"))));
        EXPECT_TRUE(prompt->drained());
        // Back to the mode the page started in, for the next case.
        setRegistry(mdlZLRegistry::ServicesKey, QStringLiteral("Run_Type"), runType);
        ctx().Run_Type = ctxRunType;
        ASSERT_NE(zladmin::MainWindow()->tree()->ShowPanel(QStringLiteral("about_form")), nullptr);
    }
}

// The desktop mode's restart of the service program after Apply: a service
// program its group may write, or one in a program folder its group may
// write, is not started; the box names the program rule's line.
TEST_P(SetupPage, ADesktopRestartStartsNoProgramOthersMayChange)
{
    const QString service = progDir() + QStringLiteral("zephlink");
    const QString owner = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "a program folder its group may write" : "a service program its group may write");
        copyProgram(binDir() + QStringLiteral("/zephlink"), QStringLiteral("zephlink"));
        if (!pg())
            writeFile(dbDir() + QStringLiteral("connect.flg"), "flag\r\n");
        QFile::remove(path(QStringLiteral("argv.log")));
        const qsizetype starts = readFile(path(QStringLiteral("Logs/Zephlink.log"))).count("Module Started");
        zephlink_ = std::make_unique<QProcess>();
        QProcessEnvironment env = environment();
        env.remove(QStringLiteral("INVOCATION_ID"));
        zephlink_->setProcessEnvironment(env);
        zephlink_->setProgram(service);
        zephlink_->start();
        ASSERT_TRUE(zephlink_->waitForStarted(5000));
        ASSERT_TRUE(waitFor(
            [&] {
                FindRunningPrograms(QStringLiteral("current"));
                return ServiceRunning &&
                       readFile(path(QStringLiteral("Logs/Zephlink.log"))).count("Module Started") > starts;
            },
            60000));
        // What stands at its name by the time of the restart.
        recordingProgram(QStringLiteral("zephlink"));
        const QString entry = folder ? progDir() : service;
        ASSERT_EQ(::chmod(QFile::encodeName(entry).constData(), 0775), 0);
        const QString line =
            QStringLiteral("%1 is writable by its group - not used: %2 (owner %3, mode 0775; fix: %4)")
                .arg(folder ? QStringLiteral("Folder") : QStringLiteral("Program"), entry, owner, RefusalFix(folder, entry));

        frmSetup* page = open();
        ASSERT_NE(page, nullptr);
        page->switches[9].setChecked(!page->switches[9].isChecked());
        prompt->answer(mdlZLAdmin::AppTitle, ZlAnswer::OK);
        const int boxes = int(prompt->boxes.size());
        QTest::mouseClick(&page->apply, Qt::LeftButton);
        ASSERT_EQ(::chmod(QFile::encodeName(entry).constData(), folder ? 0755 : 0700), 0);

        EXPECT_EQ(zephlink_->state(), QProcess::NotRunning);
        ASSERT_EQ(prompt->boxes.size(), boxes + 1);
        EXPECT_EQ(prompt->boxes.last().text, QStringLiteral("Unable to start ") + service + QStringLiteral(": ") + line);
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("argv.log")))) << text("argv.log").toStdString();
        EXPECT_TRUE(ourProcesses(QStringLiteral("zephlink")).isEmpty());
        EXPECT_TRUE(prompt->drained());
        zephlink_->waitForFinished(5000);
        zephlink_.reset();
    }
}

TEST_P(SetupPage, ALogFolderChangeRestartsTheRunningServiceProgram)
{
    copyProgram(binDir() + QStringLiteral("/zephlink"), QStringLiteral("zephlink"));
    copyProgram(binDir() + QStringLiteral("/../peers-bin/fakemodule"), QStringLiteral("zlsched"));
    setRegistry(mdlZLRegistry::ServicesKey, QStringLiteral("Sched_Run"), QStringLiteral("True"));
    if (!pg())
        writeFile(dbDir() + QStringLiteral("connect.flg"), "flag\r\n");
    zephlink_ = std::make_unique<QProcess>();
    QProcessEnvironment env = environment();
    env.remove(QStringLiteral("INVOCATION_ID"));
    zephlink_->setProcessEnvironment(env);
    zephlink_->setProgram(progDir() + QStringLiteral("zephlink"));
    zephlink_->start();
    ASSERT_TRUE(zephlink_->waitForStarted(5000));
    ASSERT_TRUE(waitFor([&] { return !ourProcesses(QStringLiteral("zlsched")).isEmpty(); }, 60000));
    const qint64 first = zephlink_->processId();
    FindRunningPrograms(QStringLiteral("current"));
    EXPECT_TRUE(ServiceRunning);

    frmSetup* page = open();
    ASSERT_NE(page, nullptr);
    FixtureModes::Folder(path(QStringLiteral("newlogs")));
    typeAndLeave(page->flogdir, path(QStringLiteral("newlogs")));
    page->switches[9].setChecked(true);  // Connector4: written by the restart
    QTest::mouseClick(&page->apply, Qt::LeftButton);

    // Gone before the restart: the apply waited for its end.
    EXPECT_EQ(zephlink_->state(), QProcess::NotRunning);
    EXPECT_FALSE(ourProcesses(QStringLiteral("zephlink")).contains(first));
    EXPECT_EQ(reg(mdlZLRegistry::ProductKey, "Log_Dir"), path(QStringLiteral("newlogs/")));
    EXPECT_EQ(reg(mdlZLRegistry::ServicesKey, "Connector4_Run"), QStringLiteral("True"));
    EXPECT_TRUE(waitFor(
        [&] {
            const auto pids = ourProcesses(QStringLiteral("zephlink"));
            return !pids.isEmpty() && !pids.contains(first);
        },
        60000))
        << "started again as a desktop program";
    EXPECT_FALSE(page->apply.isEnabled());
    EXPECT_TRUE(prompt->drained());
}

TEST_P(SetupPage, ARestartTheHomeRefusesSaysWhyInABox)
{
    copyProgram(binDir() + QStringLiteral("/zephlink"), QStringLiteral("zephlink"));
    if (!pg())
        writeFile(dbDir() + QStringLiteral("connect.flg"), "flag\r\n");
    zephlink_ = std::make_unique<QProcess>();
    QProcessEnvironment env = environment();
    env.remove(QStringLiteral("INVOCATION_ID"));
    zephlink_->setProcessEnvironment(env);
    zephlink_->setProgram(progDir() + QStringLiteral("zephlink"));
    zephlink_->start();
    ASSERT_TRUE(zephlink_->waitForStarted(5000));
    ASSERT_TRUE(waitFor(
        [&] {
            FindRunningPrograms(QStringLiteral("current"));
            return ServiceRunning;
        },
        60000));
    // The process counts as running from its exec on; the restart is asked
    // of a service that has made its start, as an operator's is.
    ASSERT_TRUE(waitFor([&] { return readFile(path(QStringLiteral("Logs/Zephlink.log"))).contains("Module Started"); },
                        60000));
    const qint64 first = zephlink_->processId();

    // The new log folder is open to its group: the new service refuses it.
    const QString logs = path(QStringLiteral("looselogs/"));
    ASSERT_TRUE(FixtureModes::Folder(logs, 0750));
    ASSERT_EQ(::chmod(QFile::encodeName(logs).constData(), 0775), 0);
    frmSetup* page = open();
    ASSERT_NE(page, nullptr);
    typeAndLeave(page->flogdir, logs);
    prompt->answer(QStringLiteral("Zephlink Not Started"), ZlAnswer::OK);
    // A desktop session without a runtime folder, as a root login has: the
    // toolkit's note about it is none of the service's lines.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const bool hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    QTest::mouseClick(&page->apply, Qt::LeftButton);
    if (hadRuntime)
        qputenv("XDG_RUNTIME_DIR", runtime);

    EXPECT_EQ(zephlink_->state(), QProcess::NotRunning);
    const QStringList titles = prompt->titles();
    ASSERT_TRUE(titles.contains(QStringLiteral("Zephlink Not Started"))) << titles.join(QLatin1Char(',')).toStdString();
    const ScriptedPrompt::Box box = prompt->boxes.at(int(titles.indexOf(QStringLiteral("Zephlink Not Started"))));
    EXPECT_TRUE(box.text.contains(QStringLiteral("Zephlink: Folder is writable by its group - not used: ") + logs))
        << box.text.toStdString();
    // The service's own lines only.
    const QStringList lines = box.text.split(QLatin1Char('\n'));
    EXPECT_EQ(lines.value(0), QStringLiteral("Zephlink did not start:"));
    for (const QString& l : lines.mid(1))
        EXPECT_TRUE(l.startsWith(QStringLiteral("Zephlink: "))) << box.text.toStdString();
    EXPECT_EQ(box.icon, ZlIcon::Critical);
    const auto pids = ourProcesses(QStringLiteral("zephlink"));
    EXPECT_TRUE(pids.isEmpty() || (pids.size() == 1 && pids.contains(first))) << "no new service runs";
    EXPECT_TRUE(prompt->drained());
}

TEST_P(SetupPage, BackToDesktopProgramsAndModulesInTheServiceMode)
{
    // The service program installed as a unit, stopped; a restart program waits.
    setRegistry(mdlZLRegistry::ServicesKey, QStringLiteral("Run_Type"), QStringLiteral("NTService"));
    setRegistry(kRunKey, QStringLiteral("ZLSTray"), progDir() + QStringLiteral("zlstray"));
    writeFile(path(QStringLiteral("units/zephlink.service")), "[Service]\n");
    copyProgram(QStringLiteral("/bin/sleep"), QStringLiteral("zlrestart"));
    QProcess restart;
    restart.setProcessEnvironment(environment());
    restart.start(progDir() + QStringLiteral("zlrestart"), {QStringLiteral("120")});
    ASSERT_TRUE(restart.waitForStarted(5000));

    // Road C: a module switched on asks for the account and proves it.
    recordingProgram(QStringLiteral("zlverify"));
    prompt->onWindow(QStringLiteral("frmServiceLogin"), [](QWidget& w) {
        QTest::mouseClick(&static_cast<frmServiceLogin&>(w).btnApply, Qt::LeftButton);  // the system account
    });
    frmSetup* page = open();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->fntservice.isChecked());
    page->switches[1].setChecked(true);
    QTest::mouseClick(&page->apply, Qt::LeftButton);
    EXPECT_TRUE(restart.state() == QProcess::NotRunning || restart.waitForFinished(10000));
    EXPECT_EQ(restart.exitStatus(), QProcess::CrashExit) << "the restart program ends by a signal";
    EXPECT_EQ(reg(mdlZLRegistry::ServicesKey, "RizEdavi_Run"), QStringLiteral("True"));
    EXPECT_EQ(controlValue("tempdata1"), QString());
    const QString calls = text("systemctl.calls");
    EXPECT_TRUE(calls.contains(QStringLiteral("start zlverify.service")));
    EXPECT_FALSE(calls.contains(QStringLiteral("start zephlink.service")));  // it was not running

    // Road A while the unit runs: the unit stopped, the tray's autostart
    // gone, the service program started as a desktop program.
    writeFile(path(QStringLiteral("systemctl.active.zephlink.service")), "active\n");
    QTest::mouseClick(&page->fapplication, Qt::LeftButton);
    QTest::mouseClick(&page->apply, Qt::LeftButton);
    EXPECT_EQ(reg(mdlZLRegistry::ServicesKey, "Run_Type"), QStringLiteral("Application"));
    EXPECT_TRUE(text("systemctl.calls").contains(QStringLiteral("stop zephlink.service")));
    EXPECT_EQ(mdlZLRegistry::ValueExists(kRunKey, QStringLiteral("ZLSTray"), HKEY_LOCAL_MACHINE), QStringLiteral("False"));
    EXPECT_TRUE(waitFor([&] { return !ourProcesses(QStringLiteral("zephlink")).isEmpty(); }, 30000));
    EXPECT_FALSE(page->apply.isEnabled());
    EXPECT_TRUE(prompt->drained());
}

ZL_DB_ENGINES(SetupPage);

}  // namespace
