// The combo box of the desktop forms. Click fires when the user picks an item
// and when code sets the list index (setListIndex), never when code sets the
// text. A pick-only list takes a typed letter (A to Z, a to z) as the next
// item with that initial (wrapping round), which fires Click too; every other
// typed character (digits, signs, the blank, Backspace) is dropped, so nothing
// is ever typed into it. An editable list keeps its text as typed: it offers
// no completion that could rewrite it. Nothing here fails.
#pragma once

#include <QComboBox>

class ZlComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ZlComboBox(QWidget* parent = nullptr, bool pickOnly = true);

    // Hides QComboBox's own, which would give a list made editable later
    // Qt's case-blind completer back.
    void setEditable(bool editable);

    int ListIndex() const { return currentIndex(); }
    // -1 clears the choice; out of range does nothing.
    void setListIndex(int index);
    int ListCount() const { return count(); }
    void AddItem(const QString& text) { addItem(text); }
    QString List(int index) const { return itemText(index); }
    // The text shown; for a pick-only list the current item.
    QString Text() const { return currentText(); }
    // An editable list takes the text as it stands; a pick-only one selects
    // the item of that text (case-blind), or none. No Click either way.
    void setText(const QString& text);

signals:
    void Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The open list of a pick-only box drops the same characters.
    bool eventFilter(QObject* watched, QEvent* event) override;
};
