// The settings upgrade from release 9 over crafted old values: the global,
// an interface, a carrier's, a connector's and a recipient's template rows,
// the machine's registry values and a notification file, all from the
// input. The upgrade runs in its transaction and its after-commit steps
// without fault, the global template keeps every line it did not move out
// and none of the keys it moved, and the report is written.
#include "FuzzDatabase.h"

#include "database/upgrade/UpdateSettings90to100.h"
#include "database/upgrade/UpgradeSteps.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabaseTemplates.h"
#include "shared/registry/mdlZLRegistry.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");

const QStringList& movedKeys()
{
    static const QStringList keys = {"gsmintercommanddelay", "smtpintercommanddelay", "snppintercommanddelay",
                                     "tapintercommanddelay", "tapipintercommanddelay", "rawtcpprotocol"};
    return keys;
}

QString keyOf(const QString& line) { return line.section(QLatin1Char('='), 0, 0).trimmed(); }

// Carriers of every family the upgrade moves values into.
void fill(DBObject& db)
{
    int n = 0;
    for (const char* type : {"gsm", "gip", "eml", "snp", "tap", "tip", "tcp", "ser", "ucp", "wct", "pst", "get"})
        db.Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\") VALUES (?, ?)"), -1,
                   {QStringLiteral("carrier%1").arg(++n), QLatin1String(type)});
}

QString globalSettings(DBObject& db)
{
    auto rs = db.OpenRecordset(
        QStringLiteral("SELECT \"settings\" FROM \"templates\" WHERE \"type\" = 0 ORDER BY \"record_id\" LIMIT 1"));
    return rs->Eof() ? QString() : rs->Fields(0).toText();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::SetupDatabase(fill);
    fuzz::FreshDatabase();
    QDir(fuzz::Home() + QStringLiteral("/registry")).removeRecursively();
    ctx().Prog_Dir = fuzz::EmptyFolder(QStringLiteral("prog")) + QLatin1Char('/');

    fuzz::Input in(data, size);
    const QString global = in.text('\x01'), subject = in.text('\x01'), body = in.text('\x01');
    const QString interface = in.text('\x01'), carrier = in.text('\x01'), macros = in.text('\x01');
    const QString registry = in.text('\x01');
    fuzz::WriteFile(ctx().Prog_Dir + QStringLiteral("success.mtp"), in.rest());

    using namespace mdlZLRegistry;
    CreateKey(ProductKey, HKEY_LOCAL_MACHINE);
    CreateKey(ServicesKey, HKEY_LOCAL_MACHINE);
    for (const QString& line : registry.split(QLatin1Char('\n'))) {
        const QString name = line.section(QLatin1Char('='), 0, 0);
        if (!name.isEmpty())
            SetValue(name.startsWith(QLatin1String("Dialer")) ? ServicesKey : ProductKey, name,
                     VbValue(line.section(QLatin1Char('='), 1)), REG_SZ);
    }

    {
        DBObject db;
        mdlDatabase::SaveTemplate(0, QStringLiteral("global"), global, subject, body, db);
        mdlDatabase::SaveTemplate(10, QStringLiteral("roverid"), interface, macros, macros, db);
        mdlDatabase::SaveTemplate(30, QStringLiteral("carrier1"), carrier, macros, QString(), db);
        mdlDatabase::SaveTemplate(20, QStringLiteral("1"), interface, macros, macros, db);
        mdlDatabase::SaveTemplate(40, QStringLiteral("someone"), carrier, QString(), macros, db);
        const QString before = globalSettings(db);

        mdlZLAdmin::AfterCommitActions().clear();
        // As the upgrade holds it: one transaction around the whole step.
        db.BeginHeld(30);
        ZL_FUZZ_CHECK(mdlZLAdmin::UpdateSettings90to100(db));
        db.CommitHeld();
        const QList<std::function<void()>> after = mdlZLAdmin::AfterCommitActions();
        mdlZLAdmin::AfterCommitActions().clear();
        for (const auto& step : after)
            step();

        const QStringList now = globalSettings(db).split(kCrLf);
        for (const QString& line : now)
            ZL_FUZZ_CHECK(!line.contains(QLatin1Char('=')) || !movedKeys().contains(keyOf(line), Qt::CaseInsensitive));
        for (const QString& line : before.split(kCrLf)) {
            if (line.isEmpty() || (line.contains(QLatin1Char('=')) && movedKeys().contains(keyOf(line), Qt::CaseInsensitive)))
                continue;
            ZL_FUZZ_CHECK(now.contains(line));
        }
        db.CloseDb();
    }
    return 0;
}
