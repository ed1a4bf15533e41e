/*
 * Gathers the template settings that apply to one record from the templates table, going from the
 * most specific level to the global one. LoadTemplateChain fixes that order and calls
 * UpdateTemplate for each level, which merges at most one row into the record. Because values the
 * record already holds are kept, the order of the calls decides which level wins.
 */
#include "database/TemplateChain.h"

#include "shared/db/DBObject.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/db/mdlDatabaseTemplates.h"

#include <QCoreApplication>

namespace mdlDatabase {

void UpdateTemplate(TemplateSettings& rec, qint32 type, const QString& name, DBObject& db)
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    const QString qry = QStringLiteral("SELECT TOP 1 [settings], [subject], [body]") + QStringLiteral(" FROM [templates]") +
                        QStringLiteral(" WHERE (([type] = ") + SqlNumber(VbValue(type)) + QStringLiteral(") AND ([name] = ") +
                        SqlText(name) + QStringLiteral("))");
    // Declared outside the guarded step because the reading below and the closing in its own
    // guarded step still use it.
    std::unique_ptr<RecordSet> rs;
    Guarded("UpdateTemplate", [&] { rs = db.OpenRecordset(qry, 8, true, true, -1); });
    QCoreApplication::processEvents();
    if (!rs->Eof()) {
        ReadTemplateSettingsFirstWins(rec, NzText(rs->Fields(QStringLiteral("settings"))),
                                      NzText(rs->Fields(QStringLiteral("subject"))),
                                      NzText(rs->Fields(QStringLiteral("body"))));
    }
    Guarded("UpdateTemplate", [&] { CloseRecordset(&db, rs); });
}

void LoadTemplateChain(TemplateSettings& rec, DBObject& db)
{
    rec.Interface = InterfaceWord(rec.Station);
    if (!rec.Recipient.isEmpty())
        UpdateTemplate(rec, TemplateRecipient, rec.Recipient, db);
    if (!rec.Carrier.isEmpty())
        UpdateTemplate(rec, TemplateCarrier, rec.Carrier, db);
    if (!rec.Connector.isEmpty())
        UpdateTemplate(rec, TemplateConnector, rec.Connector, db);
    if (!rec.Interface.isEmpty())
        UpdateTemplate(rec, TemplateInterface, rec.Interface, db);
    // Comes last, so a global value only fills what no earlier level has set.
    UpdateTemplate(rec, TemplateGlobal, QStringLiteral("global"), db);
    // Looked for after the whole chain, since the pattern can come from any level; the flag is set
    // here but never cleared.
    const QString macro = QStringLiteral("%Ordinix%");
    if (rec.BodyTemplate.Value.contains(macro, Qt::CaseInsensitive) ||
        rec.SubjectTemplate.Value.contains(macro, Qt::CaseInsensitive))
        rec.UsesOrdinix = true;
}

}  // namespace mdlDatabase
