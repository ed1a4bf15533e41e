#include "inputs/mail/MailNotices.h"

#include "shared/db/mdlDatabase.h"
#include "shared/files/FolderMaker.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/notices/NoticeFile.h"
#include "shared/process/ProcessContext.h"

namespace ZLGMail {

void SendNotifications(GMailState& state, const QString& message, const QString& sender, const QString& recipient,
                       bool failed, const QString& errorMessage)
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    if (!state.db || !state.RoveridEnabled)
        return;
    NoticeFile::SchedulerNoticeSettings s;
    s.roverid_enabled = state.RoveridEnabled;
    s.Postmaster = state.Postmaster;
    s.Domain = state.Domain;
    s.MailOutFolder = state.MailOutDir;
    // Made when missing, inside the folders on its way as the home's rule
    // opens them (never through a link, nor into a folder others may write).
    OwnFolder(state.MailOutDir, OwnFolder::Rule::Owned, FolderMaker::kMode);
    NoticeFile::WriteSchedulerNotices(*state.db, s, message, sender, recipient, failed, errorMessage,
                                      mdlDatabase::NowCorrected());
}

}  // namespace ZLGMail
