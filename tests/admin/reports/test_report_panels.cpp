// Every report of the tree's Reports branch, opened by the keyboard: the
// dialog of its code with the scope control of the code shown and the
// others hidden, the pending layouts without period and result options,
// one screenshot per layout; and Enter on the dialog's Print runs it.
#include "admin/reports/ReportFixture.h"

#include "admin/reports/frmSentMsgReport.h"
#include "admin/reports/frmStatisticsReport.h"
#include "admin/shell/mdlZLAdmin.h"

namespace {

class ReportPanels : public ReportFixture {};

TEST_P(ReportPanels, EveryCodeOpensItsLayoutByKeyboard)
{
    carrier(QStringLiteral("alpha"), QStringLiteral("tap"));
    user(QStringLiteral("ann"), 'r');
    start();
    struct Leaf {
        const char* path;
        const char* panel;
        int code;
        const char* scope;  // list, dialers, interfaces, text, none
    };
    const Leaf leaves[] = {
        {"Carrier List", "frmRecipientList", 61, "list"},        {"Recipient List", "frmRecipientList", 41, "list"},
        {"Group List", "frmGroupList", 81, "list"},              {"Display Group List", "frmGroupList", 91, "list"},
        {"Sent Messages\\Carrier", "frmSentMsgReport", 1, "list"}, {"Sent Messages\\Connector", "frmSentMsgReport", 2, "dialers"},
        {"Sent Messages\\Interface", "frmSentMsgReport", 3, "interfaces"},
        {"Sent Messages\\Recipient", "frmSentMsgReport", 4, "list"}, {"Sent Messages\\Sender", "frmSentMsgReport", 5, "text"},
        {"Sent Messages\\List", "frmSentMsgReport", 6, "none"},   {"Sent Messages\\Station", "frmSentMsgReport", 7, "text"},
        {"Pending Messages\\Carrier", "frmSentMsgReport", 11, "list"},
        {"Pending Messages\\Interface", "frmSentMsgReport", 13, "interfaces"},
        {"Pending Messages\\Recipient", "frmSentMsgReport", 14, "list"},
        {"Pending Messages\\Sender", "frmSentMsgReport", 15, "text"},
        {"Pending Messages\\List", "frmSentMsgReport", 16, "none"},
        {"Pending Messages\\Station", "frmSentMsgReport", 17, "text"},
        {"Statistics\\Carrier", "frmStatisticsReport", 21, "list"},
        {"Statistics\\Connector", "frmStatisticsReport", 22, "dialers"},
        {"Statistics\\Interface", "frmStatisticsReport", 23, "interfaces"},
        {"Statistics\\Recipient", "frmStatisticsReport", 24, "list"},
        {"Statistics\\Sender", "frmStatisticsReport", 25, "text"},
        {"Statistics\\Station", "frmStatisticsReport", 26, "text"},
    };
    for (const Leaf& leaf : leaves) {
        auto* d = open<zladmin::ReportDialog>(QStringLiteral("Reports\\") + QLatin1String(leaf.path), true);
        ASSERT_NE(d, nullptr) << leaf.path;
        EXPECT_EQ(d->objectName(), QLatin1String(leaf.panel)) << leaf.path;
        EXPECT_EQ(mdlZLAdmin::ReportCode, leaf.code);
        const QString scope = QLatin1String(leaf.scope);
        EXPECT_EQ(d->lstRecipients.isVisible(), scope == QLatin1String("list")) << leaf.path;
        EXPECT_EQ(d->lstRecipients.IsSelected(0), scope == QLatin1String("list")) << leaf.path;
        if (auto* m = qobject_cast<zladmin::frmSentMsgReport*>(d)) {
            EXPECT_EQ(m->chkDialer[0].isVisible(), scope == QLatin1String("dialers")) << leaf.path;
            EXPECT_EQ(m->chkInterface[6].isVisible(), scope == QLatin1String("interfaces")) << leaf.path;
            EXPECT_EQ(m->txtSender.isVisible(), scope == QLatin1String("text")) << leaf.path;
            const bool pending = leaf.code > 10 && leaf.code < 20;
            EXPECT_EQ(m->fStartDate.isVisible(), !pending) << leaf.path;
            EXPECT_EQ(m->chkRepeating.isVisible(), pending) << leaf.path;
            EXPECT_EQ(m->Frame2.isVisible(), !pending) << leaf.path;
            // Every control stays inside the panel.
            for (QWidget* w : d->findChildren<QWidget*>()) {
                if (w->isVisible() && w->parentWidget() == d) {
                    EXPECT_LE(w->geometry().bottom(), d->height()) << leaf.path << " " << w->objectName().toStdString();
                }
            }
        }
        screenshot(d, QStringLiteral("%1_%2").arg(QLatin1String(leaf.panel)).arg(leaf.code));
    }
    // Enter presses Print: a file report of the last dialog, by keyboard.
    auto* d = open<zladmin::ReportDialog>(QStringLiteral("Reports\\Statistics\\Station"), true);
    ASSERT_NE(d, nullptr);
    d->optSave.click();
    d->txtSaveTo.setText(path(QStringLiteral("keys.txt")));
    prompt->answer(QStringLiteral("File Saved"), ZlAnswer::OK);
    d->txtSaveTo.setFocus();
    pressKey(Qt::Key_Return);
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("keys.txt"))));
    EXPECT_TRUE(prompt->drained());
}

ZL_DB_ENGINES(ReportPanels);

}  // namespace
