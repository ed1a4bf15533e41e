/*
 * Shows one log file in a read-only box, with buttons to reread, open, copy, search and purge it.
 * Load derives the file name once from the tree's current node text, and the later actions work
 * from that kept name through LogPath, which looks the file up afresh on each call. Reading and
 * deleting go through the held log folder by bare file name. An empty name stands for a node
 * without a log, and LogPath then yields just the folder, so reading and purging test the name
 * first.
 */
#include "admin/shell/log_form.h"

#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/tree/TreeRegistry.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/HeldLogFolder.h"
#include "shared/text/Cp1252.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace zladmin {

log_form::log_form(QWidget* parent) : ZlForm(QStringLiteral("log_form"), parent)
{
    setWindowTitle(QStringLiteral("Activity Log"));
    // The box and the buttons are members and also children of the form. That is no double
    // deletion: members are destroyed before the QWidget base deletes its children, and each takes
    // itself off the child list as it goes.
    txtLog.setParent(this);
    txtLog.setObjectName(QStringLiteral("txtLog"));
    txtLog.setReadOnly(true);
    txtLog.setFont(QFont(QStringLiteral("Tahoma"), 8));
    const struct {
        QPushButton* b;
        const char* name;
        const char* caption;
    } buttons[] = {{&btnRefresh, "btnRefresh", "Refresh"}, {&btnOpen, "btnOpen", "Open"},
                   {&Command3, "Command3", "Clipboard"},   {&btnFind, "btnFind", "Find"},
                   {&Command4, "Command4", "Purge"}};
    for (const auto& b : buttons) {
        b.b->setParent(this);
        b.b->setObjectName(QLatin1String(b.name));
        b.b->setText(QLatin1String(b.caption));
    }
    setDefaultButton(&btnRefresh);
    connect(&btnRefresh, &QPushButton::clicked, this, &log_form::btnRefresh_Click);
    connect(&btnOpen, &QPushButton::clicked, this, &log_form::btnOpen_Click);
    connect(&Command3, &QPushButton::clicked, this, &log_form::Command3_Click);
    connect(&btnFind, &QPushButton::clicked, this, &log_form::btnFind_Click);
    connect(&Command4, &QPushButton::clicked, this, &log_form::Command4_Click);
}

QString log_form::LogFileNameFor(const QString& nodeText)
{
    static const QList<QPair<QString, QString>> prefixes = {
        {QStringLiteral("Interf"), QStringLiteral("Iface.log")},   {QStringLiteral("Global"), QStringLiteral("Zephlink.log")},
        {QStringLiteral("Schedu"), QStringLiteral("ZLSched.log")}, {QStringLiteral("GetAsc"), QStringLiteral("ZLGAscii.log")},
        {QStringLiteral("Genera"), QStringLiteral("ZLGMail.log")}, {QStringLiteral("SMTP I"), QStringLiteral("SMTPIn.log")},
        {QStringLiteral("SMTP O"), QStringLiteral("SMTPOut.log")}, {QStringLiteral("POP Se"), QStringLiteral("POPOut.log")},
        {QStringLiteral("POP Cl"), QStringLiteral("POPIn.log")},   {QStringLiteral("ZovEra"), QStringLiteral("ZLGWeb.log")},
        {QStringLiteral("VedEzo"), QStringLiteral("ZLGTap.log")},  {QStringLiteral("GetSer"), QStringLiteral("ZLGSerial.log")},
        {QStringLiteral("GUI Cl"), QStringLiteral("ZLGUI.log")},   {QStringLiteral("QCN Cl"), QStringLiteral("ZLGUI.log")},
        // The tree's own texts for the ASCII and serial interfaces, whose
        // logs would otherwise show empty.
        {QStringLiteral("RizEda"), QStringLiteral("ZLGAscii.log")}, {QStringLiteral("DazAzu"), QStringLiteral("ZLGSerial.log")},
    };
    // The comparison is case-sensitive and covers the first six characters, so each key in the
    // table must be exactly six long to match a longer text.
    const QString head = nodeText.left(6);
    for (const auto& [prefix, file] : prefixes)
        if (head == prefix)
            return file;
    if (head == QLatin1String("Connec")) {
        // A text of ten characters ends in a one-digit number, any other length is taken to end in
        // two: "Connector7" gives ZLConnector7.log and "Connector12" gives ZLConnector12.log.
        const QString number = nodeText.size() == 10 ? nodeText.right(1) : nodeText.right(2);
        return QStringLiteral("ZLConnector") + number + QStringLiteral(".log");
    }
    // left(6) returns a shorter text whole, so this matches only a node text that is exactly
    // "Admin".
    if (head == QLatin1String("Admin"))
        return QStringLiteral("ZLAdmin.log");
    return {};
}

QString log_form::LogPath() const
{
    // Nothing is put between the two parts, so Log_Dir has to end with its separator.
    const QString path = ctx().Log_Dir + LogFileName;
    return LogFileName.isEmpty() ? path : OwnFolder::FindNoCase(path);
}

void log_form::ShowNoLogYet()
{
    // An interface that has not run yet has no log: say so rather than show
    // an empty box the user takes for a fault. A placeholder is never copied.
    txtLog.setPlaceholderText(LogFileName.isEmpty() || QFileInfo::exists(LogPath())
                                  ? QString()
                                  : QStringLiteral("No log yet: %1 has not been written.").arg(LogPath()));
}

