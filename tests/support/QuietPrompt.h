// A prompt for the programs run without a person, in the benchmarks and the
// fuzz targets: every box answered with its first button (Yes, OK) and
// counted, every window closed at once, folder and save dialogs cancelled,
// the file dialog answering the file set in openFile (cancelled when empty),
// a clipboard of its own. Nothing is shown.
#pragma once

#include "shared/widgets/ZlPrompt.h"

#include <QDialog>
#include <QString>
#include <QWidget>

class QuietPrompt : public ZlPrompt {
public:
    ZlAnswer MsgBox(const QString&, ZlButtons buttons, const QString&, ZlAnswer, ZlIcon) override
    {
        ++boxes;
        return buttons == ZlButtons::YesNo || buttons == ZlButtons::YesNoCancel ? ZlAnswer::Yes : ZlAnswer::OK;
    }
    QString BrowseForFolder(const QString&, const QString&) override { return {}; }
    QString OpenFileName(const QString&, const QString&, const QString&) override { return openFile; }
    QString SaveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QAction* PopupMenu(QMenu&, const QPoint&) override { return nullptr; }
    bool ShellOpen(const QString&) override { return true; }
    void SetClipboardText(const QString& text) override { clipboard = text; }
    QString ClipboardText() override { return clipboard; }
    int RunModal(QDialog& dialog) override
    {
        dialog.close();
        return QDialog::Rejected;
    }
    void ShowModeless(QWidget& window) override { window.close(); }

    QString openFile;
    QString clipboard;
    int boxes = 0;
};
