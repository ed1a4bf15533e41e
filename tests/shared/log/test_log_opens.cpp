// A log line is appended inside the log folder as the home's rule opened it:
// whatever another account puts in the folder once it may write there (a
// link or a hard link at the log's name, a FIFO, the folder swapped for a
// link) takes no byte and never holds the writer, and a folder loosened
// while the program runs is refused with its line on standard error, once,
// until it is mended; a log planted while it was open stays refused after
// the mend, its line in the family's message log once. Writers that make one log at the same moment lose no
// line.
#include "shared/log/LogFileLock.h"
#include "shared/log/HeldLogFolder.h"
#include "shared/process/ProcessContext.h"

#include "support/CapturedStderr.h"
#include "support/FixtureModes.h"
#include "support/TrustedFolder.h"
#include "support/ZlTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <functional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t modeOf(const QString& p)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(p).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class LogOpens : public ZlTest {
protected:
    QString logs(const QString& f = QString()) const { return path(QStringLiteral("Logs/") + f); }
    static bool append(const QString& log, const QByteArray& line) { return mdlZLErrorLogging::AppendToLogFile(log, line); }
};

TEST_F(LogOpens, WhatAnotherAccountPutsInTheFolderTakesNoByte)
{
    const QString secret = path(QStringLiteral("secret"));
    const QString elsewhere = path(QStringLiteral("elsewhere"));
    ASSERT_TRUE(FixtureModes::Folder(elsewhere, 0750));
    struct Row {
        const char* name;
        std::function<void(const QString& log)> plant;
        std::function<void()> undo;
    };
    const Row rows[] = {
        {"a link at the log's name", [&](const QString& log) { ASSERT_TRUE(TrustedFolder::Link(secret, log)); }, [] {}},
        {"a hard link at the log's name",
         [&](const QString& log) {
             ASSERT_EQ(::link(QFile::encodeName(secret).constData(), QFile::encodeName(log).constData()), 0);
         },
         [] {}},
        {"a FIFO at the log's name",
         [&](const QString& log) { ASSERT_EQ(::mkfifo(QFile::encodeName(log).constData(), 0600), 0); }, [] {}},
        {"the folder loosened, then a link at the log's name",
         [&](const QString& log) {
             ASSERT_EQ(::chmod(QFile::encodeName(logs()).constData(), 0775), 0);
             ASSERT_TRUE(TrustedFolder::Link(secret, log));
         },
         [&] { ASSERT_EQ(::chmod(QFile::encodeName(logs()).constData(), 0755), 0); }},
        {"the folder swapped for a link",
         [&](const QString&) {
             ASSERT_TRUE(QDir().rename(logs(), path(QStringLiteral("Logs.old"))));
             ASSERT_TRUE(TrustedFolder::Link(elsewhere, path(QStringLiteral("Logs"))));
         },
         [&] {
             ASSERT_TRUE(QFile::remove(path(QStringLiteral("Logs"))));
             ASSERT_TRUE(QDir().rename(path(QStringLiteral("Logs.old")), logs()));
         }},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        writeFile(secret, "private");
        ASSERT_EQ(::chmod(QFile::encodeName(secret).constData(), 0600), 0);
        // The program has written its log before: its folder is held.
        const QString log = logs(QStringLiteral("ZLTest%1.log").arg(++n));
        ASSERT_TRUE(append(log, "before\r\n"));
        ASSERT_TRUE(QFile::remove(log));
        r.plant(log);
        ASSERT_FALSE(HasFailure());

        EXPECT_FALSE(append(log, "a line\r\n"));

        EXPECT_EQ(readFile(secret), "private");
        EXPECT_EQ(modeOf(secret), 0600u);
        EXPECT_TRUE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        r.undo();
        QFile::remove(log);
        QFile::remove(secret);
    }
}

TEST_F(LogOpens, AFolderLoosenedWhileTheProgramRunsIsRefusedWithItsLineOnceUntilMended)
{
    const QString log = logs(QStringLiteral("ZLTest.log"));
    ASSERT_TRUE(append(log, "first\r\n"));
    const passwd* pw = ::getpwuid(::geteuid());
    const QString me = pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(::geteuid());
    ASSERT_EQ(::chmod(QFile::encodeName(logs()).constData(), 0775), 0);
    CapturedStderr err;
    EXPECT_FALSE(append(log, "while open to the group\r\n"));
    EXPECT_FALSE(append(log, "again\r\n"));
    const QString said = err.text();
    const QString line = QStringLiteral("Folder is writable by its group - not used: %1 (owner %2, mode 0775; fix: "
                                        "chmod g-w,o-w %1, then remove the entries another account put in it)")
                             .arg(logs(), me);
    EXPECT_EQ(said.count(line), 1) << said.toStdString();

    ASSERT_EQ(::chmod(QFile::encodeName(logs()).constData(), 0755), 0);
    EXPECT_TRUE(append(log, "mended\r\n"));
    EXPECT_EQ(readFile(log), "first\r\nmended\r\n");
    // A log made here is the owner's to write alone, whatever the umask.
    EXPECT_EQ(modeOf(log) & 0022, 0u);
}

