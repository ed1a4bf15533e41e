#include "admin/exchange/ExchangeFrame.h"

#include "admin/shell/frmOverwrite.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "admin/tools/frmBrowseFolders.h"
#include "admin/tree/TreeRegistry.h"
#include "database/AdminShell.h"
#include "shared/db/DBObject.h"
#include "shared/db/QueryObject.h"
#include "shared/db/mdlDatabase.h"
#include "shared/db/RecordSet.h"
#include "shared/exchange/ExchangeFileReader.h"
#include "shared/exchange/ExchangeFileWriter.h"
#include "shared/files/PickedFile.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/text/mdlZLCommonRegional.h"
#include "shared/text/mdlZLCommonText.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTree.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>

#include <optional>

#include <unistd.h>

namespace zladmin {

using exchange::ExchangeFileReader;
using exchange::ExchangeFileWriter;

namespace {

constexpr int kBatch = 100;

void repaint() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

void resetCounters()
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
}

ZlTree* settingsTree()
{
    tadmin* main = MainWindow();
    return main && main->tree() ? &main->tree()->tree : nullptr;
}

// The branch unsorted (nodes go in at its end) and collapsed while an import
// adds to it; sorted once when they are in. It stays collapsed.
void loosenBranch(const QString& branch)
{
    ZlTree* tree = settingsTree();
    if (branch.isEmpty() || !tree || !tree->Exists(branch))
        return;
    tree->SetSorted(branch, false);
    tree->SetExpanded(branch, false);
}

void sortBranch(const QString& branch)
{
    ZlTree* tree = settingsTree();
    if (!branch.isEmpty() && tree && tree->Exists(branch))
        tree->SetSorted(branch, true);
}

}  // namespace

DBObject& ExchangeDb()
{
    if (!mdlZLAdmin::AdminDb)
        mdlZLAdmin::AdminDb = std::make_unique<DBObject>();
    return *mdlZLAdmin::AdminDb;
}

QString ExchangePath(const QString& folder, const QString& name) { return folder + QLatin1Char('/') + name; }

QString BrowseExchangeFolder(const QString& title)
{
    const QString folder =
        frmBrowseFolders::BrowseForFolder(title, ExchangeFolder.isEmpty() ? ctx().DB_Dir : ExchangeFolder);
    if (!folder.isEmpty())
        ExchangeFolder = folder;
    return folder;
}

bool ChooseExchangeFolder(QString& folder, const QString& title, bool& alone)
{
    resetCounters();
    alone = false;
    if (!folder.isEmpty())
        return true;
    folder = BrowseExchangeFolder(title);
    if (folder.isEmpty()) {
        CurrentAdminShell().HideWait();
        return false;
    }
    alone = true;
    return true;
}

void ExchangeProgress::Show(const QString& text)
{
    pending_ = text;
    if (painted_.isValid() && painted_.elapsed() < 100)
        return;
    CurrentAdminShell().ShowWait(text);
    repaint();
    painted_.start();
}

void ExchangeProgress::Flush()
{
    if (pending_.isEmpty())
        return;
    CurrentAdminShell().ShowWait(pending_);
    pending_.clear();
    repaint();
}

void RegisterExchange(const QString& name, const std::function<void(QString& folder)>& command)
{
    if (!tree::FolderProcedureKnown(name))
        tree::RegisterFolderProcedure(name, command);
    if (!tree::CommandKnown(name))
        tree::RegisterCommand(name, [name] {
            QString folder;
            tree::RunFolderProcedure(name, folder);
        });
}

// ---- Export -------------------------------------------------------------------------

bool ExportReplaceable(const QString& path, const QString& message, const QString& suffix)
{
    const QFileInfo info(path);
    // The new file is renamed over the old one: that needs the folder's write
    // right, and the old name must not be a folder.
    const bool ok = !info.exists() ? true
                                   : (!info.isDir() && ::access(QFile::encodeName(info.path()).constData(), W_OK) == 0);
    if (!ok) {
        CurrentAdminShell().HideWait();
        MsgBox(message + path + suffix, ZlButtons::OK, QStringLiteral("Export Failed"));
    }
    return ok;
}

