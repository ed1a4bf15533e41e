/*
 * Registers the interface pages and dialogs with the tree, and gives those pages their common
 * parts: grid rows, conversion of serial line settings, checks of numbers, folders and passwords,
 * file installation and list handling. The helpers keep no state of their own; they read and set
 * values shared through mdlZLAdmin, such as InterfaceCode, AddMode and the open database. Database
 * and folder work runs inside Guarded under a procedure name the caller may supply. Refused input
 * is usually reported here and answered with a plain result, so the page only decides whether to
 * go on.
 */
#include "admin/interfaces/InterfacePages.h"

#include "admin/interfaces/edit_dazazuzaz.h"
#include "admin/interfaces/edit_gui.h"
#include "admin/interfaces/edit_rizedavi.h"
#include "admin/interfaces/edit_roverid.h"
#include "admin/interfaces/edit_vedezo.h"
#include "admin/interfaces/edit_zovera.h"
#include "admin/interfaces/frmAHM.h"
#include "admin/interfaces/frmAddPOPDomainMail.h"
#include "admin/interfaces/frmAdvAscii.h"
#include "admin/interfaces/frmAliases.h"
#include "admin/interfaces/frmDUN.h"
#include "admin/interfaces/frmEditMail.h"
#include "admin/interfaces/frmGSRecipient.h"
#include "admin/interfaces/frmGSRecord.h"
#include "admin/interfaces/frmGSSymbols.h"
#include "admin/interfaces/frmLookup.h"
#include "admin/interfaces/frmPOPMail.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/treeform.h"
#include "admin/tree/TreeRegistry.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProgramStart.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/text/Cp1252.h"
#include "shared/text/ZlText.h"
#include "shared/widgets/ZlFocus.h"
#include "shared/widgets/ZlList.h"
#include "shared/widgets/ZlPrompt.h"

#include <QCheckBox>
#include <QFile>
#include <QLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

