// The ASCII interface's settings page and watched-file dialogs, the ad-hoc
// map and the dial-up page on both engines, opened through the tree: folder
// questions and the one "/" (also at Enter and at the 250-character cut),
// the poll clamp, the sender programs copied with their executable bit, the
// watched-file list edited and replaced whole, the ad-hoc ranges with the
// recipients each interface offers, the dial-up password scrambled, and the
// interface's folders (the polled folder among them) made for the owner
// alone to write whatever the umask.
#include "admin/PanelFixture.h"

#include "admin/interfaces/edit_rizedavi.h"
#include "admin/interfaces/frmAHM.h"
#include "admin/interfaces/frmAddAHM.h"
#include "admin/interfaces/frmAddAscii.h"
#include "admin/interfaces/frmAdvAscii.h"
#include "admin/interfaces/frmDUN.h"
#include "shared/files/OwnFolder.h"
#include "shared/text/mdlZLCommonScramble.h"
#include "support/CursorChanges.h"
#include "support/FixtureModes.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QSqlRecord>

#include <sys/stat.h>

namespace {

using namespace mdlZLAdmin;
using zladmin::edit_rizedavi;
using zladmin::frmAddAHM;
using zladmin::frmAddAscii;
using zladmin::frmAdvAscii;
using zladmin::frmAHM;
using zladmin::frmDUN;
using zladmin::MainWindow;

// Works the interface pages as an operator would, by typing, tabbing and clicking, and then
// compares the database rows, the audit rows and the folders on disk with what the page should
// have left. Pages are reached by their tree path, and reopen gives a page filled from the stored
// values again. Dialogs and message boxes are answered by handlers queued on prompt before the
// click or the page change that raises them, nested ones from inside the outer handler. Leaving a
// changed page may itself raise a question, so an answer queued in one step can belong to the next
// page change.
const QString AsciiSettings = QStringLiteral("Interfaces\\RizEdavi\\Settings");
// Opening this node brings up the frmAdvAscii dialog, so its handler has to be queued before the
// open call.
const QString Files = QStringLiteral("Interfaces\\RizEdavi\\Settings\\Advanced Polling\\Files");

class AsciiPages : public PanelFixture {
protected:
    // The rows are stored before start(). One plain recipient, one group and two ad-hoc recipients
    // are enough to tell apart what each list offers: roam-mail has the mail service and roam-tap
    // the tap service.
    void SetUp() override
    {
        PanelFixture::SetUp();
        if (HasFatalFailure())
            return;
        user(QStringLiteral("alice"), 'r');
        user(QStringLiteral("team"), 'g');
        user(QStringLiteral("roam-mail"), 'r');
        user(QStringLiteral("roam-tap"), 'r');
        rawExec(QStringLiteral(
            "UPDATE \"users\" SET \"ad_hoc\" = TRUE, \"mail_service\" = TRUE WHERE \"user\" = 'roam-mail'"));
        rawExec(QStringLiteral(
            "UPDATE \"users\" SET \"ad_hoc\" = TRUE, \"tap_service\" = TRUE WHERE \"user\" = 'roam-tap'"));
        start();
    }
    void TearDown() override
    {
        // DialUpPeersFolder is a global that the dial-up test points into its own folder. Setting
        // it back here also covers a test that ended early on a failed ASSERT.
        DialUpPeersFolder = QStringLiteral("/etc/ppp/peers/");
        PanelFixture::TearDown();
    }
};

TEST_P(AsciiPages, PolledFolderGetsItsSlashItsQuestionAndItsSubfolders)
{
    // Each typed folder as the page leaves it, and what it asks.
    struct Case {
        QString typed;
        const char* question;  // "" none
        ZlAnswer answer;
        // Whether the folder is there once the question is answered. The Enabled box can be ticked
        // just in that case.
        bool exists;
    };
    // The first case's folder exists and raises no question. Yes makes both missing levels of
    // new/deep, and No makes nothing, yet the typed text stays and still gets its slash.
    const QString base = path(QStringLiteral("poll"));
    FixtureModes::Folder(base + QStringLiteral("/there"));
    const Case cases[] = {
        {base + QStringLiteral("/there"), "", ZlAnswer::OK, true},
        {base + QStringLiteral("/new/deep"), "Invalid Directory", ZlAnswer::Yes, true},
        {base + QStringLiteral("/refused"), "Invalid Directory", ZlAnswer::No, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        edit_rizedavi* page = reopen<edit_rizedavi>(AsciiSettings);
        ASSERT_NE(page, nullptr);
        // An empty question means no box is expected, so no answer is queued that would be left
        // over.
        if (*c.question)
            prompt->answer(QLatin1String(c.question), c.answer);
        retype(page->frizedavi_path, c.typed);
        pressKey(Qt::Key_Tab);
        EXPECT_EQ(page->frizedavi_path.text(), c.typed + QLatin1Char('/'));
        EXPECT_EQ(QFileInfo(c.typed).isDir(), c.exists);
        page->frizedavi_check.click();
        EXPECT_EQ(page->frizedavi_check.isChecked(), c.exists);
        // Meant for the next page change, either the reopen of the following case or the open
        // after the loop. No keeps these trial paths out of the settings.
        prompt->answer(QStringLiteral("Changes Not Saved"), ZlAnswer::No);
    }
    open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));

