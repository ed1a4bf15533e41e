// The import folder under files that are not what they seem, on both
// engines: a file written in place is taken only once it has stood still,
// so a cut copy removes nothing; a file whose pass never ended, or that
// failed, is set aside once and never read again, and a "bad" that is a
// link is not used; a file of a third account, or one its group may write,
// is not read.
#include "SyncFixture.h"

#include "support/FixtureModes.h"
#include "support/Wait.h"

#include <QProcess>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <new>

#include <unistd.h>

namespace {

class SyncWholeFiles : public SyncDb {
protected:
    void SetUp() override
    {
        SyncDb::SetUp();
        if (HasFatalFailure())
            return;
        exec(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\") VALUES ('North', 'tap')"));
        importing("recipients", 3);
    }
    // Recipients r000..r(n-1), each with a pending message, and the lines of
    // their export file.
    QStringList recipientsFile(int n)
    {
        for (int i = 0; i < n; ++i) {
            const QString key = QStringLiteral("r%1").arg(i, 3, 10, QLatin1Char('0'));
            execv(QStringLiteral("INSERT INTO \"users\" (\"user\", \"carrier\") VALUES (?, 'North')"), {key});
            execv(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"sent\", \"message\") VALUES (?, FALSE, 'm')"),
                  {key});
        }
        zlsync::ExportRecipients(*env, workDir + QStringLiteral("r.tmp"));
        QStringList file = QString::fromUtf8(readFile(workDir + QStringLiteral("r.tmp"))).split(QStringLiteral("\r\n"));
        file.removeAll(QString());
        return file;
    }
    int recipients() { return count(QStringLiteral("SELECT count(*) FROM \"users\"")); }
    QStringList folder(const QString& dir)
    {
        return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
};

TEST_P(SyncWholeFiles, AFileWrittenInPlaceIsTakenOnlyOnceItHasStoodStill)
{
    const QStringList whole = recipientsFile(100);
    // The writer has put the version line, the names and 11 of 100 rows,
    // and goes on while the pass waits for its second look.
    const QString file = dropFile(QStringLiteral("recipients11.csv"), whole.mid(0, 13));
    duringWait = [&] { dropFile(QStringLiteral("recipients11.csv"), whole); };
    runPass();
    EXPECT_TRUE(logged(QStringLiteral("Import file is still being written - left for the next pass: ") + file));
    EXPECT_FALSE(lines.join('\n').contains(QStringLiteral("Importing Recipients file")));
    EXPECT_TRUE(QFileInfo::exists(file));

    // Whole and still: read at the next pass, and nobody removed.
    duringWait = nullptr;
    runPass();
    EXPECT_TRUE(logged(QStringLiteral("Recipient import stats: 0 added, 100 updated, 0 deleted")))
        << lines.join('\n').toStdString();
    EXPECT_EQ(recipients(), 100);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM \"messages\" WHERE \"sent\" = FALSE")), 100);
    EXPECT_FALSE(QFileInfo::exists(file));

    // A time ahead of the clock is no still file either.
    const QString ahead = dropFile(QStringLiteral("recipients12.csv"), whole);
    QFile f(ahead);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.setFileTime(QDateTime::currentDateTime().addSecs(600), QFileDevice::FileModificationTime);
    f.close();
    runPass();
    EXPECT_TRUE(QFileInfo::exists(ahead));
}

