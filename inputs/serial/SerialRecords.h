// The serial input's pass and record engine: a pass (on tmrProcess) waits for the line, takes what
// came into the work buffer, cuts records by the start and end patterns, extracts recipient,
// sender and message (fixed texts or the pieces between two patterns), substitutes them through
// the lookup rows of modules 1 to 3 and hands each record on. A stop is acknowledged only once
// every complete record taken off the line (the line's last bytes with them) has been handed on; the
// text of an incomplete one is logged. A work buffer past 64,000 characters without a record loses
// its oldest text. A closing that comes before the records read are queued (the stop's time up, a
// halt on a held database) keeps them in <DB_Dir>zlgserial.records, and the next start queues them
// before anything the line brings, once. A port that cannot be had stops the program; database
// errors go to the handler as "Procedure: ProcessInput".
#pragma once

#include "inputs/serial/SerialPort.h"
#include "inputs/serial/SerialState.h"
#include "shared/db/TemplateSettings.h"

#include <QDateTime>
#include <functional>

class DBObject;

namespace ZLGSerial {

// Cuts one record out of the work buffer by the record rules: true when a
// record was cut (it may be empty); what followed it goes back in front of
// the receive buffer and the work buffer empties. No record: both stay.
bool CutRecord(SerialState& state, QString& record);
// The bound of the work buffer: above the limit its oldest characters go,
// with one detail line.
void BoundWorkBuffer(SerialState& state);

class SerialRecords {
public:
    static constexpr qsizetype WorkBufferLimit = 64000;

    SerialRecords(SerialState& state, SerialPort& port) : state_(state), port_(port) {}

    bool Busy = false;
    qint32 LastHour = 0;
    // The window's hooks: the pass's connection (made when missing) and its
    // release; the stop through tmrStop; tmrProcess off; the clock.
    std::function<DBObject*()> connection;
    std::function<void()> releaseConnection;
    std::function<void()> requestStop;
    std::function<void()> processOff;
    std::function<QDateTime()> clock;

    void ProcessInput();
    // The file a closing keeps the records in that this run read and did not
    // queue.
    static QString KeptRecordsFile();
    // The closing's part, which waits for nothing: what the line holds now
    // (when it was emptied at its open), the record in hand, every record
    // the buffers hold whole, after the records still kept from before, go
    // into the kept file; the text of an incomplete record is logged. File
    // errors raise ZlError.
    void KeepUnqueued();
    // One record through fields, lookups, filters and the queueing.
    void RecordPipeline(const QString& record, const TemplateSettings& pass);

private:
    // Cuts and hands on every complete record of the two buffers; an
    // incomplete one stays in the work buffer.
    void takeRecords(const std::function<const TemplateSettings&()>& pass);
    // The end of the pass that met the stop: the line's last bytes (unless
    // the line failed), every record, the leftover logged, the acknowledgement.
    void finishForStop(const std::function<const TemplateSettings&()>& pass, bool lineUsable);
    void acknowledgeStop();
    // One record through the pipeline as the record in hand.
    void handOn(const QString& record, const std::function<const TemplateSettings&()>& pass);
    // The kept records of the last run, once per run; a file that cannot be
    // read is set aside (".bad", beside any earlier one as ".bad.1" ...) with
    // a line, never read again and again; one that cannot even be opened
    // stays where it is with its line.
    void loadKept();
    // Queues the kept records, the file following each record queued.
    void queueKept(const std::function<const TemplateSettings&()>& pass);
    void saveKept(const QStringList& records);
    void logIncomplete();
    bool keptLoaded_ = false;
    // The kept file could not be opened, or neither read nor set aside: it
    // stays where it is for a person, and this run writes nothing over it.
    bool keptStuck_ = false;
    SerialState& state_;
    SerialPort& port_;
};

}  // namespace ZLGSerial
