// Log trimming (newest whole lines within log_length bytes) and archiving
// (lines before today's first line into yesterday's folder and its logs.zip),
// on real files in the test's log folder; the archive is read back with unzip.
// A second process appending while the trimmer runs loses no line.
#include "SchedLog.h"
#include "support/ZlTest.h"
#include "support/ThrowingReporter.h"
#include "support/Chattr.h"
#include "support/TrustedFolder.h"

#include "scheduler/trim_log.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using zlsched::ArchiveFolderName;
using zlsched::TrimLogSettings;
using zlsched::trim_log;

namespace {


const QDate kToday(2024, 5, 17);

class TrimLogTest : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        startSchedulerLog(path(QStringLiteral("Logs/")));
        SetErrorReporter(&reporter_);
    }
    void TearDown() override
    {
        SetErrorReporter(nullptr);
        mdlZLErrorLogging::ResetModuleState();
        ZlTest::TearDown();
    }
    QString logs(const QString& f = QString()) const { return path(QStringLiteral("Logs/") + f); }
    // n lines "<date> 00:00:00  line i ..." of exactly `width` bytes with CR LF.
    static QByteArray lines(int n, int width, const QString& date = QStringLiteral("2024-05-17"), int from = 0)
    {
        QByteArray out;
        for (int i = from; i < from + n; ++i) {
            QByteArray l = (date + QStringLiteral(" 08:00:00  line %1 ").arg(i, 5, 10, QLatin1Char('0'))).toLatin1();
            l += QByteArray(width - 2 - l.size(), 'x');
            out += l + "\r\n";
        }
        return out;
    }
    static TrimLogSettings trimming(qint32 length)
    {
        TrimLogSettings s;
        s.log_length = length;
        s.Today = kToday;
        return s;
    }
    static TrimLogSettings archiving(bool zip)
    {
        TrimLogSettings s;
        s.ArchiveLogs = true;
        s.ZipLogArchive = zip;
        s.Today = kToday;
        return s;
    }
    QStringList zipList(const QString& zip)
    {
        QProcess p;
        p.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zip});
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QByteArray zipEntry(const QString& zip, const QString& entry)
    {
        QProcess p;
        p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, entry});
        p.waitForFinished(10000);
        return p.readAllStandardOutput();
    }
    ThrowingReporter reporter_;
};

TEST_F(TrimLogTest, TrimmingTable)
{
    // 100 lines of 100 bytes = 10000 bytes.
    const QByteArray big = lines(100, 100);
    struct Row {
        const char* name;
        QByteArray log;
        qint32 length;
        QByteArray expected;
    } rows[] = {
        {"10000 to 4000", big, 4000, big.right(4000)},
        {"not on a line boundary", big, 4050, big.right(4000)},
        {"exactly the length", big.left(4000), 4000, big.left(4000)},
        {"zero keeps nothing", big, 0, QByteArray()},
        // A last line without its end is written with CR LF: its two bytes
        // count, so the result stays within the length.
        {"last line without end", big + "tail", 4006, big.right(4000) + "tail\r\n"},
        {"bare LF lines", QByteArray("aaaa\nbbbb\ncccc\n"), 12, QByteArray("bbbb\r\ncccc\r\n")},
    };
    for (const Row& r : rows) {
        writeFile(logs(QStringLiteral("ZLGMail.log")), r.log);
        trim_log(QStringLiteral("ZLGMail.log"), trimming(r.length));
        const QByteArray got = readFile(logs(QStringLiteral("ZLGMail.log")));
        EXPECT_EQ(got, r.expected) << r.name;
        EXPECT_LE(got.size(), qMax(r.length, qint32(r.log.size()))) << r.name;
        EXPECT_FALSE(QFile::exists(logs(QStringLiteral("zlelog.tmp")))) << r.name;
    }
}

