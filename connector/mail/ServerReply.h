// Reply reading for the line protocols the connector speaks as a client
// (SMTP, SNPP): a reply is one or more lines starting with a code "200" to
// "999", "-" after the code on all but the last, read through the reply
// reader's bounds (ReplyReader.h). The readers wait for the socket's data
// through the shared data wait (no polling steps) and return the final
// line's code, or
// -1 (nothing in time), -2 (connection gone), 0 (the reader failed); they
// never raise. DataFormat prepares a text for a DATA phase.
#pragma once

#include "connector/mail/ReplyReader.h"

#include <QString>
#include <QStringList>

class TcpControl;

namespace ServerReply {

// The data waiting in the socket, taken; "" when none or on failure.
QString GetTCPData(TcpControl& tcp);

// The code of the next reply; after the peer closed, the first line of the
// peek text still counts.
qint32 GetTCPResponse(TcpControl& tcp, qint32 timeoutSeconds);

// The same, handing back the whole reply with its line ends; a reply that
// the peer's close follows at once gives -2 here.
qint32 GetTCPResponseAndText(TcpControl& tcp, qint32 timeoutSeconds, QString& replyText);

// What this reader takes for a reply line: a front whose first three
// characters lie between "200" and "999" as text, "-" after them on a
// continuation line; any other front is no reply and is waited past. The
// final line is known by its first four characters, before its end.
LineVerdict PlainReplyLine(QStringView line, bool ended);

// The reply reading alone, without a socket: reads are the pieces as they
// arrived, each analysed as it comes, as the readers do. The final line's
// code, -1 when no final line came, 0 when the reply, or one of its lines
// (the final one too), is past its bound;
// replyText gets the whole reply as GetTCPResponseAndText hands it back.
qint32 ReadReply(const QStringList& reads, QString& replyText);

// Every bare CR or LF made CR LF, then every line that starts with "."
// given one more "." in front. The end-of-data line is the caller's.
QString DataFormat(const QString& text);

}  // namespace ServerReply