    // Enter while the box has the focus: stored with its "/" all the same;
    // the interval clamped; the senders copied as the family's programs;
    // the three folders made; the question asked once.
    FixtureModes::Folder(dbDir());
    for (const char* sender : {"beepsend", "beepsend32"}) {
        QFile f(dbDir() + QLatin1String(sender));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        // The source can be read and run by everyone, unlike the mode expected of the copy below,
        // so the check there shows that the copy gets a mode of its own and does not inherit this
        // one.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                         QFile::ReadOther | QFile::ExeOther);
    }
    edit_rizedavi* page = reopen<edit_rizedavi>(AsciiSettings);
    ASSERT_NE(page, nullptr);
    // The interval is held between 1 and 60: 0 becomes 1 when the box is left, and the 75 typed
    // next is stored as 60.
    retype(page->frizedavi_poll, QStringLiteral("0"));
    pressKey(Qt::Key_Tab);
    EXPECT_EQ(page->frizedavi_poll.text(), QStringLiteral("1"));
    retype(page->frizedavi_poll, QStringLiteral("75"));
    retype(page->frizedavi_path, base + QStringLiteral("/there"));
    page->frizedavi_check.click();
    // Back to the path box, so that Enter applies from it while it still has the focus. The slash
    // must then come from the Apply and not from leaving the box.
    page->frizedavi_path.setFocus();
    prompt->answer(QStringLiteral("Enable For Everyone"), ZlAnswer::Yes);
    pressKey(Qt::Key_Return);
    const QString stored = base + QStringLiteral("/there/");
    EXPECT_EQ(
        rows(QStringLiteral("SELECT \"rizedavi_path\", \"rizedavi_enabled\", \"rizedavi_poll\" FROM \"settings\"")),
        QStringList{stored + QStringLiteral("|1|60")});
    for (const char* sub : {"bad", "good", "process"})
        EXPECT_TRUE(QFileInfo(stored + QLatin1String(sub)).isDir()) << sub;
    // The sender is the family's own program: its account's and group's, as
    // the first run's copy is, whatever the source allowed.
    EXPECT_EQ(QFile::permissions(stored + QStringLiteral("beepsend32")),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser |
                  QFile::ExeUser | QFile::ReadGroup | QFile::ExeGroup);
    // Yes switches the service on for all four seeded rows, the group team included.
    EXPECT_EQ(rows(QStringLiteral("SELECT \"ascii_service\" FROM \"users\" ORDER BY \"user\"")),
              (QStringList{"1", "1", "1", "1"}));
    EXPECT_EQ(auditRows().last(), QStringLiteral("RizEdavi/Settings|Modified|"));
    screenshot(MainWindow(), QStringLiteral("edit_rizedavi"));

    // Disabled: the run flag cleared, the question once.
    rawExec(QStringLiteral("UPDATE \"control\" SET \"rizedavi_run\" = TRUE"));
    page = reopen<edit_rizedavi>(AsciiSettings);
    page->frizedavi_check.click();
    // The No does not hold up the Apply: the run flag and the enabled setting are both cleared.
    prompt->answer(QStringLiteral("Disable For Everyone"), ZlAnswer::No);
    QTest::mouseClick(&page->apply, Qt::LeftButton);
    EXPECT_EQ(rows(QStringLiteral("SELECT \"rizedavi_run\" FROM \"control\"")), QStringList{"0"});
    EXPECT_EQ(rows(QStringLiteral("SELECT \"rizedavi_enabled\" FROM \"settings\"")), QStringList{"0"});

