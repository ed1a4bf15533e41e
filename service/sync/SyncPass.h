// The configuration import pass of the service: the settings it reads once, the
// order of the kinds, the known-keys lists they hand on, and the road every file
// of a kind follows (choice of the files, version line, row loop, merge, removal
// of the rows a file no longer holds, stats and errors lines, keep-alive). Its
// own errors are log lines ("Error: n  text - in procedure SyncImport") that
// mark the file and let the pass go on; nothing here halts the service.
#pragma once

#include "service/sync/SyncKeys.h"
#include "shared/files/OutsideFiles.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

class DBObject;
struct ZlError;

namespace zlsync {

// What the sync needs of the service: its connection, its log, the running
// signal to the monitor, a turn of the event loop, and the supervisor's
// copies of the web-form settings.
// A file chosen for import and the look (lstat) that chose it.
struct ImportFile {
    QString path;
    struct stat st;
};

struct SyncEnv {
    explicit SyncEnv(DBObject& db) : db(db) {}
    DBObject& db;
    std::function<void(const QString&)> log;  // level "detail", "monitor/disk", "general"
    std::function<void()> running;            // the keep-alive datagram
    std::function<void()> yield;
    // The rebuild of the group list pages and the web-form user list.
    std::function<void()> rebuildWeb;
    bool zovera_enabled = false;
    QString zovera_path, zoveracgi_path, zoveracgi_url;
    // The day whose date an imported time of day takes; today when invalid.
    QDate importDay;
    // The looks at the import folder's files, kept from one pass to the
    // next (the service's own); a pass without one keeps its own.
    OutsideFiles::StandStill* stillness = nullptr;
};

// The import types: 0 Add Only, 1 Update Only, 2 Add/Update, 3 Add/Update/Remove.
inline bool UpdatesKnown(int type) { return type > 0; }
inline bool InsertsNew(int type) { return type != 1; }
inline bool RemovesAbsent(int type) { return type == 3; }

struct SyncSettings {
    QString importFolder;
    bool carriers = false, recipients = false, groups = false, security = false;
    int carriersType = 0, recipientsType = 0, groupsType = 0, securityType = 0;
    // The tables that go with both people kinds (mailboxes, the ad-hoc map)
    // lose the rows a file lacks when an enabled people kind removes.
    bool PeopleRemove() const
    {
        return (recipients && RemovesAbsent(recipientsType)) || (groups && RemovesAbsent(groupsType));
    }
};

struct FileCounts {
    int added = 0, updated = 0, deleted = 0;
    bool rowError = false;
};

class ImportPass;

// One kind of file: its texts, its row and what it does with each row.
class ImportKind {
public:
    virtual ~ImportKind() = default;
    virtual const char* Pattern() const = 0;       // "carriers*.csv"
    virtual const char* ImportingText() const = 0;  // "Importing Carriers file: "
    virtual const char* StatsText() const = 0;      // "Carrier import stats: "
    virtual bool LongErrorsLine() const { return true; }
    // Fields a row holds; the last is the completeness field.
    virtual int Fields() const = 0;
    virtual int KeyField() const { return 0; }
    virtual bool YieldEachRow() const { return true; }
    // The column-names line (or a row that looks like it).
    virtual bool IsHeader(const QStringList& fields) const = 0;
    virtual void BeginFile() {}
    // The file about to be read (path, opened as the file st looked at), for
    // a kind that must know the whole file before it takes a row.
    virtual void ScanFile(const QString& /*path*/, const struct stat& /*st*/) {}
    // A data row; a ZlError marks the file.
    virtual void Row(QStringList& fields, FileCounts& counts) = 0;
    // Whether the rows the file lacks go, and their removal (which reports
    // its own failures through ImportPass::Error and goes on).
    virtual bool RemovalRuns(const FileCounts& counts) const = 0;
    virtual void RemoveAbsent(FileCounts& counts) = 0;
};

class ImportPass {
public:
    explicit ImportPass(SyncEnv& env) : env(env) {}
    void Run();

    // Every file of the kind in the import folder, oldest first.
    void ImportKindFiles(ImportKind& kind);

    // The error line of the pass; marks the file when counts is given.
    void Error(const ZlError& e, FileCounts* counts = nullptr);
    // A statement or step of a row or a removal: its failure becomes the
    // error line (and marks the file); true when it ran.
    bool Guarded(const std::function<void()>& step, FileCounts* counts);
    void KeepAlive();
    void Yield() { if (env.yield) env.yield(); }
    void Log(const QString& text) { if (env.log) env.log(text); }

    SyncEnv& env;
    SyncSettings settings;
    // The lists the kinds hand on: carriers and templates (kinds 1-4),
    // users with their group mark and memberships (kinds 3-9). Names are
    // kept as stored, so statements name the stored key; look-ups are
    // case-blind, as the databases compare keys.
    SyncKeys carriers, templates, users, memberships;

private:
    bool readSettings();
    bool folderUsable();
    void setAsideInterrupted();
    void importFile(ImportKind& kind, const ImportFile& file);
    // Reads claim (the claimed name of the import file) row by row.
    void readFile(ImportKind& kind, const QString& claim, const ImportFile& file, FileCounts& counts, bool& versionOk);
    // Sets file (a hidden name of the import folder) aside as name; when
    // that fails it says so and keeps the file under kUnsetPrefix, which
    // later passes set aside without a word until bad/ takes it.
    void setAside(const QString& file, const QString& name);
    OutsideFiles::StandStill& stillness() { return env.stillness ? *env.stillness : ownStillness_; }

    int lastKeepAlive_ = 0;
    OutsideFiles::StandStill ownStillness_;
};

// The hidden name a file is read under: a pass that does not end (the
// service killed or crashed by the file) leaves it, and the next pass sets it
// aside instead of reading it again.
inline constexpr const char* kClaimPrefix = ".zl-importing-";
// The hidden name of a file that failed and could not be set aside (bad/
// missing, a link, full): said once, then set aside quietly by a later
// pass once bad/ takes it.
inline constexpr const char* kUnsetPrefix = ".zl-failed-";

// The file choice of a kind: files of folder whose names match pattern
// case-blind, not hidden, oldest first by modification time, then by name.
// A file is taken only when it is a regular file (no link), neither its group
// nor others may write it, the folder's owner or the service's user owns it,
// and it has stood still; refusals are logged, a file not yet still is left
// for the next pass. Each file comes with the look that chose it.
QList<ImportFile> ChooseImportFiles(const QString& folder, const QString& pattern, OutsideFiles::StandStill& stillness,
                              const std::function<void(const QString&)>& log);
// A look at every file of the folder a kind may take ("*.csv"); true when
// one of them is due for a second look before it can be taken.
bool LookAtImportFiles(const QString& folder, OutsideFiles::StandStill& stillness);

}  // namespace zlsync