TEST_F(TrimLogTest, MissingLogIsSkippedSilently)
{
    trim_log(QStringLiteral("ZLGTap.log"), trimming(10));
    trim_log(QStringLiteral("ZLGTap.log"), archiving(true));
    EXPECT_FALSE(QFile::exists(logs(QStringLiteral("ZLGTap.log"))));
    EXPECT_TRUE(mdlZLErrorLogging::OwnLogQueue().isEmpty());
    EXPECT_FALSE(QDir(logs(QStringLiteral("Y2024M05D16"))).exists());
}

TEST_F(TrimLogTest, ArchivingSplitsAtTodaysFirstLine)
{
    // Older days before today's first line all go to yesterday's folder; once
    // today is met, every later line stays, even an older or undated one.
    const QByteArray old = lines(1, 60, QStringLiteral("2024-05-15")) + "no date here\r\n" +
                           lines(2, 60, QStringLiteral("2024-05-16"), 1);
    const QByteArray kept = lines(2, 60, QStringLiteral("2024-05-17"), 3) + lines(1, 60, QStringLiteral("2024-05-16"), 5);
    writeFile(logs(QStringLiteral("ZLSched.log")), old + kept);
    writeFile(logs(QStringLiteral("ZLConnector2.log")), lines(3, 50, QStringLiteral("2024-05-15")));

    for (const char* log : {"ZLSched.log", "ZLConnector2.log"})
        trim_log(QString::fromLatin1(log), archiving(false));

    const QString folder = logs(QStringLiteral("Y2024M05D16/"));
    EXPECT_EQ(readFile(logs(QStringLiteral("ZLSched.log"))), kept);
    EXPECT_EQ(readFile(folder + QStringLiteral("ZLSched.log")), old);
    // No line of today: everything archived and the log removed.
    EXPECT_FALSE(QFile::exists(logs(QStringLiteral("ZLConnector2.log"))));
    EXPECT_EQ(readFile(folder + QStringLiteral("ZLConnector2.log")), lines(3, 50, QStringLiteral("2024-05-15")));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("logs.zip")));
    EXPECT_FALSE(QFile::exists(logs(QStringLiteral("ZLSched.log.tmp"))));

    // Twice a day: only today's lines are left, nothing new is archived.
    trim_log(QStringLiteral("ZLSched.log"), archiving(false));
    EXPECT_EQ(readFile(logs(QStringLiteral("ZLSched.log"))), kept);
    EXPECT_EQ(readFile(folder + QStringLiteral("ZLSched.log")), old);
}

TEST_F(TrimLogTest, ZipPacksEachLogAndLeavesNoLooseFiles)
{
    const QByteArray sched = lines(3, 60, QStringLiteral("2024-05-16"));
    const QByteArray conn = lines(2, 60, QStringLiteral("2024-05-15"));
    writeFile(logs(QStringLiteral("ZLSched.log")), sched + lines(2, 60));
    writeFile(logs(QStringLiteral("ZLConnector2.log")), conn);
    trim_log(QStringLiteral("ZLSched.log"), archiving(true));
    trim_log(QStringLiteral("ZLConnector2.log"), archiving(true));

    const QString folder = logs(QStringLiteral("Y2024M05D16/"));
    const QString zip = folder + QStringLiteral("logs.zip");
    EXPECT_EQ(zipList(zip), (QStringList{QStringLiteral("ZLSched.log"), QStringLiteral("ZLConnector2.log")}));
    EXPECT_EQ(zipEntry(zip, QStringLiteral("ZLSched.log")), sched);
    EXPECT_EQ(zipEntry(zip, QStringLiteral("ZLConnector2.log")), conn);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("logs.zip")});
    EXPECT_EQ(readFile(logs(QStringLiteral("ZLSched.log"))), lines(2, 60));

    // A second pass with nothing to archive leaves the archive as it is; a
    // later one with new old lines adds them beside the first, not over it.
    trim_log(QStringLiteral("ZLSched.log"), archiving(true));
    EXPECT_EQ(zipList(zip).size(), 2);
    const QByteArray late = lines(1, 60, QStringLiteral("2024-05-16"), 9);
    writeFile(logs(QStringLiteral("ZLSched.log")), late);
    trim_log(QStringLiteral("ZLSched.log"), archiving(true));
    EXPECT_EQ(zipList(zip), (QStringList{QStringLiteral("ZLSched.log"), QStringLiteral("ZLConnector2.log"),
                                         QStringLiteral("ZLSched.log.1")}));
    EXPECT_EQ(zipEntry(zip, QStringLiteral("ZLSched.log")), sched);
    EXPECT_EQ(zipEntry(zip, QStringLiteral("ZLSched.log.1")), late);
}

