#include "inputs/serial/SerialQueue.h"

#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/input/InputFilters.h"
#include "shared/input/InputNotices.h"
#include "shared/input/InputQueueRow.h"
#include "shared/input/InputText.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/text/mdlZLCommonPattern.h"
#include "shared/text/mdlZLCommonText.h"
#include "shared/text/ZlText.h"

#include <functional>

namespace ZLGSerial {

namespace {

constexpr const char* kProc = "ProcessInput";

void log(const char* level, const char* dest, const QString& text)
{
    mdlZLErrorLogging::LogEvent(QLatin1String(level), QLatin1String(dest), QStringLiteral("general"), text);
}
void monitor(const char* event)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor"), QLatin1String(event), QString());
}

// One users row as the recipient checks see it.
struct UserRow {
    bool found = false;
    bool ad_hoc = false;
    bool multi_page = false;
    bool serial_service = false;
    bool local = false;
    QString carrier;
};

UserRow queryUser(SerialState& state, const QString& sql, const QString& key)
{
    return Guarded(kProc, [&] {
        UserRow u;
        auto rs = state.db->OpenRecordset(sql, 8, true, true, -1, {key});
        if (!rs->Eof()) {
            u.found = true;
            if (rs->HasField(QStringLiteral("ad_hoc")))
                u.ad_hoc = RecordFields::flag(*rs, "ad_hoc");
            if (rs->HasField(QStringLiteral("multi_page")))
                u.multi_page = RecordFields::flag(*rs, "multi_page");
            if (rs->HasField(QStringLiteral("carrier")))
                u.carrier = mdlDatabase::NzText(rs->Fields(QStringLiteral("carrier")));
            if (rs->HasField(QStringLiteral("serial_service")))
                u.serial_service = RecordFields::flag(*rs, "serial_service");
            if (rs->HasField(QStringLiteral("local")))
                u.local = RecordFields::flag(*rs, "local");
        }
        return u;
    });
}

const QString kFirstKey = QStringLiteral(
    "SELECT \"ad_hoc\", \"multi_page\", \"carrier\" FROM \"users\" WHERE \"serial_service\" = TRUE AND \"user\" = ? LIMIT 1");
const QString kPin = QStringLiteral("SELECT \"serial_service\", \"local\" FROM \"users\" WHERE \"user\" = ? LIMIT 1");
const QString kListKey = QStringLiteral(
    "SELECT 1 AS \"one\" FROM \"users\" WHERE \"serial_service\" = TRUE AND \"multi_page\" = FALSE AND "
    "\"display_group\" = FALSE AND \"user\" = ? LIMIT 1");

// One record's outcome, gathered while its targets are looked up and then
// made good at once: all its rows in one transaction, and only then the
// lines and notices in the order they were reached. A closing that comes
// before the commit finds none of the record written, keeps it whole and
// the next start queues it once; one after it finds it queued.
struct Record {
    SerialState& state;
    QString sender;
    QString message;
    qint32 transaction = 0;
    QList<InputQueueRow::QueueRow> rows{};
    QList<std::function<void()>> effects{};

    void row(const QString& user, const QString& pin, const QString& carrier, const QString& original)
    {
        InputQueueRow::QueueRow r;
        r.station = 6;
        r.creator_name = state.CreatorName;
        r.creator_machine = state.CreatorMachine;
        r.retry_interval = state.RetryInterval;
        r.user = user;
        r.pin = pin;
        r.message = message;
        r.carrier = carrier;
        r.frm = sender;
        r.original_recipient = original;
        r.transaction = transaction;
        rows << r;
        effects << [this, original] {
            monitor("good");
            log("general", "monitor/disk", QStringLiteral("Message accepted. Recipient: ") + original +
                                               QStringLiteral(" Sender: ") + sender);
        };
    }
    // The detail line is the reason, with the full stop the unknown
    // recipient's line has; the notice carries the reason alone.
    void reject(const QString& line, const QString& reason, const QString& noticeRecipient, bool fullStop = false)
    {
        effects << [=, this] {
            monitor("bad");
            log("general", "monitor/disk/message", line);
            log("detail", "monitor/disk", fullStop ? reason + QLatin1Char('.') : reason);
            SendFailureNotice(state, message, sender, noticeRecipient, reason);
        };
    }
    void finish()
    {
        InputQueueRow::InsertQueueRows(*state.db, rows, kProc);
        state.InHand.reset();
        for (const auto& effect : effects)
            effect();
    }
};

// One filter stage on text; false when it dropped the record.
bool filterStage(SerialState& state, const TemplateSettings& pass, bool raw, QString& text, bool& changed)
{
    InputFilters::FilterWork fw;
    changed = InputFilters::ExchangeFilter(state.ExchangeFolder, pass, raw, text, fw) && !fw.filter_error;
    return !fw.aborted;
}

}  // namespace

