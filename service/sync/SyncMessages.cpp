// The messages archive file of the daily archive step: the sent messages
// not yet archived, older than the archive age when one is set, oldest
// first; and the marking of exactly the rows the file took, once the file
// is safe in the archive folder, so a row that became sent meanwhile waits
// for the next day.
#include "service/sync/SyncExport.h"
#include "service/sync/SyncExporters.h"
#include "service/sync/SyncPass.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/text/mdlZLCommonDates.h"

namespace zlsync {

namespace {

using exchange::FieldKind;

struct MessageColumn {
    const char* name;
    FieldKind kind;
};

// The columns in the file's order; a date is its general date text.
const MessageColumn kColumns[] = {
    {"user", FieldKind::EscapedText},        {"pin", FieldKind::EscapedText},
    {"message", FieldKind::EscapedText},     {"carrier", FieldKind::EscapedText},
    {"date_time_requested", FieldKind::Date}, {"date_time_sent", FieldKind::Date},
    {"frm", FieldKind::EscapedText},         {"sent", FieldKind::YesNo},
    {"error", FieldKind::YesNo},             {"ascii_file", FieldKind::EscapedText},
    {"mail_file", FieldKind::EscapedText},   {"scheduled", FieldKind::YesNo},
    {"ordinix_index", FieldKind::Number},    {"repeat_interval", FieldKind::Number},
    {"repeat_stop", FieldKind::Date},        {"station", FieldKind::Number},
    {"message_id", FieldKind::Number},       {"last_try", FieldKind::Date},
    {"transaction", FieldKind::Number},      {"dialer", FieldKind::Number},
    {"creator_name", FieldKind::EscapedText}, {"creator_machine", FieldKind::EscapedText},
    {"original_recipient", FieldKind::EscapedText}, {"last_recipient", FieldKind::EscapedText},
    {"server", FieldKind::EscapedText},      {"priority", FieldKind::Number},
};

QStringList messageNames()
{
    QStringList names;
    for (const MessageColumn& c : kColumns)
        names << QString::fromLatin1(c.name);
    names[20] = QStringLiteral("creator_name ");  // the file's name keeps its blank
    return names;
}

QString dateText(const VbValue& v)
{
    if (v.isNull() || v.isEmpty())
        return QString();
    const std::optional<QDateTime> when = v.toCDate();
    if (!when || !when->isValid())
        return QString();
    if (when->date() == QDate(1899, 12, 30))
        return when->time().toString(QStringLiteral("HH:mm:ss"));
    return mdlZLCommon::GeneralDateText(*when);
}

QList<exchange::Field> messageLine(const RecordSet& rs)
{
    QList<exchange::Field> fields;
    for (const MessageColumn& c : kColumns) {
        const VbValue v = rs.Fields(QLatin1String(c.name));
        if (c.kind == FieldKind::Date)
            fields.append({FieldKind::RawText, VbValue(dateText(v))});
        else if (c.kind == FieldKind::EscapedText)
            fields.append({c.kind, VbValue(v.toText())});
        else
            fields.append({c.kind, v});
    }
    fields[0].value = VbValue(fields[0].value.toText().toLower());
    return fields;
}

}  // namespace

QList<qint64> ExportMessages(SyncEnv& env, const QString& path, qint32 days)
{
    QString condition = QStringLiteral("(\"archived\" = ?) AND (\"sent\" = ?)");
    QVariantList params{false, true};
    if (days != 0) {
        condition += QStringLiteral(" AND (\"date_time_requested\" < ?)");
        params << mdlDatabase::BindValue(VbValue(mdlDatabase::NowCorrected().addDays(-days)));
    }
    QList<qint64> taken;
    const int written = ExportFile(
        env, path,
        {"Exporting messages file: ", " Message records exported",
         QStringLiteral("SELECT * FROM \"messages\" WHERE ") + condition +
             QStringLiteral(" ORDER BY \"date_time_requested\", \"message_id\""),
         params, QStringLiteral("user"), messageNames(), messageLine,
         [&](const RecordSet& rs) { taken << qint64(rs.Fields(QStringLiteral("message_id")).toCDbl().value_or(0)); }});
    return written < 0 ? QList<qint64>() : taken;
}

void MarkMessagesArchived(SyncEnv& env, const QList<qint64>& messageIds)
{
    constexpr int kBatch = 500;
    env.db.Transaction([&] {
        for (int at = 0; at < messageIds.size(); at += kBatch) {
            const QList<qint64> part = messageIds.mid(at, kBatch);
            QStringList marks;
            QVariantList params{true};
            for (qint64 id : part) {
                marks << QStringLiteral("?");
                params << id;
            }
            env.db.Execute(QStringLiteral("UPDATE \"messages\" SET \"archived\" = ? WHERE \"message_id\" IN (") +
                               marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
                           -1, params);
        }
    });
}

}  // namespace zlsync