TEST_F(TrimLogTest, ALogLeftLooseByAnEarlierPassIsPackedByTheNext)
{
    // An earlier pass of the day archived with the switch off; the next one,
    // with it on, finds only today's lines in the log and archives none: the
    // loose file is packed all the same, or it stays loose once the day's
    // folder name moves on.
    const QByteArray old = lines(3, 60, QStringLiteral("2024-05-16"));
    const QByteArray kept = lines(2, 60);
    writeFile(logs(QStringLiteral("ZLSched.log")), old + kept);
    trim_log(QStringLiteral("ZLSched.log"), archiving(false));
    const QString folder = logs(QStringLiteral("Y2024M05D16/"));
    ASSERT_EQ(readFile(folder + QStringLiteral("ZLSched.log")), old);

    trim_log(QStringLiteral("ZLSched.log"), archiving(true));
    const QString zip = folder + QStringLiteral("logs.zip");
    EXPECT_EQ(zipList(zip), QStringList{QStringLiteral("ZLSched.log")});
    EXPECT_EQ(zipEntry(zip, QStringLiteral("ZLSched.log")), old);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("logs.zip")});
    EXPECT_EQ(readFile(logs(QStringLiteral("ZLSched.log"))), kept);
    EXPECT_TRUE(mdlZLErrorLogging::OwnLogQueue().isEmpty());

    // A log with nothing of yesterday's and no dated folder gets none made.
    writeFile(logs(QStringLiteral("ZLGWeb.log")), kept);
    trim_log(QStringLiteral("ZLGWeb.log"), archiving(true));
    EXPECT_EQ(readFile(logs(QStringLiteral("ZLGWeb.log"))), kept);
    EXPECT_FALSE(QFileInfo::exists(logs(QStringLiteral("Y2024M05D16/ZLGWeb.log"))));
    EXPECT_EQ(zipList(zip), QStringList{QStringLiteral("ZLSched.log")});
}

TEST_F(TrimLogTest, NoDatedFolderIsMadeForAPassWithNothingToArchive)
{
    writeFile(logs(QStringLiteral("ZLGWeb.log")), lines(2, 60));
    trim_log(QStringLiteral("ZLGWeb.log"), archiving(true));
    EXPECT_EQ(readFile(logs(QStringLiteral("ZLGWeb.log"))), lines(2, 60));
    EXPECT_FALSE(QFileInfo::exists(logs(QStringLiteral("Y2024M05D16"))));
    EXPECT_TRUE(mdlZLErrorLogging::OwnLogQueue().isEmpty());
}

TEST_F(TrimLogTest, FailedZipKeepsTheLooseLines)
{
    const QString folder = logs(QStringLiteral("Y2024M05D16/"));
    writeFile(folder + QStringLiteral("logs.zip"), "this is no zip archive");
    const QByteArray old = lines(2, 60, QStringLiteral("2024-05-16"));
    writeFile(logs(QStringLiteral("ZLGWeb.log")), old);
    trim_log(QStringLiteral("ZLGWeb.log"), archiving(true));
    EXPECT_EQ(readFile(folder + QStringLiteral("ZLGWeb.log")), old);
    ASSERT_EQ(mdlZLErrorLogging::OwnLogQueue().size(), 1);
    EXPECT_TRUE(mdlZLErrorLogging::OwnLogQueue()[0].contains(QStringLiteral("  Error trimming log: 57 ")));
}

