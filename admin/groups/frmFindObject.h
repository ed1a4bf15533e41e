// The find window "Find In Tree": a modeless tool window over the main window
// that walks the four object branches of the settings tree for a text (in a
// node's text or its tag, case-blind) and selects the matches one by one,
// forwards or backwards. It reads only the tree; "No matches found" is its
// one message. Made once: its current match outlives a close and a reopen.
#pragma once

#include "shared/widgets/ZlForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace zladmin::groups {

class frmFindObject : public ZlForm {
    Q_OBJECT
public:
    explicit frmFindObject(QWidget* owner);
    // The kinds to search: 1 carriers, 2 recipients, 4 groups, 8 display
    // groups; read by Load only.
    qint16 FindWhat = 0;
    // Placed at the main window's top right, texts emptied, boxes from FindWhat.
    void Load() override;

    QLabel lblSearchString, lblFullName, lblLookIn;
    QLineEdit txtSearchString;
    QLineEdit txtFullName;
    QCheckBox chkCarriers, chkRecipients, chkGroups, chkDisplayGroups;
    QPushButton btnFindFirst, btnFindPrevious, btnFindNext, bntClose;

    // The node key of the current match ("" none) and its kind bit.
    QString FoundNode;
    int FoundKind = 0;

    // Opens the one window (made on first use) with FindWhat, owned by owner.
    static void Open(QWidget* owner, int findWhat);
    static frmFindObject* Instance();

public slots:
    void btnFindFirst_Click();
    void btnFindNext_Click();
    void btnFindPrevious_Click();
    void bntClose_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct Branch {
        int bit;
        QCheckBox* box;
        QString rootKey;
    };
    QVector<Branch> Branches() const;
    bool Matches(const QString& key, bool byTextOnly) const;
    void Select(const QString& key, int bit);
    void Walk(bool forward);
    void NoMatch();
};

}  // namespace zladmin::groups
