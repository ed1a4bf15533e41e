/*
 * Edits the web interface's two folders, URL and interval, and on Apply fills those folders with
 * templates, pictures and programs. Load and the click and focus handlers keep the enabled box
 * checked only while both folders exist. apply_Click stores the settings first, then either runs
 * installPages or clears the run flag, and last offers ForEveryone, which moves the recipients'
 * web pages in or out of service. enabledState_ holds the last loaded or fully applied state and
 * decides whether that offer is made.
 */
#include "admin/interfaces/edit_zovera.h"

#include "admin/connectors/ConnectorPages.h"
#include "admin/interfaces/InterfacePages.h"
#include "admin/recipients/ObjectFolders.h"
#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ErrorGuard.h"
#include "shared/text/ZlText.h"
#include "shared/widgets/ZlFocus.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QCoreApplication>
#include <QFile>
#include <QGridLayout>
#include <QResizeEvent>

#include <algorithm>

namespace zladmin {

namespace {

// The first entry is the one installPages tries alone before it goes on to the others, so it
// should be a file that is sure to be shipped.
const QStringList Templates = {QStringLiteral("basic.htm"),  QStringLiteral("anyuser.htm"),
                               QStringLiteral("ad-hoc.htm"), QStringLiteral("multipage.htm"),
                               QStringLiteral("list.htm"),   QStringLiteral("guilist.htm")};
// installPages copies the first and the last entry by position; a third picture put between them
// would not be copied.
const QStringList Pictures = {QStringLiteral("pager.gif"), QStringLiteral("zephlinkwebclient.gif")};

// Makes folder + sub unless it is there; true when Apply has just made it.
bool NewSubfolder(const QString& folder, const char* sub, bool& failed)
{
    // There are three outcomes: true for a folder just made, false with failed unset for one
    // already there, and false with failed set for one that could not be made. A caller must look
    // at failed before it takes a false as good news.
    failed = false;
    const QString path = folder + QLatin1String(sub);
    // Because an existing folder answers false, its files are not copied again, and templates the
    // operator has edited there survive each later Apply.
    if (mdlZLCommon::isdir(path + QLatin1Char('/')))
        return false;
    failed = !OwnFolder(path, OwnFolder::Rule::Trusted, FolderMaker::kServedMode).IsOpen();
    return !failed;
}

}  // namespace

edit_zovera::edit_zovera(QWidget* parent)
    : SettingsPage(
          QStringLiteral("edit_zovera"), parent,
          QStringLiteral("Changes have been made to ZovEra's settings. Do you want your changes applied before "
                         "continuing?"))
{
    setWindowTitle(QStringLiteral("Edit ZovEra Settings"));
    resize(ZlTwips::Size(6600, 3200));
    auto* grid = new QGridLayout(this);  // owned by the page
    AddBoxRows(*grid, 0,
               {{&lblEnabled, "Enabled", &fzovera_check, "fzovera_check"},
                {&lblPath, "Web Pages Path", &fzovera_path, "fzovera_path"},
                {&lblCgiPath, "CGI Data Path", &fzoveracgi_path, "fzoveracgi_path"},
                {&lblUrl, "CGI URL", &fzoveracgi_url, "fzoveracgi_url"},
                {&lblPoll, "Polling Interval", &fzovera_poll, "fzovera_poll"}});
    QFont bold = Command5.font();
    bold.setBold(true);
    for (QPushButton* b : {&Command5, &Command4}) {
        b->setText(QStringLiteral("..."));
        b->setFont(bold);
    }
    Command5.setObjectName(QStringLiteral("Command5"));
    Command4.setObjectName(QStringLiteral("Command4"));
    grid->addWidget(&Command5, 1, 2);
    grid->addWidget(&Command4, 2, 2);
    apply.setObjectName(QStringLiteral("apply"));
    apply.setText(QStringLiteral("Apply"));
    grid->addWidget(&apply, 5, 1);
    grid->setRowStretch(6, 1);
    setApplyButton(&apply);
    for (QLineEdit* box : {&fzovera_path, &fzoveracgi_path, &fzoveracgi_url, &fzovera_poll})
        WatchField(box);
    CutOnLeave(&fzoveracgi_url, 250);
    ClampOnLeave(&fzovera_poll, 1, 60);
    OnLostFocus(&fzovera_path, [this] {
        if (!FolderBoxLeft(fzovera_path,
                           QStringLiteral("The web pages directory does not exist.  Would you like to create it?"),
                           QStringLiteral("Unable to create the web pages directory"), true,
                           FolderMaker::kServedMode))
            fzovera_check.setChecked(false);
    });
    // Unlike the web pages folder above, this one is given no served mode when it is created.
    OnLostFocus(&fzoveracgi_path, [this] {
        if (!FolderBoxLeft(fzoveracgi_path,
                           QStringLiteral("The web cgi directory does not exist.  Would you like to create it?"),
                           QStringLiteral("Unable to create the web cgi directory"), true))
            fzovera_check.setChecked(false);
    });
    connect(&fzovera_check, &QCheckBox::clicked, this, [this] {
        // Marked before the folder test, so a click that is taken back still counts as a change.
        MarkChanged();
        // Only while both folders exist.
        if (!mdlZLCommon::isdir(fzovera_path.text()) || !mdlZLCommon::isdir(fzoveracgi_path.text()))
            fzovera_check.setChecked(false);
    });
    connect(&Command5, &QPushButton::clicked, this,
            [this] { browse(fzovera_path, QStringLiteral("Select a folder for Zephlink's web pages")); });
    connect(&Command4, &QPushButton::clicked, this,
            [this] { browse(fzoveracgi_path, QStringLiteral("Select a folder for formdock's data files")); });
}

void edit_zovera::Load()
{
    auto rs =
        LoadSettings({QStringLiteral("zovera_path"), QStringLiteral("zoveracgi_path"), QStringLiteral("zoveracgi_url"),
                      QStringLiteral("zovera_enabled"), QStringLiteral("zovera_poll")},
                     "edit_zovera load");
    fzovera_path.setText(FieldText(*rs, 0));
    fzoveracgi_path.setText(FieldText(*rs, 1));
    fzoveracgi_url.setText(FieldText(*rs, 2));
    // A stored yes is shown only if both folders are there. enabledState_ takes the shown value,
    // so with a folder missing the next Apply stores the interface as off and asks no question.
    fzovera_check.setChecked(FieldYes(*rs, 3) && mdlZLCommon::isdir(fzovera_path.text()) &&
                             mdlZLCommon::isdir(fzoveracgi_path.text()));
    fzovera_poll.setText(FieldText(*rs, 4));
    enabledState_ = fzovera_check.isChecked();
    MarkClean();
}

// Opens the chooser at the folder in the box, or at the root when the box is blank. An empty
// answer leaves the box alone.
void edit_zovera::browse(QLineEdit& box, const QString& title)
{
    QString start = box.text().trimmed();
    if (start.isEmpty())
        start = QStringLiteral("/");
    const QString chosen = mdlZLAdmin::ShellBrowseForFolder(mdlZLCommon::RemoveBackslash(start), title);
    if (!chosen.isEmpty())
        box.setText(FolderWithSlash(mdlZLCommon::AddBackslash(chosen)));
}

// Both folders must end in a slash, since names are appended directly. Only a templates folder
// that cannot be made returns false and stops the Apply; a missing images folder or a failed copy
// gives a box and the work goes on.
bool edit_zovera::installPages(const QString& pages, const QString& cgi)
{
    bool failed = false;
    // A file the program rule refuses is not copied: the page's box for a
    // failed copy says so, with the rule's line.
    const auto install = [](const QString& name, const QString& folder, const QString& box) {
        // A false without a refusal line is passed over in silence here; only a refused file gets
        // a box.
        QString refusal;
        if (!InstallFile(name, folder, &refusal) && !refusal.isEmpty())
            ReportCopyRefusal(box, refusal);
    };
    const QString templatesBox = QStringLiteral("Unable to copy templates to web server template directory");
    const QString imagesBox = QStringLiteral("Unable to copy images to web server images directory");
    if (NewSubfolder(pages, "templates", failed)) {
        // The first template tells whether the copies can work at all.
        QString refusal;
        // If this copy fails the rest are not tried, which gives one box instead of one for each
        // template.
        if (!InstallFile(Templates.first(), pages + QStringLiteral("templates"), &refusal)) {
            if (refusal.isEmpty())
                MsgBox(templatesBox, ZlButtons::OK, QStringLiteral("Warning"));
            else
                ReportCopyRefusal(templatesBox, refusal);
        } else {
            for (const QString& t : Templates.mid(1))
                install(t, pages + QStringLiteral("templates"), templatesBox);
        }
    } else if (failed) {
        // The wait notice is taken down here because apply_Click returns on false before its own
        // HideWait. The settings are already stored, while enabledState_ keeps its old value, so
        // the for-everyone question is still due at the next Apply that succeeds.
        mdlZLAdmin::HideWait();
        MsgBox(QStringLiteral("Unable to create webpage templates directory"), ZlButtons::OK,
               QStringLiteral("Unable to Update"));
        mdlZLAdmin::ChangesMade = false;
        fzovera_check.setFocus();
        return false;
    }
    if (NewSubfolder(pages, "images", failed)) {
        QString refusal;
        if (!InstallFile(Pictures.first(), pages + QStringLiteral("images"), &refusal)) {
            if (refusal.isEmpty())
                MsgBox(imagesBox, ZlButtons::OK, QStringLiteral("Warning"));
            else
                ReportCopyRefusal(imagesBox, refusal);
        } else {
            install(Pictures.last(), pages + QStringLiteral("images"), imagesBox);
        }
    } else if (failed) {
        // Only a warning: the programs below are still copied and the Apply goes through.
        MsgBox(QStringLiteral("Unable to create webpage images directory"), ZlButtons::OK, QStringLiteral("Warning"));
    }
    for (const QString& program : {QStringLiteral("formdock"), QStringLiteral("formdata")}) {
        // A program already in the folder is left as it is, so Apply does not replace an older
        // copy.
        if (mdlZLCommon::isfile(cgi + program))
            continue;
        const QString box = QStringLiteral("Unable to copy %1 to web server cgi directory").arg(program);
        QString refusal;
        if (InstallFile(program, cgi, &refusal))
            continue;
        // Other than for the later templates, a plain failure is reported here too, not just a
        // refusal.
        if (refusal.isEmpty())
            MsgBox(box, ZlButtons::OK, QStringLiteral("Warning"));
        else
            ReportCopyRefusal(box, refusal);
    }
    return true;
}

// Handles the page files key by key, then sets web_service with one statement, and refreshes the
// CGI user list last, once the flag is stored. The two lists decide only whose page files are
// moved.
void edit_zovera::ForEveryone(bool enabled, const QString& pagesFolder, const QStringList& recipients,
                              const QStringList& groups)
{
    for (const QString& key : recipients) {
        if (enabled) {
            mdlZLAdmin::ShowWait(QStringLiteral("Updating recipient: ") + key);
            recipients::UnparkWebPage(pagesFolder, key);
        } else {
            // The whole page is parked, default.htm with index.htm: a web
            // server answers a folder with either, so a page that kept its
            // default.htm would stay on the web, taking forms the switched-off
            // interface then refuses.
            recipients::ParkWebPage(pagesFolder, key);
        }
        // Run after each key, so the window keeps repainting during a long list.
        QCoreApplication::processEvents();
    }
    // Setting pages aside visits the recipients only.
    if (enabled)
        for (const QString& key : groups) {
            mdlZLAdmin::ShowWait(QStringLiteral("Updating group: ") + key);
            recipients::UnparkWebPage(pagesFolder, key);
            QCoreApplication::processEvents();
        }
    // Carries no condition, so each row of users gets the flag, whether or not its key was in the
    // lists.
    Guarded("edit_zovera apply", [&] {
        mdlZLAdmin::AdminDb->Execute(QStringLiteral("UPDATE \"users\" SET \"web_service\" = ?"), -1, {enabled});
    });
    mdlZLAdmin::update_cgi_userlist();
}

// Stores the settings before any disk work, so a failure while installing leaves the new values in
// place. Only a run that gets past installPages reaches the question, moves enabledState_ and
// marks the page clean.
void edit_zovera::apply_Click()
{
    using namespace mdlZLAdmin;
    ResetErrorCounters();
    // Enter applies while a box may still have the focus: the rules first.
    const QString pages = FolderWithSlash(fzovera_path.text());
    const QString cgi = FolderWithSlash(fzoveracgi_path.text());
    fzovera_path.setText(pages);
    fzoveracgi_path.setText(cgi);
    // Limits the stored number without rewriting the box: 75 is stored as 60, and 0 as 1.
    const qint32 poll = std::clamp(LeadingNumber(fzovera_poll.text()), 1, 60);
    // Read once, since the processEvents calls below let clicks in; the stored value, the branch
    // and the question must not disagree.
    const bool enabled = fzovera_check.isChecked();
    ShowWait(QStringLiteral("Updating Settings"));
    logchange(QStringLiteral("ZovEra/Settings"), QStringLiteral("Modified"));
    UpdateSettings({{QStringLiteral("zovera_path"), VbValue(pages)},
                    {QStringLiteral("zoveracgi_path"), VbValue(cgi)},
                    {QStringLiteral("zoveracgi_url"), VbValue(ZlText::CutChars(fzoveracgi_url.text(), 250).trimmed())},
                    {QStringLiteral("zovera_enabled"), VbValue(enabled)},
                    {QStringLiteral("zovera_poll"), VbValue(poll)}},
                   "edit_zovera apply");
    QCoreApplication::processEvents();
    if (enabled) {
        if (!installPages(pages, cgi))
            return;
    } else {
        // Clears the run flag at each Apply made while the interface is off, not just when it has
        // been switched off.
        Guarded("edit_zovera apply",
                [] { AdminDb->Execute(QStringLiteral("UPDATE \"control\" SET \"zovera_run\" = ?"), -1, {false}); });
        QCoreApplication::processEvents();
    }
    if (enabled != enabledState_) {
        const QString question =
            enabled
                ? QStringLiteral("Do you want this interface to be enabled for ALL existing recipients and groups?")
                : QStringLiteral("Do you want this interface to be disabled for ALL existing recipients and groups?");
        if (MsgBox(question, ZlButtons::YesNo,
                   enabled ? QStringLiteral("Enable For Everyone") : QStringLiteral("Disable For Everyone")) ==
            ZlAnswer::Yes) {
            treeform* form = MainWindow() ? MainWindow()->tree() : nullptr;
            // The pages folder handed over is the normalised one just stored, the same that
            // installPages has filled.
            ForEveryone(enabled, pages, ChildTexts(form ? form->RecipientsNode : nullptr),
                        ChildTexts(form ? form->GroupsNode : nullptr));
        }
    }
    // Moved on after a No as well, so the question returns only when the box changes again. It has
    // to stay behind the comparison above.
    enabledState_ = enabled;
    MarkClean();
    HideWait();
    fzovera_check.setFocus();
}

void edit_zovera::warnMissingFolders()
{
    // Each folder is tested by itself, so two missing folders give two boxes; an empty path gives
    // none.
    if (!fzovera_path.text().isEmpty() && !mdlZLCommon::isdir(fzovera_path.text()))
        MsgBox(QStringLiteral("The web pages path does not exist"), ZlButtons::OK, QStringLiteral("Warning"));
    if (!fzoveracgi_path.text().isEmpty() && !mdlZLCommon::isdir(fzoveracgi_path.text()))
        MsgBox(QStringLiteral("The CGI data path does not exist"), ZlButtons::OK, QStringLiteral("Warning"));
}

void edit_zovera::showEvent(QShowEvent* event)
{
    SettingsPage::showEvent(event);
    warnMissingFolders();
}

void edit_zovera::resizeEvent(QResizeEvent* event)
{
    SettingsPage::resizeEvent(event);
    // The first resize event of a widget has an invalid old size in Qt. Skipping it, and events
    // while the page is hidden, leaves the opening warning to showEvent.
    if (isVisible() && event->oldSize().isValid() && event->oldSize() != event->size())
        warnMissingFolders();
}

}  // namespace zladmin
