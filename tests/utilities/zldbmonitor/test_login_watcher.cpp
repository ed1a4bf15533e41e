// The built zldbmonitor among this test's windows: the two login prompts'
// exact titles get WM_CLOSE within a tick, titles that differ in letter case
// or carry more are left alone; a second start ends at once, leaving one
// watcher; WM_CLOSE to "ZL DB Monitor" ends it.
#include "support/Wait.h"
#include "support/ZlTest.h"

#include "shared/forms/WindowMessages.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "utilities/zldbmonitor/mdlSearch.h"

#include <QMap>
#include <QProcess>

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

}  // namespace
