// The common frame of the settings tree's exchange commands: the shared
// folder and summary, the known-key lists of a whole-set import, the folder
// choice, and the export and import frames every file kind runs through. An
// export's failures go to the common error handler and the step runs again;
// an import collects its own: a file's rows commit together or, when the
// database refuses one, not at all, and one box names the key and reason.
#pragma once

#include "shared/exchange/ExchangeColumns.h"
#include "shared/exchange/KnownKeys.h"
#include "shared/db/QueryObject.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>

class DBObject;
class QWidget;
class RecordSet;

namespace zladmin {

// The tree form's exchange fields: the last folder chosen, the summary of
// a whole-set run, the key lists a whole-set import loads once.
inline QString ExchangeFolder;
inline QString ExchangeSummary;
inline std::unique_ptr<exchange::KnownKeys> KnownCarriers;
inline std::unique_ptr<exchange::KnownKeys> KnownUsers;
inline std::unique_ptr<exchange::KnownKeys> KnownMemberships;
inline std::unique_ptr<exchange::KnownKeys> KnownMailboxes;

// The constants of one command.
struct ExchangeTexts {
    QString fileName;        // "carriers.csv"
    QString dialogTitle;     // "Select Carriers Export Folder"
    QString waitText;        // "Exporting Carriers"
    QString progressPrefix;  // "Exporting Carrier:"
    QString auditObject;     // "Carriers Table"
    QString countPhrase;     // " Carrier records exported"
    QString errorsTitle;     // "Errors Importing Carriers"
    QString procedure;       // "export_carriers"
    // The errors box's text, the first-error key after it.
    QString errorsText = QStringLiteral("Errors encountered during import. First error occurred near: ");
};

// The program's database object.
DBObject& ExchangeDb();
// folder + "/" + name, joined as they are.
QString ExchangePath(const QString& folder, const QString& name);

// The folder picker titled title, starting at ExchangeFolder (or DB_Dir
// while none was chosen); a choice is kept in ExchangeFolder. "" when cancelled.
QString BrowseExchangeFolder(const QString& title);

// The start of every command: the error handler's counters to 0; with an
// empty folder the folder picker (start ExchangeFolder or DB_Dir), the
// choice kept in ExchangeFolder. False when the picker was cancelled;
// alone tells whether it was shown.
bool ChooseExchangeFolder(QString& folder, const QString& title, bool& alone);

// The wait window's text, painted at most every 100 ms (counted on the
// steady clock from the end of the last paint); Flush paints the last one
// given.
class ExchangeProgress {
public:
    void Show(const QString& text);
    void Flush();

private:
    QString pending_;
    QElapsedTimer painted_;
};

// ---- Export frame -------------------------------------------------------------------

// The row's fields in file order (the column table's by default).
using RowFields = std::function<QList<exchange::Field>(const RecordSet& rs)>;

struct ExportFile {
    ExchangeTexts texts;
    QString query;
    exchange::ColumnTable columns;
    RowFields rowFields;          // empty: columns.RowFields
    bool alwaysWrite = false;     // a file also without rows
    bool skipBlankKeys = true;    // the row skip rule on the key column
    bool firstRowOnly = false;
};

// False with the "Export Failed" box when the file cannot be replaced
// (the box's text: message, the path, suffix).
bool ExportReplaceable(const QString& path, const QString& message = QStringLiteral("Unable to overwrite existing file: "),
                       const QString& suffix = QString());
// Writes the file (or, without rows, removes an older one) and returns the
// rows written; errors raised for the guard.
int WriteExportFile(const QString& path, const ExportFile& file, ExchangeProgress& progress);
// The whole single export: folder choice, replace check, wait window, audit
// row, the file, the report.
void RunExport(QString& folder, const ExportFile& file);
// The report: a box run alone, a summary line otherwise.
void ExportReport(bool alone, int count, const ExchangeTexts& texts, const QString& path);

// ---- Import frame -------------------------------------------------------------------

// One statement of an import row: a text, with its bound values when the
// kind built it bound (then the rows of a file share one prepared statement).
struct ImportStatement {
    QString sql;
    QVariantList params;
    ImportStatement(QString text = QString(), QVariantList values = {})
        : sql(std::move(text)), params(std::move(values))
    {
    }
    bool isEmpty() const { return sql.isEmpty(); }
};

// A date or hold-time field of an import file: empty or the export's none is
// Null; one no form reads is Null too and sets unreadable (the row's own
// error). onImportDay keeps the time alone, put on the import day.
VbValue ImportDateValue(const QString& field, bool onImportDay, bool& unreadable);

// The builder's statement with its values bound.
ImportStatement BoundStatement(QueryObject& q, const QVariantList& whereParams = {});

// The statement of a keyed row: the key looked up case-blind in known, an
// INSERT of key and values for a new key (then known, with newValue), an
// UPDATE of values by the key under overwrite, none for a known key
// otherwise.
ImportStatement KeyedStatement(const QString& table, const QString& keyColumn, const QString& key,
                               const QList<QPair<QString, VbValue>>& values, exchange::KnownKeys& known, bool& isNew,
                               const VbValue& newValue = VbValue(false));

// The program log's line for a row an import refuses (passes over for what
// it holds, not for the overwrite choice): what the row is ("Recipient",
// "Mailbox", ...), its key, and why, so that a refusal never shows only as a
// smaller count. Every import writes its refusals through here.
void LogRowRefused(const QString& what, const QString& key, const QString& why);

// What a file kind makes of one data row.
struct ImportRow {
    const QStringList& fields;
    QString key;                        // unescaped, blanks off
    QList<ImportStatement> statements;  // set by the kind; none: passed over
    bool counted = false;               // the row counts (an insert or update)
    // Tree nodes and the like, once the file's rows are in. A step that
    // raises stops the import named by this row, the later steps still run.
    std::function<void()> afterCommit;
    // A run-time error of the row's own (a time that does not read, a file
    // it could not write): its statements still run, reading ends, and the
    // errors box names this row.
    bool failed = false;
};
using BuildRow = std::function<void(ImportRow& row)>;

struct ImportFile {
    ExchangeTexts texts;
    exchange::ColumnTable columns;
    BuildRow build;
    // Runs once the file is found and its version right (loads the keys).
    std::function<void()> prepare;
    // Runs after prepare with the file's path, for a kind that must know
    // the whole file before it takes a row (ExchangeFileReader::ScanRows).
    std::function<void(const QString& path)> scan;
    exchange::KnownKeys* known = nullptr;  // the keys build adds to, if any
    // Put before a key where it names the row of an error.
    QString keyPrefix;
    // What names an error before the first row is taken in (a file that
    // ends inside it); empty by default.
    QString startKey;
    // The field that names a row in the errors box, as taken in; empty: the
    // key.
    std::function<QString(const QStringList& fields)> errorKey;
    // A row's own progress text, in place of the prefix and the count.
    std::function<QString(const QStringList& fields)> progressText;
    // The settings tree branch (its root key) set unsorted and collapsed
    // once the file's version is right and sorted again once the rows'
    // nodes are in; while the file is read the tree does not repaint, so
    // thousands of new nodes cost one sort and one paint.
    QString treeBranch;
    // A file that is there but cannot be opened also stops the command: its
    // errors box follows the version box (no report, as no row was read).
    bool openFailureErrors = false;
    // A row the file ends inside: a run-time error named by the row last
    // taken in, or (false) the end of the reading like an empty key, which
    // names no row: the errors box then names an earlier error or nothing.
    bool cutRowIsError = true;
    // Cancel in Import Options: the command ends, or (true) it imports all
    // the same, overwriting nothing (only ImportOption 1 overwrites).
    bool cancelGoesOn = false;
};

struct ImportOutcome {
    bool found = false;    // the file was there and its version right
    int count = 0;         // rows committed
    bool stopped = false;  // the errors box is due
    bool refused = false;  // the database refused the file: none of it stands
    QString firstErrorKey;
    QString reason;        // the engine's text of a refused statement
    QString lastKey;       // the name of the row last taken in (else startKey)
};

// Import Options when run alone; false when cancelled and cancelGoesOn is
// not set (the wait window hidden, nothing done).
bool AskImportOptions(bool alone, bool cancelGoesOn);
// Import Options as above, then the wait window and the audit row.
bool BeginImport(bool alone, const ExchangeTexts& texts, bool cancelGoesOn = false);
// Reads a found file through the frame: version check (its box), rows into
// one transaction in batches of 100; the keys build added to file.known are
// dropped again when the database refused the file.
ImportOutcome ReadImportFile(const QString& path, const ImportFile& file);
// The report: a box run alone, a summary line otherwise.
void ImportReport(bool alone, const ImportOutcome& outcome, const ExchangeTexts& texts);
// The errors box alone: the first-error key and the engine's reason.
void ImportErrorsBox(const ImportOutcome& outcome, const ExchangeTexts& texts);
// The whole single import of one file.
void RunImport(QString& folder, const ImportFile& file);

// The settings tree's repaint held from construction to destruction (a hold
// inside another leaves the outer one standing); nothing without a tree.
class TreeRepaintHold {
public:
    TreeRepaintHold();
    ~TreeRepaintHold();
    TreeRepaintHold(const TreeRepaintHold&) = delete;
    TreeRepaintHold& operator=(const TreeRepaintHold&) = delete;

private:
    QPointer<QWidget> tree_;
    bool wasEnabled_ = true;
};

// The key list of an import: the whole-set one when loaded, else a new one
// from query, released when the holder goes.
class KnownKeysFor {
public:
    KnownKeysFor(std::unique_ptr<exchange::KnownKeys>& shared, const QString& query, bool lowerNames = false);
    ~KnownKeysFor();
    exchange::KnownKeys& operator*() { return *list_; }
    exchange::KnownKeys* operator->() { return list_; }

private:
    std::unique_ptr<exchange::KnownKeys>& shared_;
    exchange::KnownKeys* list_ = nullptr;
    bool own_ = false;
};

// A command by name (export_carriers, ...): as the tree's leaf, which runs
// it with an empty folder, and as a folder procedure for the whole-set
// commands and other callers. A name a test registered first is left.
void RegisterExchange(const QString& name, const std::function<void(QString& folder)>& command);

}  // namespace zladmin
