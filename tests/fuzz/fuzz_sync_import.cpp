// The configuration sync's import pass over a throw-away SQLite database of
// the real schema: the input holds up to twelve files of the ten kinds (each
// piece's first byte picks the kind, the rest is the file) and the four
// import types; the pass reads them all, with the recipients' and groups'
// pages served. The pass never fails, the database keeps its tables, and
// no file it took stays in the import folder to be read again at the next
// pass.
#include "FuzzDatabase.h"

#include "service/sync/SyncPass.h"

namespace {

const char* const kKinds[] = {"carriers",      "carrier-templates", "recipients", "recipient-templates",
                              "group-headers", "group-members",     "mailboxes",  "oncall",
                              "adhocmap",      "security"};

void fill(DBObject& db)
{
    fuzz::FillPeople(db);
    db.Execute(QStringLiteral("UPDATE \"settings\" SET \"import_folder\" = ?, \"import_carriers\" = TRUE, "
                              "\"import_recipients\" = TRUE, \"import_groups\" = TRUE, \"import_security\" = TRUE"),
               -1, {fuzz::Home() + QStringLiteral("/import/")});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::SetupDatabase(fill);
    fuzz::FreshDatabase();
    const QString web = fuzz::WebFolder();
    const QString folder = fuzz::EmptyFolder(QStringLiteral("import")) + QLatin1Char('/');

    fuzz::Input in(data, size);
    const quint8 types = in.byte();
    for (int i = 0; i < 12 && !in.empty(); ++i) {
        QByteArray piece = in.piece('\x01');
        if (piece.isEmpty())
            continue;
        const char* kind = kKinds[quint8(piece[0]) % 10];
        const QString path = folder + QLatin1String(kind) + QString::number(i) + QStringLiteral(".csv");
        fuzz::WriteStillFile(path, piece.mid(1), 600 - i);
    }

    {
        DBObject db;
        db.Execute(QStringLiteral("UPDATE \"settings\" SET \"import_carriers_type\" = ?, \"import_recipients_type\" = ?, "
                                  "\"import_groups_type\" = ?, \"import_security_type\" = ?"),
                   -1, {types & 3, (types >> 2) & 3, (types >> 4) & 3, (types >> 6) & 3});
        zlsync::SyncEnv env{db};
        static OutsideFiles::StandStill stillness;
        fuzz::ClockWithoutWaits(stillness);
        env.stillness = &stillness;
        env.yield = [] {};
        env.zovera_enabled = true;
        env.zovera_path = web;
        env.zoveracgi_url = QStringLiteral("/cgi-bin/formdock");
        zlsync::ImportPass pass(env);
        const QStringList tables = db.Tables();
        try {
            pass.Run();
        } catch (...) {
            ZL_FUZZ_CHECK(!"the import pass let an error out");
        }
        ZL_FUZZ_CHECK(db.Tables() == tables);
        db.CloseDb();
    }
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    if (!left.isEmpty())
        std::fprintf(stderr, "left in the import folder: %s\n", qPrintable(left.join(QLatin1Char(' '))));
    ZL_FUZZ_CHECK(left.isEmpty());
    return 0;
}
