// The one road from the program folder, every way it starts or loads: a
// program left running, one with its first lines, a script the shell runs,
// a program run to its end and the filter library. A program folder its
// group may write, a program its group may write in a sound folder and
// another account's program (as root) run or load nothing of theirs, and
// the refusal is the program rule's line; a sound one runs.
#include "support/FixtureModes.h"
#include "support/TrustedFolder.h"
#include "support/Wait.h"
#include "support/ZlTest.h"

#include "shared/files/BuildTree.h"
#include "shared/process/ProgramStart.h"
#include "support/paths/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QTemporaryDir>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using ProgramStart::Way;

QString accountName(uid_t uid)
{
    const passwd* pw = ::getpwuid(uid);
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(uid);
}

class ProgramStartRoad : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        marker = path(QStringLiteral("ran"));
        qputenv("ZLFILTER_LOAD_MARK", QFile::encodeName(marker));
    }
    void TearDown() override
    {
        qunsetenv("ZLFILTER_LOAD_MARK");
        ZlTest::TearDown();
    }
    // What the way runs or loads, at file: a script that notes its name in
    // the marker, or a copy of the test filter library, which notes its load.
    void plant(Way way, const QString& file, mode_t mode)
    {
        QFile::remove(file);
        if (way == Way::Library)
            ASSERT_TRUE(QFile::copy(binDir() + QStringLiteral("/libzlfilter.so"), file));
        else
            writeFile(file, "#!/bin/sh\necho \"$0\" >> " + QFile::encodeName(marker) + "\n");
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), mode), 0);
    }
    QByteArray ran() const { return readFile(marker); }
    QString marker;
};

