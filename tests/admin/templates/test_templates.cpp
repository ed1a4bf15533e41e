// The template editor and the copy dialog on both engines: the row found for
// every kind of Template node, the settings checked before anything is
// stored (one box per bad line), the writer's form stored and audited
// without its text, and copies From and To carriers and recipients through
// the registered opener the node actions call.
#include "admin/PanelFixture.h"

#include "admin/templates/TemplateTarget.h"
#include "admin/templates/frmCopyTemplate.h"
#include "admin/templates/frmTemplate.h"
#include "admin/tree/TreeRegistry.h"
#include "support/ThrowingReporter.h"

namespace {

using namespace mdlZLAdmin;
using namespace zladmin;

class Templates : public PanelFixture {
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        if (HasFatalFailure())
            return;
        for (const char* c : {"c1", "c2", "c3", "c4"})
            carrier(QLatin1String(c), QStringLiteral("eml"));
        user(QStringLiteral("someone"), 'r');
    }
    void storeTemplate(int type, const QString& name, const QString& settings, const QString& subject = {})
    {
        bound(QStringLiteral("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") "
                             "VALUES (?, ?, ?, ?, '')"),
              {type, name, settings, subject});
    }
    // name=settings|subject of every row of the type, by name.
    QStringList rows(int type)
    {
        QStringList all;
        QSqlQuery q(raw(QStringLiteral("template-reader")));
        q.exec(QStringLiteral("SELECT \"name\", \"settings\", \"subject\" FROM \"templates\" WHERE \"type\" = %1 "
                              "ORDER BY \"name\"").arg(type));
        while (q.next())
            all << q.value(0).toString() + "=" + q.value(1).toString() + "|" + q.value(2).toString();
        return all;
    }
    // Runs the copy dialog as the node actions do; pick chooses in its list.
    void copy(const QString& templatePath, bool from, const std::function<void(frmCopyTemplate&)>& pick)
    {
        ASSERT_NE(open<ZlForm>(templatePath), nullptr);
        prompt->onWindow(QStringLiteral("frmCopyTemplate"), [&](QWidget& w) {
            auto& dialog = static_cast<frmCopyTemplate&>(w);
            EXPECT_EQ(dialog.windowTitle(), from ? QStringLiteral("Copy Template From") : QStringLiteral("Copy Template To"));
            pick(dialog);
            screenshot(&dialog, QStringLiteral("frmCopyTemplate"));
            QTest::mouseClick(&dialog.btnCopy, Qt::LeftButton);
        });
        tree::OpenModeless(QStringLiteral("frmCopyTemplate"), MainWindow(), from ? 1 : 0);
    }
    static void choose(frmCopyTemplate& dialog, const QStringList& names)
    {
        for (int i = 0; i < dialog.lstTemplates.count(); ++i) {
            QListWidgetItem* item = dialog.lstTemplates.item(i);
            if (names.contains(item->text())) {
                dialog.lstTemplates.setCurrentItem(item, QItemSelectionModel::Select);
            }
        }
    }
};

TEST(TemplateTargets, EveryKindOfTemplateNode)
{
    struct Case {
        const char* path;
        qint32 type;
        const char* name;
    };
    for (const Case c : {Case{"Zephlink\\Program\\Template", 0, "global"},
                         Case{"Zephlink\\Interfaces\\GUI Client\\Template", 10, "gui"},
                         Case{"Zephlink\\Interfaces\\RovErid\\Template", 10, "roverid"},
                         Case{"Zephlink\\Interfaces\\Other\\Template", 10, ""},
                         Case{"Zephlink\\Connectors\\Connector16\\Template", 20, "16"},
                         Case{"Zephlink\\Connectors\\Connector3\\Template", 20, "3"},
                         Case{"Zephlink\\Carriers\\My Pager\\Template", 30, "My Pager"},
                         Case{"Zephlink\\Recipients\\bob\\Template", 40, "bob"},
                         Case{"Zephlink\\Elsewhere\\x\\Template", 0, ""}}) {
        const TemplateTarget t = TemplateTargetOf(QLatin1String(c.path));
        EXPECT_EQ(t.type, c.type) << c.path;
        EXPECT_EQ(t.name, QLatin1String(c.name)) << c.path;
    }
    EXPECT_EQ(TemplateTargetOf(QStringLiteral("Zephlink\\Program\\Template")).branch, QStringLiteral("Zephlink"));
}

