// The built zldbmonitor among this test's windows: the two login prompts'
// exact titles get WM_CLOSE within a tick, titles that differ in letter case
// or carry more are left alone; a second start ends at once, leaving one
// watcher; WM_CLOSE to "ZL DB Monitor" ends it. What stands at its window's
// name and keeps it from listening (a FIFO, another account's socket) ends
// it at once with the line that says what to remove.
#include "support/FixtureModes.h"
#include "support/Wait.h"
#include "support/ZlTest.h"

#include "shared/forms/WindowMessages.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "utilities/zldbmonitor/mdlSearch.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QMap>
#include <QProcess>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

class LoginWatcher : public ZlTest {
protected:
    void TearDown() override
    {
        for (auto& p : watchers) {
            p->kill();
            p->waitForFinished(3000);
        }
        windows.clear();
        ZlTest::TearDown();
    }
    QProcess& startWatcher()
    {
        watchers.push_back(std::make_unique<QProcess>());
        QProcess& p = *watchers.back();
        p.setProcessEnvironment(environment());
        p.start(program(QStringLiteral("zldbmonitor")), {});
        EXPECT_TRUE(p.waitForStarted(5000));
        return p;
    }
    void openWindow(const QString& caption)
    {
        windows.push_back(std::make_unique<WindowEndpoint>(caption, [this, caption](quint32 m, quint32, const QByteArray&) {
            got[caption] << m;
            return 0u;
        }));
        ASSERT_TRUE(windows.back()->listen()) << caption.toStdString();
    }

    std::vector<std::unique_ptr<QProcess>> watchers;
    std::vector<std::unique_ptr<WindowEndpoint>> windows;
    QMap<QString, QList<quint32>> got;
};

TEST(LoginTitles, OnlyTheExactTitlesCount)
{
    const struct {
        const char* title;
        bool closed;
    } rows[] = {
        {"SQL Server Login", true},         {"Microsoft SQL Server Login", true}, {"sql server login", false},
        {"SQL Server Login x", false},      {" SQL Server Login", false},         {"Microsoft SQL Server", false},
        {"", false},                        {"ZL DB Monitor", false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(mdlSearch::IsLoginTitle(QString::fromLatin1(r.title)), r.closed) << r.title;
}

TEST_F(LoginWatcher, ClosesTheLoginPromptsOnlyAndEndsOnItsClose)
{
    const QStringList prompts{QStringLiteral("SQL Server Login"), QStringLiteral("Microsoft SQL Server Login")};
    const QStringList others{QStringLiteral("sql server login"), QStringLiteral("SQL Server Login x"),
                             QStringLiteral("Microsoft SQL Server Login/2")};
    for (const QString& c : prompts + others)
        openWindow(c);
    QProcess& watcher = startWatcher();
    ASSERT_TRUE(waitFor([&] { return WindowMessages::FindWindow(QStringLiteral("ZL DB Monitor")); }));

    // One tick walks every window, so once both prompts were closed the
    // others have been looked at too.
    ASSERT_TRUE(waitFor([&] { return got.value(prompts[0]).size() >= 1 && got.value(prompts[1]).size() >= 1; }));
    for (const QString& c : prompts)
        EXPECT_EQ(got.value(c).first(), WindowMessages::WM_CLOSE) << c.toStdString();
    for (const QString& c : others)
        EXPECT_TRUE(got.value(c).isEmpty()) << c.toStdString();

    // A second watcher finds the window taken and ends at once.
    QProcess& second = startWatcher();
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(watcher.state(), QProcess::Running);

    mdlZLCommon::CloseDbMonitor();
    ASSERT_TRUE(watcher.waitForFinished(15000));
    EXPECT_FALSE(WindowMessages::FindWindow(QStringLiteral("ZL DB Monitor")));
}

TEST_F(LoginWatcher, WhatStandsAtItsWindowsNameEndsItWithItsLine)
{
    const QString name = WindowMessages::SocketPath(QStringLiteral("ZL DB Monitor"));
    FixtureModes::Folder(path(QStringLiteral("run")));
    QLocalServer theirs;
    const struct Case {
        const char* what;
        std::function<bool()> plant;
        QByteArray why;
    } cases[] = {
        {"a FIFO", [&] { return ::mkfifo(QFile::encodeName(name).constData(), 0600) == 0; }, "is a FIFO"},
        {"another account's socket",
         [&] { return ::geteuid() == 0 && theirs.listen(name) && ::lchown(QFile::encodeName(name).constData(), 4242, 4242) == 0; },
         "is not owned by root or the service"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.plant()) {
            EXPECT_NE(::geteuid(), 0u) << "not planted";
            continue;
        }
        QProcess& watcher = startWatcher();
        ASSERT_TRUE(watcher.waitForFinished(15000));
        const QByteArray line = "Socket " + c.why + " - not used: " + QFile::encodeName(name) + " (owner ";
        QByteArray logs;
        for (const QString& log : QDir(path(QStringLiteral("Logs"))).entryList({QStringLiteral("*.log")}, QDir::Files))
            logs += readFile(path(QStringLiteral("Logs/") + log));
        EXPECT_TRUE(logs.contains(line)) << logs.toStdString();
        EXPECT_TRUE(logs.contains("; fix: remove it)")) << logs.toStdString();
        theirs.close();
        ::unlink(QFile::encodeName(name).constData());
    }
}

}  // namespace
