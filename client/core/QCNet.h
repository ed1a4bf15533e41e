// The desktop client's module QCNet: the client-wide values that start-up,
// the login and the windows share, the start-up road (main), the error
// routine and the small window services (warning, wait, tray, switching the
// send window off around modal work, the folder browser). Failures reach
// HandleError, which retries, asks or ends the program; every end of the
// program goes through EndProgram.
#pragma once

#include "client/core/ClientSettings.h"
#include "shared/db/DBObject.h"
#include "shared/db/NVPList.h"
#include "shared/process/ProcessContext.h"

#include <QString>
#include <QStringList>

#include <memory>

struct ZlError;
class QWidget;

namespace zlc {
class send_form;
}

namespace QCNet {

// ---- Client-wide values -----------------------------------------------------------
inline ClientSettings Settings;
inline std::unique_ptr<DBObject> Db;  // the one database object of the run
// Transactions sent and still followed by the counters (= OpenTransactions).
inline NVPList SentTransactions;
inline NVPList& OpenTransactions = SentTransactions;
// The sort routine that ran last in any list window; empty at start, never
// reset, so a header click carries the direction from one window to the next.
inline QString CurrentSort;
// The report the Reports menu chose: 1, 11 sent by recipient or date, 21, 31
// scheduled by recipient or date.
inline qint32 ClientReportCode = 0;
inline QString ProgramName;
inline int NewLocationOffered = 0;
inline bool FirstRun = false;
inline qint32 RetryInterval = 0;
inline bool TimeNotSynchronized = false;
inline QString CreatorMachine;
inline bool MonthFirstDates = false;  // = UsDateOrder
inline bool ShowLocalRecipients = false;  // = ShowLocalList
inline bool& UseSqlServer = ctx().SqlServerMode;
// Login state.
inline bool SecurityActive = false;
inline QString LoginName;
inline qint32 LoginRights = 0;
inline QString CreatorName;
inline bool DisplayGroupFromAccount = false;
inline bool SenderFromAccount = false;
inline bool StationFromAccount = false;
inline bool PresetFileFromAccount = false;
// A database password typed at run time: it serves this run only and is
// never stored.
inline QString RunPassword;
// The four values an account may replace, as the registry gave them: every
// login starts from these (the setup window's Apply renews them).
struct AccountValues {
    QString DisplayGroup;
    QString Sender;
    qint32 Station = 10;
    QString PresetFile;
};
inline AccountValues RegistryAccountValues;
// The result of the client's small modal dialogs (= SetupDenied).
inline bool DialogCancelled = false;
inline bool& SetupDenied = DialogCancelled;
// The error routine's counters (= ErrorSeries).
inline int& ErrorCount = ctx().ErrorCount;
inline int& ErrorSeries = ctx().ErrorStage;
// The recipient information window's mode and key (= InfoFilterMode, InfoKey).
inline bool RecipientFilterMode = false;
inline bool& InfoFilterMode = RecipientFilterMode;
inline QString InfoRecipientKey;
inline QString& InfoKey = InfoRecipientKey;
// The display options window only hides while the setup window keeps it.
inline bool KeepDisplayOptions = false;
// The send window, once start-up has made it.
inline zlc::send_form* SendForm = nullptr;

// The Client and Client Administrator rights.
constexpr qint32 kClientRight = 4096;
constexpr qint32 kClientAdminRight = 2048;

// ---- Seams for tests -------------------------------------------------------------
// The road's command line; empty: the process's own.
inline QStringList CommandLineForTest;
// The program's own folder (serverlist.txt, serverdown.txt, help); empty:
// the folder of the running program.
inline QString OwnFolderForTest;

// ---- The start-up road -----------------------------------------------------------------
// Runs the road to the shown send window; every other end goes through
// EndProgram.
void main();
// The program's folder, ending with "/".
QString ProgramFolder();
// The command line as one text.
QString CommandLine();
// True when the folder holds a database: a connection file the family takes
// whose text is not blank (ConnectionFile::Read), else zephlink.mdb (its name
// matched without regard to case) where no connection file is passed over.
// A folder the rule refuses or this account may not open holds none, nor
// one whose connection file or SQLite link the rule passes over; the line
// goes to the client's log and standard error.
bool HoldsDatabase(const QString& folder);
// DB_Dir into the data layer's folder; called before every open.
void UseDbDir();
// Opens the database when it is not open (one try, pass-through forced).
void OpenDatabase();
// The line that names the file or folder of an open that failed for a
// right this user lacks (error 70: a file or folder refused, or one the
// system would not let the user open), with why; empty for any other error.
QString DeniedAccessLine(const ZlError& error);
// OpenDatabase, where a right this user lacks comes back as that line
// (DeniedAccessLine) instead of an error; "" when open. Any other failure
// is thrown as it is.
QString OpenDatabaseUnlessDenied();
// "Access Denied": the box of a database the user has no right to, with
// the line naming what refused it where there is one.
void SayAccessDenied(const QString& line);

// ---- Error routine and window services -------------------------------------------
void InstallErrorReporter();
void HandleError(const ZlError& error, const QString& procedureText);
void ShowWarning(const QString& text);
void ShowWait();
void HideWait();
void AddTrayIcon(QWidget* window, const QString& tip);
void RemoveTrayIcon();
void DisableSendForm();
void EnableSendForm();
// The send window at its stored place (Top, Left: its frame; Width, Height:
// its client area), or centred at its least size when the place lies far
// above or left of the screen.
void PlaceSendWindow(QWidget& send);
QString BrowseForFolder(const QString& startFolder, const QString& title);
void SaveSettings();
bool HasRight(qint32 mask);
// The guard of the Setup command; its result is DialogCancelled (= SetupDenied).
void CheckSetupAccess();
[[noreturn]] void EndProgram(int code);

}  // namespace QCNet
