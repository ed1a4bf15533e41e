/*
 * Edits one settings row that says whether, how often, from where and with which rules an
 * automatic import runs. Columns() fixes the order of the fields, and both Load and apply_Click
 * address them by position, so reading and writing stay in step only through that list. Load also
 * keeps the stored import types, because a number without a matching list item has to survive an
 * Apply. Every edit marks the page as changed; Load clears that mark as its last step.
 */
#include "admin/shell/frmSyncImport.h"

#include "admin/shell/mdlZLAdmin.h"
#include "shared/db/RecordSet.h"
#include "shared/widgets/ZlTwips.h"

#include <QGridLayout>
#include <QLabel>

namespace zladmin {

namespace {

// In the order Apply writes them.
QStringList Columns()
{
    // The positions are a contract: 0 to 2 are the switch, the interval and the folder, then kind
    // k takes 3 + 2k for its box and 4 + 2k for its type. For groups, k = 2, that gives 7 and 8. A
    // column inserted in between shifts every later field in Load and apply_Click.
    return {QStringLiteral("import_enabled"),         QStringLiteral("import_time"),
            QStringLiteral("import_folder"),          QStringLiteral("import_carriers"),
            QStringLiteral("import_carriers_type"),   QStringLiteral("import_recipients"),
            QStringLiteral("import_recipients_type"), QStringLiteral("import_groups"),
            QStringLiteral("import_groups_type"),     QStringLiteral("import_security"),
            QStringLiteral("import_security_type")};
}

// An item's position is the number stored in the type column, so "Add/Update" is stored as 2.
// Reordering the items changes the meaning of rows already saved, and a fifth item also needs the
// upper limit of 3 in Load raised.
const char* const kTypeItems[] = {"Add Only", "Update Only", "Add/Update", "Add/Update/Remove"};

}  // namespace

frmSyncImport::frmSyncImport(QWidget* parent) : SettingsPage(QStringLiteral("frmSyncImport"), parent, QString())
{
    resize(ZlTwips::Size(6600, 5200));
    auto* grid = new QGridLayout(this);  // owned by the page
    int r = 0;
    chkEnabled.setObjectName(QStringLiteral("chkEnabled"));
    chkEnabled.setText(QStringLiteral("Enable automatic import"));
    grid->addWidget(&chkEnabled, r++, 0, 1, 2);
    const auto field = [&](QLineEdit* edit, const char* name, const char* caption) {
        edit->setObjectName(QLatin1String(name));
        grid->addWidget(new QLabel(QLatin1String(caption), this), r, 0);  // owned by the page
        grid->addWidget(edit, r++, 1);
        WatchField(edit);
    };
    field(&txtInterval, "txtInterval", "Import interval (minutes)");
    field(&txtFolder, "txtFolder", "Import folder");
    SlashOnLeave(&txtFolder);
    const struct {
        const char* box;
        const char* caption;
        const char* list;
        const char* note;
    } rows[] = {{"chkCarriers", "Import carriers", "lstCarrierType", "(includes templates)"},
                {"chkRecipients", "Import recipients", "lstRecipientType", "(includes templates, mailboxes, ad-hoc)"},
                {"chkGroups", "Import groups", "lstGroupType", "(includes members, maiboxes, ad-hoc, oncall)"},
                {"chkSecurity", "Import security", "lstSecurityType", nullptr}};
    // The captions in rows[] are matched to kinds() by index alone, so both lists must keep the
    // same order.
    const auto all = kinds();
    for (int k = 0; k < 4; ++k) {
        const Kind& kind = all[k];
        kind.box->setObjectName(QLatin1String(rows[k].box));
        kind.box->setText(QLatin1String(rows[k].caption));
        kind.type->setObjectName(QLatin1String(rows[k].list));
        for (const char* item : kTypeItems)
            kind.type->AddItem(QLatin1String(item));
        grid->addWidget(kind.box, r, 0);
        grid->addWidget(kind.type, r++, 1);
        if (rows[k].note)
            grid->addWidget(new QLabel(QLatin1String(rows[k].note), this), r++, 0, 1, 2);  // owned by the page
        connect(kind.box, &QCheckBox::toggled, this, [this] { MarkChanged(); });
        connect(kind.type, &ZlComboBox::Click, this, [this] { MarkChanged(); });
    }
    connect(&chkEnabled, &QCheckBox::toggled, this, [this] { MarkChanged(); });
    apply.setObjectName(QStringLiteral("apply"));
    apply.setText(QStringLiteral("Apply"));
    grid->addWidget(&apply, r, 1);
    setApplyButton(&apply);
}

void frmSyncImport::Load()
{
    auto rs = LoadSettings(Columns(), "frmSyncImport load");
    // Without a settings row the controls and storedTypes_ stay as they were.
    if (!rs->Eof()) {
        chkEnabled.setChecked(rs->Fields(0).toCBool().value_or(false));
        txtInterval.setText(rs->Fields(1).toText());
        txtFolder.setText(rs->Fields(2).toText());
        const auto all = kinds();
        for (int k = 0; k < 4; ++k) {
            all[k].box->setChecked(rs->Fields(3 + 2 * k).toCBool().value_or(false));
            storedTypes_[k] = static_cast<qint16>(mdlZLAdmin::LeadingNumber(rs->Fields(4 + 2 * k).toText()));
            // A stored 7, for example, selects nothing, while storedTypes_ still holds the 7 for
            // typeToStore.
            all[k].type->setListIndex(storedTypes_[k] >= 0 && storedTypes_[k] <= 3 ? storedTypes_[k] : -1);
        }
    }
    // Must come last: setChecked emits toggled when a box changes, which marks the page as changed
    // during loading.
    MarkClean();
}

qint16 frmSyncImport::typeToStore(int kind)
{
    const int index = kinds()[kind].type->ListIndex();
    return index >= 0 ? static_cast<qint16>(index) : storedTypes_[kind];
}

void frmSyncImport::apply_Click()
{
    mdlZLAdmin::ErrorTries = 0;
    mdlZLAdmin::ErrorCycles = 0;
    const QStringList columns = Columns();
    // The interval is reduced to its leading number: "15 min" is stored as 15, an empty field as
    // 0.
    QList<QPair<QString, VbValue>> values = {{columns[0], VbValue(chkEnabled.isChecked())},
                                             {columns[1], VbValue(mdlZLAdmin::LeadingNumber(txtInterval.text()))},
                                             {columns[2], VbValue(txtFolder.text())}};
    const auto all = kinds();
    for (int k = 0; k < 4; ++k) {
        values.append({columns[3 + 2 * k], VbValue(all[k].box->isChecked())});
        values.append({columns[4 + 2 * k], VbValue(typeToStore(k))});
    }
    StoreSettings(QStringLiteral("Database/Synchronization/Import"), values, "frmSyncImport Apply");
    chkEnabled.setFocus();
}

}  // namespace zladmin
