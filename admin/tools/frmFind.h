// The log search dialog: finds a text (case-blind, positions in characters)
// in the log page's view and selects the hit; Find Next starts one
// character after the previous hit's start, so hits may overlap, and after
// "No matches found" it starts again from the top. The dialog holds the log
// view by a guarded pointer: once the page has closed, Find does nothing.
// Ctrl+F, Ctrl+N and Ctrl+C reach it before its controls.
#pragma once

#include "shared/widgets/ZlForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace zladmin {

class frmFind : public ZlDialog {
    Q_OBJECT
public:
    // log: the view searched; owner: the main window.
    frmFind(QPlainTextEdit* log, QWidget* owner);
    void Load() override;

    QLabel lblSearchString;
    QLineEdit txtSearchString;
    QPushButton btnFindFirst, btnFindNext, bntClose;

public slots:
    void btnFindFirst_Click() { Find(0); }
    void btnFindNext_Click() { Find(lastMatch_ + 1); }
    void bntClose_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Searches from start to the end of the log text.
    void Find(qint32 start);

    QPointer<QPlainTextEdit> log_;
    qint32 lastMatch_ = 0;
};

// Opens frmFind over the log page shown now, owned by owner.
void OpenFindDialog(QWidget* owner);

}  // namespace zladmin
