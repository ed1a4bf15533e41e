// The extra files the ASCII interface watches (asciitable): recipient, from,
// file name or pattern, file type (Standard, Custom, Adding, Changing; a
// stored number outside 0-3 shows and goes back as it was) and folder, in a
// working list that Add, Edit and Delete change. Apply writes the audit row
// and replaces the table by the list as one transaction, so a scan never
// finds the table empty halfway. Failures go to the reporter and run again.
#pragma once

#include "shared/widgets/ZlForm.h"
#include "shared/widgets/ZlList.h"

namespace zladmin {

class frmAdvAscii : public ZlDialog {
    Q_OBJECT
public:
    explicit frmAdvAscii(QWidget* parent);
    void Load() override;

    ZlList AsciiGrid;
    QPushButton btnAdd, btnEdit, btnDelete, btnCancel, btnApply;

    // "Standard" 0 ... "Changing" 3; another number as its digits.
    static QString FileTypeName(qint32 type);
    // The number of a name or of a number's text; 0 (the column's default)
    // for anything else.
    static qint32 FileTypeNumber(const QString& text);

public slots:
    void btnAdd_Click();
    void btnEdit_Click();
    void btnDelete_Click();
    void btnApply_Click();
};

}  // namespace zladmin
