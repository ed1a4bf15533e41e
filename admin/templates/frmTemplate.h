// The template editor: the `templates` row (settings, subject and body patterns) of the object
// whose "Template" node LastNodePath names. Apply checks the settings first (each bad line gets
// its own "Unknown setting: " box and nothing is stored), then writes the text back in the
// writer's form in one transaction, audited without its text. Unapplied edits are dropped on
// leaving. Database failures go to the reporter ("frmTemplate load" / "... apply") and run again.
#pragma once

#include "admin/templates/TemplateTarget.h"
#include "shared/widgets/ZlForm.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace zladmin {

class frmTemplate : public ZlForm {
    Q_OBJECT
public:
    explicit frmTemplate(QWidget* parent);
    void Load() override;
    // The page laid out for the main window's size and the tree's place.
    void ResizeForm() override;
    // Puts the texts (CR LF line ends) into the three boxes.
    void ShowTexts(const QString& settings, const QString& subject, const QString& body);
    const TemplateTarget& Target() const { return target_; }

    QLabel lblSettings, lblSubject, lblBody;
    QPlainTextEdit txtSettings, txtSubject, txtBody;
    QPushButton btnApply;

public slots:
    void btnApply_Click();

private:
    void Edited();
    TemplateTarget target_;
};

}  // namespace zladmin
