#include "admin/tools/frmBrowseFolders.h"

#include "admin/shell/mdlZLAdmin.h"
#include "shared/files/FolderMaker.h"
#include "shared/files/PickedFile.h"
#include "shared/process/ProcessContext.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMimeData>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QStyle>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace zladmin {

namespace {

QString desktopFolder() { return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation); }

QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

}  // namespace

frmBrowseFolders::frmBrowseFolders() : ZlDialog(QStringLiteral("frmBrowseFolders"))
{
    setWindowTitle(QStringLiteral("Browse For Folder"));
    setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    const struct {
        QWidget* w;
        const char* name;
    } names[] = {{&lblDrive, "lblDrive"},       {&Drive1, "Drive1"},         {&Frame3, "Frame3"},
                 {&btnUp, "btnUp"},             {&btnNewFolder, "btnNewFolder"}, {&btnDesktop, "btnDesktop"},
                 {&btnDownloads, "btnDownloads"}, {&btnDocuments, "btnDocuments"}, {&btnProgram, "btnProgram"},
                 {&btnDatabase, "btnDatabase"}, {&btnLogs, "btnLogs"},       {&Dir1, "Dir1"},
                 {&lblPath, "lblPath"},         {&Text1, "Text1"},           {&btnSelect, "btnSelect"},
                 {&btnCancel, "btnCancel"}};
    for (const auto& n : names)
        n.w->setObjectName(QLatin1String(n.name));
    lblDrive.setText(QStringLiteral("Drive"));
    lblPath.setText(QStringLiteral("Path"));
    btnUp.setToolTip(QStringLiteral("Up Directory"));
    btnUp.setIcon(QIcon::fromTheme(QStringLiteral("go-up"), style()->standardIcon(QStyle::SP_FileDialogToParent)));
    btnNewFolder.setToolTip(QStringLiteral("New Folder"));
    btnNewFolder.setIcon(
        QIcon::fromTheme(QStringLiteral("folder-new"), style()->standardIcon(QStyle::SP_FileDialogNewFolder)));
    btnDesktop.setText(QStringLiteral("Desktop"));
    btnDownloads.setText(QStringLiteral("Downloads"));
    btnDocuments.setText(QStringLiteral("Documents"));
    btnProgram.setText(QStringLiteral("Program"));
    btnDatabase.setText(QStringLiteral("Database"));
    btnLogs.setText(QStringLiteral("Logs"));
    btnSelect.setText(QStringLiteral("Select"));
    btnCancel.setText(QStringLiteral("Cancel"));

    auto* frameLayout = new QHBoxLayout(&Frame3);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->addWidget(&btnUp);
    frameLayout->addWidget(&btnNewFolder);
    auto* grid = new QGridLayout(this);
    grid->addWidget(&lblDrive, 0, 0);
    grid->addWidget(&Drive1, 0, 1, 1, 2);
    grid->addWidget(&Frame3, 0, 3);
    grid->addWidget(&btnDesktop, 1, 1);
    grid->addWidget(&btnDownloads, 1, 2);
    grid->addWidget(&btnDocuments, 1, 3);
    grid->addWidget(&btnProgram, 2, 1);
    grid->addWidget(&btnDatabase, 2, 2);
    grid->addWidget(&btnLogs, 2, 3);
    grid->addWidget(&Dir1, 3, 0, 1, 4);
    grid->addWidget(&lblPath, 4, 0);
    grid->addWidget(&Text1, 4, 1, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(&btnSelect);
    buttons->addWidget(&btnCancel);
    grid->addLayout(buttons, 5, 0, 1, 4);
    grid->setRowStretch(3, 1);
    setMinimumSize(ZlTwips::Size(4850, 3800));
    resize(ZlTwips::Size(5820, 4845));

    Dir1.setAcceptDrops(true);
    Dir1.viewport()->setAcceptDrops(true);
    Text1.setAcceptDrops(true);
    Dir1.installEventFilter(this);
    Dir1.viewport()->installEventFilter(this);
    Text1.installEventFilter(this);

    connect(&Text1, &QLineEdit::textChanged, this, &frmBrowseFolders::Text1_Change);
    connect(&Drive1, &QComboBox::activated, this, &frmBrowseFolders::Drive1_Change);
    connect(&Dir1, &QListWidget::itemClicked, this, &frmBrowseFolders::Dir1_Click);
    connect(&btnUp, &QToolButton::clicked, this, &frmBrowseFolders::btnUp_Click);
    connect(&btnNewFolder, &QToolButton::clicked, this, &frmBrowseFolders::btnNewFolder_Click);
    connect(&btnSelect, &QPushButton::clicked, this, &frmBrowseFolders::btnSelect_Click);
    connect(&btnCancel, &QPushButton::clicked, this, &frmBrowseFolders::btnCancel_Click);
    const auto put = [this](QPushButton& b, std::function<QString()> folder) {
        connect(&b, &QPushButton::clicked, this, [this, folder] {
            const QString f = folder();
            if (!f.isEmpty())
                Text1.setText(f);
        });
    };
    put(btnDesktop, [] { return desktopFolder(); });
    put(btnDocuments, [] { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); });
    put(btnDownloads, [] { return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation); });
    put(btnProgram, [] { return ctx().Prog_Dir; });
    put(btnDatabase, [] { return ctx().DB_Dir; });
    put(btnLogs, [] { return ctx().Log_Dir; });
    setDefaultButton(&btnSelect);
    setCancelButton(&btnCancel);
}

void frmBrowseFolders::Load()
{
    setWindowIcon(QApplication::windowIcon());
    fillDrives();
    auto* model = new QFileSystemModel(this);
    model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    model->setRootPath(QStringLiteral("/"));
    auto* completer = new QCompleter(model, this);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    Text1.setCompleter(completer);
    if (Text1.text().isEmpty())
        Text1.setText(desktopFolder());
    Result.clear();
}

