// The frame the deletes and renames of the tree share: the audit row and the command's
// statements run as one transaction (a failure rolls everything back, the reporter
// decides on running it whole again or ending), the folder steps after the commit,
// each one rename or removal whose failure is shown with its path and reason, and the
// end steps (node, default panel, wait window). A name from a row or file that is no
// plain folder name touches no folder: that step is skipped and logged once.
#pragma once

#include <QString>
#include <QVariantList>

#include <functional>
#include <vector>

namespace zladmin {
class treeform;
}

namespace zladmin::actions {

struct CascadeStatement {
    QString sql;
    QVariantList params;
};
using CascadeList = std::vector<CascadeStatement>;

// Test seam: runs before each step inside the transaction with its number
// (0 the audit row, 1.. the statements in order); a ZlError thrown there
// fails the transaction as an engine error would.
inline std::function<void(int step)> CascadeStepHook;

// Audit row, then the statements, in one transaction under "Procedure: " +
// procedure (time-out 30 s per statement).
void RunCascade(const char* procedure, const QString& auditObject, const QString& auditChange,
                const CascadeList& statements);

// The box of a folder step that failed ("<path>: <reason>"), or nothing for
// an empty failure text.
void ReportFolderFailure(const QString& failure);
// Logs once per command that a name is no folder name of its own (the
// line alone: SkippedNameLine).
QString SkippedNameLine(const QString& what, const QString& name);
void LogSkippedName(const QString& what, const QString& name);

// The first local mailbox's mailuser of key ("" when none).
QString FirstLocalMailbox(const QString& key, const char* procedure);
// zovera_path and zovera_enabled of the settings row.
struct WebSettings {
    QString zoveraPath;
    bool enabled = false;
};
WebSettings ReadWebSettings(const char* procedure);
// The page folder of key as the folder steps name it: the key trimmed and
// in lower case under zovera_path; "" (logged) when it is none of its own.
QString WebFolderOf(const WebSettings& web, const QString& key);

// The tree form, or nullptr when the main window is gone.
treeform* Tree();
// The default panel on show again (CurrentPanelName "about_form").
void ShowDefaultPanel();
// The tree's selected node with its children taken out.
void RemoveSelectedNode();

// "Yes" at the box with the command's question, titled "Confirmation".
bool Confirmed(const QString& question);

}  // namespace zladmin::actions
