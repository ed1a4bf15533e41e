/*
 * Reads and writes rows of the `templates` table, each addressed by a type number and a name. The
 * load functions put the type, name and target record of the levels they want into one list; a
 * single SELECT then fetches the rows, and each row is parsed into the record listed for its type.
 * The two writers work differently: one replaces a row whole, the other merges chosen setting
 * lines into the stored text. On PostgreSQL both take the same advisory lock inside their
 * transaction, so they also exclude each other. Both run the pending events only after the
 * transaction has ended.
 */
#include "shared/db/mdlDatabaseTemplates.h"

#include "shared/db/DBObject.h"
#include "shared/db/QueryObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace mdlDatabase {

namespace {

// One row wanted and where it goes. The record is borrowed from the caller and must outlive the
// loadLevels call.
struct Level {
    qint32 type;
    QString name;
    TemplateSettings* rec;
};

// " (([type] = 30 ) AND ([name] = 'x' ))" per level, joined by " OR".
QString levelQuery(const QList<Level>& levels)
{
    // Type and name are tested as a pair, so a carrier named "20" cannot pull in the row of
    // connector 20. The list must not be empty, or the WHERE would hold no condition.
    QStringList conditions;
    for (const Level& l : levels)
        conditions << QStringLiteral(" (([type] =") + SqlNumber(VbValue(l.type)) + QStringLiteral(") AND ([name] =") +
                          SqlText(l.name) + QStringLiteral("))");
    return QStringLiteral("SELECT [type], [name], [settings], [subject], [body]") + QStringLiteral(" FROM [templates]") +
           QStringLiteral(" WHERE (") + conditions.join(QStringLiteral(" OR")) + QStringLiteral(" )");
}

// One query for all levels; each row goes into the record of its type, in
// the order the database returns them.
void loadLevels(DBObject& db, const QList<Level>& levels)
{
    // Rows are matched to a level by type alone, so the levels of one call need distinct types. A
    // level without a row leaves its record as the caller prepared it.
    std::unique_ptr<RecordSet> rs = db.OpenRecordset(levelQuery(levels), 8, true, true, -1);
    for (; !rs->Eof(); rs->MoveNext()) {
        // A type that does not read as a number becomes -1, which equals none of the TemplateType
        // values, so the row is passed over.
        const qint32 type = rs->Fields(QStringLiteral("type")).toCLng().value_or(-1);
        for (const Level& l : levels) {
            if (l.type == type) {
                ParseTemplateSettings(*l.rec, NzText(rs->Fields(QStringLiteral("settings"))),
                                      NzText(rs->Fields(QStringLiteral("subject"))),
                                      NzText(rs->Fields(QStringLiteral("body"))), false);
                break;
            }
        }
    }
    CloseRecordset(&db, rs);
}

}  // namespace

// The word is also the name under which interface templates are looked up, so changing one would
// leave its stored rows unfound. Station 3 has no case and gives "gui".
QString InterfaceWord(qint32 station)
{
    switch (station) {
    case 1: return QStringLiteral("rizedavi");
    case 2: return QStringLiteral("roverid");
    case 4: return QStringLiteral("zovera");
    case 5: return QStringLiteral("vedezo");
    case 6: return QStringLiteral("dazazuzaz");
    default: return QStringLiteral("gui");
    }
}

QString TemplateTypeName(qint32 type)
{
    switch (type) {
    case TemplateGlobal: return QStringLiteral("global");
    case TemplateInterface: return QStringLiteral("interface");
    case TemplateConnector: return QStringLiteral("connector");
    case TemplateCarrier: return QStringLiteral("carrier");
    case TemplateRecipient: return QStringLiteral("recipient");
    default: return QString();
    }
}

void LoadCarrierTemplates(const QString& carrier, qint32 connector, DBObject& db, TemplateSettings& carrierRec,
                          TemplateSettings& connectorRec, TemplateSettings& globalRec)
{
    // The resets come before the query, so a level with no row ends with the defaults.
    DefaultTemplateSettings(carrierRec);
    DefaultTemplateSettings(connectorRec);
    DefaultTemplateSettings(globalRec);
    carrierRec.Carrier = carrier;
    // Connector rows are named by the number as text: connector 7 is looked up as (20, "7").
    connectorRec.Connector = QString::number(connector);
    loadLevels(db, {{TemplateCarrier, carrier, &carrierRec},
                    {TemplateConnector, QString::number(connector), &connectorRec},
                    {TemplateGlobal, QStringLiteral("global"), &globalRec}});
}

void LoadInterfaceTemplates(const QString& recipient, qint32 station, DBObject& db, TemplateSettings& recipientRec,
                            TemplateSettings& interfaceRec)
{
    DefaultTemplateSettings(recipientRec);
    DefaultTemplateSettings(interfaceRec);
    recipientRec.Recipient = recipient;
    interfaceRec.Interface = InterfaceWord(station);
    loadLevels(db, {{TemplateRecipient, recipient, &recipientRec},
                    {TemplateInterface, interfaceRec.Interface, &interfaceRec}});
}

