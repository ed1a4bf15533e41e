// A drop file's hand-over to the queue as one step: the reader holds the rows, renames the file to
// "<source name>.<transaction>.taken" (in process/, else the polled folder), commits the rows and
// only then removes the taken file. A taken file a killed program left is looked up at the next
// start: rows found, it is removed; none, it goes back to the polled folder. That start also moves
// process/ copies whose rows all ended to good/, or to bad/ when one failed, removes copies no row
// names, and removes the temporary files of copies a killed run never finished. Failures are
// logged; nothing raises.
#pragma once

#include "inputs/ascii/RizEdaviState.h"
#include "shared/files/OwnFolder.h"

#include <QString>

namespace RizEdavi::TakenFiles {

// A drop file under its taken name: in process/ as opened (so its removal
// goes to the same folder however process/ is renamed meanwhile), else in
// the polled folder.
class TakenFile {
public:
    TakenFile() = default;
    TakenFile(OwnFolder process, const QString& folder, const QString& name)
        : process_(std::move(process)), folder_(folder), name_(name)
    {
    }
    bool IsTaken() const { return !name_.isEmpty(); }
    QString Path() const { return folder_ + name_; }
    // Removes it (3 tries, 0.5 s apart).
    bool Remove() const;

private:
    OwnFolder process_;
    QString folder_, name_;
};

// Renames the drop file at path to its taken name, which carries the
// message's transaction number; not taken when it could not be renamed
// (the file is then removed as before, after the rows).
TakenFile Take(RizEdaviState& state, const QString& path, const QString& sourceName, qint32 transaction);
// The start's look at what a killed run left (see above).
void Recover(RizEdaviState& state, const char* procedure);

}  // namespace RizEdavi::TakenFiles