// What another account put at a log's name while the folder was open stays
// after the folder is mended, and the log stays refused (never written
// through, never removed by us); a module that zephlink started has no
// standard error to say so on, so the line, naming the fix, reaches the
// family's message log once, or the module's own log when the message log
// is the one refused.
TEST_F(LogOpens, ALogPlantedWhileTheFolderWasOpenStaysRefusedAfterTheMendWithItsLineInTheOtherLogOnce)
{
    const QString module = ctx().ModuleName;
    ctx().ModuleName = QStringLiteral("ZLTest");
    const QString secret = path(QStringLiteral("secret"));
    struct Row {
        const char* name;
        const char* refused;  // the log planted
        const char* other;    // where its line goes
        bool link;            // a link, else a hard link
    };
    const Row rows[] = {
        {"the module's own log a link", "ZLTest.log", "Zephlink.log", true},
        {"the module's own log a hard link", "ZLTest.log", "Zephlink.log", false},
        {"the message log a link", "Zephlink.log", "ZLTest.log", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        writeFile(secret, "private");
        ASSERT_EQ(::chmod(QFile::encodeName(secret).constData(), 0600), 0);
        const QString log = logs(QLatin1String(r.refused));
        const QString other = logs(QLatin1String(r.other));
        ASSERT_TRUE(append(log, "before\r\n"));
        ASSERT_TRUE(QFile::remove(log));
        QFile::remove(other);
        // Open to the group a while, another account's entry put at the
        // log's name, then mended as the folder's line says.
        ASSERT_EQ(::chmod(QFile::encodeName(logs()).constData(), 0775), 0);
        if (r.link) {
            ASSERT_TRUE(TrustedFolder::Link(secret, log));
        } else {
            ASSERT_EQ(::link(QFile::encodeName(secret).constData(), QFile::encodeName(log).constData()), 0);
        }
        ASSERT_EQ(::chmod(QFile::encodeName(logs()).constData(), 0755), 0);

        CapturedStderr err;
        EXPECT_FALSE(append(log, "after the mend\r\n"));
        EXPECT_FALSE(append(log, "again\r\n"));
        const QString said = err.text();

        const QString line = mdlZLErrorLogging::HeldLogFolder::RefusedLogLine(log, r.link);
        EXPECT_TRUE(line.contains(QStringLiteral("fix: remove ") + log)) << line.toStdString();
        EXPECT_EQ(said.count(line), 1) << said.toStdString();
        const QString written = QString::fromLatin1(readFile(other));
        EXPECT_EQ(written.count(line), 1) << written.toStdString();
        // The message log names the module, as its other lines do.
        if (QLatin1String(r.other) == QLatin1String("Zephlink.log")) {
            EXPECT_TRUE(written.contains(QStringLiteral("  ZLTest ") + line)) << written.toStdString();
        }
        EXPECT_EQ(readFile(secret), "private");
        EXPECT_EQ(modeOf(secret), 0600u);
        EXPECT_TRUE(QFileInfo(log).isSymLink() == r.link && QFileInfo::exists(log)) << "left where it is";
        ASSERT_TRUE(QFile::remove(log));
        QFile::remove(other);
        QFile::remove(secret);
    }
    ctx().ModuleName = module;
}

TEST_F(LogOpens, WritersThatMakeOneLogAtOnceLoseNoLine)
{
    const QString log = logs(QStringLiteral("Shared.log"));
    constexpr int kWriters = 8;
    constexpr int kLines = 100;
    std::vector<std::thread> writers;
    std::vector<int> failed(kWriters, 0);
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < kLines; ++i)
                if (!append(log, QStringLiteral("writer %1 line %2\r\n").arg(w).arg(i).toLatin1()))
                    ++failed[w];
        });
    for (std::thread& t : writers)
        t.join();
    for (int w = 0; w < kWriters; ++w)
        EXPECT_EQ(failed[w], 0) << "writer " << w;
    const QList<QByteArray> lines = readFile(log).split('\n');
    EXPECT_EQ(lines.size(), kWriters * kLines + 1);  // the last split is empty
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kLines; ++i)
            EXPECT_TRUE(lines.contains(QStringLiteral("writer %1 line %2\r").arg(w).arg(i).toLatin1())) << w << " " << i;
}

}  // namespace
