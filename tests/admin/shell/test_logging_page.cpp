// The logging settings page on both engines: the host checks before anything
// is stored, the monitor part locked without root, the field checks and the
// length field's enabling.
#include "AdminFixture.h"

#include "admin/shell/edit_log.h"
#include "admin/shell/treeform.h"

#include <QTest>

namespace {

using namespace mdlZLAdmin;
using zladmin::edit_log;

class LoggingPage : public AdminFixture {
protected:
    void SetUp() override
    {
        AdminFixture::SetUp();
        if (HasFatalFailure())
            return;
        installRegistry();
        setRegistry(mdlZLRegistry::MonitorKey, QStringLiteral("ZLM_Enabled"), QStringLiteral("True"));
        setRegistry(mdlZLRegistry::MonitorKey, QStringLiteral("ZLM_Port"), QStringLiteral("10101"));
        setRegistry(mdlZLRegistry::MonitorKey, QStringLiteral("ZLM_IP1"), QStringLiteral("127.0.0.1"));
        createDatabase();
        rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\") VALUES ('someone')"));
        ASSERT_EQ(runRoad(), -1);
    }
    edit_log* open()
    {
        return qobject_cast<edit_log*>(zladmin::MainWindow()->tree()->ShowPanel(QStringLiteral("edit_log")));
    }
    static QString monitor(const char* name)
    {
        return mdlZLRegistry::QueryValueLM(mdlZLRegistry::MonitorKey, QLatin1String(name));
    }
};

TEST_P(LoggingPage, HostsAreCheckedBeforeAnythingIsStored)
{
    edit_log* page = open();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->fip[1].text().isEmpty());  // the local address is not shown as a host
    EXPECT_EQ(page->fip[0].text(), QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(page->fip[0].isEnabled());
    screenshot(zladmin::MainWindow(), QStringLiteral("edit_log"));
    struct Case {
        QString host;
        QString box;     // "" accepted
        QString stored;  // what the field and the registry then hold
    };
    const QList<Case> cases = {
        {QStringLiteral("010.001.002.003"), QString(), QStringLiteral("10.1.2.3")},
        {QStringLiteral(" monpc-2_b.lan "), QString(), QStringLiteral("monpc-2_b.lan")},
        {QStringLiteral("10.1.2"), QStringLiteral("Bad IP"), QString()},
        {QStringLiteral("300.1.1.1"), QStringLiteral("Bad IP"), QString()},
        {QStringLiteral("mon pc"), QStringLiteral("Bad Host Name"), QStringLiteral("mon pc")},
        {QStringLiteral("a;rm -rf"), QStringLiteral("Bad Host Name"), QStringLiteral("a;rm -rf")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host.toStdString());
        setRegistry(mdlZLRegistry::MonitorKey, QStringLiteral("ZLM_IP2"), QStringLiteral("before"));
        page->fip[2].setText(c.host);
        page->flog_length.setText(QStringLiteral("777"));
        const int before = auditRows().size();
        prompt->boxes.clear();
        if (!c.box.isEmpty())
            prompt->answer(c.box, ZlAnswer::OK);
        page->apply_Click();
        EXPECT_EQ(prompt->titles(), c.box.isEmpty() ? QStringList() : QStringList{c.box});
        EXPECT_EQ(page->fip[2].text(), c.stored);
        EXPECT_EQ(auditRows().size(), before + 1);  // written before the checks
        EXPECT_FALSE(ChangesMade);
        if (c.box.isEmpty()) {
            EXPECT_EQ(monitor("ZLM_IP2"), c.stored);
            EXPECT_EQ(monitor("ZLM_IP1"), QString());
            EXPECT_EQ(rawValue(QStringLiteral("SELECT \"log_length\" FROM \"settings\"")), QStringLiteral("777"));
            rawExec(QStringLiteral("UPDATE \"settings\" SET \"log_length\" = 5"));
        } else {
            EXPECT_EQ(monitor("ZLM_IP2"), QStringLiteral("before"));
            EXPECT_EQ(rawValue(QStringLiteral("SELECT \"log_length\" FROM \"settings\"")), QStringLiteral("5"));
            EXPECT_TRUE(page->apply.isEnabled());
        }
    }
}

TEST_P(LoggingPage, FieldChecksAndTheLengthFieldsEnabling)
{
    edit_log* page = open();
    ASSERT_NE(page, nullptr);
    const QList<QPair<QLineEdit*, QPair<QString, QString>>> cases = {
        {&page->fport, {QStringLiteral("-5"), QStringLiteral("0")}},
        {&page->fport, {QStringLiteral("40000"), QStringLiteral("32000")}},
        {&page->fport, {QStringLiteral("abc"), QStringLiteral("abc")}},
        {&page->fip[3], {QStringLiteral("12345678901234567890"), QStringLiteral("1234567890123456")}},
    };
    for (const auto& [field, io] : cases) {
        typeOverAndLeave(*field, io.first);
        EXPECT_EQ(field->text(), io.second) << io.first.toStdString();
    }
    page->flog_to_disk.setChecked(true);
    page->fArchive.setChecked(false);
    EXPECT_TRUE(page->flog_length.isEnabled());
    for (const auto& [typed, shown] : QList<QPair<QString, QString>>{{QStringLiteral("0"), QStringLiteral("1")},
                                                                      {QString(), QStringLiteral("1")},
                                                                      {QStringLiteral("x"), QStringLiteral("1")},
                                                                      {QStringLiteral("200000000"), QStringLiteral("100000000")}}) {
        typeOverAndLeave(page->flog_length, typed);
        EXPECT_EQ(page->flog_length.text(), shown) << typed.toStdString();
    }
    page->fArchive.setChecked(true);
    EXPECT_FALSE(page->flog_length.isEnabled());
    page->fmonitor.setChecked(false);
    EXPECT_FALSE(page->fport.isEnabled());
    EXPECT_FALSE(page->fip[0].isEnabled());
}

TEST_P(LoggingPage, WithoutRootTheMonitorIsLockedAndNotWritten)
{
    asRoot = false;
    edit_log* page = open();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->fmonitor.isEnabled());
    EXPECT_FALSE(page->fport.isEnabled());
    page->fip[2].setText(QStringLiteral("bad host!"));
    page->flog_length.setText(QStringLiteral("4242"));
    page->apply_Click();
    EXPECT_TRUE(prompt->boxes.isEmpty());
    EXPECT_EQ(monitor("ZLM_IP2"), QString());
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"log_length\" FROM \"settings\"")), QStringLiteral("4242"));
}

TEST_P(LoggingPage, ALevelOutsideTheListIsKeptUnlessOneIsPicked)
{
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 7"));
    edit_log* page = open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->lstLogLevel.ListIndex(), -1);
    page->apply_Click();
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"log_level\" FROM \"settings\"")), QStringLiteral("7"));
    page->lstLogLevel.setListIndex(1);
    page->apply_Click();
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"log_level\" FROM \"settings\"")), QStringLiteral("2"));
}

ZL_DB_ENGINES(LoggingPage);

}  // namespace
