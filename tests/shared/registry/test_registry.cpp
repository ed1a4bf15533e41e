// The registry store: its file form, case-blind names, subkeys, the guarded
// rewrite, and the wrappers that walk it (enumeration, delete all values).
#include "shared/registry/Registry.h"
#include "shared/registry/MachineFileProblem.h"
#include "shared/registry/mdlZLRegistry.h"

#include "support/Plantings.h"
#include "support/TrustedFolder.h"
#include "support/ZlTest.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSysInfo>

#include <functional>

#include <ostream>

// Google Test finds this by argument-dependent lookup, so it stands outside the unnamed namespace,
// where QString itself is declared. A failed comparison then shows the text in quotes, and an
// empty string shows as "" rather than as nothing.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives the permission bits with set-id and sticky (mask 07777), or 0 when stat fails, so a file
// that is not there fails a comparison with 0640 instead of passing by chance. stat follows links:
// for a link the answer is the mode of its target.
unsigned modeOf(const QString& file)
{
    struct stat st{};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

// A path below a root, without the root's name, so the same text serves under HKEY_LOCAL_MACHINE
// and HKEY_CURRENT_USER alike.
const QString kKey = QStringLiteral("SOFTWARE\\Tessarin\\Zephlink");

class RegistryStore : public ZlTest {
protected:
    // Asks ForRoot at each call and keeps nothing, because the store that answers depends on
    // ZEPHLINK_HOME, which a test may change halfway.
    Registry& lm() { return *Registry::ForRoot(HKEY_LOCAL_MACHINE); }
    QString machineFile() const { return path(QStringLiteral("registry/machine.reg")); }
};

// One value for each form the file has to carry, with the edges of each: quotes, backslashes and
// line ends in a text, a zero inside a text, an empty list, the unnamed default value, a name that
// itself needs escaping. 0xFFFFFFFB is -5 when read as a signed 32-bit number, so the top bit has
// to survive too. The order counts, since the reader's list is compared position by position.
QList<RegValue> allKinds()
{
    return {
        RegValue::Sz(QStringLiteral("Plain"), QStringLiteral("C:\\dir\\ \"quoted\" line\r\nnext ünïcödé €")),
        RegValue::Sz(QStringLiteral("Empty"), QString()),
        RegValue::Sz(QStringLiteral("WithZero"), QStringLiteral("a") + QChar(0) + QStringLiteral("b")),
        RegValue::Sz(QStringLiteral("Expand"), QStringLiteral("%HOME%\\x"), REG_EXPAND_SZ),
        RegValue::MultiSz(QStringLiteral("Multi"), {QStringLiteral("one"), QStringLiteral("two \"2\""), QStringLiteral("€")}),
        RegValue::MultiSz(QStringLiteral("MultiEmpty"), {}),
        RegValue::Dword(QStringLiteral("Dword"), 0x1e),
        RegValue::Dword(QStringLiteral("DwordNeg"), 0xFFFFFFFBu),
        RegValue::Binary(QStringLiteral("Binary"), QByteArray::fromHex("00ff10")),
        RegValue::Binary(QStringLiteral("Long"), QByteArray(200, '\x5a')),  // wraps over lines
        RegValue::Sz(QString(), QStringLiteral("default value")),
        RegValue::Sz(QStringLiteral("Name \"with\" \\ quotes"), QStringLiteral("x")),
    };
}

}  // namespace

TEST_F(RegistryStore, AllTypesSurviveTheFileAndAnotherReader)
{
    // The key has to be made first: SetValue does not create it and would answer
    // ERROR_FILE_NOT_FOUND.
    ASSERT_EQ(lm().CreateKey(kKey), ERROR_SUCCESS);
    for (const RegValue& v : allKinds())
        ASSERT_EQ(lm().SetValue(kKey, v), ERROR_SUCCESS) << v.name.toStdString();

    // A second store over the same file reads only what the file says.
    Registry other(machineFile(), 0640, true);
    const QList<RegValue> back = other.Values(kKey);
    const QList<RegValue> want = allKinds();
    // The loop below indexes both lists by the same i, so a differing size has to end the test
    // here and not run past the shorter list.
    ASSERT_EQ(back.size(), want.size());
    for (qsizetype i = 0; i < want.size(); ++i)
        EXPECT_TRUE(back[i] == want[i]) << want[i].name.toStdString();

    // Reading back alone would also pass if writer and reader shared the same mistake, so the
    // lines of the file are checked as literal text as well.
    const QByteArray text = readFile(machineFile());
    EXPECT_TRUE(text.contains("[SOFTWARE\\Tessarin\\Zephlink]\n"));
    EXPECT_TRUE(text.contains("\"Dword\"=dword:0000001e\n"));
    EXPECT_TRUE(text.contains("\"Plain\"=\"C:\\\\dir\\\\ \\\"quoted\\\" line\\r\\nnext "));
    // The hex forms of text are UTF-16 with the low byte first: '%' is 25,00 and 'H' is 48,00. In
    // the next check "one" is 6f,00,6e,00,65,00, its end is 00,00, and 74,00 begins "two".
    EXPECT_TRUE(text.contains("\"Expand\"=hex(2):25,00,48,00"));
    EXPECT_TRUE(text.contains("\"Multi\"=hex(7):6f,00,6e,00,65,00,00,00,74,00"));
    EXPECT_TRUE(text.contains("\"Binary\"=hex:00,ff,10\n"));
    EXPECT_TRUE(text.contains("@=\"default value\"\n"));
    // A text with a zero inside cannot stand in quotes and goes out as hex(1): 61,00 is 'a', 00,00
    // the inner zero, 62,00 'b', and the last 00,00 ends the text. The line ends in "Plain" need
    // no such form, as \r and \n are escaped within the quotes.
    EXPECT_TRUE(text.contains("\"WithZero\"=hex(1):61,00,00,00,62,00,00,00\n"));
}

