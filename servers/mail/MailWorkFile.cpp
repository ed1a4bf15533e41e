#include "servers/mail/MailWorkFile.h"

#include "servers/mail/MailFiles.h"
#include "shared/files/FileMaker.h"
#include "shared/files/WriteAll.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// What is gathered before one write: a mail's lines go out in blocks.
constexpr qsizetype kBlock = 65536;

}  // namespace

MailWorkFile::~MailWorkFile() { Remove(); }

bool MailWorkFile::Create(const QString& folder)
{
    Remove();
    failed_ = false;
    why_.clear();
    dir_ = FolderMaker::OpenExisting(folder);
    if (!dir_.IsOpen()) {
        why_ = dir_.RefusalLine();
        return false;
    }
    name_ = QByteArray::number(MailFiles::NextFileNumber()) + ".tmp";
    // What stands under the name is a leftover (a crash's, or a link
    // planted while the folder was open to others): it goes, and the file
    // is made afresh, never through what stood there.
    ::unlinkat(dir_.Fd(), name_.constData(), 0);
    fd_ = FileMaker::CreateAt(dir_.Fd(), name_.constData(), O_RDWR);
    if (fd_ < 0) {
        why_ = dir_.Path() + QString::fromLatin1(name_) + QStringLiteral(": ") +
               QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

bool MailWorkFile::Write(const QByteArray& bytes)
{
    if (fd_ < 0 || failed_)
        return false;
    buffer_ += bytes;
    return buffer_.size() < kBlock || Flush();
}

bool MailWorkFile::Flush()
{
    if (fd_ < 0 || failed_)
        return false;
    if (!buffer_.isEmpty() && !WriteAll(fd_, buffer_)) {
        failed_ = true;
        why_ = dir_.Path() + QString::fromLatin1(name_) + QStringLiteral(": ") +
               QString::fromLocal8Bit(std::strerror(errno));
    }
    buffer_.clear();
    return !failed_;
}

void MailWorkFile::Remove()
{
    if (fd_ < 0)
        return;
    ::unlinkat(dir_.Fd(), name_.constData(), 0);
    ::close(fd_);
    fd_ = -1;
    buffer_.clear();
}