TEST_P(Templates, ApplyChecksThenStoresTheWritersForm)
{
    start();
    frmTemplate* page = open<frmTemplate>(QStringLiteral("Carriers\\c1\\Template"));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->txtSettings.toPlainText().isEmpty());
    EXPECT_FALSE(page->btnApply.isEnabled());

    // Two bad lines: two boxes, nothing stored, the text kept.
    page->txtSettings.setFocus();
    typeKeys(QStringLiteral("a = b = c"));
    EXPECT_TRUE(page->btnApply.isEnabled());
    page->txtSettings.setPlainText(QStringLiteral("a = b = c\nnokey = 1\n\nsubjectdefault = Alarm"));
    prompt->answer(AppTitle, ZlAnswer::OK).answer(AppTitle, ZlAnswer::OK);
    QTest::mouseClick(&page->btnApply, Qt::LeftButton);
    ASSERT_EQ(prompt->boxes.size(), 2);
    EXPECT_EQ(prompt->boxes[0].text, QStringLiteral("Unknown setting: a = b = c"));
    EXPECT_EQ(prompt->boxes[1].text, QStringLiteral("Unknown setting: nokey = 1"));
    EXPECT_TRUE(rows(30).isEmpty());
    EXPECT_TRUE(page->btnApply.isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), &page->txtSettings);

    page->txtSettings.setPlainText(QStringLiteral("\n  subjectdefault = Alarm  \n\n"));
    page->txtSubject.setPlainText(QStringLiteral(" Page %Message% "));
    QTest::mouseClick(&page->btnApply, Qt::LeftButton);
    EXPECT_EQ(rows(30), QStringList{"c1=SubjectDefault = Alarm\r\n| Page %Message% "});
    EXPECT_EQ(page->txtSettings.toPlainText(), QStringLiteral("SubjectDefault = Alarm\n"));
    EXPECT_FALSE(page->btnApply.isEnabled());
    EXPECT_EQ(auditRows().last(), QStringLiteral("Template:Carriers-c1|Added/Updated|"));
    for (const QString& row : auditRows())
        EXPECT_FALSE(row.contains(QStringLiteral("Alarm")));
    screenshot(MainWindow(), QStringLiteral("frmTemplate"));

    // Leaving with edits drops them silently; back again shows the row.
    page->txtBody.setPlainText(QStringLiteral("dropped"));
    page = open<frmTemplate>(QStringLiteral("Carriers\\c2\\Template"));
    page = open<frmTemplate>(QStringLiteral("Carriers\\c1\\Template"), true);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->txtBody.toPlainText().isEmpty());
    EXPECT_EQ(page->txtSubject.toPlainText(), QStringLiteral(" Page %Message% "));
    EXPECT_EQ(prompt->boxes.size(), 2);

    // The connector and program nodes edit their own rows.
    page = open<frmTemplate>(QStringLiteral("Connectors\\Connector16\\Template"));
    ASSERT_NE(page, nullptr);
    page->txtBody.setFocus();
    typeKeys(QStringLiteral("x"));
    QTest::mouseClick(&page->btnApply, Qt::LeftButton);
    EXPECT_EQ(rows(20), QStringList{"16=|"});
    EXPECT_EQ(auditRows().last(), QStringLiteral("Template:Connectors-Connector16|Added/Updated|"));
}

