/*
 * Edits the polled folder, its interval and two switches, and prepares that folder on Apply. Load
 * fills the boxes, the focus and click handlers keep the enabled box tied to an existing folder,
 * and apply_Click stores the values before it touches the disk. enabledState_ links Load and
 * Apply: it holds the last settled state of the enabled box, so the for-everyone question comes up
 * on a change of it. Showing or resizing the page checks the folder again and warns when it is
 * gone.
 */
#include "admin/interfaces/edit_rizedavi.h"

#include "admin/interfaces/InterfacePages.h"
#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/FolderMaker.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ErrorGuard.h"
#include "shared/widgets/ZlFocus.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QCoreApplication>
#include <QFile>
#include <QGridLayout>
#include <QResizeEvent>

#include <algorithm>

namespace zladmin {

edit_rizedavi::edit_rizedavi(QWidget* parent)
    : SettingsPage(QStringLiteral("edit_rizedavi"), parent,
                   QStringLiteral("Changes have been made to RizEdavi's "
                                  "settings. Do you want your changes applied "
                                  "before continuing?"))
{
    setWindowTitle(QStringLiteral("Edit RizEdavi Settings"));
    resize(ZlTwips::Size(6000, 2700));
    auto* grid = new QGridLayout(this);  // owned by the page
    const auto name = [](QWidget& w, const char* n) { w.setObjectName(QLatin1String(n)); };
    name(frizedavi_check, "frizedavi_check");
    name(frizedavi_path, "frizedavi_path");
    name(frizedavi_poll, "frizedavi_poll");
    name(chkRegInt, "chkRegInt");
    name(Command1, "Command1");
    name(apply, "apply");
    lblEnabled.setText(QStringLiteral("Enabled"));
    lblPath.setText(QStringLiteral("Polling Directory"));
    lblPoll.setText(QStringLiteral("Polling Interval"));
    lblRegInt.setText(QStringLiteral("Registry Integration"));
    Command1.setText(QStringLiteral("..."));
    QFont bold = Command1.font();
    bold.setBold(true);
    Command1.setFont(bold);
    apply.setText(QStringLiteral("Apply"));
    grid->addWidget(&lblEnabled, 0, 0);
    grid->addWidget(&frizedavi_check, 0, 1);
    grid->addWidget(&lblPath, 1, 0);
    grid->addWidget(&frizedavi_path, 1, 1);
    grid->addWidget(&Command1, 1, 2);
    grid->addWidget(&lblPoll, 2, 0);
    grid->addWidget(&frizedavi_poll, 2, 1);
    grid->addWidget(&lblRegInt, 3, 0);
    grid->addWidget(&chkRegInt, 3, 1);
    grid->addWidget(&apply, 4, 1);
    grid->setRowStretch(5, 1);
    setApplyButton(&apply);
    WatchField(&frizedavi_path);
    WatchField(&frizedavi_poll);
    ClampOnLeave(&frizedavi_poll, 1, 60);
    OnLostFocus(&frizedavi_path, [this] { frizedavi_path_LostFocus(); });
    connect(&chkRegInt, &QCheckBox::clicked, this, [this] { MarkChanged(); });
    connect(&frizedavi_check, &QCheckBox::clicked, this, [this] {
        // Marked before the folder test, so a click that is taken back at once still counts as a
        // change.
        MarkChanged();
        // The box can only be checked while the polled folder exists.
        if (!mdlZLCommon::isdir(frizedavi_path.text()))
            frizedavi_check.setChecked(false);
    });
    connect(&Command1, &QPushButton::clicked, this, &edit_rizedavi::Command1_Click);
}

void edit_rizedavi::Load()
{
    auto rs = LoadSettings({QStringLiteral("rizedavi_path"), QStringLiteral("rizedavi_enabled"),
                            QStringLiteral("rizedavi_poll"), QStringLiteral("rizedavi_reg_int")},
                           "edit_rizedavi load");
    frizedavi_path.setText(FieldText(*rs, 0));
    // A stored yes whose folder is gone shows as unchecked, and enabledState_ takes over what is
    // shown, not what is stored. An Apply straight after such a Load therefore stores the
    // interface as disabled without asking the for-everyone question.
    frizedavi_check.setChecked(FieldYes(*rs, 1) && mdlZLCommon::isdir(frizedavi_path.text()));
    frizedavi_poll.setText(FieldText(*rs, 2));
    chkRegInt.setChecked(FieldYes(*rs, 3));
    enabledState_ = frizedavi_check.isChecked();
    MarkClean();
}

// Extends the folder rule from clicks on the enabled box to edits of the path: when FolderBoxLeft
// answers false, the box loses its check mark.
void edit_rizedavi::frizedavi_path_LostFocus()
{
    ResetErrorCounters();
    // The readers join names to the folder directly: its "/" always, and a
    // 250-character column keeps room for it.
    if (!FolderBoxLeft(frizedavi_path,
                       QStringLiteral("The RizEdavi polled directory does not exist.  Would you like to create it?"),
                       QStringLiteral("Unable to create the RizEdavi directory")))
        frizedavi_check.setChecked(false);
}

// Starts the chooser at the folder in the box, or at the database folder when the box is blank. An
// empty answer leaves the box as it was; a chosen folder gets the same slash treatment as a typed
// one.
void edit_rizedavi::Command1_Click()
{
    QString start = frizedavi_path.text().trimmed();
    if (start.isEmpty())
        start = ctx().DB_Dir;
    const QString chosen = mdlZLAdmin::ShellBrowseForFolder(mdlZLCommon::RemoveBackslash(start),
                                                            QStringLiteral("Select a folder to poll."));
    if (!chosen.isEmpty())
        frizedavi_path.setText(FolderWithSlash(mdlZLCommon::AddBackslash(chosen)));
}

void edit_rizedavi::copySenders(const QString& folder)
{
    // A missing sender program is passed over; one the program rule refuses
    // is not copied, and its line is shown in a box.
    for (const QString& file : {QStringLiteral("beepsend"), QStringLiteral("beepsend32")}) {
        // Declared inside the loop, so that the line of a refused first program cannot be shown
        // again for the second. A refusal ends neither the loop nor the Apply that called it.
        QString refusal;
        if (!InstallFile(file, folder, &refusal) && !refusal.isEmpty())
            ReportCopyRefusal(QString(), refusal);
    }
}

// Needs folder with its closing slash, since the names are appended directly: "/srv/poll/" gives
// "/srv/poll/bad". Returns false at the first folder that cannot be made and does not try the ones
// after it.
bool edit_rizedavi::makeSubfolders(const QString& folder)
{
    for (const char* sub : {"bad", "good", "process"}) {
        const QString path = folder + QLatin1String(sub);
        // Made with FolderMaker's mode, whatever the umask: the interface
        // and the connectors write into no folder its group may write. A
        // folder already there is the operator's and keeps its mode. It is
        // made inside its parent as the drop folders' rule opens it: never
        // through a link nor into a folder others may write.
        if (mdlZLCommon::isdir(path + QLatin1Char('/')))
            continue;
        const OwnFolder made(path, OwnFolder::Rule::Trusted, FolderMaker::kMode);
        if (made.IsOpen())
            continue;
        // The wait notice comes down before the box is shown, because the caller returns on false
        // without reaching its own HideWait. The settings are stored by then, but enabledState_
        // has not moved, so a later Apply that gets through still asks the for-everyone question.
        mdlZLAdmin::HideWait();
        MsgBox(QStringLiteral("Unable to create RizEdavi %1 directory").arg(QLatin1String(sub)) +
                   (made.Refused() ? QStringLiteral("\n") + made.RefusalLine() : QString()),
               ZlButtons::OK, QStringLiteral("Unable to Update"));
        mdlZLAdmin::ChangesMade = false;
        frizedavi_check.setFocus();
        return false;
    }
    return true;
}

void edit_rizedavi::apply_Click()
{
    using namespace mdlZLAdmin;
    ResetErrorCounters();
    // Enter applies while a box may still have the focus: its rules first.
    const QString folder = FolderWithSlash(frizedavi_path.text());
    frizedavi_path.setText(folder);
    // Only the stored number is limited, the box keeps its text: 90 is stored as 60, and 0 as 1.
    const qint32 poll = std::clamp(LeadingNumber(frizedavi_poll.text()), 1, 60);
    // Read once, because processEvents below lets clicks in; the stored value, the branch taken
    // and the question then all go by the same answer.
    const bool enabled = frizedavi_check.isChecked();
    ShowWait(QStringLiteral("Updating Settings"));
    logchange(QStringLiteral("RizEdavi/Settings"), QStringLiteral("Modified"));
    UpdateSettings({{QStringLiteral("rizedavi_path"), VbValue(folder)},
                    {QStringLiteral("rizedavi_enabled"), VbValue(enabled)},
                    {QStringLiteral("rizedavi_poll"), VbValue(poll)},
                    {QStringLiteral("rizedavi_reg_int"), VbValue(chkRegInt.isChecked())}},
                   "edit_rizedavi apply");
    QCoreApplication::processEvents();
    // Runs whether the interface is on or off; the subfolders are made only when it is on.
    copySenders(folder);
    if (enabled) {
        if (!makeSubfolders(folder))
            return;
    } else {
        Guarded("edit_rizedavi apply",
                [] { AdminDb->Execute(QStringLiteral("UPDATE \"control\" SET \"rizedavi_run\" = ?"), -1, {false}); });
        QCoreApplication::processEvents();
    }
    if (enabled != enabledState_)
        AskForEveryone(enabled, QStringLiteral("ascii_service"), "edit_rizedavi apply");
    // Set whatever the answer to the question was, so a No is not asked again until the box
    // changes once more. It must stay after the comparison.
    enabledState_ = enabled;
    HideWait();
    MarkClean();
    frizedavi_check.setFocus();
}

void edit_rizedavi::warnMissingFolder()
{
    // An empty path gives no warning, as no folder has been chosen yet.
    if (!frizedavi_path.text().isEmpty() && !mdlZLCommon::isdir(frizedavi_path.text()))
        MsgBox(QStringLiteral("The RizEdavi polling directory does not exist"), ZlButtons::OK,
               QStringLiteral("Warning"));
}

void edit_rizedavi::showEvent(QShowEvent* event)
{
    SettingsPage::showEvent(event);
    warnMissingFolder();
}

void edit_rizedavi::resizeEvent(QResizeEvent* event)
{
    SettingsPage::resizeEvent(event);
    // Qt gives a widget's first resize event an invalid old size. Passing over that one, and any
    // event while the page is hidden, leaves the opening warning to showEvent.
    if (isVisible() && event->oldSize().isValid() && event->oldSize() != event->size())
        warnMissingFolder();
}

}  // namespace zladmin
