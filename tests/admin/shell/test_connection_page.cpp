// The connection page on both engines: what Apply leaves in the two folders
// (trimmed text, one CR LF, 0440 in the database folder, nothing readable by
// others on the way), deletion by an empty box, and a failed write that is
// named instead of reported as done.
#include "AdminFixture.h"

#include "admin/shell/frmConnString.h"
#include "admin/shell/treeform.h"

#include <QDir>
#include <QTest>

#include <functional>

#include <unistd.h>
#include <sys/stat.h>

namespace {

using namespace mdlZLAdmin;
using zladmin::frmConnString;

class ConnectionPage : public AdminPageFixture {
protected:
    void SetUp() override
    {
        AdminPageFixture::SetUp();
        if (HasFatalFailure())
            return;
        page = qobject_cast<frmConnString*>(zladmin::MainWindow()->tree()->ShowPanel(QStringLiteral("frmConnString")));
        ASSERT_NE(page, nullptr);
    }
    int apply()
    {
        try {
            QTest::mouseClick(&page->btnApply, Qt::LeftButton);
        } catch (const Ended& e) {
            return e.code;
        }
        return -1;
    }
    static int modeOf(const QString& file)
    {
        struct stat st {};
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    }
    frmConnString* page = nullptr;
};

TEST_P(ConnectionPage, ApplyWritesTrimmedTextsPrivatelyAndEndsForARestart)
{
    const QString dbFile = dbDir() + frmConnString::FileName();
    const QString archiveFile = path(QStringLiteral("Archive/")) + frmConnString::FileName();
    EXPECT_EQ(page->txtDatabase.toPlainText().isEmpty(), !pg());
    EXPECT_FALSE(page->btnApply.isEnabled());
    screenshot(zladmin::MainWindow(), QStringLiteral("frmConnString"));
    const QByteArray before = pg() ? readFile(dbFile) : QByteArray();

    page->txtArchive.setPlainText(QStringLiteral("  \r\n\thost=db.example\r\ndbname=zl_archive  \r\n\r\n"));
    EXPECT_TRUE(page->btnApply.isEnabled());
    prompt->answer(QStringLiteral("Restart Required"), ZlAnswer::OK);
    EXPECT_EQ(apply(), 0);
    EXPECT_EQ(readFile(archiveFile), QByteArray("host=db.example\r\ndbname=zl_archive\r\n"));
    EXPECT_EQ(modeOf(archiveFile) & 0007, 0);
    if (pg()) {
        // Rewritten as it was (trimmed, one CR LF) and read-only now.
        EXPECT_EQ(readFile(dbFile), before.trimmed() + "\r\n");
        EXPECT_EQ(modeOf(dbFile), 0440);
    } else {
        EXPECT_FALSE(QFileInfo::exists(dbFile));  // an empty box makes no file
    }
}

TEST_P(ConnectionPage, AnEmptyBoxDeletesAReadOnlyFileAndAFailedWriteKeepsThePage)
{
    const QString archiveFile = path(QStringLiteral("Archive/")) + frmConnString::FileName();
    writeFile(archiveFile, "host=old\r\n");
    ::chmod(QFile::encodeName(archiveFile).constData(), 0440);
    page->Load();
    EXPECT_EQ(page->txtArchive.toPlainText(), QStringLiteral("host=old\n"));  // the box shows lines, not CR LF
    page->txtArchive.clear();

    // The archive folder is gone: the write fails, the page says where and
    // why, naming the folder, not the file it would have held.
    ctx().Archive_Dir = path(QStringLiteral("NoSuchFolder/"));
    page->txtArchive.setPlainText(QStringLiteral("host=new"));
    prompt->answer(QStringLiteral("Save Failed"), ZlAnswer::OK);
    EXPECT_EQ(apply(), -1);
    ASSERT_EQ(prompt->boxes.size(), 1);
    EXPECT_TRUE(prompt->boxes[0].text.contains(QStringLiteral("Folder is missing - not used: ") +
                                               path(QStringLiteral("NoSuchFolder/"))))
        << prompt->boxes[0].text.toStdString();
    EXPECT_FALSE(prompt->boxes[0].text.contains(frmConnString::FileName())) << prompt->boxes[0].text.toStdString();
    EXPECT_TRUE(zladmin::MainWindow()->isVisible());

    ctx().Archive_Dir = path(QStringLiteral("Archive/"));
    page->txtArchive.setPlainText(QStringLiteral(" \r\n "));
    prompt->answer(QStringLiteral("Restart Required"), ZlAnswer::OK);
    EXPECT_EQ(apply(), 0);
    EXPECT_FALSE(QFileInfo::exists(archiveFile));
}

// A connection text every program of the family believes is shown only when
// it is the family's own: one another account could have written is shown as
// none, with its line in the log, and Apply puts a file of ours in its place,
// never writing through a link there.
TEST_P(ConnectionPage, APlantedTextIsShownAsNoneAndApplyReplacesIt)
{
    const QString archive = path(QStringLiteral("Archive/"));
    const QString file = archive + frmConnString::FileName();
    const QString target = path(QStringLiteral("elsewhere.txt"));
    const QString second = path(QStringLiteral("second-name.txt"));
    struct Planting {
        const char* what;
        std::function<void()> plant;
        const char* why;
    };
    const Planting plantings[] = {
        {"its group may write it",
         [&] {
             writeFile(file, "host=planted\r\n");
             ::chmod(QFile::encodeName(file).constData(), 0664);
         },
         "is writable by its group"},
        {"a link", [&] { ASSERT_TRUE(QFile::link(target, file)); }, "is a link"},
        {"a second name",
         [&] {
             writeFile(file, "host=planted\r\n");
             ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(second).constData()), 0);
         },
         "has more than one name"},
    };
    for (const Planting& p : plantings) {
        SCOPED_TRACE(p.what);
        QFile::remove(file);
        QFile::remove(second);
        writeFile(target, "host=planted\r\n");
        p.plant();
        page->Load();
        EXPECT_TRUE(page->txtArchive.toPlainText().isEmpty()) << page->txtArchive.toPlainText().toStdString();
        const QByteArray log = readFile(path(QStringLiteral("Logs/ZLAdmin.log")));
        EXPECT_TRUE(log.contains(QByteArray("File ") + p.why + " - passed over: " + file.toUtf8())) << log.right(600).toStdString();

        page->txtArchive.setPlainText(QStringLiteral("host=ours"));
        prompt->answer(QStringLiteral("Restart Required"), ZlAnswer::OK);
        EXPECT_EQ(apply(), 0);
        EXPECT_EQ(readFile(file), QByteArray("host=ours\r\n"));
        EXPECT_EQ(readFile(target), QByteArray("host=planted\r\n"));  // nothing written through the link
        QFileInfo written(file);
        EXPECT_FALSE(written.isSymLink());
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &st), 0);
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_EQ(st.st_mode & 0077, 0040u);
    }
}