TEST_F(RegistryStore, ReadsAHandWrittenExport)
{
    // Holds what a person or another tool may write and the store's own writer need not: carriage
    // returns, a comment line, hex bytes carried on to an indented line by a backslash, and a
    // number spelled as hex(4) instead of dword.
    writeFile(machineFile(),
              "Windows Registry Editor Version 5.00\r\n\r\n"
              "; written by hand\r\n"
              "[SOFTWARE\\Tessarin\\Zephlink\\Monitor]\r\n"
              "\"ZLM_Port\"=\"10101\"\r\n"
              "\"Count\"=dword:00000007\r\n"
              "\"Bytes\"=hex:01,02,\\\r\n  03,04\r\n"
              "\"Num\"=hex(4):07,00,00,00\r\n");
    RegValue v;
    // Key path and value name are both asked for in lower case, unlike their spelling in the file.
    ASSERT_EQ(lm().QueryValue(QStringLiteral("software\\tessarin\\zephlink\\monitor"), QStringLiteral("zlm_port"), &v), 0);
    EXPECT_EQ(v.text, QStringLiteral("10101"));
    ASSERT_EQ(lm().QueryValue(kKey + QStringLiteral("\\Monitor"), QStringLiteral("Bytes"), &v), 0);
    EXPECT_EQ(v.raw, QByteArray::fromHex("01020304"));
    ASSERT_EQ(lm().QueryValue(kKey + QStringLiteral("\\Monitor"), QStringLiteral("Num"), &v), 0);
    EXPECT_EQ(v.type, REG_DWORD);
    // The four bytes 07,00,00,00 are read low byte first, which gives 7, and the type is the same
    // REG_DWORD that a dword: line gives.
    EXPECT_EQ(v.dword, 7u);
    // The parents of a listed key exist.
    EXPECT_EQ(lm().OpenKey(QStringLiteral("SOFTWARE\\Tessarin")), 0);
    EXPECT_EQ(lm().SubKeys(kKey), QStringList{QStringLiteral("Monitor")});
}

TEST_F(RegistryStore, NamesAreCaseBlindAndKeepTheirFirstSpelling)
{
    ASSERT_EQ(lm().CreateKey(QStringLiteral("SOFTWARE\\Tessarin\\Zephlink\\Services")), 0);
    // Another spelling of the same path reaches the same key.
    EXPECT_EQ(lm().CreateKey(QStringLiteral("software\\TESSARIN\\zephlink\\services\\Extra")), 0);
    // A single entry shows that the second CreateKey walked down the existing keys and added only
    // Extra. Had the other spelling counted as another path, a second branch would stand beside
    // the first.
    EXPECT_EQ(lm().SubKeys(QStringLiteral("software\\tessarin\\zephlink")), QStringList{QStringLiteral("Services")});
    EXPECT_EQ(lm().SetValue(kKey + QStringLiteral("\\SERVICES"), RegValue::Sz(QStringLiteral("Run_Type"), QStringLiteral("ZLService"))), 0);
    EXPECT_EQ(lm().SetValue(kKey + QStringLiteral("\\services"), RegValue::Sz(QStringLiteral("RUN_TYPE"), QStringLiteral("NTService"))), 0);
    const QList<RegValue> values = lm().Values(kKey + QStringLiteral("\\Services"));
    // The second SetValue replaced the first value and did not add another: the name keeps the
    // spelling it was made with, Run_Type, while the data is the newer NTService.
    ASSERT_EQ(values.size(), 1);
    EXPECT_EQ(values[0].name, QStringLiteral("Run_Type"));
    EXPECT_EQ(values[0].text, QStringLiteral("NTService"));
    const QByteArray text = readFile(machineFile());
    EXPECT_TRUE(text.contains("[SOFTWARE\\Tessarin\\Zephlink\\Services\\Extra]"));
    // This search does tell upper from lower case, so "Tessarin" does not match. It would find the
    // other spelling if CreateKey had put it into the path of a header line.
    EXPECT_FALSE(text.contains("TESSARIN"));
}

