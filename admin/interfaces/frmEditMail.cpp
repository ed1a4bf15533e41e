#include "admin/interfaces/frmEditMail.h"

#include "admin/interfaces/InterfacePages.h"
#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "admin/tree/ObjectSelect.h"
#include "admin/tree/TreeRegistry.h"
#include "shared/db/DBObject.h"
#include "shared/db/MailboxNames.h"
#include "shared/db/RecordSet.h"
#include "shared/files/MailboxFolders.h"
#include "shared/log/ErrorGuard.h"
#include "shared/text/ZlText.h"
#include "shared/text/mdlZLCommonScramble.h"
#include "shared/widgets/ZlFocus.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QTimer>

namespace zladmin {

namespace {

// The branch the Email node stands in, from the path the dispatch took.
bool RecipientPath(const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('\\'));
    return parts.size() < 3 || parts[parts.size() - 3] != QLatin1String("Groups");
}

}  // namespace

frmEditMail::frmEditMail(QWidget* parent)
    : SettingsPage(QStringLiteral("frmEditMail"), parent,
                   QStringLiteral("Changes have been made to this user. Do you want your changes applied before "
                                  "continuing?"))
{
    setWindowTitle(QStringLiteral("Edit Mail Settings"));
    resize(ZlTwips::Size(5400, 3300));
    auto* grid = new QGridLayout(this);  // owned by the page
    AddBoxRows(*grid, 0,
               {{&lblMailbox, "Mailbox Name", &fmailbox, "fmailbox"},
                {&lblForward, "Forward Copy To", &fforward, "fforward"}});
    fPOPAccess.setObjectName(QStringLiteral("fPOPAccess"));
    fPOPAccess.setText(QStringLiteral("Enable POP Access to Messages"));
    grid->addWidget(&fPOPAccess, 2, 0, 1, 2);
    AddBoxRows(*grid, 3, {{&lblPassword, "POP Password", &fPOPPassword, "fPOPPassword"}});
    fPOPPassword.setEchoMode(QLineEdit::Password);
    AddButtonRow(*grid, 4,
                 {{&btnPOP, "btnPOP", "POP Mail Collection"},
                  {&btnAliases, "btnAliases", "Email Aliases"},
                  {&btnApply, "btnApply", "Apply"}});
    grid->setRowStretch(5, 1);
    setApplyButton(&btnApply);
    WatchField(&fmailbox);
    WatchField(&fforward);
    connect(&fPOPAccess, &QCheckBox::clicked, this, [this] { MarkChanged(); });
    connect(&fPOPPassword, &QLineEdit::textChanged, this, [this] {
        if (fPOPPassword.text().size() > 80)
            fPOPPassword.setText(ZlText::CutChars(fPOPPassword.text(), 80));
        MarkChanged();
    });
    OnLostFocus(&fmailbox, [this] {
        const QString shown = fmailbox.text().trimmed().toLower();
        if (shown != fmailbox.text())
            fmailbox.setText(shown);
    });
    connect(&btnAliases, &QPushButton::clicked, this, &frmEditMail::btnAliases_Click);
    connect(&btnPOP, &QPushButton::clicked, this, &frmEditMail::btnPOP_Click);
}

void frmEditMail::Load()
{
    ResetErrorCounters();
    mdlZLAdmin::center_on_form(this);
    key_ = mdlZLAdmin::PathHead;
    recipient_ = RecipientPath(mdlZLAdmin::LastNodePath);
    auto user = Guarded("frmEditMail load", [&] {
        return mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"forward\", \"mail_service\", \"email_only\" FROM \"users\" WHERE \"user\" = ? "
                           "LIMIT 1"),
            8, true, true, -1, {key_});
    });
    deleted_ = user->Eof();
    if (deleted_)
        return;
    fforward.setText(FieldText(*user, 0));
    mailService_ = FieldYes(*user, 1);
    emailOnly_ = FieldYes(*user, 2);
    auto box = Guarded("frmEditMail load", [&] {
        return mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"mailuser\", \"local_mailbox\", \"password\" FROM \"mailboxes\" WHERE \"zluser\" = "
                           "? AND \"server\" = '' LIMIT 1"),
            8, true, true, -1, {key_});
    });
    if (!box->Eof()) {
        fmailbox.setText(FieldText(*box, 0));
        fPOPAccess.setChecked(FieldYes(*box, 1));
        fPOPPassword.setText(mdlZLCommon::Unscramble(FieldText(*box, 2)));
        storedName_ = fmailbox.text();
        storedPop_ = fPOPAccess.isChecked();
        storedPassword_ = FieldText(*box, 2);
    } else {
        fmailbox.setText(key_);
        fPOPAccess.setChecked(false);
        fPOPPassword.clear();
        storedName_.clear();
        storedPop_ = false;
        storedPassword_.clear();
    }
    appliedName_ = fmailbox.text();
    MarkClean();
    auto settings = ReadSettings({QStringLiteral("roverid_enabled")}, "frmEditMail load");
    mailInterface_ = FieldYes(*settings, 0);
}