namespace zladmin {

namespace {

// Registers a factory, not a window: the dialog is built each time it is opened. The name is
// tested first, so a repeated call keeps the earlier registration.
template <class Dialog>
void RegisterModalOnce(const QString& name)
{
    if (tree::ModalKnown(name))
        return;
    tree::RegisterModal(name, [](QWidget* parent) -> QDialog* {
        auto* dialog = new Dialog(parent);
        // Load runs before the dialog is handed over, so the opener gets it filled and can still
        // change it before showing it.
        dialog->Load();
        return dialog;
    });
}

}  // namespace

// Each name must match the one the page is opened by. Panels, modal dialogs and modeless windows
// are registered separately, as they are opened in different ways.
void RegisterInterfacePages()
{
    RegisterPanelOnce<edit_rizedavi>(QStringLiteral("edit_rizedavi"));
    RegisterPanelOnce<edit_roverid>(QStringLiteral("edit_roverid"));
    RegisterPanelOnce<edit_vedezo>(QStringLiteral("edit_vedezo"));
    RegisterPanelOnce<edit_zovera>(QStringLiteral("edit_zovera"));
    RegisterPanelOnce<edit_dazazuzaz>(QStringLiteral("edit_dazazuzaz"));
    RegisterPanelOnce<edit_gui>(QStringLiteral("edit_gui"));
    RegisterPanelOnce<frmGSSymbols>(QStringLiteral("frmGSSymbols"));
    RegisterPanelOnce<frmGSRecord>(QStringLiteral("frmGSRecord"));
    RegisterPanelOnce<frmGSRecipient>(QStringLiteral("frmGSRecipient"));
    RegisterPanelOnce<frmAHM>(QStringLiteral("frmAHM"));
    RegisterPanelOnce<frmDUN>(QStringLiteral("frmDUN"));
    RegisterPanelOnce<frmEditMail>(QStringLiteral("frmEditMail"));
    RegisterPanelOnce<frmAddPOPDomainMail>(QStringLiteral("frmAddPOPDomainMail"));
    RegisterModalOnce<frmAdvAscii>(QStringLiteral("frmAdvAscii"));
    RegisterModalOnce<frmLookup>(QStringLiteral("frmLookup"));
    // Modeless windows bring their own open function, so they are tested and registered here
    // without a template.
    if (!tree::ModelessKnown(QStringLiteral("frmAliases")))
        tree::RegisterModeless(QStringLiteral("frmAliases"), &frmAliases::OpenModeless);
    if (!tree::ModelessKnown(QStringLiteral("frmPOPMail")))
        tree::RegisterModeless(QStringLiteral("frmPOPMail"), &frmPOPMail::OpenModeless);
}

// Labels go to column 0 and boxes to column 1, one row each: three entries from row 2 fill rows 2
// to 4. Texts are read as Latin-1, so other letters can't be passed this way.
void AddBoxRows(QGridLayout& grid, int firstRow, std::initializer_list<BoxRow> rows)
{
    int row = firstRow;
    for (const BoxRow& r : rows) {
        r.label->setText(QLatin1String(r.text));
        r.box->setObjectName(QLatin1String(r.name));
        grid.addWidget(r.label, row, 0);
        grid.addWidget(r.box, row, 1);
        ++row;
    }
}

// The buttons fill one row from column 0 in the order given.
void AddButtonRow(QGridLayout& grid, int row, std::initializer_list<ButtonDef> buttons)
{
    int column = 0;
    for (const ButtonDef& b : buttons) {
        b.button->setObjectName(QLatin1String(b.name));
        b.button->setText(QLatin1String(b.text));
        grid.addWidget(b.button, row, column++);
    }
}

// Takes four grid rows from firstRow. The boxes come back as start pattern, start offset, end
// pattern, end offset; callers index the array by that order.
std::array<QLineEdit*, 4> AddPatternRows(QGridLayout& grid, int firstRow, const PatternBoxes& b)
{
    AddBoxRows(grid, firstRow,
               {{&b.lblStartPattern, "Start Pattern", &b.txtStartPattern, "txtStartPattern"},
                {&b.lblStartOffset, "Start Offset", &b.txtStartOffset, "txtStartOffset"},
                {&b.lblEndPattern, "End Pattern", &b.txtEndPattern, "txtEndPattern"},
                {&b.lblEndOffset, "End Offset", &b.txtEndOffset, "txtEndOffset"}});
    // Only the patterns are cut to length; the offsets are numbers and are checked by OffsetsPass.
    CutOnLeave(&b.txtStartPattern, 40);
    CutOnLeave(&b.txtEndPattern, 40);
    return {&b.txtStartPattern, &b.txtStartOffset, &b.txtEndPattern, &b.txtEndOffset};
}

// Uses four rows, the three boxes and the check box below them across both columns, so the next
// free row is firstRow + 4.
void AddPopAccountRows(QGridLayout& grid, int firstRow, const PopAccountBoxes& b)
{
    AddBoxRows(grid, firstRow,
               {{&b.lblMailbox, "POP Mailbox", &b.fPOPMailbox, "fPOPMailbox"},
                {&b.lblPassword, "POP Password", &b.fPOPPassword, "fPOPPassword"},
                {&b.lblServer, "POP Server", &b.fPOPServer, "fPOPServer"}});
    b.fPOPPassword.setEchoMode(QLineEdit::Password);
    b.fRemove.setObjectName(QStringLiteral("fRemove"));
    b.fRemove.setText(QStringLiteral("Remove Collected Mail From Server"));
    grid.addWidget(&b.fRemove, firstRow + 3, 0, 1, 2);
}

// Offers to carry a changed interface setting over to all rows of "users", groups included. Any
// answer but yes leaves them as they are.
void AskForEveryone(bool enabled, const QString& serviceColumn, const char* procedure, const QString& disableTitle)
{
    const QString question = enabled ? QStringLiteral(
                                           "Do you want this interface to be enabled for ALL "
                                           "existing recipients "
                                           "and groups?")
                                     : QStringLiteral(
                                           "Do you want this interface to be disabled for ALL existing "
                                           "recipients and groups?");
    const QString title = enabled ? QStringLiteral("Enable For Everyone") : disableTitle;
    if (MsgBox(question, ZlButtons::YesNo, title) != ZlAnswer::Yes)
        return;
    Guarded(procedure, [&] {
        // A column name can't be bound as a parameter, so serviceColumn goes into the text and
        // must be a fixed name from the calling page; the value itself is bound. There is no
        // WHERE, so all rows change.
        mdlZLAdmin::AdminDb->Execute(
            QStringLiteral("UPDATE \"users\" SET \"") + serviceColumn + QStringLiteral("\" = ?"), -1, {enabled});
    });
}

// Decides between the two interfaces that share the pattern settings; PatternPrefix and
// PatternQuestion both follow it, so the setting names and the question always speak of the same
// one.
bool SerialPatterns() { return mdlZLAdmin::InterfaceCode == 1; }

QString PatternPrefix() { return SerialPatterns() ? QStringLiteral("dazazuzaz_") : QStringLiteral("rizedavi_"); }

QString PatternQuestion()
{
    return QStringLiteral(
               "Changes have been made to %1's settings. Do you want "
               "your changes applied before continuing?")
        .arg(SerialPatterns() ? QStringLiteral("DazAzuzaz") : QStringLiteral("RizEdavi"));
}

// Writes start and end only when both texts pass, so after a refusal the caller's numbers are as
// they were. An empty box is refused too.
bool OffsetsPass(const QString& startText, const QString& endText, qint32& start, qint32& end)
{
    // The columns hold whole numbers: a letter or a fraction passed as text
    // made PostgreSQL refuse the statement and halted either engine.
    const auto s = WholeNumber(startText);
    const auto e = WholeNumber(endText);
    if (!s || !e) {
        MsgBox(QStringLiteral("The offset must be a whole number"), ZlButtons::OK, QStringLiteral("Invalid Entry"));
        return false;
    }
    start = *s;
    end = *e;
    return true;
}

// "9600,n,8,1" gives baud 9600, parity n, 8 data bits and 1 stop bit. Missing parts come back
// empty: value() returns an empty string past the end of the list.
LineSettings SplitLineSettings(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    LineSettings line;
    line.baud = parts.value(0);
    line.parity = parts.value(1).left(1);
    line.dataBits = parts.value(2).left(1);
    // Everything after the third comma is kept together, so "9600,n,8,1,x" gives the stop bits
    // "1,x" and joining restores the text.
    line.stopBits = parts.size() > 3 ? parts.mid(3).join(QLatin1Char(',')) : QString();
    return line;
}

// Always writes three commas, also around empty parts, so SplitLineSettings finds each part in its
// place again.
QString JoinLineSettings(const LineSettings& line)
{
    return QStringList{line.baud.trimmed(), line.parity, line.dataBits.trimmed(), line.stopBits.trimmed()}.join(
        QLatin1Char(','));
}

// The comparison is exact, capitals included; an unknown or empty item gives an empty letter.
QString ParityLetter(const QString& item)
{
    if (item == QLatin1String("Even"))
        return QStringLiteral("e");
    if (item == QLatin1String("None"))
        return QStringLiteral("n");
    if (item == QLatin1String("Odd"))
        return QStringLiteral("o");
    return {};
}

// The reverse of ParityLetter. A capital letter such as "E" is not recognised and gives an empty
// item.
QString ParityItem(const QString& letter)
{
    if (letter == QLatin1String("e"))
        return QStringLiteral("Even");
    if (letter == QLatin1String("n"))
        return QStringLiteral("None");
    if (letter == QLatin1String("o"))
        return QStringLiteral("Odd");
    return {};
}

// The same words ParityLetter compares with; changing one here without the other would store an
// empty parity.
QStringList ParityItems() { return {QStringLiteral("Even"), QStringLiteral("None"), QStringLiteral("Odd")}; }

QStringList BaudItems()
{
    return {QStringLiteral("110"),   QStringLiteral("300"),   QStringLiteral("600"),   QStringLiteral("1200"),
            QStringLiteral("2400"),  QStringLiteral("4800"),  QStringLiteral("9600"),  QStringLiteral("19200"),
            QStringLiteral("38400"), QStringLiteral("57600"), QStringLiteral("115200")};
}

// Reads the current row without moving the record set. No row and a null both count as no, so
// callers need no test of their own.
bool FieldYes(const RecordSet& rs, int index) { return !rs.Eof() && rs.Fields(index).toCBool().value_or(false); }

QString FieldText(const RecordSet& rs, int index) { return rs.Eof() ? QString() : rs.Fields(index).toText(); }

// Zero stands for no row, null and a value that is not a number alike; a caller who must tell them
// apart can't use this.
qint32 FieldNumber(const RecordSet& rs, int index) { return rs.Eof() ? 0 : rs.Fields(index).toCLng().value_or(0); }

// The cut waits until the box loses the focus, so longer text can be typed or pasted and trimmed
// first. The box is captured as a pointer and has to outlive the handler.
void CutOnLeave(QLineEdit* box, int length)
{
    OnLostFocus(box, [box, length] {
        // Text that fits is not set again, which would move the cursor for nothing.
        if (box->text().size() > length)
            box->setText(ZlText::CutChars(box->text(), length));
    });
}

// Accepts blanks around the number and a sign: " -12 " gives -12, while "1.5", "12a" and an empty
// text give nothing.
std::optional<qint32> WholeNumber(const QString& text)
{
    // At most nine digits, so the largest value is 999999999, below the 2147483647 a qint32 holds;
    // toInt then can't overflow.
    static const QRegularExpression whole(QStringLiteral("^\\s*([-+]?\\d{1,9})\\s*$"));
    const auto m = whole.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toInt();
}

// Room for the slash is made before it is added: with limit 10, "/var/spool/mail" is cut to the
// nine characters "/var/spoo" and becomes "/var/spoo/".
QString FolderWithSlash(const QString& text, int limit)
{
    // An empty text stays empty; with a slash added it would name the root folder.
    if (text.isEmpty() || text.endsWith(QLatin1Char('/')))
        return ZlText::CutChars(text, limit);
    return ZlText::CutChars(text, limit - 1) + QLatin1Char('/');
}

// Called when a folder box is left; true means the folder exists, or was made after the operator
// agreed. An empty box gives false without a question.
bool FolderBoxLeft(QLineEdit& box, const QString& question, const QString& failure, bool backAfterQuestion,
                   mode_t mode)
{
    // The box is rewritten with the finished path, so the folder tested and made is the one shown.
    const QString folder = FolderWithSlash(box.text());
    if (folder != box.text())
        box.setText(folder);
    if (folder.isEmpty())
        return false;
    if (mdlZLCommon::isdir(folder))
        return true;
    const bool yes = MsgBox(question, ZlButtons::YesNo, QStringLiteral("Invalid Directory")) == ZlAnswer::Yes;
    // With backAfterQuestion the focus returns to the box after either answer, even when the
    // folder is then made.
    if (backAfterQuestion)
        box.setFocus();
    if (!yes)
        return false;
    // Made inside the folders on its way as the drop folders' rule opens
    // them: never through a link nor into a folder others may write.
    const OwnFolder made(folder, OwnFolder::Rule::Trusted, mode);
    if (made.IsOpen())
        return true;
    // A refusal by the folder rule adds its reason as a second line; other failures show the
    // caller's text alone.
    MsgBox(made.Refused() ? failure + QStringLiteral("\n") + made.RefusalLine() : failure, ZlButtons::OK,
           QStringLiteral("Directory Creation Error"));
    box.setFocus();
    return false;
}

// Copies a file into the folder and returns whether it got there. False with an empty refusal can
// mean that the source or the folder is missing, so callers should look at both results.
bool InstallFile(const QString& name, const QString& folder, QString* refusal)
{
    if (refusal)
        refusal->clear();
    // A copy in the database folder goes before the one in the program folder.
    QString source = ctx().DB_Dir + name;
    if (!QFile::exists(source))
        source = ctx().Prog_Dir + name;
    if (!QFile::exists(source) || folder.isEmpty() || !mdlZLCommon::isdir(folder))
        return false;
    // The web server hands the pages out and runs the CGI programs under an
    // account of its own: those keep the served copy rule, the rest the
    // family's, whatever the source's mode or the umask. What it runs or
    // serves is taken from here only as the program rule takes it, and
    // what was judged is what is copied.
    QString line;
    const bool ok = ProgramStart::InstallCopy(source, mdlZLCommon::AddBackslash(folder) + name,
                                              mdlZLAdmin::ServedFile(name),
                                              mdlZLAdmin::InstalledProgram(name) ? QStringLiteral("Program")
                                                                                 : QStringLiteral("File"),
                                              &line);
    if (refusal)
        *refusal = line;
    return ok;
}

// Logged before the box opens, so the line is on record while the message still waits for an
// answer.
void ReportCopyRefusal(const QString& box, const QString& line)
{
    mdlZLAdmin::WriteAdminLog(line);
    MsgBox(box.isEmpty() ? line : box + QStringLiteral("\n\n") + line, ZlButtons::OK, QStringLiteral("Warning"));
}

// Without an owner the dialog stays where it is.
void CenterOver(QWidget& dialog, QWidget* owner)
{
    if (owner)
        mdlZLCommon::center_on_form(&dialog, owner);
}

// Rows count from 0, and -1 means nothing is selected; with several selected the topmost wins.
int FirstSelectedRow(const ZlList& list)
{
    for (int i = 0; i < list.ListCount(); ++i)
        if (list.topLevelItem(i)->isSelected())
            return i;
    return -1;
}

// Called before a row editor opens. Editing needs a selected row; on false AddMode keeps its old
// value and the editor should not be opened.
bool SetRowEditorMode(const ZlList& list, bool adding)
{
    if (!adding && FirstSelectedRow(list) < 0)
        return false;
    mdlZLAdmin::AddMode = adding;
    return true;
}

void RemoveSelectedRows(ZlList& list)
{
    // Runs from the bottom up, because a removal shifts the rows below it: going down with rows 1
    // and 2 selected, removing 1 would move 2 into its place and the loop would step past it.
    for (int i = list.ListCount() - 1; i >= 0; --i)
        if (list.topLevelItem(i)->isSelected())
            list.RemoveRow(i);
}

void AddCells(ZlList& list, const QStringList& cells)
{
    list.addTopLevelItem(new QTreeWidgetItem(cells));  // owned by the list
    // A list that keeps itself sorted places the new row by its keys.
    if (list.keepSorted())
        list.Sort();
}

// Takes a copy of the texts in the order shown, one inner list for each row with a cell for each
// column, so later changes to the list don't reach it.
QList<QStringList> ListRows(const ZlList& list)
{
    QList<QStringList> rows;
    for (int i = 0; i < list.ListCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < list.columnCount(); ++c)
            cells << list.Cell(i, c);
        rows << cells;
    }
    return rows;
}

