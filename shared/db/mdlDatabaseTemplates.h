// Template rows: loading the templates of a delivery's levels into template
// settings records with one query per call, saving one object's row, and the
// words of template types and input interfaces. No error handling of their
// own: a database error that the connection's repeats did not clear goes to
// the caller's handler, with the records filled as far as they were read.
#pragma once

#include "shared/db/TemplateSettings.h"

#include <QString>

class DBObject;

namespace mdlDatabase {

enum TemplateType : qint32 {
    TemplateGlobal = 0,
    TemplateInterface = 10,
    TemplateConnector = 20,
    TemplateCarrier = 30,
    TemplateRecipient = 40,
};

// The word of an interface (station) number: 1 "rizedavi", 2 "roverid",
// 4 "zovera", 5 "vedezo", 6 "dazazuzaz", any other "gui".
QString InterfaceWord(qint32 station);
// "global", "interface", "connector", "carrier", "recipient"; else "".
QString TemplateTypeName(qint32 type);

// Resets the three records, names the carrier and connector records, and
// parses the rows of (30, carrier), (20, connector), (0, "global").
void LoadCarrierTemplates(const QString& carrier, qint32 connector, DBObject& db, TemplateSettings& carrierRec,
                          TemplateSettings& connectorRec, TemplateSettings& globalRec);
// Resets both records, names them, parses (40, recipient), (10, interface).
void LoadInterfaceTemplates(const QString& recipient, qint32 station, DBObject& db, TemplateSettings& recipientRec,
                            TemplateSettings& interfaceRec);
// No reset (callers pass fresh records): names the interface record and
// parses (10, interface) and (0, "global").
void LoadInterfaceAndGlobalTemplates(qint32 station, DBObject& db, TemplateSettings& interfaceRec,
                                     TemplateSettings& globalRec);

// Replaces every row of (type, name) by one row holding the texts as given,
// in one transaction, so a failed insert never loses the template and two
// savers never leave two rows.
void SaveTemplate(qint32 type, const QString& name, const QString& settings, const QString& subject,
                  const QString& body, DBObject& db);

// Writes the given keys of rec into the row of (type, name) and keeps every
// other line of it as stored (lines the parser does not know as well): each
// line of one of the keys, in any letter case, is replaced by rec's line of
// it (dropped when rec does not set it); a missing row is made. One
// transaction.
void UpdateTemplateKeys(qint32 type, const QString& name, const TemplateSettings& rec, const QStringList& keys,
                        DBObject& db);

}  // namespace mdlDatabase
