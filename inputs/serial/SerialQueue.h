// The serial records' acceptance: the raw filter on a record and the interface filter on its three
// fields (the site's zlfilter through the shared filter stage, 60 s), and the queueing: a plain,
// ad-hoc (with its PINs) or multi-page recipient resolved against `users` with the serial service,
// one station-6 row per accepted target under one transaction number, all rows of a record in one
// transaction, the record's lines and notices after it; refusals are logged and noticed. Database
// errors go to the handler as "Procedure: ProcessInput" and run again.
#pragma once

#include "inputs/serial/SerialState.h"
#include "shared/db/TemplateSettings.h"

#include <QString>

namespace ZLGSerial {

// The three fields of a record.
struct SerialFields {
    QString recipient;
    QString sender;
    QString message;
};

// The raw filter on the record text; false when the filter dropped it.
bool RawFilterStage(SerialState& state, const TemplateSettings& pass, QString& record);
// The interface filter on the fields (recipient, sender, message, each
// closed by CR LF); false when the filter dropped the record.
bool InterfaceFilterStage(SerialState& state, const TemplateSettings& pass, SerialFields& fields);
// Cleans the fields and writes the rows, the log lines and the notices.
void QueueRecord(SerialState& state, SerialFields fields);
// A failure notice of the record (its text masked).
void SendFailureNotice(SerialState& state, const QString& message, const QString& sender, const QString& recipient,
                       const QString& reason);

}  // namespace ZLGSerial
