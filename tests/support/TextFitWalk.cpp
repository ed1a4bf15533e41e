#include "support/TextFitWalk.h"

#include "support/ZlTest.h"

#include "shared/widgets/ZlTextFit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

namespace {

void Settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
}

class ScreenshotDir : public ZlTest {
public:
    static QString For(const QString& program)
    {
        const QString dir = binDir() + QStringLiteral("/../screenshots/") + program + QLatin1Char('/');
        QDir().mkpath(dir);
        return dir;
    }
};

}  // namespace

QStringList CheckTextFit(QWidget* window, const QString& program, const QString& name)
{
    window->show();
    Settle();
    QStringList found;
    for (const ZlTextFit::Cut& cut : ZlTextFit::CutTexts(window))
        found << ZlTextFit::Describe(cut);
    Settle();
    window->grab().save(ScreenshotDir::For(program) + name + QStringLiteral(".png"));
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
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return walked;
}
