// The client's settings: the registry text conversions as one table, and the
// reader and writers over both roots (locking, the user's precedence, the
// window place, the account skips, the Presets subkey's labels), and a save
// the user's store refuses said in a box.
#include "support/ScriptedPrompt.h"
#include "support/ZlTest.h"

#include "client/core/ClientSettings.h"
#include "client/core/QCNet.h"
#include "client/core/RegistryConversions.h"
#include "shared/log/ZlError.h"
#include "shared/registry/Registry.h"
#include "shared/registry/mdlZLRegistry.h"

#include <QFile>
#include <QFileInfo>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace RegistryConversions;

// Three readings of one text are checked side by side, because each field takes only one of them.
// The word test accepts only "true", trimmed and in any letter case. Number takes the leading
// number, or 0 when there is none. WordOrNumber wants the whole text to be a word or a number and
// otherwise gives no value, so "15 x" is 15 to Number but nothing to WordOrNumber.
TEST(ClientSettingConversions, ReadTheRegistryTextsAsTheSettingsTakeThem)
{
    struct {
        const char* text;
        bool trueWord;
        qint32 number;
        // An empty optional means the text says neither yes nor no, so the caller can keep the
        // value it already had. That differs from false, which "false" and "0" give.
        std::optional<bool> wordOrNumber;
    } cases[] = {
        {"True", true, 0, true},
        {" TRUE ", true, 0, true},
        {"True ", true, 0, true},
        {"1", false, 1, true},
        {"yes", false, 0, std::nullopt},
        {"", false, 0, std::nullopt},
        {"false", false, 0, false},
        {"0", false, 0, false},
        {"15 x", false, 15, std::nullopt},
        {"12.5", false, 12, true},
        {"13.5", false, 14, true},
        {"-7", false, -7, true},
        {" 1 2", false, 12, std::nullopt},
        {"abc", false, 0, std::nullopt},
        {"2e3", false, 2000, true},
        {"5e", false, 5, std::nullopt},
    };
    // Rows worth knowing: halves round to the even neighbour (12.5 gives 12, 13.5 gives 14),
    // blanks between digits are skipped (" 1 2" gives 12), and an exponent without digits is
    // dropped ("5e" gives 5).
    for (const auto& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(TrueWord(text), c.trueWord) << c.text;
        EXPECT_EQ(Number(text), c.number) << c.text;
        EXPECT_EQ(WordOrNumber(text), c.wordOrNumber) << c.text;
    }
    EXPECT_EQ(Trimmed(QStringLiteral("  a b  ")), QStringLiteral("a b"));
}

// Number throws ZlError 6 rather than wrapping or clamping. The second text is one below the
// smallest 32-bit value, so the lower limit is tested exactly.
TEST(ClientSettingConversions, ANumberBeyondThirtyTwoBitsIsAnOverflow)
{
    for (const char* text : {"12345678901", "-2147483649"}) {
        try {
            Number(QString::fromLatin1(text));
            ADD_FAILURE() << text;
        } catch (const ZlError& e) {
            EXPECT_EQ(e.number, 6);
        }
    }
    // The largest 32-bit value still passes, which puts the upper limit at the type's own edge.
    EXPECT_EQ(Number(QStringLiteral("2147483647")), 2147483647);
}

// The reader and the writer both work on the global QCNet::Settings, so each test plants values in
// the two roots, calls them, and looks at that global or at the registry.
class ClientSettingsRegistry : public ZlTest {
protected:
    void TearDown() override
    {
        // These globals outlive a test. A SenderFromAccount left true would make a later save skip
        // the sender.
        QCNet::Settings = ClientSettings{};
        QCNet::SenderFromAccount = false;
        ZlTest::TearDown();
    }
    static void machine(const QString& name, const VbValue& value, qint32 type = REG_SZ,
                        const QString& key = kClientKey)
    {
        // The key is created before each value, also when it exists already. The lock test relies
        // on this leaving the key's other values in place: its Freq of 20 must survive later
        // calls.
        mdlZLRegistry::CreateKey(key, HKEY_LOCAL_MACHINE);
        mdlZLRegistry::SetValue(key, name, value, type);
    }
    static void user(const QString& name, const VbValue& value, qint32 type = REG_SZ, const QString& key = kClientKey)
    {
        mdlZLRegistry::CreateKey(key, HKEY_CURRENT_USER);
        mdlZLRegistry::SetValueCU(key, name, value, type);
    }
    // An absent value reads as empty text, which the tests below use to show that nothing was
    // stored for the user.
    static QString userValue(const QString& name, const QString& key = kClientKey)
    {
        return mdlZLRegistry::QueryValueCU(key, name);
    }
};

