/*
 * Works through a carrier's queue: it connects, claims a row, finds the recipient, formats and
 * filters the text, hands it to the protocol's transmit and commits an outcome. Run drives the
 * loop, while the hooks do the line work and the variance record switches lines, limits and
 * wording. The message in work stays in f.MessageRs and its recipient in UserRs, and most helpers
 * read these two, so they must stand on the right row. Outcomes are built as values and go through
 * commitOutcome, which stops further claims when a write was not made. After the last disconnect
 * runOutcome charges a failed run to the carrier.
 */
#include "connector/core/DeliveryRun.h"

#include "shared/input/InputFilters.h"
#include "connector/core/BadMessageFile.h"
#include "connector/core/DialQueue.h"
#include "connector/core/MessageFormat.h"
#include "connector/core/ModemRunSetUp.h"
#include "connector/core/ResponseKit.h"
#include "connector/core/frmDial.h"
#include "connector/core/mdlDial.h"
#include "shared/text/Cp1252.h"
#include "shared/db/DBObject.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/mdlDatabase.h"
#include "shared/db/mdlDatabaseTemplates.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/process/mdlZLCommonFilter.h"
#include "shared/process/mdlZLCommonFilterProgram.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/text/ZlText.h"

#include <QCoreApplication>
#include <QScopeGuard>

#include <cstring>
#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

namespace {
void log(const char* level, const char* dest, const char* event, const QString& text)
{
    mdlZLErrorLogging::LogEvent(QLatin1String(level), QLatin1String(dest), QLatin1String(event), text);
}
void detail(const QString& t) { log("detail", "monitor/disk", "general", t); }
QString mask(const QString& t) { return mdlZLErrorLogging::MaskMessage(t); }
QString num(qint32 n) { return mdlDatabase::SqlNumber(n); }
// The filter program's time limit: a hung filter must not hold the
// connector's carrier for good.
constexpr double kFilterLimitSeconds = 300;
}  // namespace

// The form is kept by reference and the procedure name as a bare pointer, so both must outlive the
// run.
DeliveryRun::DeliveryRun(frmDial& form, const char* procedureName) : f(form), procedure(procedureName) {}
DeliveryRun::~DeliveryRun() = default;

// Values belong in params, bound to the question marks in order; text joined into sql is not
// quoted here.
void DeliveryRun::exec(const QString& sql, const QVariantList& params)
{
    Guarded(procedure, [&] { f.MainDb->Execute(sql, -1, params); });
}

QVariant DeliveryRun::now() { return mdlDatabase::BindValue(VbValue(mdlDatabase::NowCorrected())); }

// Fills what every kind of outcome shares. Without a current row the message id is 0, and the
// requested time and transaction keep their defaults.
KeptOutcomes::Outcome DeliveryRun::outcomeOf(KeptOutcomes::Outcome::Kind kind) const
{
    KeptOutcomes::Outcome o;
    o.kind = kind;
    o.messageId = messageId();
    o.dialer = mdlDial::ConnectorNumber;
    o.time = mdlDatabase::NowCorrected();
    o.ordinix = OrdinixNumber;
    o.server = f.ComputerName;
    o.carrier = f.CurrentCarrier;
    // What else names the row, so that the outcome, written now or kept,
    // lands on this row only.
    if (f.MessageRs && !f.MessageRs->Eof()) {
        // The columns are tested first because a record set may have been read without them.
        if (f.MessageRs->HasField(QStringLiteral("date_time_requested")))
            o.requested = f.MessageRs->Fields(QStringLiteral("date_time_requested")).toCDate().value_or(QDateTime());
        if (f.MessageRs->HasField(QStringLiteral("transaction")))
            o.transaction = f.MessageRs->Fields(QStringLiteral("transaction")).toCLng().value_or(0);
    }
    o.asciiPath = f.AsciiPath;
    o.procedure = QLatin1String(procedure);
    return o;
}

// Needs UserRs on the recipient's row. The text, transcript and row values are taken as they stand
// at the call, so the outcome stays complete after the run has moved on to another row.
KeptOutcomes::Outcome DeliveryRun::DeliveredOutcome() const
{
    KeptOutcomes::Outcome o = outcomeOf(KeptOutcomes::Outcome::Kind::Delivered);
    o.recipient = UserRs->Fields(QStringLiteral("user")).toText();
    // What a delivery does once it is in the database, whenever and by
    // whomever that is: its lines, its files to good/, its notice.
    o.lines = {{QStringLiteral("general"), QStringLiteral("monitor"), QStringLiteral("good"), QString()},
               {QStringLiteral("general"), QStringLiteral("monitor/disk/message"), QStringLiteral("general"),
                logLine("SUCCESSFUL Stn:", true)}};
    o.goodFile = field("ascii_file");
    if (variance.moveMessageFile)
        o.messageFile = MessageFile;
    if (variance.successNotice)
        o.notice = f.NoticeOf(noticeText(30), 30, QString());
    return o;
}

// May run twice for one message, from AnswerAccepted during the dialogue and from Run after
// transmit; the later call passes a freshly built outcome.
void DeliveryRun::PeerAccepted() { PeerAccepted(DeliveredOutcome()); }

void DeliveryRun::PeerAccepted(const KeptOutcomes::Outcome& outcome) { f.Outcomes().Hold(outcome); }

void DeliveryRun::commitOutcome(const KeptOutcomes::Outcome& outcome)
{
    // The outcome is written before anything else is claimed: through
    // another writer's lock until the deadline, else kept for the next pass
    // (the row keeps its claim, so it is not offered again meanwhile). A
    // stop keeps it at once rather than waiting out the deadline.
    bool written = false;
    Guarded(procedure, [&] {
        written = f.Outcomes().Write(*f.MainDb, outcome, f.OutcomeDeadlineMs, f.StopAsked());
    });
    if (!written) {
        // StopClaiming ends the inner loop of Run before its next claim, and OutcomeKept keeps
        // runOutcome away from the carrier's row. Both last until the next Run clears them.
        StopClaiming = true;
        OutcomeKept = true;
    }
}

// Gives an empty string when no row is current, so callers need no test of their own; messageId()
// then reads 0.
QString DeliveryRun::field(const char* name) const
{
    return f.MessageRs && !f.MessageRs->Eof() ? f.MessageRs->Fields(QLatin1String(name)).toText() : QString();
}

