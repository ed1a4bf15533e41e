// What the interface settings pages share: the one call that makes them known
// to the tree, the for-everyone question of an interface's enabled box, the
// serial line text ("9600,n,8,1") taken apart and put together, the pattern
// and POP account rows, the cuts and checks of their boxes, the list dialogs'
// frame, row editor and selection walks, and the replacement of a table's
// rows as one transaction (a reader never finds it empty halfway), and the
// mail pages' folder steps. Database and folder failures go to the reporter
// and rerun.
#pragma once

#include "shared/files/FolderMaker.h"
#include "shared/files/MailboxFolders.h"
#include "shared/widgets/ZlComboBox.h"
#include "shared/widgets/ZlList.h"
#include "shared/widgets/ZlPrompt.h"

#include <QDialog>
#include <QGridLayout>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QVariantList>

#include <array>
#include <functional>
#include <initializer_list>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class RecordSet;

namespace zladmin {

// The interface pages as panels and their dialogs as modal forms; names a
// test registered first are left alone.
void RegisterInterfacePages();

// The interface pages' pick-only lists: the kit's pick-only combo box, which
// takes only a letter as a pick and drops every other typed character.
using LetterList = ZlComboBox;

// The pages' layout rows: a label and its control (each named), and a row of
// named buttons.
struct BoxRow {
    QLabel* label;
    const char* text;
    QWidget* box;
    const char* name;
};
void AddBoxRows(QGridLayout& grid, int firstRow, std::initializer_list<BoxRow> rows);
struct ButtonDef {
    QPushButton* button;
    const char* name;
    const char* text;
};
void AddButtonRow(QGridLayout& grid, int row, std::initializer_list<ButtonDef> buttons);

// The pattern pages' rows from firstRow: Start Pattern, Start Offset, End
// Pattern, End Offset, the patterns cut to 40 whenever left. The four boxes
// come back in that order.
struct PatternBoxes {
    QLabel& lblStartPattern;
    QLineEdit& txtStartPattern;
    QLabel& lblStartOffset;
    QLineEdit& txtStartOffset;
    QLabel& lblEndPattern;
    QLineEdit& txtEndPattern;
    QLabel& lblEndOffset;
    QLineEdit& txtEndOffset;
};
std::array<QLineEdit*, 4> AddPatternRows(QGridLayout& grid, int firstRow, const PatternBoxes& boxes);

// A POP collection account's rows from firstRow: mailbox, password (shown as
// stars), server, and below them across both columns the box "Remove
// Collected Mail From Server".
struct PopAccountBoxes {
    QLabel& lblMailbox;
    QLineEdit& fPOPMailbox;
    QLabel& lblPassword;
    QLineEdit& fPOPPassword;
    QLabel& lblServer;
    QLineEdit& fPOPServer;
    QCheckBox& fRemove;
};
void AddPopAccountRows(QGridLayout& grid, int firstRow, const PopAccountBoxes& boxes);

// After the enabled box of an interface changed: asks "Enable For Everyone"
// (or disableTitle) and on Yes sets the users column for every row, one
// bound UPDATE.
void AskForEveryone(bool enabled, const QString& serviceColumn, const char* procedure,
                    const QString& disableTitle = QStringLiteral("Disable For Everyone"));

// The pattern pages serve the serial input while InterfaceCode is 1 and the
// ASCII interface otherwise: their column prefix ("dazazuzaz_" or
// "rizedavi_") and their closing question.
bool SerialPatterns();
QString PatternPrefix();
QString PatternQuestion();
// "The offset must be a whole number" (title "Invalid Entry") unless both
// texts are whole numbers, which then come back in start and end.
bool OffsetsPass(const QString& startText, const QString& endText, qint32& start, qint32& end);

// The four parts of a line settings text; a part the text lacks is empty.
struct LineSettings {
    QString baud, parity, dataBits, stopBits;
};
LineSettings SplitLineSettings(const QString& text);
// Four parts joined by commas, blanks around baud, data and stop bits removed.
QString JoinLineSettings(const LineSettings& line);
// "Even" e, "None" n, "Odd" o (lower-case letters only); else "".
QString ParityLetter(const QString& item);
QString ParityItem(const QString& letter);
// The parity, data-bits and stop-bits lists.
QStringList ParityItems();
QStringList BaudItems();

// A column of the record set's current row; false, "" and 0 at its end or
// for a null.
bool FieldYes(const RecordSet& rs, int index);
QString FieldText(const RecordSet& rs, int index);
qint32 FieldNumber(const RecordSet& rs, int index);

// Cuts the box's text to length whenever the box is left.
void CutOnLeave(QLineEdit* box, int length);
// The text as a signed whole number (blanks around it allowed); none for
// anything else, an empty text included.
std::optional<qint32> WholeNumber(const QString& text);
// A folder text as the readers join names to it: cut to limit - 1
// characters when it still needs its "/", then the one "/"; "" stays "".
QString FolderWithSlash(const QString& text, int limit = 250);

// A folder box left: its one "/" (FolderWithSlash), and when the folder is
// missing the question (title "Invalid Directory") to create it, failure's
// box ("Directory Creation Error") when that fails. True when the folder is
// there afterwards; an empty box asks nothing and gives false. With
// backAfterQuestion the focus returns to the box once the question is
// answered, whatever the answer. A folder made gets mode (FolderMaker).
bool FolderBoxLeft(QLineEdit& box, const QString& question, const QString& failure,
                   bool backAfterQuestion = false, mode_t mode = FolderMaker::kMode);
// Copies name from the database folder (else the program folder) into
// folder, replacing a file there and keeping the source's mode by the copy
// rule its kind takes (mdlZLAdmin::ServedFile; the programs stay
// executable). The source is taken only as the program rule takes it
// (ProgramStart::InstallCopy): a refused one is not copied and its line
// comes back in *refusal. False when there is no source, it is refused or
// the copy fails.
bool InstallFile(const QString& name, const QString& folder, QString* refusal = nullptr);
// A copy refused: its line in the administration log and in the page's
// box for a failed copy (box, "Warning"), the line under the box's text.
void ReportCopyRefusal(const QString& box, const QString& line);

// A dialog centred over the window it belongs to (mdlZLCommon::center_on_form);
// nothing without an owner.
void CenterOver(QWidget& dialog, QWidget* owner);

// The first selected row of the list from the top; -1 when none.
int FirstSelectedRow(const ZlList& list);
// Removes every selected row.
void RemoveSelectedRows(ZlList& list);
// Appends one row of these cells (a tab inside a cell stays in it); a list
// that keeps itself sorted places it by its keys.
void AddCells(ZlList& list, const QStringList& cells);
// The rows of the list as cell lists, in the order shown.
QList<QStringList> ListRows(const ZlList& list);

// The list dialogs' frame: the list over a row of Add, Edit, Delete, Cancel
// and Apply (Apply the default, Cancel the escape) wired to the dialog's
// slots of those names; a double click on a row edits it.
template <class ListDialog>
void LayOutListDialog(ListDialog& dialog, ZlList& list)
{
    auto* grid = new QGridLayout(&dialog);  // owned by the dialog
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->addWidget(&list, 0, 0, 1, 5);
    AddButtonRow(*grid, 1,
                 {{&dialog.btnAdd, "btnAdd", "Add"},
                  {&dialog.btnEdit, "btnEdit", "Edit"},
                  {&dialog.btnDelete, "btnDelete", "Delete"},
                  {&dialog.btnCancel, "btnCancel", "Cancel"},
                  {&dialog.btnApply, "btnApply", "Apply"}});
    dialog.setDefaultButton(&dialog.btnApply);
    dialog.setCancelButton(&dialog.btnCancel);
    QObject::connect(&dialog.btnAdd, &QPushButton::clicked, &dialog, &ListDialog::btnAdd_Click);
    QObject::connect(&dialog.btnEdit, &QPushButton::clicked, &dialog, &ListDialog::btnEdit_Click);
    QObject::connect(&dialog.btnDelete, &QPushButton::clicked, &dialog, &ListDialog::btnDelete_Click);
    QObject::connect(&dialog.btnCancel, &QPushButton::clicked, &dialog,
                     [&dialog] { dialog.Unload(QDialog::Rejected); });
    QObject::connect(&dialog.btnApply, &QPushButton::clicked, &dialog, &ListDialog::btnApply_Click);
    QObject::connect(&list, &QTreeWidget::itemDoubleClicked, &dialog, [&dialog] { dialog.btnEdit_Click(); });
}

// The list dialogs' Add and Edit: Editor, made on the list dialog it writes
// its row back into, opened modal for a new row or for the first selected
// one (AddMode tells it which); Edit with no row selected opens nothing.
bool SetRowEditorMode(const ZlList& list, bool adding);
template <class Editor, class ListDialog>
void OpenRowEditor(ListDialog& owner, const ZlList& list, bool adding)
{
    if (!SetRowEditorMode(list, adding))
        return;
    Editor dialog(owner, &owner);
    dialog.Load();
    Prompt().RunModal(dialog);
}

// Deletes the rows deleteSql names and inserts one row per parameter list,
// then runs more, all in one transaction under procedure's guard.
void ReplaceRows(const char* procedure, const QString& deleteSql, const QVariantList& deleteParams,
                 const QString& insertSql, const QList<QVariantList>& rows, const std::function<void()>& more = {});

// A mailbox folder step of the mail pages under procedure's guard: its
// failure goes to the reporter as the file error its errno stands for, and
// the step runs again when the reporter returns. A folder the home's rule
// refuses is no error to retry: its line goes to the program's log and a
// box, and the step gives false (true when it was done).
bool FolderStep(const char* procedure, const std::function<bool(MailboxFolders::FailureOut)>& step);
// A mailbox folder refused: its line in the program's log and in a box.
void ReportFolderRefusal(const QString& line);

// The mail pages' refusals of a name the alias files cannot hold (letters,
// from MailboxFolders::Unstorable): as a mailbox that would get aliases, and
// as an alias.
QString AliasOwnerRefusal(const QString& letters);
QString AliasNameRefusal(const QString& letters);

// A password the scramble would keep with "?" for some of its letters reads
// back as another: the page names those letters ("Invalid Password", the
// focus back in the box) and stores nothing. True when it refused.
bool PasswordRefused(QLineEdit& box, const QString& what);

}  // namespace zladmin
