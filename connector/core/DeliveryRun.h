// The one delivery run engine every protocol configures: connect, claim due
// rows one at a time, confirm, look up the recipient, format, filter,
// transmit, write each row's outcome, pause before the next claim
// (InterMessageDelay), disconnect, reconnect at the message
// limit (at most 3 failing reconnects), then the run's outcome on the
// carrier. A protocol supplies the hooks and a variance record; errors of
// the engine's statements go to the connector's error handler.
#pragma once
#include "connector/core/MessageFormat.h"
#include "connector/core/OutcomeJournal.h"
#include "connector/line/TcpConnect.h"
#include "shared/db/RecordSet.h"
#include "shared/db/TemplateSettings.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/DataWait.h"
#include <functional>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>

class OwnFolder;
class frmDial;

class DeliveryRun {
public:
    // Interrupted: the connection's own limit cut the message; the engine
    // reconnects and calls transmit again for the same message, which the
    // protocol resumes where it stopped (the message is not formatted again).
    // Held: the line was lost while the protocol reconnected inside the
    // message; the row keeps its claim (the send pass frees the connector's
    // own claims at the next minute), gets no outcome, and no further row is
    // claimed in this run.
    // Rerouted: the protocol handed the row to another carrier and released
    // it itself; it gets no outcome here, only the step to the next claim.
    enum class Transmit { Accepted, Failed, Permanent, Interrupted, Held, Rerouted };
    struct Variance {
        // The stored text is cut to the carrier's and the recipient's
        // maxchars before it is formatted (raw record and web protocols).
        bool cutToMaxChars = false;
        // The formatted and filtered text is cut to the recipient's maxchars
        // before it is transmitted (false: the protocol cuts at the wire, by
        // RecipientMaxChars, as TAP counts its escaped bytes).
        bool cutToRecipient = true;
        bool successNotice = true;
        bool moveMessageFile = false;   // delivers from a message file
        bool carrierRetryLimitNotice = true;
        bool reconnectAtLimit = true;
        // false: the engine neither counts messages against the carrier's
        // message_limit nor tests it; the protocol counts what it sends (or
        // has no limit) and reports Transmit::Interrupted.
        bool limitByMessage = true;
        // The subject filter (SubjectFilter, SubjectFilterDebugFile) runs on
        // the formatted subject before the text filter.
        bool subjectFilter = false;
        // The filter program's exchange file holds the text exactly, as
        // Windows-1252 bytes; true: followed by CR LF (the GSM run, whose
        // filters read the text as one line).
        bool exchangeLineEnd = false;
        // The success line writes " DB Msg: " and " Sent Msg: " (one blank
        // after each colon).
        bool successLabelsSpaced = false;
        // "Disconnected from server" after the protocol's disconnect.
        bool disconnectedLine = true;
        // "Sending message" before each transmission.
        bool sendingLine = true;
        // The "Failed Attempt Stn:" line of a failed attempt below the limit.
        bool failedAttemptLine = true;
        // The FAILED line of a missing recipient carries " Msg:" and the
        // stored text alone (false: " DB Msg:" and " Sent Msg:").
        bool missingRecipientMsgLine = false;
        // The Failed Attempt and FAILED lines of a message carry " Msg:" and
        // the stored text alone (a protocol that sends no text of its own).
        bool storedTextOutcomeLines = false;
        // The row of a missing recipient also gets retries 0.
        bool noRecipientZeroRetries = false;
        // The run's header line, before the carrier's key.
        QString headerText = QStringLiteral("Start connection to carrier: ");
        // false: no header at the start of the run (a protocol that makes a
        // call per message logs its own start lines per message).
        bool runHeader = true;
        // "No more pending messages" when a connection ends with no row in work.
        bool noMoreMessagesLine = true;
        // A missing recipient's notices show the row's pin, when not blank,
        // as the recipient id.
        bool pinAsPagerIdWithoutRecipient = false;
        // A row the carrier retry limit pass fails names its own pin, when
        // not blank, as the recipient id of its failure notice (false: the
        // notice keeps the id the run left).
        bool carrierPassPinAsPagerId = false;
        // The failover lines of a message (and the recipient failover of the
        // carrier retry limit pass) reach the message log too; false: only
        // the monitor and the disk log. The carrier-wide failover line always
        // reaches all three.
        bool failoverLinesToMessageLog = true;
        // false: no message number is drawn (0, "%Ordinix%" empty) whatever
        // the patterns hold.
        bool numbering = true;
        // A message resumed on a new connection after the limit cut it counts
        // as work taken in hand again (RunFailing); false: the new connection
        // is not charged for it.
        bool resumedSetsRunFailing = true;
        // Openings tried for a reconnect before the row in work is given back
        // as a failed attempt and the run ends.
        int reconnectTries = 3;
        QString carrierFailoverText = QStringLiteral("Carrier failover - message redirected from: ");
        QString recipientFailoverText = QStringLiteral("Recipient Failover: message redirected from: ");
        // The failover lines name only where a message went: "Failover:
        // message redirected to <x> carrier." or " recipient." (in the
        // carrier retry limit pass without the suffix), and the carrier-wide
        // line reads "Carrier failover: messages redirected from: <a> to: <b>".
        bool failoverNamesTarget = false;
        // The carrier-wide failover writes a failover notice.
        bool carrierFailoverNotice = true;
        // At a message's limit the limit line and the FAILED line come
        // before its recipient failover.
        bool limitLinesBeforeRecipientFailover = false;
        // How macro values are written into the subject and body patterns
        // (a remote shell's quoting); empty: as they are.
        mdlDial::MacroFilter macroFilter;
        // The recipient failover sentence of the carrier pass at the carrier
        // retry limit; empty: recipientFailoverText.
        QString carrierPassRecipientFailoverText;
        // A message failed at its limit gets retries 0 (its dialer stays the
        // claim's).
        bool finalFailureZeroRetries = false;
        // With a macroFilter that marks values (a protocol that parses the
        // body): gives the formatted text its real characters for logs,
        // notices, the abort test and the filter.
        std::function<QString(const QString&)> bodyUnmark;
    };