TEST_F(ClientSettingsRegistry, NoKeyAnywhereGivesTheDefaults)
{
    zlc_get_reg_values();
    const ClientSettings& s = QCNet::Settings;
    EXPECT_TRUE(s.SyncTimeWithServer);
    EXPECT_EQ(s.Sender, QStringLiteral("%LoginName%"));
    EXPECT_EQ(s.Freq, 10);
    EXPECT_EQ(s.Station, 10);
    EXPECT_EQ(s.MaxMsgLength, 500);
    // Labels count from 1, matching the value names Label1 to Label5.
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(s.Label[n], QStringLiteral("Prog %1").arg(n));
}

TEST_F(ClientSettingsRegistry, TheUsersValueWinsUnlessTheMachineLocksItsSettings)
{
    machine(QStringLiteral("Freq"), VbValue(QStringLiteral("20")));
    user(QStringLiteral("Freq"), VbValue(QStringLiteral("30")));
    user(QStringLiteral("Top"), VbValue(QStringLiteral("600")), REG_SZ, kClientKey + QStringLiteral("\\Window"));
    zlc_get_reg_values();
    // No LockSettings value exists yet, and its absence counts as unlocked.
    EXPECT_EQ(QCNet::Settings.Freq, 30);

    // The lock follows the strict word test: "1" and a DWORD of 1 do not lock, although "1" counts
    // as true for NoLoginOption.
    struct {
        VbValue lock;
        qint32 type;
        bool locked;
    } locks[] = {{VbValue(QStringLiteral(" TRUE ")), REG_SZ, true},
                 {VbValue(QStringLiteral("1")), REG_SZ, false},
                 {VbValue(QStringLiteral("yes")), REG_SZ, false},
                 {VbValue(qint32(1)), REG_DWORD, false}};
    // The locked row comes first, so the following rows also show that a new read lifts the lock
    // and brings back the user's 30, which was never removed.
    for (const auto& l : locks) {
        machine(QStringLiteral("LockSettings"), l.lock, l.type);
        zlc_get_reg_values();
        EXPECT_EQ(QCNet::Settings.LockSettings, l.locked) << l.lock.toText().toStdString();
        EXPECT_EQ(QCNet::Settings.Freq, l.locked ? 20 : 30);
        // The window's place is the user's, locked or not.
        EXPECT_EQ(QCNet::Settings.Top, 600);
    }
}

// An empty text means different things by field: for ClearOnSend it is a false that overrides the
// machine's True, while an empty label falls back to its default, "Prog 2".
TEST_F(ClientSettingsRegistry, ValuesOfEveryFormReadAsTheirFieldsTakeThem)
{
    machine(QStringLiteral("ClearOnSend"), VbValue(QStringLiteral("True")));
    user(QStringLiteral("ClearOnSend"), VbValue(QString()));  // present and empty: false
    user(QStringLiteral("MaxMsgLength"), VbValue(qint32(20)), REG_DWORD);
    // A value of another type counts as absent.
    Registry::ForRoot(HKEY_CURRENT_USER)->SetValue(kClientKey, RegValue::Binary(QStringLiteral("Station"), "\x01\x02"));
    machine(QStringLiteral("NoLoginOption"), VbValue(QStringLiteral("1")));
    user(QStringLiteral("NoLoginOption"), VbValue(QStringLiteral("yes")));  // no word: keeps the machine's
    user(QStringLiteral("Label3"), VbValue(QStringLiteral(" Door ")), REG_SZ, kClientKey + QStringLiteral("\\Presets"));
    user(QStringLiteral("Label2"), VbValue(QString()), REG_SZ, kClientKey + QStringLiteral("\\Presets"));
    zlc_get_reg_values();
    const ClientSettings& s = QCNet::Settings;
    EXPECT_FALSE(s.ClearOnSend);
    EXPECT_EQ(s.MaxMsgLength, 20);
    EXPECT_EQ(s.Station, 10);
    EXPECT_TRUE(s.NoLoginOption);
    EXPECT_EQ(s.Label[3], QStringLiteral("Door"));
    EXPECT_EQ(s.Label[2], QStringLiteral("Prog 2"));
}

// The machine's True has no user value against it here. The user's DisplayGroup alone turns
// NoLoginOption off.
TEST_F(ClientSettingsRegistry, ADisplayGroupOfTheUsersOwnOffersTheLoginWindowAgain)
{
    machine(QStringLiteral("NoLoginOption"), VbValue(QStringLiteral("True")));
    user(QStringLiteral("DisplayGroup"), VbValue(QStringLiteral("desk")));
    zlc_get_reg_values();
    EXPECT_FALSE(QCNet::Settings.NoLoginOption);
    EXPECT_EQ(QCNet::Settings.DisplayGroup, QStringLiteral("desk"));
}