// Unlike field(), this makes no test for a missing record: CarrierRs must stand on the carrier's
// row.
QString DeliveryRun::carrierField(const char* name) const { return f.CarrierRs->Fields(QLatin1String(name)).toText(); }

TcpSetUpSettings DeliveryRun::carrierTcpSetUp() const
{
    TcpSetUpSettings s;
    s.DialPrefix = f.DialPrefix;
    s.PhoneNumber = carrierField("phone_number");
    s.ModemSettings = carrierField("modem_settings");
    return s;
}

qint32 DeliveryRun::messageId() const { return field("message_id").toInt(); }

// An ad hoc recipient is addressed by the message's pin, a stored one by its id, with the pin
// standing in for an empty id. The carrier's max_pin_length keeps the end of the value: with 7,
// 5551234567 becomes 1234567. A limit of 0 or less keeps it whole.
QString DeliveryRun::recipientId()
{
    QString id;
    if (UserRs->Fields(QStringLiteral("ad_hoc")).toCBool().value_or(false))
        id = field("pin");
    else {
        id = UserRs->Fields(QStringLiteral("id")).toText();
        if (id.isEmpty())
            id = field("pin");
    }
    const qint32 maxPin = f.CarrierRs->Fields(QStringLiteral("max_pin_length")).toCLng().value_or(0);
    if (maxPin > 0)
        id = id.right(maxPin);
    return id;
}

// Returns -1 for no limit, which covers a missing recipient record as well as a maxchars of 0 or
// less. Callers must test for it before cutting, since 0 is never returned.
qint64 DeliveryRun::RecipientMaxChars() const
{
    const qint64 n = UserRs ? UserRs->Fields(QStringLiteral("maxchars")).toCLng().value_or(0) : 0;
    return n > 0 ? n : -1;
}

QString DeliveryRun::CutToRecipient(const QString& text) const
{
    const qint64 n = RecipientMaxChars();
    // The smaller of limit and length is used, so the conversion to qsizetype stays in range: a
    // limit of 500 on a text of 200 cuts at 200, which keeps it all.
    return n < 0 ? text : ZlText::CutChars(text, qsizetype(std::min<qint64>(n, text.size())));
}

void DeliveryRun::messageStartLines()
{
    detail(QString(40, QLatin1Char('-')));
    detail(QStringLiteral("Working on message to: ") + field("user") + QStringLiteral(" from: ") + field("frm"));
}

// The callers pass 10 for a final failure, 20 for a failover and 30 for a delivery; here all of
// them get the same masked text.
QString DeliveryRun::noticeText(int kind) const
{
    (void)kind;
    return mask(TextSent);
}

// Only refusals are counted, and one is enough: with RefusedPackets at 1 the message goes to
// failure() even when transmit returns Accepted.
void DeliveryRun::NotePacket(bool accepted)
{
    if (!accepted)
        ++RefusedPackets;
}

