// The folder picker "Browse For Folder" of the exchange commands: a list of
// the mounted volumes, the current folder with its ancestors and subfolders,
// a path box that completes folder names, buttons for the user's and the
// program's folders, drops of files and folders, and a new folder of one
// plain name. BrowseForFolder returns the path box's text on Select, "" on
// Cancel or the close box. A failed folder creation shows the system's text.
#pragma once

#include "shared/widgets/ZlForm.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

namespace zladmin {

class frmBrowseFolders : public ZlDialog {
    Q_OBJECT
public:
    frmBrowseFolders();
    void Load() override;

    // Shows the dialog through the prompt interface and returns the chosen
    // folder; the start folder fills the path box (the desktop when empty).
    static QString BrowseForFolder(const QString& title, const QString& startFolder);

    // The parent of a path: "/a/b" gives "/a", "/a" gives "/", "/" gives "".
    static QString GetParentFolder(const QString& path);
    static bool FolderExists(const QString& path);
    static bool FileExists(const QString& path);

    QLabel lblDrive;
    QComboBox Drive1;
    QFrame Frame3;
    QToolButton btnUp;
    QToolButton btnNewFolder;
    QPushButton btnDesktop;
    QPushButton btnDownloads;
    QPushButton btnDocuments;
    QPushButton btnProgram;
    QPushButton btnDatabase;
    QPushButton btnLogs;
    QListWidget Dir1;
    QLabel lblPath;
    QLineEdit Text1;
    QPushButton btnSelect;
    QPushButton btnCancel;

    QString Result;

public slots:
    void Text1_Change();
    void Drive1_Change();
    void Dir1_Click();
    void btnUp_Click();
    void btnNewFolder_Click();
    void btnSelect_Click();
    void btnCancel_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The folder list shows folder: its ancestors, itself, its subfolders.
    void showFolder(const QString& folder);
    void takeDrop(const QString& path);
    void fillDrives();

    QString current_;
};

}  // namespace zladmin
