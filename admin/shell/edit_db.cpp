#include "admin/shell/edit_db.h"

#include "admin/shell/mdlZLAdmin.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/ErrorGuard.h"
#include "shared/text/ZlText.h"
#include "shared/widgets/ZlFocus.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QGridLayout>
#include <QRegularExpression>

namespace zladmin {

namespace {

const QStringList& BackupEntries()
{
    static const QStringList entries = {QStringLiteral("Never"),   QStringLiteral("Daily"),
                                        QStringLiteral("Weekly"),  QStringLiteral("Monthly"),
                                        QStringLiteral("Quarterly"), QStringLiteral("Bi-yearly"),
                                        QStringLiteral("Yearly")};
    return entries;
}

bool IsWholeNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*[-+]?\\d+\\s*$"));
    return number.match(text).hasMatch();
}

}  // namespace

edit_db::edit_db(QWidget* parent)
    : SettingsPage(QStringLiteral("edit_db"), parent,
                   QStringLiteral("Changes have been made to the database settings. Do you want your changes applied "
                                  "before continuing?")),
      cmbBackup(nullptr, false)
{
    resize(ZlTwips::Size(6600, 4600));
    auto* grid = new QGridLayout(this);  // owned by the page
    const auto label = [this](const char* text) { return new QLabel(QLatin1String(text), this); };  // owned by the page
    fpurge_after.setObjectName(QStringLiteral("fpurge_after"));
    grid->addWidget(label("Purge After (days)"), 0, 0);
    grid->addWidget(&fpurge_after, 0, 1);
    btnPurgeNow.setObjectName(QStringLiteral("btnPurgeNow"));
    btnPurgeNow.setText(QStringLiteral("Run Purge Now"));
    grid->addWidget(&btnPurgeNow, 0, 2);
    grid->addWidget(label("Recipient Extra Field Labels"), 1, 0, 1, 3);
    for (int i = 0; i < 4; ++i) {
        txtExtra[i].setObjectName(QStringLiteral("txtExtra%1").arg(i + 1));
        grid->addWidget(new QLabel(QStringLiteral("Field%1 Label").arg(i + 1), this), 2 + i, 0);
        grid->addWidget(&txtExtra[i], 2 + i, 1);
        WatchField(&txtExtra[i]);
        QLineEdit* field = &txtExtra[i];
        OnLostFocus(field, [field] {
            if (field->text().size() > 20)
                field->setText(ZlText::CutChars(field->text(), 20));
        });
    }
    chkArchive.setObjectName(QStringLiteral("chkArchive"));
    chkArchive.setText(QStringLiteral("Move messages to archive"));
    grid->addWidget(&chkArchive, 6, 0, 1, 2);
    txtMoveAfter.setObjectName(QStringLiteral("txtMoveAfter"));
    grid->addWidget(label("Move After (days)"), 7, 0);
    grid->addWidget(&txtMoveAfter, 7, 1);
    cmbBackup.setObjectName(QStringLiteral("cmbBackup"));
    for (const QString& e : BackupEntries())
        cmbBackup.AddItem(e);
    grid->addWidget(label("Prompt for backup"), 8, 0);
    grid->addWidget(&cmbBackup, 8, 1);
    chkBackupMessages.setObjectName(QStringLiteral("chkBackupMessages"));
    chkBackupMessages.setText(QStringLiteral("Include messages in backup"));
    grid->addWidget(&chkBackupMessages, 9, 0, 1, 2);
    apply.setObjectName(QStringLiteral("apply"));
    apply.setText(QStringLiteral("Apply"));
    grid->addWidget(&apply, 10, 1);
    setApplyButton(&apply);
    WatchField(&fpurge_after);
    WatchField(&txtMoveAfter);
    ClampOnLeave(&fpurge_after, -1, 365);
    ClampOnLeave(&txtMoveAfter, 0, 365);
    connect(&cmbBackup, &ZlComboBox::Click, this, [this] { MarkChanged(); });
    connect(&cmbBackup, &QComboBox::editTextChanged, this, [this] { MarkChanged(); });
    connect(&chkBackupMessages, &QCheckBox::toggled, this, [this] { MarkChanged(); });
    connect(&chkArchive, &QCheckBox::toggled, this, &edit_db::chkArchive_Click);
    connect(&btnPurgeNow, &QPushButton::clicked, this, &edit_db::btnPurgeNow_Click);
}

