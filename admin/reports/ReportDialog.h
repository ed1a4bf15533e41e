// The base of the report dialogs, panels right of the settings tree: the scope list
// lstRecipients ("(ALL)" first and selected after every fill), the output frame (Print
// report with Preview, or Write report to file with its path and "..." button) and Print,
// which checks the dialog's own scope first, then the file name, and then takes the road
// of the output chosen. Snapshot gives what the renderers read. Refusals are boxes titled
// "Can't Generate Report"; a cancelled file or printer dialog ends silently.
#pragma once

#include "admin/reports/ReportRequest.h"
#include "shared/widgets/ZlForm.h"
#include "shared/widgets/ZlList.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

class QTreeWidgetItem;

namespace zladmin {

class ReportDialog : public ZlForm {
    Q_OBJECT
public:
    ReportDialog(const QString& formName, QWidget* parent);

    // What the renderers read, taken now.
    virtual reports::ReportRequest Snapshot() const;

    QLabel lblRecipient;
    ZlList lstRecipients;
    QFrame Frame1;
    QRadioButton optPrint;
    QCheckBox chkPreview;
    QRadioButton optSave;
    QLineEdit txtSaveTo;
    QPushButton btnBrowse;
    QPushButton btnPrint;
    // The option pairs exclusive by group: a form's own pair would otherwise
    // take the frame's options as its siblings.
    QButtonGroup outputOptions;

public slots:
    void optPrint_Click();
    void optSave_Click();
    void btnBrowse_Click();
    void btnPrint_Click();

protected:
    // The dialog's own refusal before the file name check: a box text, or
    // "" to go on.
    virtual QString ScopeRefusal() const { return QString(); }
    // After the checks, before the road: the server chooser of archive mode
    // (the message reports).
    virtual void ChooseServer() {}
    // "Procedure: <form> btnPrint" etc.
    QByteArray Procedure(const char* member) const;
    // The list filled: the items sorted, then "(ALL)" put first and selected.
    void FillList(const QStringList& items);
    // The texts of a tree branch's children.
    static QStringList ChildTexts(QTreeWidgetItem* branch);
    // Places the output frame's controls; top in twips.
    void PlaceOutputFrame(int top);
    void Pointers(bool busy);
    // The rows and flags of the list into a request.
    void SnapshotList(reports::ReportRequest& request) const;
};

// A refusal box of the report dialogs.
void CantGenerate(const QString& text);

}  // namespace zladmin
