#include "admin/shell/tadmin.h"

#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/treeform.h"
#include "shared/forms/ZlMainForm.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QCloseEvent>
#include <QLayout>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollArea>

#include <algorithm>

#include <cmath>

namespace zladmin {

namespace {

QPointer<tadmin> g_main;

// The panels that lay out their own controls for the window's size.
bool LaysItselfOut(const QString& name)
{
    static const QStringList six = {QStringLiteral("log_form"),    QStringLiteral("frmDnsLookup"),
                                    QStringLiteral("group_maint"), QStringLiteral("rgroup_maint"),
                                    QStringLiteral("frmTemplate"), QStringLiteral("frmConnString")};
    return six.contains(name);
}

// The open form of that name, searched from the last loaded to the first.
QWidget* OpenForm(const QString& name)
{
    const auto& forms = Forms();
    for (int i = forms.size() - 1; i >= 0; --i)
        if (forms[i] && forms[i]->objectName() == name && forms[i]->isWidgetType())
            return static_cast<QWidget*>(forms[i].data());
    return nullptr;
}

}  // namespace

tadmin* MainWindow() { return g_main; }

tadmin::tadmin()
{
    setObjectName(QStringLiteral("tadmin"));
    Forms().append(QPointer<QObject>(this));
    setWindowTitle(QStringLiteral("ZL Admin"));
    // A panel drawn for more room than the window has (the setup page is
    // taller than the main window's own design size) is scrolled to, as in
    // the client area of a window of child windows, never cut.
    area_ = new QScrollArea(this);  // owned by the window
    area_->setObjectName(QStringLiteral("clientArea"));
    area_->setFrameShape(QFrame::NoFrame);
    area_->setWidgetResizable(false);
    client_ = new QWidget;  // owned by the area; no layout, panels are placed by hand
    client_->setObjectName(QStringLiteral("client"));
    area_->setWidget(client_);
    setCentralWidget(area_);
    client_->installEventFilter(this);
    area_->viewport()->installEventFilter(this);
    resize(ZlTwips::Size(9075, 6300));
    if (!g_main) {
        g_main = this;  // the first made is the program's window
        SetPromptMainWindow(this);
    }
}

tadmin::~tadmin()
{
    Forms().removeAll(QPointer<QObject>(this));
    Forms().removeAll(QPointer<QObject>());
}

qint32 tadmin::TwipsWidth() const { return place_.Width(ZlWindowPlace::Frame(*this).width(), kLeastWidth); }
qint32 tadmin::TwipsHeight() const { return place_.Height(ZlWindowPlace::Frame(*this).height(), kLeastHeight); }
qint32 tadmin::TwipsTop() const { return place_.Top(ZlWindowPlace::Frame(*this).top()); }
qint32 tadmin::TwipsLeft() const { return place_.Left(ZlWindowPlace::Frame(*this).left()); }

void tadmin::setTwipsSize(qint32 width, qint32 height)
{
    ZlWindowPlace::ResizeFrame(*this, ZlTwips::Size(width, height));
}

void tadmin::setTwipsPlace(qint32 top, qint32 left)
{
    ZlWindowPlace::PlaceFrame(*this, QRect(ZlTwips::Point(left, top), ZlWindowPlace::Frame(*this).size()));
}

void tadmin::Load()
{
    using namespace mdlZLAdmin;
    LoadWindowPosition();
    if (SavedWindowTop < -50 || SavedWindowLeft < -200) {
        setTwipsSize(9200, 6700);
        mdlZLCommon::CenterForm(this);
    } else {
        // The least size at once: a window resized between its show and its
        // framing is placed by its client area, under the title bar.
        ZlWindowPlace::PlaceFrame(*this, place_.Read(SavedWindowLeft, SavedWindowTop,
                                                     std::max(SavedWindowWidth, kLeastWidth),
                                                     std::max(SavedWindowHeight, kLeastHeight)));
    }
    setWindowTitle(ctx().ArchiveMode ? QStringLiteral("ZL Archive Manager") : QStringLiteral("ZL Admin"));
}

void tadmin::Form_Resize()
{
    using namespace mdlZLAdmin;
    ErrorTries = 0;
    ErrorCycles = 0;
    Guarded("tadmin_resize", [&] {
        // The client area is the whole inside of the frame (no menu or status
        // bar); set here, because the frame's layout settles it only later
        // and the panels are placed in it now.
        area_->setGeometry(0, 0, width(), height());
        FitClient();
        const bool minimised = windowState() & Qt::WindowMinimized;
        if (!minimised) {
            // Width first, then height, as the rule has it; the new size is
            // taken at once below, so the resize this raises has no more to do.
            const QScopedValueRollback<bool> inside(resizing_, true);
            if (TwipsWidth() < kLeastWidth)
                setTwipsSize(kLeastWidth, TwipsHeight());
            if (TwipsHeight() < kLeastHeight)
                setTwipsSize(TwipsWidth(), kLeastHeight);
        }
        if (tree_)
            tree_->resize(ZlTwips::ToPixels(std::floor(TwipsWidth() * 0.35)), tree_->height());
        if (!minimised) {
            const qint32 h = qMax(0, TwipsHeight() - FormBorderHeight(this));
            if (tree_) {
                tree_->resize(tree_->width(), ZlTwips::ToPixelsY(h));
                tree_->tree.resize(tree_->tree.width(), qMax(0, ZlTwips::ToPixelsY(h - 230)));
            }
            if (!CurrentPanelName.isEmpty())
                if (QWidget* panel = OpenForm(CurrentPanelName))
                    center_on_form(panel);
        }
        if (LaysItselfOut(CurrentPanelName))
            if (auto* panel = qobject_cast<ZlForm*>(OpenForm(CurrentPanelName)))
                panel->ResizeForm();
    });
}

void tadmin::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (!resizing_)
        Form_Resize();
}

void tadmin::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && !resizing_)
        Form_Resize();
}

void tadmin::closeEvent(QCloseEvent* event)
{
    mdlZLAdmin::SaveWindowPosition();
    // Every other form in the order it was loaded; each runs its own unload
    // (the tree form writes its audit row and closes the database).
    const auto forms = Forms();
    for (const QPointer<QObject>& form : forms) {
        if (!form || form == this)
            continue;
        if (auto* panel = qobject_cast<ZlForm*>(form.data()))
            panel->Unload();
        else if (auto* window = qobject_cast<QWidget*>(form.data()))
            window->close();
    }
    event->accept();
    mdlZLAdmin::EndProgram(0);
}

void tadmin::FitClient()
{
    QSize need = area_->viewport()->size();
    for (QWidget* child : client_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow() && child->isVisibleTo(client_))
            need = need.expandedTo(QSize(child->geometry().right() + 1, child->geometry().bottom() + 1));
    if (client_->size() != need)
        client_->resize(need);
}

bool tadmin::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (watched == client_)
            if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
                child->installEventFilter(this);
        break;
    case QEvent::ChildRemoved:
        if (watched == client_)
            FitClient();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        if (watched != client_)
            FitClient();
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace zladmin