    // 250 characters: the column keeps its limit with the "/" inside it.
    for (const int length : {249, 250, 300}) {
        SCOPED_TRACE(length);
        QString longPath = base + QLatin1Char('/');
        while (longPath.size() < length)
            longPath += QLatin1Char('d');
        // The folder stored by the step before is missing: a warning at showing.
        if (length != 249)
            prompt->answer(QStringLiteral("Warning"), ZlAnswer::OK);
        page = reopen<edit_rizedavi>(AsciiSettings);
        // No leaves the folder unmade, yet the path is stored all the same. That is why the next
        // round meets a missing folder as its page shows; the first round still finds the existing
        // folder stored earlier.
        prompt->answer(QStringLiteral("Invalid Directory"), ZlAnswer::No);
        retype(page->frizedavi_path, longPath);
        pressKey(Qt::Key_Tab);
        QTest::mouseClick(&page->apply, Qt::LeftButton);
        const QString kept = rows(QStringLiteral("SELECT \"rizedavi_path\" FROM \"settings\"")).value(0);
        EXPECT_LE(kept.size(), 250);
        EXPECT_TRUE(kept.endsWith(QLatin1Char('/')));
        // Compared without its last character, because that slash replaces a typed letter when the
        // path was cut: of 300 typed characters at most 249 can stand before it.
        EXPECT_TRUE(longPath.startsWith(kept.chopped(1)));
    }
    // A stored folder that is gone: a warning as the page shows, Enabled clear.
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"rizedavi_enabled\" = TRUE"));
    // The warning comes while the page is being shown, so the answer must be waiting before
    // reopen. The box stays clear although the stored setting is TRUE.
    prompt->answer(QStringLiteral("Warning"), ZlAnswer::OK);
    page = reopen<edit_rizedavi>(AsciiSettings);
    EXPECT_FALSE(page->frizedavi_check.isChecked());
    EXPECT_EQ(prompt->boxes.last().text, QStringLiteral("The RizEdavi polling directory does not exist"));
    EXPECT_TRUE(prompt->drained());
}

// Started under a loose umask (002), the page still makes the three folders
// for the owner alone to write, so the interface and the connectors take
// them; a folder already there is the operator's and keeps its mode.
TEST_P(AsciiPages, SubfoldersAreTheOwnersAloneWhateverTheUmask)
{
    const QString poll = path(QStringLiteral("loose/"));
    // Just good/ exists beforehand, so one Apply shows both sides: bad/ and process/ are made and
    // good/ is found.
    FixtureModes::Folder(poll + QStringLiteral("good"));
    ASSERT_TRUE(QFile::setPermissions(poll, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadGroup | QFile::ExeGroup));
    // chmod is not subject to the umask, so the mode is exactly 0770. It differs from the 0750 of
    // the folders the page makes, which lets the test see that it was kept.
    ASSERT_EQ(::chmod(QFile::encodeName(poll + QStringLiteral("good")).constData(), 0770), 0);
    edit_rizedavi* page = reopen<edit_rizedavi>(AsciiSettings);
    ASSERT_NE(page, nullptr);
    retype(page->frizedavi_path, poll);
    page->frizedavi_check.click();
    prompt->answer(QStringLiteral("Enable For Everyone"), ZlAnswer::Yes);
    // The umask belongs to the whole process, so it is loosened just around the click. Under 002 a
    // plain mkdir with 0777 would give 0775, which the group may write. No ASSERT stands before
    // the mask is put back, as a failing one would leave it loose for the tests that follow.
    const mode_t before = ::umask(002);
    QTest::mouseClick(&page->apply, Qt::LeftButton);
    ::umask(before);
    // A missing folder gives 0 and so fails the comparison. lstat does not follow a link, and
    // 07777 keeps the permission and special bits while dropping the file type.
    const auto modeOf = [&](const char* sub) {
        struct stat st {};
        return ::lstat(QFile::encodeName(poll + QLatin1String(sub)).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    };
    EXPECT_EQ(modeOf("bad"), 0750u);
    EXPECT_EQ(modeOf("process"), 0750u);
    EXPECT_EQ(modeOf("good"), 0770u);
    // The mode alone does not show that the folders can be used, so they are also opened through
    // OwnFolder under its Owned rule.
    EXPECT_TRUE(OwnFolder(poll + QStringLiteral("process"), OwnFolder::Rule::Owned).IsOpen());
    EXPECT_TRUE(OwnFolder(poll + QStringLiteral("bad"), OwnFolder::Rule::Owned).IsOpen());
}

// The polled folder the page offers to make, under a loose umask (002):
// made for the owner alone to write as its subfolders are, so the interface
// takes process/ on a way nobody else may write and keeps its copies.
TEST_P(AsciiPages, APolledFolderItMakesIsTheOwnersAloneWhateverTheUmask)
{
    // Neither made/ nor made/poll exists, so the page has to create a parent level as well.
    const QString poll = path(QStringLiteral("made/poll"));
    edit_rizedavi* page = reopen<edit_rizedavi>(AsciiSettings);
    ASSERT_NE(page, nullptr);
    // Loosened before the path is typed, because the folder is made when Tab leaves the box and
    // not at Apply. The mask goes back before the first check that could end the test.
    const mode_t before = ::umask(002);
    prompt->answer(QStringLiteral("Invalid Directory"), ZlAnswer::Yes);
    retype(page->frizedavi_path, poll);
    pressKey(Qt::Key_Tab);
    page->frizedavi_check.click();
    prompt->answer(QStringLiteral("Enable For Everyone"), ZlAnswer::Yes);
    QTest::mouseClick(&page->apply, Qt::LeftButton);
    ::umask(before);
    EXPECT_TRUE(prompt->drained());
    // The parent is checked too: a level above that the group could write would let others replace
    // the folders below it.
    for (const QString& folder : {path(QStringLiteral("made")), poll, poll + QStringLiteral("/process")}) {
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0) << folder.toStdString();
        EXPECT_EQ(st.st_mode & 07777, 0750u) << folder.toStdString();
    }
    // Kept in a variable so that a failure can print the reason OwnFolder gives for refusing.
    const OwnFolder process(poll + QStringLiteral("/process"), OwnFolder::Rule::Owned);
    EXPECT_TRUE(process.IsOpen()) << process.RefusalLine().toStdString();
}

