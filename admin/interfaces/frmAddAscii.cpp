#include "admin/interfaces/frmAddAscii.h"

#include "admin/connectors/ConnectorPages.h"
#include "admin/interfaces/InterfacePages.h"
#include "admin/interfaces/frmAdvAscii.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ErrorGuard.h"
#include "shared/text/ZlText.h"
#include "shared/widgets/ZlFocus.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QCoreApplication>
#include <QPointer>
#include <QGridLayout>

namespace zladmin {

frmAddAscii::frmAddAscii(frmAdvAscii& list, QWidget* parent)
    : ZlDialog(QStringLiteral("frmAddAscii"), parent), list_(list)
{
    setWindowTitle(QStringLiteral("Add Polling Data"));
    resize(ZlTwips::Size(6000, 2900));
    auto* grid = new QGridLayout(this);  // owned by the dialog
    struct Row {
        QLabel* label;
        const char* text;
        QWidget* control;
        const char* name;
    };
    const Row rows[] = {{&lblUser, "Recipient", &fuser, "fuser"},
                        {&lblFrom, "From", &ffrom, "ffrom"},
                        {&lblFname, "File(s)", &ffname, "ffname"},
                        {&lblFileType, "File Type", &lstFileType, "lstFileType"},
                        {&lblPath, "Path", &ffpath, "ffpath"}};
    for (int i = 0; i < 5; ++i) {
        rows[i].label->setText(QLatin1String(rows[i].text));
        rows[i].control->setObjectName(QLatin1String(rows[i].name));
        grid->addWidget(rows[i].label, i, 0);
        grid->addWidget(rows[i].control, i, 1, 1, 2);
    }
    Command1.setObjectName(QStringLiteral("Command1"));
    Command1.setText(QStringLiteral("..."));
    grid->addWidget(&Command1, 4, 3);
    btnCancel.setObjectName(QStringLiteral("btnCancel"));
    btnCancel.setText(QStringLiteral("Cancel"));
    btnApply.setObjectName(QStringLiteral("btnApply"));
    btnApply.setText(QStringLiteral("Apply"));
    grid->addWidget(&btnCancel, 5, 1);
    grid->addWidget(&btnApply, 5, 2);
    lstFileType.addItems(
        {QStringLiteral("Standard"), QStringLiteral("Custom"), QStringLiteral("Adding"), QStringLiteral("Changing")});
    CutOnLeave(&ffname, 250);
    OnLostFocus(&ffpath, [this] { ffpath_LostFocus(); });
    tmrFillRecipients.setObjectName(QStringLiteral("tmrFillRecipients"));
    tmrFillRecipients.setInterval(10);
    tmrFillRecipients.setSingleShot(true);
    connect(&tmrFillRecipients, &QTimer::timeout, this, &frmAddAscii::tmrFillRecipients_Timer);
    setDefaultButton(&btnApply);
    setCancelButton(&btnCancel);
    connect(&Command1, &QPushButton::clicked, this, &frmAddAscii::Command1_Click);
    connect(&btnCancel, &QPushButton::clicked, this, [this] { Unload(QDialog::Rejected); });
    connect(&btnApply, &QPushButton::clicked, this, &frmAddAscii::btnApply_Click);
}

void frmAddAscii::Load()
{
    CenterOver(*this, &list_);
    if (mdlZLAdmin::AddMode) {
        setWindowTitle(QStringLiteral("Add Polling Entry"));
        lstFileType.setText(QStringLiteral("Standard"));
    } else {
        setWindowTitle(QStringLiteral("Edit Polling Entry"));
        row_ = FirstSelectedRow(list_.AsciiGrid);
        ffrom.setText(list_.AsciiGrid.Cell(row_, 1));
        ffname.setText(list_.AsciiGrid.Cell(row_, 2));
        const QString type = list_.AsciiGrid.Cell(row_, 3);
        // A stored type outside the four names shows as its number.
        if (lstFileType.findText(type) < 0)
            lstFileType.addItem(type);
        lstFileType.setText(type);
        ffpath.setText(list_.AsciiGrid.Cell(row_, 4));
    }
    fuser.clear();
    fuser.addItem(QStringLiteral("Loading..."));
    fuser.setCurrentIndex(0);
    fuser.setEnabled(false);
    tmrFillRecipients.start();
}

void frmAddAscii::tmrFillRecipients_Timer()
{
    tmrFillRecipients.stop();
    // The list may be long: the hourglass says so, and the window stays
    // responsive between the entries.
    setCursor(Qt::WaitCursor);
    const QPointer<frmAddAscii> alive(this);
    QCoreApplication::processEvents();
    if (!alive)
        return;
    setEnabled(false);
    treeform* tree = MainWindow() ? MainWindow()->tree() : nullptr;
    QStringList keys{QStringLiteral("*")};
    for (const QTreeWidgetItem* branch : {tree ? tree->RecipientsNode : nullptr, tree ? tree->GroupsNode : nullptr})
        for (const QString& key : ChildTexts(branch)) {
            keys << key;
            QCoreApplication::processEvents();
            if (!alive)
                return;
        }
    fuser.clear();
    AddSorted(fuser, keys);
    const QString shown = mdlZLAdmin::AddMode ? QStringLiteral("*") : list_.AsciiGrid.Cell(row_, 0);
    if (fuser.findText(shown, Qt::MatchFixedString) < 0)
        AddSorted(fuser, {shown});
    fuser.setText(shown);
    fuser.setEnabled(true);
    setEnabled(true);
    unsetCursor();
}

void frmAddAscii::ffpath_LostFocus()
{
    // Always with its "/": the interface joins the file name to the folder.
    const QString folder = FolderWithSlash(ffpath.text());
    if (folder != ffpath.text())
        ffpath.setText(folder);
    if (!mdlZLCommon::isdir(folder))
        MsgBox(QStringLiteral("WARNING: The path does not exist"), ZlButtons::OK, QStringLiteral("Invalid Path"));
}

void frmAddAscii::Command1_Click()
{
    setEnabled(false);
    QString start = ffpath.text().trimmed();
    if (start.isEmpty())
        start = ctx().DB_Dir;
    const QString chosen = mdlZLAdmin::ShellBrowseForFolder(mdlZLCommon::RemoveBackslash(start),
                                                            QStringLiteral("Select a folder to poll."));
    if (!chosen.isEmpty())
        ffpath.setText(FolderWithSlash(mdlZLCommon::AddBackslash(chosen)));
    setEnabled(true);
    setFocus();
}

void frmAddAscii::btnApply_Click()
{
    const QStringList cells{fuser.currentText(), ffrom.text(), ZlText::CutChars(ffname.text(), 250),
                            lstFileType.currentText(), FolderWithSlash(ffpath.text())};
    if (!mdlZLAdmin::AddMode && row_ >= 0) {
        QTreeWidgetItem* item = list_.AsciiGrid.topLevelItem(row_);
        for (int c = 0; c < 5; ++c)
            item->setText(c, cells[c]);
    } else if (mdlZLAdmin::AddMode && !cells[0].isEmpty() && cells[0] != QLatin1String("Loading...")) {
        AddCells(list_.AsciiGrid, cells);
    }
    Unload(QDialog::Accepted);
}

}  // namespace zladmin
