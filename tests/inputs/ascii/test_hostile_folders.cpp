// The polled folder under a dropper who may write it, on both engines: a
// process/ or bad/ renamed and replaced by a link to a root-only folder takes
// no copy (the file of that name there stays as it was) and a line says why,
// once for the run; the start's recovery does not reach through such a link;
// the polled folder itself is followed through the operator's own link only;
// and the copy in process/ is the dropped file itself, closed to others,
// when it is the service's, has no other name and stands still, else a copy
// of the service's own, 0640.
#include "AsciiTest.h"

#include "inputs/ascii/TakenFiles.h"
#include "support/FixtureModes.h"
#include "support/TrustedFolder.h"
#include "shared/input/InputQueueRow.h"
#include "shared/process/mdlZLCommonProcess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class HostileFoldersTest : public AsciiTest {
protected:
    void SetUp() override
    {
        AsciiTest::SetUp();
        addCast();
        rootOnly = path(QStringLiteral("rootonly/"));
        FixtureModes::Folder(rootOnly);
        ::chmod(QFile::encodeName(rootOnly).constData(), 0700);
    }
    // What the dropper does: the real folder renamed away, a link to the
    // root-only folder under its name.
    void swapForLink(const QString& sub)
    {
        ASSERT_TRUE(QDir().rename(path("P/" + sub), path("P/" + sub + ".old")));
        ASSERT_EQ(::symlink(QFile::encodeName(rootOnly).constData(), QFile::encodeName(path("P/" + sub)).constData()), 0);
        TrustedFolder::Foreign(path("P/" + sub));  // the dropper's own where the test may give it away
    }
    QStringList rootOnlyFiles() const
    {
        return QDir(rootOnly).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    static mode_t modeOf(const QString& file)
    {
        struct stat st {};
        ::lstat(QFile::encodeName(file).constData(), &st);
        return st.st_mode & 07777;
    }
    QString rootOnly;
};

TEST_P(HostileFoldersTest, AFolderSwappedForALinkTakesNoCopy)
{
    struct Case {
        const char* sub;
        const char* recipient;  // john is accepted (process/), nobody rejected (bad/)
        const char* failure;
    };
    for (const Case& c : {Case{"process", "john", "Unable to copy ascii file to process folder"},
                          Case{"bad", "nobody", "Unable to copy ascii file to bad folder"}}) {
        mdlZLCommon::SetSequenceForTest(1056);  // the source name x.57
        writeFile(rootOnly + "x.57", "root's own");
        swapForLink(QLatin1String(c.sub));
        for (const char* drop : {"x.asc", "y.asc"}) {
            writeDrop(QLatin1String(drop), QByteArray(c.recipient) + "\r\nops\r\ndropper's text");
            ASSERT_TRUE(RizEdavi::check_for_messages(*state)) << c.sub;
            EXPECT_FALSE(QFile::exists(path(QStringLiteral("P/") + QLatin1String(drop)))) << c.sub;
        }
        EXPECT_EQ(readFile(rootOnly + "x.57"), "root's own") << c.sub;
        EXPECT_EQ(rootOnlyFiles(), QStringList{"x.57"}) << c.sub;
        const QString l = log();
        EXPECT_EQ(l.count("Folder is a link - not used: " + path("P/") + c.sub + "/"), 1) << l.toStdString();
        EXPECT_EQ(l.count(QLatin1String(c.failure)), 2) << l.toStdString();
        ASSERT_TRUE(QFile::remove(path("P/") + c.sub));
        ASSERT_TRUE(QDir().rename(path("P/") + c.sub + ".old", path("P/") + c.sub));
    }
    EXPECT_EQ(column("user"), (QStringList{"john", "john"}));
}

// What a killed run would leave in process/, planted in the link's target
// instead: a copy whose rows all ended, a taken file without rows and an old
// file. The start moves, returns and removes none of them.
TEST_P(HostileFoldersTest, TheStartsRecoveryDoesNotReachThroughALink)
{
    InputQueueRow::QueueRow row;
    row.user = QStringLiteral("john");
    row.message = QStringLiteral("ended");
    row.ascii_file = QStringLiteral("x.57");
    InputQueueRow::InsertQueueRow(*db, row, "test");
    db->Execute(QStringLiteral("UPDATE \"messages\" SET \"sent\" = TRUE"));
    writeFile(rootOnly + "x.57", "root's copy");
    writeFile(rootOnly + "y.1.5.taken", "root's taken");
    swapForLink(QStringLiteral("process"));
    RizEdavi::TakenFiles::Recover(*state, "test");
    EXPECT_EQ(rootOnlyFiles(), (QStringList{"x.57", "y.1.5.taken"}));
    EXPECT_EQ(readFile(rootOnly + "y.1.5.taken"), "root's taken");
    EXPECT_TRUE(filesIn("P/good").isEmpty());
    EXPECT_FALSE(QFile::exists(path("P/y.asc")));
    EXPECT_TRUE(log().contains("Folder is a link - not used: " + path("P/process/")));
}

