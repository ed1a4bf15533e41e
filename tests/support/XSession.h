// A real X display with a window manager, for the tests that read the frame a window manager
// draws: Xvfb on a display number it picks itself (it tells it on its output once it serves) and
// openbox on it (whose start-up command tells when it manages windows). The test program runs
// its own child tests again on that display through the xcb platform (RunChild), as its
// windows must be made under a display from the start. Start() fails with its reason; the
// display and the window manager end with the object.
#pragma once

#include <QMargins>
#include <QRect>
#include <QProcess>
#include <QString>

class QWidget;

class XSession {
public:
    XSession() = default;
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;
    ~XSession();

    // Whether an Xvfb binary is there at all.
    static bool Available();
    // The display and its window manager; false with the reason.
    bool Start(QString& why);
    QString display() const { return display_; }

    // Runs the tests of this program that filter names (disabled ones too),
    // with the xcb platform on this display; their exit code (-1 when they
    // did not end in time) and their output.
    int RunChild(const QString& filter, QString& output, int ms = 180000);

    // True inside such a child run.
    static bool InChild();
    // Starts a session and runs the child tests of filter in it: a failure of
    // the calling test unless all `count` of them pass. Their screenshot
    // lines ("screenshot <path>") are passed on.
    static void ExpectChildrenPass(const QString& filter, int count);

private:
    QProcess xvfb_;
    QProcess wm_;
    QString display_;
};

// Waits, running events, until a window manager has framed the shown
// window; false at the deadline (generous, for a loaded machine: the wait
// ends once the frame is there).
bool WaitForFrame(QWidget& window, int ms = 30000);
// The frame the window manager drew around the window's client area, as
// Qt knows it.
QMargins FrameOf(const QWidget& window);
// The shown window's frame on the screen as the X server holds it now: the
// client area's place grown by the window manager's frame extents; a null
// rectangle while no window manager has framed it. Qt keeps the extents it
// first read, and a window manager that frames a window after Qt looked
// (on a busy machine) leaves Qt's frameGeometry() without its frame.
QRect ServerFrame(const QWidget& window);
// The whole screen as a person sees it, title bars included, once the shown
// window is painted, saved to <build>/screenshots/<program>/<name>.png; the
// file's path, or "" when nothing could be saved.
QString SaveScreen(QWidget& shown, const QString& program, const QString& name);
