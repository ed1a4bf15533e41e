/*
 * Shows a frameless splash window that plays an opening animation and then offers four installers
 * and an exit line. The constructor builds the labels, keeps the captions hidden and places the
 * window; a show or activation queues FormActivate, which lays out the starting picture and starts
 * Timer1, and Timer1Timer plays the whole animation in one call. Mouse events of the labels pass
 * through eventFilter, which lights a row, starts its installer or closes the window. Installers,
 * InstallLabels, imgPager and RowLit share the row index 0 to 3, so their orders must agree.
 */
#include "utilities/zlsetuplauncher/frmZLSetup.h"

#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/mdlZLAdminShared.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QThread>

namespace {

const QColor kNavy(0, 0, 128);
const QColor kGray(128, 128, 128);

void colour(QLabel* l, const QColor& c)
{
    QPalette p = l->palette();
    // Without a colour group this sets the active, inactive and disabled colours alike, so the
    // text keeps its colour when the window loses focus or is disabled.
    p.setColor(QPalette::WindowText, c);
    l->setPalette(p);
}

QLabel* label(QWidget* parent, const char* name, const QString& text, QRect where, int pixelSize = 11)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(where);
    QFont f(QStringLiteral("MS Sans Serif"));
    // A size in pixels, not points, keeps the text within its fixed rectangle whatever the
    // screen's resolution setting.
    f.setPixelSize(pixelSize);
    f.setBold(true);
    l->setFont(f);
    colour(l, kGray);
    // Hidden explicitly, so that showing the window does not show it too; Timer1Timer reveals each
    // caption when its turn comes.
    l->hide();
    return l;
}

