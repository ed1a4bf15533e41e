// The scheduler's variant of the notice writer: its placeholders stand for
// text arguments rather than a claimed queue row, and its "Date: " line is
// UTC. The file layout and the writing itself are NoticeFile::Write.
#include "shared/notices/NoticeFile.h"
#include "shared/text/Cp1252.h"

#include "shared/db/DBObject.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/RecordSet.h"
#include "shared/text/mdlZLCommonDates.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/text/mdlZLCommonRegional.h"

namespace NoticeFile {

QStringList WriteSchedulerNotices(DBObject& db, const SchedulerNoticeSettings& settings,
                                  const QString& messageText, const QString& sender, const QString& recipient,
                                  bool failed, const QString& errorText, const QDateTime& correctedNow,
                                  const char* procedure)
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    QStringList written;
    if (!settings.roverid_enabled)
        return written;
    const QString folder =
        settings.ProgramFolder.isEmpty() ? mdlZLCommon::ProgramFolder() : settings.ProgramFolder;
    const QString listPath =
        folder + (failed ? QStringLiteral("failurenotifylist.txt") : QStringLiteral("successnotifylist.txt"));
    const QString templatePath = folder + (failed ? QStringLiteral("failure.mtp") : QStringLiteral("success.mtp"));
    QByteArray listBytes;
    QString templateText;
    if (!ReadListAndTemplate(listPath, templatePath, procedure, true, listBytes, templateText))
        return written;

    // The order matters: a value brought in by an earlier step is expanded
    // by the later ones, "%Message%" first of all.
    NoticeTemplate t(templateText);
    t.Replace(QStringLiteral("%Message%"), messageText);
    t.Replace(QStringLiteral("%ErrorMessage%"), errorText);
    t.Replace(QStringLiteral("%Sender%"), sender);
    t.Replace(QStringLiteral("%Recipient%"), recipient);
    t.Replace(QStringLiteral("%OriginalRecipient%"), recipient);
    t.Replace(QStringLiteral("%LastRecipient%"), recipient);

    Guarded(procedure, [&] {
        auto rs = db.OpenRecordset(QStringLiteral("SELECT \"full_name\", \"extra1\", \"extra2\", \"extra3\", "
                                                  "\"extra4\" FROM \"users\" WHERE \"user\" = ? LIMIT 1"),
                                   8, true, true, -1, {recipient});
        // Without a users row these placeholders stay as written.
        if (rs->Eof())
            return;
        t.Replace(QStringLiteral("%FullName%"), rs->Fields(QStringLiteral("full_name")).toText());
        for (int i = 1; i <= 4; ++i)
            t.Replace(QStringLiteral("%Comment%1%").arg(i), rs->Fields(QStringLiteral("extra%1").arg(i)).toText());
    });

    // The scheduler has no request time of its own: every time field shows now.
    const QString date = mdlZLCommon::ShortDateText(correctedNow.date());
    const QString time = mdlZLCommon::MediumTimeText(correctedNow.time());
    const QString military = mdlZLCommon::FormatHhNn(correctedNow);
    t.Replace(QStringLiteral("%Date%"), date);
    t.Replace(QStringLiteral("%Time%"), time);
    t.Replace(QStringLiteral("%RequestedDate%"), date);
    t.Replace(QStringLiteral("%RequestedTime%"), time);
    t.Replace(QStringLiteral("%MilitaryTime%"), military);
    t.Replace(QStringLiteral("%RequestedMilitaryTime%"), military);
    t.Replace(QStringLiteral("%TimeZone%"), mdlZLCommon::TimeZoneAbbrev());
    t.Replace(QStringLiteral("%ShortTimeZone%"), mdlZLCommon::TimeZoneInitial());
    t.ReplaceExact(QStringLiteral("\t"), QStringLiteral("       "));

    const QStringList fields = ParseListFields(Cp1252::decodeOutside(listBytes));
    const QString from = FromAddress(settings.Postmaster, settings.Domain);
    const QString outFolder = settings.MailOutFolder.isEmpty() ? ctx().DB_Dir + QStringLiteral("MailOut/")
                                                               : settings.MailOutFolder;
    for (const QString& field : fields) {
        const QString address = field == QStringLiteral("%Sender%") ? SenderAddress(sender, settings.Domain) : field;
        // A line break in an address would let the sender write header
        // lines, and the mail server delivers to every "X-TSTo:".
        if (!AddressUsable(address))
            continue;
        NoticeTemplate copy = t;
        copy.Replace(QStringLiteral("%NotifyAddress%"), address);
        written << Guarded(procedure, [&] {
            return Write(outFolder, address, from, settings.Domain, copy.Text(), DateLine::Utc);
        });
    }
    return written;
}

}  // namespace NoticeFile
