#include "connector/core/ResponseKit.h"

#include "connector/files/DeliveryFile.h"
#include "shared/db/DBObject.h"
#include "shared/db/mdlDatabase.h"
#include "shared/input/InputQueueRow.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/mdlZLCommonFilterProgram.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/serial/WaitTriggers.h"
#include "shared/text/Cp1252.h"

#include <QCoreApplication>

namespace ResponseKit {

namespace {

void detail(const QString& t)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"), t);
}

}  // namespace

const ResponseKeys RawTcpKeys{&TemplateSettings::RawTcpSuccessResponse, &TemplateSettings::RawTcpErrorResponse,
                              "RawTcpSuccessResponse", "RawTcpErrorResponse"};
const ResponseKeys RawSerialKeys{&TemplateSettings::RawSerialSuccessResponse, &TemplateSettings::RawSerialErrorResponse,
                                 "RawSerialSuccessResponse", "RawSerialErrorResponse"};

bool ResponseTextsSet(const TemplateSettings& ts, const ResponseKeys& keys)
{
    return (ts.*keys.success).Set || (ts.*keys.error).Set;
}

QStringList ResponseItems(const QString& value)
{
    QStringList items;
    for (const QString& item : value.split(u'|')) {
        if (item.isEmpty())
            break;
        items << item;
    }
    return items;
}

qint32 SetResponseTriggers(WaitTriggerList& triggers, const TemplateSettings& ts, const ResponseKeys& keys)
{
    triggers.ClearWaitTriggers();
    const TemplateText& successKey = ts.*keys.success;
    const TemplateText& errorKey = ts.*keys.error;
    const QStringList success = successKey.Set ? ResponseItems(successKey.Value) : QStringList();
    const QStringList errors = errorKey.Set ? ResponseItems(errorKey.Value) : QStringList();
    qint32 successCount = 0;
    bool full = false;
    // A twelfth trigger would halt the connector on every message.
    auto set = [&](const QString& item) {
        if (triggers.WaitTriggerCount >= WaitTriggerList::Slots) {
            full = true;
            return false;
        }
        triggers.SetWaitTrigger(Cp1252::fromUnicode(item));
        return true;
    };
    for (const QString& item : success)
        if (set(item))
            ++successCount;
    for (const QString& item : errors)
        set(item);
    if (full)
        detail(QStringLiteral("Too many response texts; only the first 11 are used"));
    return successCount;
}

Verdict StreamVerdict(const TemplateSettings& ts, qint32 successCount, qint32 result, const ResponseKeys& keys)
{
    Verdict v;
    const bool successSet = (ts.*keys.success).Set, errorSet = (ts.*keys.error).Set;
    v.success = !successSet && !errorSet;
    if (successSet) {
        v.success = result >= 1 && result <= successCount;
        detail(QLatin1String(keys.successName) + (v.success ? QStringLiteral(" found") : QStringLiteral(" not found")));
    }
    if (!v.success && errorSet && result > successCount) {
        detail(QLatin1String(keys.errorName) + QStringLiteral(" found"));
        v.permanent = true;
    }
    return v;
}

bool HttpVerdict(const QString& body, const TemplateSettings& ts)
{
    bool delivered = true;
    if (ts.HttpSuccessResponse.Set) {
        delivered = false;
        for (const QString& item : ResponseItems(ts.HttpSuccessResponse.Value))
            if (body.contains(item)) {
                delivered = true;
                break;
            }
        detail(delivered ? QStringLiteral("HttpSuccessResponse found") : QStringLiteral("HttpSuccessResponse not found"));
    }
    if (ts.HttpErrorResponse.Set) {
        delivered = true;
        for (const QString& item : ResponseItems(ts.HttpErrorResponse.Value))
            if (body.contains(item)) {
                delivered = false;
                detail(QStringLiteral("HttpErrorResponse found"));
                break;
            }
    }
    return delivered;
}

namespace {
const QString CrLf = QStringLiteral("\r\n");
QString labelled(const char* label, const QString& text) { return QLatin1String(label) + CrLf + text + CrLf; }
}  // namespace

QByteArray PostResponseFile(const HttpAnswer& a, bool withRequest, const QString& recipientAndPin,
                            const QString& sender, const QString& requestText)
{
    QString file = labelled("Status:", a.status) + CrLf + labelled("Headers:", a.headerText) + labelled("Body:", a.body);
    if (withRequest)
        file += labelled("RequestRecipient:", recipientAndPin) + CrLf + labelled("RequestSender:", sender) + CrLf +
                labelled("RequestText:", requestText);
    return Cp1252::fromUnicode(file);
}

QByteArray GetResponseFile(const HttpAnswer& a)
{
    return Cp1252::fromUnicode(labelled("Status:", a.status) + CrLf + labelled("Headers:", a.headerText) + CrLf +
                               labelled("Body:", a.body));
}

QString HttpResponseMessage(const HttpAnswer& a)
{
    return QStringLiteral("Status: ") + a.status + CrLf + CrLf + labelled("Headers:", a.headerText) + CrLf +
           labelled("Body:", a.body) + CrLf;
}

QString ResponseFolder(const QString& responsePath)
{
    const QString folder = responsePath.trimmed();
    if (folder.isEmpty())
        return mdlZLCommon::HomeFolder() + u'/';
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

void WriteResponseFile(const TemplateSettings& ts, const QByteArray& buffer)
{
    if (!ts.ResponsePath.Set)
        return;
    const QString folder = ResponseFolder(ts.ResponsePath.Value);
    const QString file = folder + mdlZLCommon::UniqueName() + QStringLiteral(".txt");
    detail(QStringLiteral("Writing response to file: ") + file);
    QString reason;
    if (!DeliveryFile::Write(file, buffer, reason)) {
        detail(QStringLiteral("Unable to write response file: ") + reason);
        return;
    }
    QCoreApplication::processEvents();
    bool visible = false;
    const QString batch = DeliveryFile::PostProcessBatch(folder, visible);
    if (batch.isEmpty())
        return;
    detail((visible ? QStringLiteral("Post-processing file (visible): ") : QStringLiteral("Post-processing file: ")) + file);
    mdlZLCommon::RunBatchFile(batch, file);
}

void QueueResponseMessage(DBObject& db, const TemplateSettings& ts, const QByteArray& buffer,
                          const ResponseSource& source, const char* procedure)
{
    QueueResponseText(db, ts, Cp1252::decodeOutside(buffer), source, procedure);
}

void QueueResponseText(DBObject& db, const TemplateSettings& ts, const QString& message, const ResponseSource& source,
                       const char* procedure)
{
    if (!ts.ResponseRecipient.Set)
        return;
    InputQueueRow::QueueRow row;
    row.station = 7;  // the code of connector replies
    row.user = ts.ResponseRecipient.Value;
    row.message = message;
    row.carrier = source.carrier;
    row.frm = source.recipient;
    row.creator_name = source.creatorName;
    row.creator_machine = source.creatorMachine;
    row.original_recipient = source.originalRecipient;
    row.last_recipient = source.recipient;
    row.retry_interval = source.retryInterval;
    Guarded(procedure, [&] { row.transaction = mdlDatabase::GetUniqueId(db); });
    InputQueueRow::InsertQueueRow(db, row, procedure);
    detail(QStringLiteral("Response sent to Recipient: ") + ts.ResponseRecipient.Value);
}

}  // namespace ResponseKit
