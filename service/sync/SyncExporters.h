// The exporters of the configuration sync, one per file kind, each writing
// the file at the full path it is given (the common steps of SyncExport.h),
// and the messages archive file with the marking of what it took.
#pragma once

#include <QList>
#include <QString>

namespace zlsync {

struct SyncEnv;

void ExportCarriers(SyncEnv& env, const QString& path);
void ExportCarrierTemplates(SyncEnv& env, const QString& path);
void ExportRecipients(SyncEnv& env, const QString& path);
void ExportRecipientTemplates(SyncEnv& env, const QString& path);
void ExportGroups(SyncEnv& env, const QString& headersPath, const QString& membersPath);
void ExportMailboxes(SyncEnv& env, const QString& path);
void ExportOnCall(SyncEnv& env, const QString& path);
void ExportAhm(SyncEnv& env, const QString& path);
void ExportSecurity(SyncEnv& env, const QString& path);

// The sent, not yet archived messages requested more than days days ago
// (any age for 0), oldest first; their ids, written or skipped, for the
// marking once the file is safe in the archive folder.
QList<qint64> ExportMessages(SyncEnv& env, const QString& path, qint32 days);
void MarkMessagesArchived(SyncEnv& env, const QList<qint64>& messageIds);

}  // namespace zlsync