TEST_F(ClientSettingsRegistry, TheUsersWriterSkipsAnAccountsSenderAndStoresThePasswordScrambled)
{
    user(QStringLiteral("Sender"), VbValue(QStringLiteral("mine")));
    zlc_get_reg_values();
    QCNet::Settings.Sender = QStringLiteral("from account");
    // The flag marks the sender in memory as the account's, so the save must leave the stored
    // "mine" alone.
    QCNet::SenderFromAccount = true;
    QCNet::Settings.DB_Password = QStringLiteral("secret");
    QCNet::Settings.Freq = 15;
    QCNet::Settings.ConfirmSend = true;
    QCNet::SaveSettings();
    EXPECT_EQ(userValue(QStringLiteral("Sender")), QStringLiteral("mine"));
    EXPECT_EQ(userValue(QStringLiteral("Freq")), QStringLiteral("15"));
    EXPECT_EQ(userValue(QStringLiteral("ConfirmSend")), QStringLiteral("True"));
    EXPECT_FALSE(userValue(QStringLiteral("DB_Password")).contains(QStringLiteral("secret")));
    // The test never planted this value, yet after the read and save the machine's key holds an
    // explicit False.
    EXPECT_EQ(mdlZLRegistry::QueryValueLM(kClientKey, QStringLiteral("LockSettings")), QStringLiteral("False"));
    // Reading the stored text back shows that the scrambling can be undone by the reader.
    zlc_get_reg_values();
    EXPECT_EQ(QCNet::Settings.DB_Password, QStringLiteral("secret"));
}

TEST_F(ClientSettingsRegistry, ALockedSaveWritesTheMachinesKeyAndOnlyThePlaceForTheUser)
{
    machine(QStringLiteral("LockSettings"), VbValue(QStringLiteral("True")));
    // The read brings the machine's lock into Settings before the save.
    zlc_get_reg_values();
    QCNet::Settings.Freq = 42;
    QCNet::SaveSettings();
    EXPECT_EQ(mdlZLRegistry::QueryValueLM(kClientKey, QStringLiteral("Freq")), QStringLiteral("42"));
    EXPECT_EQ(mdlZLRegistry::QueryValueLM(kClientKey, QStringLiteral("LockSettings")), QStringLiteral("True"));
    EXPECT_TRUE(userValue(QStringLiteral("Freq")).isEmpty());
}

// The user's settings folder open to a group that is not the user's alone
// (a group another account may be in): the store refuses it (it is
// neither saved nor read), and a box says why with the folder's line and its fix;
// mended as the line says, the same save keeps the settings and says nothing.
TEST_F(ClientSettingsRegistry, ASaveTheUsersStoreRefusesKeepsNothingAndABoxSaysWhy)
{
    const passwd* pw = ::getpwuid(::geteuid());
    const QString me = pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(::geteuid());
    // Stored while the folder is still accepted, so the later empty reading comes from the refusal
    // and not from a missing value.
    user(QStringLiteral("Freq"), VbValue(QStringLiteral("10")));
    Registry* store = Registry::ForRoot(HKEY_CURRENT_USER);
    // The closing slash is part of the path as the message prints it.
    const QString folder = QFileInfo(store->fileName()).absolutePath() + QLatin1Char('/');
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0770), 0);
    // A group that is not the user's alone (a private group whose one member
    // is the user would let nobody else write).
    if (::geteuid() == 0) {
        // An owner of -1 leaves the owner unchanged, so only the group changes. Giving a file to a
        // group one is not in takes root.
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), uid_t(-1), 4242), 0);
    }
    zlc_get_reg_values();
    QCNet::Settings.Freq = 42;
    ScriptedPrompt prompt;
    prompt.answer(QStringLiteral("Zephlink Client"), ZlAnswer::OK);
    QCNet::SaveSettings();
    // A fatal check, because the next lines index the first box.
    ASSERT_EQ(prompt.boxes.size(), 1);
    EXPECT_EQ(prompt.boxes[0].text,
              QStringLiteral("Settings not saved in %1: Folder is writable by its group - not used: %2 (owner %3, mode "
                             "0770; fix: chmod g-w,o-w %2, then remove the entries another account put in it)")
                  .arg(store->fileName(), folder, me));
    EXPECT_EQ(prompt.boxes[0].icon, ZlIcon::Warning);
    // Nor is the store read through that folder.
    EXPECT_EQ(userValue(QStringLiteral("Freq")), QString());

    // Taking away the group's write right is enough; the folder's group stays as it was.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    // The refused save left 42 in Settings, so it can simply be repeated. The box count must then
    // stay at 1.
    QCNet::SaveSettings();
    EXPECT_EQ(prompt.boxes.size(), 1);
    EXPECT_EQ(userValue(QStringLiteral("Freq")), QStringLiteral("42"));
    EXPECT_TRUE(prompt.drained());
}

}  // namespace