    DeliveryRun(frmDial& form, const char* procedureName);
    virtual ~DeliveryRun();
    void Run();

    // ---- Hooks ----------------------------------------------------------
    virtual bool connect() = 0;
    // Tested before each claim: false when the connection was lost, so that
    // no row is claimed for a session that cannot carry it.
    virtual bool sessionUsable() { return true; }
    virtual Transmit transmit(const QString& subject, const QString& body) = 0;
    virtual void disconnect() = 0;
    virtual QString recipientId();
    // Runs after the claim's re-read, before the recipient lookup: true when
    // the row was a command of its sender (not a message to a recipient) and
    // has had its outcome here; the run then goes on with the next claim.
    virtual bool senderCommand() { return false; }
    // Runs after every message that reached the recipient lookup, whatever
    // became of it (no recipient, aborted, sent or failed): a modem's hang-up.
    virtual void afterMessage() {}
    // The clock of the pause between messages: a run over a line gives its
    // line's, so that the pause passes in the line's time as its dialogue
    // does; null: the program's own wait.
    virtual const WaitClock* lineClock() const { return nullptr; }
    // The lines that open a claimed message: 40 hyphens and "Working on
    // message to: <user> from: <frm>".
    virtual void messageStartLines();
    // The text a notice of kind (30 success, 20 failover, 10 failure) carries
    // for the row in work: the formatted text, masked.
    virtual QString noticeText(int kind) const;
    virtual bool runCountsAsFailed() const { return !RunDelivered && RunFailing; }
    // Logged when a transmission failed; empty: no line.
    virtual QString failureText() const { return QStringLiteral("Message not accepted"); }

    // The recipient's length limit, decided here once for every protocol:
    // users.maxchars above 0 is the number of characters a message to the
    // recipient may have; 0 or less means no cut (-1).
    qint64 RecipientMaxChars() const;
    QString CutToRecipient(const QString& text) const;
    // A protocol that sends a message in several packets reports each
    // packet's verdict: the message is delivered only when every packet of
    // it was accepted, whatever transmit returns.
    void NotePacket(bool accepted);
    // The line could not be released for a reconnect (a modem that never
    // answered the hang-up): no reconnect follows, the row in work gets a
    // retry later and the run goes on to its carrier outcome.
    void DropReconnect() { reconnectDropped_ = true; }

    // The skip-on-error mode: once on, a step that fails with an error that
    // is no database error is passed over with a detail line; database
    // errors still go to the guard (a row must not stay claimed or be
    // delivered twice). Returns whether the step ran through.
    bool SkipErrors = false;
    template <class Step>
    bool RunStep(Step&& step)
    {
        return Guarded(procedure, [&] {
            try {
                step();
                return true;
            } catch (const ZlError& e) {
                if (!SkipErrors || IsDatabaseError(e))
                    throw;
                stepSkipped(e);
                return false;
            }
        });
    }
    static bool IsDatabaseError(const ZlError& e) { return e.number >= 3000 && e.number <= 3799; }

