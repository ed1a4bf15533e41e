#include "monitor/ModuleLogWindow.h"

#include "monitor/ZLMonitor_Module.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/text/ZlText.h"
#include "shared/widgets/ZlList.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"
#include "shared/widgets/mdlZLAdminShared.h"

#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>

namespace zlmonitor {

ModuleLogWindow::ModuleLogWindow(int windowIndex, QWidget* parent) : ZlForm(LogWindows()[windowIndex].form, parent),
                                                                       index_(windowIndex)
{
    // Log windows stay out of the taskbar.
    setWindowFlag(Qt::Tool, true);
    setAttribute(Qt::WA_DeleteOnClose, false);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    setPalette(pal);
    setAutoFillBackground(true);
    log_box = new ZlList(this);
    log_box->setObjectName(QStringLiteral("log_box"));
    log_box->setColumns({QString()});
    log_box->header()->hide();
    log_box->viewport()->installEventFilter(this);
    resize(ZlTwips::Size(row().designWidth, row().designHeight));
    move(ZlTwips::Point(row().designLeft, row().designTop));
}

void ModuleLogWindow::Load()
{
    FitLogBox(*this);
    SetCaption();
    state().visible = true;
}

void ModuleLogWindow::SetCaption()
{
    setWindowTitle(state().autoscroll ? row().caption + QStringLiteral(" - autoscroll") : row().caption);
}

void ModuleLogWindow::ShowLastRow()
{
    if (log_box->ListCount() == 0)
        return;
    QTreeWidgetItem* last = log_box->topLevelItem(log_box->ListCount() - 1);
    log_box->setCurrentItem(last);
    last->setSelected(true);
    log_box->scrollToItem(last);
}

void ModuleLogWindow::AppendRow(const QString& text)
{
    // 26 windows of 64 KB rows would reach gigabytes: a row is shown cut.
    const QString cut = ZlText::CutChars(text, kLongestRow);
    const QString shown = cut.size() < text.size() ? cut + QStringLiteral(" ...") : text;
    while (log_box->ListCount() > kMostRows)
        delete log_box->takeTopLevelItem(0);
    auto* item = new QTreeWidgetItem(QStringList{shown});
    log_box->addTopLevelItem(item);
    ++appended;
    if (state().autoscroll) {
        log_box->setCurrentItem(item);
        item->setSelected(true);
        log_box->scrollToItem(item);
        item->setSelected(false);
    }
}

void ModuleLogWindow::ClearRows() { log_box->Clear(); }

int ModuleLogWindow::ListCount() const { return log_box->ListCount(); }

QString ModuleLogWindow::RowText(int r) const { return log_box->Cell(r, 0); }

void ModuleLogWindow::log_box_DblClick()
{
    if (row().logFile.isEmpty())
        return;
    const QString dir =
        ZLMonitor_Module::QueryValueLM(mdlZLRegistry::ProductKey, QStringLiteral("Log_Dir"));
    if (dir.isEmpty())
        return;
    // The family writes ZLConnector12.log where the window names zlconnector12.log.
    Prompt().ShellOpen(OwnFolder::FindNoCase(dir + row().logFile));
}

void ModuleLogWindow::log_box_MouseDown(Qt::MouseButton button)
{
    if (button != Qt::RightButton)
        return;
    state().autoscroll = !state().autoscroll;
    SetCaption();
    if (state().autoscroll)
        ShowLastRow();
}

void ModuleLogWindow::Form_Unload(int& Cancel)
{
    (void)Cancel;
    if (onUnload)
        onUnload(row().viewItem);
    state().visible = false;
}

void ModuleLogWindow::resizeEvent(QResizeEvent* event)
{
    ZlForm::resizeEvent(event);
    FitLogBox(*this);
}

bool ModuleLogWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == log_box->viewport()) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            log_box_DblClick();
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress)
            log_box_MouseDown(static_cast<QMouseEvent*>(event)->button());
    }
    return ZlForm::eventFilter(watched, event);
}

void FitLogBox(ModuleLogWindow& window)
{
    if (window.isMinimized())
        return;
    const int border = mdlZLAdmin::FormBorderWidth(&window);
    const int borderH = mdlZLAdmin::FormBorderHeight(&window);
    const int width = ZlTwips::FromPixels(window.frameGeometry().width()) - border - 20;
    const int height = ZlTwips::FromPixelsY(window.frameGeometry().height()) - borderH;
    window.log_box->setGeometry(ZlTwips::ToPixels(20), 0, std::max(1, ZlTwips::ToPixels(width)),
                                std::max(1, ZlTwips::ToPixelsY(height)));
    if (window.state().autoscroll && window.log_box->ListCount() > 0) {
        QTreeWidgetItem* last = window.log_box->topLevelItem(window.log_box->ListCount() - 1);
        window.log_box->setCurrentItem(last);
        last->setSelected(true);
        window.log_box->scrollToItem(last);
    }
}

}  // namespace zlmonitor
