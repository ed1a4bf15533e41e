// The frame helpers of mdlZLAdmin: busy state, wait window, panel centring,
// the main window's saved place, the warning window and the program's end.
#include "admin/shell/frmMDIWait.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/widgets/ZlHaltRoad.h"
#include "shared/widgets/ZlTwips.h"

#include <QApplication>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace mdlZLAdmin {

namespace {

using zladmin::MainWindow;

const QString kWindowKey = QStringLiteral("SOFTWARE\\Tessarin\\Zephlink\\Window");

QPointer<zladmin::frmMDIWait> g_wait;
bool g_screenHourglass = false;

qint32 Twips(int pixels) { return ZlTwips::FromPixels(pixels); }

}  // namespace

qint32 LeadingNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*[-+]?(\\d+\\.?\\d*|\\.\\d+)"));
    const auto m = number.match(text);
    if (!m.hasMatch())
        return 0;
    const double value = m.captured(0).trimmed().toDouble();
    return static_cast<qint32>(std::clamp(std::round(value), -2147483648.0, 2147483647.0));
}

void BusyOn()
{
    if (auto* main = MainWindow()) {
        main->setCursor(Qt::WaitCursor);
        if (main->tree())
            main->tree()->setCursor(Qt::WaitCursor);
        QCoreApplication::processEvents();
        main->setEnabled(false);
    }
}

void BusyOff()
{
    if (auto* main = MainWindow()) {
        main->setEnabled(true);
        main->unsetCursor();
        if (main->tree()) {
            main->tree()->unsetCursor();
        }
    }
    if (g_screenHourglass) {
        QApplication::restoreOverrideCursor();
        g_screenHourglass = false;
    }
    QCoreApplication::processEvents();
    if (auto* main = MainWindow())
        if (main->tree())
            main->tree()->setFocus();
}

void ShowWait(const QString& message)
{
    BusyOn();
    if (!g_screenHourglass) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        g_screenHourglass = true;
    }
    if (auto* main = MainWindow()) {
        if (!g_wait) {
            g_wait = new zladmin::frmMDIWait(main->client());  // owned by the client area
            g_wait->Load();
        }
        g_wait->message.setText(message);
        g_wait->show();
        g_wait->raise();
    }
    QCoreApplication::processEvents();
}

void HideWait()
{
    // An unloaded window is only deleted when the events next run: forget it
    // now, so that a ShowWait before then makes a new one instead of showing
    // the unloaded one, which no later HideWait could hide again.
    if (g_wait)
        g_wait->Unload();
    g_wait.clear();
    BusyOff();
}

void center_on_form(QWidget* F)
{
    auto* main = MainWindow();
    if (!F || !main)
        return;
    Guarded("center_on_form", [&] {
        const qint32 pw = Twips(F->width()) / 2;
        const qint32 ph = ZlTwips::FromPixelsY(F->height()) / 2;
        qint32 tr = 0;
        if (main->tree())
            tr = Twips(main->tree()->x() + main->tree()->tree.x() + main->tree()->tree.width());
        const qint32 free = (main->TwipsWidth() - FormBorderWidth(main) - tr) / 2;
        qint32 top = static_cast<qint32>(std::floor((main->TwipsHeight() - FormBorderHeight(main)) / 2.0)) - ph;
        qint32 left = tr + free - pw;
        if (top < 120)
            top = 120;
        if (tr + 160 > left)
            left = tr + 160;
        F->move(ZlTwips::Point(left, top));
    });
}

void LoadWindowPosition()
{
    using mdlZLRegistry::QueryValueCU;
    SavedWindowTop = LeadingNumber(QueryValueCU(kWindowKey, QStringLiteral("Top")));
    SavedWindowLeft = LeadingNumber(QueryValueCU(kWindowKey, QStringLiteral("Left")));
    SavedWindowHeight = LeadingNumber(QueryValueCU(kWindowKey, QStringLiteral("Height")));
    SavedWindowWidth = LeadingNumber(QueryValueCU(kWindowKey, QStringLiteral("Width")));
}

void SaveWindowPosition()
{
    using namespace mdlZLRegistry;
    auto* main = MainWindow();
    if (!main)
        return;
    // A failed write is not reported: the next start uses what was saved before.
    SkipFailure([&] {
        CreateKey(QStringLiteral("SOFTWARE\\Tessarin\\Zephlink"), HKEY_CURRENT_USER);
        CreateKey(kWindowKey, HKEY_CURRENT_USER);
        if (main->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))
            return;
        SetValueCU(kWindowKey, QStringLiteral("Top"), VbValue(QString::number(main->TwipsTop())), REG_SZ);
        SetValueCU(kWindowKey, QStringLiteral("Left"), VbValue(QString::number(main->TwipsLeft())), REG_SZ);
        SetValueCU(kWindowKey, QStringLiteral("Height"), VbValue(QString::number(main->TwipsHeight())), REG_SZ);
        SetValueCU(kWindowKey, QStringLiteral("Width"), VbValue(QString::number(main->TwipsWidth())), REG_SZ);
    });
}

void ShowWarning(const QString& message)
{
    if (ctx().Run_Type != QLatin1String("Application"))
        return;
    ZlHaltRoad::ShowWarning(AppTitle + QStringLiteral(" Warning Message"), message, nullptr, true);
}

void HideWarning() { ZlHaltRoad::HideWarning(); }

QString WarningShown() { return ZlHaltRoad::WarningShown(); }

void LogMessage(const QString&, const QString&, const QString&, const QString&) {}

void WriteAdminLog(const QString& text)
{
    // Straight to the file: the program keeps the log call off, so a queued
    // line would never be written, and a refusal would show only as a
    // smaller count.
    mdlZLErrorLogging::WriteLogLine(mdlZLErrorLogging::CleanText(text));
}

void EndProgram(int code) { ZlHaltRoad::EndProgram(code); }

}  // namespace mdlZLAdmin