TEST_P(AsciiPages, WatchedFilesAreEditedInTheListAndReplacedWhole)
{
    const QString folder = path(QStringLiteral("watched"));
    FixtureModes::Folder(folder);
    // This row gives the edit below something to change, and shows that the fields the edit does
    // not touch come back as they were.
    bound(QStringLiteral("INSERT INTO \"asciitable\" (\"user\", \"frm\", \"fname\", \"file_type\", \"fpath\") VALUES "
                         "(?, ?, ?, ?, ?)"),
          {QStringLiteral("team"), QStringLiteral("old"), QStringLiteral("x.log"), 7, folder + QLatin1Char('/')});
    // Add: "*", a sender with a quote, "Adding" picked by letters, the folder
    // typed without "/".
    prompt->onWindow(QStringLiteral("frmAdvAscii"), [&](QWidget& w) {
        // The handlers are nested as the dialogs are: each one queues the next dialog's handler,
        // then clicks the button that opens it, and goes on once that dialog has closed.
        auto& d = static_cast<frmAdvAscii&>(w);
        EXPECT_EQ(d.AsciiGrid.ListCount(), 1);
        // The type shows as its bare number and is still 7 after the edit and the Apply.
        EXPECT_EQ(d.AsciiGrid.Cell(0, 3), QStringLiteral("7"));
        prompt->onWindow(QStringLiteral("frmAddAscii"), [&](QWidget& a) {
            auto& add = static_cast<frmAddAscii&>(a);
            EXPECT_EQ(add.windowTitle(), QStringLiteral("Add Polling Entry"));
            // The recipient box is disabled while its list fills. Reading it or choosing from it
            // earlier would meet the "Loading..." entry instead of the recipients.
            ASSERT_TRUE(waitFor([&] { return add.fuser.isEnabled(); }));
            QStringList offered;
            for (int i = 0; i < add.fuser.count(); ++i)
                offered << add.fuser.itemText(i);
            EXPECT_TRUE(offered.contains(QStringLiteral("*")));
            EXPECT_TRUE(offered.contains(QStringLiteral("alice")));
            EXPECT_FALSE(offered.contains(QStringLiteral("Loading...")));
            EXPECT_EQ(add.fuser.currentText(), QStringLiteral("*"));
            retype(add.ffrom, QStringLiteral("watch'er"));
            retype(add.ffname, QStringLiteral("app*.log"));
            add.lstFileType.setFocus();
            QTest::keyClick(&add.lstFileType, Qt::Key_A);
            EXPECT_EQ(add.lstFileType.currentText(), QStringLiteral("Adding"));
            retype(add.ffpath, folder);
            QTest::keyClick(&add.ffpath, Qt::Key_Tab);
            EXPECT_EQ(add.ffpath.text(), folder + QLatin1Char('/'));
            screenshot(&add, QStringLiteral("frmAddAscii"));
            QTest::mouseClick(&add.btnApply, Qt::LeftButton);
        });
        QTest::mouseClick(&d.btnAdd, Qt::LeftButton);
        // Edit the first row: the recipient becomes alice.
        d.AsciiGrid.topLevelItem(0)->setSelected(true);
        prompt->onWindow(QStringLiteral("frmAddAscii"), [&](QWidget& a) {
            auto& edit = static_cast<frmAddAscii&>(a);
            EXPECT_EQ(edit.windowTitle(), QStringLiteral("Edit Polling Entry"));
            ASSERT_TRUE(waitFor([&] { return edit.fuser.isEnabled(); }));
            EXPECT_EQ(edit.fuser.currentText(), QStringLiteral("team"));
            EXPECT_EQ(edit.ffrom.text(), QStringLiteral("old"));
            edit.fuser.setListIndex(edit.fuser.findText(QStringLiteral("alice")));
            QTest::mouseClick(&edit.btnApply, Qt::LeftButton);
        });
        QTest::mouseClick(&d.btnEdit, Qt::LeftButton);
        // Still two rows: the edit changes the selected row in place, and the added one stays
        // second.
        EXPECT_EQ(d.AsciiGrid.ListCount(), 2);
        screenshot(&d, QStringLiteral("frmAdvAscii"));
        QTest::mouseClick(&d.btnApply, Qt::LeftButton);
    });
    open<ZlForm>(Files, true);
    // The edited row has alice and keeps its other fields, and "Adding" is stored as 2. The quote
    // in the sender comes through unchanged, and both folders end in one slash.
    EXPECT_EQ(rows(QStringLiteral("SELECT \"user\", \"frm\", \"fname\", \"file_type\", \"fpath\" FROM \"asciitable\"")),
              (QStringList{QStringLiteral("alice|old|x.log|7|") + folder + QLatin1Char('/'),
                           QStringLiteral("*|watch'er|app*.log|2|") + folder + QLatin1Char('/')}));
    EXPECT_EQ(auditRows().last(), QStringLiteral("RizEdavi/Advanced Polling/Files|Modified|"));

    // Delete both and cancel: nothing changes; delete both and apply: empty.
    for (const bool apply : {false, true}) {
        prompt->onWindow(QStringLiteral("frmAdvAscii"), [apply](QWidget& w) {
            auto& d = static_cast<frmAdvAscii&>(w);
            for (int i = 0; i < d.AsciiGrid.ListCount(); ++i)
                d.AsciiGrid.topLevelItem(i)->setSelected(true);
            QTest::mouseClick(&d.btnDelete, Qt::LeftButton);
            EXPECT_EQ(d.AsciiGrid.ListCount(), 0);
            // Edit with nothing selected opens nothing.
            QTest::mouseClick(&d.btnEdit, Qt::LeftButton);
            QTest::mouseClick(apply ? &d.btnApply : &d.btnCancel, Qt::LeftButton);
        });
        // The tree goes to another node first, so that Files is opened anew and its dialog filled
        // from the table again.
        open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
        open<ZlForm>(Files);
        EXPECT_EQ(rows(QStringLiteral("SELECT \"fname\" FROM \"asciitable\"")).size(), apply ? 0 : 2);
    }
    EXPECT_TRUE(prompt->drained());
}

