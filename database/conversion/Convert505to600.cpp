// The steps from 5.05 to 6.00: the password columns made wide enough with
// every stored value carried over unchanged, the connectors' reply
// settings, the last recipient of a message, the translation pairs' new
// kinds, and each carrier's own relay settings and login name, cut from its
// stored password at the first "|".
#include "database/conversion/Conversions.h"

#include "database/conversion/ConversionKit.h"
#include "shared/db/DBObject.h"
#include "shared/db/DbSchema.h"
#include "shared/db/RecordSet.h"

namespace mdlZLAdmin {

using namespace conversion;

bool convert505to506(DBObject& db)
{
    DbSchema schema(db);
    schema.SetWidth(QStringLiteral("carriers"), QStringLiteral("password"), 80);
    DoEvents();
    schema.SetWidth(QStringLiteral("security"), QStringLiteral("password"), 250);
    DoEvents();
    schema.SetWidth(QStringLiteral("mailboxes"), QStringLiteral("password"), 250);
    DoEvents();
    schema.SetWidth(QStringLiteral("settings"), QStringLiteral("dun_password"), 250);
    DoEvents();
    // The service-account transfer columns start empty.
    for (const char* c : {"tempdata1", "tempdata2"})
        schema.DropColumn(QStringLiteral("control"), QLatin1String(c));
    for (const char* c : {"tempdata1", "tempdata2"})
        schema.AddColumn(QStringLiteral("control"), QLatin1String(c), DbSchema::dbText, 250);
    DoEvents();
    Run(db, QStringLiteral("update settings set dbversion = 506"));
    return true;
}

bool convert506to507(DBObject& db)
{
    DbSchema schema(db);
    schema.AddColumn(QStringLiteral("dialers"), QStringLiteral("gsm_replies"), DbSchema::dbBoolean);
    schema.AddColumn(QStringLiteral("dialers"), QStringLiteral("reply_recipient"), DbSchema::dbText, 40);
    DoEvents();
    Run(db, QStringLiteral("update dialers set gsm_replies = false, reply_recipient = ''"));
    Run(db, QStringLiteral("update settings set dbversion = 507"));
    return true;
}

bool convert507to508(DBObject& db)
{
    AddFilledColumns(db, QStringLiteral("messages"), {{"last_recipient", DbSchema::dbText, 40, "''"}},
                     QStringLiteral("update messages set last_recipient = ''"));
    Run(db, QStringLiteral("update settings set dbversion = 508"));
    return true;
}

bool convert508to509(DBObject& db)
{
    DbSchema schema(db);
    // A pair longer than the new width is refused, and the step with it.
    schema.SetWidth(QStringLiteral("lookup"), QStringLiteral("data_in"), 240);
    DoEvents();
    // The replacement becomes a long text; an empty one reads as such.
    schema.AddColumn(QStringLiteral("lookup"), QStringLiteral("temp_data_out"), DbSchema::dbMemo);
    Run(db, QStringLiteral("UPDATE \"lookup\" SET \"temp_data_out\" = COALESCE(\"data_out\", '')"));
    schema.DropColumn(QStringLiteral("lookup"), QStringLiteral("data_out"));
    schema.RenameColumn(QStringLiteral("lookup"), QStringLiteral("temp_data_out"), QStringLiteral("data_out"));
    DoEvents();
    Run(db, QStringLiteral("update settings set dbversion = 509"));
    return true;
}

bool convert509to600(DBObject& db)
{
    DbSchema schema(db);
    schema.AddColumn(QStringLiteral("carriers"), QStringLiteral("relay_mail"), DbSchema::dbBoolean);
    schema.AddColumn(QStringLiteral("carriers"), QStringLiteral("relay_server"), DbSchema::dbText, 80);
    schema.AddColumn(QStringLiteral("carriers"), QStringLiteral("username"), DbSchema::dbText, 80);
    DoEvents();
    QVariant relayMail, smtpRelay;
    {
        auto rs = db.OpenRecordset(QStringLiteral("select * from settings"), 8, true, true, -1);
        if (rs->Eof())
            throw ZlError(3021, QStringLiteral("No current record."), QStringLiteral("settings"));
        relayMail = rs->Fields(QStringLiteral("relay_mail")).toCBool().value_or(false);
        smtpRelay = rs->Fields(QStringLiteral("smtp_relay")).isNull()
                        ? QVariant()
                        : QVariant(rs->Fields(QStringLiteral("smtp_relay")).toText());
    }
    const QString mail = ExactlyEquals(db, QStringLiteral("\"dial_type\""), QStringLiteral("eml"));
    db.Execute(QStringLiteral("UPDATE \"carriers\" SET \"relay_mail\" = ?, \"relay_server\" = ? WHERE ") + mail, -1,
               {relayMail, smtpRelay});
    Run(db, QStringLiteral("UPDATE \"carriers\" SET \"relay_mail\" = FALSE, \"relay_server\" = '' WHERE NOT (") + mail +
                QStringLiteral(") OR \"dial_type\" IS NULL"));
    // The login name is what stands before the first "|"; the password what
    // follows it, unless nothing does. A Null password stays Null.
    const QString at = PlaceFunction(db) + QStringLiteral("(\"password\", '|')");
    Run(db, QStringLiteral("UPDATE \"carriers\" SET \"username\" = CASE WHEN %1 > 0 THEN substr(\"password\", 1, %1 - 1) "
                           "ELSE '' END, \"password\" = CASE WHEN %1 > 0 AND %1 < length(\"password\") THEN "
                           "substr(\"password\", %1 + 1) ELSE \"password\" END")
                .arg(at));
    Run(db, QStringLiteral("update settings set dbversion = 600"));
    return true;
}

}  // namespace mdlZLAdmin
