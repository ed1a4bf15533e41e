// Who gets in: the road's login step and the login dialog on both engines,
// with the accounts of the security table as an administrator makes them.
#include "AdminFixture.h"

#include "admin/shell/AdminOsUser.h"
#include "admin/shell/frmLogin.h"
#include "shared/text/mdlZLCommonScramble.h"

#include <QDirIterator>
#include <QTest>

namespace {

using namespace mdlZLAdmin;
using zladmin::frmLogin;

class Login : public InstalledAdminFixture {
protected:
    void SetUp() override
    {
        InstalledAdminFixture::SetUp();
        if (HasFatalFailure())
            return;
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"admin_security\" = TRUE"));
    }
    void account(const QString& name, const QString& password, int rights, const QString& alias = QString())
    {
        QSqlQuery q(raw());
        q.prepare(QStringLiteral("INSERT INTO \"security\" (\"username\", \"password\", \"rights\", \"alias\") "
                                 "VALUES (?, ?, ?, ?)"));
        q.addBindValue(name);
        q.addBindValue(mdlZLCommon::Scramble(password));
        q.addBindValue(rights);
        q.addBindValue(alias);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    // A dialog handler that types name and password and presses Login; the
    // dialog stays open on a failure, so it then presses Exit.
    static std::function<void(QWidget&)> typeAndLogin(const QString& name, const QString& password)
    {
        return [name, password](QWidget& w) {
            auto& login = static_cast<frmLogin&>(w);
            login.txtUsername.clear();
            QTest::keyClicks(&login.txtUsername, name);
            QTest::keyClicks(&login.txtPassword, password);
            QTest::keyClick(&login.txtPassword, Qt::Key_Return);
            if (login.isVisible())
                QTest::mouseClick(&login.btnExit, Qt::LeftButton);
        };
    }
};

