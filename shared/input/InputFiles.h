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

#include <functional>

namespace InputFiles {

// The key of a file kept in the undeletable set: path, size and whole-second
// modification time, so a rewritten file is tried again.
QString FileIdentity(const QFileInfo& f);

// Which of files (a run of the listing, in its order) the pass may take
// now: one verdict a file. A file it turns down is left for a later pass
// (held open by its writer, not yet standing still, not to be queued again).
using Takeable = std::function<QList<bool>(const QList<QFileInfo>& files)>;

// The visible regular files of folder matching pattern (case-blind; "*.*"
// is every file), in case-blind name order, at most limit; then, with
// byAge, stably by whole-second modification time, oldest first. Symbolic
// links are never listed (a link would have whoever may write the folder
// get any file of the machine read and queued); with links given, the
// matching links' paths go there. With takeable, the files it turns down
// take no place: the listing is judged in name order, run after run, until
// limit files can be taken or none is left, so files a stuck writer holds
// never keep the others out of a pass.
QList<QFileInfo> ListByAge(const QString& folder, const QString& pattern, int limit, QStringList* links = nullptr,
                           bool byAge = true, const Takeable& takeable = {});

// Files that could not be removed after their message was queued,
// remembered for the run so that they are not queued again every pass.
// Other sources (a hand-over entry) are kept by a key of their own.
class UndeletableFiles {
public:
    void Remember(const QFileInfo& f) { keys_.insert(FileIdentity(f)); }
    bool Contains(const QFileInfo& f) const { return keys_.contains(FileIdentity(f)); }
    void insert(const QString& key) { keys_.insert(key); }
    bool contains(const QString& key) const { return keys_.contains(key); }
    // The listing's judge that turns the remembered files down, so that they
    // take no place in a pass (see ListByAge); it refers to this set.
    Takeable NotRemembered() const;
    bool isEmpty() const { return keys_.isEmpty(); }

private:
    QSet<QString> keys_;
};

}  // namespace InputFiles
