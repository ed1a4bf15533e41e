/*
 * Lays out the shared grid of a status page and runs its reads under the error guard. A derived
 * constructor fills the grid with AddBox and AddRefresh; Load then resets the error counters,
 * places the page and calls the derived RefreshStatus, which reads through Read.
 */
#include "admin/status/StatusPage.h"

#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "shared/db/RecordSet.h"
#include "shared/log/ErrorGuard.h"

namespace zladmin {

StatusPage::StatusPage(const QString& formName, const QString& caption, QWidget* parent) : ZlForm(formName, parent)
{
    setWindowTitle(caption);
    setLayout(&grid);
}

void StatusPage::Load()
{
    ResetErrorCounters();
    mdlZLAdmin::center_on_form(this);
    RefreshStatus();
}

void StatusPage::AddBox(QLineEdit& box, const char* name, const QString& label, int row, int pair)
{
    auto* text = new QLabel(label, this);  // owned by the page
    box.setObjectName(QLatin1String(name));
    box.setReadOnly(true);
    // Each pair takes two grid columns, label first: pair 0 uses columns 0 and 1, pair 1 uses
    // columns 2 and 3.
    grid.addWidget(text, row, pair * 2);
    grid.addWidget(&box, row, pair * 2 + 1);
}

void StatusPage::AddRefresh(QPushButton& button, const char* name, int row, int pairs)
{
    button.setObjectName(QLatin1String(name));
    button.setText(QStringLiteral("Refresh"));
    grid.addWidget(&button, row, 0, 1, pairs * 2, Qt::AlignHCenter);
    setDefaultButton(&button);
}

std::unique_ptr<RecordSet> StatusPage::Read(const QString& sql, const char* procedure)
{
    return Guarded(procedure, [&] { return mdlZLAdmin::AdminDb->OpenRecordset(sql); });
}

}  // namespace zladmin
