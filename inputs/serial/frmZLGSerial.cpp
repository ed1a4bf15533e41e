/*
 * Wires the serial port, the record engine and the shared main loop into one hidden window by
 * filling in their callbacks. The loop's hooks read the settings into state and start tmrProcess,
 * whose timeouts run the record pass over that same state. A stop sets a flag in state and starts
 * tmrStop, so that a running pass can finish its queueing first. Close is the common end: it keeps
 * the records not yet queued, closes the port and does not return.
 */
#include "inputs/serial/frmZLGSerial.h"

#include "inputs/serial/mdlZLGSerial.h"
#include "shared/db/DBObject.h"
#include "shared/input/InputModuleEntry.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/input/InputFilters.h"
#include "shared/input/InputPatterns.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/net/mdlZLCommonNet.h"
#include "shared/process/DataWait.h"
#include "shared/process/ProcessContext.h"
#include "shared/serial/modCOMM.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

// A QPointer goes null when the window is destroyed, so ZLGSerialForm() gives null before
// construction and after destruction, not a stale address.
QPointer<frmZLGSerial> g_form;

}  // namespace

frmZLGSerial* ZLGSerialForm() { return g_form.data(); }

// Members are built in the header's order, not this list's: state must stay declared before port,
// port before records, and repeat_timer before loop, since each is handed to the later one. The
// callbacks set below capture this, so they are valid only while the window lives.
frmZLGSerial::frmZLGSerial(QObject* parent)
    : ZlMainForm(QStringLiteral("frmZLGSerial"), parent),
      port(state),
      records(state, port),
      loop(*this, repeat_timer, QStringLiteral("dazazuzaz_"), QStringLiteral("dazazuzazignorerestart"))
{
    g_form = this;
    NTService1.ServiceName = QStringLiteral("ZLGSerial");
    NTService1.DisplayName = QStringLiteral("Zephlink DazAzuzaz");
    tmrProcess.setInterval(1000);
    connect(&repeat_timer, &QTimer::timeout, this, &frmZLGSerial::repeat_timer_Timer);
    connect(&tmrProcess, &QTimer::timeout, this, &frmZLGSerial::tmrProcess_Timer);
    connect(&NTService1, &ServiceHost::stopRequested, this, &frmZLGSerial::NTService1_Stop);
    errorsub.classes = FormErrorHandler::ComInputClasses();
    errorsub.other = FormErrorHandler::OtherClass();
    errorsub.marksProgramHalting = false;
    errorsub.unloadForm = [this] { Close(); };

    loop.hooks.readSettings = [this] { readSettings(); };
    loop.hooks.startPass = [this] { tmrProcess.start(1000); };
    loop.hooks.requestStop = [this] { RequestStop(); };
    loop.hooks.stopRequested = [this] { return state.StopRequested; };
    loop.hooks.setPauseFlag = [this](bool on) { state.PauseFlag = on; };

    // The connection is made at the first request and the same one is handed out while MainDb
    // holds it; the engine gets a plain pointer and must not delete it.
    records.connection = [this] {
        if (!MainDb)
            MainDb = std::make_unique<DBObject>();
        return MainDb.get();
    };
    records.releaseConnection = [this] { FreeDb(); };
    records.requestStop = [this] { RequestStop(); };
    records.processOff = [this] { tmrProcess.stop(); };
    records.clock = [this] { return loop.control.CorrectedNow(); };
}

frmZLGSerial::~frmZLGSerial() = default;

void frmZLGSerial::Form_Load()
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    Guarded("form_load", [&] {
        // The computer name is cut to 40 characters here, before any record can carry it.
        state.CreatorMachine = mdlZLCommon::GetComputerName().left(40);
        state.ExchangeFolder = InputFilters::ExchangeFolder();
        loop.Load();
        // Copied only after loop.Load(), so the engine starts from the hour the load left in
        // place.
        records.LastHour = loop.PingHour;
    });
}

