// zldiag: database creation and compaction, and the template records.
//   db create [--service-account A --service-password P]   prints True
//   db create --version N [--special]   an older version's seeded database
//       (500 to 900; --special: the 5.00 special edition), prints True
//   db compact                                            prints True/False
//   templates --carrier C --connector N --recipient R --station S
//       the merged record (recipient, carrier, connector, interface, global)
//       in the writer's form, then "SubjectTemplate = ..." and
//       "BodyTemplate = ..." lines when a template set them
//   templates --save TYPE NAME SETTINGS [--subject S] [--body B]
//       line ends of SETTINGS become CR LF
// A failure prints "Error <number>: <text> (<procedure>)" and exits 1.
#include "ZlDiagDb.h"

#include "database/DatabaseCompaction.h"
#include "database/DatabaseCreation.h"
#include "database/DatabaseVersions.h"
#include "shared/db/DBObject.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/TemplateSettings.h"
#include "shared/db/mdlDatabaseTemplates.h"

#include <cstdio>

namespace {

class PrintAndExit : public ErrorReporter {
public:
    void HandleError(const ZlError& e, const QString& procedureText) override
    {
        std::fprintf(stderr, "Error %d: %s (%s)\n", e.number, e.description.toUtf8().constData(),
                     procedureText.toUtf8().constData());
        std::fflush(stdout);
        std::fflush(stderr);
        ZlTerminateProcess(1);
    }
};

PrintAndExit g_reporter;

void prepare()
{
    if (ctx().DB_Dir.isEmpty())
        ctx().DB_Dir = qEnvironmentVariable("ZEPHLINK_HOME", QStringLiteral("/var/lib/zephlink")) +
                       QStringLiteral("/Database/");
    SetErrorReporter(&g_reporter);
}

void out(const QString& s)
{
    std::fputs(s.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

int cmdCreate(const zldiag::Args& a)
{
    prepare();
    ctx().ServiceAccount = a.opt(QStringLiteral("service-account")).trimmed();
    ctx().ServicePassword = a.opt(QStringLiteral("service-password"));
    DBObject db;
    if (a.has(QStringLiteral("version"))) {
        try {
            DatabaseVersions::CreateOldDatabase(db, a.opt(QStringLiteral("version")).toInt(),
                                                a.has(QStringLiteral("special")));
        } catch (const ZlError& e) {
            g_reporter.HandleError(e, QStringLiteral("Procedure: CreateOldDatabase"));
        }
        out(QStringLiteral("True\n"));
        db.CloseDb();
        return 0;
    }
    out(CreateNewDatabase(db) ? QStringLiteral("True\n") : QStringLiteral("False\n"));
    db.CloseDb();
    return 0;
}

int cmdCompact(const zldiag::Args&)
{
    prepare();
    const bool ok = mdlDatabase::CompactDatabase();
    out(ok ? QStringLiteral("True\n") : QStringLiteral("False\n"));
    return ok ? 0 : 1;
}

QString escapedPattern(const QString& key, const QString& value)
{
    TemplateSettings r;
    mdlDatabase::DefaultTemplateSettings(r);
    r.SubjectDefault.Set = true;  // any escaped key writes the value's stored form
    r.SubjectDefault.Value = value;
    QString s, sub, body;
    mdlDatabase::WriteTemplateSettings(r, s, sub, body);
    return key + s.mid(s.indexOf(QLatin1String(" = ")));
}

int cmdTemplates(const zldiag::Args& a)
{
    prepare();
    DBObject db;
    try {
        db.OpenDb(1, false);
        if (a.has(QStringLiteral("save"))) {
            if (a.words.size() < 2) {
                std::fprintf(stderr, "usage: zldiag templates --save TYPE NAME SETTINGS\n");
                return 2;
            }
            QString settings = a.words[1];
            settings.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
            mdlDatabase::SaveTemplate(a.opt(QStringLiteral("save")).toInt(), a.words[0], settings,
                                      a.opt(QStringLiteral("subject")), a.opt(QStringLiteral("body")), db);
            return 0;
        }
        TemplateSettings carrier, connector, global, recipient, iface, merged;
        mdlDatabase::LoadCarrierTemplates(a.opt(QStringLiteral("carrier")), a.opt(QStringLiteral("connector")).toInt(), db,
                                          carrier, connector, global);
        mdlDatabase::LoadInterfaceTemplates(a.opt(QStringLiteral("recipient")), a.opt(QStringLiteral("station")).toInt(),
                                            db, recipient, iface);
        mdlDatabase::DefaultTemplateSettings(merged);
        for (const TemplateSettings* r : {&recipient, &carrier, &connector, &iface, &global})
            mdlDatabase::MergeTemplateSettings(merged, *r);
        QString settings, subject, body;
        mdlDatabase::WriteTemplateSettings(merged, settings, subject, body);
        out(settings);
        if (merged.SubjectTemplate.Set)
            out(escapedPattern(QStringLiteral("SubjectTemplate"), subject));
        if (merged.BodyTemplate.Set)
            out(escapedPattern(QStringLiteral("BodyTemplate"), body));
    } catch (const ZlError& e) {
        g_reporter.HandleError(e, QStringLiteral("Procedure: templates"));
    }
    return 0;
}

}  // namespace

ZLDIAG_DB_COMMAND("create", cmdCreate);
ZLDIAG_DB_COMMAND("compact", cmdCompact);
ZLDIAG_COMMAND("templates", cmdTemplates);