int WriteExportFile(const QString& path, const ExportFile& file, ExchangeProgress& progress)
{
    auto rs = ExchangeDb().OpenRecordset(file.query, 8, true, true);
    repaint();
    if (rs->Eof() && !file.alwaysWrite) {
        // No rows, no file: an older one must not stand for this table.
        if (QFileInfo::exists(path) && !PickedFile::Remove(path))
            throw ZlError(75, QStringLiteral("Path/File access error"), path);
        return 0;
    }
    ExchangeFileWriter writer(path);
    writer.WriteVersion();
    writer.WriteNames(file.columns.Headers());
    const int keyIndex = file.columns.KeyIndex();
    const QString keyColumn = file.columns.Size() ? file.columns.At(keyIndex).column : QString();
    int count = 0;
    for (; !rs->Eof(); rs->MoveNext()) {
        if (file.skipBlankKeys && !keyColumn.isEmpty() &&
            mdlZLCommon::TrimWhitespace(rs->Fields(keyColumn).toText()).isEmpty())
            continue;
        ++count;
        if (!file.texts.progressPrefix.isEmpty())
            progress.Show(file.texts.progressPrefix + QString::number(count));
        writer.WriteFields(file.rowFields ? file.rowFields(*rs) : file.columns.RowFields(*rs));
        if (file.firstRowOnly)
            break;
    }
    writer.Close();
    progress.Flush();
    return count;
}

void ExportReport(bool alone, int count, const ExchangeTexts& texts, const QString& path)
{
    CurrentAdminShell().HideWait();
    const QString line = QString::number(count) + texts.countPhrase;
    if (alone)
        MsgBox(line + QStringLiteral(" to: ") + path, ZlButtons::OK, QStringLiteral("Export Complete"));
    else
        ExchangeSummary += line + QStringLiteral("\r\n");
}

void RunExport(QString& folder, const ExportFile& file)
{
    bool alone = false;
    if (!ChooseExchangeFolder(folder, file.texts.dialogTitle, alone))
        return;
    const QString path = ExchangePath(folder, file.texts.fileName);
    if (!ExportReplaceable(path))
        return;
    const QByteArray procedure = file.texts.procedure.toLatin1();
    CurrentAdminShell().ShowWait(file.texts.waitText);
    CurrentAdminShell().logchange(file.texts.auditObject, QStringLiteral("Exported"));
    ExchangeProgress progress;
    const int count = Guarded(procedure.constData(), [&] { return WriteExportFile(path, file, progress); });
    ExportReport(alone, count, file.texts, path);
}

// ---- Import -------------------------------------------------------------------------

bool AskImportOptions(bool alone, bool cancelGoesOn)
{
    if (!alone)
        return true;
    frmOverwrite dialog;
    dialog.Load();
    Prompt().RunModal(dialog);
    if (mdlZLAdmin::ImportOption == 0 && !cancelGoesOn) {
        CurrentAdminShell().HideWait();
        return false;
    }
    return true;
}

bool BeginImport(bool alone, const ExchangeTexts& texts, bool cancelGoesOn)
{
    if (!AskImportOptions(alone, cancelGoesOn))
        return false;
    CurrentAdminShell().ShowWait(texts.waitText);
    CurrentAdminShell().logchange(texts.auditObject, QStringLiteral("Imported"));
    return true;
}

namespace {

// One file's reading: rows become statements, 100 at a time, inside the
// file's transaction.
class ImportReading {
public:
    ImportReading(const QString& path, const ImportFile& file, ImportOutcome& out)
        : path_(path), file_(file), out_(out), lastKey_(file.startKey)
    {
    }

    // Inside the transaction: reads until the end or a stop; content stops
    // end the reading but keep the rows before them.
    void Body(ExchangeFileReader& reader)
    {
        const int n = file_.columns.Size();
        const int keyIndex = file_.columns.KeyIndex();
        QStringList fields;
        while (!out_.stopped && !reader.AtEnd()) {
            try {
                reader.ReadRow(n, fields);
            } catch (const ZlError& e) {
                // A field past the limit is a run-time error, named by the
                // row last taken in; a row cut short is one where the file
                // kind says so.
                stop(e.number != ExchangeFileReader::kPastEnd || file_.cutRowIsError);
                break;
            }
            if (mdlZLCommon::TrimWhitespace(fields.value(keyIndex)).isEmpty() ||
                fields.value(n - 1) == ExchangeFileReader::kNotReadIn) {
                stop(false);
                break;
            }
            if (file_.columns.IsHeaderRow(fields))
                continue;
            ++progressCount_;
            if (file_.progressText)
                progress_.Show(file_.progressText(fields));
            else if (!file_.texts.progressPrefix.isEmpty())
                progress_.Show(file_.texts.progressPrefix + QString::number(progressCount_));
            ImportRow row{fields, mdlZLCommon::TrimBlanks(mdlZLCommon::UnescapeText(fields[keyIndex])), {}, false, {}, false};
            const QString name = file_.errorKey ? file_.errorKey(fields) : row.key;
            lastKey_ = file_.keyPrefix + name;
            // A field the row's columns cannot hold fails the file as the
            // engine's refusal of its statement would, naming this row.
            failedKey_ = name;
            file_.build(row);
            failedKey_.clear();
            if (row.counted)
                ++counted_;
            for (const ImportStatement& statement : row.statements) {
                batch_.append({statement, name});
                if (batch_.size() >= kBatch)
                    runBatch();
            }
            if (row.afterCommit)
                after_.append({row.afterCommit, lastKey_});
            if (row.failed)
                stop(true);
        }
        runBatch();
        progress_.Flush();
    }