// The outer loop makes one connection per turn, the inner one handles one message per turn.
// resuming carries a claimed row over a reconnect, so the claim and the recipient lookup are not
// repeated for it. midMessage adds that this row was already formatted and partly through
// transmit, so formatting, the abort test and the cut are skipped too.
void DeliveryRun::Run()
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    const QString carrierKey = f.CarrierRs->Fields(QStringLiteral("carrier")).toText();
    // The cached records live for one run, so changes to the templates are picked up by the next
    // one.
    interfaceTemplates_.clear();
    Guarded(procedure, [&] {
        mdlDatabase::DefaultTemplateSettings(Merged);
        mdlDatabase::LoadCarrierTemplates(carrierKey, mdlDial::ConnectorNumber, *f.MainDb, CarrierTs, ConnectorTs,
                                          GlobalTs);
    });
    // These settings give the pause between messages until the first message has been formatted;
    // SettingsInForce() switches over on the flag below.
    RunStartTs = ModemRunSetUp::RunSettings(CarrierTs, ConnectorTs, GlobalTs);
    messageFormatted_ = false;
    if (variance.runHeader) {
        detail(QString(40, QLatin1Char('=')));
        detail(variance.headerText + f.CurrentCarrier);
    }
    f.PagerId.clear();
    RunDelivered = false;
    // A run counts as failing until shown otherwise. A successful connect clears the flag and each
    // newly formatted message sets it again, so a connection that finds an empty queue is not
    // charged to the carrier.
    RunFailing = true;
    LastAccepted = false;
    StopClaiming = false;
    OutcomeKept = false;
    bool resuming = false;
    bool midMessage = false;  // resuming inside a message the limit cut
    int reconnectFailures = 0;
    // A limit of 0, also used when the column holds no number, turns the test for a reconnect off.
    const qint32 limit = f.CarrierRs->Fields(QStringLiteral("message_limit")).toCLng().value_or(0);
    for (;;) {
        ReconnectPending = false;
        // The limit counts messages per connection, so the count starts again with each connect.
        MessagesSinceConnect = 0;
        bool connected = connect();
        if (connected)
            RunFailing = false;
        if (connected) {
            for (;;) {
                if (!resuming) {
                    // The stop is tested before the claim: a row claimed
                    // after it would stay locked.
                    if (f.StopRequested || StopClaiming || f.Outcomes().Pending() || !sessionUsable())
                        break;
                    const qint32 id = f.GetNextMessage();
                    if (id == -1)
                        break;
                    // What the last row left must go before this one is confirmed: logLine() reads
                    // TextSent and Transcript even for a row that ends in noRecipient() without
                    // being formatted.
                    f.PagerId.clear();
                    TextSent.clear();
                    Transcript.reset();
                    TranscriptPlain = false;
                    PermanentFailure = false;
                    bool confirmed = false;
                    Guarded(procedure, [&] {
                        f.FreeRs(f.MessageRs);
                        // The claim returned the row as it took it.
                        f.MessageRs = f.ClaimedRs ? std::move(f.ClaimedRs)
                                                  : DialQueue::ConfirmClaim(*f.MainDb, id, mdlDial::ConnectorNumber);
                        confirmed = f.MessageRs != nullptr;
                    });
                    // Nothing is committed for a row whose claim was not confirmed, since this
                    // connector has no hold on it; the loop only pauses and asks for the next.
                    if (!confirmed) {
                        nextMessageStep();
                        continue;
                    }
                    // A row handled as a command takes no recipient lookup, commits no outcome
                    // here and does not count towards the message limit.
                    if (senderCommand()) {
                        nextMessageStep();
                        continue;
                    }
                    messageStartLines();
                    bool found = false;
                    Guarded(procedure, [&] {
                        // This one read serves the whole message: recipientId(), formatMessage(),
                        // the cuts and the recipient failover in failure() all take their columns
                        // from it, so a column removed here breaks a later step.
                        UserRs = f.MainDb->OpenRecordset(
                            QStringLiteral("SELECT \"user\", \"full_name\", \"id\", \"emailto\", \"ad_hoc\", "
                                           "\"maxchars\", \"ordinix_index\", \"failover\", \"extra1\", \"extra2\", "
                                           "\"extra3\", \"extra4\" FROM \"users\" WHERE \"user\" = ? LIMIT 1"),
                            8, true, true, -1, {field("user")});
                        found = !UserRs->Eof();
                    });
                    QCoreApplication::processEvents();
                    // UserRs stands at its end here, so the row must not reach any step that reads
                    // the recipient.
                    if (!found) {
                        noRecipient();
                        afterMessage();
                        nextMessageStep();
                        continue;
                    }
                    // The limit is tested with the next row already claimed. With a limit of 3,
                    // three messages go out, the fourth row is claimed and found over the limit,
                    // and after the reconnect the run resumes with that fourth row and a count of
                    // 0.
                    if (variance.limitByMessage && limit != 0 && MessagesSinceConnect >= limit) {
                        detail(QStringLiteral("Carrier message limit reached, Reconnecting..."));
                        ReconnectPending = variance.reconnectAtLimit;
                        break;
                    }
                }
                const bool continuing = resuming && midMessage;
                resuming = false;
                midMessage = false;
                if (!continuing || variance.resumedSetsRunFailing)
                    RunFailing = true;
                if (!continuing) {
                    // Not reset for a message continued after a reconnect: a packet refused before
                    // the cut must still keep the whole message from counting as delivered.
                    RefusedPackets = 0;
                    if (variance.limitByMessage)
                        ++MessagesSinceConnect;
                    detail(QStringLiteral("Formatting message"));
                    formatMessage();
                    // Leaving here commits no outcome and clears RunFailing, so runOutcome does
                    // not charge the carrier for the stop.
                    if (FilterStopped) {
                        // A stop ended the filter: the run ends here, with
                        // nothing sent and the carrier not charged for it.
                        RunFailing = false;
                        break;
                    }
                }
                // The comparison is exact, so the abort word inside a longer text is sent like any
                // other.
                if (!continuing && TextSent == QLatin1String("~~~ABORT~~~")) {
                    aborted();
                } else {
                    // After the abort test: a cut must not turn the filter's
                    // abort word into text to send.
                    if (!continuing && variance.cutToRecipient)
                        TextSent = CutToRecipient(TextSent);
                    if (!continuing && variance.sendingLine)
                        detail(QStringLiteral("Sending message"));
                    // transmit gets copies, so a hook may change TextSent or Merged while sending
                    // without altering the text under its hands.
                    const QString subject = Merged.Subject, body = TextSent;
                    const Transmit t = transmit(subject, body);
                    // The peer's acceptance of every packet is the delivery,
                    // in hand from here on every road (a dialogue with steps
                    // after it put it in hand as it came): a closing in the
                    // success lines' waits keeps it rather than giving the
                    // row back. Anything else drops what the dialogue held.
                    if (t == Transmit::Accepted && RefusedPackets == 0)
                        PeerAccepted();
                    else
                        f.Outcomes().Drop();
                    // The row stays in work without an outcome; the next connection calls transmit
                    // for it again instead of claiming another.
                    if (t == Transmit::Interrupted) {
                        detail(QStringLiteral("Carrier message limit reached, Reconnecting..."));
                        ReconnectPending = true;
                        midMessage = true;
                        break;
                    }
                    // The row gets no outcome here, and StopClaiming makes sure that no other row
                    // is taken in this run.
                    if (t == Transmit::Held) {
                        StopClaiming = true;
                        break;
                    }
                    if (t == Transmit::Rerouted)
                        ;  // the row is another carrier's now
                    else if (t == Transmit::Accepted && RefusedPackets == 0)
                        success();
                    else {
                        // Kept when already set, because a hook may mark the failure as permanent
                        // itself and still return Failed.
                        PermanentFailure = PermanentFailure || t == Transmit::Permanent;
                        failure();
                    }
                }
                afterMessage();
                nextMessageStep();
            }
        }
        if (!RunFailing && !ReconnectPending && variance.noMoreMessagesLine)
            detail(QStringLiteral("No more pending messages"));
        // Runs after a failed connect as well, so a protocol's disconnect must cope with a line
        // that never came up.
        disconnect();
        if (variance.disconnectedLine)
            detail(QStringLiteral("Disconnected from server"));
        // The reconnect was called off. A message cut halfway goes back to the queue with one more
        // retry, and the flag is cleared so that it does not end the next run early.
        if (reconnectDropped_) {
            reconnectDropped_ = false;
            if (ReconnectPending && midMessage)
                retryLater();
            ReconnectPending = false;
            break;
        }
        if (ReconnectPending || (resuming && !connected)) {
            // A first connect that fails ends the run at once, since nothing is being resumed;
            // only reconnects are repeated. With reconnectTries at 3, the first two failures go
            // round again and the third gives the row back. The count is not reset by a successful
            // reconnect, so failures add up over the whole run.
            if (!connected && ++reconnectFailures >= variance.reconnectTries) {
                // A reconnect that keeps failing gives the row in work back.
                retryLater();
                break;
            }
            // midMessage is left as it was, so a half-sent message is still known as such after a
            // failed reconnect.
            resuming = true;
            continue;
        }
        break;
    }
    // Must come before the records are freed: runOutcome may load MessageRs again with the
    // carrier's pending rows.
    runOutcome();
    f.FreeRs(f.MessageRs);
    UserRs.reset();
}

// Merged holds no more than defaults until formatMessage() has merged the sources, so the settings
// of the run's start answer until then.
const TemplateSettings& DeliveryRun::SettingsInForce() const { return messageFormatted_ ? Merged : RunStartTs; }

