#include "inputs/serial/SerialRecords.h"

#include "inputs/serial/SerialQueue.h"
#include "shared/db/DBObject.h"
#include "shared/db/mdlDatabase.h"
#include "shared/db/mdlDatabaseTemplates.h"
#include "shared/files/KeptFile.h"
#include "shared/files/OwnFolder.h"
#include "shared/input/InputPatterns.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/serial/WaitTriggers.h"
#include "shared/text/Cp1252.h"
#include "shared/text/ZlText.h"
#include "shared/text/mdlZLCommonPattern.h"

#include <QDataStream>
#include <QIODevice>

#include <cerrno>
#include <optional>

namespace ZLGSerial {

namespace {

constexpr const char* kProc = "ProcessInput";
constexpr quint32 kKeptMagic = 0x5a4c5331;  // "ZLS1"
constexpr const char* kKeptName = "zlgserial.records";

void logDetail(const QString& text)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"), text);
}

void logGeneral(const QString& text)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"), text);
}

// Whether anything stands at the kept records' name (a link too).
bool keptFileStands()
{
    const OwnFolder folder(ctx().DB_Dir, OwnFolder::Rule::Owned);
    struct stat st {};
    return folder.IsOpen() && folder.LookAt(QLatin1String(kKeptName), st);
}

TemplateSettings passSettings(DBObject& db)
{
    TemplateSettings pass;
    mdlDatabase::DefaultTemplateSettings(pass);
    TemplateSettings interfaceRec, globalRec;
    Guarded(kProc, [&] {
        mdlDatabase::DefaultTemplateSettings(interfaceRec);
        mdlDatabase::DefaultTemplateSettings(globalRec);
        mdlDatabase::LoadInterfaceAndGlobalTemplates(6, db, interfaceRec, globalRec);
    });
    // The interface template wins over the global one.
    mdlDatabase::MergeTemplateSettings(pass, interfaceRec);
    mdlDatabase::MergeTemplateSettings(pass, globalRec);
    return pass;
}

// Substitutes one field through its lookup module; logs a change.
void lookup(SerialState& state, int module, QString& value, const char* label, bool isSender)
{
    if (!InputPatterns::ApplyLookup(*state.db, module, value, state.symbols(), kProc))
        return;
    if (isSender)
        value = ZlText::CutChars(value, 80).trimmed();
    logDetail(QLatin1String(label) + value);
}

}  // namespace

bool CutRecord(SerialState& state, QString& record)
{
    const mdlZLCommon::CutResult cut =
        mdlZLCommon::CutPiece(state.WorkBuffer, state.dazazuzaz_record_start_pattern, state.dazazuzaz_record_start_offset,
                              state.dazazuzaz_record_end_pattern, state.dazazuzaz_record_end_offset, state.symbols());
    if (!cut.cut)
        return false;
    record = cut.piece;
    if (cut.consumedLength < state.WorkBuffer.size())
        state.ReceiveBuffer.prepend(state.WorkBuffer.mid(cut.consumedLength));
    state.WorkBuffer.clear();
    return true;
}

void BoundWorkBuffer(SerialState& state)
{
    // Text that never forms a record would be searched again at every pass
    // and kept for ever.
    if (state.WorkBuffer.size() <= SerialRecords::WorkBufferLimit)
        return;
    state.WorkBuffer.remove(0, state.WorkBuffer.size() - SerialRecords::WorkBufferLimit);
    logDetail(QStringLiteral("Record buffer full - oldest text discarded"));
}

void SerialRecords::RecordPipeline(const QString& found, const TemplateSettings& pass)
{
    logDetail(QStringLiteral("Record Found: ") + ZlText::CutChars(found, 16000));
    QString record = found;
    if (!RawFilterStage(state_, pass, record))
        return;
    SerialFields f;
    f.recipient = mdlZLCommon::ExtractField(state_.dazazuzaz_recipient, record, state_.symbols());
    mdlZLCommon::WaitMs(0);
    if (f.recipient.isEmpty()) {
        logDetail(QStringLiteral("Recipient not found in text"));
        SendFailureNotice(state_, QString(), QString(), QString(), QStringLiteral("Recipient not found in text"));
        return;
    }
    mdlZLCommon::WaitMs(0);
    logDetail(QStringLiteral("Recipient Found: ") + f.recipient);
    f.sender = mdlZLCommon::ExtractField(state_.dazazuzaz_from, record, state_.symbols());
    if (!f.sender.isEmpty()) {
        f.sender = ZlText::CutChars(f.sender, 80).trimmed();
        logDetail(QStringLiteral("Sender Found: ") + f.sender);
    } else {
        logDetail(QStringLiteral("No Sender Found"));
    }
    f.message = mdlZLCommon::ExtractField(state_.dazazuzaz_message, record, state_.symbols());
    if (f.message.isEmpty()) {
        logDetail(QStringLiteral("Message not found in text"));
        SendFailureNotice(state_, QString(), f.sender, QString(), QStringLiteral("Message not found in text"));
        return;
    }
    logDetail(QStringLiteral("Message Found: ") + f.message);
    if (state_.dazazuzaz_recipient.lookup)
        lookup(state_, 1, f.recipient, "Recipient After Substitution: ", false);
    if (state_.dazazuzaz_from.lookup)
        lookup(state_, 2, f.sender, "Sender After Substitution: ", true);
    if (state_.dazazuzaz_message.lookup)
        lookup(state_, 3, f.message, "Message After Substitution: ", false);
    if (!InterfaceFilterStage(state_, pass, f))
        return;
    QueueRecord(state_, f);
}