void frmEditMail::showEvent(QShowEvent* event)
{
    SettingsPage::showEvent(event);
    if (activated_)
        return;
    activated_ = true;
    QTimer::singleShot(0, this, [this] {
        if (!Unloaded())
            Activate();
    });
}

void frmEditMail::Activate()
{
    ResetErrorCounters();
    treeform* form = MainWindow() ? MainWindow()->tree() : nullptr;
    if (deleted_) {
        hide();
        tree::ReportObjectGone(recipient_ ? tree::ObjectKind::Recipient : tree::ObjectKind::Group, key_,
                               recipient_ ? QStringLiteral("This recipient has been deleted")
                                          : QStringLiteral("This group has been deleted"),
                               recipient_ ? QStringLiteral("Recipient Deleted") : QStringLiteral("Group Deleted"),
                               true);
        return;
    }
    QString refusal;
    if (!mailInterface_) {
        refusal = QStringLiteral("The RovErid interface is not enabled");
    } else if (!mailService_ && !emailOnly_) {
        refusal = recipient_ ? QStringLiteral("The mail service is not enabled for this recipient")
                             : QStringLiteral("The mail service is not enabled for this group");
        // The administrator is left on the object whose settings switch the
        // mail service on, not on its Email node.
        const QString node = tree::ObjectKey(recipient_ ? tree::ObjectKind::Recipient : tree::ObjectKind::Group, key_);
        if (form && form->tree.Exists(node))
            form->tree.SetSelected(node);
    }
    if (refusal.isEmpty())
        return;
    hide();
    MsgBox(refusal, ZlButtons::OK, QStringLiteral("Email Not Enabled"));
    // The same Email node chosen again loads the page again.
    mdlZLAdmin::LastNodePath.clear();
    mdlZLAdmin::ChangesMade = false;
    if (form)
        tree::OpenPanel(*form, mdlZLAdmin::about_form_name, mdlZLAdmin::PathHead);
}

bool frmEditMail::nameRefused(const QString& name)
{
    // The mail server's own rule: a new name it would refuse at RCPT would
    // get a row, a folder and a password and never a mail. The stored name
    // (a backup's, an import's or an older release's "kim@corp") is the
    // mailbox the server files into and keeps working as it stands.
    if (const QString why = MailboxFolders::KeptNameRefusal(name, storedName_); !why.isEmpty()) {
        MsgBox(why, ZlButtons::OK, QStringLiteral("Invalid Mailbox"));
        return true;
    }
    // Matched as the folders are: a name taken in other letters would share
    // the other mailbox's folder and password, and another mailbox's alias
    // folder under this name would merge the two.
    const bool taken = Guarded("frmEditMail btnApply", [&] {
        return MailboxNames::LocalNames(*mdlZLAdmin::AdminDb).OtherOwner(name, key_, appliedName_).has_value();
    });
    if (!taken)
        return false;
    MsgBox(QStringLiteral("That mailbox name is already in use"), ZlButtons::OK, QStringLiteral("Duplicate Mailbox"));
    MarkClean();
    return true;
}

// The password file and the alias files keep one byte a character in the
// system's code page: a password or a mailbox name it has no byte for would
// read back as another, so it is refused before anything is written.
bool frmEditMail::codePageRefused(const QString& name)
{
    if (PasswordRefused(fPOPPassword, QStringLiteral("POP password")))
        return true;
    // A rename rewrites the mailbox's alias files with the new name.
    const QString inName = MailboxFolders::Unstorable(name);
    if (inName.isEmpty() || MailboxFolders::SameName(name, appliedName_) || !MailboxFolders::IsSafeName(appliedName_) ||
        MailboxFolders::Aliases(appliedName_).isEmpty())
        return false;
    MsgBox(AliasOwnerRefusal(inName), ZlButtons::OK, QStringLiteral("Invalid Mailbox"));
    return true;
}

// A mailbox folder the home's rule refuses (another account's, or a link
// it does not follow) is neither written through nor taken for missing,
// where a new folder beside it would strand its mail: the page says which
// and why, and stores nothing.
bool frmEditMail::folderRefused(const QString& name)
{
    QStringList names{name};
    if (fPOPAccess.isChecked() && !MailboxFolders::SameName(name, appliedName_) && MailboxFolders::IsSafeName(appliedName_))
        names << appliedName_;
    for (const QString& n : names)
        if (const QString line = MailboxFolders::Refusal(n); !line.isEmpty()) {
            ReportFolderRefusal(line);
            return true;
        }
    // A rename moves the folder and the row together or neither: a folder
    // whose "aliases" file is passed over cannot move whole, so the row
    // keeps its name too.
    if (names.size() > 1) {
        QStringList aliases;
        MailboxFolders::Failure failure;
        if (!MailboxFolders::ReadAliases(appliedName_, aliases, &failure) && failure.refused) {
            ReportFolderRefusal(failure.text);
            return true;
        }
    }
    return false;
}