    int Counted() const { return counted_; }
    // The rows' steps after the commit, each with the name of its row.
    const QList<QPair<std::function<void()>, QString>>& After() const { return after_; }
    const QString& FailedKey() const { return failedKey_; }
    const QString& LastKey() const { return lastKey_; }

private:
    // A run-time error names the row last taken in; an empty key names none.
    void stop(bool runtimeError)
    {
        out_.stopped = true;
        if (runtimeError && out_.firstErrorKey.isEmpty())
            out_.firstErrorKey = lastKey_;
    }

    void runBatch()
    {
        DBObject& db = ExchangeDb();
        for (const auto& [statement, key] : batch_) {
            failedKey_ = key;
            db.Execute(statement.sql, 30, statement.params);
        }
        failedKey_.clear();
        batch_.clear();
        repaint();
    }

    QString path_;
    const ImportFile& file_;
    ImportOutcome& out_;
    ExchangeProgress progress_;
    int progressCount_ = 0;
    int counted_ = 0;
    QString lastKey_;
    QString failedKey_;
    QList<QPair<ImportStatement, QString>> batch_;
    QList<QPair<std::function<void()>, QString>> after_;
};

// The steps after the commit: the rows are in, so a step that fails only
// sets the stop flag, named by its row; the other steps still run, as their
// rows stand and need their nodes.
void RunAfterCommit(const ImportReading& reading, ImportOutcome& out)
{
    for (const auto& [step, name] : reading.After()) {
        try {
            step();
        } catch (const ZlError& e) {
            if (out.firstErrorKey.isEmpty())
                out.firstErrorKey = name;
            if (out.reason.isEmpty())
                out.reason = e.description;
            out.stopped = true;
        }
    }
}

}  // namespace

TreeRepaintHold::TreeRepaintHold()
{
    if (ZlTree* tree = settingsTree()) {
        tree_ = tree;
        wasEnabled_ = tree->updatesEnabled();
        tree->setUpdatesEnabled(false);
    }
}

TreeRepaintHold::~TreeRepaintHold()
{
    if (tree_)
        tree_->setUpdatesEnabled(wasEnabled_);
}

ImportOutcome ReadImportFile(const QString& path, const ImportFile& file)
{
    std::optional<TreeRepaintHold> hold;
    if (!file.treeBranch.isEmpty())
        hold.emplace();
    ImportOutcome out;
    out.lastKey = file.startKey;
    std::unique_ptr<ExchangeFileReader> reader;
    QString first;
    try {
        reader = std::make_unique<ExchangeFileReader>(path);
        first = reader->ReadFirstLine();
    } catch (const ZlError&) {
        out.stopped = true;
    }
    if (!ExchangeFileReader::VersionOk(first)) {
        CurrentAdminShell().HideWait();
        MsgBox(QStringLiteral("No records imported. Invalid input file version or format: ") + path, ZlButtons::OK,
               QStringLiteral("Import Failed"));
        return out;
    }
    out.found = true;
    if (file.prepare)
        file.prepare();
    if (file.scan)
        file.scan(path);
    loosenBranch(file.treeBranch);
    ImportReading reading(path, file, out);
    const int errorCount = ctx().ErrorCount, errorStage = ctx().ErrorStage;
    const qint32 mark = file.known ? file.known->Mark() : 0;
    bool committed = false;
    try {
        ExchangeDb().FileTransaction([&] { reading.Body(*reader); });
        out.count = reading.Counted();
        committed = true;
    } catch (const ZlError& e) {
        // The database refused the file (or held it past the repeats):
        // nothing of it stays.
        out.count = 0;
        out.stopped = true;
        out.refused = true;
        if (file.known)
            file.known->DropAfter(mark);
        out.firstErrorKey = reading.FailedKey();
        out.reason = e.description;
    }
    out.lastKey = reading.LastKey();
    if (committed)
        RunAfterCommit(reading, out);
    sortBranch(file.treeBranch);
    // Imports collect their own errors: the repeats' spent counters do not
    // stand for a halt.
    ctx().ErrorCount = errorCount;
    ctx().ErrorStage = errorStage;
    reader->Close();
    return out;
}