// Replaces a set of rows as a whole. An empty rows list just deletes; each row must hold its
// values in the order of the placeholders in insertSql.
void ReplaceRows(const char* procedure, const QString& deleteSql, const QVariantList& deleteParams,
                 const QString& insertSql, const QList<QVariantList>& rows, const std::function<void()>& more)
{
    Guarded(procedure, [&] {
        // The delete, the inserts and the caller's extra step stand or fall together, so a failed
        // insert does not leave the old rows gone. The transaction sits inside the guarded step,
        // so a rerun begins with the delete again.
        mdlZLAdmin::AdminDb->Transaction([&] {
            mdlZLAdmin::AdminDb->Execute(deleteSql, -1, deleteParams);
            for (const QVariantList& row : rows)
                mdlZLAdmin::AdminDb->Execute(insertSql, -1, row);
            if (more)
                more();
        });
    });
}

// Separates two kinds of failure: a refusal is reported once and gives false, while any other
// failure is thrown to Guarded. True means the step succeeded.
bool FolderStep(const char* procedure, const std::function<bool(MailboxFolders::FailureOut)>& step)
{
    // Kept outside the guarded step to carry a refusal out of it; the inner failure is new for
    // each run, so nothing of an earlier try remains.
    MailboxFolders::Failure refusal;
    Guarded(procedure, [&] {
        MailboxFolders::Failure failure;
        if (step(&failure))
            return;
        // A folder the home's rule refuses stays refused however often the
        // step runs: the operator is told which and why, nothing is retried.
        if (failure.refused) {
            refusal = failure;
            return;
        }
        throw ZlError::fromErrno(failure.error, failure.text);
    });
    if (!refusal.refused)
        return true;
    // Shown after Guarded has ended, so the message is not part of the step it watches.
    ReportFolderRefusal(refusal.text);
    return false;
}