void frmEditMail::upsertMailboxRow(const QString& name, bool pop, const QString& password)
{
    const qint32 changed = mdlZLAdmin::AdminDb->ExecuteRA(
        QStringLiteral("UPDATE \"mailboxes\" SET \"mailuser\" = ?, \"local_mailbox\" = ?, \"password\" = ? "
                       "WHERE \"zluser\" = ? AND \"server\" = ''"),
        -1, {name, pop, password, key_});
    if (changed == 0)
        mdlZLAdmin::AdminDb->Execute(
            QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"local_mailbox\", \"password\", "
                           "\"server\", \"remove\", \"domain_mailbox\", \"uidl\") VALUES (?, ?, ?, ?, '', ?, '', '')"),
            -1, {key_, name, pop, password, false});
}

void frmEditMail::restoreLogin(const QString& name) const
{
    if (storedPop_)
        MailboxFolders::WritePassword(name, storedPassword_);
}

bool frmEditMail::storeMailbox(const QString& name)
{
    constexpr const char* procedure = "frmEditMail btnApply";
    const bool pop = fPOPAccess.isChecked();
    const QString password = mdlZLCommon::Scramble(ZlText::CutChars(fPOPPassword.text(), 80));
    // The mail server logs in by the folder's password file, the page shows
    // the row's: the file is written (or the mailbox removed) inside the
    // row's transaction, so that a folder step that fails leaves the row as
    // it stood, and a commit that fails after the step puts the row's login
    // back into the file. Neither ever holds a password the other does not.
    struct StepFailed {};
    MailboxFolders::Failure refusal;
    Guarded(procedure, [&] {
        MailboxFolders::Failure failure;
        bool stepped = false;
        try {
            mdlZLAdmin::AdminDb->Transaction([&] {
                upsertMailboxRow(name, pop, password);
                stepped = true;
                const bool done = pop ? MailboxFolders::WritePassword(name, password, &failure)
                                      : MailboxFolders::RemoveMailbox(name, &failure);
                if (!done)
                    throw StepFailed{};
            });
        } catch (const StepFailed&) {
            // A refused folder was never written; any other failure may
            // have come after the file (the session's lock).
            if (failure.refused) {
                refusal = failure;
                return;
            }
            restoreLogin(name);
            throw ZlError::fromErrno(failure.error, failure.text);
        } catch (...) {
            if (stepped)
                restoreLogin(name);
            throw;
        }
    });
    if (refusal.refused) {
        ReportFolderRefusal(refusal.text);
        return false;
    }
    storedPop_ = pop;
    storedPassword_ = password;
    return true;
}

bool frmEditMail::writeMailbox(const QString& name)
{
    using MailboxFolders::FailureOut;
    // MailBoxes by the home's rule: the operator's link there is the folder.
    if (!FolderStep("frmEditMail btnApply", [](FailureOut failure) { return MailboxFolders::MakeBoxes(failure); }))
        return false;
    QCoreApplication::processEvents();
    // A rename keeps every kept message: they move into the new folder.
    // What it cannot move stays in the old folder, so it goes on past a
    // failure.
    if (fPOPAccess.isChecked() && !MailboxFolders::SameName(name, appliedName_) && MailboxFolders::IsSafeName(appliedName_))
        MailboxFolders::RenameMailbox(appliedName_, name);
    const bool stored = storeMailbox(name);
    QCoreApplication::processEvents();
    return stored;
}

void frmEditMail::btnApply_Click()
{
    ResetErrorCounters();
    const QString name = fmailbox.text().trimmed();
    fmailbox.setText(name);
    if (codePageRefused(name))
        return;
    mdlZLAdmin::logchange(
        (recipient_ ? QStringLiteral("Recipient:") : QStringLiteral("Group:")) + key_ + QStringLiteral("/Email"),
        QStringLiteral("Modified"));
    Guarded("frmEditMail btnApply", [&] {
        mdlZLAdmin::AdminDb->Execute(QStringLiteral("UPDATE \"users\" SET \"forward\" = ? WHERE \"user\" = ?"), -1,
                                     {fforward.text().trimmed(), key_});
    });
    QCoreApplication::processEvents();
    if (nameRefused(name) || folderRefused(name))
        return;
    if (!writeMailbox(name))
        return;
    appliedName_ = name;
    storedName_ = name;
    MarkClean();
}

void frmEditMail::btnAliases_Click() { tree::OpenModeless(QStringLiteral("frmAliases"), MainWindow(), 0); }

void frmEditMail::btnPOP_Click() { tree::OpenModeless(QStringLiteral("frmPOPMail"), MainWindow(), 0); }

}  // namespace zladmin
