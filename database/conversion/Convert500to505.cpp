// The steps from 5.00 to 5.05: the special edition's two columns, the
// accounts table seeded from the old settings passwords, the creator and
// server columns of messages, the archive flag, the account details, the
// audit table and the mail carriers' SMTP port.
#include "database/conversion/Conversions.h"

#include "database/conversion/ConversionKit.h"
#include "shared/db/DBObject.h"
#include "shared/db/DbSchema.h"
#include "shared/db/RecordSet.h"

namespace mdlZLAdmin {

using namespace conversion;

namespace {

// Ties one password column of settings to the security row it turns into; rights is stored in that
// row as it stands here.
struct Account {
    const char* column;
    const char* username;
    qint32 rights;
};

// The old settings passwords and the accounts they become, in this order;
// the first three are administrators, the last the client.
const Account kAccounts[] = {{"admin_password", "master", 2049},
                             {"admin_password2", "admin", 3422},
                             {"admin_password3", "report", 1024},
                             {"app_password", "client", 4096}};

}  // namespace

// Starts and ends at version 500, so it writes no dbversion. Each column is checked for by itself,
// which lets a database that has one or both of them pass through without an error or a lost
// value.
bool convert500brovato500(DBObject& db)
{
    DbSchema schema(db);
    // The fill stands inside the check: run outside it, it would set the max_pin_length values of
    // a database that already has the column back to 0.
    if (!schema.ColumnExists(QStringLiteral("carriers"), QStringLiteral("max_pin_length"))) {
        schema.AddColumn(QStringLiteral("carriers"), QStringLiteral("max_pin_length"), DbSchema::dbLong);
        Run(db, QStringLiteral("UPDATE [carriers] SET [max_pin_length] = 0"));
    }
    if (!schema.ColumnExists(QStringLiteral("settings"), QStringLiteral("archive_after"))) {
        schema.AddColumn(QStringLiteral("settings"), QStringLiteral("archive_after"), DbSchema::dbLong);
        Run(db, QStringLiteral("UPDATE [settings] SET [archive_after] = 0"));
    }
    return true;
}

// Moves the passwords out of the settings row into accounts of their own. The order matters: the
// passwords are read first, then inserted into security, and only then are their columns dropped
// from settings.
bool convert500to501(DBObject& db)
{
    DbSchema schema(db);
    schema.AddTable(QStringLiteral("security"), {{QStringLiteral("username"), DbSchema::dbText, 40},
                                                 {QStringLiteral("password"), DbSchema::dbText, 60},
                                                 {QStringLiteral("rights"), DbSchema::dbLong, 0},
                                                 {QStringLiteral("display_group"), DbSchema::dbText, 40}});
    schema.AddIndex(QStringLiteral("username_index"), QStringLiteral("security"), {QStringLiteral("username")});
    DoEvents();

    // The texts are copied out so that the record set is gone at the end of the block, before the
    // settings table it reads is altered.
    QStringList passwords;
    {
        auto rs = db.OpenRecordset(QStringLiteral("select * from settings"), 8, true, true, -1);
        // Without a settings row there are no passwords to carry over, and the closing update
        // would find no row to write the version to, so the step fails here.
        if (rs->Eof())
            throw ZlError(3021, QStringLiteral("No current record."), QStringLiteral("settings"));
        for (const Account& a : kAccounts)
            passwords << rs->Fields(QLatin1String(a.column)).toText();
    }
    // These become admin_security and client_security. With only admin_password2 and app_password
    // filled, the rows are "admin" with 3422 and "client" with 4096, and both flags are True; with
    // all four empty, security stays without rows and both are False.
    bool admin = false, client = false;
    // The index couples passwords with kAccounts, and i < 3 takes the first three as
    // administrators, so a change to the order or length of that array must be followed here.
    for (int i = 0; i < 4; ++i) {
        if (passwords[i].isEmpty())
            continue;
        // The password is carried over as stored, whatever it holds.
        db.Execute(QStringLiteral("INSERT INTO \"security\" (\"username\", \"password\", \"rights\", \"display_group\") "
                                  "VALUES (?, ?, ?, '')"),
                   -1, {QLatin1String(kAccounts[i].username), passwords[i], kAccounts[i].rights});
        (i < 3 ? admin : client) = true;
    }
    DoEvents();

    // The starting value is given twice, as the literal the server uses for its default and in the
    // UPDATE SQLite runs. The two must agree, or the engines would end up with different rows.
    AddFilledColumns(db, QStringLiteral("users"), {{"creator", DbSchema::dbText, 40, "''"}},
                     QStringLiteral("update users set creator = ''"));
    AddFilledColumns(db, QStringLiteral("messages"),
                     {{"creator_name", DbSchema::dbText, 40, "''"},
                      {"creator_machine", DbSchema::dbText, 40, "''"},
                      {"original_recipient", DbSchema::dbText, 40, "''"}},
                     QStringLiteral("update messages set creator_name = '', creator_machine = '', original_recipient = ''"));
    schema.AddColumn(QStringLiteral("settings"), QStringLiteral("log_level"), DbSchema::dbLong);
    for (const char* c : {"admin_security", "client_security", "archive_db"})
        schema.AddColumn(QStringLiteral("settings"), QLatin1String(c), DbSchema::dbBoolean);
    // The passwords are in security by now; dropping these columns any earlier would lose them.
    for (const char* c : {"log_detail", "app_password", "admin_password", "admin_password2", "admin_password3", "native_mail"})
        schema.DropColumn(QStringLiteral("settings"), QLatin1String(c));
    DoEvents();
    // One statement fills the columns added above and writes the version, so the row cannot show
    // 501 with those settings still unfilled.
    Run(db, QStringLiteral("update settings set dbversion = 501, log_level = 3, admin_security = %1, "
                           "client_security = %2, archive_db = False")
                .arg(admin ? QStringLiteral("True") : QStringLiteral("False"),
                     client ? QStringLiteral("True") : QStringLiteral("False")));
    return true;
}

bool convert501to502(DBObject& db)
{
    AddFilledColumns(db, QStringLiteral("messages"), {{"server", DbSchema::dbText, 40, "''"}},
                     QStringLiteral("update messages set server = ''"));
    Run(db, QStringLiteral("update settings set dbversion = 502"));
    return true;
}

bool convert502to503(DBObject& db)
{
    // Existing messages read false in the new column.
    DbSchema(db).AddColumn(QStringLiteral("messages"), QStringLiteral("archived"), DbSchema::dbBoolean);
    Run(db, QStringLiteral("update settings set dbversion = 503"));
    return true;
}

// The columns are all added first, then filled with one UPDATE per table; the settings update also
// carries the version and therefore comes last.
bool convert503to504(DBObject& db)
{
    DbSchema schema(db);
    schema.AddColumn(QStringLiteral("security"), QStringLiteral("alias"), DbSchema::dbText, 40);
    schema.AddColumn(QStringLiteral("security"), QStringLiteral("sender"), DbSchema::dbText, 80);
    schema.AddColumn(QStringLiteral("security"), QStringLiteral("station"), DbSchema::dbLong);
    schema.AddColumn(QStringLiteral("security"), QStringLiteral("preset_msg_file"), DbSchema::dbText, 80);
    schema.AddColumn(QStringLiteral("settings"), QStringLiteral("import_security"), DbSchema::dbBoolean);
    schema.AddColumn(QStringLiteral("settings"), QStringLiteral("import_security_type"), DbSchema::dbLong);
    schema.AddColumn(QStringLiteral("settings"), QStringLiteral("export_security"), DbSchema::dbBoolean);
    DoEvents();
    // Every account gets station 10, including those convert500to501 seeded; when security is
    // empty the statement simply changes nothing.
    Run(db, QStringLiteral("update security set alias = '', sender = '', station = 10, preset_msg_file = ''"));
    Run(db, QStringLiteral("update settings set dbversion = 504, import_security = False, import_security_type = 3, "
                           "export_security = False"));
    return true;
}

// Writes no version and returns true whether the table was there, was made or was refused, so the
// result does not tell a caller that audit exists.
bool create_audit_table(DBObject& db)
{
    // This step passes every failure over: each change under its own
    // savepoint, so that a refused one leaves the transaction usable.
    DbSchema schema(db);
    // Starts as true so that a lookup that fails counts as "present": the step then ends without
    // trying to create anything.
    bool present = true;
    try {
        db.Savepoint([&] { present = schema.TableExists(QStringLiteral("audit")); });
    } catch (const ZlError&) {
    }
    if (present)
        return true;
    bool added = false;
    try {
        db.Savepoint([&] {
            schema.AddTable(QStringLiteral("audit"), {{QStringLiteral("time_stamp"), DbSchema::dbDate, 0},
                                                      {QStringLiteral("machine_name"), DbSchema::dbText, 40},
                                                      {QStringLiteral("machine_login"), DbSchema::dbText, 40},
                                                      {QStringLiteral("zladmin_login"), DbSchema::dbText, 40},
                                                      {QStringLiteral("change_object"), DbSchema::dbText, 80},
                                                      {QStringLiteral("change_type"), DbSchema::dbText, 80}});
            added = true;
        });
        // The index has a savepoint of its own, so a refusal here takes back the index alone and
        // keeps the new table. If creating the table failed, control has already gone to the
        // handler and no index is tried.
        if (added)
            db.Savepoint([&] {
                schema.AddIndex(QStringLiteral("time_stamp_index"), QStringLiteral("audit"), {QStringLiteral("time_stamp")});
            });
    } catch (const ZlError&) {
    }
    DoEvents();
    return true;
}

// The port replaces whatever modem_settings held for the matching carriers. A dial_type of "eml"
// matches; "EML" or Null does not, and such a carrier keeps its old modem_settings.
bool convert504to505(DBObject& db)
{
    DbSchema(db).AddColumn(QStringLiteral("settings"), QStringLiteral("vedezo_sender"), DbSchema::dbText, 40);
    // The mail carriers' port for their SMTP server; only the protocol code
    // itself, letter for letter.
    Run(db, QStringLiteral("update carriers set modem_settings = '25' where (") +
                ExactlyEquals(db, QStringLiteral("dial_type"), QStringLiteral("eml")) + QLatin1Char(')'));
    Run(db, QStringLiteral("update settings set dbversion = 505, vedezo_sender = ''"));
    return true;
}

}  // namespace mdlZLAdmin