void SendFailureNotice(SerialState& state, const QString& message, const QString& sender, const QString& recipient,
                       const QString& reason)
{
    InputNotices::SendNotifications(state.db, {state.RoveridEnabled, state.Postmaster, state.Domain, state.MailOutDir},
                                    mdlZLErrorLogging::MaskMessage(message), sender, recipient, true, reason);
}

bool RawFilterStage(SerialState& state, const TemplateSettings& pass, QString& record)
{
    bool changed = false;
    return filterStage(state, pass, true, record, changed);
}

bool InterfaceFilterStage(SerialState& state, const TemplateSettings& pass, SerialFields& fields)
{
    const QString crlf = QStringLiteral("\r\n");
    QString text = fields.recipient + crlf + fields.sender + crlf + fields.message + crlf;
    bool changed = false;
    if (!filterStage(state, pass, false, text, changed))
        return false;
    if (changed) {
        QString rest;
        mdlZLCommon::SplitFirstLine(text, fields.recipient, rest, QString(), QString());
        mdlZLCommon::SplitFirstLine(rest, fields.sender, fields.message, QString(), QString());
    }
    return true;
}

namespace {

// Looks the record's targets up (reads only) and gathers its rows, lines and
// notices.
void resolveTargets(SerialState& state, Record& rec, const SerialFields& fields)
{
    QString recipients = mdlZLCommon::TrimWhitespace(mdlZLCommon::StripNulls(fields.recipient));
    recipients.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    recipients = InputText::SeparatorsToBlanks(recipients);
    mdlZLCommon::WaitMs(0);
    QString rest;
    const qsizetype blank = recipients.indexOf(QLatin1Char(' '));
    if (blank >= 0) {
        rest = recipients.mid(blank + 1);
        recipients = recipients.left(blank);
    }
    const QString first = ZlText::CutChars(recipients, 40).trimmed();

    const UserRow owner = queryUser(state, kFirstKey, first);
    mdlZLCommon::WaitMs(0);
    const QString rejected = QStringLiteral("Message rejected. Recipient: ") + first + QStringLiteral(" Sender: ") + rec.sender;
    if (!owner.found) {
        rec.reject(rejected, QStringLiteral("Recipient record not found or serial service not enabled for recipient"),
                   QString(), true);
        return;
    }
    rec.transaction = Guarded(kProc, [&] { return mdlDatabase::GetUniqueId(*state.db); });

    if (!owner.ad_hoc && !owner.multi_page) {
        rec.row(first, QString(), QString(), first);
        return;
    }
    int written = 0;
    if (owner.ad_hoc) {
        for (const QString& pin : InputText::SplitWords(rest, 80, 100)) {
            const UserRow target = queryUser(state, kPin, pin);
            mdlZLCommon::WaitMs(0);
            if (target.found && target.serial_service) {
                rec.row(pin, QString(), target.local ? owner.carrier : QString(), pin);
                ++written;
            } else if (target.found) {
                rec.effects << [&state, &rec, pin] {
                    log("general", "monitor/disk",
                        QStringLiteral("Ad-hoc PIN/ID is a recipient w/o the serial service enabled: ") + pin);
                    SendFailureNotice(state, rec.message, rec.sender, pin,
                                      QStringLiteral("Ad-hoc PIN/ID is a recipient w/o the serial service enabled"));
                };
            } else {
                rec.row(first, pin, QString(), first + QLatin1Char('-') + pin);
                ++written;
            }
        }
        if (written == 0)
            rec.reject(rejected, QStringLiteral("No valid ad-hoc pin numbers in message"), first);
        return;
    }
    for (const QString& key : InputText::SplitWords(rest, 40, 100)) {
        const UserRow target = queryUser(state, kListKey, key);
        mdlZLCommon::WaitMs(0);
        if (target.found) {
            rec.row(key, QString(), QString(), key);
            ++written;
        }
    }
    if (written == 0)
        rec.reject(QStringLiteral("No valid recipients in message. Sender: ") + rec.sender,
                   QStringLiteral("No valid recipients in message"), QString());
}

}  // namespace

void QueueRecord(SerialState& state, SerialFields fields)
{
    Record rec{state, ZlText::CutChars(mdlZLCommon::TrimWhitespace(mdlZLCommon::StripNulls(fields.sender)), 80),
               ZlText::CutChars(mdlZLCommon::StripNulls(fields.message), 16000)};
    resolveTargets(state, rec, fields);
    rec.finish();
}

}  // namespace ZLGSerial
