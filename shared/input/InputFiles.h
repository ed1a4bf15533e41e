// The polled-folder listing every input interface shares: regular files of
// a name pattern (case-blind), in case-blind name order, at most a limit,
// then oldest first; and the set of files whose message was queued but that
// could not be removed, keyed so that a rewritten file counts as new. The
// listing never follows or reads a symbolic link; nothing here throws.
#pragma once

#include <QFileInfo>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace InputFiles {

// The key of a file kept in the undeletable set: path, size and whole-second
// modification time, so a rewritten file is tried again.
QString FileIdentity(const QFileInfo& f);

// The visible regular files of folder matching pattern (case-blind; "*.*"
// is every file), in case-blind name order, at most limit; then, with
// byAge, stably by whole-second modification time, oldest first. Symbolic
// links are never listed (a link would have whoever may write the folder
// get any file of the machine read and queued); with links given, the
// matching links' paths go there.
QList<QFileInfo> ListByAge(const QString& folder, const QString& pattern, int limit, QStringList* links = nullptr,
                           bool byAge = true);

// Files that could not be removed after their message was queued,
// remembered for the run so that they are not queued again every pass.
// Other sources (a hand-over entry) are kept by a key of their own.
class UndeletableFiles {
public:
    void Remember(const QFileInfo& f) { keys_.insert(FileIdentity(f)); }
    bool Contains(const QFileInfo& f) const { return keys_.contains(FileIdentity(f)); }
    void insert(const QString& key) { keys_.insert(key); }
    bool contains(const QString& key) const { return keys_.contains(key); }
    // Removes the remembered files from a listing.
    void DropFrom(QList<QFileInfo>& files) const;
    bool isEmpty() const { return keys_.isEmpty(); }

private:
    QSet<QString> keys_;
};

}  // namespace InputFiles