// A program of the build tree these programs came from is mended by a
// rebuild there, after its removal (a change of mode alone leaves it as new
// as its sources, and the build would have no work to do): its line says
// so. Anywhere else the fix is a fresh copy from the build.
TEST_F(ProgramStartRoad, AProgramOfTheBuildTreeIsMendedByARebuild)
{
    const QString tree = BuildTree::Folder();
    ASSERT_EQ(tree + QStringLiteral("/bin"), ZlTestPaths::BinDir());
    const QString me = accountName(::geteuid());
    QTemporaryDir inTree(tree + QStringLiteral("/zlt-XXXXXX"));
    ASSERT_TRUE(inTree.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(inTree.path()).constData(), 0755), 0);
    struct Case {
        const char* what;
        QString folder;
        QString fix;  // with %1 for the program
    };
    const Case cases[] = {
        {"in the build tree", inTree.path() + QLatin1Char('/'),
         QStringLiteral("rebuild it: rm %1 && cmake --build ") + tree},
        {"elsewhere", path(QStringLiteral("prog/")), QStringLiteral("replace %1 from the build (install, or reinstall)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(FixtureModes::Folder(c.folder, 0755));
        const QString file = c.folder + QStringLiteral("zlprog");
        plant(Way::Detached, file, 0775);
        EXPECT_EQ(ProgramStart::StartOrLoad({.file = file, .way = Way::Detached}).refusal,
                  QStringLiteral("Program is writable by its group - not used: %1 (owner %2, mode 0775; fix: %3: "
                                 "another account may have changed it)")
                      .arg(file, me, c.fix.arg(file)));
    }
    EXPECT_TRUE(ran().isEmpty());
}

TEST_F(ProgramStartRoad, NothingOthersMayChangeRunsOrLoadsOnAnyWay)
{
    const QString me = accountName(::geteuid());
    enum class Fault { None, OpenFolder, OpenFile, ForeignFile };
    struct Case {
        const char* what;
        Fault fault;
    };
    const Case cases[] = {
        {"a program folder its group may write", Fault::OpenFolder},
        {"a program its group may write", Fault::OpenFile},
        {"another account's program", Fault::ForeignFile},
        {"a sound folder and program", Fault::None},
    };
    const struct {
        const char* name;
        Way way;
    } ways[] = {
        {"detached", Way::Detached}, {"withlines", Way::WithLines}, {"script", Way::Script},
        {"toitsend", Way::ToItsEnd}, {"library", Way::Library},
    };
    int n = 0;
    for (const Case& c : cases) {
        if (c.fault == Fault::ForeignFile && ::geteuid() != 0)
            continue;
        for (const auto& w : ways) {
            SCOPED_TRACE(std::string(c.what) + ", " + w.name);
            // A folder and file name of its own each time: a library loaded
            // once stays loaded under its name.
            const QString prog = path(QStringLiteral("prog%1/").arg(++n));
            ASSERT_TRUE(FixtureModes::Folder(prog, 0755));
            const QString file = prog + QLatin1String(w.name) + (w.way == Way::Library ? ".so" : "");
            const mode_t mode = c.fault == Fault::OpenFile ? 0775 : 0755;
            plant(w.way, file, mode);
            if (HasFatalFailure())
                return;
            QString line;
            if (c.fault == Fault::OpenFolder) {
                ASSERT_EQ(::chmod(QFile::encodeName(prog).constData(), 0775), 0);
                line = QStringLiteral("Folder is writable by its group - not used: %1 (owner %2, mode 0775; fix: "
                                      "chmod g-w,o-w %1, then remove the entries another account put in it)")
                           .arg(prog, me);
            } else if (c.fault == Fault::OpenFile) {
                line = QStringLiteral("Program is writable by its group - not used: %1 (owner %2, mode 0775; fix: "
                                      "replace %1 from the build (install, or reinstall): another account may have changed it)")
                           .arg(file, me);
            } else if (c.fault == Fault::ForeignFile) {
                ASSERT_TRUE(TrustedFolder::Foreign(file));
                line = QStringLiteral("Program is not owned by root or the service - not used: %1 (owner %2, mode "
                                      "0755; fix: replace %1 from the build (install, or reinstall): another account may "
                                      "have changed it)")
                           .arg(file, accountName(TrustedFolder::kNobody));
            }
            QFile::remove(marker);

            ProgramStart::Result r = ProgramStart::StartOrLoad({.file = file, .way = w.way, .limitSeconds = 20});
            if (!line.isEmpty()) {
                EXPECT_EQ(r.refusal, line);
                EXPECT_EQ(r.pid, 0);
                EXPECT_EQ(r.lines.fd, -1);
                EXPECT_EQ(r.run.outcome, mdlZLCommon::BoundedRun::NotStarted);
                EXPECT_EQ(r.run.startError, line);
                EXPECT_EQ(r.library, nullptr);
                // No process was made and nothing loaded: nothing can have
                // written the marker, now or later.
                EXPECT_TRUE(ran().isEmpty()) << ran().toStdString();
                continue;
            }
            EXPECT_TRUE(r.refusal.isEmpty()) << r.refusal.toStdString();
            switch (w.way) {
            case Way::Library:
                ASSERT_NE(r.library, nullptr) << r.loadError.toStdString();
                EXPECT_NE(r.library->resolve("RunFilter"), nullptr);
                EXPECT_EQ(ran(), "loaded\n");
                break;
            case Way::ToItsEnd:
                EXPECT_EQ(r.run.outcome, mdlZLCommon::BoundedRun::Ended);
                EXPECT_EQ(ran(), file.toLocal8Bit() + "\n");
                break;
            default:
                EXPECT_GT(r.pid, 0);
                if (w.way == Way::WithLines) {
                    EXPECT_GE(r.lines.fd, 0);
                    StartLines::ReadToEnd(r.lines, 20000);
                }
                EXPECT_TRUE(waitFor([&] { return !ran().isEmpty(); }, 20000));
                EXPECT_EQ(ran(), file.toLocal8Bit() + "\n");
                break;
            }
        }
    }
}

// A script is read whole or not at all: one larger than the bound is not
// cut to its first part, which would run as if it were the whole.
TEST_F(ProgramStartRoad, AScriptIsReadWholeOrNotAtAll)
{
    const QString prog = path(QStringLiteral("prog/"));
    ASSERT_TRUE(FixtureModes::Folder(prog, 0755));
    const QByteArray head("CREATE TABLE \"t\" (\"x\" INTEGER);\n");
    struct Row {
        const char* name;
        qint64 size;
        bool read;
    } rows[] = {
        {"small.sql", head.size(), true},
        {"bound.sql", qint64(1) << 26, true},
        {"larger.sql", (qint64(1) << 26) + 1, false},
    };
    for (const Row& r : rows) {
        const QString file = prog + QLatin1String(r.name);
        writeFile(file, head);
        ASSERT_TRUE(QFile::resize(file, r.size)) << r.name;  // the rest a hole of zeros
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
        QByteArray bytes;
        QString refusal;
        errno = 0;
        EXPECT_EQ(ProgramStart::ReadScript(file, bytes, &refusal), r.read) << r.name;
        EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
        if (r.read) {
            EXPECT_EQ(bytes.size(), r.size) << r.name;
            EXPECT_TRUE(bytes.startsWith(head)) << r.name;
        } else {
            EXPECT_EQ(errno, EFBIG);
            EXPECT_TRUE(bytes.isEmpty());
        }
    }
}

}  // namespace
