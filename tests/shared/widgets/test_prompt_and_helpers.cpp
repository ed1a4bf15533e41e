// The scripted prompt that every GUI test stands on, and the carried helpers
// of the administration module: the rights test, the folder part of a path
// and starting a program from outside.
#include "support/ScriptedPrompt.h"
#include "support/Wait.h"
#include "support/ZlTest.h"

#include "shared/widgets/ZlForm.h"
#include "shared/widgets/mdlZLAdminShared.h"

#include <gtest/gtest-spi.h>

#include <QApplication>
#include <QMessageBox>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QTimer>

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

// Space typed into the production box presses its default button: No for a
// question whose Yes deletes or cancels, the first button otherwise. The key
// goes to the focused widget of the box, as a user's would.
TEST_F(PromptAndHelpers, TheShownBoxPressesItsDefaultButtonOnSpace)
{
    struct Case {
        ZlButtons buttons;
        ZlAnswer defaultButton;
        ZlAnswer expected;
    };
    for (const Case c : {Case{ZlButtons::YesNo, ZlAnswer::No, ZlAnswer::No},
                         Case{ZlButtons::YesNo, ZlAnswer::Yes, ZlAnswer::Yes},
                         Case{ZlButtons::YesNoCancel, ZlAnswer::No, ZlAnswer::No},
                         Case{ZlButtons::OKCancel, ZlAnswer::Cancel, ZlAnswer::Cancel}}) {
        // Space goes in once the box has shown.
        struct SpaceOnShow : QObject {
            bool pressed = false;
            QMessageBox::Icon icon = QMessageBox::Question;
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                auto* box = qobject_cast<QMessageBox*>(watched);
                if (box && event->type() == QEvent::Show && !pressed) {
                    pressed = true;
                    icon = box->icon();
                    QTimer::singleShot(0, box, [box] {
                        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : box->focusWidget();
                        QTest::keyClick(focus ? focus : box, Qt::Key_Space);
                    });
                }
                return false;
            }
        } keys;
        qApp->installEventFilter(&keys);
        // A box that Space did not answer fails the case instead of waiting on.
        QTimer::singleShot(10000, &keys, [] {
            if (QWidget* box = QApplication::activeModalWidget())
                box->close();
        });
        ZlWidgetPrompt production;
        EXPECT_EQ(production.MsgBox(QStringLiteral("Delete it?"), c.buttons, QStringLiteral("Question"),
                                    c.defaultButton, ZlIcon::None),
                  c.expected);
        qApp->removeEventFilter(&keys);
        EXPECT_TRUE(keys.pressed);
        // A question names no icon, so its box shows none.
        EXPECT_EQ(keys.icon, QMessageBox::NoIcon);
    }
    // The shorthand for such questions says No.
    ScriptedPrompt prompt;
    prompt.answer(QStringLiteral("Confirmation"), ZlAnswer::Yes);
    MsgBoxDefaultNo(QStringLiteral("Delete it?"), QStringLiteral("Confirmation"));
    ASSERT_EQ(prompt.boxes.size(), 1);
    EXPECT_EQ(prompt.boxes[0].defaultButton, ZlAnswer::No);
    // The record keeps the icon: none unless the box names one.
    EXPECT_EQ(prompt.boxes[0].icon, ZlIcon::None);
    prompt.answer(QStringLiteral("Stop"), ZlAnswer::OK);
    MsgBox(QStringLiteral("Halted"), ZlButtons::OK, QStringLiteral("Stop"), ZlIcon::Critical);
    ASSERT_EQ(prompt.boxes.size(), 2);
    EXPECT_EQ(prompt.boxes[1].icon, ZlIcon::Critical);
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