TEST_F(TrimLogTest, FileErrorLogsAndTheNextLogGoesOn)
{
    // The kept part of ZLSched.log cannot be put in place (the log is
    // immutable, which stops root too): "Error trimming log: " and that log
    // is given up unchanged; the next log is archived as usual.
    const QByteArray sched = lines(1, 60, QStringLiteral("2024-05-16")) + lines(40, 60);
    writeFile(logs(QStringLiteral("ZLSched.log")), sched);
    const ImmutableFile stuck(logs(QStringLiteral("ZLSched.log")));
    if (!stuck.set())
        GTEST_SKIP() << "no chattr here";
    writeFile(logs(QStringLiteral("ZLConnector2.log")), lines(2, 60, QStringLiteral("2024-05-16")));
    for (const char* log : {"ZLSched.log", "ZLConnector2.log"})
        trim_log(QString::fromLatin1(log), archiving(false));

    ASSERT_EQ(mdlZLErrorLogging::OwnLogQueue().size(), 1);
    const QString line = mdlZLErrorLogging::OwnLogQueue()[0];
    EXPECT_TRUE(line.contains(QStringLiteral("  Error trimming log: 70 "))) << line.toStdString();
    // No part of the kept lines is left beside the log.
    EXPECT_EQ(QDir(logs()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{QStringLiteral("ZLSched.log")}));
    EXPECT_EQ(readFile(logs(QStringLiteral("ZLSched.log"))), sched);
    EXPECT_FALSE(QFile::exists(logs(QStringLiteral("ZLConnector2.log"))));
    EXPECT_EQ(readFile(logs(QStringLiteral("Y2024M05D16/ZLConnector2.log"))),
              lines(2, 60, QStringLiteral("2024-05-16")));
}

TEST_F(TrimLogTest, FileErrorClassesTable)
{
    // The archive folder's name is taken by a plain file: opening the archive
    // file in it fails with "Path not found" (76), which is the handler's;
    // an unwritable log folder (ENOSPC-like failures are 52..70) logs and
    // gives this log up while the next log goes on.
    writeFile(logs(QStringLiteral("Y2024M05D16")), "a file, not a folder");
    writeFile(logs(QStringLiteral("ZLGMail.log")), lines(1, 60, QStringLiteral("2024-05-16")));
    try {
        trim_log(QStringLiteral("ZLGMail.log"), archiving(false));
        ADD_FAILURE() << "no error reported";
    } catch (const Reported& r) {
        EXPECT_EQ(r.procedure, QStringLiteral("Procedure: trim_log"));
        EXPECT_GE(r.error.number, 71);
    }
    // The log is untouched by the failed pass.
    EXPECT_EQ(readFile(logs(QStringLiteral("ZLGMail.log"))), lines(1, 60, QStringLiteral("2024-05-16")));
}