// The pointer of the window named so, as each change of it left it, with
// the count of its recipient box then; watched from before it exists.
class CursorLog : public CursorChanges {
public:
    // The callback gives an empty string for other windows, otherwise the pointer's state and the
    // entry count, such as "wait 1". WA_SetCursor is set just while the widget has a cursor of its
    // own, so an unset one counts as plain. A count of -1 means that the box is not there yet.
    explicit CursorLog(const QString& window)
        : CursorChanges([window](QWidget& w) {
              if (w.objectName() != window)
                  return QString();
              const bool wait = w.testAttribute(Qt::WA_SetCursor) && w.cursor().shape() == Qt::WaitCursor;
              const auto* box = w.findChild<QComboBox*>(QStringLiteral("fuser"));
              return QStringLiteral("%1 %2").arg(wait ? "wait" : "plain").arg(box ? box->count() : -1);
          })
    {
    }
};

TEST_P(AsciiPages, WatchedFileDialogsCentreOverTheirOwnersWithAnHourglassWhileTheRecipientsFill)
{
    // Created before the dialog opens, otherwise the first changes of its pointer would be missed.
    CursorLog log(QStringLiteral("frmAddAscii"));
    prompt->onWindow(QStringLiteral("frmAdvAscii"), [&](QWidget& w) {
        auto& d = static_cast<frmAdvAscii&>(w);
        EXPECT_TRUE(CentredOver(d, *MainWindow()));
        prompt->onWindow(QStringLiteral("frmAddAscii"), [&](QWidget& a) {
            auto& add = static_cast<frmAddAscii&>(a);
            EXPECT_TRUE(CentredOver(add, d));
            ASSERT_TRUE(waitFor([&] { return add.fuser.isEnabled(); }));
            // An enabled box marks the end of the filling, so the hourglass must be gone by then.
            EXPECT_NE(add.cursor().shape(), Qt::WaitCursor);
            QTest::mouseClick(&add.btnCancel, Qt::LeftButton);
        });
        QTest::mouseClick(&d.btnAdd, Qt::LeftButton);
        QTest::mouseClick(&d.btnCancel, Qt::LeftButton);
    });
    open<ZlForm>(Files, true);
    // The hourglass came while "Loading..." stood alone and went once the
    // list ("*", alice, roam-mail, roam-tap, team) was there.
    QStringList pointer;
    // Drops what came before the first hourglass and folds repeats into one: "plain -1", "wait 1",
    // "wait 1", "wait 5", "plain 5" become the three entries expected below.
    for (const QString& change : log.changes)
        if ((!pointer.isEmpty() || change.startsWith(QLatin1String("wait"))) && (pointer.isEmpty() || pointer.last() != change))
            pointer << change;
    EXPECT_EQ(pointer, (QStringList{QStringLiteral("wait 1"), QStringLiteral("wait 5"), QStringLiteral("plain 5")}));

    frmAHM* page = reopen<frmAHM>(QStringLiteral("Interfaces\\RovErid\\Settings\\AdHoc"));
    ASSERT_NE(page, nullptr);
    prompt->onWindow(QStringLiteral("frmAddAHM"), [&](QWidget& w) {
        // The add dialog is centred over the main window, although a button on the page opens it.
        EXPECT_TRUE(CentredOver(w, *MainWindow()));
        screenshot(&w, QStringLiteral("frmAddAHM"));
        QTest::mouseClick(&static_cast<frmAddAHM&>(w).bntCancel, Qt::LeftButton);
    });
    QTest::mouseClick(&page->btnAdd, Qt::LeftButton);
    EXPECT_TRUE(prompt->drained());
}

