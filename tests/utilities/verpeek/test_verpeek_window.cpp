// The file version viewer offscreen: a folder with two of our programs, a
// hand-made PE file, a library, a file without a version and a hidden one is
// listed programs first (".exe", then ELF programs), then libraries; the
// clipboard text is exact (40/16 columns, CR LF on every line); Details fills
// all 20 fields of the selected file; Select File goes through the prompt.
#include "utilities/verpeek/frmMain.h"

#include "VersionFixtures.h"
#include "support/FixtureModes.h"
#include "support/ScriptedPrompt.h"
#include "support/ZlTest.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QTimeZone>
#include "support/paths/TestPaths.h"

namespace {

// Drives the viewer's real window and its own run over a folder of small files, with a scripted
// prompt standing in for dialogs, clipboard and details window. SetUp fills the folder and makes
// it the current directory, because the form's Load is given no path and lists what it finds
// there. The tests then click the form's buttons and compare list cells, clipboard text and detail
// labels. Each scripted answer must be queued before the click that uses it. The current directory
// belongs to the whole process, so TearDown puts it back.
class VerpeekWindow : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        // Taken before the directory changes; TearDown has no other record of where the process
        // stood.
        old_ = QDir::currentPath();
        FixtureModes::Folder(path("folder"));
        for (const char* p : {"zlreg", "zlsnpp"})
            ASSERT_TRUE(QFile::copy(program(QLatin1String(p)), path("folder/") + QLatin1String(p)));
        // The same bytes as zlreg under a library's name, so its place at the end of the list can
        // come only from the file name.
        ASSERT_TRUE(QFile::copy(program(QStringLiteral("zlreg")), path("folder/libfake.so.1")));
        using namespace fixtures;
        // The version text has 24 characters, more than the 16 of its clipboard column, so the
        // list must show it whole and the clipboard must cut it.
        writeFile(path("folder/tool.exe"),
                  peFile(block(QStringLiteral("040904E4"),
                               {{"FileVersion", "1.2.3.4 with a long tail"}, {"CompanyName", "Acme"}}, {{0x409, 0x4E4}})));
        writeFile(path("folder/readme.txt"), "no version");
        writeFile(path("folder/.hidden.exe"), "hidden");
        // A name of 48 characters overflows the 40 column, and the missing version tests an empty
        // cell beside it.
        writeFile(path("folder/an-exceedingly-long-program-file-name-indeed.exe"), "no version here");
        QDir::setCurrent(path("folder"));
    }
    void TearDown() override
    {
        // Leaves the test folder before the base class tears down, so that the process no longer
        // stands in it.
        QDir::setCurrent(old_);
        ZlTest::TearDown();
    }
    static void screenshot(QWidget& w, const char* name)
    {
        const QString dir = ZlTestPaths::BinDir() + QStringLiteral("/../screenshots/verpeek");
        FixtureModes::Folder(dir);
        w.grab().save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    }
    QString old_;
};

