/*
 * Reads the audit table into a grid and copies that grid to the clipboard. Load and
 * btnRefresh_Click both go through Fill and differ only in the procedure name they hand to the
 * error guard. Fill collects the rows as tab-separated lines first and changes the grid
 * afterwards. ClipboardText reads the grid and not the database, so the copy matches what is on
 * display, even if rows have been added since.
 */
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

namespace {

// The time stamp in the machine's short date and time form. The stored text
// form of SQLite is read by its fixed layout: the whole table passes here.
QString StampText(const VbValue& value, const QLocale& locale, const QString& format)
{
    QDateTime stamp;
    // Cutting to 19 characters drops whatever follows the seconds: "2088-01-28 20:58:58.250" is
    // read as "2088-01-28 20:58:58".
    if (value.isText())
        stamp = QDateTime::fromString(value.toText().left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Values that are not text, and text in another layout, take the general conversion. If that
    // fails too, the stored text is shown as it is, so the row still appears with its stamp.
    if (!stamp.isValid())
        stamp = value.toCDate().value_or(QDateTime());
    return stamp.isValid() ? locale.toString(stamp, format) : value.toText();
}

}  // namespace

frmAuditLog::frmAuditLog() : ZlDialog(QStringLiteral("frmAuditLog"))
{
    setWindowTitle(QStringLiteral("Audit Log"));
    AuditGrid.setObjectName(QStringLiteral("AuditGrid"));
    // The order must match the SELECT in Fill, whose fields are placed by position; the loops
    // there and in ClipboardText count on six columns.
    AuditGrid.setColumns({QStringLiteral("TimeStamp"), QStringLiteral("Object"), QStringLiteral("Change"),
                          QStringLiteral("Machine"), QStringLiteral("Machine Login"), QStringLiteral("ZLAdmin Login")});
    // The stamps are shown in the machine's own form: room for its widest month.
    const QLocale locale = QLocale::system();
    // Day 28 and minute 58 take two digits each, and all twelve months are tried because the
    // longest month name depends on the locale.
    for (int month = 1; month <= 12; ++month)
        AuditGrid.FitColumnToText(0, locale.toString(QDateTime(QDate(2088, month, 28), QTime(20, 58, 58)),
                                                     locale.dateTimeFormat(QLocale::ShortFormat)));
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
    resize(ZlTwips::Size(11000, 6000));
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
        // The guard may run this block again after a failure. Without the clear, rows read before
        // the failure would be listed twice.
        rows.clear();
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"time_stamp\", \"change_object\", \"change_type\", \"machine_name\", "
                           "\"machine_login\", \"zladmin_login\" FROM \"audit\" ORDER BY \"time_stamp\""));
        // Fetched once for the whole table, not for each row.
        const QLocale locale = QLocale::system();
        const QString format = locale.dateTimeFormat(QLocale::ShortFormat);
        for (; !rs->Eof(); rs->MoveNext()) {
            QStringList cells{StampText(rs->Fields(0), locale, format)};
            for (int c = 1; c < 6; ++c)
                cells << rs->Fields(c).toText();
            rows << cells.join(QLatin1Char('\t'));
        }
    });
    QCoreApplication::processEvents();
    // The old list stays up until the reading is over; clearing it here makes a refresh replace
    // the rows, not add to them.
    AuditGrid.Clear();
    AuditGrid.AddItems(rows);
    QCoreApplication::processEvents();
}

void frmAuditLog::btnRefresh_Click() { Fill("frmAuditLog btnRefresh"); }

// An empty cell still gives a pair of quotes, so each line keeps six fields. An empty list gives
// an empty text.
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
    // The events are processed after each step so that the wait cursor and the disabled window
    // take effect before the copying starts. The state is put back in reverse order.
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
