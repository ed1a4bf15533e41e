#include "database/conversion/ConversionKit.h"

#include "shared/db/DBObject.h"
#include "shared/db/DbSchema.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/text/Cp1252.h"
#include "shared/text/ZlText.h"

#include <QCoreApplication>

namespace mdlZLAdmin::conversion {

void DoEvents() { QCoreApplication::processEvents(); }

void Run(DBObject& db, const QString& sql)
{
    db.Execute(sql, -1);
    DoEvents();
}

void AddFilledColumns(DBObject& db, const QString& table, std::initializer_list<FilledColumn> columns,
                      const QString& fill)
{
    DbSchema schema(db);
    if (db.Engine() != SqlEngine::Postgres) {
        for (const FilledColumn& c : columns)
            schema.AddColumn(table, QLatin1String(c.name), c.type, c.width);
        Run(db, fill);
        return;
    }
    if (!schema.TableExists(table))
        throw ZlError(3265, QStringLiteral("Item not found in this collection."), table);
    QStringList added, dropped;
    for (const FilledColumn& c : columns) {
        added << QStringLiteral(" ADD COLUMN") +
                     DbSchema::Definition(QLatin1String(c.name), c.type, c.width, true, QLatin1String(c.value)).mid(1);
        dropped << QStringLiteral(" ALTER COLUMN \"%1\" DROP DEFAULT").arg(QLatin1String(c.name));
    }
    const QString alter = QStringLiteral("ALTER TABLE \"%1\"").arg(table);
    db.ExecuteOnce(alter + added.join(QLatin1Char(',')));
    db.ExecuteOnce(alter + dropped.join(QLatin1Char(',')));
    DoEvents();
}

QString ExactlyEquals(DBObject& db, const QString& column, const QString& text)
{
    const QString literal = QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
    return db.Engine() == SqlEngine::Postgres ? column + QStringLiteral("::text = ") + literal
                                              : column + QStringLiteral(" = ") + literal + QStringLiteral(" COLLATE BINARY");
}

QString PlaceFunction(DBObject& db) { return db.Engine() == SqlEngine::Postgres ? QStringLiteral("strpos") : QStringLiteral("instr"); }

QString ReadTemplateFile(const QString& name)
{
    // A carrier or recipient key is outside text: it names a file of the
    // program folder and nothing else.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QChar(0)) || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    const QString path = OwnFolder::FindNoCase(mdlZLCommon::ProgramFolder() + name);
    // What a template says goes out in every notice of its carrier or
    // recipient: only a file the family takes as its own, inside the program
    // folder as its rule opens it, is believed; any other is passed over
    // with its line, and the template stays empty.
    QByteArray bytes;
    QString refusal;
    if (!OwnFolder::ReadOwnFile(path, OwnFolder::Rule::Family, bytes, &refusal)) {
        if (!refusal.isEmpty())
            mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor/disk"),
                                        QStringLiteral("general"), refusal);
        return {};
    }
    return mdlZLCommon::FileText(bytes);  // the cut every template file gets
}

}  // namespace mdlZLAdmin::conversion
