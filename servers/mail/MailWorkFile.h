// A mail in transit in MailIn: an SMTP session's DATA or one message a
// collection downloads, as n + ".tmp". It is made afresh inside MailIn as
// the home's folder rule opens that folder at the moment (a folder loosened
// since the start is refused then, with its line), never through a link and
// never over a file there; the filing copies it from its descriptor, and it
// is removed by its name inside that same folder. A failure is said by
// Why() and by false from the step; nothing raises.
#pragma once

#include "shared/files/FolderMaker.h"

#include <QByteArray>
#include <QString>

class MailWorkFile {
public:
    MailWorkFile() = default;
    ~MailWorkFile();  // removes the file
    MailWorkFile(const MailWorkFile&) = delete;
    MailWorkFile& operator=(const MailWorkFile&) = delete;

    // Makes n + ".tmp" (n the next file number) in folder.
    bool Create(const QString& folder);
    // Buffered; false from the first write that failed on (a full disk).
    bool Write(const QByteArray& bytes);
    // Every byte written on the disk's side; false when one failed.
    bool Flush();
    bool IsOpen() const { return fd_ >= 0; }
    // The file, for the copies of the filing (read by offset).
    int Fd() const { return fd_; }
    // The refusal line of the folder, or the file's path and the system's
    // error.
    const QString& Why() const { return why_; }
    // Removes and closes the file; nothing when none is open.
    void Remove();

private:
    FolderMaker::Opened dir_;
    QByteArray name_;
    QByteArray buffer_;
    QString why_;
    int fd_ = -1;
    bool failed_ = false;
};
