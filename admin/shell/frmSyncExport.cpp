#include "admin/shell/frmSyncExport.h"

#include "admin/shell/mdlZLAdmin.h"
#include "shared/db/RecordSet.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QGridLayout>
#include <QLabel>

namespace zladmin {

namespace {

QStringList Columns()
{
    QStringList c = {QStringLiteral("export_enabled"), QStringLiteral("export_time")};
    for (int i = 1; i <= 8; ++i)
        c << QStringLiteral("export_folder%1").arg(i);
    c << QStringLiteral("export_carriers") << QStringLiteral("export_recipients") << QStringLiteral("export_groups")
      << QStringLiteral("export_security");
    return c;
}

}  // namespace

frmSyncExport::frmSyncExport(QWidget* parent) : SettingsPage(QStringLiteral("frmSyncExport"), parent, QString())
{
    resize(ZlTwips::Size(6600, 6000));
    auto* grid = new QGridLayout(this);  // owned by the page
    int r = 0;
    chkEnabled.setObjectName(QStringLiteral("chkEnabled"));
    chkEnabled.setText(QStringLiteral("Enable automatic export"));
    grid->addWidget(&chkEnabled, r++, 0, 1, 2);
    txtInterval.setObjectName(QStringLiteral("txtInterval"));
    grid->addWidget(new QLabel(QStringLiteral("Export interval (minutes)"), this), r, 0);  // owned by the page
    grid->addWidget(&txtInterval, r++, 1);
    WatchField(&txtInterval);
    for (int i = 0; i < 8; ++i) {
        QLineEdit* field = &txtFolder[i];
        field->setObjectName(QStringLiteral("txtFolder%1").arg(i + 1));
        grid->addWidget(new QLabel(QStringLiteral("Export folder %1").arg(i + 1), this), r, 0);  // owned by the page
        grid->addWidget(field, r++, 1);
        WatchField(field);
        SlashOnLeave(field);
    }
    const struct {
        QCheckBox* box;
        const char* name;
        const char* caption;
    } boxes[] = {{&chkCarriers, "chkCarriers", "Export carriers"},
                 {&chkRecipients, "chkRecipients", "Export recipients"},
                 {&chkGroups, "chkGroups", "Export groups"},
                 {&chkSecurity, "chkSecurity", "Export security"}};
    // Two by two, so that the page fits the main window's smallest height.
    int k = 0;
    for (const auto& b : boxes) {
        b.box->setObjectName(QLatin1String(b.name));
        b.box->setText(QLatin1String(b.caption));
        grid->addWidget(b.box, r + k / 2, k % 2);
        ++k;
    }
    r += 2;
    for (QCheckBox* box : {&chkEnabled, &chkCarriers, &chkRecipients, &chkGroups, &chkSecurity})
        connect(box, &QCheckBox::toggled, this, [this] { MarkChanged(); });
    apply.setObjectName(QStringLiteral("apply"));
    apply.setText(QStringLiteral("Apply"));
    grid->addWidget(&apply, r, 1);
    setApplyButton(&apply);
}

void frmSyncExport::Load()
{
    auto rs = LoadSettings(Columns(), "frmSyncExport load");
    if (!rs->Eof()) {
        chkEnabled.setChecked(rs->Fields(0).toCBool().value_or(false));
        txtInterval.setText(rs->Fields(1).toText());
        for (int i = 0; i < 8; ++i)
            txtFolder[i].setText(rs->Fields(2 + i).toText());
        const auto boxes = kinds();
        for (int i = 0; i < 4; ++i)
            boxes[i]->setChecked(rs->Fields(10 + i).toCBool().value_or(false));
    }
    MarkClean();
}

void frmSyncExport::apply_Click()
{
    mdlZLAdmin::ErrorTries = 0;
    mdlZLAdmin::ErrorCycles = 0;
    // The column holds 255 characters; a longer folder would fail the update.
    for (int i = 0; i < 8; ++i)
        if (txtFolder[i].text().size() > 255) {
            MsgBox(QStringLiteral("Export folder %1 is longer than 255 characters.").arg(i + 1), ZlButtons::OK,
                   QStringLiteral("Invalid Entry"));
            txtFolder[i].setFocus();
            return;
        }
    const QStringList columns = Columns();
    QList<QPair<QString, VbValue>> values = {{columns[0], VbValue(chkEnabled.isChecked())},
                                             {columns[1], VbValue(mdlZLAdmin::LeadingNumber(txtInterval.text()))}};
    for (int i = 0; i < 8; ++i)
        values.append({columns[2 + i], VbValue(txtFolder[i].text())});
    const auto boxes = kinds();
    for (int i = 0; i < 4; ++i)
        values.append({columns[10 + i], VbValue(boxes[i]->isChecked())});
    StoreSettings(QStringLiteral("Database/Syncronization/Export"), values, "frmSyncExport Apply");
    chkEnabled.setFocus();
}

}  // namespace zladmin
