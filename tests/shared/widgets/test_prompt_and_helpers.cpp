// The scripted prompt that every GUI test stands on, and the carried helpers
// of the administration module: the rights test, the folder part of a path
// and starting a program from outside.
#include "support/ScriptedPrompt.h"
#include "support/Wait.h"
#include "support/ZlTest.h"

#include "shared/widgets/ZlForm.h"
#include "shared/widgets/mdlZLAdminShared.h"

#include <gtest/gtest-spi.h>

#include <QFileInfo>
#include <QPushButton>
#include <QTest>

namespace {

class PromptAndHelpers : public ZlTest {};

TEST_F(PromptAndHelpers, BoxesAnswerByTitleInOrderAndAreRecorded)
{
    ScriptedPrompt prompt;
    prompt.answer(QStringLiteral("Q"), ZlAnswer::Yes).answer(QStringLiteral("Q"), ZlAnswer::No);
    EXPECT_EQ(MsgBox(QStringLiteral("first?"), ZlButtons::YesNo, QStringLiteral("Q")), ZlAnswer::Yes);
    EXPECT_EQ(MsgBox(QStringLiteral("second?"), ZlButtons::YesNo, QStringLiteral("Q")), ZlAnswer::No);
    ASSERT_EQ(prompt.boxes.size(), 2);
    EXPECT_EQ(prompt.boxes[1].text, QStringLiteral("second?"));
    EXPECT_TRUE(prompt.drained());
}

TEST_F(PromptAndHelpers, AnUnexpectedPromptFailsAndRefuses)
{
    ScriptedPrompt prompt;
    ZlAnswer a = ZlAnswer::OK;
    EXPECT_NONFATAL_FAILURE(a = MsgBox(QStringLiteral("go?"), ZlButtons::OKCancel, QStringLiteral("Odd")),
                            "unexpected box");
    EXPECT_EQ(a, ZlAnswer::Cancel);
    EXPECT_NONFATAL_FAILURE(a = MsgBox(QStringLiteral("go?"), ZlButtons::YesNo, QStringLiteral("Odd")),
                            "unexpected box");
    EXPECT_EQ(a, ZlAnswer::No);
    ZlDialog dialog(QStringLiteral("frmNobody"));
    int result = 1;
    EXPECT_NONFATAL_FAILURE(result = Prompt().RunModal(dialog), "unexpected window");
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(PromptAndHelpers, AWaitedForDialogIsDrivenByItsHandler)
{
    ScriptedPrompt prompt;
    ZlDialog dialog(QStringLiteral("frmAsk"));
    QPushButton ok(QStringLiteral("OK"), &dialog);
    QObject::connect(&ok, &QPushButton::clicked, &dialog, [&] { dialog.Unload(QDialog::Accepted); });
    prompt.onWindow(QStringLiteral("frmAsk"), [&](QWidget& w) {
        EXPECT_TRUE(w.isVisible());
        QTest::mouseClick(&ok, Qt::LeftButton);
    });
    EXPECT_EQ(Prompt().RunModal(dialog), QDialog::Accepted);
    // A handler that leaves it open: closed as by the close box.
    prompt.onWindow(QStringLiteral("frmAsk"), [](QWidget&) {});
    EXPECT_EQ(Prompt().RunModal(dialog), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(prompt.windows, (QStringList{QStringLiteral("frmAsk"), QStringLiteral("frmAsk")}));
}

TEST_F(PromptAndHelpers, HasRightTestsAnyBitOfTheMask)
{
    struct Case {
        qint32 rights;
        qint32 mask;
        bool granted;
    };
    for (const Case c : {Case{32, 49, true}, Case{64, 49, false}, Case{1, 1031, true}, Case{32767, 769, true},
                         Case{4096, 2047, false}, Case{0, 32767, false}, Case{2048, 2047, false}}) {
        mdlZLAdmin::LoginRights = c.rights;
        EXPECT_EQ(mdlZLAdmin::HasRight(c.mask), c.granted) << c.rights << " & " << c.mask;
    }
    mdlZLAdmin::LoginRights = 0;
}

TEST_F(PromptAndHelpers, FolderOfPathIsTheTextBeforeTheLastSeparator)
{
    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral("/usr/bin/systemctl"), QStringLiteral("/usr/bin")},
        {QStringLiteral("C:\\Apps\\Tools\\net.exe"), QStringLiteral("C:\\Apps\\Tools")},
        {QStringLiteral("net"), QString()},
        {QString(), QString()},
    };
    for (const auto& [path, folder] : cases)
        EXPECT_EQ(mdlZLAdmin::FolderOfPath(path), folder) << path.toStdString();
    EXPECT_EQ(mdlZLAdmin::GetSystemFolder(), QStringLiteral("/usr/bin"));
}

TEST_F(PromptAndHelpers, RunProgramStartsTheFileWithItsArgumentsAsTheyStand)
{
    // An argument with blanks and a quote arrives as one word: no shell.
    const QString target = path(QStringLiteral("it's a file"));
    ASSERT_TRUE(mdlZLAdmin::RunProgram(QStringLiteral("/usr/bin/touch"), 0, {target}, false));
    EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(target); }));
    EXPECT_FALSE(mdlZLAdmin::RunProgram(path(QStringLiteral("no-such-program")), 0, {}, false));
    EXPECT_FALSE(mdlZLAdmin::RunProgram(QString(), 0, {}, false));
}

}  // namespace
