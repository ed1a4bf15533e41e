#include "inputs/mail/MailNotices.h"

#include "shared/db/mdlDatabase.h"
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
    mdlZLCommon::makedir(state.MailOutDir);
    NoticeFile::WriteSchedulerNotices(*state.db, s, message, sender, recipient, failed, errorMessage,
                                      mdlDatabase::NowCorrected());
}

}  // namespace ZLGMail
