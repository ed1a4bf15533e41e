// The desktop kit's controls and form bases, driven as a user would with
// QTest: what fires Click, what Enter and Escape press, when an unload is
// refused, and how rows become cells.
#include "support/ZlTest.h"

#include "shared/forms/ZlMainForm.h"
#include "shared/widgets/ZlComboBox.h"
#include "shared/widgets/ZlFocus.h"
#include "shared/widgets/ZlForm.h"
#include "shared/widgets/ZlList.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

class WidgetsKit : public ZlTest {};

TEST_F(WidgetsKit, ComboClickFiresForListIndexAndLettersButNotForText)
{
    ZlComboBox combo;
    for (const char* item : {"Alpha", "Bravo", "Beta", "Charlie"})
        combo.AddItem(QString::fromLatin1(item));
    combo.show();
    QSignalSpy clicks(&combo, &ZlComboBox::Click);

    combo.setText(QStringLiteral("charlie"));
    EXPECT_EQ(combo.ListIndex(), 3);
    EXPECT_EQ(clicks.count(), 0);

    combo.setListIndex(0);
    EXPECT_EQ(clicks.count(), 1);

    // Typed initials step through the items of that initial and wrap round.
    struct Step {
        char key;
        int index;
    };
    for (const Step s : {Step{'b', 1}, Step{'b', 2}, Step{'b', 1}, Step{'c', 3}, Step{'a', 0}}) {
        QTest::keyClick(&combo, s.key);
        EXPECT_EQ(combo.ListIndex(), s.index) << s.key;
    }
    EXPECT_EQ(clicks.count(), 6);

    combo.setText(QStringLiteral("nothing like it"));
    EXPECT_EQ(combo.ListIndex(), -1);
    combo.setListIndex(9);  // out of range: nothing
    EXPECT_EQ(combo.ListIndex(), -1);
    EXPECT_EQ(clicks.count(), 6);
}

TEST_F(WidgetsKit, EditableComboKeepsTypedText)
{
    ZlComboBox combo(nullptr, false);
    combo.AddItem(QStringLiteral("one"));
    combo.setText(QStringLiteral("free text"));
    EXPECT_EQ(combo.Text(), QStringLiteral("free text"));
}

TEST_F(WidgetsKit, ListSplitsTabTextIntoCells)
{
    ZlList list;
    list.setColumns({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    list.AddItems({QStringLiteral("1\t2\t3"), QStringLiteral("x\t\ty\tspare"), QStringLiteral("only")});
    ASSERT_EQ(list.ListCount(), 3);
    EXPECT_EQ(list.RowText(0), QStringLiteral("1\t2\t3"));
    EXPECT_EQ(list.RowText(1), QStringLiteral("x\t\ty"));
    EXPECT_EQ(list.Cell(2, 0), QStringLiteral("only"));
    EXPECT_EQ(list.Cell(2, 2), QString());
    EXPECT_EQ(list.Cell(7, 0), QString());
    EXPECT_EQ(list.ListIndex(), -1);
    list.setListIndex(1);
    EXPECT_EQ(list.ListIndex(), 1);
}

class Panel : public ZlForm {
public:
    Panel() : ZlForm(QStringLiteral("edit_probe"))
    {
        text.setParent(this);
        apply.setParent(this);
        other.setParent(this);
        setDefaultButton(&apply);
    }
    QLineEdit text;
    QPushButton apply;
    QPushButton other;
    int refuse = 0;
    int unloadCalls = 0;

protected:
    void Form_Unload(int& Cancel) override
    {
        ++unloadCalls;
        Cancel = refuse;
    }
};

TEST_F(WidgetsKit, FormEnterPressesTheEnabledDefaultButtonAndUnloadMayBeRefused)
{
    auto* panel = new Panel;
    panel->show();
    QSignalSpy applied(&panel->apply, &QPushButton::clicked);
    QTest::keyClick(&panel->text, Qt::Key_Return);
    EXPECT_EQ(applied.count(), 1);
    panel->apply.setEnabled(false);
    QTest::keyClick(&panel->text, Qt::Key_Return);
    EXPECT_EQ(applied.count(), 1);

    EXPECT_GE(FormIndex(QStringLiteral("edit_probe")), 0);
    panel->refuse = 1;
    EXPECT_FALSE(panel->Unload());
    EXPECT_FALSE(panel->close());  // the close box asks the same
    EXPECT_TRUE(panel->isVisible());
    EXPECT_GE(FormIndex(QStringLiteral("edit_probe")), 0);

    panel->refuse = 0;
    QPointer<Panel> alive(panel);
    EXPECT_TRUE(panel->Unload());
    EXPECT_TRUE(panel->Unload());  // once is enough
    EXPECT_EQ(panel->unloadCalls, 3);
    EXPECT_EQ(FormIndex(QStringLiteral("edit_probe")), -1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

class Box : public ZlDialog {
public:
    Box() : ZlDialog(QStringLiteral("frmProbe"))
    {
        ok.setParent(this);
        cancel.setParent(this);
        setDefaultButton(&ok);
        connect(&ok, &QPushButton::clicked, this, [this] { Unload(QDialog::Accepted); });
        connect(&cancel, &QPushButton::clicked, this, [this] { ++cancelled; Unload(); });
    }
    QPushButton ok;
    QPushButton cancel;
    int cancelled = 0;
    int keep = 0;

protected:
    void Form_Unload(int& Cancel) override { Cancel = keep; }
};

TEST_F(WidgetsKit, DialogEscapeNeedsACancelKeyAndTheCloseBoxAsksFormUnload)
{
    Box box;
    box.show();
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_TRUE(box.isVisible());

    box.setCancelButton(&box.cancel);
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.cancelled, 1);
    EXPECT_EQ(box.result(), QDialog::Rejected);

    box.show();
    box.keep = 1;
    EXPECT_FALSE(box.close());
    EXPECT_TRUE(box.isVisible());
    box.keep = 0;
    EXPECT_TRUE(box.close());
    EXPECT_FALSE(box.isVisible());

    box.show();
    QTest::keyClick(&box.cancel, Qt::Key_Return);  // Enter presses the default, not the focused button
    EXPECT_EQ(box.result(), QDialog::Accepted);
    EXPECT_EQ(box.cancelled, 1);
}

TEST_F(WidgetsKit, LostFocusRunsWhenTabLeavesTheField)
{
    QWidget window;
    QLineEdit first(&window);
    QLineEdit second(&window);
    int lost = 0;
    OnLostFocus(&first, [&] { ++lost; });
    window.show();
    window.activateWindow();
    first.setFocus();
    QCoreApplication::processEvents();
    QTest::keyClick(&first, Qt::Key_Tab);
    QCoreApplication::processEvents();
    EXPECT_EQ(lost, 1);
    EXPECT_TRUE(second.hasFocus());
}

}  // namespace