void LoadInterfaceAndGlobalTemplates(qint32 station, DBObject& db, TemplateSettings& interfaceRec,
                                     TemplateSettings& globalRec)
{
    interfaceRec.Interface = InterfaceWord(station);
    // Whatever the two records held before the call stays where no row is found.
    loadLevels(db, {{TemplateInterface, interfaceRec.Interface, &interfaceRec},
                    {TemplateGlobal, QStringLiteral("global"), &globalRec}});
}

void SaveTemplate(qint32 type, const QString& name, const QString& settings, const QString& subject,
                  const QString& body, DBObject& db)
{
    // Both statements are built before the transaction begins, so the lock is held only while they
    // run.
    const QString del = QStringLiteral("DELETE FROM [templates]") + QStringLiteral(" WHERE ((type =") +
                        SqlNumber(VbValue(type)) + QStringLiteral(") AND ([name] = ") + SqlText(name) +
                        QStringLiteral("))");
    QueryObject qo;
    qo.Clear();
    qo.QueryType = 1;
    qo.TableName = QStringLiteral("templates");
    qo.Add(QStringLiteral("type"), VbValue(type), 0);
    qo.Add(QStringLiteral("name"), VbValue(name), 0);
    qo.Add(QStringLiteral("settings"), VbValue(settings), 0);
    qo.Add(QStringLiteral("subject"), VbValue(subject), 0);
    qo.Add(QStringLiteral("body"), VbValue(body), 0);
    const QString ins = qo.Build(2, QString(), {}, QString(), VbValue::Null());

    // Delete and insert commit together. On PostgreSQL two savers of one
    // pair would otherwise both delete before either inserts (READ
    // COMMITTED), leaving two rows: the advisory lock orders them. SQLite's
    // BEGIN IMMEDIATE already does.
    db.Transaction([&] {
        // The key is the type plus a hash of the lower-cased name, so "Abc" and "abc" share a
        // lock; two names with one hash merely wait for each other. The lock ends with the
        // transaction, by commit or rollback.
        if (db.Engine() == SqlEngine::Postgres)
            db.Execute(QStringLiteral("SELECT pg_advisory_xact_lock(?, hashtext(lower(?)))"), -1,
                       {QVariant(type), QVariant(name)});
        db.Execute(del, -1);
        db.Execute(ins, -1);
    });
    // Pending window messages run after the commit, never inside the
    // transaction, where a timer's statements would join it.
    QCoreApplication::processEvents();
}

namespace {

// "Key = a=b" gives "Key", since only the first equals sign counts; a line without one is its own
// key, trimmed.
QString keyOfLine(const QString& line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return (eq < 0 ? line : line.left(eq)).trimmed();
}

bool isOneOf(const QString& key, const QStringList& keys)
{
    // Only the line's key has been trimmed, so the entries of the list must carry no blanks.
    return keys.contains(key, Qt::CaseInsensitive);
}

}  // namespace

void UpdateTemplateKeys(qint32 type, const QString& name, const TemplateSettings& rec, const QStringList& keys,
                        DBObject& db)
{
    QString written, subject, body;
    // The subject and body are produced too but not stored: an existing row keeps its own, a new
    // row gets empty ones.
    WriteTemplateSettings(rec, written, subject, body);
    QStringList fresh;
    for (const QString& line : written.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        if (isOneOf(keyOfLine(line), keys))
            fresh << line;
    db.Transaction([&] {
        // The stored text is read, changed and written back, so the lock must come before the
        // read; otherwise two updates of different keys could start from the same text and the
        // later would undo the earlier.
        if (db.Engine() == SqlEngine::Postgres)
            db.Execute(QStringLiteral("SELECT pg_advisory_xact_lock(?, hashtext(lower(?)))"), -1,
                       {QVariant(type), QVariant(name)});
        auto rs = db.OpenRecordset(QStringLiteral("SELECT \"settings\" FROM \"templates\" WHERE \"type\" = ? AND "
                                                  "\"name\" = ? LIMIT 1"),
                                   8, true, true, -1, {QVariant(type), QVariant(name)});
        const bool exists = !rs->Eof();
        const QString stored = exists ? rs->Fields(0).toText() : QString();
        // The text has been copied out, so the record set is released before the same row is
        // written.
        rs.reset();
        QStringList kept;
        // Any line ending is accepted, and blank lines are dropped. With a missing row the stored
        // text is empty and nothing is kept.
        for (const QString& line : stored.split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))))
            if (!line.trimmed().isEmpty() && !isOneOf(keyOfLine(line), keys))
                kept << line;
        // Replaced lines move to the end. Stored "A=1\nB=2\nC=3" with key "b" and a new line "B=5"
        // becomes A=1, C=3, B=5, each ended by CR LF.
        const QString text = (kept + fresh).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
        if (exists)
            db.Execute(QStringLiteral("UPDATE \"templates\" SET \"settings\" = ? WHERE \"type\" = ? AND \"name\" = ?"),
                       -1, {text, QVariant(type), QVariant(name)});
        else
            db.Execute(QStringLiteral("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", "
                                      "\"body\") VALUES (?, ?, ?, '', '')"),
                       -1, {QVariant(type), QVariant(name), text});
    });
    // Event handlers may run here before the caller gets control back, and they already see the
    // committed row.
    QCoreApplication::processEvents();
}

}  // namespace mdlDatabase
