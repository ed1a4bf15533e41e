// The registry through which pages, dialogs and commands join the settings
// tree: later units add one line per form or command, the dispatch and the
// popup menus only look names up. A panel not registered opens the
// PlaceholderPanel under its name; a modal form, procedure or menu item not
// registered shows a box "Not Available". Handlers' own failures are theirs.
#pragma once

#include "shared/widgets/ZlNotAvailable.h"

#include <QString>
#include <QStringList>

#include <functional>

class QDialog;
class QWidget;

namespace zladmin {
class treeform;

// How a panel comes up: by the dispatch's panel steps (the hourglass while
// the panels change, the focus back to the tree) or by a popup command (no
// hourglass, the panel just shown keeps the focus, so the first keys work
// in it and not in the tree).
enum class PanelRoad { Dispatch, Command };
}

namespace zladmin::tree {

using ModalFactory = std::function<QDialog*(QWidget* parent)>;
using CommandHandler = std::function<void()>;

// A modal form by its form name; opened through the prompt interface.
void RegisterModal(const QString& name, ModalFactory make);
bool ModalKnown(const QString& name);
// The registered factory of a modal form; empty when none.
ModalFactory FindModal(const QString& name);
// Every registered modal form's name, sorted (the walks over all dialogs).
QStringList ModalNames();
// A procedure or popup-menu item by its name; it reads PathHead and
// LastNodePath as the dispatch left them.
void RegisterCommand(const QString& name, CommandHandler handler);
bool CommandKnown(const QString& name);
// Forgets a registration (tests put their own handlers in and take them out).
void UnregisterCommand(const QString& name);

// An exchange procedure by name (ImportArchivedCarriers, ...): it takes the
// folder by reference, and an empty folder makes it ask for one.
using FolderProcedure = std::function<void(QString& folder)>;
void RegisterFolderProcedure(const QString& name, FolderProcedure procedure);
void UnregisterFolderProcedure(const QString& name);
bool FolderProcedureKnown(const QString& name);
// Runs it; false when none is registered (the caller decides on a box).
bool RunFolderProcedure(const QString& name, QString& folder);

// A modeless window opened with one setting, owned by owner (the find
// dialog frmFindObject with its FindWhat).
using ModelessOpener = std::function<void(QWidget* owner, int setting)>;
void RegisterModeless(const QString& name, ModelessOpener open);
void UnregisterModeless(const QString& name);
bool ModelessKnown(const QString& name);
// Every registered modeless window's name, sorted.
QStringList ModelessNames();
// Opens it; the "Not Available" box when none is registered.
void OpenModeless(const QString& name, QWidget* owner, int setting);

// The backup offer of the tree form's Activate, given the backup period's
// name ("week", ...); an empty handler takes a registration out.
using BackupOffer = std::function<void(const QString& periodName)>;
void RegisterBackupOffer(BackupOffer offer);
bool BackupOfferKnown();
// Runs it; false when none is registered.
bool RunBackupOffer(const QString& periodName);

// Opens the panel right of the tree: the registered page, else the
// placeholder named after it. entryHead is PathHead as the dispatch began,
// under which the previous page is unloaded.
// afterUnload, disableForm and road as treeform::ShowPanel.
void OpenPanel(treeform& form, const QString& name, const QString& entryHead,
               const std::function<void()>& afterUnload = {}, bool disableForm = false,
               PanelRoad road = PanelRoad::Dispatch);
// Runs the modal form; the "Not Available" box when none is registered.
void OpenModal(const QString& name, QWidget* parent);
// Runs the command; the "Not Available" box when none is registered.
void RunCommand(const QString& name);

// The box for a name that this version lacks (the kit's, shared with the
// desktop client).
using ::ShowNotAvailable;

}  // namespace zladmin::tree