TEST_P(AsciiPages, AdHocRangesShowFirstIdDescendingAndApplyInThatOrder)
{
    // Stored out of order, so that neither the order of insertion nor an ascending sort could pass
    // for the descending one. First and last are equal, so each range holds a single ID.
    for (const char* first : {"100", "300", "200"})
        bound(QStringLiteral("INSERT INTO \"ahm\" (\"first_id\", \"last_id\", \"recipient\") VALUES (?, ?, ?)"),
              {QLatin1String(first), QLatin1String(first), QStringLiteral("roam-mail")});
    frmAHM* page = reopen<frmAHM>(QStringLiteral("Interfaces\\RovErid\\Settings\\AdHoc"));
    ASSERT_NE(page, nullptr);
    const auto firstIds = [&] {
        QStringList ids;
        for (int i = 0; i < page->AHMGrid.ListCount(); ++i)
            ids << page->AHMGrid.Cell(i, 0);
        return ids;
    };
    EXPECT_EQ(firstIds(), (QStringList{"300", "200", "100"}));
    EXPECT_EQ(page->AHMGrid.sortMarkColumn(), 0);
    prompt->onWindow(QStringLiteral("frmAddAHM"), [&](QWidget& w) {
        auto& d = static_cast<frmAddAHM&>(w);
        // 250 belongs between 300 and 200, so a row merely appended would show. The recipient is
        // left alone, as the box opens on roam-mail, the one recipient offered here.
        retype(d.ffirstid, QStringLiteral("250"));
        retype(d.flastid, QStringLiteral("299"));
        QTest::mouseClick(&d.btnApply, Qt::LeftButton);
    });
    QTest::mouseClick(&page->btnAdd, Qt::LeftButton);
    EXPECT_EQ(firstIds(), (QStringList{"300", "250", "200", "100"}));
    // Apply writes the rows in the grid's order. SQL promises no order by itself, so the query
    // below sorts by the row's place in the table, which is ctid on PostgreSQL and rowid on the
    // other engine.
    QTest::mouseClick(&page->btnApply, Qt::LeftButton);
    // The rows stand in the table in the order written.
    EXPECT_EQ(rows(QStringLiteral("SELECT \"first_id\" FROM \"ahm\" ORDER BY ") +
                   (pg() ? QStringLiteral("ctid") : QStringLiteral("rowid"))),
              (QStringList{"300", "250", "200", "100"}));
    screenshot(MainWindow(), QStringLiteral("frmAHM_sorted"));
    EXPECT_TRUE(prompt->drained());
}