TEST_F(TrimLogTest, LinesAppendedByAnotherProgramWhileTrimmingAreKept)
{
    // A real second process appends numbered lines, one append each, while
    // this one trims the same log over and over. Archiving keeps every line
    // of today, so all of them must be in the log at the end; trimming keeps
    // the newest, so the log must end in an unbroken run up to the last line.
    const int count = 3000;
    const QString name = QStringLiteral("ZLConnector1.log");
    const QRegularExpression numbered(QStringLiteral("  line (\\d{5}) appended"));
    struct Mode {
        const char* name;
        bool archive;
    } modes[] = {{"archiving", true}, {"trimming", false}};
    for (const Mode& m : modes) {
        QFile::remove(logs(name));
        TrimLogSettings s = m.archive ? archiving(false) : trimming(20000);
        s.Today = QDate::currentDate();
        QProcess writer;
        writer.setProcessEnvironment(environment());
        writer.start(program(QStringLiteral("zldiag")),
                     {QStringLiteral("log-lines"), QStringLiteral("--count"), QString::number(count)});
        ASSERT_TRUE(writer.waitForStarted(30000)) << m.name;
        int passes = 0;
        QDeadlineTimer deadline(120000);
        while (writer.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            trim_log(name, s);
            ++passes;
            writer.waitForFinished(0);
        }
        ASSERT_TRUE(writer.state() == QProcess::NotRunning || writer.waitForFinished(30000)) << m.name;
        ASSERT_EQ(writer.readAllStandardOutput().trimmed(), QByteArray("written ") + QByteArray::number(count))
            << m.name << writer.readAllStandardError().toStdString();

        // Lines of a day that turned over meanwhile went to the archive file.
        QByteArray all = readFile(logs(ArchiveFolderName(s.Today) + name)) + readFile(logs(name));
        QList<int> seen;
        for (const QByteArray& line : all.split('\n')) {
            const auto match = numbered.match(QString::fromLatin1(line));
            if (match.hasMatch())
                seen << match.captured(1).toInt();
        }
        ASSERT_FALSE(seen.isEmpty()) << m.name;
        EXPECT_EQ(seen.last(), count) << m.name << " after " << passes << " passes";
        for (qsizetype i = 1; i < seen.size(); ++i)
            ASSERT_EQ(seen[i], seen[i - 1] + 1) << m.name << " after " << passes << " passes";
        if (m.archive) {
            EXPECT_EQ(seen.first(), 1) << m.name;
        }
    }
}

TEST_F(TrimLogTest, NothingIsReadOrWrittenThroughWhatAnotherAccountPutInTheLogFolder)
{
    // A private file of the service's, which a link or a hard link at a
    // log's name would have the trimmer copy into the log or an archive.
    const QString secret = path(QStringLiteral("secret"));
    const QByteArray privateText = lines(30, 60, QStringLiteral("2024-05-16"));
    struct Row {
        const char* name;
        std::function<void(const QString& log)> plant;
        const char* line;  // what the trimmer logs, once a pass
    };
    const Row rows[] = {
        {"a link at the log's name", [&](const QString& log) { ASSERT_TRUE(TrustedFolder::Link(secret, log)); },
         "Error trimming log: Log file is a link - not used: "},
        {"a hard link at the log's name",
         [&](const QString& log) {
             ASSERT_EQ(::link(QFile::encodeName(secret).constData(), QFile::encodeName(log).constData()), 0);
         },
         "Error trimming log: Log file is no plain file of the service's own - not used: "},
        {"the log folder open to its group",
         [&](const QString& log) {
             writeFile(log, lines(30, 60, QStringLiteral("2024-05-16")));
             ASSERT_EQ(::chmod(QFile::encodeName(logs()).constData(), 0775), 0);
         },
         "Error trimming log: Folder is writable by its group - not used: "},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        writeFile(secret, privateText);
        ASSERT_EQ(::chmod(QFile::encodeName(secret).constData(), 0600), 0);
        const QString log = logs(QStringLiteral("ZLGMail.log"));
        r.plant(log);
        ASSERT_FALSE(HasFailure());
        const QByteArray before = readFile(log);
        mdlZLErrorLogging::OwnLogQueue().clear();
        for (const TrimLogSettings& s : {trimming(600), archiving(true)})
            trim_log(QStringLiteral("ZLGMail.log"), s);

        EXPECT_EQ(readFile(secret), privateText);
        EXPECT_EQ(readFile(log), before);
        // Nothing of it reached an archive.
        EXPECT_FALSE(QFileInfo::exists(logs(QStringLiteral("Y2024M05D16"))));
        const QStringList said = mdlZLErrorLogging::OwnLogQueue();
        ASSERT_EQ(said.size(), 2) << said.join(QLatin1Char('\n')).toStdString();
        for (const QString& l : said)
            EXPECT_TRUE(l.contains(QLatin1String(r.line) + logs())) << l.toStdString();
        ASSERT_EQ(::chmod(QFile::encodeName(logs()).constData(), 0755), 0);
        QFile::remove(log);
    }
}

}  // namespace