// Refreshes state from the first settings row over the loop's own connection, RepeatDb. With an
// empty table only MailOutDir is set, and every other value stays as it was, at first the defaults
// in SerialState.
void frmZLGSerial::readSettings()
{
    ProcessContext& c = ctx();
    state.MailOutDir = c.DB_Dir + QStringLiteral("MailOut/");
    auto rs = RepeatDb->OpenRecordset(QStringLiteral("SELECT * FROM \"settings\""));
    if (!rs->Eof()) {
        const auto text = [&](const char* name) { return RecordFields::text(*rs, name); };
        const auto number = [&](const char* name) { return RecordFields::number(*rs, name); };
        state.dazazuzaz_settings = text("dazazuzaz_settings");
        // The column's number is narrowed to 16 bits, so ports up to 32767 come through unchanged.
        state.dazazuzaz_port = qint16(number("dazazuzaz_port"));
        c.log_to_disk = RecordFields::flag(*rs, "log_to_disk");
        state.LogLevel = number("log_level");
        state.RetryInterval = number("retry_interval");
        state.RoveridEnabled = RecordFields::flag(*rs, "roverid_enabled");
        state.Postmaster = text("postmaster");
        state.Domain = text("domain");
        state.dazazuzaz_single_wildcard = text("dazazuzaz_single_wildcard");
        state.dazazuzaz_multiple_wildcard = text("dazazuzaz_multiple_wildcard");
        state.dazazuzaz_ascii_delimiter = text("dazazuzaz_ascii_delimiter");
        state.dazazuzaz_eor = text("dazazuzaz_eor");
        // The patterns are decoded with the delimiter of this same read.
        const QString delimiter = state.dazazuzaz_ascii_delimiter.left(1);
        state.dazazuzaz_record_start_pattern = text("dazazuzaz_record_start_pattern");
        mdlZLCommon::DecodeAscii(state.dazazuzaz_record_start_pattern, delimiter);
        state.dazazuzaz_record_start_offset = number("dazazuzaz_record_start_offset");
        state.dazazuzaz_record_end_pattern = text("dazazuzaz_record_end_pattern");
        mdlZLCommon::DecodeAscii(state.dazazuzaz_record_end_pattern, delimiter);
        state.dazazuzaz_record_end_offset = number("dazazuzaz_record_end_offset");
        state.dazazuzaz_recipient = InputPatterns::ReadFieldRule(*rs, QStringLiteral("dazazuzaz_recipient"), delimiter);
        state.dazazuzaz_from = InputPatterns::ReadFieldRule(*rs, QStringLiteral("dazazuzaz_from"), delimiter);
        state.dazazuzaz_message = InputPatterns::ReadFieldRule(*rs, QStringLiteral("dazazuzaz_message"), delimiter);
    }
    // Stands outside the branch so that the recordset is released for an empty table too.
    FreeRepeatRs(rs);
}

// Asks for an orderly stop. A repeated call returns early, because resetting StopTicks again would
// push the stop's time limit further away with each request.
void frmZLGSerial::RequestStop()
{
    if (state.StopRequested)
        return;
    state.StopRequested = true;
    StopTicks = 0;
    tmrStop.start(kStopTickMs);
}

void frmZLGSerial::tmrProcess_Timer()
{
    // Restores the one-second period before the test below, so a skipped pass keeps it as well; on
    // a running timer this also restarts the wait from now.
    tmrProcess.setInterval(1000);
    // A timeout that arrives while a main tick is at work is dropped, not remembered; the next one
    // tries again.
    if (loop.Ticking)
        return;
    records.ProcessInput();
}

void frmZLGSerial::NTService1_Stop()
{
    // Nothing read off the line waits to be queued (or the stop's time is
    // up, or a halt broke the pass off): the closing at once.
    if (StopClosesNow(StopAcknowledged() || StopWaitOver(StopTicks)))
        Close();
    // Otherwise as a cleared run flag does: the pass queues every record it
    // has read and acknowledges, and tmrStop closes. Closing here would
    // lose the records taken off the line and not yet queued.
    RequestStop();
    // Comes after the flag is set, so that a wait woken here already sees the stop when it looks
    // again.
    DataWait::Wake();
}

void frmZLGSerial::NTService1_Start() { InputModuleEntry::ServiceStart(mdlZLGSerial::ServiceStarted, &mdlZLGSerial::main2); }

// Hands the loop's closing two callbacks: the first saves records and closes the port, the second
// clears state.db, which only borrows the window's connection.
void frmZLGSerial::Close()
{
    loop.Close(tmrProcess, [this] {
        // Whatever the closing broke off (the stop's time up while the
        // database is held, a halt), what was read off the line and not
        // queued is kept for the next start, never dropped.
        try {
            // Runs before the port is closed. A ZlError is caught and logged so that failing to
            // keep the records does not prevent the port from being closed.
            records.KeepUnqueued();
        } catch (const ZlError& e) {
            mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                                        QStringLiteral("Unable to keep the records not queued: ") +
                                            QString::number(e.number) + QLatin1Char(' ') + e.description);
        }
        if (port.PortIsOpen)
            modCOMM::CommClose(port.OpenPortNumber);
    }, [this] { state.db = nullptr; });
}
