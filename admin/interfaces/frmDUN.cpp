#include "admin/interfaces/frmDUN.h"

#include "admin/interfaces/InterfacePages.h"
#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "shared/db/RecordSet.h"
#include "shared/text/ZlText.h"
#include "shared/text/mdlZLCommonScramble.h"
#include "shared/widgets/ZlTwips.h"

#include <QGridLayout>

namespace zladmin {

frmDUN::frmDUN(QWidget* parent)
    : SettingsPage(QStringLiteral("frmDUN"), parent,
                   QStringLiteral("Changes have been made to the DUN settings. "
                                  "Do you want your changes applied before "
                                  "continuing?")),
      fAccount(nullptr, false)
{
    setWindowTitle(QStringLiteral("Dial-Up Networking Settings"));
    resize(ZlTwips::Size(4800, 2400));
    auto* grid = new QGridLayout(this);  // owned by the page
    fUseDUN.setObjectName(QStringLiteral("fUseDUN"));
    fUseDUN.setText(QStringLiteral("Enable Dial-Up Networking"));
    fAccount.setObjectName(QStringLiteral("fAccount"));
    fAccount.setInsertPolicy(QComboBox::NoInsert);
    lblAccount.setText(QStringLiteral("Use This Account"));
    fPassword.setObjectName(QStringLiteral("fPassword"));
    fPassword.setEchoMode(QLineEdit::Password);
    lblPassword.setText(QStringLiteral("Account Password"));
    fSynchronize.setObjectName(QStringLiteral("fSynchronize"));
    fSynchronize.setText(QStringLiteral("Coordinate with Connector1"));
    btnApply.setObjectName(QStringLiteral("btnApply"));
    btnApply.setText(QStringLiteral("Apply"));
    grid->addWidget(&fUseDUN, 0, 0, 1, 2);
    grid->addWidget(&lblAccount, 1, 0);
    grid->addWidget(&fAccount, 1, 1);
    grid->addWidget(&lblPassword, 2, 0);
    grid->addWidget(&fPassword, 2, 1);
    grid->addWidget(&fSynchronize, 3, 0, 1, 2);
    grid->addWidget(&btnApply, 4, 1);
    grid->setRowStretch(5, 1);
    setApplyButton(&btnApply);
    connect(&fAccount, &QComboBox::editTextChanged, this, [this] { MarkChanged(); });
    // Choosing an entry is a change as typing one is.
    connect(&fAccount, &ZlComboBox::Click, this, [this] { MarkChanged(); });
    connect(&fSynchronize, &QCheckBox::clicked, this, [this] { MarkChanged(); });
    connect(&fPassword, &QLineEdit::textChanged, this, [this] {
        if (fPassword.text().size() > 80)
            fPassword.setText(ZlText::CutChars(fPassword.text(), 80));
        MarkChanged();
    });
    connect(&fUseDUN, &QCheckBox::clicked, this, [this] {
        // Dial-up networking cannot be enabled without an entry.
        if (fAccount.currentText().isEmpty())
            fUseDUN.setChecked(false);
        MarkChanged();
    });
}

void frmDUN::Load()
{
    mdlZLAdmin::FillDialUpEntries(fAccount);
    auto rs = LoadSettings({QStringLiteral("dun_service"), QStringLiteral("dun_password"),
                            QStringLiteral("coordinate_dun"), QStringLiteral("use_dun")},
                           "frmDUN load");
    fAccount.setText(FieldText(*rs, 0));
    fPassword.setText(mdlZLCommon::Unscramble(FieldText(*rs, 1)));
    fSynchronize.setChecked(FieldYes(*rs, 2));
    fUseDUN.setChecked(FieldYes(*rs, 3) && !fAccount.currentText().isEmpty());
    MarkClean();
}

void frmDUN::btnApply_Click()
{
    ResetErrorCounters();
    if (PasswordRefused(fPassword, QStringLiteral("dial-up password")))
        return;
    mdlZLAdmin::logchange(QStringLiteral("RovErid/Settings/DUN"), QStringLiteral("Modified"));
    UpdateSettings({{QStringLiteral("use_dun"), VbValue(fUseDUN.isChecked())},
                    {QStringLiteral("dun_service"), VbValue(fAccount.currentText())},
                    {QStringLiteral("dun_password"),
                     VbValue(mdlZLCommon::Scramble(ZlText::CutChars(fPassword.text(), 80)))},
                    {QStringLiteral("coordinate_dun"), VbValue(fSynchronize.isChecked())}},
                   "frmDUN btnApply");
    MarkClean();
}

}  // namespace zladmin