TEST_P(SyncWholeFiles, AFileThatFailedIsSetAsideOnceAndNeverReadAgain)
{
    const QStringList whole = recipientsFile(3);
    // What a pass that never ended leaves: the file under its hidden name.
    dropFile(QStringLiteral(".zl-importing-recipients5.csv"), whole);
    // A row refused part way: the row before it stays, the file goes aside.
    QStringList cut = whole.mid(0, 3);
    cut << QStringLiteral("\"\",\"no key\"") << whole.mid(3);
    dropFile(QStringLiteral("recipients6.csv"), cut, 5);
    exec(QStringLiteral("DELETE FROM \"users\""));
    runPass();
    EXPECT_TRUE(logged(QStringLiteral("Import of a file did not end - set aside: ") + importDir +
                       QStringLiteral("recipients5.csv")));
    EXPECT_TRUE(logged(QStringLiteral("Import file set aside in: ") + importDir + QStringLiteral("bad/recipients5.csv")));
    EXPECT_TRUE(logged(QStringLiteral("Import file set aside in: ") + importDir + QStringLiteral("bad/recipients6.csv")));
    EXPECT_TRUE(logged(QStringLiteral("Recipient import stats: 1 added, 0 updated, 0 deleted")))
        << lines.join('\n').toStdString();
    EXPECT_EQ(recipients(), 1);
    EXPECT_EQ(folder(importDir), QStringList({"bad"}));
    EXPECT_EQ(folder(importDir + QStringLiteral("bad")), QStringList({"recipients5.csv", "recipients6.csv"}));

    // A "bad" that is a link is not followed: the failed file stays under
    // a hidden name, read by no later pass, and what happened is said once,
    // not again at every pass as a pass that did not end.
    const QString elsewhere = path(QStringLiteral("elsewhere/"));
    FixtureModes::Folder(elsewhere);
    ASSERT_TRUE(QDir(importDir + QStringLiteral("bad")).removeRecursively());
    ASSERT_EQ(::symlink(qPrintable(elsewhere), qPrintable(importDir + QStringLiteral("bad"))), 0);
    dropFile(QStringLiteral("recipients7.csv"), {QStringLiteral("999")});
    lines.clear();
    runPass();
    runPass();
    runPass();
    EXPECT_EQ(lines.filter(QStringLiteral("Importing Recipients file")).size(), 1) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("Unable to set import file aside (bad is a link): ")),
              QStringList({QStringLiteral("Unable to set import file aside (bad is a link): ") + importDir +
                           QStringLiteral(".zl-failed-recipients7.csv")}))
        << lines.join('\n').toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("did not end")), QStringList());
    EXPECT_EQ(folder(elsewhere), QStringList());
    EXPECT_EQ(folder(importDir), QStringList({".zl-failed-recipients7.csv", "bad"}));

    // Once bad/ is usable again the file goes there, without a word more.
    ASSERT_TRUE(QFile::remove(importDir + QStringLiteral("bad")));
    ASSERT_TRUE(FixtureModes::Folder(importDir + QStringLiteral("bad")));
    lines.clear();
    runPass();
    EXPECT_EQ(lines.filter(QStringLiteral("set aside")),
              QStringList({QStringLiteral("Import file set aside in: ") + importDir + QStringLiteral("bad/recipients7.csv")}))
        << lines.join('\n').toStdString();
    EXPECT_EQ(folder(importDir), QStringList({"bad"}));
}

// A writer that puts the file under its final name a row at a time, the
// version line, the names and the first row at once: one that holds the file
// open and pauses longer than the stand-still wait between rows (its pauses
// look like a finished file), and one that opens and closes it for each row
// and pauses less (met by the stand-still wait, on the real clock). Neither
// file is taken before its writer is done, so no row it still had to write
// is removed.
TEST_P(SyncWholeFiles, ASlowWriterHasItsFileTakenOnlyOnceItIsDone)
{
    const QStringList whole = recipientsFile(3);
    struct Writer {
        const char* name;
        const char* script;
        bool realClock;
    };
    const Writer writers[] = {
        {"held open, 3 s between rows",
         "f=$1; shift; exec 3>\"$f\"; for r; do [ -n \"$p\" ] && sleep 3; p=1; printf '%s\\r\\n' \"$r\" >&3; done", false},
        {"closed, 1 s between rows",
         "f=$1; shift; for r; do [ -n \"$p\" ] && sleep 1; p=1; printf '%s\\r\\n' \"$r\" >>\"$f\"; done", true},
    };
    for (const Writer& w : writers) {
        lines.clear();
        OutsideFiles::StandStill realClock;
        env->stillness = w.realClock ? &realClock : &stillness;
        const QString file = importDir + QStringLiteral("recipients20.csv");
        QProcess writer;
        // A writer whose files the import takes: nobody but it may write them.
        writer.setChildProcessModifier([] { ::umask(022); });
        writer.start(QStringLiteral("/bin/sh"), QStringList{QStringLiteral("-c"), QLatin1String(w.script),
                                                            QStringLiteral("writer"), file,
                                                            whole.mid(0, 3).join(QStringLiteral("\r\n"))}
                                                    << whole.mid(3));
        ASSERT_TRUE(writer.waitForStarted()) << w.name;
        ASSERT_TRUE(waitFor([&] { return QFileInfo(file).size() > 0; })) << w.name;
        // Passes while the writer is at it, then until the file is taken.
        waitFor(
            [&] {
                runPass();
                return writer.state() == QProcess::NotRunning;
            },
            30000);
        ASSERT_EQ(writer.state(), QProcess::NotRunning) << w.name;
        ASSERT_EQ(writer.exitCode(), 0) << w.name;
        EXPECT_TRUE(waitFor(
            [&] {
                runPass();
                return !QFileInfo::exists(file);
            },
            30000))
            << w.name;
        EXPECT_EQ(lines.filter(QStringLiteral("Recipient import stats: ")),
                  QStringList({QStringLiteral("Recipient import stats: 0 added, 3 updated, 0 deleted")}))
            << w.name << "\n"
            << lines.join('\n').toStdString();
        EXPECT_EQ(recipients(), 3) << w.name;
    }
}

