// The multi-column list of the desktop forms: a flat QTreeWidget whose rows are added as
// tab-separated text, read back cell by cell and picked by ListIndex (-1: none). It sorts on up to
// six keys (column, direction, text, number or date), keeps itself sorted while rows are added
// when asked, selects one or many rows, and names the heading under the pointer when a button is
// released. Nothing fails; a cell outside the list reads "".
#pragma once

#include <QList>
#include <QPoint>
#include <QStringList>
#include <QTreeWidget>

class ZlList : public QTreeWidget {
    Q_OBJECT
public:
    // How a sort key compares its cells. Text is case-blind; Number reads the
    // cell's leading number (a blank cell is 0); DateTime reads a date as a
    // person writes it, a blank or unreadable cell sorting first.
    enum class Compare { Text, Number, DateTime };
    struct SortKey {
        int column = 0;
        Compare compare = Compare::Text;
        bool descending = false;
    };
    static constexpr int MaxSortKeys = 6;

    explicit ZlList(QWidget* parent = nullptr);

    void setColumns(const QStringList& headings);
    // A column that shows dates with times ("2024-05-08 12:00:00") is made
    // at least as wide as such a cell needs in the list's font.
    void FitDateTimeColumn(int column);
    int DateTimeWidth() const;
    // The column made at least as wide as a cell showing text needs.
    void FitColumnToText(int column, const QString& text);
    // One row from "a\tb\tc"; a row with more fields than columns keeps the
    // first ones. A list that keeps itself sorted places the row by its keys.
    void AddItem(const QString& tabText);
    // Many rows at once, without repainting between them.
    void AddItems(const QStringList& tabTexts);
    // A row put before row `row` (at the end when row is out of range), where
    // it stays even in a sorted list.
    void InsertItem(int row, const QString& tabText);
    // A sorted list keeps its rows in case-blind order of their first cell
    // ("(G) " entries ahead of keys): AddItem and AddItems place each row.
    void setSortedCaseBlind(bool sorted);
    // The row whose first cell is text (exact), or -1.
    int FindRow(const QString& text) const;
    void RemoveRow(int row);
    void Clear() { clear(); }
    int ListCount() const { return topLevelItemCount(); }
    // The current row, which code may set (the list scrolls to it); -1: none.
    int ListIndex() const;
    void setListIndex(int index);
    QString Cell(int row, int column) const;
    // The row's cells joined by tabs again.
    QString RowText(int row) const;

    // Several rows selected at once (shift and control extend the choice).
    void setMultiSelect(bool many);
    bool IsSelected(int row) const;
    void setSelected(int row, bool selected);
    int SelCount() const;
    QList<int> SelectedRows() const;

    // Sort keys, the first deciding first; more than six are cut to six,
    // keys naming no column are dropped. Sort() orders the rows once (equal
    // rows keep their order); setKeepSorted(true) sorts now and places every
    // row added later, false leaves rows where they are put from then on.
    void setSortKeys(const QList<SortKey>& keys);
    QList<SortKey> sortKeys() const { return keys_; }
    void Sort();
    void setKeepSorted(bool keep);
    bool keepSorted() const { return keepSorted_; }
    // The heading mark of the sorted column (-1 clears it).
    void setSortMark(int column, bool descending);
    int sortMarkColumn() const;

    // The column whose heading lies under a global point, or -1 when the
    // point is not over the headings.
    int HeaderColumnAt(const QPoint& globalPos) const;

signals:
    // A mouse button released over the rows or the headings.
    void MouseUp(Qt::MouseButton button, const QPoint& globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QTreeWidgetItem* makeRow(const QString& tabText) const;
    void WidenColumn(int column, int cellWidth);
    bool before(const QTreeWidgetItem* a, const QTreeWidgetItem* b) const;
    void placeSorted(QList<QTreeWidgetItem*> rows);
    QList<QTreeWidgetItem*> sortedByKeys(const QList<QTreeWidgetItem*>& rows) const;

    QList<SortKey> keys_;
    bool keepSorted_ = false;
};
