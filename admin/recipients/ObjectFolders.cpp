#include "admin/recipients/ObjectFolders.h"

#include "admin/actions/CascadeRun.h"
#include "admin/shell/mdlZLAdmin.h"
#include "shared/db/MailboxNames.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/MailboxFolders.h"
#include "shared/files/WebFolders.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/webpages/WebPages.h"

#include <QDir>
#include <QFileInfo>

namespace zladmin::recipients {

namespace {

// A recipient's web folder: there, a folder and no link.
bool PageFolder(const QString& folder)
{
    return !folder.isEmpty() && mdlZLCommon::isdir(folder) && !mdlZLCommon::IsSymLink(folder);
}

bool RegularFile(const QString& path) { return mdlZLCommon::isfile(path) && !mdlZLCommon::IsSymLink(path); }

}  // namespace

QString RemoveMailboxFolder(const QString& mailbox)
{
    if (!MailboxFolders::IsSafeName(mailbox)) {
        actions::LogSkippedName(QStringLiteral("Mailbox"), mailbox);
        return QString();
    }
    MailboxFolders::Failure failure;
    if (MailboxFolders::RemoveMailbox(mailbox, &failure))
        return QString();
    if (failure.refused)
        mdlZLAdmin::WriteAdminLog(failure.text);
    return failure.text;
}

QString PassedOverForFolder(const QString& key)
{
    const QString line = MailboxFolders::IsSafeName(key) ? MailboxFolders::Refusal(key) : QString();
    if (!line.isEmpty())
        mdlZLAdmin::WriteAdminLog(QStringLiteral("No mailbox made for \"") + key + QStringLiteral("\": ") + line);
    return line;
}

QString WebFolder(const QString& zoveraPath, const QString& key)
{
    if (zoveraPath.isEmpty() || !WebPages::IsPlainName(key))
        return QString();
    return mdlZLCommon::AddBackslash(zoveraPath) + key;
}

bool ParkWebPage(const QString& zoveraPath, const QString& key)
{
    const QString folder = WebFolder(zoveraPath, key);
    if (!PageFolder(folder))
        return true;
    const QString page = folder + QStringLiteral("/default.htm");
    if (!RegularFile(page))
        return true;
    const QString parked = folder + QStringLiteral("/disabled");
    if (mdlZLCommon::IsSymLink(parked))
        return false;
    const bool moved = WebFolders::Move(page, parked);
    const QString index = folder + QStringLiteral("/index.htm");
    if (RegularFile(index))
        WebFolders::Move(index, parked);
    return moved;
}

void UnparkWebPage(const QString& zoveraPath, const QString& key)
{
    const QString folder = WebFolder(zoveraPath, key);
    if (!PageFolder(folder))
        return;
    const QString parked = folder + QStringLiteral("/disabled");
    const QString page = folder + QStringLiteral("/default.htm");
    const QString index = folder + QStringLiteral("/index.htm");
    if (!RegularFile(parked) || mdlZLCommon::IsSymLink(page) || mdlZLCommon::IsSymLink(index))
        return;
    WebFolders::Move(parked, page);
    WebFolders::Copy(page, index, true);
}

void InsertLocalMailbox(const QString& key)
{
    // A key an older import let in that the mail server refuses as a
    // mailbox name gets no row: the mail page then asks for a name it takes.
    if (!MailboxFolders::IsMailboxName(key))
        return;
    // Nor does a key whose name another recipient's mailbox already holds:
    // mail to it would page that recipient, whatever row this one had.
    if (MailboxNames::LocalNames(*mdlZLAdmin::AdminDb).OtherOwner(key, key))
        return;
    if (!MailboxFolders::Refusal(key).isEmpty())
        return;
    auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
        QStringLiteral("SELECT 1 FROM \"mailboxes\" WHERE ((\"zluser\" = ?) AND (\"server\" = '')) LIMIT 1"), 8, true,
        true, -1, {key});
    if (!rs->Eof())
        return;
    rs.reset();
    mdlZLAdmin::AdminDb->Execute(
        QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"local_mailbox\", \"password\", "
                       "\"server\", \"remove\", \"domain_mailbox\", \"uidl\") VALUES (?, ?, ") +
            mdlDatabase::SqlFalse() + QStringLiteral(", '', '', ") + mdlDatabase::SqlFalse() + QStringLiteral(", '', '')"),
        -1, {key, key});
}

void AddLocalMailbox(const QString& key, const char* procedure)
{
    if (MailboxFolders::IsMailboxName(key) && !PassedOverForFolder(key).isEmpty())
        return;
    Guarded(procedure, [&] { InsertLocalMailbox(key); });
}

}  // namespace zladmin::recipients
