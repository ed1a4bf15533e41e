#include "shared/widgets/mdlZLAdminShared.h"

#include "shared/files/HomeFolders.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QFileInfo>
#include <QProcess>
#include <QWidget>

#include <cstdio>

namespace mdlZLAdmin {

bool HasRight(qint32 mask) { return (LoginRights & mask) > 0; }

bool InitCommonControls() { return true; }

qint32 FormBorderWidth(const QWidget* form)
{
    return ZlTwips::FromPixels(form->frameGeometry().width() - form->width());
}

qint32 FormBorderHeight(const QWidget* form)
{
    return ZlTwips::FromPixelsY(form->frameGeometry().height() - form->height());
}

QString GetSystemFolder() { return QStringLiteral("/usr/bin"); }

bool RunProgram(const QString& file, int show, const QStringList& parameters, bool elevate)
{
    (void)show;
    (void)elevate;
    if (file.isEmpty())
        return false;
    // A program another account could have put or changed is not run with
    // this user's rights.
    if (const QString refused = HomeFolders::ProgramRefusal(file); !refused.isEmpty()) {
        std::fprintf(stderr, "%s\n", refused.toLocal8Bit().constData());
        std::fflush(stderr);
        return false;
    }
    return QProcess::startDetached(file, parameters, FolderOfPath(file));
}

QString FolderOfPath(const QString& path)
{
    const int cut = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? QString() : path.left(cut);
}

QString ShellBrowseForFolder(const QString& startFolder, const QString& title)
{
    return Prompt().BrowseForFolder(title, startFolder);
}

qint32 BrowseCallback(void*, qint32, qint64, qint64) { return 0; }

}  // namespace mdlZLAdmin