TEST_P(Login, TheDialogAdmitsByAccountAndRefusesAlike)
{
    account(QStringLiteral("chief"), QStringLiteral("Secret 1"), 1, QStringLiteral("boss"));
    account(QStringLiteral("o'brien"), QString(), 32);
    account(QStringLiteral("client"), QStringLiteral("pw"), 4096);
    account(QStringLiteral("marked"), QStringLiteral("%Ntlogon%"), 1);
    struct Case {
        QString typedName;
        QString password;
        int end;  // -1: main window
        QString login;
        QString alias;
        QStringList boxes;
    };
    const QString failed = QStringLiteral("Login Failed");
    const QString rights = QStringLiteral("Insufficient Rights");
    const QList<Case> cases = {
        {QStringLiteral("  chief "), QStringLiteral("Secret 1"), -1, QStringLiteral("chief"), QStringLiteral("boss"), {}},
        {QStringLiteral("CHIEF"), QStringLiteral("Secret 1"), -1, QStringLiteral("chief"), QStringLiteral("boss"), {}},
        {QStringLiteral("chief"), QStringLiteral("secret 1"), 0, {}, {}, {failed}},
        {QStringLiteral("o'brien"), QString(), -1, QStringLiteral("o'brien"), QStringLiteral("o'brien"), {}},
        {QStringLiteral("client"), QStringLiteral("pw"), 0, {}, {}, {rights}},
        {QStringLiteral("marked"), QStringLiteral("%Ntlogon%"), 0, {}, {}, {failed}},
        {QStringLiteral("nobody' OR '1'='1"), QStringLiteral("x' OR '1'='1"), 0, {}, {}, {failed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typedName.toStdString());
        prompt.reset();
        prompt = std::make_unique<ScriptedPrompt>();
        prompt->onWindow(QStringLiteral("frmLogin"), typeAndLogin(c.typedName, c.password));
        for (const QString& title : c.boxes)
            prompt->answer(title, ZlAnswer::OK);
        EXPECT_EQ(runRoad({QStringLiteral("/showlogin")}), c.end);
        EXPECT_EQ(prompt->titles(), c.boxes);
        if (c.end == -1) {
            EXPECT_EQ(LoginName, c.login);
            EXPECT_EQ(LoginAlias, c.alias);
            EXPECT_EQ(auditRows().last(), QStringLiteral("ZL Admin|Started|") + c.login);
        }
        delete zladmin::MainWindow();
        AdminDb.reset();
    }
    // One row per failure, naming the account as stored; a name that
    // matches none is never kept as typed.
    QStringList failures;
    for (const QString& row : auditRows())
        if (row.contains(QStringLiteral("|Login Failed|")))
            failures << row;
    EXPECT_EQ(failures, (QStringList{QStringLiteral("ZL Admin|Login Failed|chief"),
                                     QStringLiteral("ZL Admin|Login Failed|marked"),
                                     QStringLiteral("ZL Admin|Login Failed|(unknown)")}));
}

TEST_P(Login, TheMarkerAccountOfTheSystemUserNeedsNoDialog)
{
    const QString me = OsUserName();
    ASSERT_FALSE(me.isEmpty());
    account(me, QStringLiteral("%Ntlogon%"), 1025, QStringLiteral("ops"));
    ASSERT_EQ(runRoad(), -1);
    EXPECT_EQ(LoginName, me);
    EXPECT_EQ(LoginAlias, QStringLiteral("ops"));
    EXPECT_EQ(LoginRights, 1025);
    EXPECT_TRUE(prompt->windows.isEmpty());
    delete zladmin::MainWindow();
    AdminDb.reset();

    // "/showlogin" skips it: the dialog comes and refuses the marker.
    prompt->onWindow(QStringLiteral("frmLogin"), typeAndLogin(me, QStringLiteral("%Ntlogon%")));
    prompt->answer(QStringLiteral("Login Failed"), ZlAnswer::OK);
    EXPECT_EQ(runRoad({QStringLiteral("/showlogin")}), 0);
    EXPECT_EQ(prompt->titles(), QStringList{QStringLiteral("Login Failed")});  // Exit: no rights box
}

TEST_P(Login, NoLoginOptionKeepsTheDialogAwayUnlessShowLogin)
{
    setRegistry(mdlZLRegistry::ProductKey, QStringLiteral("NoLoginOption"), QStringLiteral("TRUE"));
    prompt->answer(QStringLiteral("Insufficient Rights"), ZlAnswer::OK);
    EXPECT_EQ(runRoad(), 0);
    EXPECT_TRUE(prompt->windows.isEmpty());
    EXPECT_EQ(prompt->boxes.value(0).text, QStringLiteral("You don't have sufficient rights to start ZL Admin"));

    prompt->onWindow(QStringLiteral("frmLogin"), [](QWidget& w) { w.close(); });
    EXPECT_EQ(runRoad({QStringLiteral("/showlogin")}), 0);
    EXPECT_EQ(prompt->windows, QStringList{QStringLiteral("frmLogin")});
    EXPECT_EQ(prompt->boxes.size(), 1);  // the close box ends without a message
}

TEST_P(Login, EachFailureLocksLoginLongerUpToThirtySeconds)
{
    account(QStringLiteral("chief"), QStringLiteral("right"), 1);
    AdminDb = std::make_unique<DBObject>();
    AdminDb->OpenDb(1, false);
    frmLogin login;
    login.Load();
    login.show();
    QList<int> delays;
    for (int attempt = 0; attempt < 7; ++attempt) {
        prompt->answer(QStringLiteral("Login Failed"), ZlAnswer::OK);
        login.txtUsername.setText(QStringLiteral("chief"));
        login.txtPassword.setText(QStringLiteral("wrong"));
        QTest::mouseClick(&login.btnLogin, Qt::LeftButton);
        EXPECT_FALSE(login.btnLogin.isEnabled());
        // Pressed again while locked: nothing is tried, nothing is shown.
        login.btnLogin_Click();
        delays << login.lockout.interval();
        login.lockout_Timer();  // the lock's time has passed
        EXPECT_TRUE(login.btnLogin.isEnabled());
    }
    EXPECT_EQ(delays, (QList<int>{1000, 2000, 4000, 8000, 16000, 30000, 30000}));
    EXPECT_EQ(prompt->boxes.size(), 7);
    login.txtPassword.setText(QStringLiteral("right"));
    QTest::mouseClick(&login.btnLogin, Qt::LeftButton);
    EXPECT_FALSE(DialogCancelled);
    EXPECT_EQ(LoginRights, 1);
}

TEST_P(Login, NoTypedPasswordReachesAnyFileOfTheHome)
{
    account(QStringLiteral("chief"), QStringLiteral("right"), 1);
    const QString typed = QStringLiteral("Typed-Secret-4711");
    // Once in its own box, once typed into the user-name box by mistake.
    for (const auto& [name, password] : {std::pair{QStringLiteral("chief"), typed}, std::pair{typed, typed}}) {
        prompt.reset();
        prompt = std::make_unique<ScriptedPrompt>();
        prompt->onWindow(QStringLiteral("frmLogin"), typeAndLogin(name, password));
        prompt->answer(QStringLiteral("Login Failed"), ZlAnswer::OK);
        EXPECT_EQ(runRoad({QStringLiteral("/showlogin")}), 0);
        AdminDb.reset();
    }
    EXPECT_FALSE(auditRows().join(QLatin1Char('\n')).contains(typed));
    closeRaw();
    QDirIterator files(home(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        EXPECT_FALSE(readFile(file).contains(typed.toUtf8())) << file.toStdString();
    }
}

ZL_DB_ENGINES(Login);

}  // namespace
