// The response kit of the deliveries that judge a peer's answer: the configured success and error
// texts (split at "|") as wait triggers, the verdict on a stream answer and an HTTP body, the
// response file (stream bytes, or the POST and GET layouts) with its post-processing batch, and
// the response message queued for a recipient. Only the database statements raise (to the
// caller's handler, run again); a response file that cannot be written is logged and left out.
#pragma once

#include "shared/db/TemplateSettings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class DBObject;
class WaitTriggerList;

namespace ResponseKit {

// Which template keys hold a stream delivery's success and error texts, and
// the names its "found" lines give them: raw TCP (and SSH) or raw serial.
struct ResponseKeys {
    TemplateText TemplateSettings::*success;
    TemplateText TemplateSettings::*error;
    const char* successName;
    const char* errorName;
};
extern const ResponseKeys RawTcpKeys;
extern const ResponseKeys RawSerialKeys;

// The items of a response key: the value split at "|", ending at the first
// empty item ("a||b" is just "a"; an empty value has none).
QStringList ResponseItems(const QString& value);

// Clears the triggers and sets the success items, then the error items;
// returns how many success items were set. The list has 11 slots: items
// beyond them are left out with "Too many response texts; only the first
// 11 are used".
qint32 SetResponseTriggers(WaitTriggerList& triggers, const TemplateSettings& ts,
                           const ResponseKeys& keys = RawTcpKeys);
// Whether either response key is set (a wait then ends only on a text).
bool ResponseTextsSet(const TemplateSettings& ts, const ResponseKeys& keys = RawTcpKeys);

struct Verdict {
    bool success = false;
    bool permanent = false;  // an error text came: no retry
};
// The verdict of a stream answer whose wait gave result (0: nothing
// configured came; 1 to successCount: a success text; above: an error
// text), with its lines "RawTcpSuccessResponse found" / "... not found" and
// "RawTcpErrorResponse found" (with the serial keys' names for those). Without
// any response text the message counts as sent.
Verdict StreamVerdict(const TemplateSettings& ts, qint32 successCount, qint32 result,
                      const ResponseKeys& keys = RawTcpKeys);

// The HTTP verdict of a 2xx body (logs the "found" lines): with
// HttpSuccessResponse one of its items must occur (letter case counts);
// HttpErrorResponse items clear it and decide when both are set.
bool HttpVerdict(const QString& body, const TemplateSettings& ts);

// An HTTP answer as the response file and row show it.
struct HttpAnswer {
    QString status;  // POST: the status text; GET: the code in digits
    QString headerText;
    QString body;
};
// The file's bytes (Windows-1252) of the POST layout, with the request part
// when withRequest; of the GET layout; and the row message of both.
QByteArray PostResponseFile(const HttpAnswer& a, bool withRequest, const QString& recipientAndPin,
                            const QString& sender, const QString& requestText);
QByteArray GetResponseFile(const HttpAnswer& a);
QString HttpResponseMessage(const HttpAnswer& a);

// The folder of ResponsePath: blanks off, "/" appended; a set but empty
// value is the home folder (the working folder is "/" under systemd).
QString ResponseFolder(const QString& responsePath);

// When ResponsePath is set: writes buffer unchanged as <ResponsePath>/
// <UniqueName>.txt (a hidden temporary name renamed when complete), logs
// "Writing response to file: ", then runs the folder's pstprocv.bat or
// pstproc.bat on it with the file as its one argument.
void WriteResponseFile(const TemplateSettings& ts, const QByteArray& buffer);

// The claimed row's values the response message carries.
struct ResponseSource {
    QString carrier;
    QString recipient;  // the claimed row's user
    QString creatorName, creatorMachine, originalRecipient;
    qint32 retryInterval = 0;
};
// When ResponseRecipient is set: queues the answer (Windows-1252 read) as a
// new station-7 row from the recipient to ResponseRecipient, due at once,
// and logs "Response sent to Recipient: ".
void QueueResponseMessage(DBObject& db, const TemplateSettings& ts, const QByteArray& buffer,
                          const ResponseSource& source, const char* procedure);
// The same with the message as text (the HTTP summary).
void QueueResponseText(DBObject& db, const TemplateSettings& ts, const QString& message, const ResponseSource& source,
                       const char* procedure);

}  // namespace ResponseKit
