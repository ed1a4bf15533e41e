// The administration program's module: the program-wide values that the
// start-up road leaves behind and every page reads, and the module's
// routines (start-up road, audit, error reporter, frame helpers, program
// control). The carried part (login results, HasRight, border sizes, ...)
// lives in zlwidgets. Routines that can fail pass their ZlError to
// HandleError, which retries, asks or ends the program.
#pragma once

#include "shared/db/DBObject.h"
#include "shared/process/ProcessContext.h"
#include "shared/widgets/mdlZLAdminShared.h"

#include <QString>
#include <functional>
#include <memory>
#include <sys/types.h>

class QComboBox;
class QWidget;
struct ZlError;

namespace mdlZLAdmin {

// ---- Program-wide values --------------------------------------------------------
// The folders, DB_Password, Run_Type, ArchiveMode, ServerTimeOffset and
// UsingSqlServer (= ctx().SqlServerMode) are ctx() fields.

inline std::unique_ptr<DBObject> AdminDb;  // the program's one database object
inline QString AppTitle;                    // "ZL Admin"
inline bool ArchiveImportMode = false;
inline bool ServiceProgramMissing = false;  // no zephlink beside the program
inline QString MachineName;
inline bool MonthFirstDates = false;
inline QString TimeFormatName;
inline bool TimeNotSynchronized = false;
inline bool DialogCancelled = false;
// The Import Options dialog's answer (= ImportOption).
inline int OverwriteMode = 0;
inline int& ImportOption = OverwriteMode;
// The page shown right of the tree holds changes not yet applied
// (= PageChanged, PanelChanged, ChangesPending).
inline bool ChangesMade = false;
inline bool& PageChanged = ChangesMade;
inline bool& PanelChanged = ChangesMade;
inline bool& ChangesPending = ChangesMade;
// The reporter's counters (= ErrorRetryCount, ErrorWarningCount).
inline int& ErrorTries = ctx().ErrorCount;
inline int& ErrorCycles = ctx().ErrorStage;
inline int& ErrorRetryCount = ctx().ErrorCount;
inline int& ErrorWarningCount = ctx().ErrorStage;
inline bool& UsingSqlServer = ctx().SqlServerMode;  // = SqlServerMode
// The panel shown right of the tree; "" when none.
inline QString CurrentPanelName;
// The head parsepath cut off last (= CurrentNodeText).
inline QString PathHead;
inline QString& CurrentNodeText = PathHead;
// The selected node's text as the dispatch walked its path: a branch text,
// "All" for the export node of every table, or an object's key (also for
// the object's "WebPage" node).
inline QString& SelectedNodeText = PathHead;
// The path of the node dispatched last (= SelectedNodePath).
inline QString LastNodePath;
inline QString& SelectedNodePath = LastNodePath;
// The input interface the shared interface pages serve: 1 DazAzuzaz,
// 2 RizEdavi, 3 RovErid, 4 ZovEra, 5 VedEzo (= PanelInterface, CurrentInterface).
inline qint32 InterfaceCode = 0;
inline qint32& PanelInterface = InterfaceCode;
inline qint32& CurrentInterface = InterfaceCode;
// The field rule frmGSRecipient edits: 1-3 DazAzuzaz, 11-13 RizEdavi
// (= PatternField, CurrentFieldRule).
inline qint32 ParseField = 0;
inline qint32& PatternField = ParseField;
inline qint32& CurrentFieldRule = ParseField;
// The report the report pages build; set only with showing their page.
inline qint32 ReportCode = 0;
// The main window's place as last saved, twips.
inline qint32 SavedWindowTop = 0;
inline qint32 SavedWindowLeft = 0;
inline qint32 SavedWindowHeight = 0;
inline qint32 SavedWindowWidth = 0;
// The snapshot of FindRunningPrograms.
inline bool ServiceRunning = false;
inline bool SchedRunning = false;
inline bool RizEdaviRunning = false;
inline bool RovEridRunning = false;
inline bool DazAzuzazRunning = false;
inline bool VedEzoRunning = false;
inline bool ZovEraRunning = false;
inline bool MailServerRunning = false;
inline bool ConnectorRunning[17] = {};  // 1 to 16

// The add pages' mode: true while an add page applies (= DialogAddMode).
inline bool AddMode = false;
inline bool& DialogAddMode = AddMode;
// What the rename window hands back: the accepted key ("" = no rename) and
// the full name as it stood when Rename was pressed.
inline QString RenameNewName;
inline QString RenameNewFullName;
// What the message windows read as they load: the cancel window's scope
// ("carriers", "carrier", "recipients", "recipient", "groups", "group";
// = CancelScope), the list window's class of messages ("pending",
// "scheduled", "local"; = PendingListKind), and which messages an export
// takes (0 cancelled, 1 none, 2 pending only, 3 all; = MessageMode,
// MessageExportMode).
inline QString MessageScope;
inline QString& CancelScope = MessageScope;
inline QString MessageListKind;
inline QString& PendingListKind = MessageListKind;
inline qint32 ExportMessagesOption = 0;
inline qint32& MessageMode = ExportMessagesOption;
inline qint32& MessageExportMode = ExportMessagesOption;

// The default panel's name (= default_form).
inline const QString about_form_name = QStringLiteral("about_form");

// ---- Seams for tests -------------------------------------------------------------
// Administrator = effective uid 0 unless a test says otherwise.
inline std::function<bool()> IsAdminUserHook;
// The road's command line; empty: the process's own.
inline QStringList CommandLineForTest;
// The program's own folder; empty: the folder of the running program.
inline QString OwnFolderForTest;
// Where the machine's DNS servers and dial-up entries are read.
inline QString ResolvConfFile = QStringLiteral("/etc/resolv.conf");
inline QString DialUpPeersFolder = QStringLiteral("/etc/ppp/peers/");

// ---- The start-up road -----------------------------------------------------------------
// Runs the road; 0 when the main window is up and the program is to run on.
// Every other end goes through ZlTerminateProcess.
int main();

// ---- Audit ----------------------------------------------------------------------------
void logchange(const QString& changeObject, const QString& changeType);
// The same with another administration login in the row (a failed login
// names the account that was tried).
void logchange(const QString& changeObject, const QString& changeType, const QString& adminLogin);
// The row alone, one attempt that raises (a step inside a transaction);
// nothing in archive mode.
void InsertAuditRow(const QString& changeObject, const QString& changeType);
void InsertAuditRow(const QString& changeObject, const QString& changeType, const QString& adminLogin);

// ---- Error reporter -------------------------------------------------------------------
// Installs the program's reporter (SetErrorReporter) once.
void InstallErrorReporter();
void HandleError(const ZlError& error, const QString& procedureText);

// ---- Frame helpers ---------------------------------------------------------------------
void BusyOn();
void BusyOff();
void ShowWait(const QString& message);
void HideWait();
void center_on_form(QWidget* form);
void LoadWindowPosition();
void SaveWindowPosition();
void ShowWarning(const QString& message);
// Hides the warning window when it is up.
void HideWarning();
// The text of the warning window while it is up, else "".
QString WarningShown();
// Ends the program at once: the last log flush, then ZlTerminateProcess.
[[noreturn]] void EndProgram(int code);
// The leading number of a text (blanks, a sign, digits, a decimal part),
// rounded; 0 when it starts with none: "12abc" is 12, "abc" 0.
qint32 LeadingNumber(const QString& text);
// The log call of the data layer's retries: the program writes no log.
void LogMessage(const QString&, const QString&, const QString&, const QString&);
// Whether a file the program installs (the web files, the CGI programs,
// the senders) is one a web server reads or runs under an account of its
// own: the pages, their pictures and the CGI programs keep the served
// copy's mode (0644, 0755); the senders beepsend and beepsend32 are the
// family's own programs, copied as every other copy is, at most 0750.
bool ServedFile(const QString& name);
// Whether such a file is a program (the senders, the CGI programs) rather
// than a page or picture: what its refusal line calls it.
bool InstalledProgram(const QString& name);
// One line of the program's own log, ZLAdmin.log in the log folder (Log_Dir):
// a row an import passes over, a name an action skips. The line is written
// at once, cleaned as every log line is; a folder that cannot take it loses
// the line, as every log write does.
void WriteAdminLog(const QString& text);

// ---- Groups and web pages -------------------------------------------------------------
// True when the candidate group contains the group through its stored member
// groups, at any depth (the memberships read once per call). A read that
// fails, or a chain that comes back to a group already on it without reaching
// the group, shows "Group loop check aborted" (once per call) and counts as
// no loop.
bool group_loop_check(const QString& group, const QString& candidate);
// Rebuilds the web-form user list formdock.usr (WebPages::UpdateCgiUserList).
void update_cgi_userlist();
// Rewrite the web page of one group / of every listed group
// (WebPages::UpdateGroupList, UpdateAllGroupLists); a hook set by a test
// takes the call instead.
void UpdateGroupList(QString& group);
void UpdateAllGroupLists();
inline std::function<void(const QString&)> UpdateGroupListHook;
inline std::function<void()> UpdateAllGroupListsHook;

// ---- Program control and system helpers -------------------------------------------
bool IsAdminUser();
// The account the family runs as, whose processes alone are the family's:
// in the service run modes ("NTService", "ZLService") systemd starts the
// service program as its unit's account (its User=, root without one) and
// the service starts the modules as itself; in "Application", and where the
// unit names no account this machine knows, this program's own, as it
// starts the service program itself.
uid_t FamilyAccount();
void FindRunningPrograms(const QString& mode);
qint32 GetServiceState(const QString& serviceName);
QString MakeSafeName(const QString& text);
// The machine's DNS servers in their configured order; first the first of
// them. The count; 0 (and one empty entry) when none can be read.
qint32 ListDnsServers(QString& first, QStringList& list);
// Both "0.0.0.0" first; then the first server and the second (the third
// when the second repeats the first).
void GetDnsServers(QString& primary, QString& secondary);
QString TextBeforeNul(const QString& text);
// The text of the bytes up to the first zero byte (Windows-1252).
QString BytesToText(const QByteArray& bytes);
// Adds one item per dial-up entry (the peers of pppd), by name; the combo
// keeps what it held. Nothing readable adds nothing.
void FillDialUpEntries(QComboBox& combo);
void online_help();

}  // namespace mdlZLAdmin
