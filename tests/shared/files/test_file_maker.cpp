// Every copy the family makes of a file (as the administration program
// copies the web-form programs and pages, a connector a delivered file)
// gives it its mode and no other, under a desktop user's loose umask (002)
// and a tight one (077) alike. A copy keeps what of its source's mode the
// family gives: a program stays a program, a private file stays private,
// and a file a web server hands out stays readable by it.
#include "support/ZlTest.h"

#include "shared/files/FileMaker.h"
#include "shared/files/FolderMaker.h"
#include "shared/files/mdlZLCommonFiles.h"

#include <QDir>
#include <QFile>

#include <functional>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FileMakerTest : public ZlTest {
protected:
    void TearDown() override
    {
        ::umask(saved_);
        ZlTest::TearDown();
    }
    static mode_t modeOf(const QString& p)
    {
        struct stat st {};
        return ::lstat(QFile::encodeName(p).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    // A source file of exactly mode.
    void source(const QString& name, mode_t mode)
    {
        writeFile(path(name), "#!/bin/sh\nexit 0\n");
        ASSERT_EQ(::chmod(QFile::encodeName(path(name)).constData(), mode), 0);
    }
    mode_t saved_ = ::umask(022);
};

TEST_F(FileMakerTest, EveryRoadMakesItsModeWhateverTheUmask)
{
    struct Road {
        const char* name;
        std::function<bool(const QString& out)> make;  // out is "<home>/out/<file>"
        mode_t mode;
    };
    const Road roads[] = {
        {"a copy of a program",
         [this](const QString& out) { return mdlZLCommon::CopyFile(path(QStringLiteral("prog")), out); }, 0750},
        {"a copy of a page open to all",
         [this](const QString& out) { return mdlZLCommon::CopyFile(path(QStringLiteral("page")), out); }, 0640},
        {"a copy of a private file",
         [this](const QString& out) { return mdlZLCommon::CopyFile(path(QStringLiteral("private")), out); }, 0600},
        // What a web server under an account of its own hands out or runs
        // (an installed form, a CGI program) stays readable and runnable by
        // it, but nobody else may write it.
        {"a served copy of a CGI program",
         [this](const QString& out) { return mdlZLCommon::CopyFile(path(QStringLiteral("prog")), out, true); }, 0755},
        {"a served copy of a page",
         [this](const QString& out) { return mdlZLCommon::CopyFile(path(QStringLiteral("page")), out, true); }, 0644},
        {"a served copy of a private file",
         [this](const QString& out) { return mdlZLCommon::CopyFile(path(QStringLiteral("private")), out, true); }, 0600},
    };
    source(QStringLiteral("prog"), 0775);
    source(QStringLiteral("page"), 0666);
    source(QStringLiteral("private"), 0600);
    for (const mode_t mask : {mode_t(002), mode_t(077)}) {
        for (const Road& r : roads) {
            SCOPED_TRACE(QStringLiteral("%1 under umask %2").arg(QLatin1String(r.name)).arg(mask, 3, 8, QLatin1Char('0')).toStdString());
            ASSERT_TRUE(FolderMaker::Make(path(QStringLiteral("out"))));
            const QString out = path(QStringLiteral("out/file"));
            ::umask(mask);
            EXPECT_TRUE(r.make(out));
            ::umask(022);
            const QStringList made = QDir(path(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden);
            ASSERT_EQ(made.size(), 1) << made.join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(modeOf(path(QStringLiteral("out/")) + made.first()), r.mode);
            ASSERT_TRUE(QDir(path(QStringLiteral("out"))).removeRecursively());
        }
    }
}

// A file already there keeps its mode; a link at the name is neither
// followed nor replaced.
TEST_F(FileMakerTest, WhatIsThereStaysAsItIs)
{
    ::umask(002);
    source(QStringLiteral("kept"), 0664);
    const int fd = FileMaker::OpenOrCreateAt(AT_FDCWD, QFile::encodeName(path(QStringLiteral("kept"))).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(modeOf(path(QStringLiteral("kept"))), 0664u);

    ASSERT_EQ(::symlink("elsewhere", QFile::encodeName(path(QStringLiteral("link"))).constData()), 0);
    EXPECT_LT(FileMaker::OpenOrCreateAt(AT_FDCWD, QFile::encodeName(path(QStringLiteral("link"))).constData(), O_RDWR), 0);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_LT(FileMaker::Create(path(QStringLiteral("link")), O_WRONLY), 0);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("elsewhere"))));
}

}  // namespace
