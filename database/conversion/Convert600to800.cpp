// The steps from 6.00 to 8.00: the message formatting of the old flag
// columns and subject and message files moved into template rows, then
// the priorities, and the connectors' reply carrier with the reply poll.
#include "database/conversion/Conversions.h"

#include "database/DatabaseCatalogue.h"
#include "database/conversion/ConversionKit.h"
#include "shared/db/DBObject.h"
#include "shared/db/DbSchema.h"
#include "shared/db/RecordSet.h"

namespace mdlZLAdmin {

using namespace conversion;

namespace {

// Ends each line of the settings texts built below, the last one included, so further lines can be
// appended without a separator.
const QString kCrLf = QStringLiteral("\r\n");

// The callers pass type 0 for the global row, 30 for a carrier and 40 for a recipient, with the
// key of the carrier or recipient as the name.
void insertTemplate(DBObject& db, int type, const QString& name, const QString& settings, const QString& subject,
                    const QString& body)
{
    // The texts go as values, never into the statement.
    db.Execute(QStringLiteral("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") "
                              "VALUES (?, ?, ?, ?, ?)"),
               -1, {type, name, settings, subject, body});
    DoEvents();
}

// A field that gives no Boolean counts as False. Where Null must be told from a stored False, the
// caller has to test isNull itself, as recipientTemplates does for alpha.
bool flag(RecordSet& rs, const char* column) { return rs.Fields(QLatin1String(column)).toCBool().value_or(false); }

// Builds the settings text of the global row. A missing settings row and an empty domain both lead
// to the placeholder domain, so the InternetDomain line always has a value; a domain "abc" gives
// "InternetDomain = abc", while %InternetDomain% in the next line is stored as written.
QString globalSettings(DBObject& db)
{
    QString domain;
    {
        auto rs = db.OpenRecordset(QStringLiteral("SELECT domain FROM settings"), 8, true, true, -1);
        if (!rs->Eof())
            domain = rs->Fields(QStringLiteral("domain")).toText();
    }
    if (domain.isEmpty())
        domain = QLatin1String(DatabaseCatalogue::PlaceholderDomain);
    // The delimiter's alternatives CR LF, CR and LF, in the escaped form.
    return QStringLiteral("SubjectDelimiter = \\013\\010|\\013|\\010") + kCrLf + QStringLiteral("SubjectSearchLength = 40") +
           kCrLf + QStringLiteral("InternetDomain = ") + domain + kCrLf +
           QStringLiteral("SMTPHelloHost = %InternetDomain%") + kCrLf +
           QStringLiteral("SMTPSubjectDefault = Text Message") + kCrLf;
}

void carrierTemplates(DBObject& db)
{
    auto rs = db.OpenRecordset(QStringLiteral("SELECT \"carrier\", \"drop_control\" FROM \"carriers\""), 8, true, true, -1);
    for (; !rs->Eof(); rs->MoveNext()) {
        const QString key = rs->Fields(QStringLiteral("carrier")).toText();
        const QString subject = ReadTemplateFile(key + QStringLiteral(".stp"));
        const QString body = ReadTemplateFile(key + QStringLiteral(".mtp"));
        const bool dropControl = flag(*rs, "drop_control");
        if (dropControl || !(subject + body).isEmpty())
            insertTemplate(db, 30, key, dropControl ? QStringLiteral("StripNonPrintable = True") + kCrLf : QString(),
                           subject, body);
        DoEvents();
    }
}

// Must run before convert600to650 drops the flag columns of users, as it is here that they are
// turned into template rows.
void recipientTemplates(DBObject& db)
{
    auto rs = db.OpenRecordset(QStringLiteral("SELECT \"user\", \"alpha\", \"notify_only\", \"notify_code\", "
                                              "\"remove_from\", \"remove_domain\", \"ordinix\", \"drop_control\", "
                                              "\"sendsubject\" FROM \"users\""),
                               8, true, true, -1);
    for (; !rs->Eof(); rs->MoveNext()) {
        const QString key = rs->Fields(QStringLiteral("user")).toText();
        QString subject = ReadTemplateFile(key + QStringLiteral(".stp"));
        QString body = ReadTemplateFile(key + QStringLiteral(".mtp"));
        // Only a stored False strips the letters; an empty value does not.
        const bool stripAlpha = !rs->Fields(QStringLiteral("alpha")).isNull() && !flag(*rs, "alpha");
        const bool notifyOnly = flag(*rs, "notify_only");
        const bool dropControl = flag(*rs, "drop_control");
        // Decides whether the recipient needs a row at all. remove_from, remove_domain, ordinix
        // and sendsubject count only for this decision and add no line to the settings text.
        const bool write = !(subject + body).isEmpty() || stripAlpha || notifyOnly || flag(*rs, "remove_from") ||
                           flag(*rs, "remove_domain") || flag(*rs, "ordinix") || dropControl || flag(*rs, "sendsubject");
        if (write) {
            // Stays empty unless one of the two strip flags applies; with alpha stored as False
            // and drop_control as True it holds the StripAlpha line followed by the
            // StripNonPrintable line.
            QString settings;
            if (stripAlpha)
                settings += QStringLiteral("StripAlpha = True") + kCrLf;
            if (dropControl)
                settings += QStringLiteral("StripNonPrintable = True") + kCrLf;
            // The stored code takes the place of the file texts: with notify_code "911" the row
            // gets the body "911" and an empty subject, even where both template files have text.
            if (notifyOnly) {
                subject.clear();
                body = rs->Fields(QStringLiteral("notify_code")).toText();
            }
            insertTemplate(db, 40, key, settings, subject, body);
        }
        DoEvents();
    }
}

}  // namespace

