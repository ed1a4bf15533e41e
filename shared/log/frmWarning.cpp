/*
 * Builds the warning window from twip measures and closes it from a single-shot timer. The
 * constructor only sets the timer up; the countdown begins when visible_timer is started.
 */
#include "shared/log/frmWarning.h"

#include "shared/log/frmIcon.h"

#include <QFont>

namespace {
constexpr int px(int twips) { return twips / frmWarning::kTwipsPerPixel; }
}  // namespace

frmWarning::frmWarning(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      message(this)
{
    setObjectName(QStringLiteral("frmWarning"));
    // close() also deletes the window, so it must be made with new, and a plain pointer to it
    // dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral(" "));
    // 3960 / 15 by 765 / 15 gives 264 by 51 pixels.
    setFixedSize(px(3960), px(765));

    message.setObjectName(QStringLiteral("message"));
    message.setGeometry(px(120), px(120), px(3735), px(495));
    message.setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    message.setWordWrap(true);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(9.75);
    message.setFont(font);

    visible_timer.setObjectName(QStringLiteral("visible_timer"));
    visible_timer.setInterval(3600);
    visible_timer.setSingleShot(true);
    connect(&visible_timer, &QTimer::timeout, this, &frmWarning::visible_timer_Timer);

    if (frmIcon* icon = frmIcon::instance())
        setWindowIcon(icon->Icon());
}

void frmWarning::visible_timer_Timer()
{
    visible_timer.stop();
    close();
}
