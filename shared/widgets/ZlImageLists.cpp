/*
 * Gives icons by index from two fixed tables. TreeImage and MonitorImage hand their table and
 * their own cache to FromTable, which on the first request for an index calls Lookup; that
 * prepares the icon theme once, then asks the theme and at last the style. The caches have no lock
 * and the style needs a QApplication, so calls belong on the GUI thread after it is made.
 */
#include "shared/widgets/ZlImageLists.h"

#include <QApplication>
#include <QHash>
#include <QStandardPaths>

namespace ZlImageLists {

namespace {

// Without a desktop (offscreen, a bare X server) Qt has no theme, or only
// hicolor, which holds next to no names, and may not even look in the
// system's icon folders: Adwaita, which the install script brings, serves
// instead. A desktop's own theme is left as it is.
void UseInstalledTheme()
{
    // The initialiser of a local static runs on the first call only, so a theme the program sets
    // later is not overwritten.
    static const bool done = [] {
        QStringList paths = QIcon::themeSearchPaths();
        const QStringList system =
            QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                      QStandardPaths::LocateDirectory);
        // System folders go behind the paths Qt already has, which keep their precedence; a folder
        // already listed is not added twice.
        for (const QString& folder : system)
            if (!paths.contains(folder))
                paths << folder;
        QIcon::setThemeSearchPaths(paths);
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
            QIcon::setThemeName(QStringLiteral("Adwaita"));
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        return true;
    }();
    (void)done;
}

// Index 22 is found in the tree table once, then answered from the cache. Index 32 walks the whole
// table, gives a null icon and stores nothing. A cached icon is not looked up again.
QIcon FromTable(const QList<Picture>& table, int index, QHash<int, QIcon>& cache)
{
    auto it = cache.find(index);
    if (it != cache.end())
        return *it;
    for (const Picture& picture : table)
        if (picture.index == index)
            return *cache.insert(index, Lookup(picture));
    return {};
}

}  // namespace

QIcon Lookup(const Picture& picture)
{
    // Must come before the first theme query, or names would be sought without the added folders.
    UseInstalledTheme();
    const QString name = QString::fromLatin1(picture.iconName);
    if (QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    return QApplication::style()->standardIcon(picture.fallback);
}

// The order of the entries carries no meaning, since FromTable compares the index field and takes
// the first match.
const QList<Picture>& TreeTable()
{
    // By the nodes that use each index: the product, its dialers, the
    // scheduler, and so on down to the templates.
    static const QList<Picture> table = {
        {1, "network-workgroup", QStyle::SP_ComputerIcon},
        {2, "modem", QStyle::SP_DriveNetIcon},
        {3, "x-office-calendar", QStyle::SP_FileDialogContentsView},
        {4, "applications-internet", QStyle::SP_DriveNetIcon},
        {5, "applications-utilities", QStyle::SP_FileDialogListView},
        {6, "folder-documents", QStyle::SP_DirOpenIcon},
        {7, "mail-unread", QStyle::SP_FileIcon},
        {8, "drive-harddisk", QStyle::SP_DriveHDIcon},
        {9, "help-browser", QStyle::SP_DialogHelpButton},
        {10, "text-x-generic", QStyle::SP_FileDialogDetailedView},
        {11, "network-transmit-receive", QStyle::SP_DriveNetIcon},
        {12, "network-wired", QStyle::SP_DriveNetIcon},
        {13, "network-transmit", QStyle::SP_ArrowRight},
        {14, "dialog-information", QStyle::SP_MessageBoxInformation},
        {15, "preferences-system", QStyle::SP_FileDialogInfoView},
        {16, "x-office-document", QStyle::SP_FileIcon},
        {17, "emblem-generic", QStyle::SP_FileIcon},
        {18, "avatar-default", QStyle::SP_DirHomeIcon},
        {19, "system-users", QStyle::SP_DirHomeIcon},
        {20, "security-high", QStyle::SP_MessageBoxWarning},
        {21, "text-html", QStyle::SP_DriveNetIcon},
        {22, "folder", QStyle::SP_DirIcon},
        {23, "emblem-web", QStyle::SP_FileLinkIcon},
        {24, "application-x-executable", QStyle::SP_DesktopIcon},
        {25, "x-office-address-book", QStyle::SP_FileDialogContentsView},
        {26, "utilities-terminal", QStyle::SP_ComputerIcon},
        {27, "preferences-desktop-font", QStyle::SP_FileDialogDetailedView},
        {28, "emblem-default", QStyle::SP_DialogApplyButton},
        {29, "emblem-synchronizing", QStyle::SP_BrowserReload},
        {30, "x-office-presentation", QStyle::SP_DesktopIcon},
        {31, "text-x-generic-template", QStyle::SP_FileIcon},
    };
    return table;
}

QIcon TreeImage(int index)
{
    static QHash<int, QIcon> cache;
    return FromTable(TreeTable(), index, cache);
}

const QList<Picture>& MonitorTable()
{
    static const QList<Picture> table = {
        {1, "network-server", QStyle::SP_ComputerIcon},
    };
    return table;
}

QIcon MonitorImage(int index)
{
    // Kept apart from the tree's cache because both tables have an index 1, with different
    // pictures.
    static QHash<int, QIcon> cache;
    return FromTable(MonitorTable(), index, cache);
}

}  // namespace ZlImageLists
