#include "shared/input/InputNotices.h"

#include "shared/db/mdlDatabase.h"
#include "shared/files/FolderMaker.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/notices/NoticeFile.h"
#include "shared/process/ProcessContext.h"

namespace InputNotices {

void SendNotifications(DBObject* db, const NoticeSettings& s, const QString& message, const QString& sender,
                       const QString& recipient, bool failed, const QString& errorMessage)
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    if (!db || !s.RoveridEnabled)
        return;
    NoticeFile::SchedulerNoticeSettings n;
    n.roverid_enabled = s.RoveridEnabled;
    n.Postmaster = s.Postmaster;
    n.Domain = s.Domain;
    n.MailOutFolder = s.MailOutDir;
    // Made when missing, inside the folders on its way as the home's rule
    // opens them (never through a link, nor into a folder others may write).
    OwnFolder(s.MailOutDir, OwnFolder::Rule::Owned, FolderMaker::kMode);
    NoticeFile::WriteSchedulerNotices(*db, n, message, sender, recipient, failed, errorMessage,
                                      mdlDatabase::NowCorrected());
}

}  // namespace InputNotices
