// The log search dialog on both engines, opened by the log page's Find
// button: Find First, Find Next with overlapping hits, the "No matches
// found" round back to the top, the control keys typed into the search box,
// and a log page closed under the dialog.
#include "admin/PanelFixture.h"

#include "admin/shell/log_form.h"
#include "admin/tools/frmFind.h"

#include <QPointer>

namespace {

using namespace mdlZLAdmin;
using zladmin::MainWindow;
using zladmin::frmFind;
using zladmin::log_form;

class LogSearch : public PanelFixture {
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        if (HasFatalFailure())
            return;
        user(QStringLiteral("someone"), 'r');
        writeFile(path(QStringLiteral("Logs/ZLSched.log")), "start\r\nxAAAAx error\r\nERROR end\r\n");
        start();
        page = open<log_form>(QStringLiteral("Scheduler\\Log"));
        ASSERT_NE(page, nullptr);
        prompt->onWindow(QStringLiteral("frmFind"), [this](QWidget& w) { dialog = static_cast<frmFind*>(&w); });
        QTest::mouseClick(&page->btnFind, Qt::LeftButton);
        ASSERT_NE(dialog, nullptr);
        dialog->txtSearchString.setFocus();
    }
    QString selected() const
    {
        const QTextCursor c = page->txtLog.textCursor();
        return QStringLiteral("%1+%2").arg(c.selectionStart()).arg(c.selectionEnd() - c.selectionStart());
    }

    log_form* page = nullptr;
    QPointer<frmFind> dialog;
};

TEST_P(LogSearch, FirstNextAndTheRoundBack)
{
    EXPECT_EQ(dialog->parentWidget(), MainWindow());
    screenshot(dialog, QStringLiteral("frmFind"));
    typeKeys(QStringLiteral("aa"));
    // Next before any First starts at the second character.
    pressKey(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(selected(), QStringLiteral("7+2"));
    pressKey(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(selected(), QStringLiteral("7+2"));
    pressKey(Qt::Key_Return);  // Find Next is now the default
    EXPECT_EQ(selected(), QStringLiteral("8+2"));
    QTest::mouseClick(&dialog->btnFindNext, Qt::LeftButton);
    EXPECT_EQ(selected(), QStringLiteral("9+2"));
    prompt->answer(QStringLiteral("Find"), ZlAnswer::OK);
    pressKey(Qt::Key_Return);
    ASSERT_EQ(prompt->boxes.size(), 1);
    EXPECT_EQ(prompt->boxes[0].text, QStringLiteral("No matches found"));
    EXPECT_EQ(selected(), QStringLiteral("10+0"));
    pressKey(Qt::Key_Return);  // from the top again
    EXPECT_EQ(selected(), QStringLiteral("7+2"));

    // Editing makes Find First the default; case does not count.
    dialog->txtSearchString.setFocus();
    typeKeys(QStringLiteral("x e"));
    EXPECT_EQ(dialog->txtSearchString.text(), QStringLiteral("aax e"));
    retype(dialog->txtSearchString, QStringLiteral("Error"));
    pressKey(Qt::Key_Return);
    EXPECT_EQ(selected(), QStringLiteral("13+5"));
    pressKey(Qt::Key_Return);
    EXPECT_EQ(selected(), QStringLiteral("19+5"));

    pressKey(Qt::Key_C, Qt::ControlModifier);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());
}

TEST_P(LogSearch, APageClosedUnderTheDialog)
{
    typeKeys(QStringLiteral("end"));
    open<ZlForm>(QStringLiteral("Program\\Tools\\DNS Lookup"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(dialog.isNull());
    QTest::mouseClick(&dialog->btnFindFirst, Qt::LeftButton);  // nothing to search, no box
    EXPECT_TRUE(prompt->boxes.isEmpty());
    dialog->close();
}

ZL_DB_ENGINES(LogSearch);

}  // namespace
