// The desktop kit's controls and form bases, driven as a user would with
// QTest: what fires Click, what Enter and Escape press, when an unload is
// refused, and how rows become cells.
#include "support/ZlTest.h"

#include "shared/forms/ZlMainForm.h"
#include "shared/widgets/ZlCharLimit.h"
#include "shared/widgets/ZlComboBox.h"
#include "shared/widgets/ZlFocus.h"
#include "shared/widgets/ZlForm.h"
#include "shared/widgets/ZlList.h"

#include <QApplication>
#include <QHeaderView>
#include <QAbstractItemView>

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

// Only a letter picks: a digit, a sign, the blank and Backspace leave the
// choice as it is, fire no Click and open no list, also where an entry
// begins with that character.
TEST_F(WidgetsKit, PickOnlyComboDropsEveryTypedCharacterButALetter)
{
    ZlComboBox combo;
    for (const char* item : {"(none)", "7", "8", " blank", "Even", "None"})
        combo.AddItem(QString::fromLatin1(item));
    combo.show();
    combo.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&combo));
    combo.setListIndex(4);
    QSignalSpy clicks(&combo, &ZlComboBox::Click);
    struct Key {
        Qt::Key key;
        char text;
    };
    for (const Key k : {Key{Qt::Key_8, '8'}, Key{Qt::Key_7, '7'}, Key{Qt::Key_ParenLeft, '('}, Key{Qt::Key_Space, ' '},
                        Key{Qt::Key_Backspace, '\b'}, Key{Qt::Key_Period, '.'}}) {
        QTest::keyClick(QApplication::focusWidget(), k.key, Qt::NoModifier);
        EXPECT_EQ(combo.ListIndex(), 4) << k.text;
        EXPECT_FALSE(combo.view()->isVisible()) << k.text;
    }
    EXPECT_EQ(clicks.count(), 0);
    QTest::keyClick(QApplication::focusWidget(), 'n');
    EXPECT_EQ(combo.ListIndex(), 5);
    QTest::keyClick(QApplication::focusWidget(), 'N');
    EXPECT_EQ(combo.ListIndex(), 5);  // the only other entry with N
    EXPECT_EQ(clicks.count(), 2);
    // The arrow keys still move through the list.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(combo.ListIndex(), 4);
    // The open list searches by letters only as well.
    combo.showPopup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return combo.view()->isVisible(); }));
    ASSERT_EQ(QApplication::focusWidget(), combo.view());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_8);
    EXPECT_EQ(combo.view()->currentIndex().row(), 4);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N);
    EXPECT_EQ(combo.view()->currentIndex().row(), 5);
    combo.hidePopup();
}

