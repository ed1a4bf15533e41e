// The activity log viewer on both engines: which file each node shows (found
// whatever its letter case), the bound on a large log, Purge, Open, the
// clipboard, and Find handing the find dialog the main window.
#include "AdminFixture.h"

#include "admin/shell/log_form.h"
#include "admin/shell/treeform.h"
#include "admin/tree/TreeRegistry.h"

#include <QTest>

namespace {

using namespace mdlZLAdmin;
using zladmin::log_form;

class LogViewer : public AdminPageFixture {
protected:
    log_form* open(const QString& node)
    {
        CurrentNodeText = node;
        return qobject_cast<log_form*>(zladmin::MainWindow()->tree()->ShowPanel(QStringLiteral("log_form")));
    }
};

TEST_P(LogViewer, EachNodeShowsItsFile)
{
    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral("Connector7"), QStringLiteral("ZLConnector7.log")},
        {QStringLiteral("Connector12"), QStringLiteral("ZLConnector12.log")},
        {QStringLiteral("QCN Client"), QStringLiteral("ZLGUI.log")},
        {QStringLiteral("GUI Client"), QStringLiteral("ZLGUI.log")},
        {QStringLiteral("POP Server"), QStringLiteral("POPOut.log")},
        {QStringLiteral("POP Client"), QStringLiteral("POPIn.log")},
        {QStringLiteral("SMTP Incoming"), QStringLiteral("SMTPIn.log")},
        {QStringLiteral("Scheduler"), QStringLiteral("ZLSched.log")},
        {QStringLiteral("RizEdavi"), QStringLiteral("ZLGAscii.log")},
        {QStringLiteral("DazAzuzaz"), QStringLiteral("ZLGSerial.log")},
        {QStringLiteral("Admin"), QStringLiteral("ZLAdmin.log")},
        {QStringLiteral("Administrator"), QString()},
        {QStringLiteral("global"), QString()},  // letter case counts
    };
    for (const auto& [node, file] : cases)
        EXPECT_EQ(log_form::LogFileNameFor(node), file) << node.toStdString();

    // The mail server's file in another letter case is found all the same.
    writeFile(path(QStringLiteral("Logs/SMTPin.log")), "12:00 received\r\n\xe9t\xe9\r\n");
    log_form* page = open(QStringLiteral("SMTP Incoming"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->txtLog.toPlainText(), QStringLiteral("12:00 received\n\u00e9t\u00e9\n"));
    screenshot(zladmin::MainWindow(), QStringLiteral("log_form"));
    QTest::mouseClick(&page->btnOpen, Qt::LeftButton);
    EXPECT_EQ(prompt->opened, QStringList{path(QStringLiteral("Logs/SMTPin.log"))});
    QTest::mouseClick(&page->Command3, Qt::LeftButton);
    EXPECT_EQ(prompt->clipboard, QStringLiteral("12:00 received\n\u00e9t\u00e9\n"));

    // Find: the find dialog, owned by the main window.
    QWidget* owner = nullptr;
    prompt->onWindow(QStringLiteral("frmFind"), [&](QWidget& w) {
        owner = w.parentWidget();
        w.close();
    });
    QTest::mouseClick(&page->btnFind, Qt::LeftButton);
    EXPECT_EQ(owner, zladmin::MainWindow());

    EXPECT_TRUE(page->txtLog.placeholderText().isEmpty());
    page = open(QStringLiteral("Scheduler"));  // no such file yet
    EXPECT_TRUE(page->txtLog.toPlainText().isEmpty());
    EXPECT_EQ(page->txtLog.placeholderText(),
              QStringLiteral("No log yet: %1 has not been written.").arg(path(QStringLiteral("Logs/ZLSched.log"))));
    EXPECT_TRUE(prompt->boxes.isEmpty());
    screenshot(zladmin::MainWindow(), QStringLiteral("log_form_no_log_yet"));
    // Once written, Refresh shows the log in place of the note.
    writeFile(path(QStringLiteral("Logs/ZLSched.log")), "12:01 started\r\n");
    QTest::mouseClick(&page->btnRefresh, Qt::LeftButton);
    EXPECT_EQ(page->txtLog.toPlainText(), QStringLiteral("12:01 started\n"));
    EXPECT_TRUE(page->txtLog.placeholderText().isEmpty());
}

TEST_P(LogViewer, ALargeLogShowsItsEndAndPurgeAsksFirst)
{
    const QString file = path(QStringLiteral("Logs/ZLSched.log"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray line(99, 'x');
        for (qint64 written = 0; written <= log_form::kMostBytes + 1000; written += 100)
            f.write(line + "\n");
        f.write("the last line\n");
    }
    log_form* page = open(QStringLiteral("Scheduler"));
    ASSERT_NE(page, nullptr);
    const QString text = page->txtLog.toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("(The log holds "))) << text.left(80).toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("the last line\n")));
    EXPECT_LE(text.size(), log_form::kMostBytes + 200);

    prompt->answer(QStringLiteral("Purge Confirmation"), ZlAnswer::No);
    QTest::mouseClick(&page->Command4, Qt::LeftButton);
    EXPECT_EQ(prompt->boxes.last().defaultButton, ZlAnswer::No);
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_FALSE(page->txtLog.toPlainText().isEmpty());
    prompt->answer(QStringLiteral("Purge Confirmation"), ZlAnswer::Yes);
    QTest::mouseClick(&page->Command4, Qt::LeftButton);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(page->txtLog.toPlainText().isEmpty());
    EXPECT_TRUE(page->txtLog.placeholderText().startsWith(QStringLiteral("No log yet: ")));

    // A node that names no log: Purge deletes nothing, not the folder.
    page = open(QStringLiteral("Nothing"));
    prompt->answer(QStringLiteral("Purge Confirmation"), ZlAnswer::Yes);
    QTest::mouseClick(&page->Command4, Qt::LeftButton);
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("Logs"))).isDir());
}

// A log is read as the log folder's rule opens one: a link at a log's name
// (to a file someone else chose) is not shown as the log, and Purge removes
// the link, never its target.
TEST_P(LogViewer, ALinkAtALogsNameIsNotShown)
{
    const QString target = path(QStringLiteral("elsewhere.txt"));
    writeFile(target, "not a log\r\n");
    const QString log = path(QStringLiteral("Logs/ZLSched.log"));
    ASSERT_TRUE(QFile::link(target, log));
    log_form* page = open(QStringLiteral("Scheduler"));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->txtLog.toPlainText().isEmpty()) << page->txtLog.toPlainText().toStdString();
    prompt->answer(QStringLiteral("Purge Confirmation"), ZlAnswer::Yes);
    QTest::mouseClick(&page->Command4, Qt::LeftButton);
    EXPECT_FALSE(QFileInfo(log).isSymLink());
    EXPECT_EQ(readFile(target), QByteArray("not a log\r\n"));
}

ZL_DB_ENGINES(LogViewer);

}  // namespace
