/*
 * Hands each enumerated window to CloseLoginWindow, which posts a close when its caption equals
 * one of two fixed titles.
 */
#include "utilities/zldbmonitor/mdlSearch.h"

#include "shared/forms/WindowMessages.h"

#include <QCoreApplication>

namespace mdlSearch {

namespace {

void doEvents()
{
    // Without an application object the pumping is skipped and the search still works.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

}  // namespace

bool IsLoginTitle(const QString& title)
{
    return title == QLatin1String("Microsoft SQL Server Login") || title == QLatin1String("SQL Server Login");
}

void SearchLoginWindows() { WindowMessages::EnumWindows(&CloseLoginWindow); }

qint32 CloseLoginWindow(const QString& hWnd)
{
    const QString title = GetWindowTitle(hWnd);
    if (title.isEmpty() || !IsLoginTitle(title))
        return 1;
    doEvents();
    doEvents();
    doEvents();
    WindowMessages::PostMessage(hWnd, WindowMessages::WM_CLOSE, 0);
    return 1;
}

// The handle is itself the caption, so a vanished window still yields its title.
QString GetWindowTitle(const QString& hWnd) { return hWnd; }

}  // namespace mdlSearch