void ReportFolderRefusal(const QString& line)
{
    mdlZLAdmin::WriteAdminLog(line);
    MsgBox(line, ZlButtons::OK, mdlZLAdmin::AppTitle);
}

// letters holds the characters that don't fit, not the whole name, and ends the sentence.
QString AliasOwnerRefusal(const QString& letters)
{
    return QStringLiteral("Aliases can be kept only for a mailbox named in the letters of Windows-1252 (Western "
                          "European); this mailbox name cannot hold: ") +
           letters;
}

// True means the password was refused, the operator told and the focus put back. An empty password
// passes, as it has no letter that could be missing.
bool PasswordRefused(QLineEdit& box, const QString& what)
{
    // Only the first 80 characters are judged, so an unsupported letter after them causes no
    // refusal.
    const QString letters = Cp1252::missing(ZlText::CutChars(box.text(), 80));
    if (letters.isEmpty())
        return false;
    MsgBox(QStringLiteral("The ") + what +
               QStringLiteral(" may use only the letters of Windows-1252 (Western European); it cannot hold: ") + letters,
           ZlButtons::OK, QStringLiteral("Invalid Password"));
    box.setFocus();
    return true;
}

// Just builds the text; showing it is left to the caller, unlike PasswordRefused, which opens the
// box itself.
QString AliasNameRefusal(const QString& letters)
{
    return QStringLiteral("An alias may use only the letters of Windows-1252 (Western European); it cannot hold: ") +
           letters;
}

}  // namespace zladmin
