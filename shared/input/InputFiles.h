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

#include <sys/stat.h>

namespace InputFiles {

// The key of a file kept in the undeletable set: path, size and whole-second
// modification time, so a rewritten file is tried again.
QString FileIdentity(const QFileInfo& f);
// The same key of the file at path by a look already taken (st, its own
// lstat inside its folder as opened).
QString FileIdentity(const QString& path, const struct stat& st);
// The key of a file passed over by a rule on its status: the entry's own
// status (not a link's target's): inode, link count, mode, owner, group,
// size and its modification and change times, so that a file mended as its
// refusal line says (chmod, chown, a second name removed) is looked at
// again although its bytes and modification time stay as they were.
QString StatusIdentity(const QFileInfo& f);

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

// Files remembered for the run by a key of a file (Key), left out of the
// listings (see ListByAge) while that key stays as it was. Other sources
// (a hand-over entry) are kept by a key of their own.
template <QString (*Key)(const QFileInfo&)>
class RememberedFiles {
public:
    void Remember(const QFileInfo& f) { keys_.insert(Key(f)); }
    bool Contains(const QFileInfo& f) const { return keys_.contains(Key(f)); }
    void insert(const QString& key) { keys_.insert(key); }
    bool contains(const QString& key) const { return keys_.contains(key); }
    // The listing's judge that turns the remembered files down, so that they
    // take no place in a pass (see ListByAge); it refers to this set.
    Takeable NotRemembered() const
    {
        return [this](const QList<QFileInfo>& files) {
            QList<bool> verdicts;
            for (const QFileInfo& f : files)
                verdicts.append(keys_.isEmpty() || !Contains(f));
            return verdicts;
        };
    }
    bool isEmpty() const { return keys_.isEmpty(); }

private:
    QSet<QString> keys_;
};

// Files that could not be removed after their message was queued, so that
// they are not queued again every pass; a rewritten file counts as new, a
// change of its mode never does.
using UndeletableFiles = RememberedFiles<FileIdentity>;
// Files passed over by a rule on their status (owner, mode, links), said
// once and looked at again once that status changes.
using PassedOverFiles = RememberedFiles<StatusIdentity>;

}  // namespace InputFiles
