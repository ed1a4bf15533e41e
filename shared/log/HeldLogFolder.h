// The log folder as the home's rule opened it (FolderMaker::OpenExisting),
// and every open, make, rename and removal of a log, a log's kept part or an
// archive made relative to it, never by the path again: a folder loosened
// while a program runs then takes no byte through a link or a hard link
// planted there afterwards. The folder is walked once and held for the
// process; each use looks at the held folder (its owner and mode), at the
// path (still this folder) and, at most once a second, walks the path
// again, so a hot log costs two stats beyond the open. A folder the rule
// refuses, and a log that is no plain file of one name, is not used and its
// line is printed on standard error once; a log refused in a folder that
// passes has its line written once into the family's message log too (the
// module's own log when that is the one refused). Nothing throws; failures
// come back as -1 or false with errno set.
#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

namespace mdlZLErrorLogging {

class HeldLogFolder {
public:
    // The folder (a trailing "/" is allowed); not opened when it is missing
    // or refused (Refusal() then says why).
    static HeldLogFolder Open(const QString& folder);
    // The folder name inside this one (an archive folder), made 0750 when
    // missing, held to the same rule.
    HeldLogFolder Sub(const QString& name) const;

    HeldLogFolder() = default;
    ~HeldLogFolder();
    HeldLogFolder(HeldLogFolder&& other) noexcept;
    HeldLogFolder& operator=(HeldLogFolder&& other) noexcept;
    HeldLogFolder(const HeldLogFolder&) = delete;
    HeldLogFolder& operator=(const HeldLogFolder&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    // The folder's path as given, ending with "/".
    const QString& Path() const { return path_; }
    // The line of a refused folder (HomeFolders::Refusal); empty otherwise.
    const QString& Refusal() const { return refusal_; }

    // The look at name, never following a link.
    bool Stat(const QString& name, struct stat& st) const;
    // True while fd is the file at name.
    bool Holds(int fd, const QString& name) const;
    // name opened for appending: the log there, or one made afresh (0640)
    // when none is; a writer that makes it at the same moment wins and its
    // file is opened. -1 for a link, a file that is no plain file of root's
    // or ours with one name, or the system's error.
    int OpenAppend(const QString& name) const;
    // The log at name opened for reading, as OpenAppend judges it.
    int OpenRead(const QString& name) const;
    // A hidden part of name's, made afresh for writing; its name in *part.
    int CreatePart(const QString& name, QString* part) const;
    // Renames from over name within the folder.
    bool Rename(const QString& from, const QString& name) const;
    // Removes name (a link itself, never its target); missing counts.
    bool Remove(const QString& name) const;
    // The line of a log refused at log (a path): a link there, or a file
    // that is no plain file of root's or ours with one name; it names the
    // fix, the entry's removal.
    static QString RefusedLogLine(const QString& log, bool link);
    // A path naming name inside the held folder for a library that takes
    // paths (the zip archives): through /proc/self/fd, never the path again.
    QString HeldPath(const QString& name) const;

private:
    int fd_ = -1;
    QString path_;
    QString refusal_;
};

}  // namespace mdlZLErrorLogging
