// Who may use the client, on both engines: the automatic login of the system
// user, the login window (its refusals alike, its throttle, the account
// values only from a login that succeeds) and the setup guard.
#include "client/ClientFixture.h"

#include "client/core/ClientLogin.h"
#include "client/core/frmClientLogin.h"
#include "shared/process/OsUser.h"
#include "shared/text/mdlZLCommonScramble.h"

#include <QSqlQuery>

namespace {

// Runs the client's start-up road against a real database and compares the login globals in QCNet
// with what the accounts and security switches allow. Each test first writes the switches and
// accounts by raw SQL, then scripts the boxes and windows it expects, and only then calls runRoad
// or CheckSetupAccess, because those open the windows while they run. In these tests runRoad gives
// -1 when start-up goes through and 0 when it ends early.
class ClientLogin : public ClientFixture {
protected:
    void SetUp() override
    {
        ClientFixture::SetUp();
        if (HasFatalFailure())
            return;
        installClient();
        createDatabase();
        osName = mdlZLCommon::OsUserName();
        // This sender is the baseline. A test that expects no account value to be laid over finds
        // this text again, while the account senders all differ from it.
        setUserValue(QStringLiteral("Sender"), QStringLiteral("registry sender"));
    }

    // The password is stored scrambled, as the login compares it with the stored form. A failed
    // insert is reported, but the ASSERT leaves only this helper and the calling test runs on.
    void account(const QString& name, const QString& password, int rights, const QString& sender = QString(),
                 int station = 0)
    {
        QSqlQuery q(raw());
        q.prepare(QStringLiteral("INSERT INTO \"security\" (\"username\", \"password\", \"rights\", \"sender\", "
                                 "\"station\") VALUES (?, ?, ?, ?, ?)"));
        q.addBindValue(name);
        q.addBindValue(mdlZLCommon::Scramble(password));
        q.addBindValue(rights);
        q.addBindValue(sender);
        q.addBindValue(station);
        ASSERT_TRUE(q.exec());
    }
    void security(bool client, bool admin)
    {
        // Both values go into one arg call, and the words are SQL literals and not bound values.
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"client_security\" = %1, \"admin_security\" = %2")
                    .arg(client ? QStringLiteral("TRUE") : QStringLiteral("FALSE"),
                         admin ? QStringLiteral("TRUE") : QStringLiteral("FALSE")));
    }

    // A login window that types each pair in turn and presses Login, then
    // Exit when the window is still open.
    std::function<void(QWidget&)> typing(QList<QPair<QString, QString>> tries)
    {
        // The pairs are captured by value because the handler runs later, inside runRoad or
        // CheckSetupAccess, when the caller's list is already gone.
        return [tries](QWidget& w) {
            auto& login = static_cast<zlc::frmClientLogin&>(w);
            for (const auto& [name, password] : tries) {
                login.txtUsername.setText(name);
                login.txtPassword.setText(password);
                login.btnLogin.setEnabled(true);  // the throttle's time has passed
                QTest::mouseClick(&login.btnLogin, Qt::LeftButton);
                // A login that succeeds closes the window, so the remaining pairs and the Exit
                // click are skipped. With an empty list the loop does nothing and the handler
                // presses Exit at once.
                if (!login.isVisible())
                    return;
            }
            QTest::mouseClick(&login.btnExit, Qt::LeftButton);
        };
    }

    QString osName;
};

TEST_P(ClientLogin, TheSystemUsersAccountLogsInWithoutTheWindowAndLaysItsValuesOver)
{
    security(true, false);
    // The spaces around the sender check that it is trimmed before it reaches the settings. The
    // account names no display group, so that flag has to stay false below while the sender's is
    // true.
    account(osName, QStringLiteral("%Ntlogon%"), 4096, QStringLiteral("  account sender "), 77);
    ASSERT_EQ(runRoad(), -1);
    EXPECT_EQ(QCNet::LoginName, osName);
    EXPECT_EQ(QCNet::CreatorName, osName);
    EXPECT_EQ(QCNet::Settings.Sender, QStringLiteral("account sender"));
    EXPECT_TRUE(QCNet::SenderFromAccount);
    EXPECT_EQ(QCNet::Settings.Station, 77);
    EXPECT_FALSE(QCNet::DisplayGroupFromAccount);
    EXPECT_TRUE(prompt->windows.isEmpty());
}

TEST_P(ClientLogin, StartUpEndsForAnAccountWithoutTheClientRightOrWithoutAnAccountUnderNoLoginOption)
{
    security(true, false);
    // The account exists and its marker password is right, so only the rights differ from the test
    // above: 1024 is refused where 4096 was let in.
    account(osName, QStringLiteral("%Ntlogon%"), 1024);
    prompt->answer(QStringLiteral("Login Failure"), ZlAnswer::OK);
    EXPECT_EQ(runRoad(), 0);
    EXPECT_EQ(prompt->boxes.last().text, QStringLiteral("You do not have sufficient rights to run this program."));

    // With no account left, the second run reaches the other refusal. NoLoginOption makes it end
    // with a box; no handler for the login window is queued here.
    rawExec(QStringLiteral("DELETE FROM \"security\""));
    setUserValue(QStringLiteral("NoLoginOption"), QStringLiteral("True"));
    prompt->answer(QStringLiteral("Login Failure"), ZlAnswer::OK);
    EXPECT_EQ(runRoad(), 0);
    EXPECT_TRUE(prompt->drained());
}

