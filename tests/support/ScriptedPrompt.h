// The prompt of the GUI tests: answers message boxes by title from a queue,
// records title, text and buttons of every box, drives a waited-for window
// through a handler keyed by its objectName, and answers folder, file and
// menu choices from queues. A prompt the script did not expect fails the test
// at once and answers No or Cancel; no call ever blocks in a modal loop.
// Each box records the button it offered as default and its icon.
// Installed for the life of the object.
#pragma once

#include "shared/widgets/ZlPrompt.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QStringList>

#include <functional>

class ScriptedPrompt : public ZlPrompt {
public:
    struct Box {
        QString title;
        QString text;
        ZlButtons buttons;
        ZlAnswer answer;
        ZlAnswer defaultButton;  // the button Enter or Space would press
        ZlIcon icon = ZlIcon::None;
    };

    ScriptedPrompt();
    ~ScriptedPrompt() override;

    // The next box with this title gets answer (boxes of one title answer in
    // the order queued).
    ScriptedPrompt& answer(const QString& title, ZlAnswer answer);
    // A waited-for window: handler gets it shown and drives it (accept,
    // reject, clicks, close); a dialog still open after it counts as closed
    // by its close box. For modeless windows the handler may leave it open.
    ScriptedPrompt& onWindow(const QString& objectName, std::function<void(QWidget&)> handler);
    ScriptedPrompt& folder(const QString& chosen);
    ScriptedPrompt& file(const QString& chosen);
    // The next popup menu picks the action of this objectName ("" none).
    ScriptedPrompt& menuPick(const QString& actionName);

    QList<Box> boxes;          // every box shown, in order
    QStringList windows;       // objectNames of the windows run
    QStringList opened;        // files given to ShellOpen
    // Every popup menu shown: "menu:item,item" with the items visible then.
    QStringList popups;
    QString clipboard;
    bool shellOpenWorks = true;

    // The titles of the boxes shown.
    QStringList titles() const;
    // True when every queued answer, window, folder, file and menu pick was used.
    bool drained() const;

    ZlAnswer MsgBox(const QString& text, ZlButtons buttons, const QString& title, ZlAnswer defaultButton,
                    ZlIcon icon) override;
    QString BrowseForFolder(const QString& title, const QString& startFolder) override;
    QString OpenFileName(const QString& title, const QString& startFolder, const QString& filter) override;
    QString SaveFileName(const QString& title, const QString& startFile, const QString& filter) override;
    QAction* PopupMenu(QMenu& menu, const QPoint& globalPos) override;
    bool ShellOpen(const QString& file) override;
    void SetClipboardText(const QString& text) override { clipboard = text; }
    QString ClipboardText() override { return clipboard; }
    int RunModal(QDialog& dialog) override;
    void ShowModeless(QWidget& window) override;

private:
    bool runHandler(QWidget& window);
    QHash<QString, QList<ZlAnswer>> answers_;
    QHash<QString, QList<std::function<void(QWidget&)>>> handlers_;
    QStringList folders_;
    QStringList files_;
    QStringList menuPicks_;
};