void SerialRecords::takeRecords(const std::function<const TemplateSettings&()>& pass)
{
    while (!state_.ReceiveBuffer.isEmpty()) {
        state_.WorkBuffer += state_.ReceiveBuffer;
        state_.ReceiveBuffer.clear();
        BoundWorkBuffer(state_);
        QString record;
        if (CutRecord(state_, record) && !record.isEmpty())
            handOn(record, pass);
    }
}

void SerialRecords::handOn(const QString& record, const std::function<const TemplateSettings&()>& pass)
{
    state_.InHand = record;
    RecordPipeline(record, pass());
    state_.InHand.reset();
}

QString SerialRecords::KeptRecordsFile() { return ctx().DB_Dir + QLatin1String(kKeptName); }

void SerialRecords::loadKept()
{
    if (keptLoaded_)
        return;
    keptLoaded_ = true;
    const QString file = KeptRecordsFile();
    // The records are believed as pages with the senders they name: only a
    // file of the service's own is (OwnFolder's rule, inside Database/,
    // never through a link, a FIFO judged before anything is read). Any
    // other stays where it is for a person, and what this run could not
    // queue goes to the log instead of over it, as for one unreadable.
    const OwnFolder folder(ctx().DB_Dir, OwnFolder::Rule::Owned);
    if (!folder.IsOpen()) {
        if (folder.Refused()) {
            keptStuck_ = true;
            logGeneral(folder.RefusalLine());
        }
        return;
    }
    const QString name = QLatin1String(kKeptName);
    struct stat look {};
    if (!folder.LookAt(name, look))
        return;
    QByteArray bytes;
    QString refusal;
    if (!OwnFolder::ReadOwnFileAt(folder.Fd(), name, bytes, &refusal, qint64(1) << 28, nullptr, folder.Path())) {
        // Present but not to be opened (its mode, an ACL, an I/O error): a
        // retry would fail the same way, and the closing's save or removal
        // would lose the records it holds. It stays for a person, as one
        // that cannot be set aside does.
        const int err = errno;
        keptStuck_ = true;
        if (!refusal.isEmpty())
            logGeneral(refusal);
        else
            logGeneral(QStringLiteral("Kept records file not readable, left where it is: ") + file +
                       QStringLiteral(" (") + qt_error_string(err) + QStringLiteral(")"));
        return;
    }
    QDataStream s(bytes);
    s.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    QStringList records;
    s >> magic >> records;
    const bool whole = magic == kKeptMagic && s.status() == QDataStream::Ok && s.atEnd();
    if (!whole) {
        // Not this program's file, or cut short: kept for a person to look
        // at, out of the way of the next save, beside any set aside before.
        try {
            KeptFile::SetAside(file);
        } catch (const ZlError& e) {
            // No name to set it aside under (the folder refuses the rename,
            // every ".bad" name is taken): the file stays where it is, and
            // neither the closing's save nor its removal may touch it.
            keptStuck_ = true;
            logGeneral(QStringLiteral("Kept records file not readable, left where it is: ") + file +
                       QStringLiteral(" (") + e.description + QStringLiteral(")"));
            return;
        }
        logGeneral(QStringLiteral("Kept records file not readable: ") + file);
        return;
    }
    state_.Kept = records + state_.Kept;
}

void SerialRecords::saveKept(const QStringList& records)
{
    const QString file = KeptRecordsFile();
    if (keptStuck_) {
        // The file at the name is one a person must look at: what this run
        // could not queue goes to the log instead, whole.
        for (const QString& record : records)
            logGeneral(QStringLiteral("Record not kept (the kept records file stands in the way): ") +
                       PrintableLineText(Cp1252::fromUnicode(record)));
        return;
    }
    if (records.isEmpty()) {
        errno = 0;
        if (!KeptFile::Remove(file))
            throw ZlError::fromErrno(errno ? errno : EACCES, file);
        return;
    }
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_6_4);
    s << kKeptMagic << records;
    KeptFile::Save(file, bytes);
}

