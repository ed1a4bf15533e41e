// The web page editor "Edit Web Page Info": a panel for the "WebPage" node of
// a recipient or group that edits the users row's template, ten texts, five
// pictures and the custom/list flags, and on Apply stores them (audit row
// first) and writes the page at once, a group's list page through
// UpdateGroupList. A deleted object, a disabled web interface or service and
// an empty template folder close it with a box. Failures go to the reporter.
#pragma once

#include "shared/widgets/ZlComboBox.h"
#include "shared/widgets/ZlForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace zladmin {

class eweb_form : public ZlForm {
    Q_OBJECT
public:
    explicit eweb_form(QWidget* parent);
    void Load() override;
    void Form_Activate();

    QLabel lblTemplate;
    ZlComboBox template_{nullptr, false};
    QLabel lblText[10];
    QLineEdit Text[10];  // Text1 .. Text10
    QLabel lblImage[5];
    QLineEdit image[5];  // image1 .. image5
    QCheckBox custom;
    QCheckBox fgroup_list;
    QCheckBox fGLFullNames;
    QPushButton Command1;

public slots:
    void Command1_Click();
    void fgroup_list_Click();

protected:
    void showEvent(QShowEvent* event) override;
    void Form_Unload(int& Cancel) override;

private:
    void Changed();
    bool IsRecipient() const;
    void EndApply();
    void CloseToDefault(bool forgetPath);

    QString key_;
    bool rowMissing_ = false;
    bool webEnabled_ = false;
    bool webService_ = false;
    bool isGroupRow_ = false;
    QString objectKind_;  // "Recipients" or another branch, from the tree
};

}  // namespace zladmin