TEST_F(RegistryStore, WritesNeedTheKeyAndTheRootHoldsNoValues)
{
    EXPECT_EQ(lm().SetValue(kKey, RegValue::Sz(QStringLiteral("A"), QStringLiteral("b"))), ERROR_FILE_NOT_FOUND);
    // The empty path is the root itself. It opens, as the last check shows, but takes no values,
    // and the code differs from the one for an absent key so that a caller can tell the two apart.
    EXPECT_EQ(lm().SetValue(QString(), RegValue::Sz(QStringLiteral("A"), QStringLiteral("b"))), ERROR_ACCESS_DENIED);
    EXPECT_EQ(lm().DeleteValue(kKey, QStringLiteral("A")), ERROR_FILE_NOT_FOUND);
    // A key's name stands on one header line of the file, which a line end inside the name would
    // break in two, so such a name is refused before anything is made.
    EXPECT_EQ(lm().CreateKey(QStringLiteral("A\nB")), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(lm().OpenKey(kKey), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(lm().OpenKey(QString()), ERROR_SUCCESS);
}

TEST_F(RegistryStore, FileModesAndAStoreThatCannotBeWritten)
{
    ASSERT_EQ(lm().CreateKey(kKey), 0);
    // The machine's file may be read by its group, while the user's file, checked below, is for
    // its owner alone.
    EXPECT_EQ(modeOf(machineFile()), 0640);
    Registry* cu = Registry::ForRoot(HKEY_CURRENT_USER);
    ASSERT_EQ(cu->CreateKey(kKey), 0);
    const QString userFile = path(QStringLiteral(".config/zephlink/user.reg"));
    EXPECT_EQ(cu->fileName(), userFile);
    EXPECT_EQ(modeOf(userFile), 0600);

    // A file where the folder should be: root's rights do not help here.
    qputenv("ZEPHLINK_HOME", path(QStringLiteral("Database/plainfile")).toUtf8());
    writeFile(path(QStringLiteral("Database/plainfile")), "x");
    // ForRoot has to be asked again after the change of ZEPHLINK_HOME; its answer now belongs to a
    // home that is a plain file, where no registry folder can be made.
    Registry* blocked = Registry::ForRoot(HKEY_LOCAL_MACHINE);
    EXPECT_EQ(blocked->CreateKey(kKey), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(blocked->lastError().isEmpty());
    // Reading under the same home is no refusal: where no file can be, the store counts as empty
    // and the key is simply not found. Only the write reports that the place cannot be used.
    EXPECT_EQ(blocked->OpenKey(kKey), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(mdlZLCommon::RegistryWritable());
    qputenv("ZEPHLINK_HOME", home().toUtf8());
    // The answer follows the home as it is now; the refusal of a moment ago is not remembered.
    EXPECT_TRUE(mdlZLCommon::RegistryWritable());
    EXPECT_EQ(mdlZLRegistry::ValueExists(QStringLiteral("SOFTWARE\\Tessarin"), QStringLiteral("Test"), HKEY_LOCAL_MACHINE),
              QStringLiteral("False"));
}

// With no HOME (the start found neither the caller's nor the account's home
// the account's own) the user's store is not used: nothing is read, and a
// save fails with its line, made nowhere else.
TEST_F(RegistryStore, NoHomeUsesNoUserStore)
{
    const QByteArray was = qgetenv("HOME");
    // The environment belongs to the whole process. The guard puts HOME back even when the ASSERT
    // below leaves the function early, so later tests in the same run still find a user's store.
    const auto restore = qScopeGuard([&] { qputenv("HOME", was); });
    qunsetenv("HOME");
    Registry* cu = Registry::ForRoot(HKEY_CURRENT_USER);
    ASSERT_TRUE(cu->fileName().isEmpty()) << cu->fileName().toStdString();
    EXPECT_EQ(cu->CreateKey(kKey), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(cu->lastError().contains(QStringLiteral("not used"))) << cu->lastError().toStdString();
    // A store that is not used answers ERROR_ACCESS_DENIED even to a read, unlike one whose file
    // does not exist yet, which answers ERROR_FILE_NOT_FOUND. Callers can thus tell "no settings"
    // from "settings not looked at".
    EXPECT_EQ(cu->OpenKey(kKey), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(cu->Unread());
}

TEST_F(RegistryStore, AFileWithForeignLinesIsReadButNotRewritten)
{
    // One good entry, one line with no form at all and one with an unknown type word: the good one
    // has to be readable in spite of its neighbours.
    const QByteArray content =
        "[SOFTWARE\\Tessarin\\Zephlink]\n\"Good\"=\"yes\"\nthis line is no entry\n\"Bad\"=qword:1\n";
    writeFile(machineFile(), content);
    RegValue v;
    EXPECT_EQ(lm().QueryValue(kKey, QStringLiteral("Good"), &v), 0);
    // The save is refused as a whole with ERROR_BADDB, so the lines the store could not make sense
    // of stay in the file byte for byte.
    EXPECT_EQ(lm().SetValue(kKey, RegValue::Sz(QStringLiteral("New"), QStringLiteral("x"))), ERROR_BADDB);
    EXPECT_EQ(readFile(machineFile()), content);
}

TEST(RegistryFileForm, EveryHexFormReadsBackAsItWasRead)
{
    // Any type number the file can spell, each written back in a form that
    // reads as the same value; the second writing is the first one again.
    const char* const lines[] = {
        "\"a\"=hex:01,02",           "\"a\"=hex:",
        "\"a\"=hex(0):",             "\"a\"=hex(0):01",
        "\"a\"=hex(1):61,00,00,00",  "\"a\"=hex(1):61,00,00,00,62,00",
        "\"a\"=hex(2):25,00,00,00",  "\"a\"=hex(3):ff",
        "\"a\"=hex(4):01,02,03,04",  "\"a\"=hex(5):01,02,03,04",
        "\"a\"=hex(7):61,00,00,00,00,00", "\"a\"=hex(7):",
        "\"a\"=hex(b):01,02,03,04,05,06,07,08", "\"a\"=hex(7fffffff):01",
        "\"a\"=hex(80000000):01",    "\"a\"=hex(ffffffff):01",
        "\"a\"=hex(FFFFFFFF):",      "\"a\"=hex(FFFFFFFe):00,\\\n  01",
    };
    // Each line goes through parse, serialize, parse, serialize. The values of both trees must be
    // equal and the two written texts identical; the text read at first is not compared, since a
    // value may be written back in another form than the one it came in.
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        RegTree first;
        ASSERT_TRUE(first.parse(QByteArray("[K]\n") + line + "\n"));
        const QByteArray written = first.serialize();
        RegTree second;
        ASSERT_TRUE(second.parse(written)) << written.toStdString();
        const RegValue* a = RegTree::findValue(*first.key(QStringLiteral("K")), QStringLiteral("a"));
        const RegValue* b = RegTree::findValue(*second.key(QStringLiteral("K")), QStringLiteral("a"));
        // Both pointers are dereferenced next, and findValue answers null for a name it does not
        // find.
        ASSERT_TRUE(a && b);
        EXPECT_TRUE(*a == *b) << written.toStdString();
        EXPECT_EQ(second.serialize(), written);
    }
    RegTree t;
    ASSERT_TRUE(t.parse("[K]\n\"a\"=hex(ffffffff):01\n"));
    // The type is held as a signed 32-bit number, so ffffffff is kept as -1. It has to be written
    // as ffffffff again, not as a negative number, or the file could not be read back.
    EXPECT_EQ(RegTree::findValue(*t.key(QStringLiteral("K")), QStringLiteral("a"))->type, qint32(0xFFFFFFFFu));
    EXPECT_TRUE(t.serialize().contains("\"a\"=hex(ffffffff):01\n"));
    // Past 32 bits there is no such type: the line is refused at read.
    EXPECT_FALSE(t.parse("[K]\n\"a\"=hex(100000000):01\n"));
}

TEST_F(RegistryStore, AnUnusualTypeKeepsTheStoreWritable)
{
    writeFile(machineFile(), "[SOFTWARE\\Tessarin\\Zephlink]\n\"Odd\"=hex(ffffffff):01\n");
    EXPECT_EQ(lm().SetValue(kKey, RegValue::Sz(QStringLiteral("New"), QStringLiteral("x"))), ERROR_SUCCESS)
        << lm().lastError().toStdString();
    // The first save only shows that the odd type could be written. The second has to work on what
    // the first one left in the file, so a form that does not parse would come to light here.
    EXPECT_EQ(lm().SetValue(kKey, RegValue::Sz(QStringLiteral("Newer"), QStringLiteral("y"))), ERROR_SUCCESS)
        << lm().lastError().toStdString();
    RegValue v;
    ASSERT_EQ(lm().QueryValue(kKey, QStringLiteral("odd"), &v), ERROR_SUCCESS);
    EXPECT_EQ(quint32(v.type), 0xFFFFFFFFu);
    EXPECT_EQ(v.raw, QByteArray("\x01", 1));
}

TEST(RegistryFileForm, ValueIndexFollowsEveryChange)
{
    RegTree t;
    // The pointer is used to the end of the test. No other key is made in the tree meanwhile, so
    // nothing moves the key it points to.
    RegTree::Key* k = t.createKey(QStringLiteral("K"));
    for (int i = 0; i < 50; ++i)
        RegTree::setValue(*k, RegValue::Dword(QStringLiteral("Value%1").arg(i), quint32(i)));
    RegTree::setValue(*k, RegValue::Dword(QStringLiteral("VALUE7"), 700));
    // Setting VALUE7 found Value7 and changed it in place: still 50 values, the same position 7,
    // the old spelling, the new number 700.
    EXPECT_EQ(k->values.size(), 50);
    EXPECT_EQ(k->values[7].name, QStringLiteral("Value7"));
    EXPECT_EQ(RegTree::findValue(*k, QStringLiteral("value7"))->dword, 700u);
    ASSERT_TRUE(RegTree::removeValue(*k, QStringLiteral("value3")));
    EXPECT_FALSE(RegTree::removeValue(*k, QStringLiteral("value3")));
    EXPECT_EQ(RegTree::findValue(*k, QStringLiteral("value3")), nullptr);
    // Taking out Value3 moves each later value one place down, so Value49 now stands at position
    // 48. An index that still held the old positions would miss it or give a neighbour.
    EXPECT_EQ(RegTree::findValue(*k, QStringLiteral("value49"))->dword, 49u);
    // Values replaced behind the index's back, even one for one, are found.
    k->values.clear();
    k->values.append(RegValue::Dword(QStringLiteral("Other"), 1));
    EXPECT_EQ(RegTree::findValue(*k, QStringLiteral("value49")), nullptr);
    EXPECT_EQ(RegTree::findValue(*k, QStringLiteral("OTHER"))->dword, 1u);
    k->values[0] = RegValue::Dword(QStringLiteral("Third"), 3);
    EXPECT_EQ(RegTree::findValue(*k, QStringLiteral("other")), nullptr);
    EXPECT_EQ(RegTree::findValue(*k, QStringLiteral("third"))->dword, 3u);
    // Setting has to find the replaced value as well. If it trusted an outdated index it would
    // append a second "Third", and the size below would be 2.
    RegTree::setValue(*k, RegValue::Dword(QStringLiteral("THIRD"), 33));
    EXPECT_EQ(k->values.size(), 1);
    EXPECT_EQ(k->values[0].dword, 33u);
}

TEST_F(RegistryStore, EnumSubKeyCountsInCaseBlindNameOrder)
{
    const QString base = QStringLiteral("SOFTWARE\\Tessarin\\Transfer\\Messages");
    // Made out of order and in mixed case. The last name adds a key one level further down, under
    // a "beta" that already exists, and neither the child nor a second beta may show up in the
    // walk.
    for (const char* name : {"beta", "Alpha", "gamma", "ALPHA2", "beta\\child"})
        mdlZLRegistry::CreateKey(base + u'\\' + QLatin1String(name), HKEY_LOCAL_MACHINE);
    QStringList seen;
    // Walks as a caller does, counting up from 0 until an empty name comes back; the empty name is
    // the only sign of the end.
    for (int i = 0;; ++i) {
        const QString name = mdlZLRegistry::EnumSubKey(HKEY_LOCAL_MACHINE, base, i);
        if (name.isEmpty())
            break;
        seen << name;
    }
    // Plain character order would put ALPHA2 before Alpha, because 'L' sorts before 'l'. Compared
    // without case, "alpha" is the beginning of "alpha2" and comes first.
    EXPECT_EQ(seen, (QStringList{"Alpha", "ALPHA2", "beta", "gamma"}));
    EXPECT_EQ(mdlZLRegistry::EnumSubKey(HKEY_LOCAL_MACHINE, base, -1), QString());
    // An absent key gives the empty name at once, so a walk over it ends at its first step with no
    // check of its own.
    EXPECT_EQ(mdlZLRegistry::EnumSubKey(HKEY_LOCAL_MACHINE, base + QStringLiteral("\\none"), 0), QString());
}

TEST_F(RegistryStore, DeleteAllValues)
{
    const QString parent = QStringLiteral("SOFTWARE\\Tessarin\\QuillcastNet");
    const QString users = parent + QStringLiteral("\\LocalUsers");
    struct Case {
        const char* what;
        bool withSubKey;
        bool trailingBackslash;
        bool keyStays;
    };
    // The three rows use the same key one after the other, so each has to leave it gone or clear
    // it away below before the next begins.
    const Case cases[] = {
        {"plain key goes", false, false, false},
        {"trailing backslash dropped", false, true, false},
        {"key with a subkey stays, values go", true, false, true},
    };
    for (const Case& c : cases) {
        mdlZLRegistry::CreateKey(users, HKEY_CURRENT_USER);
        for (int i = 0; i < 4; ++i)
            mdlZLRegistry::SetValueCU(users, QStringLiteral("User%1").arg(i), VbValue(QStringLiteral("u%1").arg(i)), REG_SZ);
        if (c.withSubKey)
            mdlZLRegistry::CreateKey(users + QStringLiteral("\\Sub"), HKEY_CURRENT_USER);
        mdlZLRegistry::DeleteAllValues(HKEY_CURRENT_USER, c.trailingBackslash ? users + u'\\' : users);
        Registry* cu = Registry::ForRoot(HKEY_CURRENT_USER);
        // The key itself goes only when nothing hangs beneath it. In the row with a subkey it
        // stays open to OpenKey although its values are gone.
        EXPECT_EQ(cu->OpenKey(users) == 0, c.keyStays) << c.what;
        EXPECT_TRUE(cu->Values(users).isEmpty()) << c.what;
        EXPECT_EQ(cu->OpenKey(parent), 0) << c.what;
        if (c.withSubKey) {
            // From the bottom up: a key with a subkey is not removed, so Sub has to go before its
            // parent.
            cu->DeleteKey(users + QStringLiteral("\\Sub"));
            cu->DeleteKey(users);
        }
    }
    // A missing key: nothing happens, nothing is reported.
    mdlZLRegistry::DeleteAllValues(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\None\\Here"));
    // A number that is not one of the roots used here must be passed over just as quietly as an
    // absent key.
    mdlZLRegistry::DeleteAllValues(0x1234, users);
}

TEST_F(RegistryStore, ProductNameIsThePlatformsAndReadOnly)
{
    const QString key = QStringLiteral("Software\\Microsoft\\Windows NT\\CurrentVersion");
    // Nothing in the test has made this key: the name comes from the platform through QSysInfo and
    // not from the machine's file. The same path under the user's root, asked below, is an
    // ordinary absent value and gives an empty text.
    EXPECT_EQ(mdlZLRegistry::QueryValueLM(key, QStringLiteral("ProductName")), QSysInfo::prettyProductName());
    EXPECT_FALSE(mdlZLRegistry::QueryValueLM(key.toUpper(), QStringLiteral("productname")).isEmpty());
    EXPECT_EQ(mdlZLRegistry::QueryValueCU(key, QStringLiteral("ProductName")), QString());
    // No result is checked at this call; the read that follows shows that the attempted write
    // changed nothing of what is answered.
    mdlZLRegistry::SetValue(key, QStringLiteral("ProductName"), VbValue(QStringLiteral("x")), REG_SZ);
    EXPECT_EQ(mdlZLRegistry::QueryValueLM(key, QStringLiteral("ProductName")), QSysInfo::prettyProductName());
}

// What a save writes goes into registry/ as opened by the home's rule, under
// a part name of its own made afresh: links planted at the names a save
// could use (the part names, the old temporary name, the lock) never take
// its text or its mode, and settings another account wrote or may change
// are neither read nor made ours by a save.
TEST_F(RegistryStore, ASaveWritesThroughNoLinkAndTakesNoOtherAccountsSettings)
{
    const QString secret = path(QStringLiteral("secret"));
    writeFile(secret, "private");
    ASSERT_EQ(::chmod(QFile::encodeName(secret).constData(), 0600), 0);
    // Checks text and mode together, because a save through a link could harm either: writing
    // would change "private", and setting the store's mode would turn 0600 into 0640.
    const auto secretKept = [&] { return readFile(secret) == "private" && modeOf(secret) == 0600u; };
    ASSERT_EQ(lm().CreateKey(kKey), ERROR_SUCCESS);
    const QString folder = path(QStringLiteral("registry/"));
    const QString pid = QString::number(::getpid());

    // Every part name this process could take, and the old temporary name.
    QStringList planted{QStringLiteral("machine.reg.tmp-") + pid};
    for (int n = 1; n <= 64; ++n)
        planted << QStringLiteral(".machine.reg.part-%1-%2").arg(pid).arg(n);
    for (const QString& name : planted)
        ASSERT_TRUE(QFile::link(secret, folder + name)) << name.toStdString();
    // The save has to succeed among the planted links, not just leave them alone. Afterwards the
    // store's name holds a regular file with the new text and mode 0640, and the link target is
    // unchanged.
    ASSERT_EQ(lm().SetValue(kKey, RegValue::Sz(QStringLiteral("Prog_Dir"), QStringLiteral("/opt/zl/"))), ERROR_SUCCESS);
    EXPECT_TRUE(secretKept());
    EXPECT_FALSE(QFileInfo(machineFile()).isSymLink());
    EXPECT_TRUE(readFile(machineFile()).contains("/opt/zl/"));
    EXPECT_EQ(modeOf(machineFile()), 0640u);
    for (const QString& name : planted)
        QFile::remove(folder + name);

    // A link at the lock's name: the save is refused.
    const QByteArray before = readFile(machineFile());
    // QFile::link does not replace an existing name, so the lock file left by the earlier saves
    // has to be removed first.
    QFile::remove(machineFile() + QStringLiteral(".lock"));
    ASSERT_TRUE(QFile::link(secret, machineFile() + QStringLiteral(".lock")));
    EXPECT_NE(lm().SetValue(kKey, RegValue::Sz(QStringLiteral("Prog_Dir"), QStringLiteral("/x/"))), ERROR_SUCCESS);
    EXPECT_TRUE(secretKept());
    EXPECT_EQ(readFile(machineFile()), before);
    QFile::remove(machineFile() + QStringLiteral(".lock"));

    // make brings about the state and returns false when it could not; why is the text that
    // lastError has to contain afterwards.
    struct Case {
        const char* what;
        std::function<bool()> make;
        QString why;
    };
    const Case cases[] = {
        {"another account's file", [&] { return TrustedFolder::Foreign(machineFile()); },
         QStringLiteral("is not owned by root or this account")},
        {"a file its group may write",
         [&] { return ::chmod(QFile::encodeName(machineFile()).constData(), 0660) == 0; },
         QStringLiteral("is writable by its group or others")},
        {"a folder its group may write", [&] { return ::chmod(QFile::encodeName(folder).constData(), 0770) == 0; },
         QStringLiteral("Folder is writable by its group - not used: ") + folder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.make()) {
            // Giving a file to another account takes root's rights, so an ordinary account may
            // skip such a row. Under root the same failure counts against the test.
            EXPECT_NE(::geteuid(), 0u) << "could not be made";
            continue;
        }
        const QByteArray stored = readFile(machineFile());
        EXPECT_NE(lm().SetValue(kKey, RegValue::Sz(QStringLiteral("Prog_Dir"), QStringLiteral("/theirs/"))),
                  ERROR_SUCCESS);
        EXPECT_TRUE(lm().lastError().contains(c.why)) << lm().lastError().toStdString();
        EXPECT_EQ(readFile(machineFile()), stored);
        // Picks the two rows about the file, whose reasons begin with "is". The reason for the
        // folder begins with "Folder" and is followed by more text, so the exact comparison below
        // would not hold for it.
        if (c.why.startsWith(QLatin1String("is"))) {
            // Nor is it read: its Prog_Dir names nothing the family starts.
            RegValue v;
            EXPECT_EQ(lm().QueryValue(kKey, QStringLiteral("Prog_Dir"), &v), ERROR_ACCESS_DENIED);
            EXPECT_EQ(lm().ReadProblem(), QStringLiteral("cannot be read: ") + c.why);
        }
        // Back to the store's own.
        ASSERT_EQ(::lchown(QFile::encodeName(machineFile()).constData(), ::geteuid(), ::getegid()), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(machineFile()).constData(), 0640), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0750), 0);
    }
    // The same store object takes saves again once owner and modes are restored, so the refusals
    // above left nothing behind in it.
    EXPECT_EQ(lm().SetValue(kKey, RegValue::Sz(QStringLiteral("Prog_Dir"), QStringLiteral("/ours/"))), ERROR_SUCCESS);
}

namespace {

// A store another account could have put at the name (its own file, a link
// of its own, a second name of a file it chose, a FIFO) or one the group may
// write names no program folder: each is refused with the words why, the
// FIFO holds no reader up, and the store's own file is read.
TEST_F(RegistryStore, APlantedStoreIsNeverRead)
{
    ASSERT_EQ(lm().CreateKey(kKey), ERROR_SUCCESS);
    ASSERT_EQ(lm().SetValue(kKey, RegValue::Sz(QStringLiteral("Prog_Dir"), QStringLiteral("/theirs/"))), ERROR_SUCCESS);
    // The planted files get the text of a sound store, so a refusal can only come from how the
    // file stands at the name and not from what it says.
    const QByteArray text = readFile(machineFile());
    const QString aside = path(QStringLiteral("aside"));
    const struct {
        Planting kind;
        const char* why;
    } rows[] = {
        {Planting::OtherAccount, "is not owned by root or this account"},
        {Planting::GroupWritable, "is writable by its group or others"},
        {Planting::Link, "is a link that is not the operator's"},
        {Planting::Fifo, "is no regular file"},
        {Planting::SecondName, "has more than one name"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        ASSERT_TRUE(Plant(r.kind, machineFile(), text, aside));
        // A new reader for each row has nothing held from an earlier read, so it must judge the
        // planted file itself.
        Registry reader(machineFile(), 0640, true);
        RegValue v;
        EXPECT_EQ(reader.QueryValue(kKey, QStringLiteral("Prog_Dir"), &v), ERROR_ACCESS_DENIED);
        EXPECT_EQ(reader.ReadProblem(), QStringLiteral("cannot be read: ") + QLatin1String(r.why));
        // Nor is it made ours by a save (a link is replaced by the save's
        // own file, never written through).
        if (r.kind != Planting::Link) {
            EXPECT_NE(reader.SetValue(kKey, RegValue::Sz(QStringLiteral("Prog_Dir"), QStringLiteral("/ours/"))),
                      ERROR_SUCCESS);
        }
    }
    ASSERT_TRUE(Sound(machineFile(), text));
    // The counterpart to the rows above: the same text, once it stands soundly at the name, is
    // read by a reader made in the same way.
    Registry reader(machineFile(), 0640, true);
    RegValue v;
    ASSERT_EQ(reader.QueryValue(kKey, QStringLiteral("Prog_Dir"), &v), ERROR_SUCCESS);
    EXPECT_EQ(v.text, QStringLiteral("/theirs/"));
}

}  // namespace

namespace {

// Every read opens the store inside its folder as the rule holds that folder
// then, and judges what it opened: a folder its group may write since the
// start, or the operator's link to a store in such a folder, gives no
// settings and says which folder and its fix; the operator's link to a store in a
// folder of its own is read.
TEST_F(RegistryStore, EachReadHoldsTheStoresFolderToTheRule)
{
    ASSERT_EQ(lm().CreateKey(kKey), ERROR_SUCCESS);
    ASSERT_EQ(lm().SetValue(kKey, RegValue::Sz(QStringLiteral("Prog_Dir"), QStringLiteral("/ours/"))), ERROR_SUCCESS);
    const QByteArray text = readFile(machineFile());
    const QString folder = path(QStringLiteral("registry/"));
    const QString elsewhere = path(QStringLiteral("elsewhere/"));
    ASSERT_EQ(::mkdir(QFile::encodeName(elsewhere).constData(), 0750), 0);
    // The mode given to mkdir is cut by the umask, while chmod sets it exactly, so the folder is
    // 0750 under whatever umask the tests run.
    ASSERT_EQ(::chmod(QFile::encodeName(elsewhere).constData(), 0750), 0);
    writeFile(elsewhere + QStringLiteral("machine.reg"), text);
    ASSERT_EQ(::chmod(QFile::encodeName(elsewhere + QStringLiteral("machine.reg")).constData(), 0640), 0);
    // Opens the store anew for each question and returns the text of Prog_Dir, or the error code
    // as a number when the read fails. The reason goes to problem both times and is empty after a
    // good read.
    const auto progDir = [&](QString* problem) {
        Registry reader(machineFile(), 0640, true);
        RegValue v;
        const qint32 rc = reader.QueryValue(kKey, QStringLiteral("Prog_Dir"), &v);
        *problem = reader.ReadProblem();
        return rc == ERROR_SUCCESS ? v.text : QString::number(rc);
    };
    QString problem;

    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0770), 0);
    EXPECT_EQ(progDir(&problem), QString::number(ERROR_ACCESS_DENIED));
    // Compared only up to "(owner ", because what follows depends on the account running the test.
    EXPECT_TRUE(problem.startsWith(QStringLiteral("cannot be read: Folder is writable by its group - not used: ") + folder +
                                   QStringLiteral(" (owner ")))
        << problem.toStdString();
    EXPECT_TRUE(problem.contains(QStringLiteral("fix: chmod g-w,o-w ") + folder)) << problem.toStdString();
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0750), 0);

    ASSERT_TRUE(QFile::remove(machineFile()));
    ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("machine.reg"), machineFile()));
    EXPECT_EQ(progDir(&problem), QStringLiteral("/ours/"));
    EXPECT_EQ(problem, QString());

    // The link and the folder it stands in are as they were when the read succeeded; only the
    // folder of the target changed. The line must therefore name elsewhere/ and not registry/.
    ASSERT_EQ(::chmod(QFile::encodeName(elsewhere).constData(), 0770), 0);
    EXPECT_EQ(progDir(&problem), QString::number(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(problem.startsWith(QStringLiteral("cannot be read: Folder is writable by its group - not used: ") + elsewhere +
                                   QStringLiteral(" (owner ")))
        << problem.toStdString();
    EXPECT_TRUE(problem.contains(QStringLiteral("fix: chmod g-w,o-w ") + elsewhere)) << problem.toStdString();
    ASSERT_EQ(::chmod(QFile::encodeName(elsewhere).constData(), 0750), 0);
}

// A store larger than the bound of the family's own files is not read at
// all (nor rewritten): the programs' start line names it and the bound.
TEST_F(RegistryStore, AStoreLargerThanTheBoundIsNotRead)
{
    ASSERT_EQ(lm().CreateKey(kKey), ERROR_SUCCESS);
    ASSERT_EQ(lm().SetValue(kKey, RegValue::Sz(QStringLiteral("Prog_Dir"), QStringLiteral("/ours/"))), ERROR_SUCCESS);
    // 1 << 24 is 16777216 bytes. The first size tried is one byte more and is refused, the second
    // is exactly the bound and is not refused for its size.
    const qint64 bound = qint64(1) << 24;
    // Sparse: the size is what counts.
    ASSERT_EQ(::truncate(QFile::encodeName(machineFile()).constData(), bound + 1), 0);
    const QString line = QStringLiteral("is larger than %1 bytes").arg(bound);
    RegValue v;
    EXPECT_EQ(lm().QueryValue(kKey, QStringLiteral("Prog_Dir"), &v), ERROR_ACCESS_DENIED);
    EXPECT_EQ(lm().ReadProblem(), QStringLiteral("cannot be read: ") + line);
    EXPECT_EQ(mdlZLRegistry::MachineFileProblem(),
              QStringLiteral("Registry file ") + machineFile() + QStringLiteral(" cannot be read: ") + line);
    EXPECT_NE(lm().SetValue(kKey, RegValue::Sz(QStringLiteral("Prog_Dir"), QStringLiteral("/x/"))), ERROR_SUCCESS);
    EXPECT_EQ(lm().lastError(), line);
    // The refused save neither cut the file short nor put a small new one in its place.
    EXPECT_EQ(QFileInfo(machineFile()).size(), bound + 1);
    // At the bound it is read (as the text it holds: here none that parses).
    ASSERT_EQ(::truncate(QFile::encodeName(machineFile()).constData(), bound), 0);
    EXPECT_NE(lm().ReadProblem(), QStringLiteral("cannot be read: ") + line);
}

}  // namespace
