#include "admin/messages/frmExportMessages.h"

#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/widgets/ZlTwips.h"

#include <QApplication>

namespace zladmin {

namespace {

// The designed places, twips: left, top, width, height.
struct Place {
    int left, top, width, height;
};
constexpr Place kNoMessages{720, 240, 2400, 285};
constexpr Place kPendingOnly{720, 600, 2400, 285};
constexpr Place kAllMessages{720, 1080, 2400, 285};
constexpr Place kCancel{360, 1680, 1095, 375};
constexpr Place kApply{1800, 1680, 1095, 375};
constexpr int kWidth = 3165;
constexpr int kHeight = 2265;
// What the dialog loses when the first choice does not apply.
constexpr int kNoFirstChoice = 360;

void PlaceAt(QWidget& w, const Place& p, int up = 0)
{
    w.setGeometry(ZlTwips::Rect(p.left, p.top - up, p.width, p.height));
}

}  // namespace

frmExportMessages::frmExportMessages(QWidget* parent) : ZlDialog(QStringLiteral("frmExportMessages"), parent)
{
    setWindowTitle(QStringLiteral("Export Options"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    const struct {
        QAbstractButton* button;
        const char* name;
        const char* text;
    } controls[] = {
        {&optNoMessages, "optNoMessages", "Don't export messages"},
        {&optPendingOnly, "optPendingOnly", "Export pending messages only"},
        {&optAllMessages, "optAllMessages", "Export all messages"},
        {&btnCancel, "btnCancel", "Cancel"},
        {&btnApply, "btnApply", "Apply"},
    };
    for (const auto& c : controls) {
        c.button->setParent(this);
        c.button->setObjectName(QLatin1String(c.name));
        c.button->setText(QLatin1String(c.text));
    }
    choices.addButton(&optNoMessages);
    choices.addButton(&optPendingOnly);
    choices.addButton(&optAllMessages);
    optNoMessages.setChecked(true);
    PlaceAt(optNoMessages, kNoMessages);
    PlaceAt(optPendingOnly, kPendingOnly);
    PlaceAt(optAllMessages, kAllMessages);
    PlaceAt(btnCancel, kCancel);
    PlaceAt(btnApply, kApply);
    setFixedSize(ZlTwips::Size(kWidth, kHeight));
    setTabOrder(&optNoMessages, &optPendingOnly);
    setTabOrder(&optPendingOnly, &optAllMessages);
    setTabOrder(&optAllMessages, &btnApply);
    setTabOrder(&btnApply, &btnCancel);
    setDefaultButton(&btnApply);
    connect(&btnApply, &QPushButton::clicked, this, &frmExportMessages::btnApply_Click);
    connect(&btnCancel, &QPushButton::clicked, this, &frmExportMessages::btnCancel_Click);
}

void frmExportMessages::Load()
{
    setWindowIcon(QApplication::windowIcon());
    if (mdlZLAdmin::SelectedNodeText != QLatin1String("All")) {
        // The messages export alone: "no messages" is no choice there. The
        // hidden button stays selected, which that export reads as "pending".
        optNoMessages.hide();
        PlaceAt(optPendingOnly, kPendingOnly, kNoFirstChoice);
        PlaceAt(optAllMessages, kAllMessages, kNoFirstChoice);
        PlaceAt(btnCancel, kCancel, kNoFirstChoice);
        PlaceAt(btnApply, kApply, kNoFirstChoice);
        setFixedSize(ZlTwips::Size(kWidth, kHeight - kNoFirstChoice));
    }
    if (auto* main = MainWindow())
        mdlZLCommon::center_on_form(this, main);
    mdlZLAdmin::ExportMessagesOption = 0;
}

void frmExportMessages::btnApply_Click()
{
    mdlZLAdmin::ExportMessagesOption = optNoMessages.isChecked() ? 1 : optPendingOnly.isChecked() ? 2 : 3;
    Unload(QDialog::Accepted);
}

void frmExportMessages::btnCancel_Click()
{
    mdlZLAdmin::ExportMessagesOption = 0;
    Unload(QDialog::Rejected);
}

}  // namespace zladmin