// A drop file of the service's own with no other name, standing still, is
// closed to others (0640) and shared as it is, whatever mode it was dropped with (0644 under
// umask 022): no new file a message. Any other is copied, the copy 0640 and
// the service's own, and keeps its mode: another account's file, one that
// is a hard link of a file elsewhere (root's 0644 file, a set-uid program),
// and one just written.
TEST_P(HostileFoldersTest, DropFileCopiesAreReadableByNobodyElse)
{
    enum class Drop { Own, Foreign, SecondName, Young };
    struct Case {
        const char* drop;
        mode_t mode;
        Drop kind = Drop::Own;
    };
    FixtureModes::Folder(path("elsewhere"));
    for (const Case& c : {Case{"open.asc", 0644}, Case{"group.asc", 0660}, Case{"own.asc", 0600},
                          Case{"theirs.asc", 0644, Drop::Foreign}, Case{"rootfile.asc", 0644, Drop::SecondName},
                          Case{"program.asc", 04755, Drop::SecondName}, Case{"writing.asc", 0600, Drop::Young}}) {
        if (c.kind == Drop::Foreign && ::geteuid() != 0)
            continue;  // giving a file away needs root
        SCOPED_TRACE(c.drop);
        for (const QString& f : filesIn("P/process"))
            QFile::remove(path("P/process/" + f));
        const QString drop = path(QStringLiteral("P/") + QLatin1String(c.drop));
        const QString other = path(QStringLiteral("elsewhere/") + QLatin1String(c.drop));
        writeDrop(QLatin1String(c.drop), "john\r\nops\r\ntext");
        ASSERT_EQ(::chmod(QFile::encodeName(drop).constData(), c.mode), 0);
        // Dropped a while ago and standing still since; a young one is just
        // written, as a writer still at it leaves it.
        if (c.kind != Drop::Young) {
            const struct timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 10, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(drop).constData(), times, 0), 0);
        }
        if (c.kind == Drop::Foreign) {
            ASSERT_TRUE(TrustedFolder::Foreign(drop));
        }
        if (c.kind == Drop::SecondName) {
            ASSERT_EQ(::link(QFile::encodeName(drop).constData(), QFile::encodeName(other).constData()), 0);
        }
        struct stat dropped {};
        ASSERT_EQ(::lstat(QFile::encodeName(drop).constData(), &dropped), 0);
        ASSERT_TRUE(RizEdavi::check_for_messages(*state));
        const QStringList copies = filesIn("P/process");
        ASSERT_EQ(copies.size(), 1);
        const QString copy = path("P/process/" + copies[0]);
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(copy).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode_t(0640));
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(st.st_ino == dropped.st_ino, c.kind == Drop::Own);
        EXPECT_EQ(readFile(copy), "john\r\nops\r\ntext");
        if (c.kind == Drop::SecondName) {
            EXPECT_EQ(modeOf(other), c.mode);
        }
    }
}

// The polled folder reached through a link: the operator's own (root's, on a
// way nobody else may write) is followed to process/, one a dropper could
// have put there is not, and its line names it.
TEST_P(HostileFoldersTest, APolledFolderThroughALinkIsUsedOnlyWhenTheLinkIsTheOperators)
{
    const auto trusted = TrustedFolder::Make();
    if (!trusted)
        GTEST_SKIP() << "no folder here whose way nobody else may write";
    const QString t = trusted->path() + QLatin1Char('/');
    ASSERT_TRUE(TrustedFolder::Link(path(QStringLiteral("P")), t + "drop"));
    FixtureModes::Folder(t + "share");
    ASSERT_EQ(::chmod(QFile::encodeName(t + "share").constData(), 0777), 0);
    ASSERT_TRUE(TrustedFolder::Link(path(QStringLiteral("P")), t + "share/drop"));
    struct Case {
        QString folder;
        int copies;
        QString line;
    };
    const Case cases[] = {
        {t + "drop/", 1, QString()},
        {t + "share/drop/", 0,
         "Folder is reached through the link " + t + "share/drop - not used: " + t + "share/drop/process/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        for (const QString& f : filesIn("P/process"))
            QFile::remove(path("P/process/" + f));
        state->rizedavi_path = c.folder;
        writeDrop(QStringLiteral("x.asc"), "john\r\nops\r\ntext");
        ASSERT_TRUE(RizEdavi::check_for_messages(*state));
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("P/x.asc"))));
        EXPECT_EQ(filesIn("P/process").size(), c.copies);
        const QString l = log();
        if (c.line.isEmpty()) {
            EXPECT_FALSE(l.contains(QStringLiteral("not used"))) << l.toStdString();
        } else {
            EXPECT_EQ(l.count(c.line), 1) << l.toStdString();
            EXPECT_TRUE(l.contains(QStringLiteral("Unable to copy ascii file to process folder"))) << l.toStdString();
        }
    }
    EXPECT_EQ(column("user"), (QStringList{"john", "john"}));
}

ZL_DB_ENGINES(HostileFoldersTest);

}  // namespace
