// A regular file from outside (a drop file) read whole and held open, so that
// whatever a reader keeps of it afterwards (a copy, a link) is the file it
// read: never another file put under its name since, nor what a link put
// there points at. Offers the bytes read, their text, the look at the file
// as read and its descriptor. A file that cannot be opened as a regular file
// or read gives false from Read and holds nothing; nothing throws.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

#include <sys/stat.h>

class QFile;

class HeldFile {
public:
    HeldFile();
    ~HeldFile();
    HeldFile(HeldFile&&) noexcept;
    HeldFile& operator=(HeldFile&&) noexcept;

    // Opens path (a regular file itself: no link is followed, a FIFO does not
    // block) and reads it whole; with waitUnlocked, first waits while
    // mdlZLCommon::FileInUse says so (at most 30 seconds). Whatever was held
    // before is let go first.
    bool Read(const QString& path, bool waitUnlocked = false);
    void Close();

    bool IsOpen() const;
    int Fd() const;
    // The path it was read from.
    const QString& Path() const { return path_; }
    const QByteArray& Bytes() const { return bytes_; }
    // The look at the file once read (fstat of the descriptor); a file that
    // grew under the read gives a look of st_ino 0, which no file matches.
    const struct stat& Look() const { return look_; }
    // The bytes as text: UTF-16 with its byte-order mark, else UTF-8 when
    // valid, else Windows-1252.
    QString Text() const;

private:
    std::unique_ptr<QFile> file_;
    QString path_;
    QByteArray bytes_;
    struct stat look_ {};
};
