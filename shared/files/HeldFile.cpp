/*
 * Reads a file whole into memory and keeps it open, filling the members only after the read has
 * succeeded, so a failed Read leaves the object empty.
 */
#include "shared/files/HeldFile.h"

#include "shared/files/OutsideFiles.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/text/Cp1252.h"

#include <QFile>

// Defaulted here because the header only declares QFile, and unique_ptr needs the whole type to
// delete it.
HeldFile::HeldFile() = default;
HeldFile::~HeldFile() = default;
HeldFile::HeldFile(HeldFile&&) noexcept = default;
HeldFile& HeldFile::operator=(HeldFile&&) noexcept = default;

bool HeldFile::Read(const QString& path, bool waitUnlocked)
{
    Close();
    auto f = std::make_unique<QFile>();
    if (!OutsideFiles::OpenWhenFree(*f, path, waitUnlocked))
        return false;
    QByteArray bytes = f->readAll();
    if (f->error() != QFile::NoError)
        return false;
    // The look describes what was read only when the file ends where the
    // read did.
    if (::fstat(f->handle(), &look_) != 0 || look_.st_size != f->pos())
        look_ = {};
    file_ = std::move(f);
    path_ = path;
    bytes_ = std::move(bytes);
    return true;
}

void HeldFile::Close()
{
    file_.reset();
    path_.clear();
    bytes_.clear();
    look_ = {};
}

bool HeldFile::IsOpen() const { return file_ != nullptr; }

// The descriptor stays file_'s: it ends with Close or the next Read.
int HeldFile::Fd() const { return file_ ? file_->handle() : -1; }

QString HeldFile::Text() const { return Cp1252::decodeOutsideFile(bytes_); }
