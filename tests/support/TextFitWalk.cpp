/*
 * Opens windows one after another, measures their texts and turns each cut into a test failure.
 * WalkTextFit drives the loop, reports and closes; CheckTextFit handles one window and only
 * returns its findings. Sample rows go in before the measurement and stay until the screenshot is
 * saved. Layouts are settled after showing and again after filling, because sizes read before that
 * can be stale.
 */
#include "support/FixtureModes.h"
#include "support/TextFitWalk.h"

#include "support/ZlTest.h"

#include "shared/widgets/ZlList.h"
#include "shared/widgets/ZlTextFit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

namespace {

// Delivers the pending layout requests of all objects first, then the events these raise, so
// geometry is current on return.
void Settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
}

// Derives from ZlTest to reach binDir() outside a fixture; it is never instantiated here.
class ScreenshotDir : public ZlTest {
public:
    static QString For(const QString& program)
    {
        const QString dir = binDir() + QStringLiteral("/../screenshots/") + program + QLatin1Char('/');
        FixtureModes::Folder(dir);
        return dir;
    }
};

// The headings of the columns that show a date with its time.
bool DateTimeHeading(const QString& heading)
{
    static const QStringList headings = {QStringLiteral("Requested"), QStringLiteral("Sent"),
                                         QStringLiteral("Received"),  QStringLiteral("Scheduled"),
                                         QStringLiteral("Start"),     QStringLiteral("Stop"),
                                         QStringLiteral("TimeStamp"), QStringLiteral("Date/Time")};
    return headings.contains(heading);
}

// Every empty list of the window gets one row as its windows fill them: a
// date and time under a date's heading, elsewhere the heading's own text
// (which the heading check already holds to its column). The rows added.
QList<QTreeWidgetItem*> FillSampleRows(QWidget* window)
{
    QList<QTreeWidgetItem*> added;
    for (ZlList* list : window->findChildren<ZlList*>()) {
        // A list with rows keeps its own, and one hidden within the window is skipped; isVisibleTo
        // ignores whether the window itself is shown.
        if (list->ListCount() > 0 || !list->isVisibleTo(window))
            continue;
        QStringList cells;
        for (int column = 0; column < list->columnCount(); ++column) {
            const QString heading = list->headerItem()->text(column);
            cells << (DateTimeHeading(heading) ? QStringLiteral("2024-05-08 12:00:00") : heading);
        }
        list->AddItem(cells.join(QLatin1Char('\t')));
        added << list->topLevelItem(list->ListCount() - 1);
    }
    return added;
}

}  // namespace

QStringList CheckTextFit(QWidget* window, const QString& program, const QString& name)
{
    window->show();
    Settle();
    const QList<QTreeWidgetItem*> samples = FillSampleRows(window);
    Settle();
    QStringList found;
    for (const ZlTextFit::Cut& cut : ZlTextFit::CutTexts(window))
        found << ZlTextFit::Describe(cut);
    Settle();
    window->grab().save(ScreenshotDir::For(program) + name + QStringLiteral(".png"));
    // Deleting a QTreeWidgetItem also takes it out of its tree. This follows the grab, so the rows
    // appear in the screenshot.
    qDeleteAll(samples);
    return found;
}

QStringList WalkTextFit(const QString& program, const QList<WindowOpener>& openers)
{
    QStringList walked;
    for (const WindowOpener& opener : openers) {
        QWidget* window = opener.open();
        if (!window) {
            ADD_FAILURE() << program.toStdString() << ": " << opener.name.toStdString() << " made no window";
            continue;
        }
        walked << opener.name;
        for (const QString& cut : CheckTextFit(window, program, opener.name))
            ADD_FAILURE() << program.toStdString() << ": " << cut.toStdString();
        if (opener.close) {
            opener.close(window);
        } else {
            window->hide();
            delete window;
        }
        // processEvents does not deliver DeferredDelete here, so without this a window closed
        // through deleteLater would live on beside the next one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return walked;
}
