// The socket servers' filter library runs inside the server with its
// rights: one its group may write, or in a program folder its group may
// write, is not loaded; the page goes on unfiltered and the connection's log
// names the program rule's line. A sound one filters.
#include "servers/common/ServerFilter.h"
#include "servers/common/ServerLog.h"
#include "shared/process/ProcessContext.h"
#include "support/OpenFolderFix.h"
#include "support/FixtureModes.h"
#include "support/ZlTest.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class ServerFilterTest : public ZlTest {};

TEST_F(ServerFilterTest, NoLibraryOthersMayChangeIsLoaded)
{
    const QString owner = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
    const QString loaded = path(QStringLiteral("loaded"));
    qputenv("ZLFILTER_LOAD_MARK", QFile::encodeName(loaded));
    const auto unset = qScopeGuard([] { qunsetenv("ZLFILTER_LOAD_MARK"); });
    FilterSettings settings;
    settings.Filter = QStringLiteral("upper.ini");
    struct Case {
        const char* what;
        bool openFolder;
        mode_t mode;
    };
    const Case cases[] = {
        {"a program folder its group may write", true, 0755},
        {"a library its group may write", false, 0775},
        {"a sound library", false, 0755},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder of its own each time: a library loaded stays loaded.
        const QString prog = path(QStringLiteral("prog%1/").arg(++n));
        ASSERT_TRUE(FixtureModes::Folder(prog, 0755));
        const QString library = prog + QStringLiteral("libzlfilter.so");
        ASSERT_TRUE(QFile::copy(binDir() + QStringLiteral("/libzlfilter.so"), library));
        ASSERT_EQ(::chmod(QFile::encodeName(library).constData(), c.mode), 0);
        if (c.openFolder) {
            ASSERT_EQ(::chmod(QFile::encodeName(prog).constData(), 0775), 0);
        }
        ctx().Prog_Dir = prog;
        TLog log;
        const QString got =
            ServerFilter::RunFilter(log, QStringLiteral("1"), settings, path(QStringLiteral("x.tmp")), "page text", 100, {});
        const QString entry = c.openFolder ? prog : library;
        if (c.mode == 0755 && !c.openFolder) {
            EXPECT_EQ(got, QStringLiteral("PAGE TEXT"));
            EXPECT_TRUE(QFileInfo::exists(loaded));
            continue;
        }
        EXPECT_EQ(got, QStringLiteral("page text"));
        EXPECT_FALSE(QFileInfo::exists(loaded));
        const QString line = QStringLiteral("Unable to load zlfilter.dll: %1 is writable by its group - not used: %2 "
                                            "(owner %3, mode 0775; fix: %4)")
                                 .arg(c.openFolder ? QStringLiteral("Folder") : QStringLiteral("Program"), entry, owner,
                                      RefusalFix(c.openFolder, entry));
        EXPECT_TRUE(log.Messages.contains(line)) << log.Messages.join(QLatin1Char('\n')).toStdString();
    }
}

}  // namespace