void ImportReport(bool alone, const ImportOutcome& outcome, const ExchangeTexts& texts)
{
    const QString line = QString::number(outcome.count) + texts.countPhrase;
    CurrentAdminShell().HideWait();
    if (alone)
        MsgBox(line, ZlButtons::OK, QStringLiteral("Import Complete"));
    else
        ExchangeSummary += line + QStringLiteral("\r\n");
}

void ImportErrorsBox(const ImportOutcome& outcome, const ExchangeTexts& texts)
{
    QString text = texts.errorsText + outcome.firstErrorKey;
    if (!outcome.reason.isEmpty())
        text += QStringLiteral("\r\n") + outcome.reason;
    MsgBox(text, ZlButtons::OK, texts.errorsTitle);
}

void RunImport(QString& folder, const ImportFile& file)
{
    bool alone = false;
    if (!ChooseExchangeFolder(folder, file.texts.dialogTitle, alone))
        return;
    if (!BeginImport(alone, file.texts, file.cancelGoesOn))
        return;
    const QString path = PickedFile::FindNoCase(ExchangePath(folder, file.texts.fileName));
    if (!mdlZLCommon::isfile(path)) {
        CurrentAdminShell().HideWait();
        return;
    }
    ImportOutcome outcome;
    {
        // A branch's tree stays unpainted up to the report; the errors box
        // comes after it paints again.
        std::optional<TreeRepaintHold> hold;
        if (!file.treeBranch.isEmpty())
            hold.emplace();
        outcome = ReadImportFile(path, file);
        if (outcome.found)
            ImportReport(alone, outcome, file.texts);
        else if (!file.openFailureErrors)
            outcome.stopped = false;
    }
    CurrentAdminShell().HideWait();
    if (outcome.stopped)
        ImportErrorsBox(outcome, file.texts);
}

void LogRowRefused(const QString& what, const QString& key, const QString& why)
{
    mdlZLAdmin::WriteAdminLog(what + QStringLiteral(" \"") + key + QStringLiteral("\" was not imported: ") + why);
}

VbValue ImportDateValue(const QString& field, bool onImportDay, bool& unreadable)
{
    const QString text = field.trimmed();
    if (text.isEmpty() || text == QLatin1String("#NULL#"))
        return VbValue::Null();
    const QDateTime read = mdlZLCommon::ParseLocalDateTime(text);
    if (!read.isValid()) {
        unreadable = true;
        return VbValue::Null();
    }
    return VbValue(onImportDay ? QDateTime(mdlDatabase::NowCorrected().date(), read.time()) : read);
}

ImportStatement BoundStatement(QueryObject& q, const QVariantList& whereParams)
{
    QVariantList params;
    QString sql = q.BuildBound(params, whereParams);
    return ImportStatement(std::move(sql), std::move(params));
}

ImportStatement KeyedStatement(const QString& table, const QString& keyColumn, const QString& key,
                               const QList<QPair<QString, VbValue>>& values, exchange::KnownKeys& known, bool& isNew,
                               const VbValue& newValue)
{
    isNew = known.Find(key) == 0;
    if (!isNew && mdlZLAdmin::ImportOption != 1)
        return ImportStatement();
    QueryObject q;
    q.Clear();
    q.QueryType = isNew ? 1 : 0;
    q.TableName = table;
    if (isNew)
        q.Add(keyColumn, key);
    for (const auto& [column, value] : values)
        q.Add(column, value);
    if (isNew) {
        known.Add(key, newValue);
        return BoundStatement(q);
    }
    q.Where = QLatin1Char('[') + keyColumn + QStringLiteral("] = ?");
    return BoundStatement(q, {key});
}

KnownKeysFor::KnownKeysFor(std::unique_ptr<exchange::KnownKeys>& shared, const QString& query, bool lowerNames)
    : shared_(shared)
{
    if (shared_) {
        list_ = shared_.get();
        return;
    }
    shared_ = std::make_unique<exchange::KnownKeys>();
    own_ = true;
    list_ = shared_.get();
    list_->Load(ExchangeDb(), query, lowerNames);
}

KnownKeysFor::~KnownKeysFor()
{
    if (own_)
        shared_.reset();
}

}  // namespace zladmin