void DeliveryRun::nextMessageStep()
{
    QCoreApplication::processEvents();
    // A missing recipient or a sender's command formats nothing: the pause
    // is the one of the last message formatted, or of the run's start.
    const TemplateNumber& delay = SettingsInForce().InterMessageDelay;
    if (!delay.Set || delay.Value <= 0)
        return;
    // The delay is in milliseconds and the line's clock takes seconds: 1500 becomes a pause of
    // 1.5.
    if (const WaitClock* clock = lineClock())
        clock->pause(double(delay.Value) / 1000.0);
    else
        mdlZLCommon::WaitMs(delay.Value);
}

// Builds the text to send from the rows in MessageRs and UserRs: it merges the settings, fills the
// values for the template's macros, formats, then runs the filters. The results are
// Merged.Subject, TextSent and MarkedText; FilterStopped tells Run that they must not be sent.
void DeliveryRun::formatMessage()
{
    TemplateSettings recipientTs, interfaceTs;
    const QString user = UserRs->Fields(QStringLiteral("user")).toText();
    const qint32 station = field("station").trimmed().toInt();
    // The recipient's and the interface's records are read once per pass
    // for each recipient and station: rows to the same recipient share them.
    const QString key = user.toLower() + QLatin1Char('\n') + QString::number(station);
    auto kept = interfaceTemplates_.constFind(key);
    Guarded(procedure, [&] {
        // Merged starts from the defaults for each message; otherwise values set by the last
        // recipient would stay in force for this one.
        mdlDatabase::DefaultTemplateSettings(Merged);
        if (kept == interfaceTemplates_.constEnd()) {
            mdlDatabase::LoadInterfaceTemplates(user, station, *f.MainDb, recipientTs, interfaceTs);
            // Emptying the whole cache bounds its size. No entry in use is lost, because this
            // branch runs only when kept points at none, and the insert below sets it anew.
            if (interfaceTemplates_.size() > 256)
                interfaceTemplates_.clear();
            kept = interfaceTemplates_.insert(key, {recipientTs, interfaceTs});
        }
    });
    recipientTs = kept->first;
    interfaceTs = kept->second;
    // Where two sources set the same value, their order decides which one stands, so the list must
    // keep running from the recipient through carrier, connector and interface to the global
    // settings.
    for (const TemplateSettings* t : {&recipientTs, &CarrierTs, &ConnectorTs, &interfaceTs, &GlobalTs})
        mdlDatabase::MergeTemplateSettings(Merged, *t);
    messageFormatted_ = true;
    // The SMSM2M and "sms" command forms carry the text inside a command
    // line, which takes printable characters only.
    if (Merged.GSMUseSmsm2m.Value || Merged.GSMUseCpoint.Value)
        Merged.StripNonPrintable.Value = true;
    const QString patterns = Merged.SubjectTemplate.Value + Merged.BodyTemplate.Value;
    // A number is worked out only when the subject or body template asks for it and the protocol
    // allows numbering; otherwise the outcome carries 0.
    Merged.UsesOrdinix = variance.numbering && patterns.contains(QLatin1String("%Ordinix%"), Qt::CaseInsensitive);
    if (Merged.UsesOrdinix) {
        OrdinixNumber = UserRs->Fields(QStringLiteral("ordinix_index")).toCLng().value_or(0) + 1;
        // The stored index goes up by one and wraps: 31999 gives 32000, and 32000 gives 32001,
        // which becomes 1. Nothing is stored here; outcomeOf() carries the number to the write.
        if (OrdinixNumber > 32000)
            OrdinixNumber = 1;
        Merged.Ordinix = QString::number(OrdinixNumber);
    } else {
        OrdinixNumber = 0;
    }
    f.PagerId = recipientId();
    Merged.RecipientId = f.PagerId;
    Merged.Recipient = user;
    Merged.RecipientFullName = UserRs->Fields(QStringLiteral("full_name")).toText();
    Merged.OriginalRecipient = field("original_recipient");
    Merged.LastRecipient = field("last_recipient");
    Merged.Sender = field("frm");
    QString text = field("message");
    // This cuts the raw message before the template is applied, while cutToRecipient in Run cuts
    // the finished text. With both limits set the smaller one rules: a carrier's 200 and a
    // recipient's 160 leave 160 characters.
    if (variance.cutToMaxChars) {
        // A carrier's 0 is no page limit, a recipient's 0 no cut.
        const qint32 c = f.CarrierRs->Fields(QStringLiteral("maxchars")).toCLng().value_or(0);
        if (c > 0)
            text = ZlText::CutChars(text, c);
        text = CutToRecipient(text);
    }
    Merged.OriginalMessage = text;
    Merged.Carrier = f.CarrierRs->Fields(QStringLiteral("carrier")).toText();
    Merged.Comment1 = UserRs->Fields(QStringLiteral("extra1")).toText();
    Merged.Comment2 = UserRs->Fields(QStringLiteral("extra2")).toText();
    Merged.Comment3 = UserRs->Fields(QStringLiteral("extra3")).toText();
    Merged.Comment4 = UserRs->Fields(QStringLiteral("extra4")).toText();
    Merged.RequestedTime = f.MessageRs->Fields(QStringLiteral("date_time_requested")).toCDate().value_or(QDateTime());
    Merged.Station = station;
    Merged.LoginName = field("creator_name");
    Merged.ComputerName = field("creator_machine");
    // The row's durable outcome makes the number durable too.
    if (patterns.contains(QLatin1String("Unique%"), Qt::CaseInsensitive))
        Guarded(procedure, [&] {
            Merged.Unique = QString::number(mdlDatabase::GetUniqueId(*f.MainDb, DBObject::Commit::Lazy));
        });
    mdlDial::FormatMessage(Merged, variance.macroFilter);
    MarkedText = Merged.Message;
    // MarkedText keeps the formatting marks and TextSent loses them, for protocols that supply
    // bodyUnmark; for the others the two are equal.
    TextSent = variance.bodyUnmark ? variance.bodyUnmark(MarkedText) : MarkedText;
    if (variance.bodyUnmark)
        Merged.Subject = variance.bodyUnmark(Merged.Subject);
    FilterStopped = false;
    if (variance.subjectFilter && Merged.SubjectFilter.Set)
        applyFilter(Merged.Subject, Merged.SubjectFilter, Merged.SubjectFilterDebugFile, true);
    // A stop during the subject's filter also skips the body's, since the message will not be sent
    // in this run.
    if (Merged.Filter.Set && !FilterStopped) {
        const QString before = TextSent;
        applyFilter(TextSent, Merged.Filter, Merged.FilterDebugFile, false);
        // Once the filter has changed the text, the marked version no longer matches it, so the
        // filtered text takes its place.
        if (TextSent != before)
            MarkedText = TextSent;
    }
}

