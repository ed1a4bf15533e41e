// The desktop hand-over key on both engines: the publication of settings
// (PathsReadOnly 1, missing, "abc"), the running state and its lock, the
// recipient and group lists, and the pass over the message entries (A, B, C;
// Ready 0 and missing; lower-cased recipients, quotes, rejections).
#include "AsciiTest.h"

#include "shared/notices/InputHandOver.h"
#include "shared/registry/Registry.h"
#include "shared/registry/mdlZLRegistry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Tests both directions of the hand-over under this one key in HKEY_LOCAL_MACHINE. The RizEdavi
// update functions publish settings, running state and name lists, which the tests read back with
// value and valueNames. In the other direction, entry writes a message entry as a sending program
// would, and check_registry turns it into message rows or notices and deletes it. Registry,
// database and notices live on through a test, so its loops put back what the case before has
// changed.
const QString kTransfer = QStringLiteral("SOFTWARE\\Tessarin\\Transfer");

QString value(const QString& name, const QString& key = kTransfer) { return mdlZLRegistry::QueryValueLM(key, name); }

QStringList valueNames(const QString& key)
{
    QStringList names;
    for (const RegValue& v : Registry::ForRoot(HKEY_LOCAL_MACHINE)->Values(key))
        names << v.name;
    return names;
}

// An flock belongs to one opening of the file, so this second opening conflicts with a lock held
// by the same process. LOCK_NB makes a held lock fail at once instead of blocking the test, and
// the close gives back a lock won here.
bool lockFree(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT, 0644);
    // A file that cannot be opened counts as not free, so an expectation that the lock was
    // released cannot pass by accident.
    if (fd < 0)
        return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

class HandOverTest : public AsciiTest {
protected:
    void SetUp() override
    {
        AsciiTest::SetUp();
        addCast();
        // Set before any publication, because the zledir value is compared with this directory.
        ctx().DB_Dir = dbDir();
    }
    void entry(const QString& name, const QString& to, const QString& from, const QString& msg)
    {
        // A failed assertion here leaves only this helper; the test itself goes on, with the
        // failure recorded.
        ASSERT_TRUE(InputHandOver::WriteTransferEntry(name, to, from, msg));
    }
    QStringList entries() { return Registry::ForRoot(HKEY_LOCAL_MACHINE)->SubKeys(InputHandOver::MessagesKey); }
};

TEST_P(HandOverTest, SettingsAndPathsReadOnly)
{
    // Only the exact text "1" protects the published paths. A missing value, an empty one, "abc"
    // and "2" all let them be overwritten.
    struct Case {
        const char* readOnly;  // nullptr: missing
        bool pathsWritten;
    } cases[] = {{nullptr, true}, {"1", false}, {"abc", true}, {"", true}, {"2", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.readOnly ? c.readOnly : "missing");
        Registry::ForRoot(HKEY_LOCAL_MACHINE)->CreateKey(kTransfer);
        // The first case writes the real path, so "old" has to be put back each time; otherwise
        // the "1" case could not show that the path was left alone.
        Registry::ForRoot(HKEY_LOCAL_MACHINE)->SetValue(kTransfer, RegValue::Sz("PollingDirectory", "old"));
        Registry::ForRoot(HKEY_LOCAL_MACHINE)->DeleteValue(kTransfer, "PathsReadOnly");
        if (c.readOnly)
            Registry::ForRoot(HKEY_LOCAL_MACHINE)->SetValue(kTransfer, RegValue::Sz("PathsReadOnly", c.readOnly));
        RizEdavi::UpdateIntegrationSettings(*state);
        // Handle and Stop are written in both kinds of case; read-only applies to the path values.
        EXPECT_EQ(value("Handle"), QString::number(::getpid()));
        EXPECT_EQ(value("Stop"), "0");
        EXPECT_EQ(value("PollingDirectory"), c.pathsWritten ? state->rizedavi_path : QString("old"));
        if (c.pathsWritten) {
            EXPECT_EQ(value("SendCommand"), state->rizedavi_path + "beepsend32");
            EXPECT_EQ(value("zledir"), dbDir());
            EXPECT_EQ(mdlZLRegistry::ValueExists(kTransfer, "StartCommand", HKEY_LOCAL_MACHINE), "True");
        }
        // The three subkeys must exist after publication even with read-only paths; OpenKey
        // returns 0 on success.
        for (const char* sub : {"Messages", "Recipients", "Groups"})
            EXPECT_EQ(Registry::ForRoot(HKEY_LOCAL_MACHINE)->OpenKey(kTransfer + "\\" + sub), 0);
    }
}