// An editable list keeps what is typed, also a text that matches an entry
// but for its letter case, when the box is left.
TEST_F(WidgetsKit, EditableComboKeepsTypedText)
{
    QWidget form;
    ZlComboBox combo(&form, false);
    QLineEdit next(&form);
    next.move(0, 40);
    combo.AddItem(QStringLiteral("(ALL)"));
    combo.AddItem(QStringLiteral("B"));
    combo.setText(QStringLiteral("free text"));
    EXPECT_EQ(combo.Text(), QStringLiteral("free text"));
    form.show();
    combo.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    for (const char* typed : {"(all)", "b"}) {
        combo.setText(QString());
        combo.setFocus();
        QTest::keyClicks(QApplication::focusWidget(), QLatin1String(typed));
        next.setFocus();
        EXPECT_EQ(combo.Text(), QLatin1String(typed));
    }
    // A list made editable later keeps typed text too.
    ZlComboBox later(&form);
    later.AddItem(QStringLiteral("Alpha"));
    later.setEditable(true);
    EXPECT_EQ(later.completer(), nullptr);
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

namespace {

QStringList firstCells(const ZlList& list)
{
    QStringList cells;
    for (int i = 0; i < list.ListCount(); ++i)
        cells << list.Cell(i, 0);
    return cells;
}

}  // namespace

TEST_F(WidgetsKit, ListSortsOnSeveralKeysEachWithItsComparison)
{
    using C = ZlList::Compare;
    ZlList list;
    list.setColumns({QStringLiteral("Id"), QStringLiteral("When"), QStringLiteral("Who"), QStringLiteral("N")});
    list.AddItems({QStringLiteral("a\t1/2/2024 9:00:00 AM\tbob\t10"), QStringLiteral("b\t2024-01-02 09:00:00\tAlice\t9"),
                   QStringLiteral("c\t\tcarol\t-1"), QStringLiteral("d\t2023-12-31\talice\t9.5"),
                   QStringLiteral("e\tnot a date\tBob\t")});
    struct Case {
        QList<ZlList::SortKey> keys;
        QStringList order;
    } cases[] = {
        // Dates in either written form compare as times; blanks and
        // unreadable cells come first.
        {{{1, C::DateTime, false}, {2, C::Text, false}}, {"e", "c", "d", "b", "a"}},
        {{{1, C::DateTime, true}, {2, C::Text, true}}, {"a", "b", "d", "c", "e"}},
        // Text is case-blind and equal keys fall to the next key.
        {{{2, C::Text, false}, {3, C::Number, false}}, {"b", "d", "e", "a", "c"}},
        // Numbers by value, not by text ("10" after "9.5"); blank is 0.
        {{{3, C::Number, false}}, {"c", "e", "b", "d", "a"}},
        {{{3, C::Number, true}}, {"a", "d", "b", "e", "c"}},
    };
    for (const Case& c : cases) {
        list.setSortKeys(c.keys);
        list.Sort();
        EXPECT_EQ(firstCells(list), c.order);
    }
    // More than six keys are cut to six; a key outside the columns is dropped.
    list.setSortKeys(QList<ZlList::SortKey>(9, ZlList::SortKey{0, C::Text, false}) << ZlList::SortKey{7, C::Text, false});
    EXPECT_EQ(list.sortKeys().size(), ZlList::MaxSortKeys);
    list.setSortKeys({{7, C::Text, false}});
    EXPECT_TRUE(list.sortKeys().isEmpty());
}

TEST_F(WidgetsKit, ListKeptSortedPlacesAddedRowsAndInsertedRowsStayPut)
{
    ZlList list;
    list.setColumns({QStringLiteral("Name")});
    list.AddItems({QStringLiteral("m"), QStringLiteral("c")});
    list.setSortKeys({{0, ZlList::Compare::Text, false}});
    list.setKeepSorted(true);  // sorts what is there
    EXPECT_EQ(firstCells(list), QStringList({"c", "m"}));
    QStringList many;
    for (int i = 0; i < 100; ++i)
        many << QStringLiteral("k%1").arg(i, 3, 10, QLatin1Char('0'));
    list.AddItems(many);          // a batch: one merge
    list.AddItem(QStringLiteral("B"));  // one row: its place
    list.AddItem(QStringLiteral("z"));
    QStringList expected = QStringList({"B", "c"}) + many + QStringList({"m", "z"});
    EXPECT_EQ(firstCells(list), expected);
    // Stopped, rows stay where they are put, and an inserted row is not
    // moved: the "(ALL)" head of the report lists.
    list.setKeepSorted(false);
    list.AddItem(QStringLiteral("a"));
    list.setListIndex(0);
    list.InsertItem(list.ListIndex(), QStringLiteral("(ALL)"));
    EXPECT_EQ(list.Cell(0, 0), QStringLiteral("(ALL)"));
    EXPECT_EQ(list.Cell(list.ListCount() - 1, 0), QStringLiteral("a"));
    list.InsertItem(99999, QStringLiteral("end"));
    EXPECT_EQ(list.Cell(list.ListCount() - 1, 0), QStringLiteral("end"));
}

TEST_F(WidgetsKit, ListSelectsManyRowsAndNamesTheHeadingUnderThePointer)
{
    ZlList list;
    list.setColumns({QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")});
    list.AddItems({QStringLiteral("a\t1"), QStringLiteral("b\t2"), QStringLiteral("c\t3"), QStringLiteral("d\t4")});
    list.setMultiSelect(true);
    list.resize(420, 200);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));

    // Control-clicks pick rows one by one, as a user does.
    for (int row : {0, 2, 3}) {
        const QRect r = list.visualItemRect(list.topLevelItem(row));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, row == 0 ? Qt::NoModifier : Qt::ControlModifier, r.center());
    }
    EXPECT_EQ(list.SelCount(), 3);
    EXPECT_EQ(list.SelectedRows(), QList<int>({0, 2, 3}));
    EXPECT_TRUE(list.IsSelected(2));
    EXPECT_FALSE(list.IsSelected(1));
    // Moving the current row in code keeps the others' flags.
    list.setListIndex(1);
    EXPECT_EQ(list.SelCount(), 3);
    list.setSelected(2, false);
    EXPECT_EQ(list.SelectedRows(), QList<int>({0, 3}));

    QList<int> released;
    QObject::connect(&list, &ZlList::MouseUp, &list,
                     [&](Qt::MouseButton, const QPoint& at) { released << list.HeaderColumnAt(at); });
    QHeaderView* headings = list.header();
    const QPoint onTwo(headings->sectionViewportPosition(1) + headings->sectionSize(1) / 2, headings->height() / 2);
    QTest::mouseClick(headings->viewport(), Qt::RightButton, Qt::NoModifier, onTwo);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(released, QList<int>({1, -1}));

    list.setSortMark(2, true);
    EXPECT_EQ(list.sortMarkColumn(), 2);
    EXPECT_EQ(headings->sortIndicatorOrder(), Qt::DescendingOrder);
    list.setSortMark(-1, false);
    EXPECT_EQ(list.sortMarkColumn(), -1);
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

// A box limited to five characters keeps whole characters whatever reaches
// it: typing, a paste at the end, a text the program sets; a change in the
// middle of a full box is refused and the cursor stays where it was.
TEST_F(WidgetsKit, ACharacterLimitCutsWhatReachesTheBoxBetweenWholeCharacters)
{
    const QString fire = QString::fromUtf8("\xf0\x9f\x94\xa5");
    const QString flag = QString::fromUtf8("\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa");
    enum How { Typed, Pasted, Set, PastedAt2 };
    struct Case {
        const char* name;
        QString start;
        How how;
        QString input, kept;
        int cursor = -1;  // where the cursor ends; -1: the end
    };
    const Case cases[] = {
        {"typed letters stop at the limit", "", Typed, "abcdefg", "abcde"},
        {"an emoji pasted at the limit is kept", "abcd", Pasted, fire + "x", "abcd" + fire},
        {"a flag pasted across the limit is left out", "abcd", Pasted, flag + "x", "abcd"},
        {"a mark pasted across the limit goes with its letter", "abc", Pasted, "de\u0301", "abcd"},
        {"a text the program sets", "", Set, "abcd" + flag, "abcd"},
        {"a paste in the middle of a full box is refused", "abcde", PastedAt2, "x", "abcde", 2},
        {"a paste in the middle that fits is taken", "abc", PastedAt2, fire, "ab" + fire + "c", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QLineEdit box;
        box.setText(c.start);
        LimitChars(&box, 5);
        switch (c.how) {
        case Typed: QTest::keyClicks(&box, c.input); break;
        case Pasted: box.insert(c.input); break;
        case Set: box.setText(c.input); break;
        case PastedAt2:
            box.setCursorPosition(2);
            box.insert(c.input);
            break;
        }
        EXPECT_EQ(box.text(), c.kept);
        EXPECT_EQ(box.cursorPosition(), c.cursor < 0 ? c.kept.size() : c.cursor);
    }
    // A box that holds too much when the limit is set is cut at once.
    QLineEdit full;
    full.setText("abcd" + flag);
    LimitChars(&full, 5);
    EXPECT_EQ(full.text(), QStringLiteral("abcd"));
}

}  // namespace
