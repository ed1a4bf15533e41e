/*
 * Answers small questions about rights, form borders and paths, and starts programs or asks for a
 * folder on the caller's behalf. The rights test reads the shared LoginRights; the other helpers
 * keep no state here. RunProgram takes its working folder from FolderOfPath and reduces the result
 * of ProgramStart to a bool.
 */
#include "shared/widgets/mdlZLAdminShared.h"

#include "shared/process/ProgramStart.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QFileInfo>
#include <QWidget>

#include <cstdio>

namespace mdlZLAdmin {

// One shared bit is enough: rights 5 and mask 6 share 4, so true; mask 0 is false for everyone.
bool HasRight(qint32 mask) { return (LoginRights & mask) > 0; }

bool InitCommonControls() { return true; }

qint32 FormBorderWidth(const QWidget* form)
{
    // Left and right borders together: a frame 808 pixels wide around a client of 800 gives 8
    // pixels, then twips.
    return ZlTwips::FromPixels(form->frameGeometry().width() - form->width());
}

qint32 FormBorderHeight(const QWidget* form)
{
    return ZlTwips::FromPixelsY(form->frameGeometry().height() - form->height());
}

QString GetSystemFolder() { return QStringLiteral("/usr/bin"); }

bool RunProgram(const QString& file, int show, const QStringList& parameters, bool elevate, QString* refusal)
{
    (void)show;
    (void)elevate;
    if (file.isEmpty())
        return false;
    // A program another account could have put or changed is not run with
    // this user's rights.
    const ProgramStart::Result started = ProgramStart::StartOrLoad({.file = file,
                                                                    .way = ProgramStart::Way::Detached,
                                                                    .args = parameters,
                                                                    .workingFolder = FolderOfPath(file),
                                                                    .hidden = false});
    // Only a refused start writes refusal; after an empty file name or a start without a pid the
    // caller's string is unchanged.
    if (started.Refused()) {
        std::fprintf(stderr, "%s\n", started.refusal.toLocal8Bit().constData());
        std::fflush(stderr);
        if (refusal)
            *refusal = started.refusal;
        return false;
    }
    return started.pid > 0;
}

QString FolderOfPath(const QString& path)
{
    // "\" is a character of a name here: a program in a folder named with
    // one starts in that folder.
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    return cut < 0 ? QString() : path.left(cut);
}

QString ShellBrowseForFolder(const QString& startFolder, const QString& title)
{
    return Prompt().BrowseForFolder(title, startFolder);
}

qint32 BrowseCallback(void*, qint32, qint64, qint64) { return 0; }

}  // namespace mdlZLAdmin