// Creates the templates table, fills it from the old columns and files, and only then removes
// those columns. The global, carrier and recipient rows all need the table, and the last two also
// need the old columns.
bool convert600to650(DBObject& db)
{
    DbSchema schema(db);
    schema.AddTable(QStringLiteral("templates"), {{QStringLiteral("type"), DbSchema::dbInteger, 0},
                                                  {QStringLiteral("name"), DbSchema::dbText, 40},
                                                  {QStringLiteral("settings"), DbSchema::dbMemo, 0},
                                                  {QStringLiteral("subject"), DbSchema::dbMemo, 0},
                                                  {QStringLiteral("body"), DbSchema::dbMemo, 0}});
    DoEvents();
    schema.AddIndex(QStringLiteral("type_index"), QStringLiteral("templates"), {QStringLiteral("type")});
    schema.AddIndex(QStringLiteral("name_index"), QStringLiteral("templates"), {QStringLiteral("name")});

    // Written without a condition, so there is a global row even when neither global file gives
    // any text.
    insertTemplate(db, 0, QStringLiteral("global"), globalSettings(db), ReadTemplateFile(QStringLiteral("global.stp")),
                   ReadTemplateFile(QStringLiteral("global.mtp")));
    carrierTemplates(db);
    recipientTemplates(db);

    // The index goes with its column where it is still there.
    try {
        // The savepoint confines a refused drop: without it, the server would reject every later
        // statement of the transaction, although the error is caught here.
        db.Savepoint([&] { schema.DropIndex(QStringLiteral("notify_code")); });
    } catch (const ZlError&) {
    }
    // Safe to lose only now, when carrierTemplates and recipientTemplates have read these columns
    // for every row.
    schema.DropColumn(QStringLiteral("carriers"), QStringLiteral("drop_control"));
    for (const char* c : {"alpha", "notify_only", "notify_code", "remove_from", "remove_domain", "ordinix",
                          "drop_control", "sendsubject"})
        schema.DropColumn(QStringLiteral("users"), QLatin1String(c));
    DoEvents();
    Run(db, QStringLiteral("update settings set dbversion = 650"));
    return true;
}

// Gives every existing carrier, user and message the same priority, 100, so no old row ranks
// before another after the upgrade.
bool convert650to700(DBObject& db)
{
    DbSchema schema(db);
    schema.AddColumn(QStringLiteral("carriers"), QStringLiteral("priority"), DbSchema::dbLong);
    // Index names are one name space per database here.
    schema.AddIndex(QStringLiteral("carriers_priority_index"), QStringLiteral("carriers"), {QStringLiteral("priority")});
    Run(db, QStringLiteral("UPDATE carriers SET priority = 100"));
    AddFilledColumns(db, QStringLiteral("users"), {{"priority", DbSchema::dbLong, 0, "100"}},
                     QStringLiteral("UPDATE users SET priority = 100"));
    AddFilledColumns(db, QStringLiteral("messages"), {{"priority", DbSchema::dbLong, 0, "100"}},
                     QStringLiteral("UPDATE messages SET priority = 100"));
    // Made once the column holds its value: made before, it would follow
    // every row's change.
    schema.AddIndex(QStringLiteral("messages_priority_index"), QStringLiteral("messages"), {QStringLiteral("priority")});
    Run(db, QStringLiteral("update settings set dbversion = 700"));
    return true;
}

// Adds both columns before the updates that fill them. The poll value of 60 and the version share
// the last statement, so the settings row never shows 800 without it.
bool convert701to800(DBObject& db)
{
    DbSchema schema(db);
    schema.AddColumn(QStringLiteral("dialers"), QStringLiteral("reply_carrier"), DbSchema::dbText, 40);
    schema.AddColumn(QStringLiteral("settings"), QStringLiteral("dialers_reply_poll"), DbSchema::dbLong);
    Run(db, QStringLiteral("update dialers set reply_carrier = ''"));
    Run(db, QStringLiteral("update settings set dialers_reply_poll = 60, dbversion = 800"));
    return true;
}

}  // namespace mdlZLAdmin