QString frmBrowseFolders::BrowseForFolder(const QString& title, const QString& startFolder)
{
    frmBrowseFolders dialog;
    dialog.Load();
    dialog.setWindowTitle(title);
    dialog.Text1.setText(startFolder.isEmpty() ? desktopFolder() : startFolder);
    Prompt().RunModal(dialog);
    return dialog.Result;
}

QString frmBrowseFolders::GetParentFolder(const QString& path)
{
    QString p = path;
    while (p.contains(QStringLiteral("//")))
        p.replace(QStringLiteral("//"), QStringLiteral("/"));
    p = withoutTrailingSlash(p);
    if (p.isEmpty() || p == QLatin1String("/"))
        return QString();
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    return slash == 0 ? QStringLiteral("/") : p.left(slash);
}

bool frmBrowseFolders::FolderExists(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

bool frmBrowseFolders::FileExists(const QString& path)
{
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return false;
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

void frmBrowseFolders::fillDrives()
{
    Drive1.clear();
    QStringList roots{QStringLiteral("/")};
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady() && !roots.contains(volume.rootPath()))
            roots << volume.rootPath();
    std::sort(roots.begin() + 1, roots.end());
    Drive1.addItems(roots);
}

void frmBrowseFolders::showFolder(const QString& folder)
{
    current_ = withoutTrailingSlash(QDir::cleanPath(folder));
    Dir1.clear();
    QStringList ancestors;
    for (QString p = current_; !p.isEmpty(); p = GetParentFolder(p))
        ancestors.prepend(p);
    int depth = 0;
    for (const QString& a : ancestors) {
        const QString name = a == QLatin1String("/") ? a : QFileInfo(a).fileName();
        auto* item = new QListWidgetItem(QString(depth * 2, QLatin1Char(' ')) + name, &Dir1);
        item->setData(Qt::UserRole, a);
        item->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
        ++depth;
    }
    Dir1.setCurrentRow(Dir1.count() - 1);
    const QStringList subs =
        PickedFile::EntryNames(current_, {}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& s : subs) {
        auto* item = new QListWidgetItem(QString(depth * 2, QLatin1Char(' ')) + s, &Dir1);
        item->setData(Qt::UserRole, current_ == QLatin1String("/") ? QLatin1Char('/') + s : current_ + QLatin1Char('/') + s);
        item->setIcon(style()->standardIcon(QStyle::SP_DirIcon));
    }
}

void frmBrowseFolders::Text1_Change()
{
    const QString t = Text1.text();
    // A network path still being typed.
    if (t.size() > 2 && t.startsWith(QLatin1String("//")) && !t.endsWith(QLatin1Char('/')))
        return;
    if (FolderExists(t) && withoutTrailingSlash(QDir::cleanPath(t)) != current_)
        showFolder(t);
}

void frmBrowseFolders::Drive1_Change()
{
    // The list moves; the path box keeps what Select would return.
    showFolder(Drive1.currentText());
}

void frmBrowseFolders::Dir1_Click()
{
    if (QListWidgetItem* item = Dir1.currentItem())
        Text1.setText(item->data(Qt::UserRole).toString());
}

void frmBrowseFolders::btnUp_Click()
{
    const QString parent = GetParentFolder(Text1.text());
    if (!parent.isEmpty())
        Text1.setText(parent);
}

void frmBrowseFolders::btnNewFolder_Click()
{
    QInputDialog box(this);
    box.setObjectName(QStringLiteral("InputBox"));
    box.setWindowTitle(mdlZLAdmin::AppTitle);
    box.setLabelText(QStringLiteral("Create new folder in: \n\n") + current_);
    if (Prompt().RunModal(box) != QDialog::Accepted)
        return;
    const QString name = box.textValue();
    if (name.isEmpty())
        return;
    // One plain name, made in the listed folder and nowhere else.
    int err = 0;
    const QString target = (current_ == QLatin1String("/") ? QString() : current_) + QLatin1Char('/') + name;
    if (name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String(".."))
        err = EINVAL;
    else
        err = PickedFile::MakeFolder(target);
    if (err != 0) {
        MsgBox(QString::fromLocal8Bit(strerror(err)), ZlButtons::OK, mdlZLAdmin::AppTitle);
        return;
    }
    Text1.setText(target);
}

void frmBrowseFolders::btnSelect_Click()
{
    Result = Text1.text();
    hide();
    done(QDialog::Accepted);
}

void frmBrowseFolders::btnCancel_Click()
{
    Result.clear();
    Unload();
}

void frmBrowseFolders::takeDrop(const QString& path)
{
    if (FileExists(path))
        Text1.setText(GetParentFolder(path));
    if (FolderExists(path))
        Text1.setText(path);
}

bool frmBrowseFolders::eventFilter(QObject* watched, QEvent* event)
{
    const bool target = watched == &Text1 || watched == &Dir1 || watched == Dir1.viewport();
    if (target && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)) {
        auto* drag = static_cast<QDropEvent*>(event);
        if (drag->mimeData()->hasUrls()) {
            drag->acceptProposedAction();
            return true;
        }
    }
    if (target && event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        const QList<QUrl> urls = drop->mimeData()->urls();
        if (!urls.isEmpty() && urls.first().isLocalFile())
            takeDrop(withoutTrailingSlash(urls.first().toLocalFile()));
        drop->acceptProposedAction();
        return true;
    }
    if (watched == &Dir1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
            Dir1_Click();
            if (key != Qt::Key_Space)
                btnSelect_Click();
            return true;
        }
    }
    return ZlDialog::eventFilter(watched, event);
}

}  // namespace zladmin
