// The writers that hand a message to the ASCII interface, for every program (and test) that
// queues pages that way: a drop file in the polled folder (written under a temporary ending, ".tmp"
// unless told, then renamed to its ".asc" name, never over a waiting file) and a Transfer message
// entry under the desktop hand-over key (Ready 0, To, From, Message, Ready 1). Failures are
// reported by the result, a drop file's also by its step, its errno and a text for a fault line.
#pragma once

#include <QByteArray>
#include <QString>

namespace InputHandOver {

inline const QString TransferKey = QStringLiteral("SOFTWARE\\Tessarin\\Transfer");
inline const QString MessagesKey = QStringLiteral("SOFTWARE\\Tessarin\\Transfer\\Messages");

// recipients CR LF sender CR LF text (nothing added after the text), as
// UTF-8, into folder + name (name ends with ".asc"). False when the name is
// taken or a step fails; no ".tmp" is left behind.
bool WriteDropFile(const QString& folder, const QString& name, const QString& recipients, const QString& sender,
                   const QString& text);
// Why a drop file was not written.
struct DropFileFault {
    enum Step { None, Taken, Create, Write, Rename } step = None;
    int error = 0;  // errno of the failed step (EEXIST when the name is taken)
    QString text;   // what failed, for a log line
};

// The same for a complete drop-file text, written as UTF-8, or as the bytes
// given (writers that pass their input through unchanged). The temporary
// name is ascPath with ".asc" replaced by tempEnding.
bool WriteDropFileText(const QString& ascPath, const QString& content, const QString& tempEnding = QStringLiteral(".tmp"),
                       DropFileFault* fault = nullptr);
bool WriteDropFileText(const QString& ascPath, const QByteArray& content,
                       const QString& tempEnding = QStringLiteral(".tmp"), DropFileFault* fault = nullptr);

// Messages\<entry> under HKEY_LOCAL_MACHINE by the writer protocol.
bool WriteTransferEntry(const QString& entry, const QString& to, const QString& from, const QString& message);

// The same entry, made only when no key Messages\<entry> exists: key and
// the four values (Ready 0, To, From, Message, Ready 1 last) in one locked
// write of the machine file, so a reader sees no entry or a complete one and
// an entry not yet taken is never overwritten. 0 when written; 183 when the
// name is taken; the store's code otherwise, with its reason in *reason.
qint32 WriteNewTransferEntry(const QString& entry, const QString& to, const QString& from, const QString& message,
                             QString* reason = nullptr);

}  // namespace InputHandOver
