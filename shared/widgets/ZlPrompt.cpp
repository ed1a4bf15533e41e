#include "shared/widgets/ZlPrompt.h"

#include "shared/files/OwnFolder.h"
#include "shared/log/frmWarning.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QUrl>

#include <cstdio>

namespace {

ZlPrompt* g_prompt = nullptr;
QPointer<QWidget> g_mainWindow;

QMessageBox::Icon IconOf(ZlIcon icon)
{
    switch (icon) {
    case ZlIcon::Information: return QMessageBox::Information;
    case ZlIcon::Question: return QMessageBox::Question;
    case ZlIcon::Warning: return QMessageBox::Warning;
    case ZlIcon::Critical: return QMessageBox::Critical;
    case ZlIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons StandardButtonsOf(ZlButtons buttons)
{
    switch (buttons) {
    case ZlButtons::OK: return QMessageBox::Ok;
    case ZlButtons::OKCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case ZlButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case ZlButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

QMessageBox::StandardButton StandardButtonOf(ZlAnswer answer)
{
    switch (answer) {
    case ZlAnswer::OK: return QMessageBox::Ok;
    case ZlAnswer::Cancel: return QMessageBox::Cancel;
    case ZlAnswer::Yes: return QMessageBox::Yes;
    case ZlAnswer::No: return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

// A window that closes and deletes itself on its own timer (the warning
// window) takes every window it owns with it: a box over it would vanish
// unanswered and count as its gentlest answer.
bool ClosesItself(const QWidget* window) { return qobject_cast<const frmWarning*>(window) != nullptr; }

// The window a box belongs to: the one the user works in, or the modal
// dialog on top when the program is not the active one (or when the active
// one is a window that closes itself); else the program's main window, which
// is also the owner while no window is active yet, as at its first
// activation; none when the program shows no window.
QWidget* OwningWindow()
{
    for (QWidget* window : {QApplication::activeWindow(), QApplication::activeModalWidget()})
        if (window && !ClosesItself(window))
            return window;
    if (g_mainWindow && g_mainWindow->isVisible())
        return g_mainWindow;
    return nullptr;
}

QFont TitleFont(const QWidget& window)
{
    QFont font = window.font();
    font.setBold(true);
    return font;
}

// Widens the box's least width to room through its button row, which spans
// the box, so the box grows no taller. The box's own sizing keeps to its
// layout's least width whenever it lays itself out again.
void HoldWidth(QMessageBox& box, int room)
{
    auto* buttons = box.findChild<QDialogButtonBox*>();
    if (!buttons || !box.layout())
        return;
    // Qt's box grows no wider than its screen allows (as it reckons it); a
    // room past that would make it wrap its text anywhere, inside words too.
    const QScreen* screen = box.screen();
    const int screenWidth = screen ? screen->availableGeometry().width() : 1024;
    const int limit = screenWidth <= 1024 ? screenWidth : qMin(screenWidth - 480, 1000);
    const QMargins inner = box.layout()->contentsMargins(), outer = box.contentsMargins();
    buttons->setMinimumWidth(qMax(0, qMin(room, limit) - inner.left() - inner.right() - outer.left() - outer.right()));
}

}  // namespace

int TitleBarAllowance(const QWidget& window)
{
    const int line = QFontMetrics(TitleFont(window)).height();
    const int bar = qMax(window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window), 2 * line);
    return 4 * bar + 2 * line;
}

int TitleRoom(const QWidget& window, const QString& title)
{
    return QFontMetrics(TitleFont(window)).horizontalAdvance(title) + TitleBarAllowance(window);
}

QMessageBox* NewMessageBox(const QString& text, ZlButtons buttons, const QString& title, ZlAnswer defaultButton,
                           ZlIcon icon, QWidget* owner)
{
    auto* box = new QMessageBox(IconOf(icon), title, text, StandardButtonsOf(buttons), owner);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The default also takes the focus, so Space presses it too; one the set
    // does not hold leaves the box's own.
    box->setDefaultButton(StandardButtonOf(defaultButton));
    HoldWidth(*box, TitleRoom(*box, title));
    return box;
}

ZlAnswer FirstButton(ZlButtons buttons)
{
    return buttons == ZlButtons::YesNo || buttons == ZlButtons::YesNoCancel ? ZlAnswer::Yes : ZlAnswer::OK;
}

ZlPrompt& Prompt()
{
    static ZlWidgetPrompt production;
    return g_prompt ? *g_prompt : production;
}

void SetPrompt(ZlPrompt* prompt) { g_prompt = prompt; }

void SetPromptMainWindow(QWidget* window) { g_mainWindow = window; }

QWidget* PromptOwner() { return OwningWindow(); }

ZlAnswer ZlWidgetPrompt::MsgBox(const QString& text, ZlButtons buttons, const QString& title, ZlAnswer defaultButton,
                                ZlIcon icon)
{
    // Owned by its window, the box is centred over it and kept above it;
    // without an owner the window manager places it as a window of its own,
    // mostly beside the window it speaks of. exec() deletes it once answered;
    // should the owner go first, the box goes with it and counts as closed.
    QMessageBox* box = NewMessageBox(text, buttons, title, defaultButton, icon, OwningWindow());
    const int pressed = box->exec();
    switch (pressed) {
    case QMessageBox::Ok: return ZlAnswer::OK;
    case QMessageBox::Yes: return ZlAnswer::Yes;
    case QMessageBox::No: return ZlAnswer::No;
    default: break;
    }
    // The close box: the gentlest answer the box offers.
    if (buttons == ZlButtons::YesNo)
        return ZlAnswer::No;
    return buttons == ZlButtons::OK ? ZlAnswer::OK : ZlAnswer::Cancel;
}

QString ZlWidgetPrompt::BrowseForFolder(const QString& title, const QString& startFolder)
{
    return QFileDialog::getExistingDirectory(OwningWindow(), title, startFolder);
}

QString ZlWidgetPrompt::OpenFileName(const QString& title, const QString& startFolder, const QString& filter)
{
    return QFileDialog::getOpenFileName(OwningWindow(), title, startFolder, filter);
}

QString ZlWidgetPrompt::SaveFileName(const QString& title, const QString& startFile, const QString& filter)
{
    return QFileDialog::getSaveFileName(OwningWindow(), title, startFile, filter);
}

QAction* ZlWidgetPrompt::PopupMenu(QMenu& menu, const QPoint& globalPos) { return menu.exec(globalPos); }

bool ZlWidgetPrompt::ShellOpen(const QString& file)
{
    QString refusal;
    const QUrl url = ShellOpenUrl(file, &refusal);
    if (!refusal.isEmpty())
        std::fprintf(stderr, "%s\n", refusal.toLocal8Bit().constData());
    return url.isValid() && QDesktopServices::openUrl(url);
}

QUrl ShellOpenUrl(const QString& target, QString* refusal)
{
    if (refusal)
        refusal->clear();
    // A web or mail address (the remote support page, a sign-in page) is
    // the browser's; anything else names a file or folder here.
    const QUrl address(target, QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"))
        return address;
    // The desktop opens a file by what it holds, and a link or a file another
    // account wrote at the name of one of ours could be a launcher: only a
    // file or folder the family's rule passes is handed on.
    return OwnFolder::ShownFileUrl(target, refusal);
}

void ZlWidgetPrompt::SetClipboardText(const QString& text) { QGuiApplication::clipboard()->setText(text); }

QString ZlWidgetPrompt::ClipboardText() { return QGuiApplication::clipboard()->text(); }

int ZlWidgetPrompt::RunModal(QDialog& dialog) { return dialog.exec(); }

void ZlWidgetPrompt::ShowModeless(QWidget& window) { window.show(); }
