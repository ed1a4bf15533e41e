/*
 * Shows a row of sunken labels and turns mouse events on them into numbered clicks. setPanels
 * builds the labels and installs the bar as their event filter; eventFilter finds a label's number
 * from its place in panels_. Numbers start at 1 in the interface, while the list starts at 0.
 */
#include "shared/widgets/ZlStatusBar.h"

#include <QHBoxLayout>
#include <QMouseEvent>

ZlStatusBar::ZlStatusBar(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);  // owned by the bar
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
}

void ZlStatusBar::setPanels(const QStringList& texts)
{
    // The old labels are deleted at once, which also takes them out of the layout; pointers
    // obtained earlier from Panel are no longer valid.
    qDeleteAll(panels_);
    panels_.clear();
    for (const QString& text : texts) {
        auto* panel = new QLabel(text, this);  // owned by the bar
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setObjectName(QStringLiteral("Panel%1").arg(panels_.size() + 1));
        panel->installEventFilter(this);
        layout()->addWidget(panel);
        panels_.append(panel);
    }
}

QLabel* ZlStatusBar::Panel(int index) const
{
    return index >= 1 && index <= panels_.size() ? panels_.at(index - 1) : nullptr;
}

QString ZlStatusBar::PanelText(int index) const
{
    const QLabel* panel = Panel(index);
    return panel ? panel->text() : QString();
}

void ZlStatusBar::setPanelText(int index, const QString& text)
{
    if (QLabel* panel = Panel(index))
        panel->setText(text);
}

bool ZlStatusBar::eventFilter(QObject* watched, QEvent* event)
{
    // indexOf gives -1 for an object that is not a panel, so 0 means not ours; the second label
    // gives 1 + 1 = 2.
    const int index = int(panels_.indexOf(static_cast<QLabel*>(watched))) + 1;
    if (index == 0)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        // Stored at the press, so a PanelClick handler can already read it through LastButton.
        lastButton_ = static_cast<QMouseEvent*>(event)->button();
    } else if (event->type() == QEvent::MouseButtonRelease) {
        // A click is a press and its release on the same panel.
        if (static_cast<QLabel*>(watched)->rect().contains(static_cast<QMouseEvent*>(event)->pos()))
            emit PanelClick(index);
    }
    return QWidget::eventFilter(watched, event);
}
