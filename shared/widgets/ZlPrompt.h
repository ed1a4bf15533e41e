// The prompt interface of the desktop programs: every message box, folder or
// file choice, popup menu, shell "open", clipboard access and every window a
// program waits for goes through the one prompt in use, so that tests answer
// them from a script and never block in a modal loop. Production shows Qt's
// own dialogs, a box at least as wide as its title needs in a title bar.
// Nothing here throws; a refused shell open answers false.
#pragma once

#include <QString>
#include <QUrl>

class QAction;
class QDialog;
class QMenu;
class QMessageBox;
class QPoint;
class QWidget;

// The button sets of a message box, the button pressed, and the icon the
// box shows (most of the system's boxes show none).
enum class ZlButtons { OK, OKCancel, YesNo, YesNoCancel };
enum class ZlAnswer { OK, Cancel, Yes, No };
enum class ZlIcon { None, Information, Question, Warning, Critical };

class ZlPrompt {
public:
    virtual ~ZlPrompt() = default;
    // A box with the title, text and icon as given, defaultButton the one that
    // Enter and Space press until the user moves the focus; the button pressed
    // (closing the box counts as Cancel where there is one, else No, else OK).
    virtual ZlAnswer MsgBox(const QString& text, ZlButtons buttons, const QString& title, ZlAnswer defaultButton,
                            ZlIcon icon) = 0;
    // The chosen folder or file; "" when cancelled.
    virtual QString BrowseForFolder(const QString& title, const QString& startFolder) = 0;
    virtual QString OpenFileName(const QString& title, const QString& startFolder, const QString& filter) = 0;
    virtual QString SaveFileName(const QString& title, const QString& startFile, const QString& filter) = 0;
    // The action picked from menu at globalPos; nullptr when none.
    virtual QAction* PopupMenu(QMenu& menu, const QPoint& globalPos) = 0;
    // The shell's "open" of a file, folder or web address (ShellOpenUrl);
    // false when nothing could open it.
    virtual bool ShellOpen(const QString& file) = 0;
    virtual void SetClipboardText(const QString& text) = 0;
    virtual QString ClipboardText() = 0;
    // Runs dialog as a modal window; its result (QDialog::Accepted or
    // Rejected) when it closed.
    virtual int RunModal(QDialog& dialog) = 0;
    // Shows a window that the caller polls for its visibility, without
    // waiting for it.
    virtual void ShowModeless(QWidget& window) = 0;
};

// What the production shell open hands the desktop for target: a web or
// mail address as it is; a file or folder only when the family's rule lets
// it be shown (OwnFolder::ShownFileUrl), else an empty address and the
// line in *refusal.
QUrl ShellOpenUrl(const QString& target, QString* refusal = nullptr);

// The prompt in use: the production prompt unless another was installed.
ZlPrompt& Prompt();
void SetPrompt(ZlPrompt* prompt);  // nullptr: back to the production prompt

// The program's main window: the production boxes and file choices stand
// over it when no other window of the program may own them (none is active
// yet, or the active one closes itself). Forgotten when the window goes.
void SetPromptMainWindow(QWidget* window);

// The window a box or a dialog of the program belongs to now, as the
// production boxes choose it: the one the user works in, the modal dialog on
// top, else the shown main window; none when the program shows no window. A
// dialog made with it as its parent is centred over it and kept above it.
QWidget* PromptOwner();

// The first button of a set: OK or Yes.
ZlAnswer FirstButton(ZlButtons buttons);

// Shorthand for the common case: the first button is the default, and no
// icon unless the box names one.
inline ZlAnswer MsgBox(const QString& text, ZlButtons buttons, const QString& title, ZlIcon icon = ZlIcon::None)
{
    return Prompt().MsgBox(text, buttons, title, FirstButton(buttons), icon);
}

// A Yes/No question whose Yes deletes or cancels something: No is the
// default, so that a key meant for the window below (Space after Ctrl+A, say)
// keeps what the question is about.
inline ZlAnswer MsgBoxDefaultNo(const QString& text, const QString& title, ZlIcon icon = ZlIcon::None)
{
    return Prompt().MsgBox(text, ZlButtons::YesNo, title, ZlAnswer::No, icon);
}

// The room a window's title takes in the title bar a window manager draws:
// the title in the window's font made bold (as title bars mostly draw it),
// and TitleBarAllowance beside it.
int TitleRoom(const QWidget& window, const QString& title);
// What a title bar holds beside its title: the window's icon and up to
// three buttons (minimise, maximise, close), each about as wide as the bar
// is high, and a margin of a line at either end. The window manager's font
// is its own: the bar is taken as high as two lines of the window's title
// font, or as the style's own title bar where that is higher.
int TitleBarAllowance(const QWidget& window);

// The production box, built and not yet shown: its icon, buttons and
// default as MsgBox gives them, owned by owner (none: a window of its own),
// deleted once closed. It is at least TitleRoom wide, so that a title
// longer than the box's text is never cut in its title bar (Qt's own box
// allows the title a few characters' room only).
QMessageBox* NewMessageBox(const QString& text, ZlButtons buttons, const QString& title, ZlAnswer defaultButton,
                           ZlIcon icon, QWidget* owner);

// Qt's message boxes, file dialogs, clipboard and desktop services.
class ZlWidgetPrompt : public ZlPrompt {
public:
    ZlAnswer MsgBox(const QString& text, ZlButtons buttons, const QString& title, ZlAnswer defaultButton,
                    ZlIcon icon) override;
    QString BrowseForFolder(const QString& title, const QString& startFolder) override;
    QString OpenFileName(const QString& title, const QString& startFolder, const QString& filter) override;
    QString SaveFileName(const QString& title, const QString& startFile, const QString& filter) override;
    QAction* PopupMenu(QMenu& menu, const QPoint& globalPos) override;
    bool ShellOpen(const QString& file) override;
    void SetClipboardText(const QString& text) override;
    QString ClipboardText() override;
    int RunModal(QDialog& dialog) override;
    void ShowModeless(QWidget& window) override;
};