void log_form::LoadText()
{
    // Emptied first, so that every early return below leaves an empty box rather than the text of
    // an earlier read.
    txtLog.clear();
    ShowNoLogYet();
    if (LogFileName.isEmpty())
        return;
    // Read as the log folder's rule opens a log: a link or another account's
    // file at the log's name is not shown as the log.
    const int fd = mdlZLErrorLogging::HeldLogFolder::Open(ctx().Log_Dir).OpenRead(QFileInfo(LogPath()).fileName());
    QFile file;
    // Once the open succeeds, AutoCloseHandle makes the QFile close the descriptor. Until then it
    // belongs to this function, which is why the failure branch closes it by hand.
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    QString prefix;
    const qint64 size = file.size();
    // A log of 40 MiB is read from offset 8 MiB; the rest of the line cut there is dropped and the
    // note gives 41943040 bytes and 32 MiB. A log of exactly kMostBytes is still shown whole,
    // without a note.
    if (size > kMostBytes) {
        // A log that was never trimmed can grow without bound: its end is
        // what the operator looks for.
        file.seek(size - kMostBytes);
        file.readLine();  // start at a whole line
        prefix = QStringLiteral("(The log holds %1 bytes; its last %2 MiB are shown.)\r\n")
                     .arg(size)
                     .arg(kMostBytes / (1024 * 1024));
    }
    txtLog.setPlainText(prefix + Cp1252::decodeOutside(file.readAll()));
}

void log_form::Load()
{
    QCoreApplication::processEvents();
    // CurrentNodeText is shared and changes as other paths are parsed, so the name is copied here;
    // Refresh and Purge keep to this log whatever the tree does later.
    LogFileName = LogFileNameFor(mdlZLAdmin::CurrentNodeText);
    mdlZLAdmin::ShowWait(QStringLiteral("Loading Log"));
    LoadText();
    QCoreApplication::processEvents();
    mdlZLAdmin::HideWait();
    ResizeForm();
}

void log_form::ResizeForm()
{
    using ZlTwips::FromPixels;
    using ZlTwips::FromPixelsY;
    // Without a main window or its tree there is nothing to align with, and the present geometry
    // stays.
    auto* main = MainWindow();
    if (!main || !main->tree())
        return;
    const auto* tree = main->tree();
    const int left = FromPixels(tree->x() + tree->tree.x() + tree->tree.width()) + 200;
    const int top = FromPixelsY(tree->y() + tree->tree.y());
    // The form starts 200 twips right of the tree and ends 400 short of the main window's width,
    // but never gets narrower than 5200, even if it then reaches past that edge.
    const int width = qMax(5200, main->TwipsWidth() - left - 400);
    const int height = qMax(2000, FromPixelsY(tree->tree.height()));
    setGeometry(ZlTwips::Rect(left, top, width, height));
    txtLog.setGeometry(ZlTwips::Rect(0, 0, width, height - 800));
    // Each of the five buttons is centred in a fifth of the width. At 10000 twips a slot is 2000
    // and the margin (2000 - 1095) / 2 = 452, so the buttons start at 452, 2452, 4452 and so on,
    // inside the 800 twips kept free below the text.
    const int slot = width / 5;
    const int buttonW = 1095;
    int i = 0;
    for (QPushButton* b : {&btnRefresh, &btnOpen, &Command3, &btnFind, &Command4})
        b->setGeometry(ZlTwips::Rect(slot * i++ + (slot - buttonW) / 2, height - 800 + 200, buttonW, 375));
}

void log_form::btnRefresh_Click()
{
    mdlZLAdmin::ShowWait(QStringLiteral("Loading Log"));
    LoadText();
    QCoreApplication::processEvents();
    mdlZLAdmin::HideWait();
}

// For a node without a log the path handed over is the log folder itself.
void log_form::btnOpen_Click() { Prompt().ShellOpen(LogPath()); }

void log_form::btnFind_Click() { tree::OpenModeless(QStringLiteral("frmFind"), MainWindow(), 0); }

void log_form::Command3_Click()
{
    mdlZLAdmin::ErrorTries = 0;
    mdlZLAdmin::ErrorCycles = 0;
    setCursor(Qt::WaitCursor);
    QCoreApplication::processEvents();
    // A disabled form takes no clicks, so no second copy or purge can start from it until the copy
    // ends.
    setEnabled(false);
    mdlZLAdmin::ShowWait(QStringLiteral("Copying Log to Clipboard"));
    // Copies what the box holds, not the file: for an oversized log that is the note line and the
    // tail, and lines written since the last refresh are absent.
    Guarded("log_form command3", [&] { Prompt().SetClipboardText(txtLog.toPlainText()); });
    mdlZLAdmin::HideWait();
    setEnabled(true);
    unsetCursor();
}

void log_form::Command4_Click()
{
    mdlZLAdmin::ErrorTries = 0;
    mdlZLAdmin::ErrorCycles = 0;
    if (MsgBoxDefaultNo(QStringLiteral("Are you sure you want to delete this log?"),
                        QStringLiteral("Purge Confirmation")) != ZlAnswer::Yes)
        return;
    const QString path = LogPath();
    // Only a file of the log folder is deleted, never the folder itself.
    if (!LogFileName.isEmpty() && QFileInfo(path).isFile()) {
        // The name comes from the path LogPath found, so a log whose letter case differs from
        // LogFileName is still the one removed.
        mdlZLErrorLogging::HeldLogFolder::Open(ctx().Log_Dir).Remove(QFileInfo(path).fileName());
        QCoreApplication::processEvents();
    }
    txtLog.clear();
    // Has to follow the removal, since it checks the disk to decide whether the box says that no
    // log has been written.
    ShowNoLogYet();
}

}  // namespace zladmin