TEST_F(VerpeekWindow, ListsClipboardAndDetails)
{
    ScriptedPrompt prompt;
    // The details window as the user sees it, then closes it; twice.
    const auto look = [](QWidget& w) { screenshot(w, "frmDetails"); };
    // One entry serves the Details button, the other the double click further down; drained() at
    // the end shows that both were used.
    prompt.onWindow(QStringLiteral("frmDetails"), look).onWindow(QStringLiteral("frmDetails"), look);
    frmMain form;
    form.Load();
    form.show();
    // With no focused widget at all the check passes, as an offscreen run may never activate the
    // window.
    EXPECT_TRUE(form.cmdSelectFile->hasFocus() || !QApplication::focusWidget());
    QStringList names;
    for (int r = 0; r < form.lstFiles->ListCount(); ++r)
        names << form.lstFiles->Cell(r, 0);
    ASSERT_EQ(names.size(), 5) << names.join(' ').toStdString();
    // Compared as sets: the order of the groups is fixed here, the order within a group is not.
    EXPECT_EQ(QSet<QString>(names.begin(), names.begin() + 2),
              (QSet<QString>{"tool.exe", "an-exceedingly-long-program-file-name-indeed.exe"}));
    EXPECT_EQ(QSet<QString>(names.begin() + 2, names.begin() + 4), (QSet<QString>{"zlreg", "zlsnpp"}));
    EXPECT_EQ(names[4], QStringLiteral("libfake.so.1"));
    // The row is looked up because it may be 0 or 1; its clipboard line is one further down, after
    // the header.
    const int tool = int(names.indexOf("tool.exe"));
    EXPECT_EQ(form.lstFiles->Cell(tool, 1), QStringLiteral("1.2.3.4 with a long tail"));
    EXPECT_EQ(form.lstFiles->Cell(int(names.indexOf("zlreg")), 1), QStringLiteral("10.0.0.0"));
    EXPECT_EQ(form.lstFiles->Cell(int(names.indexOf("an-exceedingly-long-program-file-name-indeed.exe")), 1), QString());

    form.btnClipboard->click();
    const QStringList lines = prompt.clipboard.split(QStringLiteral("\r\n"));
    // The header, five files and the empty piece that split leaves after the last CR LF make
    // seven.
    ASSERT_EQ(lines.size(), 7) << prompt.clipboard.toStdString();
    // 9 characters and 31 blanks fill the 40 column; 7 and 9 fill the 16 column.
    EXPECT_EQ(lines[0], QStringLiteral("File Name") + QString(31, ' ') + QStringLiteral("Version") + QString(9, ' ') +
                            QStringLiteral("Modified"));
    // The cut version fills its column exactly, so the date follows without a blank between them.
    EXPECT_EQ(lines[1 + tool], QStringLiteral("tool.exe") + QString(32, ' ') + QStringLiteral("1.2.3.4 with a l") +
                                   form.lstFiles->Cell(tool, 2));
    const int longOne = int(names.indexOf("an-exceedingly-long-program-file-name-indeed.exe"));
    EXPECT_TRUE(lines[1 + longOne].startsWith(QStringLiteral("an-exceedingly-long-program-file-name-in") + QString(16, ' ')));
    EXPECT_EQ(lines[6], QString());

    // Nothing selected: Details does nothing.
    form.btnDetails->click();
    EXPECT_TRUE(prompt.windows.isEmpty());
    form.lstFiles->topLevelItem(tool)->setSelected(true);
    form.btnDetails->click();
    EXPECT_EQ(prompt.windows, QStringList{QStringLiteral("frmDetails")});
    ASSERT_TRUE(form.Details);
    // These are the fixture's translation pair in decimal: 0x409 is 1033 and 0x4E4 is 1252.
    EXPECT_EQ(form.Details->lblInfo[0]->text(), QStringLiteral("1033"));
    EXPECT_EQ(form.Details->lblInfo[1]->text(), QStringLiteral("1252"));
    EXPECT_EQ(form.Details->lblInfo[10]->text(), QStringLiteral("Acme"));
    EXPECT_EQ(form.Details->lblInfo[16]->text(), QStringLiteral("1.2.3.4 with a long tail"));
    // Comes from the fixed record that block() writes by default, with OS 0x40004 and type 1, not
    // from the string table.
    EXPECT_EQ(form.Details->lblInfo[4]->text(), QStringLiteral("Win32 API on Windows NT"));
    EXPECT_EQ(form.Details->lblInfo[5]->text(), QStringLiteral("Application"));
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(form.Details->Label1[size_t(i)]->text(), QLatin1String(frmDetails::Captions()[size_t(i)]));
    screenshot(form, "frmMain");

    // Another file's details replace every field.
    form.lstFiles->topLevelItem(tool)->setSelected(false);
    // The former row was deselected first, so exactly one row is selected and the double click has
    // one file to show.
    form.lstFiles->topLevelItem(int(names.indexOf("zlsnpp")))->setSelected(true);
    form.lstFiles_DblClick();
    EXPECT_EQ(form.Details->lblInfo[10]->text(), QStringLiteral("Tessarin"));
    EXPECT_EQ(form.Details->lblInfo[8]->text(), QStringLiteral("zlsnpp"));
    EXPECT_EQ(prompt.windows.size(), 2);

    prompt.file(path("folder/zlreg"));
    form.cmdSelectFile->click();
    EXPECT_EQ(form.txtFileName->text(), path("folder/zlreg"));
    EXPECT_EQ(form.Details->lblInfo[8]->text(), QStringLiteral("zlreg"));
    // An empty name stands for a dialog closed without a choice: the file name box is emptied, but
    // the details of the last file stay.
    prompt.file(QString());
    form.cmdSelectFile->click();
    EXPECT_EQ(form.txtFileName->text(), QString());
    EXPECT_EQ(form.Details->lblInfo[8]->text(), QStringLiteral("zlreg"));
    EXPECT_TRUE(prompt.drained());
}