TEST_P(Templates, CopyToAndFrom)
{
    start();
    storeTemplate(30, QStringLiteral("c1"), QStringLiteral("SubjectDefault = Alarm\r\n"), QStringLiteral("s1"));
    storeTemplate(30, QStringLiteral("c4"), QStringLiteral("old"));
    copy(QStringLiteral("Carriers\\c1\\Template"), false, [](frmCopyTemplate& d) {
        QStringList listed;
        for (int i = 0; i < d.lstTemplates.count(); ++i)
            listed << d.lstTemplates.item(i)->text();
        EXPECT_EQ(listed, QStringList({"c2", "c3", "c4"}));
        choose(d, {"c2", "c3"});
    });
    EXPECT_EQ(rows(30), QStringList({"c1=SubjectDefault = Alarm\r\n|s1", "c2=SubjectDefault = Alarm\r\n|s1",
                                     "c3=SubjectDefault = Alarm\r\n|s1", "c4=old|"}));
    EXPECT_EQ(auditRows().last(), QStringLiteral("Template:Carriers-c3|Added/Updated|"));

    // From a carrier without a template: the current one is left without.
    copy(QStringLiteral("Carriers\\c4\\Template"), true, [](frmCopyTemplate& d) { choose(d, {"c1", "c2"}); });
    // c2, the current entry, is the source however many are selected.
    EXPECT_EQ(rows(30).size(), 4);
    EXPECT_EQ(rows(30).last(), QStringLiteral("c4=SubjectDefault = Alarm\r\n|s1"));
    auto* editor = qobject_cast<frmTemplate*>(form->CurrentPanel());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->txtSubject.toPlainText(), QStringLiteral("s1"));
    rawExec(QStringLiteral("DELETE FROM \"templates\" WHERE \"name\" = 'c3'"));
    copy(QStringLiteral("Carriers\\c4\\Template"), true, [](frmCopyTemplate& d) { choose(d, {"c3"}); });
    EXPECT_EQ(rows(30).size(), 2);
    EXPECT_EQ(auditRows().last(), QStringLiteral("Template:Carriers-c4|Added/Updated|"));

    // No current entry: nothing changes, no audit row.
    const qsizetype audits = auditRows().size();
    copy(QStringLiteral("Carriers\\c1\\Template"), false, [](frmCopyTemplate&) {});
    EXPECT_EQ(auditRows().size(), audits);
    EXPECT_EQ(rows(30).size(), 2);
}

TEST_P(Templates, CopyToManyRecipientsInBatches)
{
    QStringList names;
    for (int i = 0; i < 250; ++i) {
        names << QStringLiteral("r%1").arg(i, 3, 10, QLatin1Char('0'));
        user(names.last(), 'r');
    }
    start();
    storeTemplate(40, QStringLiteral("someone"), QStringLiteral("SubjectDefault = Hi\r\n"));
    storeTemplate(40, QStringLiteral("r007"), QStringLiteral("old"));
    copy(QStringLiteral("Recipients\\someone\\Template"), false, [&](frmCopyTemplate& d) {
        ASSERT_EQ(d.lstTemplates.count(), 250);
        d.lstTemplates.selectAll();
        d.lstTemplates.setCurrentRow(249, QItemSelectionModel::Select);
    });
    const QStringList stored = rows(40);
    EXPECT_EQ(stored.size(), 251);
    EXPECT_EQ(stored.filter(QStringLiteral("=SubjectDefault = Hi\r\n|")).size(), 251);
    EXPECT_EQ(auditRows().last(), QStringLiteral("Template:Recipients-r249|Added/Updated|"));
}

TEST_P(Templates, DatabaseFailuresGoToTheErrorHandler)
{
    start();
    frmTemplate* page = open<frmTemplate>(QStringLiteral("Carriers\\c1\\Template"));
    ASSERT_NE(page, nullptr);
    ThrowingReporter reporter;
    SetErrorReporter(&reporter);
    ctx().DB_Retries = 0;  // the layer's own repeats are not what is tested
    rawExec(QStringLiteral("DROP TABLE \"templates\""));
    const auto procedure = [](const std::function<void()>& step) {
        try {
            step();
        } catch (const Reported& r) {
            return r.procedure;
        }
        return QString();
    };
    EXPECT_EQ(procedure([&] { page->Load(); }), QStringLiteral("Procedure: frmTemplate load"));
    EXPECT_EQ(procedure([&] { page->btnApply_Click(); }), QStringLiteral("Procedure: frmTemplate apply"));
    frmCopyTemplate dialog(MainWindow());
    dialog.CopyFrom = true;
    dialog.Load();
    choose(dialog, {"c2"});
    EXPECT_EQ(procedure([&] { dialog.btnCopy_Click(); }), QStringLiteral("Procedure: frmCopyTemplate copy"));
    QApplication::restoreOverrideCursor();  // the copy's hourglass, left by the throw
    SetErrorReporter(nullptr);
}

ZL_DB_ENGINES(Templates);

}  // namespace