    Variance variance;
    // Run state.
    bool RunDelivered = false;
    bool RunFailing = true;
    // The verdict of the last message that reached delivery: true for a
    // delivered or aborted one, false for a failed one.
    bool LastAccepted = false;
    bool PermanentFailure = false;
    bool ReconnectPending = false;
    qint32 OrdinixNumber = 0;
    qint32 MessagesSinceConnect = 0;
    QString MessageFile;        // the message file of the row in work
    QString TextSent;           // the formatted text of the row in work
    // The formatted text as the body filter left it (values still marked);
    // the filter program's text when it changed the message.
    QString MarkedText;
    // What the transmission reports it sent, for the outcome lines (masked
    // unless TranscriptPlain); unset: the formatted text. Reset per message.
    std::optional<QString> Transcript;
    bool TranscriptPlain = false;
    // Set by a protocol: no further row is claimed in this run.
    bool StopClaiming = false;
    // An outcome of this run was kept: the database holds it back.
    bool OutcomeKept = false;
    // A stop ended the message's filter program: the run ends without
    // sending the message.
    bool FilterStopped = false;
    // Packets of the message in work that were not accepted.
    qint32 RefusedPackets = 0;
    std::unique_ptr<RecordSet> UserRs;
    TemplateSettings Merged, CarrierTs, ConnectorTs, GlobalTs;
    // The carrier, connector and global templates merged at the run's start:
    // the settings in force until a message of the run is formatted, and
    // the ones a run's line, login and modem set-up read.
    TemplateSettings RunStartTs;
    // Merged once a message of this run was formatted, else RunStartTs: the
    // step between messages reads its pause here.
    const TemplateSettings& SettingsInForce() const;

protected:
    frmDial& f;
    const char* procedure;
    // The claimed row fails for good with reason (FAILED line, bad-message
    // file, failure notice) without being retried or failed over.
    void FailForGood(const QString& reason) { finalFailure(reason, true); }
    // The claimed row goes back to the queue with one retry more.
    void RetryLater() { retryLater(); }
    // The row's outcome as one durable transaction (OutcomeJournal::Write):
    // written through another writer's lock until the deadline, else kept
    // for the next pass, and no further row is claimed in this run.
    void commitOutcome(const KeptOutcomes::Outcome& outcome);
    // The row in work's outcome of kind, as this connector writes it now.
    KeptOutcomes::Outcome outcomeOf(KeptOutcomes::Outcome::Kind kind) const;
    // The row in work delivered, as success writes it.
    KeptOutcomes::Outcome DeliveredOutcome() const;
    // The peer has taken the row in work (a relay's 250) while the dialogue
    // still has steps before the run reaches its outcome: from here a closing
    // keeps the delivery rather than giving the row back.
    void PeerAccepted();
    // The same for an outcome of another kind the peer's answer settled (a
    // modem that has run a raw command).
    void PeerAccepted(const KeptOutcomes::Outcome& outcome);
    QString field(const char* name) const;
    // A field of the carrier in work, as text.
    QString carrierField(const char* name) const;
    // The TCP line's address of the carrier in work: the dialer's prefix,
    // the host (phone number) and the port (modem settings).
    TcpSetUpSettings carrierTcpSetUp() const;
    // The outcome line with " Msg:" and the stored text (masked unless told).
    QString storedTextLine(const char* prefix, bool masked = true) const;
    // The row's part of the outcome lines: prefix, station, " To:" (pin,
    // else user), " Frm:" and " File:" where set.
    QString rowLineHead(const char* prefix) const;
    // The peer's answer settled the row in work as delivered (accepted, and
    // every packet before it): the delivery is in hand from here, before the
    // response file, its post-processing batch and the response message, so
    // that a closing in any of them keeps it rather than giving the row back.
    void AnswerAccepted(bool accepted);
    // A stream delivery's answer to the row in work, kept as the response
    // kit says: the delivery in hand when accepted (AnswerAccepted), then the
    // response file and its batch, then the response message.
    void KeepStreamAnswer(const QByteArray& answer, bool accepted);

private:
    void stepSkipped(const ZlError& e);
    void formatMessage();
    void applyFilter(QString& text, const TemplateText& settings, const TemplateText& debug, bool subject);
    // Writes the filter program's exchange file; the reason it failed, or
    // empty when the whole text is in it.
    QString writeExchangeFile(const OwnFolder& folder, const QString& name, const QString& text) const;
    void success();
    void aborted();
    void failure();
    void retryLater();
    void noRecipient();
    void finalFailure(const QString& reason, bool permanent);
    // The limit line, the "bad" event and the FAILED line.
    // The lines of a message given up for good, for its outcome to write.
    QList<KeptOutcomes::Line> limitLines(bool permanent) const;
    // A message given up for good leaves its record (DialBadMessage) and
    // its message file in bad/ once its outcome is written.
    void recordBad(KeptOutcomes::Outcome& o) const;
    void runOutcome();
    // Ends every road of the claim loop (a message's outcome, a missing
    // recipient, a sender's command, a claim that no longer holds): pending
    // events, then InterMessageDelay of the settings in force, on the line's
    // clock where the run has one.
    void nextMessageStep();
    QString logLine(const char* prefix, bool withSent) const;
    const char* failoverLineDestinations() const;
    qint32 messageId() const;
    bool reconnectDropped_ = false;
    bool messageFormatted_ = false;  // Merged holds a message's merge
    // Per "recipient\nstation": the recipient's and the interface's template
    // records as this pass read them.
    QHash<QString, std::pair<TemplateSettings, TemplateSettings>> interfaceTemplates_;
    void exec(const QString& sql, const QVariantList& params = {});

    static QVariant now();
};
