// The setup launcher offscreen: the window as laid out (frameless, on top,
// 467 x 362), the build-up animation on the first activation only (the
// icons stop at 122, every label shown), the highlight of a row kept from
// icon to label and taken back on the background, "Exit" lit by the
// heading, a click on row 1 starting the stub installer of the launcher's
// folder and closing, a missing installer closing in silence, and one the
// program rule refuses saying why in a box.
#include "utilities/zlsetuplauncher/frmZLSetup.h"

#include "support/FixtureModes.h"
#include "support/ScriptedPrompt.h"
#include "support/Wait.h"
#include "support/ZlTest.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include "support/paths/TestPaths.h"

namespace {

class LauncherTest : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        old_ = QDir::currentPath();
    }
    void TearDown() override
    {
        QDir::setCurrent(old_);
        ZlTest::TearDown();
    }
    static QColor textColour(QLabel* l) { return l->palette().color(QPalette::WindowText); }
    QString old_;
};

TEST_F(LauncherTest, BuildsUpOnceHighlightsAndStartsTheChosenInstaller)
{
    frmZLSetup form;
    EXPECT_EQ(form.size(), QSize(467, 362));
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Zephlink Setup"));
    EXPECT_EQ(QDir::currentPath() + QLatin1Char('/'), form.LauncherFolder);
    form.LauncherFolder = path("medium/");
    FixtureModes::Folder(path("medium"));
    writeFile(path("medium/zlssetup"), "#!/bin/sh\npwd > " + path("started.txt").toUtf8() + "\n");
    QFile::setPermissions(path("medium/zlssetup"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    form.show();
    ASSERT_TRUE(waitFor([&] { return form.Activated; }));
    ASSERT_TRUE(waitFor([&] { return form.lblExit->isVisible(); }, 20000));
    for (QLabel* l : form.InstallLabels())
        EXPECT_TRUE(l->isVisible()) << l->objectName().toStdString();
    EXPECT_TRUE(form.lblWorkstations->isVisible());
    EXPECT_TRUE(form.imgVersion->isVisible());
    for (QLabel* p : form.imgPager)
        EXPECT_EQ(p->x(), 122);
    EXPECT_EQ(form.imgBlueLine->geometry(), QRect(0, 0, 467, 362));
    EXPECT_FALSE(form.Timer1.isActive());
    // A second activation runs nothing again.
    form.FormActivate();
    EXPECT_FALSE(form.Timer1.isActive());

    form.RowMouseMove(0);
    EXPECT_EQ(textColour(form.lblServerInstall), QColor(0, 0, 128));
    form.RowMouseMove(0);
    EXPECT_TRUE(form.RowLit[0]);
    form.lblExitMouseMove();
    EXPECT_EQ(textColour(form.lblExit), QColor(Qt::red));
    form.FormMouseMove();
    EXPECT_EQ(textColour(form.lblServerInstall), QColor(128, 128, 128));
    EXPECT_EQ(textColour(form.lblExit), QColor(128, 128, 128));
    EXPECT_FALSE(form.RowLit[0] || form.ExitLit);
    const QString shots = QDir(ZlTestPaths::BinDir() + QStringLiteral("/../screenshots/zlsetuplauncher")).absolutePath();
    FixtureModes::Folder(shots);
    form.grab().save(shots + QStringLiteral("/frmZLSetup.png"));

    form.RowClick(0);
    EXPECT_FALSE(form.isVisible());
    ASSERT_TRUE(waitFor([&] { return QFile::exists(path("started.txt")); }));
    EXPECT_EQ(readFile(path("started.txt")).trimmed(), path("medium").toUtf8());
}

TEST_F(LauncherTest, AMissingInstallerClosesInSilence)
{
    frmZLSetup form;
    form.LauncherFolder = path("empty/");
    form.show();
    form.RowClick(3);
    EXPECT_FALSE(form.isVisible());
    frmZLSetup other;
    other.show();
    other.lblExitClick();
    EXPECT_FALSE(other.isVisible());
}

// An installer the program rule refuses (writable by its group, or in a
// folder its group may write) starts nothing and says why in a box, not on
// standard error alone; mended, the same click starts it.
TEST_F(LauncherTest, ARefusedInstallerSaysWhyInABoxAndStartsNothing)
{
    const passwd* pw = ::getpwuid(::geteuid());
    const QString me = pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(::geteuid());
    struct Row {
        const char* name;
        mode_t folderMode;
        mode_t installerMode;
        bool folderFails;
    };
    const Row rows[] = {
        {"the installer writable by its group", 0755, 0775, false},
        {"the medium's folder writable by its group", 0775, 0755, true},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const QString medium = path(QStringLiteral("medium%1").arg(++n));
        const QString installer = medium + QStringLiteral("/zlssetup");
        const QString started = medium + QStringLiteral(".started");
        ASSERT_TRUE(FixtureModes::Folder(medium, 0755));
        writeFile(installer, "#!/bin/sh\necho started >> " + started.toUtf8() + "\n");
        ASSERT_EQ(::chmod(QFile::encodeName(installer).constData(), r.installerMode), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(medium).constData(), r.folderMode), 0);
        const QString entry = r.folderFails ? medium + QLatin1Char('/') : installer;
        const QString line =
            r.folderFails
                ? QStringLiteral("Folder is writable by its group - not used: %1 (owner %2, mode 0775; fix: chmod g-w,o-w %1, then remove the entries another account put in it)")
                      .arg(entry, me)
                : QStringLiteral("Program is writable by its group - not used: %1 (owner %2, mode 0775; fix: replace %1 from the build (install, or reinstall): another account may have changed it)")
                      .arg(entry, me);

        ScriptedPrompt prompt;
        prompt.answer(QStringLiteral("Zephlink Setup"), ZlAnswer::OK);
        frmZLSetup form;
        form.LauncherFolder = medium + QLatin1Char('/');
        form.show();
        form.RowClick(0);
        EXPECT_FALSE(form.isVisible());
        ASSERT_EQ(prompt.boxes.size(), 1);
        EXPECT_EQ(prompt.boxes[0].text, QStringLiteral("Unable to start ") + installer + QStringLiteral(": ") + line);
        EXPECT_EQ(prompt.boxes[0].icon, ZlIcon::Critical);

        // Mended as the line says, the same click starts it, once.
        ASSERT_EQ(::chmod(QFile::encodeName(entry).constData(), 0755), 0);
        frmZLSetup again;
        again.LauncherFolder = medium + QLatin1Char('/');
        again.show();
        again.RowClick(0);
        ASSERT_TRUE(waitFor([&] { return QFile::exists(started); }));
        EXPECT_EQ(prompt.boxes.size(), 1);
        EXPECT_EQ(readFile(started), "started\n");
    }
}

}  // namespace