// A kind whose rows throw std::bad_alloc: a file that runs the program out
// of memory.
class ExhaustingKind : public zlsync::ImportKind {
public:
    const char* Pattern() const override { return "carriers*.csv"; }
    const char* ImportingText() const override { return "Importing Carriers file: "; }
    const char* StatsText() const override { return "Carrier import stats: "; }
    int Fields() const override { return 2; }
    bool IsHeader(const QStringList&) const override { return false; }
    void Row(QStringList&, zlsync::FileCounts&) override { throw std::bad_alloc(); }
    bool RemovalRuns(const zlsync::FileCounts&) const override { return false; }
    void RemoveAbsent(zlsync::FileCounts&) override {}
};

TEST_P(SyncWholeFiles, AFileThatBreaksItsPassIsSetAsideAndThePassGoesOn)
{
    dropFile(QStringLiteral("carriers1.csv"), {QStringLiteral("1000"), QStringLiteral("\"k\",\"v\"")});
    dropFile(QStringLiteral("carriers2.csv"), {QStringLiteral("1000"), QStringLiteral("\"k\",\"v\"")}, 5);
    zlsync::ImportPass pass(*env);
    pass.settings.importFolder = importDir;
    ExhaustingKind kind;
    ASSERT_TRUE(zlsync::LookAtImportFiles(importDir, stillness));
    stillness.WaitForSecondLooks();
    pass.ImportKindFiles(kind);
    EXPECT_EQ(lines.count(QStringLiteral("Error: 7  Out of memory - in procedure SyncImport")), 2)
        << lines.join('\n').toStdString();
    EXPECT_EQ(folder(importDir + QStringLiteral("bad")), QStringList({"carriers1.csv", "carriers2.csv"}));
    EXPECT_EQ(folder(importDir), QStringList({"bad"}));
}

// A claim that cannot be made is named as such, with its reason, and the
// file is left where it is: the claim never replaces what stands at its name.
TEST_P(SyncWholeFiles, AFileThatCannotBeClaimedIsLoggedAsSuch)
{
    const QString file = dropFile(QStringLiteral("recipients3.csv"), recipientsFile(1));
    ASSERT_TRUE(FixtureModes::Folder(importDir + QStringLiteral(".zl-importing-recipients3.csv/x")));
    runPass();
    EXPECT_TRUE(logged(QStringLiteral("Unable to claim import file: ") + file + QStringLiteral(" (") +
                       QString::fromLocal8Bit(std::strerror(EEXIST)) + QLatin1Char(')')))
        << lines.join('\n').toStdString();
    EXPECT_FALSE(lines.join('\n').contains(QStringLiteral("Unable to delete import file")));
    EXPECT_TRUE(QFileInfo::exists(file));
}

TEST_P(SyncWholeFiles, OnlyTheFolderOwnersOrTheServicesOwnFilesAreRead)
{
    const QStringList whole = recipientsFile(2);
    exec(QStringLiteral("DELETE FROM \"users\""));
    const QString shared = dropFile(QStringLiteral("recipients1.csv"), whole);
    QFile::setPermissions(shared, QFile::permissions(shared) | QFile::WriteGroup);
    runPass();
    EXPECT_TRUE(logged(QStringLiteral("Import file is writable by its group or others - skipped: ") + shared));
    EXPECT_EQ(recipients(), 0);
    QFile::remove(shared);

    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another account needs root";
    // A third account's file in the service's folder is not read; once that
    // account owns the folder (it is the one the peer writes as), it is.
    const uid_t nobody = 65534;
    const QString foreign = dropFile(QStringLiteral("recipients2.csv"), whole);
    ASSERT_EQ(::chown(qPrintable(foreign), nobody, nobody), 0);
    lines.clear();
    runPass();
    EXPECT_TRUE(logged(QStringLiteral("Import file is owned by another account - skipped: ") + foreign));
    EXPECT_EQ(recipients(), 0);
    ASSERT_EQ(::chown(qPrintable(importDir), nobody, nobody), 0);
    runPass();
    EXPECT_EQ(recipients(), 2) << lines.join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(foreign));
}

ZL_DB_ENGINES(SyncWholeFiles);

}  // namespace
