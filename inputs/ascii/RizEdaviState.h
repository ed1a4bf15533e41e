// The working state of the ASCII interface's hidden main window frmRizEdavi
// that its readers share: copies of the settings columns, the pattern rules
// (decoded), the pass flags, the pending window-message texts, the hand-over
// event lock and the seams the window fills (connection, notices, clock).
// The readers (check_for_messages, scan_for_files, check_registry,
// check_wm_list) and the hand-over key writers take it by reference.
#pragma once

#include "inputs/ascii/WatchedIdentity.h"
#include "shared/input/InputFiles.h"
#include "shared/text/mdlZLCommonPattern.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class DBObject;
class RecordSet;
class WindowEndpoint;
class OwnFolder;

// The seven columns of one field of the pattern rules.
using RizEdaviFieldRule = mdlZLCommon::FieldRule;

struct RizEdaviState {
    // The window's database connection; the window owns it.
    DBObject* db = nullptr;

    // settings columns, refreshed by the timer's settings step.
    bool roverid_enabled = false;
    QString postmaster;
    QString domain;
    QString rizedavi_path;  // the polled folder, ending with "/"
    qint32 retry_interval = 0;
    qint32 rizedavi_poll = 1;
    bool rizedavi_reg_int = false;

    // Pattern columns, refreshed (and the patterns decoded) at every input
    // pass; FindPattern trims the patterns in place for the rest of the pass.
    QString rizedavi_single_wildcard = QStringLiteral("?");
    QString rizedavi_multiple_wildcard = QStringLiteral("*");
    QString rizedavi_ascii_delimiter = QStringLiteral("\\");
    QString rizedavi_eor = QStringLiteral("~");
    QString rizedavi_record_start_pattern = QStringLiteral("*");
    qint32 rizedavi_record_start_offset = 0;
    QString rizedavi_record_end_pattern = QStringLiteral("~");
    qint32 rizedavi_record_end_offset = 0;
    RizEdaviFieldRule rizedavi_recipient;
    RizEdaviFieldRule rizedavi_from;
    RizEdaviFieldRule rizedavi_message;

    bool first_input_pass = true;
    bool unhide_files = false;  // registry RizEdavi_Unhide
    QString creator_name = QStringLiteral("RizEdavi");
    QString creator_machine;  // first 40 characters of the computer name
    QString temp_folder;      // the exchange files' private folder, ending with "/"

    // Context of the watched file under work (scan_for_files -> ProcessInput).
    QString row_recipient;
    QString row_sender;
    QString source_name;
    // The watched folder as the scan opened it, while its files are read:
    // the copies of a record's file are made inside it, never by its path.
    const OwnFolder* source_folder = nullptr;

    // Pending window-message texts, oldest first.
    QStringList wm_list;
    std::unique_ptr<WindowEndpoint> copyDataWindow;
    // The TessarinIsRunning lock file, held while Running is 1; -1 none.
    int runningEventFd = -1;