void DeliveryRun::stepSkipped(const ZlError& e)
{
    detail(QStringLiteral("Step skipped after error ") + QString::number(e.number) + QStringLiteral(": ") +
           e.description);
}

// Runs one text through the filter and changes it in place. A missing settings file or filter
// program, a failed start, a timeout or a failed exchange leaves the text as it was; only the
// filter itself can change or empty it. A stop leaves the text alone too, but sets FilterStopped.
void DeliveryRun::applyFilter(QString& text, const TemplateText& settings, const TemplateText& debug, bool subject)
{
    const QString settingsFile = settings.Value;
    detail(QStringLiteral("Applying filter: ") + settingsFile);
    if (!QFileInfo::exists(settingsFile)) {
        detail(QStringLiteral("Unable to apply filter - ") + settingsFile + QStringLiteral(" not found"));
        return;
    }
    // Serves twice: unable() restores it after a failed exchange, and the end of the method
    // compares against it to log only real changes.
    const QString before = text;
    const QString prog = mdlZLCommon::ProgramFolder();
    // A failure of the exchange itself is ours, not the filter's decision:
    // the message keeps the text it had, never a missing or cut one.
    const auto unable = [&](const QString& reason) {
        detail(QStringLiteral("Unable to apply Filter: ") + reason);
        text = before;
    };
    // The home's exchange folder, never the system's shared one: the work
    // file is made, read back and removed inside it as the rule opened it.
    const QString exchangeFolder = InputFilters::ExchangeFolder();
    const QString workName = mdlZLCommon::UniqueName() + QStringLiteral(".txt");
    const QString workFile = exchangeFolder + workName;
    OwnFolder work;
    // Whatever way the filter ends, its work file goes with it.
    const auto removeWork = qScopeGuard([&] {
        if (work.IsOpen())
            work.Remove(workName);
    });
    // The exchange folder opened by the rule (a refusal raises, its line
    // said); false when the home has none.
    const auto openWork = [&] {
        if (exchangeFolder.isEmpty())
            return false;
        work = InputFilters::OpenExchangeFolder(exchangeFolder, "SendFilter");
        return true;
    };
    try {
        const QString debugFile = debug.Value;
        if (Merged.UseFilterDll.Value) {
            const QString lib = prog + QStringLiteral("libzlfilter.so");
            if (!QFileInfo::exists(lib))
                detail(QStringLiteral("Unable to apply Filter - libzlfilter.so not found"));
            else if (exchangeFolder.isEmpty())
                unable(QStringLiteral("no exchange folder"));
            else
                mdlZLCommon::RunFilterDll(text, settingsFile, debugFile,
                                          debugFile.contains(QLatin1String("/append"), Qt::CaseInsensitive), workFile);
        } else {
            if (!QFileInfo::exists(mdlZLCommon::FilterProgramPath())) {
                detail(QStringLiteral("Unable to apply filter - zlfilter not found"));
            } else if (!openWork()) {
                // The three failures in this chain differ in their log line only: each skips the
                // filter and keeps the text.
                unable(QStringLiteral("no exchange folder"));
            } else if (const QString failed = writeExchangeFile(work, workName, text); !failed.isEmpty()) {
                unable(failed);
            } else {
                QCoreApplication::processEvents();
                QStringList args{QStringLiteral("settingsfile=") + settingsFile};
                if (debug.Set) {
                    QString d = debugFile;
                    // The setting holds the file name and an optional switch in one text: "f.log
                    // /append" is passed on as debugfile=f.log and debugappend=true.
                    const bool append = d.contains(QLatin1String(" /append"));
                    d.replace(QLatin1String(" /append"), QString());
                    args << QStringLiteral("debugfile=") + d;
                    if (append)
                        args << QStringLiteral("debugappend=true");
                }
                args << workFile;
                // The heartbeat, the log flush and a stop are served while
                // the filter works; a stop ends the wait, the filter with it.
                const mdlZLCommon::BoundedRun run =
                    mdlZLCommon::RunFilterProgramUntil(args, kFilterLimitSeconds, [this] { return f.StopRequested; });
                // Only Ended goes on to read the work file. The other results return with the text
                // untouched, and the scope guard still removes the file.
                switch (run.outcome) {
                case mdlZLCommon::BoundedRun::Ended:
                    break;
                case mdlZLCommon::BoundedRun::NotStarted:
                    // A program that cannot start is no time-out: its own reason.
                    detail(QStringLiteral("Unable to apply Filter: ") + run.startError);
                    return;
                case mdlZLCommon::BoundedRun::TimedOut:
                    detail(QStringLiteral("Unable to apply Filter: timeout"));
                    return;
                case mdlZLCommon::BoundedRun::Stopped:
                    // Neither sent unfiltered nor charged: the row keeps its
                    // claim, which the orderly stop gives back to the queue.
                    detail(QStringLiteral("Unable to apply Filter: stopped"));
                    FilterStopped = true;
                    return;
                }
                struct stat st {};
                // The filter answers through its work file: the contents left in it become the new
                // text, and a file that is gone means an empty text.
                if (!work.LookAt(workName, st)) {
                    detail(QStringLiteral("The filter has deleted the message"));
                    text.clear();
                } else {
                    QByteArray bytes;
                    if (!InputFilters::ReadExchangeFile(work, workName, bytes))
                        unable(QStringLiteral("exchange file not read back: ") + QString::fromLocal8Bit(std::strerror(errno)));
                    else
                        text = Cp1252::decodeOutside(bytes);
                    QCoreApplication::processEvents();
                }
            }
        }
    } catch (const ZlError& e) {
        unable(e.description);
    }
    // Reached also after a failed exchange, where unable() has put the old text back, so no update
    // is logged for it.
    if (text == before)
        return;
    if (subject) {
        detail(QStringLiteral("Original Subject: ") + before);
        detail(QStringLiteral("Subject updated by filter: ") + text);
    } else {
        log("debug", "monitor/disk", "general", QStringLiteral("Message updated by filter: ") + mask(text));
    }
}