TEST_P(AsciiPages, AdHocRangesOfferTheRecipientsOfTheirInterface)
{
    struct Case {
        QString path;
        const char* offered;
        const char* audit;
    };
    // Both pages work on the same ahm table, but the first offers ad-hoc recipients with the mail
    // service and the second those with the tap service. Each case must therefore leave the table
    // empty for the next.
    const Case cases[] = {
        {QStringLiteral("Interfaces\\RovErid\\Settings\\AdHoc"), "roam-mail", "Roverid/Settings/AdHoc"},
        {QStringLiteral("Interfaces\\VedEzo\\Settings\\AdHoc"), "roam-tap", "Vedezo/Settings/AdHoc"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.audit);
        frmAHM* page = reopen<frmAHM>(c.path);
        ASSERT_NE(page, nullptr);
        prompt->onWindow(QStringLiteral("frmAddAHM"), [&](QWidget& w) {
            auto& d = static_cast<frmAddAHM&>(w);
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Add ID/PIN Range"));
            EXPECT_EQ(d.frecipient.count(), 1);
            EXPECT_EQ(d.frecipient.currentText(), QLatin1String(c.offered));
            // 7 and 40 digits make 47 characters, which are cut to 40 when Tab leaves the box.
            retype(d.ffirstid, QStringLiteral("5550000") + QString(40, QLatin1Char('0')));
            QTest::keyClick(&d.ffirstid, Qt::Key_Tab);
            EXPECT_EQ(d.ffirstid.text().size(), 40);
            retype(d.ffirstid, QStringLiteral("5550000"));
            retype(d.flastid, QStringLiteral("5559999"));
            QTest::mouseClick(&d.btnApply, Qt::LeftButton);
        });
        QTest::mouseClick(&page->btnAdd, Qt::LeftButton);
        // An add without a recipient is dropped, yet counts as a change.
        prompt->onWindow(QStringLiteral("frmAddAHM"), [](QWidget& w) {
            auto& d = static_cast<frmAddAHM&>(w);
            d.frecipient.setEditText(QString());
            QTest::mouseClick(&d.btnApply, Qt::LeftButton);
        });
        QTest::mouseClick(&page->btnAdd, Qt::LeftButton);
        // One row after two applied dialogs: the one without a recipient added nothing.
        EXPECT_EQ(page->AHMGrid.ListCount(), 1);
        page->chkEnable.click();
        QTest::mouseClick(&page->btnApply, Qt::LeftButton);
        EXPECT_EQ(rows(QStringLiteral("SELECT \"first_id\", \"last_id\", \"recipient\" FROM \"ahm\"")),
                  QStringList{QStringLiteral("5550000|5559999|") + QLatin1String(c.offered)});
        EXPECT_EQ(auditRows().last(), QLatin1String(c.audit) + QStringLiteral("|Modified|"));
        screenshot(MainWindow(), QStringLiteral("frmAHM"));
        // Edit keeps a recipient the list no longer offers; Delete empties.
        rawExec(QStringLiteral("UPDATE \"users\" SET \"mail_service\" = FALSE, \"tap_service\" = FALSE"));
        page = reopen<frmAHM>(c.path);
        page->AHMGrid.topLevelItem(0)->setSelected(true);
        prompt->onWindow(QStringLiteral("frmAddAHM"), [&](QWidget& w) {
            auto& d = static_cast<frmAddAHM&>(w);
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Edit ID/PIN Range"));
            EXPECT_EQ(d.frecipient.currentText(), QLatin1String(c.offered));
            QTest::mouseClick(&d.bntCancel, Qt::LeftButton);
        });
        QTest::mouseClick(&page->btnEdit, Qt::LeftButton);
        // The cancelled edit leaves the row selected, so Delete takes that same row. Yes to the
        // question then stores the empty list without a click on Apply.
        QTest::mouseClick(&page->btnDelete, Qt::LeftButton);
        prompt->answer(QStringLiteral("Changes Not Saved"), ZlAnswer::Yes);
        open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
        EXPECT_TRUE(rows(QStringLiteral("SELECT \"first_id\" FROM \"ahm\"")).isEmpty());
        // The services were switched off for everyone above. Without setting them again, the
        // second case would find no recipient to offer.
        rawExec(QStringLiteral("UPDATE \"users\" SET \"mail_service\" = TRUE WHERE \"user\" = 'roam-mail'"));
        rawExec(QStringLiteral("UPDATE \"users\" SET \"tap_service\" = TRUE WHERE \"user\" = 'roam-tap'"));
    }
    // The switch alone: Apply enabled, but leaving asks nothing.
    frmAHM* page = reopen<frmAHM>(cases[0].path);
    // Read first, because the cases above have clicked this switch and applied it. The value
    // matters less than that it stays the same.
    const QString before = rows(QStringLiteral("SELECT \"ad_hoc_mail\" FROM \"settings\"")).value(0);
    page->chkEnable.click();
    EXPECT_TRUE(page->btnApply.isEnabled());
    // No answer is queued, as no question is expected. The click on the switch is dropped without
    // a word.
    open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
    EXPECT_EQ(rows(QStringLiteral("SELECT \"ad_hoc_mail\" FROM \"settings\"")).value(0), before);
    EXPECT_TRUE(prompt->drained());
}

