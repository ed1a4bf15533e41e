// Inside the routing pass: one routing row (a messages row joined to its
// recipient's users row) as read from the selection, the state of one pass,
// and the few SQL texts and helpers the pass's files share.
#pragma once

#include "scheduler/SchedRouting.h"
#include "shared/files/MessageFileMoves.h"

#include <QDateTime>
#include <QString>
#include <QVariantList>

struct SchedRouting::Row {
    qint32 message_id = 0;
    QString user;
    QString pin;
    QString message;  // Null read as ""
    QDateTime date_time_requested;
    QString frm;
    QString ascii_file;
    QString mail_file;
    QDateTime last_try;
    qint32 repeat_interval = 0;
    VbValue repeat_stop;  // may be Null
    QString mcarrier;
    QString ucarrier;
    bool carriersRead = false;  // false: a carrier column was Null
    qint32 station = 0;
    qint32 transaction = 0;
    QString creator_name;
    QString creator_machine;
    QString original_recipient;
    bool group = false;
    bool on_call = false;
    bool ad_hoc = false;
    QString forward;
    bool local = false;
    bool hold = false;
    QTime hold_start;
    QTime hold_stop;
    qint32 priority = 100;
};

struct SchedRouting::PassState {
    QString forwardThroughRecipient;
    QString mailInFolder;
    QString mailOutFolder;
    bool runAgain = true;
};

namespace SchedRoutingDetail {

// A name that may be joined to a folder: the one test every file move of
// a message makes (not empty, not "." or "..", no "/", "\" or NUL).
using DialFileMoves::IsPlainFileName;

// Statement parameters with every text bound as text: a null QString would
// be bound as SQL NULL, and a Null carrier keeps a row from ever routing.
QVariantList Bind(QVariantList params);

// A date as it is bound into a statement.
QVariant DateParam(const QDateTime& dt);

// The time of day in whole seconds (stored times have no fractions).
QTime WholeSeconds(const QTime& t);

// Log call with the pass's usual level words.
void Log(const char* level, const char* destinations, const char* event, const QString& text);

}  // namespace SchedRoutingDetail
