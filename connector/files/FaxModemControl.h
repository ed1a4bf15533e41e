// The fax-modem control of the fax runs (the form's FAX): turns a text file into a fax file,
// starts a send (port, init string, file, number, fax class) that runs on its own, and reports
// the call's progress (code, result, reason, pages) through StatusEvent while the program's events
// run; abandons a call and tells when the line is idle. Nothing raises: a conversion or start that
// fails shows as a status that ended without success.
#pragma once

#include <QString>

#include <functional>
#include <memory>

struct FaxStatus {
    // 6 dialled, 10 connected, 18 the page went out, 16 the call ended.
    qint32 StatusCode = 0;
    // 0 sent, 1 busy, 2 unrecoverable, 3 protocol, 4 no response, 5 ended
    // by a signal; 99 while the call runs.
    qint32 ResultCode = 99;
    QString Description;   // why the call ended
    qint16 PagesSent = 0;  // the third number of the failure lines
    QString StatusText;    // the last progress line
};

class FaxModemControl {
public:
    virtual ~FaxModemControl() = default;

    // Makes faxFile (TIFF-G3) of textFile. (32)
    virtual void ConvertTextFile(const QString& faxFile, const QString& textFile) = 0;
    qint16 Port = 0;       // the connector's COM port number (15)
    QString InitString;    // "AT..." commands for the modem (19)
    QString FaxFile;       // (14)
    QString Number;        // dial prefix and number (1)
    qint32 FaxClass = 1;   // 3 class 2.0, 2 class 2, 1 class 1 (17)
    // Starts the send and returns at once. (16)
    virtual void Send() = 0;
    // The call's status now. (39)
    virtual FaxStatus Status() const = 0;
    // 1 when no call holds the line. (36)
    virtual qint32 Idle() const = 0;
    // Ends the call. (28)
    virtual void Abandon() = 0;
    // The status event (9): called with every new progress report.
    std::function<void(const FaxStatus&)> StatusEvent;
};

// The control over Debian's efix and efax: by these names on the system's
// path, or the programs at the full paths given.
std::unique_ptr<FaxModemControl> NewEfaxModemControl(const QString& efax = QStringLiteral("efax"),
                                                     const QString& efix = QStringLiteral("efix"));