TEST_P(ClientLogin, TheWindowRefusesAlikeAndTakesValuesOnlyFromALoginThatSucceeds)
{
    security(true, false);
    account(osName, QStringLiteral("%Ntlogon%"), 4096);
    account(QStringLiteral("admin1"), QStringLiteral("Secret"), 1, QStringLiteral("admin sender"), 55);
    account(QStringLiteral("bob"), QStringLiteral("Pass"), 4096, QStringLiteral("bob sender"));
    // One answer for each of the first four tries. The fifth succeeds and shows no box, and
    // drained at the end would fail if fewer than four refusals had come.
    for (int n = 0; n < 4; ++n)
        prompt->answer(QStringLiteral("Login Failed"), ZlAnswer::OK);
    // The switch in capitals inside a longer word still counts; the window
    // opens although the system user has an account of its own.
    prompt->onWindow(QStringLiteral("frmClientLogin"),
                     typing({{QStringLiteral("admin1"), QStringLiteral("Secret")},   // rights 1 only
                             {QStringLiteral("bob"), QStringLiteral("pass")},        // case of the password
                             {QStringLiteral("nobody"), QStringLiteral("x")},        // no such account
                             {osName, QStringLiteral("%Ntlogon%")},                  // the marker account
                             {QStringLiteral("  BOB "), QStringLiteral("Pass")}}));
    ASSERT_EQ(runRoad({QStringLiteral("-x/SHOWLOGINx")}), -1);
    QSet<QString> texts;
    for (const auto& box : prompt->boxes)
        texts << box.text;
    // The texts were gathered in a set, so one element means that the refusals all read the same.
    // A wrong password cannot be told from a missing account or from missing rights.
    EXPECT_EQ(texts, QSet<QString>{QStringLiteral("Your login attempt failed.  Please re-enter your username and password")});
    EXPECT_EQ(QCNet::LoginName, QStringLiteral("bob"));
    EXPECT_EQ(QCNet::CreatorName, QStringLiteral("bob"));
    EXPECT_EQ(QCNet::Settings.Sender, QStringLiteral("bob sender"));
    // Nothing of the refused administrator's account stayed.
    EXPECT_EQ(QCNet::Settings.Station, 10);
    EXPECT_FALSE(QCNet::StationFromAccount);
    EXPECT_TRUE(prompt->drained());
}

TEST_P(ClientLogin, EachRefusalHoldsLoginOffLonger)
{
    zlc::frmClientLogin login;
    // The window is used here without the start-up road, so the database object and its folder are
    // set by hand before Load.
    QCNet::Db = std::make_unique<DBObject>();
    QCNet::Settings.DB_Dir = dbDir();
    login.Load();
    QList<int> delays;
    for (int n = 0; n < 7; ++n) {
        prompt->answer(QStringLiteral("Login Failed"), ZlAnswer::OK);
        login.txtUsername.setText(QStringLiteral("nobody"));
        QTest::mouseClick(&login.btnLogin, Qt::LeftButton);
        EXPECT_FALSE(login.btnLogin.isEnabled());
        delays << login.lockout.interval();
        // Calling the timer's handler directly ends the hold without waiting. It has to come
        // before the next round, since a click on a disabled button does nothing.
        login.lockout_Timer();
    }
    // The delay doubles from 1000 to 16000; the next doubling would give 32000 and is held at
    // 30000. The seventh round shows that it stays there.
    EXPECT_EQ(delays, (QList<int>{1000, 2000, 4000, 8000, 16000, 30000, 30000}));
    screenshot(&login, QStringLiteral("frmClientLogin"));
}

TEST_P(ClientLogin, TheSetupGuardAsksForAnAdministratorAndPutsTheUsersLoginBack)
{
    // Administration security only: the client runs as Client, and Setup
    // asks for an administrator's login.
    security(false, true);
    account(QStringLiteral("boss"), QStringLiteral("Boss"), 2048, QStringLiteral("boss sender"), 99);
    ASSERT_EQ(runRoad(), -1);
    // No login was asked for, yet the rights are set to 4096, the client's own right. This is the
    // value the guard must restore after the administrator's login.
    EXPECT_EQ(QCNet::LoginRights, 4096);
    EXPECT_TRUE(QCNet::SecurityActive);
    prompt->onWindow(QStringLiteral("frmClientLogin"), typing({{QStringLiteral("boss"), QStringLiteral("Boss")}}));
    QCNet::CheckSetupAccess();
    EXPECT_FALSE(QCNet::SetupDenied);
    // The boss account carries rights 2048 and a sender of its own. Both were in play only for the
    // check, and the values from before it are back.
    EXPECT_EQ(QCNet::LoginRights, 4096);
    EXPECT_EQ(QCNet::Settings.Sender, QStringLiteral("registry sender"));
    EXPECT_FALSE(QCNet::SenderFromAccount);

    // An empty list presses Exit straight away, so giving up the login is what leads to the
    // refusal and its box.
    prompt->onWindow(QStringLiteral("frmClientLogin"), typing({}));
    prompt->answer(QStringLiteral("Insufficient Rights"), ZlAnswer::OK);
    QCNet::CheckSetupAccess();
    EXPECT_TRUE(QCNet::SetupDenied);

    // Both switches off: nobody is asked.
    security(false, false);
    // The UPDATE changes only the table. The flag in memory was set by runRoad above and would
    // still make the guard ask.
    QCNet::SecurityActive = false;
    QCNet::CheckSetupAccess();
    EXPECT_FALSE(QCNet::SetupDenied);
    // Even with nobody to ask, this database version alone makes the guard refuse, with a
    // different box from the one for missing rights.
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"dbversion\" = 900"));
    prompt->answer(QStringLiteral("Setup Not Available"), ZlAnswer::OK);
    QCNet::CheckSetupAccess();
    EXPECT_TRUE(QCNet::SetupDenied);
    EXPECT_TRUE(prompt->drained());
}

ZL_DB_ENGINES(ClientLogin);

}  // namespace