// Every program takes the file under any spelling of its name, so the page
// reads it so, and its Apply leaves the exact name alone in the folder: the
// text written under it, or none for an empty box. A spelling made by hand
// never stays in force behind a page that says it changed the server; each
// one removed is named in the log.
TEST_P(ConnectionPage, ApplyLeavesOnlyTheExactNameWhateverSpellingStoodThere)
{
    const QString archive = path(QStringLiteral("Archive/"));
    const QString exact = archive + frmConnString::FileName();
    const QString other = archive + QStringLiteral("sqlserverconnectionstring.TXT");
    const struct {
        const char* what;
        QString typed;
        QStringList left;  // the spellings of the name in the folder after Apply
    } cases[] = {
        {"a new text", QStringLiteral("host=ours"), {frmConnString::FileName()}},
        {"an empty box", QString(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(exact);
        QFile::remove(other);
        writeFile(other, "host=handmade\r\n");
        page->Load();
        EXPECT_EQ(page->txtArchive.toPlainText(), QStringLiteral("host=handmade\n"));
        page->txtArchive.setPlainText(c.typed);
        page->btnApply.setEnabled(true);
        prompt->answer(QStringLiteral("Restart Required"), ZlAnswer::OK);
        EXPECT_EQ(apply(), 0);
        QStringList spellings;
        for (const QString& name : QDir(archive).entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (name.compare(frmConnString::FileName(), Qt::CaseInsensitive) == 0)
                spellings << name;
        EXPECT_EQ(spellings, c.left);
        if (!c.left.isEmpty()) {
            EXPECT_EQ(readFile(exact), c.typed.toUtf8() + "\r\n");
        }
        const QByteArray log = readFile(path(QStringLiteral("Logs/ZLAdmin.log")));
        EXPECT_EQ(log.count(QByteArray("Removed ") + other.toUtf8() + ": another spelling of " +
                            frmConnString::FileName().toUtf8()),
                  &c - cases + 1)
            << log.right(600).toStdString();
    }
}

// A folder that holds nothing for this account shows an empty box, as a
// folder without the file does: its own line says why, in the log and on
// the page, and the other box is filled as ever.
TEST_P(ConnectionPage, AFolderThatHoldsNothingIsNamedWhenThePageLoads)
{
    const QString loose = path(QStringLiteral("Loose/"));
    ASSERT_TRUE(QDir().mkpath(loose));
    writeFile(loose + frmConnString::FileName(), "host=planted\r\n");
    ASSERT_EQ(::chmod(QFile::encodeName(loose).constData(), 0777), 0);
    ctx().Archive_Dir = loose;
    prompt->answer(QStringLiteral("Folder Not Used"), ZlAnswer::OK);
    page->Load();
    EXPECT_TRUE(page->txtArchive.toPlainText().isEmpty());
    EXPECT_EQ(page->txtDatabase.toPlainText().isEmpty(), !pg());
    ASSERT_EQ(prompt->boxes.size(), 1);
    const QString line = prompt->boxes[0].text.section(QStringLiteral("\r\n"), 1);
    EXPECT_TRUE(line.contains(QStringLiteral(" - not used: ") + loose)) << line.toStdString();
    const QByteArray log = readFile(path(QStringLiteral("Logs/ZLAdmin.log")));
    EXPECT_TRUE(log.contains(line.toUtf8())) << log.right(600).toStdString();
    ctx().Archive_Dir = path(QStringLiteral("Archive/"));
}

TEST_P(ConnectionPage, SamplesReplaceBothBoxes)
{
    page->txtDatabase.setPlainText(QStringLiteral("anything"));
    QTest::mouseClick(&page->btnSample, Qt::LeftButton);
    EXPECT_TRUE(page->txtDatabase.toPlainText().contains(QStringLiteral("dbname=zephlink\n")));
    EXPECT_TRUE(page->txtArchive.toPlainText().contains(QStringLiteral("dbname=zephlink_archive\n")));
    EXPECT_FALSE(page->txtDatabase.toPlainText().contains(QStringLiteral("password")));
    EXPECT_TRUE(page->btnApply.isEnabled());
}

ZL_DB_ENGINES(ConnectionPage);

}  // namespace