TEST_P(AsciiPages, DialUpPasswordIsKeptScrambledAndTheEntryOfferedFromThePeers)
{
    // Has to be set before the page opens, since the page takes its entries from the files in this
    // folder. Empty files will do: it is their names that are offered.
    DialUpPeersFolder = path(QStringLiteral("peers/"));
    FixtureModes::Folder(DialUpPeersFolder);
    for (const char* peer : {"isp-one", "isp-two"}) {
        QFile f(DialUpPeersFolder + QLatin1String(peer));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    frmDUN* page = open<frmDUN>(QStringLiteral("Interfaces\\RovErid\\Settings\\DUN"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->fAccount.count(), 2);
    // No entry: the switch does not stay on, but the click is a change.
    page->fUseDUN.click();
    EXPECT_FALSE(page->fUseDUN.isChecked());
    EXPECT_TRUE(page->btnApply.isEnabled());
    // The second entry is isp-two. With an entry chosen, the click on the switch that follows
    // takes effect, as the stored 1 below shows.
    page->fAccount.setListIndex(1);
    page->fUseDUN.click();
    retype(page->fPassword, QString(100, QLatin1Char('p')));
    // The password is held to 80 characters, so 20 of the 100 are dropped.
    EXPECT_EQ(page->fPassword.text().size(), 80);
    // A letter the scramble has no byte for would log in as another.
    const auto dunSettings = [&] {
        return rows(QStringLiteral(
            "SELECT \"use_dun\", \"dun_service\", \"dun_password\", \"coordinate_dun\" FROM \"settings\""));
    };
    // Taken before the refused Apply, so that the checks after it can show that neither the
    // settings nor the audit trail changed.
    const QStringList settingsBefore = dunSettings();
    const qsizetype auditBefore = auditRows().size();
    retype(page->fPassword, QString());
    // The ó is in Windows-1252, as are the d, the hyphen and the digit, so the box names just the
    // Ł and the ź.
    page->fPassword.insert(QStringLiteral("Łódź-1"));
    prompt->answer(QStringLiteral("Invalid Password"), ZlAnswer::OK);
    QTest::mouseClick(&page->btnApply, Qt::LeftButton);
    EXPECT_EQ(prompt->boxes.last().text, QStringLiteral("The dial-up password may use only the letters of "
                                                         "Windows-1252 (Western European); it cannot hold: Łź"));
    EXPECT_EQ(dunSettings(), settingsBefore);
    EXPECT_EQ(auditRows().size(), auditBefore);
    retype(page->fPassword, QStringLiteral("s3cr'et%"));
    page->fSynchronize.click();
    QTest::mouseClick(&page->btnApply, Qt::LeftButton);
    const QStringList stored = rows(
        QStringLiteral("SELECT \"use_dun\", \"dun_service\", \"dun_password\", \"coordinate_dun\" FROM \"settings\""));
    ASSERT_EQ(stored.size(), 1);
    const QStringList cells = stored[0].split(QLatin1Char('|'));
    EXPECT_EQ(cells.value(0), QStringLiteral("1"));
    EXPECT_EQ(cells.value(1), QStringLiteral("isp-two"));
    EXPECT_NE(cells.value(2), QStringLiteral("s3cr'et%"));
    // The stored text differs from the typed one, and Unscramble must bring back each character,
    // the quote and the percent sign included.
    EXPECT_EQ(mdlZLCommon::Unscramble(cells.value(2)), QStringLiteral("s3cr'et%"));
    EXPECT_EQ(cells.value(3), QStringLiteral("1"));
    // Searched over the whole audit trail by the first letters alone, so that even a cut or partly
    // written password would be found.
    EXPECT_FALSE(auditRows().join(QLatin1Char(' ')).contains(QStringLiteral("s3cr")));
    EXPECT_EQ(auditRows().last(), QStringLiteral("RovErid/Settings/DUN|Modified|"));
    screenshot(MainWindow(), QStringLiteral("frmDUN"));
    page = reopen<frmDUN>(QStringLiteral("Interfaces\\RovErid\\Settings\\DUN"));
    // The page shows the password unscrambled again. Filling the boxes from the settings does not
    // count as a change, so Apply stays disabled.
    EXPECT_EQ(page->fPassword.text(), QStringLiteral("s3cr'et%"));
    EXPECT_EQ(page->fAccount.currentText(), QStringLiteral("isp-two"));
    EXPECT_FALSE(page->btnApply.isEnabled());
    // A typed entry is a change; leaving with No keeps the stored one.
    retype(page->fAccount, QStringLiteral("typed"));
    prompt->answer(QStringLiteral("Changes Not Saved"), ZlAnswer::No);
    open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
    EXPECT_EQ(rows(QStringLiteral("SELECT \"dun_service\" FROM \"settings\"")), QStringList{"isp-two"});
    EXPECT_TRUE(prompt->drained());
}

// GoogleTest runs TEST_P bodies just for the parameters instantiated for their fixture, so without
// this line none of the tests above would run.
ZL_DB_ENGINES(AsciiPages);

}  // namespace
