// The login watcher's window search: every window of this home whose caption
// is exactly a database login prompt's title gets WM_CLOSE, posted without
// waiting. A window that vanished meanwhile only makes the post fail.
#pragma once

#include <QString>

namespace mdlSearch {

// The titles closed, compared exactly.
bool IsLoginTitle(const QString& title);
// Walks every window with CloseLoginWindow.
void SearchLoginWindows();
// The enumeration's callback: posts WM_CLOSE to a login prompt; always 1,
// so that the walk covers every window.
qint32 CloseLoginWindow(const QString& hWnd);
// A window's title ("" for none); a window here is known by its caption.
QString GetWindowTitle(const QString& hWnd);

}  // namespace mdlSearch
