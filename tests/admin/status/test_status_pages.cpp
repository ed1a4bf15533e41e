// The status pages on both engines, opened through the tree: module and
// connector flags as "Running" green or "Stopped" red (the desktop client
// shows the scheduler's flag, the single connector's
// page as text only), Refresh reading again, and the database page's size
// and eight counts over known rows.
#include "admin/PanelFixture.h"

#include "admin/status/connector_status.h"
#include "admin/status/db_status.h"
#include "admin/status/global_status.h"
#include "admin/status/interfaces_status.h"
#include "admin/status/service_status.h"

#include <QFileInfo>

namespace {

using namespace mdlZLAdmin;
using namespace zladmin;

const QColor Green(0, 192, 0);
const QColor Red(255, 0, 0);

class StatusPages : public PanelFixture {
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        if (HasFatalFailure())
            return;
        user(QStringLiteral("someone"), 'r');
        start();
    }
    static QString shown(const QLineEdit& box)
    {
        const QColor c = box.palette().color(QPalette::Text);
        return box.text() + (c == Green ? " green" : c == Red ? " red" : "");
    }
};

TEST_P(StatusPages, ModuleFlagsShowRunningOrStopped)
{
    rawExec(QStringLiteral("UPDATE \"control\" SET \"sched_state\" = TRUE, \"rizedavi_state\" = FALSE, "
                           "\"roverid_state\" = FALSE, \"zovera_state\" = TRUE"));
    struct Case {
        const char* path;
        const char* shown;
    };
    for (const Case c : {Case{"Scheduler\\Status", "Running green"}, Case{"Interfaces\\GUI Client\\Status", "Running green"},
                         Case{"Interfaces\\RizEdavi\\Status", "Stopped red"},
                         Case{"Interfaces\\ZovEra\\Status", "Running green"}}) {
        auto* page = open<service_status>(QLatin1String(c.path));
        ASSERT_NE(page, nullptr) << c.path;
        EXPECT_EQ(shown(page->fstatus), QLatin1String(c.shown)) << c.path;
        EXPECT_EQ(page->fservice.text(), QString::fromLatin1(c.path).section(QLatin1Char('\\'), -2, -2));
    }
    screenshot(MainWindow(), QStringLiteral("service_status"));

    auto* all = open<interfaces_status>(QStringLiteral("Interfaces\\Global\\Status"));
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(QStringList({shown(all->frizedavi), shown(all->froverid), shown(all->fzovera), shown(all->fgui)}),
              QStringList({"Stopped red", "Stopped red", "Running green", "Running green"}));
    screenshot(MainWindow(), QStringLiteral("interfaces_status"));
    // The flag as it was read: Refresh reads again.
    rawExec(QStringLiteral("UPDATE \"control\" SET \"sched_state\" = FALSE"));
    EXPECT_EQ(shown(all->fgui), QStringLiteral("Running green"));
    QTest::mouseClick(&all->refresh, Qt::LeftButton);
    EXPECT_EQ(shown(all->fgui), QStringLiteral("Stopped red"));
}

TEST_P(StatusPages, ConnectorFlags)
{
    rawExec(QStringLiteral("UPDATE \"dialers\" SET \"state\" = (\"num\" = 3)"));
    rawExec(QStringLiteral("INSERT INTO \"dialers\" (\"num\", \"state\") VALUES (17, TRUE)"));
    auto* all = open<global_status>(QStringLiteral("Connectors\\Global\\Status"));
    ASSERT_NE(all, nullptr);
    QStringList states;
    for (QLineEdit* box : all->dialer)
        states << shown(*box);
    QStringList expected(16, QStringLiteral("Stopped red"));
    expected[2] = QStringLiteral("Running green");
    EXPECT_EQ(states, expected);
    screenshot(MainWindow(), QStringLiteral("global_status"));

    auto* one = open<connector_status>(QStringLiteral("Connectors\\Connector3\\Status"), true);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->fconnector.text(), QStringLiteral("Connector3"));
    EXPECT_EQ(shown(one->fstatus), QStringLiteral("Running"));
    screenshot(MainWindow(), QStringLiteral("connector_status"));
    rawExec(QStringLiteral("UPDATE \"dialers\" SET \"state\" = FALSE WHERE \"num\" = 3"));
    QTest::mouseClick(&one->refresh, Qt::LeftButton);
    EXPECT_EQ(shown(one->fstatus), QStringLiteral("Stopped"));
    one = open<connector_status>(QStringLiteral("Connectors\\Connector10\\Status"));
    EXPECT_EQ(one->fconnector.text(), QStringLiteral("Connector10"));
}

TEST_P(StatusPages, DatabaseCountsAndSize)
{
    carrier(QStringLiteral("c1"), QStringLiteral("eml"));
    carrier(QStringLiteral("(local)"), QStringLiteral("loc"));
    user(QStringLiteral("team"), 'g');
    user(QStringLiteral("board"), 'd');
    // carrier, sent, error, scheduled
    const QList<std::tuple<const char*, bool, bool, bool>> rows = {
        {"(local)", false, false, true},  // local
        {"c1", false, false, true},       // pending
        {"c1", false, false, false},      // scheduled
        {"(local)", false, false, false}, // scheduled
        {"c1", true, true, true},         // failed for good
        {"c1", true, false, true},        // sent
    };
    for (const auto& [carrierKey, sent, error, scheduled] : rows)
        bound(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"carrier\", \"sent\", \"error\", \"scheduled\") "
                             "VALUES ('someone', ?, ?, ?, ?)"),
              {QLatin1String(carrierKey), sent, error, scheduled});
    auto* page = open<db_status>(QStringLiteral("Database\\Status"));
    ASSERT_NE(page, nullptr);
    const QStringList counts = {page->fcarrier_records.text(), page->fuser_records.text(),
                                page->fgroup_records.text(),   page->fdisplay_group_records.text(),
                                page->fmessage_records.text(), page->flocal.text(),
                                page->fsched.text(),           page->fpending.text()};
    EXPECT_EQ(counts, QStringList({"2", "3", "1", "1", "6", "1", "2", "1"}));
    if (GetParam() == SqlEngine::Postgres)
        EXPECT_EQ(page->fdb_size.text(), QStringLiteral("N/A"));
    else
        EXPECT_EQ(page->fdb_size.text(), QString::number(QFileInfo(AdminDb->DbFile()).size() / 1024));
    screenshot(MainWindow(), QStringLiteral("db_status"));
    rawExec(QStringLiteral("DELETE FROM \"messages\""));
    QTest::mouseClick(&page->btnRefresh, Qt::LeftButton);
    EXPECT_EQ(page->fmessage_records.text(), QStringLiteral("0"));
    EXPECT_TRUE(page->btnRefresh.isEnabled());
}

ZL_DB_ENGINES(StatusPages);

}  // namespace
