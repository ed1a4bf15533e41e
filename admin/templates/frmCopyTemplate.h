// The template copy dialog of carriers and recipients: Copy From takes the current list entry's
// template into the current object, Copy To puts the object's template into every selected entry
// (batches of 100, events run between them). Each target row is replaced in one transaction, so a
// failure never leaves a target emptied. One audit row per Copy. Failures go to the reporter
// ("frmCopyTemplate copy") and run again.
#pragma once

#include "admin/templates/TemplateTarget.h"
#include "shared/widgets/ZlForm.h"

#include <QListWidget>
#include <QPushButton>

namespace zladmin {

class frmCopyTemplate : public ZlDialog {
    Q_OBJECT
public:
    explicit frmCopyTemplate(QWidget* parent);
    void Load() override;

    bool CopyFrom = false;
    QListWidget lstTemplates;
    QPushButton btnCopy, btnCancel;

    // List entries gone through per batch of Copy To.
    static constexpr int BatchSize = 100;

public slots:
    void btnCopy_Click();
    void btnCancel_Click() { Unload(QDialog::Rejected); }

private:
    struct Texts {
        bool found = false;
        QString settings, subject, body;
    };
    Texts ReadRow(const QString& name);
    // Replaces the object's row by the texts; none when they are all empty
    // (Copy To) or the source had no row (Copy From).
    void Replace(const QString& name, const Texts& texts, bool keepEmpty);
    void CopyFromCurrent(const QString& source);
    void CopyToSelected();

    TemplateTarget target_;
};

}  // namespace zladmin