// Returns the reason for a failure and an empty string for success, so that applyFilter can keep
// the text without handling a raised error. With exchangeLineEnd set, the file gets one CR LF
// after the text.
QString DeliveryRun::writeExchangeFile(const OwnFolder& folder, const QString& name, const QString& text) const
{
    const QByteArray bytes = Cp1252::fromUnicode(variance.exchangeLineEnd ? text + QStringLiteral("\r\n") : text);
    try {
        InputFilters::WriteExchangeFile(folder, name, bytes, "SendFilter");
    } catch (const ZlError& e) {
        return QStringLiteral("exchange file not written: ") + e.description;
    }
    return QString();
}

const char* DeliveryRun::failoverLineDestinations() const
{
    return variance.failoverLinesToMessageLog ? "monitor/disk/message" : "monitor/disk";
}

// Builds the part that the outcome lines share. Station 5, pin 5551234 and sender Bob give
// "SUCCESSFUL Stn:5 To:5551234 Frm:Bob"; a blank pin shows the user instead, and a blank sender or
// file drops its label.
QString DeliveryRun::rowLineHead(const char* prefix) const
{
    const QString pin = field("pin"), frm = field("frm"), file = field("ascii_file");
    QString line = QLatin1String(prefix) + field("station").trimmed() + QStringLiteral(" To:") +
                   (pin.trimmed().isEmpty() ? field("user") : pin);
    if (!frm.trimmed().isEmpty())
        line += QStringLiteral(" Frm:") + frm;
    if (!file.trimmed().isEmpty())
        line += QStringLiteral(" File:") + file;
    return line;
}

// The sent part comes from the dialogue's Transcript when there is one, else from TextSent.
// TranscriptPlain puts the transcript in unmasked. Run clears both for each claimed row, so a line
// does not show an earlier message's dialogue.
QString DeliveryRun::logLine(const char* prefix, bool withSent) const
{
    QString line = rowLineHead(prefix);
    const bool spaced = variance.successLabelsSpaced && QLatin1String(prefix) == QLatin1String("SUCCESSFUL Stn:");
    line += (spaced ? QStringLiteral(" DB Msg: ") : QStringLiteral(" DB Msg:")) + mask(field("message"));
    if (withSent) {
        const QString sent = !Transcript ? mask(TextSent) : TranscriptPlain ? *Transcript : mask(*Transcript);
        line += (spaced ? QStringLiteral(" Sent Msg: ") : QStringLiteral(" Sent Msg:")) + sent;
    }
    return line;
}

QString DeliveryRun::storedTextLine(const char* prefix, bool masked) const
{
    return rowLineHead(prefix) + QStringLiteral(" Msg:") + (masked ? mask(field("message")) : field("message"));
}

// Lets a protocol put the delivery in hand as soon as the peer's answer arrives, ahead of its
// remaining steps; an earlier refused packet prevents it.
void DeliveryRun::AnswerAccepted(bool accepted)
{
    if (accepted && RefusedPackets == 0)
        PeerAccepted();
}

void DeliveryRun::KeepStreamAnswer(const QByteArray& answer, bool accepted)
{
    // Comes first, so that trouble while writing the response file or queuing the response message
    // finds the delivery already in hand.
    AnswerAccepted(accepted);
    ResponseKit::WriteResponseFile(Merged, answer);
    ResponseKit::QueueResponseMessage(*f.MainDb, Merged, answer,
                                      {f.CurrentCarrier, field("user"), field("creator_name"), field("creator_machine"),
                                       field("original_recipient"), f.RetryInterval},
                                      procedure);
}

void DeliveryRun::success()
{
    // Its lines, moves and notice come with the write (OutcomeWrites::Complete).
    commitOutcome(DeliveredOutcome());
    // Set whether or not the write was made just now: the peer has the message, so the run must
    // not be charged to the carrier.
    RunDelivered = true;
    LastAccepted = true;
}

// Treats a message dropped by its filter as settled rather than failed: its drop file is handled
// as a good one, and RunDelivered keeps the carrier from being charged. It has no sent text in its
// line and sends no notice.
void DeliveryRun::aborted()
{
    KeptOutcomes::Outcome o = outcomeOf(KeptOutcomes::Outcome::Kind::Aborted);
    o.text = QStringLiteral("ABORTED ") + field("message");
    // Every protocol shows an aborted message where it shows a delivered one.
    o.lines = {{QStringLiteral("general"), QStringLiteral("monitor/disk/message"), QStringLiteral("general"),
                logLine("ABORTED Stn:", false)}};
    o.goodFile = field("ascii_file");
    commitOutcome(o);
    RunDelivered = true;
    LastAccepted = true;
}

// Returns the row to the queue with its retry count raised by one. Without a current row there is
// nothing to give back, so callers after a lost connection need no test.
void DeliveryRun::retryLater()
{
    if (!f.MessageRs || f.MessageRs->Eof())
        return;
    if (variance.failedAttemptLine)
        log("detail", "monitor/disk", "general",
            variance.storedTextOutcomeLines ? storedTextLine("Failed Attempt Stn:") : logLine("Failed Attempt Stn:", true));
    KeptOutcomes::Outcome o = outcomeOf(KeptOutcomes::Outcome::Kind::Retry);
    o.retries = field("retries").toInt() + 1;
    commitOutcome(o);
}