void SerialRecords::queueKept(const std::function<const TemplateSettings&()>& pass)
{
    Guarded(kProc, [&] { loadKept(); });
    while (!state_.Kept.isEmpty()) {
        // The file still holds the record until it is queued: a program
        // killed meanwhile queues it at its next start.
        handOn(state_.Kept.takeFirst(), pass);
        Guarded(kProc, [&] { saveKept(state_.Kept); });
    }
}

void SerialRecords::KeepUnqueued()
{
    // What waits on the line was sent before the closing, and the next
    // start's open would throw it away.
    if (port_.PortIsOpen && port_.LineEmptied)
        port_.TakeWaiting();
    loadKept();
    // In the order they came off the line: the record in hand is the oldest
    // (the kept ones are queued before the line is read).
    QStringList records = state_.Kept;
    if (state_.InHand)
        records.prepend(*state_.InHand);
    while (!state_.ReceiveBuffer.isEmpty()) {
        state_.WorkBuffer += state_.ReceiveBuffer;
        state_.ReceiveBuffer.clear();
        BoundWorkBuffer(state_);
        QString record;
        if (CutRecord(state_, record) && !record.isEmpty())
            records << record;
    }
    logIncomplete();
    if (records.isEmpty() && !keptFileStands())
        return;
    saveKept(records);
    if (!records.isEmpty() && !keptStuck_)
        logDetail(QStringLiteral("Records kept for the next start: ") + QString::number(records.size()));
    // The state now says what the file holds: a closing that runs again
    // (a Stop event let through by the closing's own waits) keeps the same.
    state_.InHand.reset();
    state_.Kept = keptStuck_ ? QStringList() : records;
}

void SerialRecords::logIncomplete()
{
    if (state_.WorkBuffer.isEmpty())
        return;
    // The beginning of a record whose end never came: no record to queue,
    // so it is at least kept in the log.
    mdlZLErrorLogging::LogEvent(
        QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
        QStringLiteral("Incomplete record not queued at stop: ") +
            ZlText::CutForLog(PrintableLineText(Cp1252::fromUnicode(state_.WorkBuffer)), ZlText::TraceCut));
    state_.WorkBuffer.clear();
}

void SerialRecords::finishForStop(const std::function<const TemplateSettings&()>& pass, bool lineUsable)
{
    if (lineUsable && port_.PortIsOpen) {
        // What waits on the line was sent before the stop, and the next
        // start's open would throw it away: it is taken now, and the port
        // closed at once, so that nothing more comes off the line that this
        // run would not hand on.
        port_.TakeWaiting();
        port_.Close();
    }
    // A record read off the line is queued, whenever the stop came.
    takeRecords(pass);
    logIncomplete();
    acknowledgeStop();
}

void SerialRecords::acknowledgeStop()
{
    processOff();
    state_.ReceiverStopped = true;
    state_.ReceiveBuffer.clear();
}

void SerialRecords::ProcessInput()
{
    if (Busy)
        return;
    Busy = true;
    state_.db = connection();
    std::optional<TemplateSettings> settings;
    const auto pass = [&]() -> const TemplateSettings& {
        if (!settings)
            settings = passSettings(*state_.db);
        return *settings;
    };
    bool lineUsable = true;
    // What the last run read and could not queue comes before anything the
    // line brings now.
    queueKept(pass);
    // A pass that begins after the stop waits for no new data.
    const bool connected = !state_.StopRequested && port_.WaitForConnection();
    if (!connected && !state_.StopRequested) {
        mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                                    QStringLiteral("Unable to communicate on COM") + QString::number(port_.OpenPortNumber) +
                                        QStringLiteral(" - program halted"));
        // A line that could not be emptied after its open holds what came
        // before this run: none of it is taken.
        lineUsable = false;
        state_.ReceiveBuffer.clear();
        requestStop();
    } else if (connected) {
        while (state_.PauseFlag && !state_.StopRequested) {
            state_.db = nullptr;
            releaseConnection();
            mdlZLCommon::Pause(0.5);
        }
        state_.db = connection();
        pass();
        port_.WaitForData(1);
        takeRecords(pass);
    }
    if (state_.StopRequested)
        finishForStop(pass, lineUsable);
    const qint32 hour = clock().time().hour();
    if (hour != LastHour) {
        // A fresh connection each hour: one held for weeks outlives server
        // restarts and network changes.
        LastHour = hour;
        state_.db = nullptr;
        Guarded(kProc, [&] { releaseConnection(); });
    }
    Busy = false;
}

}  // namespace ZLGSerial