    // Sources that could not be removed after their message was queued:
    // remembered for the run so that they are not queued again every pass.
    InputFiles::UndeletableFiles undeletable;
    // Symbolic links found in the folders, logged once each for the run.
    QSet<QString> links_logged;
    // Refusals of process/, good/, bad/ or a watched folder, logged once
    // each for the run.
    QSet<QString> folder_refusals_logged;
    // Offset records (".ptr") passed over, said once each for the run.
    QSet<QString> offset_refusals_logged;
    // The place of a watched file whose offset record cannot be written (a
    // folder on a read-only mount, one the service may not write), by the
    // file's full path: "Adding" its length and position, "Changing" its
    // stamp text ("Custom", cut by the budget: all three), kept for the run
    // in the record's stead so that nothing is queued twice. cause: the
    // errno of the write that failed; said: its line was given.
    // identity: the key of the file the place is of (WatchedIdentity), so
    // that another file at its name is not taken for it.
    struct KeptPlace {
        qint64 length = 0;
        qint64 position = 1;
        QString stamp;
        int cause = 0;
        bool said = false;
        QString identity;
    };
    QHash<QString, KeptPlace> kept_places;
    // Offset records that could not be written for a cause that passes (a
    // full disk or quota, an I/O error, descriptors or memory run short, a
    // network server gone stale or silent), by the watched file's full path:
    // the place goes on in kept_places, and the record is tried again once
    // a pass. cause: the errno of the last try; stamped: a "Changing" record
    // (its stamp), else a length and position; from: the position the record
    // that stands on disk holds (1 when none), from which a start reads.
    struct UnwrittenRecord {
        int cause = 0;
        bool stamped = false;
        qint64 from = 1;
    };
    QHash<QString, UnwrittenRecord> unwritten_records;
    // The files whose record's passing cause was said and heard by the error
    // handler, once each for the run.
    QSet<QString> passing_causes_heard;
    // Copies of watched files that did not fit where they were to go, by the
    // file as it stood (path, size, stamp) and the target folder: the room
    // that folder's disk had then, and whether the copy still waits for the
    // file to change or that room to grow. Said once each.
    struct CopyWithoutRoom {
        qint64 room = 0;
        bool waits = true;
    };
    QHash<QString, CopyWithoutRoom> copies_without_room;
    // The run's first listing of each watched folder, by the row that reads
    // it (its folder, pattern and type), made at the first pass that read
    // the row: every regular file that stood there then, by its identity,
    // with its size and whole-second stamp as listed. In a folder that keeps
    // no record it tells what stood there (passed over) from what came
    // during the run (read from its start).
    struct ListedFile {
        qint64 size = 0;
        qint64 mtime = 0;
    };
    using FirstListing = QHash<QString, ListedFile>;
    QHash<QString, FirstListing> first_listings;
    // The Adding records of each watched folder (by its path) by the
    // identity key of their file: read once a folder and run, kept as the
    // scan writes them, so that a file found under another name (a rotated
    // log) takes its place with it. When two records hold one identity the
    // further place wins.
    struct IndexedPlace {
        QString name;  // the watched file's name the record stands beside
        qint64 length = 0;
        qint64 position = 1;
        RizEdavi::WatchedIdentity identity;
    };
    QHash<QString, QHash<QString, IndexedPlace>> record_index;
    // The search by identity: a folder's regular files by inode, listed at
    // most once a pass and folder (emptied as each pass begins).
    QHash<QString, QHash<quint64, QString>> pass_inodes;
    // Drop files left for a later pass while still being written, said once
    // each until taken or gone; names not UTF-8 that could not be renamed,
    // said once each for the run.
    QSet<QString> still_written_logged;
    QSet<QByteArray> undecodable_logged;

    // Failure notices (frmZLSched_SendNotifications): message text (masked),
    // sender, recipient, failed, reason. Unset: DefaultSendNotifications.
    std::function<void(const QString&, const QString&, const QString&, bool, const QString&)> SendNotifications;
    // The clock of the pass budgets; unset: the local clock.
    std::function<QDateTime()> clock;
    // True once the program is to stop (the service's Stop event during a
    // pass): a pass takes no further file. Unset: never.
    std::function<bool()> stopRequested;
    bool stopping() const { return stopRequested && stopRequested(); }

    RizEdaviState();
    ~RizEdaviState();
    RizEdaviState(const RizEdaviState&) = delete;
    RizEdaviState& operator=(const RizEdaviState&) = delete;

    QDateTime now() const { return clock ? clock() : QDateTime::currentDateTime(); }
    mdlZLCommon::PatternSymbols symbols() const;
};

class OwnFolder;

namespace RizEdavi {

// The polled folder's subfolder sub ("process", "good", "bad"), opened for
// writing into it (see OwnFolder); a refusal (a link that is not the
// operator's own on its way, not the service's own, writable by its group or
// others) is logged once for the run.
OwnFolder OpenSubfolder(RizEdaviState& state, const QString& sub);
// A folder the interface opened and the rule refused: its line, once for
// the run.
void LogFolderRefusalOnce(RizEdaviState& state, const OwnFolder& folder);

// Copies the pattern columns of a settings row (every `_pattern` column
// passed through DecodeAscii) and rizedavi_reg_int into the state.
void LoadPatternSettings(RizEdaviState& state, const RecordSet& settingsRow);

// Seconds since midnight of a clock reading.
double SecondsOfDay(const QDateTime& t);
// True while a budget of `seconds` begun at `startSeconds` (seconds since
// midnight) lasts; after midnight the difference is negative and it lasts.
bool BudgetLasts(double startSeconds, const QDateTime& now, double seconds);

}  // namespace RizEdavi