void edit_db::Load()
{
    mdlZLAdmin::center_on_form(this);
    auto rs = ReadSettings({QStringLiteral("purge_after"), QStringLiteral("extra1_label"), QStringLiteral("extra2_label"),
                            QStringLiteral("extra3_label"), QStringLiteral("extra4_label"), QStringLiteral("archive_db"),
                            QStringLiteral("archive_after"), QStringLiteral("admin_backup")},
                           "edit_db load");
    if (rs->Eof())
        return;
    fpurge_after.setText(rs->Fields(0).toText());
    const qint32 code = rs->Fields(7).toCLng().value_or(0);
    chkBackupMessages.setChecked(code > 10);
    const qint32 entry = code > 10 ? code - 10 : code;
    if ((code >= 0 && code <= 6) || (code >= 11 && code <= 16))
        cmbBackup.setListIndex(entry);
    else
        cmbBackup.setListIndex(-1);
    for (int i = 0; i < 4; ++i)
        txtExtra[i].setText(rs->Fields(1 + i).toText());
    chkArchive.setChecked(rs->Fields(5).toCBool().value_or(false));
    txtMoveAfter.setEnabled(chkArchive.isChecked());
    txtMoveAfter.setText(rs->Fields(6).toText());
    MarkClean();
}

void edit_db::chkArchive_Click()
{
    MarkChanged();
    txtMoveAfter.setEnabled(chkArchive.isChecked());
}

qint32 edit_db::BackupCode() const
{
    const qint32 code = qint32(BackupEntries().indexOf(cmbBackup.Text()));
    if (code <= 0)
        return 0;
    return chkBackupMessages.isChecked() ? code + 10 : code;
}

std::optional<qint32> edit_db::PurgeDays()
{
    if (IsWholeNumber(fpurge_after.text()))
        return mdlZLAdmin::LeadingNumber(fpurge_after.text());
    MsgBox(QStringLiteral("Purge After must be a whole number of days (-1 to 365)."), ZlButtons::OK,
           QStringLiteral("Invalid Entry"));
    fpurge_after.setFocus();
    return std::nullopt;
}

void edit_db::apply_Click()
{
    mdlZLAdmin::ErrorTries = 0;
    mdlZLAdmin::ErrorCycles = 0;
    const std::optional<qint32> days = PurgeDays();
    if (!days)
        return;
    mdlZLAdmin::ShowWait(QStringLiteral("Updating Settings"));
    QList<QPair<QString, VbValue>> values = {{QStringLiteral("purge_after"), VbValue(*days)}};
    for (int i = 0; i < 4; ++i)
        values.append({QStringLiteral("extra%1_label").arg(i + 1), VbValue(ZlText::CutChars(txtExtra[i].text(), 20))});
    values.append({QStringLiteral("archive_db"), VbValue(chkArchive.isChecked())});
    values.append({QStringLiteral("archive_after"), VbValue(mdlZLAdmin::LeadingNumber(txtMoveAfter.text()))});
    values.append({QStringLiteral("admin_backup"), VbValue(BackupCode())});
    UpdateSettings(values, "edit_db apply");
    mdlZLAdmin::logchange(QStringLiteral("Database/Settings"), QStringLiteral("Modified"));
    MarkClean();
    mdlZLAdmin::HideWait();
    fpurge_after.setFocus();
}

void edit_db::btnPurgeNow_Click()
{
    mdlZLAdmin::ErrorTries = 0;
    mdlZLAdmin::ErrorCycles = 0;
    const std::optional<qint32> days = PurgeDays();
    if (!days)
        return;
    setCursor(Qt::WaitCursor);
    const QDateTime bound = mdlDatabase::NowCorrected().addDays(-qint64(*days));
    Guarded("btnPurgeNow", [&] {
        mdlZLAdmin::AdminDb->Execute(QStringLiteral("DELETE FROM \"messages\" WHERE \"sent\" = ") +
                                         mdlDatabase::SqlTrue() + QStringLiteral(" AND \"date_time_requested\" < ?"),
                                     30, {mdlDatabase::BindValue(VbValue(bound))});
    });
    unsetCursor();
}

}  // namespace zladmin
