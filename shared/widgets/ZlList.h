// The multi-column list of the desktop forms: a flat QTreeWidget whose rows
// are added as tab-separated text (each tab starts the next column), read back
// cell by cell, and picked by ListIndex (-1: none). Nothing here fails; a
// cell outside the list reads "".
#pragma once

#include <QStringList>
#include <QTreeWidget>

class ZlList : public QTreeWidget {
    Q_OBJECT
public:
    explicit ZlList(QWidget* parent = nullptr);

    void setColumns(const QStringList& headings);
    // One row from "a\tb\tc"; a row with more fields than columns keeps the
    // first ones.
    void AddItem(const QString& tabText);
    // Many rows at once, without repainting between them.
    void AddItems(const QStringList& tabTexts);
    // A sorted list keeps its rows in case-blind order of their first cell
    // ("(G) " entries ahead of keys): AddItem and AddItems place each row.
    void setSortedCaseBlind(bool sorted) { sorted_ = sorted; }
    // The row whose first cell is text (exact), or -1.
    int FindRow(const QString& text) const;
    void RemoveRow(int row);
    void Clear() { clear(); }
    int ListCount() const { return topLevelItemCount(); }
    int ListIndex() const;
    void setListIndex(int index);
    QString Cell(int row, int column) const;
    // The row's cells joined by tabs again.
    QString RowText(int row) const;

private:
    bool sorted_ = false;
};
