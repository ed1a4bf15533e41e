// The widenings of the block to 1000: each column narrower than its
// threshold is made anew under a temporary name, filled from the old one and
// given its name again, so every value stays as it was. Each column under
// its own savepoint: a refused change is undone, reported, and ends its step.
#include "database/upgrade/Upgrade1000.h"

#include "database/conversion/ConversionKit.h"
#include "database/upgrade/UpgradeSteps.h"
#include "shared/db/DBObject.h"
#include "shared/db/DbSchema.h"

namespace mdlZLAdmin {

using namespace conversion;

namespace {

struct Widening {
    const char* table;
    const char* column;
    int threshold;
    int width;
    const char* temp;
    const char* index;  // an index of that name goes first, silently
};

// Changes what nothing else may: the failures that stay silent.
void quietly(DBObject& db, const std::function<void()>& change)
{
    try {
        db.Savepoint(change);
    } catch (const ZlError&) {
    }
}

void widenOne(DBObject& db, const Widening& w)
{
    DbSchema schema(db);
    const QString table = QLatin1String(w.table), column = QLatin1String(w.column), temp = QLatin1String(w.temp);
    const int width = schema.Width(table, column);
    if (width < 0 || width >= w.threshold)
        return;
    quietly(db, [&] {
        if (schema.ColumnExists(table, temp))
            schema.DropColumn(table, temp);
    });
    schema.AddColumn(table, temp, DbSchema::dbText, w.width);
    DoEvents();
    Run(db, QStringLiteral("UPDATE \"%1\" SET \"%2\" = \"%3\"").arg(table, temp, column));
    if (w.index)
        quietly(db, [&] { schema.DropIndex(QLatin1String(w.index)); });
    schema.DropColumn(table, column);
    schema.RenameColumn(table, temp, column);
    DoEvents();
}

bool widen(DBObject& db, std::initializer_list<Widening> columns)
{
    for (const Widening& w : columns) {
        try {
            db.Savepoint([&] { widenOne(db, w); });
        } catch (const ZlError& e) {
            WarnFailedStatement(e, QStringLiteral("widening of %1.%2").arg(QLatin1String(w.table), QLatin1String(w.column)));
            return false;
        }
    }
    return true;
}

}  // namespace

bool widen_user_id(DBObject& db) { return widen(db, {{"users", "id", 80, 80, "temp_id", "id"}}); }

bool widen_carrier_login(DBObject& db)
{
    return widen(db, {{"carriers", "username", 100, 100, "temp_username", nullptr},
                      {"carriers", "password", 100, 100, "temp_password", nullptr}});
}

bool widen_carrier_phone_number(DBObject& db)
{
    return widen(db, {{"carriers", "phone_number", 250, 250, "temp_phone_number", nullptr}});
}

bool widen_settings_paths(DBObject& db)
{
    // A path of 200 characters or more is wide enough and keeps its width.
    return widen(db, {{"settings", "zovera_path", 200, 250, "temp", nullptr},
                      {"settings", "zoveracgi_path", 200, 250, "temp", nullptr},
                      {"settings", "zoveracgi_url", 200, 250, "temp", nullptr},
                      {"settings", "rizedavi_path", 200, 250, "temp", nullptr},
                      {"settings", "smtp_relay", 200, 250, "temp", nullptr}});
}

bool widen_dialer_carrier(DBObject& db) { return widen(db, {{"dialers", "carrier", 250, 250, "temp_carrier", nullptr}}); }

bool widen_preset_msg_file(DBObject& db)
{
    return widen(db, {{"security", "preset_msg_file", 250, 250, "temp_preset_msg_file", nullptr}});
}

bool widen_message_pin(DBObject& db)
{
    try {
        DbSchema schema(db);
        const int width = schema.Width(QStringLiteral("messages"), QStringLiteral("pin"));
        if (width >= 0 && width < 80) {
            auto change = [&] { schema.SetWidth(QStringLiteral("messages"), QStringLiteral("pin"), 80); };
            if (db.Held())
                db.Savepoint(change);
            else
                db.Transaction(change);
        }
        DoEvents();
        return true;
    } catch (const ZlError&) {
        return false;
    }
}

}  // namespace mdlZLAdmin