// Tries the ways out in order: another attempt, the carrier's failover, the recipient's failover,
// then final failure. Each of the first three returns, so a row gets one outcome.
void DeliveryRun::failure()
{
    LastAccepted = false;
    // A road's failure text may quote the peer's refusal.
    if (!failureText().isEmpty())
        detail(ZlText::CutForLog(failureText()));
    // The stored count is from before this failure. With a RetryLimit of 3, rows at 0, 1 and 2 are
    // tried again and stored as 1, 2 and 3; the next failure finds 3 and goes on to the failovers.
    // A permanent failure skips the retries.
    const bool atLimit = field("retries").toInt() >= f.RetryLimit || PermanentFailure;
    if (!atLimit) {
        retryLater();
        return;
    }
    const QString carrierFailover = f.CarrierRs->Fields(QStringLiteral("failover")).toText().trimmed();
    if (!carrierFailover.isEmpty()) {
        KeptOutcomes::Outcome o = outcomeOf(KeptOutcomes::Outcome::Kind::CarrierFailover);
        // Replaces the current carrier set by outcomeOf() with the new one; the sentence below
        // still takes the old name from f.CurrentCarrier.
        o.carrier = carrierFailover;
        const QString sentence =
            variance.failoverNamesTarget
                ? QStringLiteral("Failover: message redirected to ") + carrierFailover + QStringLiteral(" carrier.")
                : variance.carrierFailoverText + f.CurrentCarrier + QStringLiteral(" to: ") + carrierFailover;
        o.lines = {{QStringLiteral("general"), QLatin1String(failoverLineDestinations()), QStringLiteral("general"),
                    sentence}};
        o.notice = f.NoticeOf(noticeText(20), 20, sentence);
        commitOutcome(o);
        return;
    }
    const QString userFailover = UserRs->Fields(QStringLiteral("failover")).toText().trimmed();
    if (!userFailover.isEmpty()) {
        const QString user = field("user");
        KeptOutcomes::Outcome o = outcomeOf(KeptOutcomes::Outcome::Kind::RecipientFailover);
        // The outcome's recipient is the new one, while its text keeps the old one.
        o.recipient = userFailover;
        o.text = user;
        const QString sentence =
            variance.failoverNamesTarget
                ? QStringLiteral("Failover: message redirected to ") + userFailover + QStringLiteral(" recipient.")
                : variance.recipientFailoverText + user + QStringLiteral(" to: ") + userFailover;
        if (variance.limitLinesBeforeRecipientFailover)
            o.lines = limitLines(PermanentFailure);
        o.lines << KeptOutcomes::Line{QStringLiteral("general"), QLatin1String(failoverLineDestinations()),
                                      QStringLiteral("general"), sentence};
        o.notice = f.NoticeOf(noticeText(20), 20, sentence);
        commitOutcome(o);
        return;
    }
    finalFailure(QStringLiteral("Message retry limit reached"), PermanentFailure);
}

// Describes a message that has run out of tries. The permanent flag changes only the first line;
// the other two are the same for both causes.
QList<KeptOutcomes::Line> DeliveryRun::limitLines(bool permanent) const
{
    const QString general = QStringLiteral("general");
    return {{QStringLiteral("detail"), QStringLiteral("monitor/disk"), general,
             permanent ? QStringLiteral("Permanent failure. Message will not be retried")
                       : QStringLiteral("Message retry limit reached")},
            {general, QStringLiteral("monitor"), QStringLiteral("bad"), QString()},
            {general, QStringLiteral("monitor/disk/message"), general,
             variance.storedTextOutcomeLines ? storedTextLine("FAILED Stn:") : logLine("FAILED Stn:", true)}};
}

// Copies the row's values into the outcome, so the bad record can still be made when the write
// happens later and MessageRs has moved on.
void DeliveryRun::recordBad(KeptOutcomes::Outcome& o) const
{
    o.badRecord = true;
    o.badFile = field("ascii_file");
    o.badUser = field("user");
    o.badFrm = field("frm");
    o.badText = field("message");
    if (variance.moveMessageFile)
        o.badMessageFile = MessageFile;
}

void DeliveryRun::finalFailure(const QString& reason, bool permanent)
{
    KeptOutcomes::Outcome o = outcomeOf(KeptOutcomes::Outcome::Kind::Failed);
    o.zeroRetries = variance.finalFailureZeroRetries;
    o.lines = limitLines(permanent);
    recordBad(o);
    o.notice = f.NoticeOf(noticeText(10), 10, reason);
    commitOutcome(o);
}

// Runs with UserRs at its end, so it takes everything from the message row. The notice masks the
// stored message because TextSent was cleared at the claim.
void DeliveryRun::noRecipient()
{
    KeptOutcomes::Outcome o = outcomeOf(KeptOutcomes::Outcome::Kind::NoRecipient);
    o.zeroRetries = variance.noRecipientZeroRetries;
    const QString general = QStringLiteral("general");
    o.lines = {{QStringLiteral("detail"), QStringLiteral("monitor/disk"), general,
                QStringLiteral("No user record for message. Marking message as bad")},
               {general, QStringLiteral("monitor"), QStringLiteral("bad"), QString()},
               {general, QStringLiteral("monitor/disk/message"), general,
                variance.missingRecipientMsgLine ? storedTextLine("FAILED Stn:") : logLine("FAILED Stn:", true)}};
    recordBad(o);
    // The drop file's move and the bad-message record are the outcome's;
    // the message file stays where the road that has one leaves it.
    o.badMessageFile.clear();
    // recipientId() has not run for this row, so PagerId is still empty from the claim; the pin
    // fills it before the notice is made.
    if (variance.pinAsPagerIdWithoutRecipient && !field("pin").trimmed().isEmpty())
        f.PagerId = field("pin");
    o.notice = f.NoticeOf(mask(field("message")), 10, QStringLiteral("Recipient record not found"));
    commitOutcome(o);
}