// Our own pictures: the banner, the version badge and the pager in two states.
QPixmap banner()
{
    QPixmap p(377, 97);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setPen(kNavy);
    QFont f(QStringLiteral("Sans Serif"));
    f.setPixelSize(44);
    f.setBold(true);
    g.setFont(f);
    // The text starts at x = 110, clear of the navy column that Timer1Timer paints over the
    // leftmost 100 pixels.
    g.drawText(p.rect().adjusted(110, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Zephlink"));
    return p;
}

QPixmap pager(bool bright)
{
    QPixmap p(33, 32);
    p.fill(Qt::white);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setBrush(bright ? QColor(255, 200, 0) : kGray);
    g.setPen(Qt::black);
    g.drawRoundedRect(QRectF(3, 4, 27, 24), 4, 4);
    g.setBrush(bright ? QColor(180, 255, 180) : QColor(200, 220, 200));
    g.drawRect(QRectF(7, 8, 19, 9));
    return p;
}

QPixmap badge()
{
    QPixmap p(65, 33);
    p.fill(Qt::white);
    QPainter g(&p);
    g.setPen(kNavy);
    // ZL_VERSION_TEXT has to be a string literal, since it is joined to the "v" at compile time.
    g.drawText(p.rect(), Qt::AlignCenter, QStringLiteral("v" ZL_VERSION_TEXT));
    return p;
}

// Waits until ms have passed since clock started, events left pending.
void waitTick(const QElapsedTimer& clock, qint64 ms)
{
    // Spins on the GUI thread; when the frame's own work already took ms or longer it returns at
    // once, so a slow screen adds no further delay.
    while (clock.elapsed() < ms) {
    }
}

}  // namespace

const std::array<const char*, 4>& frmZLSetup::Installers()
{
    static const std::array<const char*, 4> n = {"zlssetup", "zlcsetup", "zlasetup", "zlmsetup"};
    return n;
}

// The captions in row order: row 2, for example, is lblAdminInstall, whose pager sits at top 238
// and whose installer is zlasetup.
std::array<QLabel*, 4> frmZLSetup::InstallLabels() const
{
    return {lblServerInstall, lblQCNInstall, lblAdminInstall, lblMonitorInstall};
}

frmZLSetup::frmZLSetup(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmZLSetup"));
    setWindowTitle(QStringLiteral("Zephlink Setup"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(467, 362);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setAutoFillBackground(true);
    setMouseTracking(true);
    pagerNormal_ = pager(false);
    pagerBright_ = pager(true);

    imgBlueLine = new QLabel(this);
    imgBlueLine->setObjectName(QStringLiteral("imgBlueLine"));
    imgBlueLine->setGeometry(8, 200, 41, 33);
    imgZephlink = new QLabel(this);
    imgZephlink->setObjectName(QStringLiteral("imgZephlink"));
    imgZephlink->setGeometry(0, 0, 377, 97);
    imgZephlink->setPixmap(banner());
    imgZephlink->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    imgVersion = new QLabel(this);
    imgVersion->setObjectName(QStringLiteral("imgVersion"));
    imgVersion->setGeometry(384, 48, 65, 33);
    imgVersion->setPixmap(badge());
    imgVersion->hide();
    imgPagerNormal = new QLabel(this);
    imgPagerNormal->setGeometry(384, 0, 33, 33);
    imgPagerNormal->setPixmap(pagerNormal_);
    imgPagerNormal->hide();
    imgPagerBright = new QLabel(this);
    imgPagerBright->setGeometry(416, 16, 33, 33);
    imgPagerBright->setPixmap(pagerBright_);
    imgPagerBright->hide();
    const int tops[4] = {120, 168, 238, 286};
    for (int i = 0; i < 4; ++i) {
        imgPager[size_t(i)] = new QLabel(this);
        imgPager[size_t(i)]->setObjectName(QStringLiteral("imgPager%1").arg(i + 1));
        imgPager[size_t(i)]->setGeometry(128, tops[i], 33, 32);
    }
    lblServerInstall = label(this, "lblServerInstall", QStringLiteral("Install Zephlink Server"), {160, 121, 185, 32});
    lblQCNInstall = label(this, "lblQCNInstall", QStringLiteral("Install Zephlink GUI Client"), {160, 168, 185, 33});
    lblAdminInstall = label(this, "lblAdminInstall", QStringLiteral("Install Additional ZL Admin"), {160, 238, 185, 33});
    lblMonitorInstall =
        label(this, "lblMonitorInstall", QStringLiteral("Install Additional ZL Monitor"), {160, 286, 185, 33});
    for (QLabel* l : InstallLabels())
        l->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    lblWorkstations = label(this, "lblWorkstations",
                            QStringLiteral("Installers for additional administrative workstations"), {123, 218, 326, 14});
    lblExit = label(this, "lblExit", QStringLiteral("Exit"), {421, 336, 36, 24}, 19);
    // Has to follow the creation of the last label, as one made later would get no filter. Without
    // mouse tracking, moves arrive only while a button is held, and hovering would light nothing.
    for (QWidget* w : findChildren<QLabel*>()) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
    Timer1.setInterval(500);
    Timer1.setSingleShot(true);
    connect(&Timer1, &QTimer::timeout, this, &frmZLSetup::Timer1Timer);
    FormCreate();
}

void frmZLSetup::FormCreate()
{
    Activated = false;
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect r = s->geometry();
        // Centred across, and a tenth nearer the top than centred down: on a 1920 by 1080 screen x
        // is 960 - 233 = 727 and y is (540 - 181) * 0.9, cut to 323.
        move(r.width() / 2 - width() / 2, int((r.height() / 2 - height() / 2) * 0.9));
    }
    const QString path = QCoreApplication::applicationFilePath();
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // Keeps the trailing slash, so RowClick can append a bare file name; with no slash in the path
    // the folder stays empty and the working directory is left alone.
    LauncherFolder = slash < 0 ? QString() : path.left(slash + 1);
    if (!LauncherFolder.isEmpty())
        QDir::setCurrent(LauncherFolder);
}

void frmZLSetup::FormActivate()
{
    if (Activated)
        return;
    // Set before the processEvents calls below, which may run a second queued FormActivate in the
    // middle of this one.
    Activated = true;
    const int w = width(), h = height();
    // The banner waits just below the window's bottom edge, and the pagers further down just past
    // its right edge, until the timer moves them in.
    imgZephlink->move(imgZephlink->x(), h + 1);
    imgBlueLine->setGeometry(0, 0, w, h);
    bar_ = QPixmap(w, h);
    bar_.fill(Qt::white);
    {
        QPainter g(&bar_);
        g.setPen(QPen(Qt::black, 1));
        g.drawPolyline(QPolygon({{0, 0}, {w - 1, 0}, {w - 1, h - 1}, {0, h - 1}, {0, 0}}));
    }
    imgBlueLine->setPixmap(bar_);
    QCoreApplication::processEvents();
    for (QLabel* p : imgPager) {
        p->move(w + 1, p->y());
        p->setPixmap(pagerNormal_);
    }
    QCoreApplication::processEvents();
    Timer1.start();
}

void frmZLSetup::Timer1Timer()
{
    Timer1.stop();
    QCoreApplication::processEvents();
    // Together with the timer's interval this holds the empty frame for about a second.
    QThread::msleep(500);
    QCoreApplication::processEvents();
    const int w = width(), h = height();
    // Grows the navy column downwards by 8 pixels a frame. The bound is h + 8 because the height
    // 362 is no multiple of 8: the last y is 368, which covers the bottom, where a bound of h
    // would end at 360.
    for (int y = 0; y < h + 8; y += 8) {
        QElapsedTimer t;
        t.start();
        {
            // The painter ends with its block, so bar_ is no longer being painted on when the
            // label takes it.
            QPainter g(&bar_);
            g.fillRect(QRect(0, 0, 100, y), kNavy);
        }
        imgBlueLine->setPixmap(bar_);
        imgBlueLine->repaint();
        QCoreApplication::processEvents();
        waitTick(t, 4);
    }
    QCoreApplication::processEvents();
    for (int y = 0; y < h; y += 8) {
        QElapsedTimer t;
        t.start();
        // The top edge rises while the bottom stays put, and the picture, aligned to the top,
        // rides up with it. The last y is 360, which leaves the label at top 1 with height 360.
        imgZephlink->setGeometry(imgZephlink->x(), h - y - 1, imgZephlink->width(), y);
        imgZephlink->repaint();
        // Unlike waitTick, this handles events throughout the wait, and at least once even when
        // the frame is already late.
        do
            QCoreApplication::processEvents();
        while (t.elapsed() < 4);
    }
    QThread::msleep(150);
    imgVersion->show();
    QThread::msleep(150);
    const auto labels = InstallLabels();
    for (int row = 0; row < 4; ++row) {
        // Slides the pager in from the right edge: x runs 467, 452 and so on down to 122, the last
        // value above 120, which leaves it just left of its caption at 160.
        for (int x = w; x > 120; x -= 15) {
            QElapsedTimer t;
            t.start();
            imgPager[size_t(row)]->move(x, imgPager[size_t(row)]->y());
            QCoreApplication::processEvents();
            waitTick(t, 2);
        }
        labels[size_t(row)]->show();
        QCoreApplication::processEvents();
    }
    // The banner label now covers most of the window's height, so the rows are put on top of it,
    // for painting as well as for the mouse.
    for (QLabel* p : imgPager)
        p->raise();
    for (QLabel* l : labels)
        l->raise();
    QThread::msleep(100);
    lblWorkstations->show();
    lblExit->show();
    QCoreApplication::processEvents();
}

void frmZLSetup::RowMouseMove(int row)
{
    // Moves arrive in a stream while the pointer stays on a row; the flag lets the first one
    // change the picture and colour and the rest pass without work.
    if (RowLit[size_t(row)])
        return;
    imgPager[size_t(row)]->setPixmap(pagerBright_);
    colour(InstallLabels()[size_t(row)], kNavy);
    RowLit[size_t(row)] = true;
}

void frmZLSetup::lblExitMouseMove()
{
    if (ExitLit)
        return;
    colour(lblExit, Qt::red);
    ExitLit = true;
}

// Returns whatever is lit to its resting look. Lighting a row does not clear another one, so this
// relies on the pointer crossing the background between them.
void frmZLSetup::FormMouseMove()
{
    if (ExitLit)
        colour(lblExit, kGray);
    for (int row = 0; row < 4; ++row) {
        if (!RowLit[size_t(row)])
            continue;
        imgPager[size_t(row)]->setPixmap(pagerNormal_);
        colour(InstallLabels()[size_t(row)], kGray);
    }
    RowLit = {};
    ExitLit = false;
}

void frmZLSetup::RowClick(int row)
{
    const QString file = LauncherFolder + QLatin1String(Installers()[size_t(row)]);
    // A missing installer: nothing is said, the launcher closes all the same.
    // One the program rule refuses says why in a box: a launcher started
    // from a medium's window has no terminal for its standard error.
    QString refused;
    // The order of the tests matters: RunProgram is tried only on an existing file, and refused is
    // looked at only after it has failed. A failure that gives no text shows no box.
    if (QFileInfo(file).isFile() && !mdlZLAdmin::RunProgram(file, 1, {}, false, &refused) && !refused.isEmpty())
        MsgBox(QStringLiteral("Unable to start ") + file + QStringLiteral(": ") + refused, ZlButtons::OK,
               QStringLiteral("Zephlink Setup"), ZlIcon::Critical);
    closeLauncher();
}

void frmZLSetup::lblExitClick() { closeLauncher(); }

void frmZLSetup::closeLauncher()
{
    setEnabled(false);
    close();
}

bool frmZLSetup::event(QEvent* e)
{
    // Either event may come first, so both queue the start, and Activated lets one through. The
    // zero timer puts it off until this event has been handled.
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::Show)
        QTimer::singleShot(0, this, &frmZLSetup::FormActivate);
    return QWidget::event(e);
}

void frmZLSetup::mouseMoveEvent(QMouseEvent* e)
{
    FormMouseMove();
    QWidget::mouseMoveEvent(e);
}

bool frmZLSetup::eventFilter(QObject* watched, QEvent* e)
{
    const bool move = e->type() == QEvent::MouseMove;
    const bool click = e->type() == QEvent::MouseButtonRelease;
    if (!move && !click)
        return QWidget::eventFilter(watched, e);
    const auto labels = InstallLabels();
    for (int row = 0; row < 4; ++row) {
        if (watched == imgPager[size_t(row)] || watched == labels[size_t(row)]) {
            if (move)
                RowMouseMove(row);
            else
                RowClick(row);
            // Ends the event here. Passed on, a move could reach the window's mouseMoveEvent,
            // which would unlight the row just lit.
            return true;
        }
    }
    // The workstations caption acts as part of the exit line: a move over it turns Exit red, and a
    // release on it closes the launcher.
    if (watched == lblExit || watched == lblWorkstations) {
        if (move)
            lblExitMouseMove();
        else
            lblExitClick();
        return true;
    }
    // imgBlueLine is stretched over the whole window, so a pointer on the bare background is over
    // a label, and its moves have to count as the window's own.
    if (move && (watched == imgBlueLine || watched == imgZephlink))
        FormMouseMove();
    return QWidget::eventFilter(watched, e);
}
