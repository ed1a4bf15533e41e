// The watched-folder scan: for every asciitable row, the files of its folder
// that match its pattern, oldest first, handled by the row's file type:
// moved in as drop files (Standard), read whole (Custom), read as they grow
// (Adding) or whenever they change (Changing). Positions and offset files
// count bytes; the pattern engine sees characters.
#include "inputs/ascii/Acceptance.h"
#include "inputs/ascii/RizEdaviReaders.h"

#include "shared/db/DBObject.h"
#include "shared/log/ErrorGuard.h"
#include "shared/notices/InputHandOver.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/process/mdlZLCommonFilterProgram.h"
#include "shared/process/mdlZLCommonProcess.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace RizEdavi {

namespace {

constexpr const char* kProc = "scan_for_files";
constexpr int kMaxFiles = 1000;
constexpr double kBudgetSeconds = 5.0;
constexpr qint64 kChunk = 32000;
constexpr qint64 kSkip = 26000;

// The error mark of the file under work: set when a step failed and the
// error handler returned; the scan goes on with the next statement.
struct FileMark {
    bool set = false;
    int number = 0;
    QString description;
};

template <class Step>
bool marked(FileMark& mark, Step&& step)
{
    try {
        step();
        return true;
    } catch (const ZlError& e) {
        CurrentErrorReporter().HandleError(e, QStringLiteral("Procedure: ") + QLatin1String(kProc));
        mark.set = true;
        mark.number = e.number;
        mark.description = e.description;
        return false;
    }
}

void logDetail(const QString& text) { Log(QStringLiteral("detail"), QStringLiteral("monitor/disk"), text); }
void logGeneral(const QString& text) { Log(QStringLiteral("general"), QStringLiteral("monitor/disk"), text); }

bool ownFile(const QString& name)
{
    return name.endsWith(QStringLiteral(".ptr"), Qt::CaseInsensitive) ||
           name.endsWith(QStringLiteral(".tmp"), Qt::CaseInsensitive);
}

void writeOffsetFile(const QString& path, const QString& line)
{
    QSaveFile f(path + QStringLiteral(".ptr"));
    if (!f.open(QIODevice::WriteOnly))
        throw ZlError(70, QStringLiteral("Permission denied"), QStringLiteral("scan_for_files"));
    f.write((line + QStringLiteral("\r\n")).toLatin1());
    if (!f.commit())
        throw ZlError(57, QStringLiteral("Device I/O error"), QStringLiteral("scan_for_files"));
}

QString readOffsetFile(const QString& path)
{
    QFile f(path + QStringLiteral(".ptr"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.readLine()).trimmed();
}

QString stampText(const QDateTime& t) { return QLatin1Char('#') + t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char('#'); }

QDateTime mtimeOf(const QString& path)
{
    QDateTime t = QFileInfo(path).lastModified();
    return QDateTime::fromSecsSinceEpoch(t.toSecsSinceEpoch());
}

// Removes a consumed source; one that stays is renamed out of the pattern,
// else remembered for the run.
bool removeSource(RizEdaviState& state, const QString& path)
{
    if (mdlZLCommon::DeleteFileRetry(path, 3, 0.5))
        return true;
    if (!QFile::rename(path, path + QStringLiteral(".undeletable"))) {
        if (!state.undeletable.contains(FileIdentity(QFileInfo(path))))
            logDetail(QStringLiteral("Unable to remove watched file: ") + path);
        state.undeletable.insert(FileIdentity(QFileInfo(path)));
    }
    return false;
}

enum class LoopEnd { NothingMore, Budget, Error };

struct Reading {
    qint64 position = 1;     // 1-based byte position
    qint64 fixedLength = -1;  // -1: measured anew each turn
    qint64 lengthUsed = 0;
};

// The reading loop: pieces of at most 32,000 bytes handed to ProcessInput.
// The row's budget start is set anew when the loop begins.
LoopEnd readingLoop(RizEdaviState& state, const QString& path, Reading& r, FileMark& mark, double& start,
                    const std::function<void(const Reading&)>& bookkeeping)
{
    bool more = true;
    start = SecondsOfDay(state.now());
    for (;;) {
        if (mark.set)
            return LoopEnd::Error;
        if (!more)
            return LoopEnd::NothingMore;
        if (!BudgetLasts(start, state.now(), kBudgetSeconds))
            return LoopEnd::Budget;
        if (!mdlZLCommon::isfile(path)) {
            more = false;
            continue;
        }
        const qint64 length = r.fixedLength >= 0 ? r.fixedLength : QFileInfo(path).size();
        const qint64 size = qMin(length - r.position + 1, kChunk);
        if (size < 1) {
            // Nothing left to read: the loop ends instead of spinning out
            // its budget.
            more = false;
            continue;
        }
        QByteArray bytes;
        if (!marked(mark, [&] {
                QFile f;
                if (!mdlZLCommon::OpenRegularFile(f, path))
                    throw ZlError(70, QStringLiteral("Permission denied"), QStringLiteral("scan_for_files"));
                f.seek(r.position - 1);
                bytes = f.read(size);
            }))
            continue;
        bool utf8 = false;
        const QString chunk = DecodeInput(bytes, nullptr, &utf8, r.position - 1 + size < QFileInfo(path).size());
        const qint32 consumed = ProcessInput(state, chunk, path);
        more = consumed != 0;
        if (consumed > 0) {
            r.position += BytesOfChars(chunk, consumed, utf8);
        } else if (size == kChunk) {
            // A full piece without a complete record is skipped in part.
            r.position += kSkip;
            more = true;
        }
        r.lengthUsed = length;
        marked(mark, [&] { bookkeeping(r); });
        mdlZLCommon::WaitMs(0);
    }
}

void standardFile(RizEdaviState& state, const WatchRow& row, const QString& path, const QString& name, FileMark& mark)
{
    logDetail(QStringLiteral("Moving file to main RizEdavi folder: ") + path);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString target = state.rizedavi_path + (dot >= 0 ? name.left(dot) : name) + QStringLiteral(".asc");
    if (row.user == QStringLiteral("*")) {
        // Never over a drop file that is still waiting: it waits for a later
        // pass instead.
        if (QFile::exists(target))
            return;
        for (int i = 0; i < 3; ++i) {
            if (QFile::rename(path, target))
                return;
            mdlZLCommon::Pause(0.5);
        }
        if (!QFile::exists(target))
            marked(mark, [&] { throw ZlError(75, QStringLiteral("Path/File access error"), QStringLiteral("scan_for_files")); });
        return;
    }
    QString text;
    if (!mdlZLCommon::ReadRegularFile(path, text, true))
        return;  // read again in the next pass
    if (QFile::exists(target))
        return;  // the polled folder still holds a file of that name
    if (!InputHandOver::WriteDropFileText(target, row.user + QStringLiteral("\r\n") + row.frm + QStringLiteral("\r\n") +
                                                      text + QStringLiteral("\r\n")))
        return;
    removeSource(state, path);
}

void customFile(RizEdaviState& state, const QString& path, const QString& name, FileMark& mark, double& start)
{
    logDetail(QStringLiteral("Working on file: ") + path);
    if (mdlZLCommon::FileInUse(path)) {
        logDetail(QStringLiteral("File in use - skipping"));
        return;
    }
    state.source_name = SourceNameOf(name, false);
    Reading r;
    // A file cut short by the budget resumes where it stopped, as long as it
    // has not changed since.
    const QStringList saved = readOffsetFile(path).split(QLatin1Char(','));
    const QFileInfo ptr(path + QStringLiteral(".ptr"));
    if (saved.size() == 2 && ptr.exists() && saved[0].toLongLong() == QFileInfo(path).size() &&
        mtimeOf(path) <= QDateTime::fromSecsSinceEpoch(ptr.lastModified().toSecsSinceEpoch()))
        r.position = qMax<qint64>(1, saved[1].toLongLong());
    const LoopEnd end = readingLoop(state, path, r, mark, start, [](const Reading&) {});
    if (end == LoopEnd::Budget) {
        marked(mark, [&] {
            writeOffsetFile(path, QString::number(r.lengthUsed) + QLatin1Char(',') + QString::number(r.position));
        });
        return;
    }
    if (end != LoopEnd::NothingMore)
        return;
    if (!removeSource(state, path))
        logDetail(QStringLiteral("Error: Unable to remove ascii file"));
    QFile::remove(path + QStringLiteral(".ptr"));
}

void addingFile(RizEdaviState& state, const QString& path, const QString& name, FileMark& mark, double& start)
{
    state.source_name = SourceNameOf(name, false);
    Reading r;
    const QString saved = readOffsetFile(path);
    if (!saved.isEmpty() || QFile::exists(path + QStringLiteral(".ptr"))) {
        const QStringList parts = saved.split(QLatin1Char(','));
        const qint64 storedLength = parts.value(0).toLongLong();
        r.position = qMax<qint64>(1, parts.value(1).toLongLong());
        const qint64 length = QFileInfo(path).size();
        if (length == storedLength)
            return;
        if (length < storedLength)
            r.position = 1;
        r.fixedLength = length;
    }
    readingLoop(state, path, r, mark, start, [&](const Reading& now) {
        writeOffsetFile(path, QString::number(now.lengthUsed) + QLatin1Char(',') + QString::number(now.position));
    });
}

void changingFile(RizEdaviState& state, const QString& path, const QString& name, FileMark& mark, double& start)
{
    const QDateTime stamp = mtimeOf(path);
    const QString saved = readOffsetFile(path);
    if (QFile::exists(path + QStringLiteral(".ptr")) && saved == stampText(stamp))
        return;
    state.source_name = SourceNameOf(name, false);
    Reading r;
    readingLoop(state, path, r, mark, start, [&](const Reading&) { writeOffsetFile(path, stampText(stamp)); });
}

void oneFile(RizEdaviState& state, const WatchRow& row, const QFileInfo& file, double& start)
{
    FileMark mark;
    const QString name = file.fileName();
    const QString path = row.fpath + name;
    const QString visible = row.fpath + QStringLiteral("preprocv.bat");
    const QString hidden = row.fpath + QStringLiteral("preproc.bat");
    if (mdlZLCommon::isfile(visible)) {
        logDetail(QStringLiteral("Pre-processing file (visible): ") + name);
        mdlZLCommon::RunBatchFile(visible, path);
    } else if (mdlZLCommon::isfile(hidden)) {
        logDetail(QStringLiteral("Pre-processing file: ") + name);
        mdlZLCommon::RunBatchFile(hidden, path);
    }
    switch (row.file_type) {
    case 0:
        standardFile(state, row, path, name, mark);
        break;
    case 1:
        customFile(state, path, name, mark, start);
        break;
    case 2:
        addingFile(state, path, name, mark, start);
        break;
    case 3:
        changingFile(state, path, name, mark, start);
        break;
    default:
        break;
    }
    if (mark.set) {
        logGeneral(QStringLiteral("Unable to process file: ") + path);
        logGeneral(QStringLiteral("Error: ") + QString::number(mark.number) + QLatin1Char(' ') + mark.description);
        if (!MoveToBadFolder(state, path, name)) {
            logGeneral(QStringLiteral("Unable to move file to bad folder"));
        } else if (QFile::exists(path + QStringLiteral(".ptr"))) {
            QFile::remove(path + QStringLiteral(".ptr"));
        }
    }
}

}  // namespace

QList<WatchRow> ReadWatchRows(DBObject& db)
{
    return Guarded(kProc, [&] {
        QList<WatchRow> list;
        auto rs = db.OpenRecordset(
            QStringLiteral("SELECT \"user\", \"frm\", \"fname\", \"fpath\", \"file_type\" FROM \"asciitable\""), 8, true, true);
        for (; !rs->Eof(); rs->MoveNext()) {
            WatchRow w;
            w.user = mdlDatabase::NzText(rs->Fields(QStringLiteral("user")));
            w.frm = mdlDatabase::NzText(rs->Fields(QStringLiteral("frm")));
            w.fname = mdlDatabase::NzText(rs->Fields(QStringLiteral("fname")));
            w.fpath = mdlDatabase::NzText(rs->Fields(QStringLiteral("fpath")));
            w.file_type = rs->Fields(QStringLiteral("file_type")).toCLng().value_or(0);
            list.append(w);
        }
        return list;
    });
}

void scan_for_files(RizEdaviState& state)
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    const QList<WatchRow> rows = ReadWatchRows(*state.db);
    for (const WatchRow& row : rows) {
        state.row_recipient = row.user;
        state.row_sender = row.frm;
        if (!mdlZLCommon::isdir(row.fpath)) {
            if (state.first_input_pass)
                logGeneral(QStringLiteral("Unable to access folder: ") + row.fpath);
            continue;
        }
        if (state.unhide_files)
            UnhideFiles(row.fpath, row.fname);
        QStringList links;
        // The scan's own offset and temporary files are never watched files,
        // nor is one that was handed over but could not be removed: none of
        // them takes a place among the pass's files.
        const auto watched = [&](const QList<QFileInfo>& run) {
            QList<bool> verdicts;
            for (const QFileInfo& f : run)
                verdicts.append(!ownFile(f.fileName()) &&
                                !state.undeletable.contains(FileIdentity(QFileInfo(f.absoluteFilePath()))));
            return verdicts;
        };
        const QList<QFileInfo> files = ListByAge(row.fpath, row.fname, kMaxFiles, &links, true, watched);
        LogLinksOnce(state, links);
        double start = SecondsOfDay(state.now());
        for (const QFileInfo& file : files) {
            if (!BudgetLasts(start, state.now(), kBudgetSeconds))
                break;
            oneFile(state, row, file, start);
            mdlZLCommon::WaitMs(0);
        }
    }
}

}  // namespace RizEdavi