TEST_P(HandOverTest, RunningStateHoldsTheLock)
{
    const QString lock = RizEdavi::RunningEventPath();
    RizEdavi::UpdateIntegrationRunning(*state, 1);
    // Announcing the running state twice must neither fail nor stack up: the single stop that
    // follows has to free the lock completely.
    RizEdavi::UpdateIntegrationRunning(*state, 1);
    EXPECT_EQ(value("Running"), "1");
    EXPECT_FALSE(lockFree(lock));
    RizEdavi::UpdateIntegrationRunning(*state, 0);
    EXPECT_EQ(value("Running"), "0");
    EXPECT_TRUE(lockFree(lock));
    // A stop without a preceding start leaves the value at "0".
    RizEdavi::UpdateIntegrationRunning(*state, 0);
    EXPECT_EQ(value("Running"), "0");
}

TEST_P(HandOverTest, RecipientAndGroupLists)
{
    // Backslash, equals sign and quotes could be mistaken for syntax in a registry path or file,
    // so the name must come back character for character.
    addUser({QStringLiteral("a\\b=\"c\"")});
    addUser({QStringLiteral("Zed")});
    Registry::ForRoot(HKEY_LOCAL_MACHINE)->CreateKey(kTransfer + "\\Recipients");
    // A name that belongs to no user: the list is replaced on publication, not merged, so this
    // value must be gone.
    Registry::ForRoot(HKEY_LOCAL_MACHINE)->SetValue(kTransfer + "\\Recipients", RegValue::Dword("stale", 0));
    RizEdavi::UpdateIntegrationRecipients(*state);
    RizEdavi::UpdateIntegrationGroups(*state);
    QStringList recipients = valueNames(kTransfer + "\\Recipients");
    // The names are compared in a fixed order whatever order the registry returns. Ignoring case
    // puts "Zed" last; by character code it would come first.
    std::sort(recipients.begin(), recipients.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    EXPECT_EQ(recipients, (QStringList{"a\\b=\"c\"", "adhoc", "john", "loc", "mary", "multi", "Zed"}));
    QStringList groups = valueNames(kTransfer + "\\Groups");
    std::sort(groups.begin(), groups.end());
    EXPECT_EQ(groups, (QStringList{"folder", "grp"}));
    EXPECT_EQ(value("john", kTransfer + "\\Recipients"), "0");
}

TEST_P(HandOverTest, PassHandlesEverySecondCompleteEntry)
{
    entry("A", "john", "ops", "a");
    entry("B", "john", "ops", "b");
    entry("C", "john", "ops", "c");
    // The pass takes A, steps over B and takes C. B is then the sole entry left and goes in the
    // next pass, which gives the row order a, c, b.
    RizEdavi::check_registry(*state);
    EXPECT_EQ(column("message"), (QStringList{"a", "c"}));
    EXPECT_EQ(entries(), QStringList{"B"});
    RizEdavi::check_registry(*state);
    EXPECT_EQ(column("message"), (QStringList{"a", "c", "b"}));
    EXPECT_TRUE(entries().isEmpty());
    // These messages come from no file, so the column that names the source file stays empty.
    EXPECT_EQ(column("ascii_file"), (QStringList{"", "", ""}));
}

// The two states differ in effect: Ready 0 leaves its own entry waiting, while an entry without
// Ready stops the pass, so the complete entry C behind it is not reached either.
TEST_P(HandOverTest, ReadyZeroWaitsAndMissingReadyEndsThePass)
{
    entry("A", "john", "ops", "a");
    Registry::ForRoot(HKEY_LOCAL_MACHINE)->SetValue(InputHandOver::MessagesKey + "\\A", RegValue::Dword("Ready", 0));
    entry("B", "john", "ops", "b");
    Registry::ForRoot(HKEY_LOCAL_MACHINE)->DeleteValue(InputHandOver::MessagesKey + "\\B", "Ready");
    entry("C", "john", "ops", "c");
    entry("D", "john", "ops", "d");
    Registry::ForRoot(HKEY_LOCAL_MACHINE)->SetValue(InputHandOver::MessagesKey + "\\D", RegValue::Sz("Ready", "yes"));
    RizEdavi::check_registry(*state);
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(entries(), (QStringList{"A", "B", "C", "D"}));
    // With B removed the pass gets beyond the waiting A and queues C; A and D stay in place.
    Registry::ForRoot(HKEY_LOCAL_MACHINE)->DeleteKey(InputHandOver::MessagesKey + "\\B");
    RizEdavi::check_registry(*state);
    EXPECT_EQ(column("message"), QStringList{"c"});
    EXPECT_EQ(entries(), (QStringList{"A", "D"}));
}

TEST_P(HandOverTest, EntryMessages)
{
    // Recipients are matched without regard to case or quotes. "folder john" queues nothing at
    // all, although john alone is valid. "adhoc" needs a number beside it, as in "adhoc 555". When
    // nobody is left, the closing notice carries the full list, "multi zz", not a single name.
    struct Case {
        QString to;
        QString from;
        QString message;
        QStringList users;
        QStringList reasons;
        QStringList noticeRecipients;
    } cases[] = {
        {"JOHN, 'Mary'", "ZL_Monitor", "CPU high", {"john", "mary"}, {}, {}},
        {"folder john", "ops", "x", {}, {"Not a valid Zephlink recipient"}, {"folder"}},
        {"adhoc 555 FOLDER ops-off", "ops", "x", {"adhoc", "folder"},
         {"Ad-hoc PIN/ID is a recipient w/o the ascii service enabled"}, {"ops-off"}},
        {"adhoc", "ops", "x", {}, {"No valid ad-hoc pin numbers in message"}, {"adhoc"}},
        {"multi zz", "ops", "x", {}, {"Not a valid Zephlink recipient", "No valid recipients in message"}, {"zz", "multi zz"}},
        {"john", QString(100, 'f'), QString(20000, 'm'), {"john"}, {}, {}},
        {"john", "ops", "", {"john"}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to.toStdString());
        db->Execute("DELETE FROM \"messages\"");
        notices.clear();
        entry("Alert1", c.to, c.from, c.message);
        RizEdavi::check_registry(*state);
        // The entry is deleted whether it was queued or rejected, so a bad one does not come round
        // again.
        EXPECT_TRUE(entries().isEmpty());
        EXPECT_EQ(column("user"), c.users);
        QStringList reasons, recipients;
        for (const Notice& n : notices) {
            reasons << n.reason;
            recipients << n.recipient;
        }
        EXPECT_EQ(reasons, c.reasons);
        EXPECT_EQ(recipients, c.noticeRecipients);
        if (!c.users.isEmpty()) {
            // Long fields are cut to fit, not refused: 100 characters of sender become 80, and
            // 20000 of message become 16000.
            EXPECT_EQ(column("frm").value(0), c.from.left(80));
            EXPECT_EQ(column("message").value(0), c.message.left(16000));
            const QStringList t = column("transaction");
            // Rows made from one entry share a transaction number: "JOHN, 'Mary'" gives two rows
            // but one distinct value.
            EXPECT_EQ(QSet<QString>(t.begin(), t.end()).size(), 1);
        }
    }
    EXPECT_TRUE(log().contains("Message rejected. Recipient: folder Sender: ops Source: Alert1"));
}

ZL_DB_ENGINES(HandOverTest);

}  // namespace
