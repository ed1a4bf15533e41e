#include "admin/shell/frmAuditLog.h"

#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "shared/db/RecordSet.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLocale>

namespace zladmin {

frmAuditLog::frmAuditLog() : ZlDialog(QStringLiteral("frmAuditLog"))
{
    setWindowTitle(QStringLiteral("Audit Log"));
    AuditGrid.setObjectName(QStringLiteral("AuditGrid"));
    AuditGrid.setColumns({QStringLiteral("TimeStamp"), QStringLiteral("Object"), QStringLiteral("Change"),
                          QStringLiteral("Machine"), QStringLiteral("Machine Login"), QStringLiteral("ZLAdmin Login")});
    btnRefresh.setObjectName(QStringLiteral("btnRefresh"));
    btnRefresh.setText(QStringLiteral("Refresh"));
    btnClipboard.setObjectName(QStringLiteral("btnClipboard"));
    btnClipboard.setText(QStringLiteral("Clipboard"));
    btnClose.setObjectName(QStringLiteral("btnClose"));
    btnClose.setText(QStringLiteral("Close"));
    auto* grid = new QGridLayout(this);  // owned by the dialog
    grid->addWidget(&AuditGrid, 0, 0, 1, 3);
    grid->addWidget(&btnRefresh, 1, 0);
    grid->addWidget(&btnClipboard, 1, 1);
    grid->addWidget(&btnClose, 1, 2);
    setDefaultButton(&btnClose);
    resize(ZlTwips::ToPixels(11000), ZlTwips::ToPixels(6000));
    connect(&btnRefresh, &QPushButton::clicked, this, &frmAuditLog::btnRefresh_Click);
    connect(&btnClipboard, &QPushButton::clicked, this, &frmAuditLog::btnClipboard_Click);
    connect(&btnClose, &QPushButton::clicked, this, &frmAuditLog::btnClose_Click);
}

void frmAuditLog::Load()
{
    if (auto* main = MainWindow())
        mdlZLCommon::center_on_form(this, main);
    Fill("frmAuditLog_load");
}

void frmAuditLog::Fill(const char* procedure)
{
    QStringList rows;
    Guarded(procedure, [&] {
        rows.clear();
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"time_stamp\", \"change_object\", \"change_type\", \"machine_name\", "
                           "\"machine_login\", \"zladmin_login\" FROM \"audit\" ORDER BY \"time_stamp\""));
        const QLocale locale = QLocale::system();
        for (; !rs->Eof(); rs->MoveNext()) {
            const auto stamp = rs->Fields(0).toCDate();
            QStringList cells{stamp ? locale.toString(*stamp, QLocale::ShortFormat) : rs->Fields(0).toText()};
            for (int c = 1; c < 6; ++c)
                cells << rs->Fields(c).toText();
            rows << cells.join(QLatin1Char('\t'));
        }
    });
    QCoreApplication::processEvents();
    AuditGrid.Clear();
    AuditGrid.AddItems(rows);
    QCoreApplication::processEvents();
}

void frmAuditLog::btnRefresh_Click() { Fill("frmAuditLog btnRefresh"); }

QString frmAuditLog::ClipboardText() const
{
    QString text;
    for (int row = 0; row < AuditGrid.ListCount(); ++row) {
        QStringList cells;
        for (int c = 0; c < 6; ++c)
            cells << QLatin1Char('"') + AuditGrid.Cell(row, c) + QLatin1Char('"');
        text += cells.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return text;
}

void frmAuditLog::btnClipboard_Click()
{
    setCursor(Qt::WaitCursor);
    QCoreApplication::processEvents();
    setEnabled(false);
    QCoreApplication::processEvents();
    Prompt().SetClipboardText(ClipboardText());
    mdlZLAdmin::HideWait();
    setEnabled(true);
    unsetCursor();
}

void frmAuditLog::btnClose_Click() { Unload(QDialog::Accepted); }

}  // namespace zladmin
