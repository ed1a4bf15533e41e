#include "shared/notices/Notifications.h"

#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/log/ErrorGuard.h"
#include "shared/notices/NoticeFile.h"
#include "shared/text/Cp1252.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/mdlDatabase.h"
#include "shared/text/mdlZLCommonDates.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/text/mdlZLCommonRegional.h"

#include <QStringList>

namespace DialNotices {

const char* const RecipientLookupSql =
    "SELECT \"full_name\", \"extra1\", \"extra2\", \"extra3\", \"extra4\" FROM \"users\" WHERE \"user\" = ? LIMIT 1";

std::optional<NoticeRecipientRow> LookupRecipientOn(DBObject& db, const QString& user)
{
    auto rs = db.OpenRecordset(QLatin1String(RecipientLookupSql), 8, true, true, -1, {user});
    if (rs->Eof())
        return std::nullopt;
    auto text = [&](const char* name) { return rs->Fields(QLatin1String(name)).toText(); };
    NoticeRecipientRow u;
    u.full_name = text("full_name");
    u.extra1 = text("extra1");
    u.extra2 = text("extra2");
    u.extra3 = text("extra3");
    u.extra4 = text("extra4");
    return u;
}

namespace {

constexpr const char* kProcedure = "SendNotifications";

struct Kind {
    QString list;
    QString templ;
    bool errorMessage;
};

std::optional<Kind> kindOf(qint32 type)
{
    switch (type) {
    case 10:
        return Kind{QStringLiteral("failurenotifylist.txt"), QStringLiteral("failure.mtp"), true};
    case 20:
        return Kind{QStringLiteral("failovernotifylist.txt"), QStringLiteral("failover.mtp"), true};
    case 30:
        return Kind{QStringLiteral("successnotifylist.txt"), QStringLiteral("success.mtp"), false};
    default:
        return std::nullopt;
    }
}

}  // namespace

QStringList SendNotifications(const NoticeState& state, const QString& message, qint32 NotificationType,
                              const QString& ErrorMessage)
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    QStringList written;
    if (!state.RovEridEnabled)
        return written;
    const auto kind = kindOf(NotificationType);
    if (!kind)
        return written;
    const QString folder = state.ProgramFolder.isEmpty() ? mdlZLCommon::ProgramFolder() : state.ProgramFolder;
    const QString listPath = folder + kind->list;
    const QString templatePath = folder + kind->templ;
    QByteArray listBytes;
    QString templateText;
    if (!NoticeFile::ReadListAndTemplate(listPath, templatePath, kProcedure, false, listBytes, templateText))
        return written;

    const NoticeMessageRow& row = state.Row;
    NoticeFile::NoticeTemplate t(templateText);
    t.Replace(QStringLiteral("%Message%"), message);
    if (kind->errorMessage)
        t.Replace(QStringLiteral("%ErrorMessage%"), ErrorMessage);
    t.Replace(QStringLiteral("%Sender%"), row.frm);
    t.Replace(QStringLiteral("%OrigRecipient%"), row.original_recipient);
    t.Replace(QStringLiteral("%LastRecipient%"), row.last_recipient);
    t.Replace(QStringLiteral("%RecipientId%"), state.PagerId);
    t.Replace(QStringLiteral("%Carrier%"), row.carrier);

    std::optional<NoticeRecipientRow> recipient;
    if (state.LookupRecipient)
        recipient = Guarded(kProcedure, [&] { return state.LookupRecipient(row.user); });
    // Without a users row these macros stay as the template wrote them.
    if (recipient) {
        t.Replace(QStringLiteral("%Recipient%"), row.user);
        t.Replace(QStringLiteral("%FullName%"), recipient->full_name);
        t.Replace(QStringLiteral("%Comment1%"), recipient->extra1);
        t.Replace(QStringLiteral("%Comment2%"), recipient->extra2);
        t.Replace(QStringLiteral("%Comment3%"), recipient->extra3);
        t.Replace(QStringLiteral("%Comment4%"), recipient->extra4);
    }

    // Unlike the delivery macros, the notice's clock is the corrected one.
    const QDateTime now = mdlDatabase::NowCorrected();
    t.Replace(QStringLiteral("%Date%"), mdlZLCommon::ShortDateText(now.date()));
    t.Replace(QStringLiteral("%Time%"), mdlZLCommon::MediumTimeText(now.time()));
    t.Replace(QStringLiteral("%RequestedDate%"), mdlZLCommon::ShortDateText(row.date_time_requested.date()));
    t.Replace(QStringLiteral("%RequestedTime%"), mdlZLCommon::MediumTimeText(row.date_time_requested.time()));
    t.Replace(QStringLiteral("%MilitaryTime%"), mdlZLCommon::FormatHhNn(now));
    t.Replace(QStringLiteral("%RequestedMilitaryTime%"), mdlZLCommon::FormatHhNn(row.date_time_requested));
    t.Replace(QStringLiteral("%TimeZone%"), mdlZLCommon::TimeZoneAbbrev());
    t.Replace(QStringLiteral("%ShortTimeZone%"), mdlZLCommon::TimeZoneInitial());
    t.ReplaceExact(QStringLiteral("\t"), QStringLiteral("       "));

    const QStringList fields = NoticeFile::ParseListFields(Cp1252::decodeOutside(listBytes));
    const QString from = NoticeFile::FromAddress(state.PostmasterAddress, state.MailDomain);
    for (const QString& field : fields) {
        const QString address =
            field == QStringLiteral("%Sender%") ? NoticeFile::SenderAddress(row.frm, state.MailDomain) : field;
        // A line break in an address would let the sender write header lines.
        if (!NoticeFile::AddressUsable(address))
            continue;
        NoticeFile::NoticeTemplate copy = t;
        copy.Replace(QStringLiteral("%NotifyAddress%"), address);
        written << Guarded(kProcedure, [&] {
            return NoticeFile::Write(state.MailOutDir, address, from, state.MailDomain, copy.Text());
        });
    }
    return written;
}

}  // namespace DialNotices
