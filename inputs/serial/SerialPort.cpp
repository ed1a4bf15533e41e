/*
 * Opens the serial port and gathers what the device sends into the ReceiveBuffer of the shared
 * state. WaitForConnection opens or reopens the port and waits for data, while WaitForData and
 * TakeWaiting collect through readOnce, which also fills a local chunk for the trace log. Waiting
 * ends early on a stop request or a program halt.
 */
#include "inputs/serial/SerialPort.h"

#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/serial/WaitTriggers.h"
#include "shared/serial/modCOMM.h"
#include "shared/text/Cp1252.h"
#include "shared/text/StripParity.h"
#include "shared/text/ZlText.h"

#include <QCoreApplication>

namespace {

void logDetail(const QString& text)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"), text);
}

}  // namespace

SerialPort::SerialPort(SerialState& state) : state_(state) {}

bool SerialPort::stopping() const { return state_.StopRequested || ctx().ProgramHalting; }

// False for a closed port, an empty line and a failed read alike, so a loop over it ends in each
// case. Parity is stripped before the text is stored, so the buffer and the log hold the same
// characters.
bool SerialPort::readOnce(QString& chunk)
{
    if (!PortIsOpen)
        return false;
    QString data;
    if (modCOMM::CommRead(OpenPortNumber, data, 1000) <= 0)
        return false;
    StripParity(data);
    chunk += data;
    state_.ReceiveBuffer += data;
    return true;
}

void SerialPort::WaitForData(double seconds)
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    QString chunk;
    // Seconds become whole milliseconds, so 0.5 gives 500. The wait ends at the first read that
    // leaves text in chunk.
    DataWait::For(
        Clock, qint64(seconds * 1000), [&] { return readOnce(chunk) && !chunk.isEmpty(); },
        [this] { return stopping(); }, 100);
    logReceived(chunk);
}

void SerialPort::TakeWaiting()
{
    // Each read takes all that is waiting; a device that sends on and on
    // cannot hold the stop here, for the reads end after a few.
    QString chunk;
    for (int i = 0; i < 8 && readOnce(chunk); ++i) {
    }
    logReceived(chunk);
}

void SerialPort::logReceived(const QString& chunk) const
{
    if (state_.LogLevel >= 3 && !chunk.isEmpty())
        mdlZLErrorLogging::LogEvent(QStringLiteral("debug"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                                    QStringLiteral("Received:") +
                                        ZlText::CutForLog(PrintableLineText(Cp1252::fromUnicode(chunk)), ZlText::TraceCut));
}

// True only when ReceiveBuffer holds data. False means that the port did not open, that a stop
// came, or that the flush of a newly opened port did not return 0; in that last case the port
// stays open, and the next call skips the opening and goes on waiting.
bool SerialPort::WaitForConnection()
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    const QString definition = modCOMM::PortDefinition(state_.dazazuzaz_settings);
    if (definition != LastPortDefinition || OpenPortNumber != state_.dazazuzaz_port) {
        // Close works on OpenPortNumber, so it must run before the new number is stored; going
        // from port 1 to port 2 would otherwise close 2 and leave 1 open.
        if (PortIsOpen)
            Close();
        OpenPortNumber = state_.dazazuzaz_port;
    }
    qint32 flushed = 0;
    if (!PortIsOpen) {
        logDetail(QStringLiteral("Initializing communications"));
        if (modCOMM::CommOpen(OpenPortNumber, QStringLiteral("\\\\.\\COM") + QString::number(OpenPortNumber), definition) != 0)
            return false;
        // A pty has neither line: their failures are of no account.
        modCOMM::CommSetLine(OpenPortNumber, 3, true);
        mdlZLCommon::Pause(0.5);
        modCOMM::CommSetLine(OpenPortNumber, 2, true);
        mdlZLCommon::Pause(0.5);
        // Set only after the line settings and pauses, since readOnce reads nothing until then. A
        // failed open leaves it false, so the next call tries again.
        PortIsOpen = true;
        LastPortDefinition = definition;
        // What waited on the line before the port was ours belongs to no
        // record of this run.
        flushed = modCOMM::CommFlush(OpenPortNumber);
        LineEmptied = flushed == 0;
        state_.ReceiveBuffer.clear();
        state_.WorkBuffer.clear();
    }
    logDetail(QStringLiteral("Waiting for new data..."));
    for (;;) {
        WaitForData(1);
        if (flushed != 0)
            return false;
        // Tested before the stop, so data that has already arrived is still reported to the
        // caller.
        if (!state_.ReceiveBuffer.isEmpty())
            return true;
        if (stopping())
            return false;
    }
}

// Leaves ReceiveBuffer and WorkBuffer alone: text already received outlasts the closing, until the
// next successful open clears it.
void SerialPort::Close()
{
    modCOMM::CommClose(OpenPortNumber);
    QCoreApplication::processEvents();
    PortIsOpen = false;
    LineEmptied = false;
    QCoreApplication::processEvents();
}