// The program's own run, closed as a user closes it with the details window
// open: the run ends with status 0 and each window is freed once (the main
// window, made on the stack, used to be freed twice and the program aborted).
TEST_F(VerpeekWindow, TheProgramEndsWhenItsWindowIsClosed)
{
    ScriptedPrompt prompt;
    prompt.onWindow(QStringLiteral("frmDetails"), [](QWidget&) {});
    // A QPointer turns null when its object is destroyed, so both can be checked after Run without
    // touching freed memory.
    QPointer<frmMain> main;
    QPointer<frmDetails> details;
    // The timer fires only once Run has started the event loop, so it must be set before that
    // call. The captured locals are still alive then, since Run returns before the test does.
    QTimer::singleShot(0, [&] {
        // Run makes its window itself and hands out no pointer, so the window is sought among the
        // visible top-level ones.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<frmMain*>(w); form && form->isVisible())
                main = form;
        if (!main) {
            ADD_FAILURE() << "no main window shown";
            // Without this the event loop would go on with nobody to close a window, and the test
            // would hang instead of failing.
            QCoreApplication::quit();
            return;
        }
        main->lstFiles->topLevelItem(0)->setSelected(true);
        main->btnDetails->click();
        // Kept before close(), since the main window may not be asked for it afterwards.
        details = main->Details;
        main->close();
    });
    EXPECT_EQ(frmMain::Run(), 0);
    EXPECT_TRUE(details.isNull());
    EXPECT_TRUE(main.isNull());
    EXPECT_TRUE(prompt.drained());
}

TEST_F(VerpeekWindow, AFolderWithoutProgramsGivesTheHeaderAlone)
{
    QDir::setCurrent(path("Logs"));
    ScriptedPrompt prompt;
    frmMain form;
    form.Load();
    EXPECT_EQ(form.lstFiles->ListCount(), 0);
    form.btnClipboard->click();
    // Even with no rows the header line ends in CR LF.
    EXPECT_EQ(prompt.clipboard, QStringLiteral("File Name") + QString(31, ' ') + QStringLiteral("Version") +
                                    QString(9, ' ') + QStringLiteral("Modified\r\n"));
    // pad gives exactly the width asked for: it fills with blanks on the right or cuts.
    EXPECT_EQ(frmMain::pad(QString(), 3), QStringLiteral("   "));
    EXPECT_EQ(frmMain::pad(QStringLiteral("abcdef"), 3), QStringLiteral("abc"));
    // An emoji is one column; a letter keeps its mark or goes with it.
    const QString pager = QString::fromUtf8("\xf0\x9f\x93\x9f"), accent = QString::fromUtf8("e\xcc\x81");
    // The emoji takes two UTF-16 units but one column, so "ab" and the emoji make 3 and one blank
    // fills up to 4. Counting units would add none.
    EXPECT_EQ(frmMain::pad("ab" + pager, 4), "ab" + pager + " ");
    EXPECT_EQ(frmMain::pad("ab" + pager + "cd", 3), "ab" + pager);
    // The letter and its combining mark are two units. A plain cut at 3 would keep the e and lose
    // its accent; instead both go and a blank takes the free column.
    EXPECT_EQ(frmMain::pad("ab" + accent, 3), QStringLiteral("ab "));
    // A missing file gives the zero point of Windows file times instead of an error. Comparing in
    // UTC keeps the result free of the machine's time zone.
    EXPECT_EQ(frmMain::GetModifiedDate(path("missing")).toUTC(),
              QDateTime(QDate(1601, 1, 1), QTime(0, 0), QTimeZone::utc()));
}

}  // namespace