// Settles a failed run with the carrier: below the retry limit it raises the carrier's count, at
// the limit it moves the waiting rows to the failover carrier, or, without one, redirects or fails
// them one by one. These rows are written directly and not through commitOutcome.
void DeliveryRun::runOutcome()
{
    // An outcome of this run kept because the database held it back: the
    // carrier's count would wait on the same lock until the handler halts
    // the program, which the kept outcome was meant to spare.
    if (!runCountsAsFailed() || OutcomeKept)
        return;
    const qint32 me = mdlDial::ConnectorNumber;
    // The count and the failover are read now, not taken from the carrier
    // row read before the call: other connectors serving the same carrier
    // count, fail over or (delivering) reset it meanwhile, and a count from
    // before the call would overwrite theirs.
    qint32 retries = 0;
    QString failover;
    bool found = false;
    Guarded(procedure, [&] {
        auto rs = f.MainDb->OpenRecordset(
            QStringLiteral("SELECT \"retries\", \"failover\" FROM \"carriers\" WHERE \"carrier\" = ? LIMIT 1"), 8, true,
            true, -1, {f.CurrentCarrier});
        found = !rs->Eof();
        if (found) {
            retries = rs->Fields(0).toCLng().value_or(0);
            failover = rs->Fields(1).toText();
        }
    });
    if (!found)
        return;
    // With a RetryLimit of 3, failed runs that find 0, 1 and 2 store 1, 2 and 3; the run that
    // finds 3 goes on to the failover.
    if (retries < f.RetryLimit) {
        exec(QStringLiteral("UPDATE \"carriers\" SET \"retries\" =") + num(retries + 1) +
                 QStringLiteral(", \"last_try\" =") + mdlDatabase::SqlNow() + QStringLiteral("WHERE \"carrier\" = ?"),
             {f.CurrentCarrier});
        return;
    }
    // Rows another connector holds stay with it: moving or failing them
    // would deliver them twice.
    const QString notHeldElsewhere =
        QStringLiteral(" AND NOT (\"lock\" = TRUE AND \"dialer\" <>") + num(me) + QStringLiteral(")");
    // Only blanks name no failover carrier; a key is written as stored.
    if (!failover.trimmed().isEmpty()) {
        const QString sentence =
            (variance.failoverNamesTarget ? QStringLiteral("Carrier failover: messages redirected from: ")
                                          : variance.carrierFailoverText) +
            f.CurrentCarrier + QStringLiteral(" to: ") + failover;
        log("general", "monitor/disk/message", "general", sentence);
        if (variance.carrierFailoverNotice)
            f.SendNotifications(noticeText(20), 20, sentence);
        exec(QStringLiteral("UPDATE \"carriers\" SET \"retries\" = 0 WHERE \"carrier\" = ?"), {f.CurrentCarrier});
        // The rows arrive unlocked, without a connector and with 0 retries, so the new carrier
        // starts with its full number of tries.
        exec(QStringLiteral("UPDATE \"messages\" SET \"carrier\" = ?, \"lock\" = FALSE, \"dialer\" = 0, \"retries\" = 0, "
                            "\"last_try\" =") +
                 DialQueue::DueCutoff(f.RetryInterval + 1) +
                 QStringLiteral("WHERE \"carrier\" = ? AND \"sent\" = FALSE AND \"scheduled\" = TRUE") + notHeldElsewhere,
             {failover, f.CurrentCarrier});
        return;
    }
    detail(QStringLiteral("Carrier retry limit reached. Marking pending messages as bad"));
    exec(QStringLiteral("UPDATE \"carriers\" SET \"retries\" = 0 WHERE \"carrier\" = ?"), {f.CurrentCarrier});
    Guarded(procedure, [&] {
        f.FreeRs(f.MessageRs);
        // Loaded into MessageRs so that field(), messageId() and storedTextLine() work on each row
        // in turn; a column they read must therefore stay in this list.
        f.MessageRs = f.MainDb->OpenRecordset(
            QStringLiteral("SELECT \"message_id\", \"user\", \"pin\", \"station\", \"ascii_file\", \"frm\", \"message\", "
                           "\"carrier\", \"date_time_requested\", \"original_recipient\", \"last_recipient\", "
                           "\"retries\" FROM \"messages\" WHERE \"carrier\" = ? AND \"sent\" = FALSE AND "
                           "\"scheduled\" = TRUE") +
                notHeldElsewhere,
            8, true, true, -1, {f.CurrentCarrier});
    });
    while (f.MessageRs && !f.MessageRs->Eof()) {
        const QString user = field("user");
        QString userFailover;
        Guarded(procedure, [&] {
            auto rs = f.MainDb->OpenRecordset(
                QStringLiteral("SELECT \"failover\" FROM \"users\" WHERE \"user\" = ? AND \"failover\" <> '' LIMIT 1"), 8,
                true, true, -1, {user});
            userFailover = rs->Eof() ? QString() : rs->Fields(0).toText();
        });
        // A recipient failover of blanks only names nobody: redirected there,
        // the row would carry a blank recipient back to the routing.
        if (!userFailover.trimmed().isEmpty()) {
            // Setting scheduled to FALSE takes the row out of the carrier's pending rows, and
            // last_recipient keeps the name it was redirected from.
            exec(QStringLiteral("UPDATE \"messages\" SET \"user\" = ?, \"scheduled\" = FALSE, \"lock\" = FALSE, "
                                "\"dialer\" = 0, \"retries\" = 0, \"last_recipient\" = ? WHERE \"message_id\" = ?"),
                 {userFailover, user, messageId()});
            const QString& text = variance.carrierPassRecipientFailoverText.isEmpty()
                                      ? variance.recipientFailoverText
                                      : variance.carrierPassRecipientFailoverText;
            const QString sentence =
                variance.failoverNamesTarget ? QStringLiteral("Failover: message redirected to ") + userFailover
                                             : text + user + QStringLiteral(" to: ") + userFailover;
            log("general", failoverLineDestinations(), "general", sentence);
            f.SendNotifications(mask(field("message")), 20, sentence);
        } else {
            qint32 changed = 0;
            Guarded(procedure, [&] {
                changed = f.MainDb->ExecuteRA(
                    QStringLiteral("UPDATE \"messages\" SET \"sent\" = TRUE, \"error\" = TRUE, \"lock\" = FALSE, "
                                   "\"dialer\" = ?, \"date_time_sent\" = ?, \"server\" = ? WHERE \"message_id\" = ? "
                                   "AND \"sent\" = FALSE"),
                    -1, {me, now(), f.ComputerName, messageId()});
            });
            // The update matches only a row not yet sent, and its count decides the rest. When
            // another writer has settled the row since the list was read, the count is 0 and no
            // line, bad record or notice is made for it.
            if (changed == 1) {
                if (variance.carrierPassPinAsPagerId && !field("pin").trimmed().isEmpty())
                    f.PagerId = field("pin");
                log("general", "monitor", "bad", QString());
                log("general", "monitor/disk/message", "general", storedTextLine("FAILED Stn:"));
                DialBadMessage::RecordBadMessage(f.AsciiPath, {field("ascii_file"), user, field("frm"), field("message")},
                                                 procedure);
                if (variance.carrierRetryLimitNotice)
                    f.SendNotifications(mask(field("message")), 10, QStringLiteral("Carrier retry limit reached"));
            }
        }
        f.MessageRs->MoveNext();
        QCoreApplication::processEvents();
    }
}
