// What the first-run dialog and the program setup page share: the folder
// texts with and without their trailing "/", the 22 run switches (names,
// captions, reading), the folder browse that insists on the program folder
// holding zladmin, and the folder check that offers to create a missing
// folder on a server (a box for every refusal; nothing here throws).
#pragma once

#include <QString>
#include <QStringList>

#include <array>

class QGridLayout;
class QLineEdit;
class QPushButton;
class QWidget;

namespace zladmin::SetupFolders {

// Trimmed, with a trailing "/" unless empty.
QString WithSlash(const QString& folder);
QString WithoutSlash(const QString& folder);

// In the switch table's order: scheduler, RizEdavi, RovErid, VedEzo,
// DazAzuzaz, ZovEra, then connectors 1 to 16.
QStringList SwitchNames();
const QStringList& SwitchCaptions();
// On when the registry value reads "true" in any case.
bool SwitchOn(const QString& name);

// The five folder rows (program, database, log, archive, backup): label,
// field and "..." button named and placed from the grid's row onwards.
void AddFolderRows(QWidget& owner, QGridLayout& grid, int& row, const std::array<QLineEdit*, 5>& fields,
                   const std::array<QPushButton*, 5>& buttons);

// The folder dialog for a row: the form disabled meanwhile; a program folder
// without zladmin is refused with "Zephlink Not Found" and the dialog opens
// again; a cancel keeps the row's text.
void Browse(QWidget& form, QLineEdit& field, const QString& title, bool programFolder);

// True when the folder exists; on a workstation a box, on a server the
// offer to create it ("database", "log", "archive", "backup").
bool CheckFolder(const QString& folder, const QString& what);

}  // namespace zladmin::SetupFolders
