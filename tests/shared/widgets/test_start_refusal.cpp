// A desktop program's start refused by its checks of the home says so in a
// box too, not on standard error alone (a program started from a menu has
// no terminal): the home missing, the home or registry/ open to the group,
// each with the line standard error has, once, in the box "<program> Not
// Started"; a sound home shows nothing. A program that reads no home of its
// own first (zladmin asks about a missing home itself) is judged on the
// folders alone. The production box is grabbed for a person to look at.
#include "support/CapturedStderr.h"
#include "support/FixtureModes.h"
#include "support/ScriptedPrompt.h"
#include "support/ZlTest.h"
#include "support/paths/TestPaths.h"

#include "shared/process/ProcessContext.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlStartRefusal.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <functional>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class StartRefusal : public ZlTest {};

TEST_F(StartRefusal, ARefusedStartShowsItsLinesInABoxAsOnStandardError)
{
    const passwd* pw = ::getpwuid(::geteuid());
    const QString me = pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(::geteuid());
    const QString home = path(QStringLiteral("home"));
    const auto open = [&](const QString& folder) {
        const QString f = home + QLatin1Char('/') + folder;
        return QStringLiteral("Folder is writable by its group - not used: %1 (owner %2, mode 0775; fix: chmod g-w,o-w %1, then remove the entries another account put in it)")
            .arg(f, me);
    };
    struct Row {
        const char* name;
        bool homeNeeded;
        std::function<void()> lay;
        QStringList lines;  // none: the start goes on
    };
    const Row rows[] = {
        {"a sound home", true, [] {}, {}},
        {"no home", true, [&] { ASSERT_TRUE(QDir(home).removeRecursively()); },
         {QStringLiteral("home folder not found (%1; set ZEPHLINK_HOME or run zlsetup)").arg(home)}},
        {"no home, asked about elsewhere", false, [&] { ASSERT_TRUE(QDir(home).removeRecursively()); }, {}},
        {"the home open to the group", true,
         [&] { ASSERT_EQ(::chmod(QFile::encodeName(home).constData(), 0775), 0); }, {open(QString())}},
        {"registry/ open to the group", false,
         [&] { ASSERT_EQ(::chmod(QFile::encodeName(home + QStringLiteral("/registry")).constData(), 0775), 0); },
         {open(QStringLiteral("registry/"))}},
    };
    const QByteArray saved = qgetenv("ZEPHLINK_HOME");
    qputenv("ZEPHLINK_HOME", QFile::encodeName(home));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(FixtureModes::Folder(home + QStringLiteral("/registry"), 0750));
        ASSERT_EQ(::chmod(QFile::encodeName(home).constData(), 0750), 0);
        r.lay();
        ASSERT_FALSE(HasFatalFailure());
        ScriptedPrompt prompt;
        if (!r.lines.isEmpty())
            prompt.answer(QStringLiteral("Zephlink Client Not Started"), ZlAnswer::OK);
        CapturedStderr err;
        const bool sound = ZlStartRefusal::SettingsSound(QStringLiteral("Zephlink Client"), r.homeNeeded);
        const QString said = err.text();
        EXPECT_EQ(sound, r.lines.isEmpty());
        EXPECT_TRUE(prompt.drained());
        if (r.lines.isEmpty()) {
            EXPECT_TRUE(prompt.boxes.isEmpty());
            EXPECT_TRUE(said.isEmpty()) << said.toStdString();
            continue;
        }
        ASSERT_EQ(prompt.boxes.size(), 1);
        EXPECT_EQ(prompt.boxes[0].text, QStringLiteral("Zephlink Client did not start:\n") + r.lines.join(QLatin1Char('\n')))
            << prompt.boxes[0].text.toStdString();
        EXPECT_EQ(prompt.boxes[0].icon, ZlIcon::Critical);
        EXPECT_EQ(prompt.boxes[0].buttons, ZlButtons::OK);
        // Standard error keeps its lines, each once, as before.
        const QString module = ctx().ModuleName.isEmpty() ? QCoreApplication::applicationName() : ctx().ModuleName;
        for (const QString& line : r.lines)
            EXPECT_EQ(said.count(module + QStringLiteral(": ") + line), 1) << said.toStdString();
    }
    qputenv("ZEPHLINK_HOME", saved);
}

// The box as a user sees it, for a person to look at: the production box,
// grabbed once it shows and answered.
TEST_F(StartRefusal, TheProductionBoxShowsTheLines)
{
    const QString home = path(QStringLiteral("open home"));
    ASSERT_TRUE(FixtureModes::Folder(home + QStringLiteral("/registry"), 0750));
    ASSERT_EQ(::chmod(QFile::encodeName(home).constData(), 0775), 0);
    const QByteArray saved = qgetenv("ZEPHLINK_HOME");
    qputenv("ZEPHLINK_HOME", QFile::encodeName(home));
    struct GrabOnShow : QObject {
        QString text;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            auto* box = qobject_cast<QMessageBox*>(watched);
            if (box && event->type() == QEvent::Show && text.isEmpty()) {
                text = box->text();
                QTimer::singleShot(0, box, [box] {
                    const QString shots = ZlTestPaths::BinDir() + QStringLiteral("/../screenshots/widgets");
                    FixtureModes::Folder(shots);
                    box->grab().save(shots + QStringLiteral("/StartRefusal.png"));
                    box->accept();
                });
            }
            return false;
        }
    } watch;
    qApp->installEventFilter(&watch);
    // A box still up at the deadline is closed: the test never waits on it.
    QTimer::singleShot(10000, &watch, [] {
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    ZlWidgetPrompt production;
    SetPrompt(&production);
    CapturedStderr err;
    EXPECT_FALSE(ZlStartRefusal::SettingsSound(QStringLiteral("ZL Monitor"), true));
    err.text();
    SetPrompt(nullptr);
    qApp->removeEventFilter(&watch);
    qputenv("ZEPHLINK_HOME", saved);
    EXPECT_TRUE(watch.text.startsWith(QStringLiteral("ZL Monitor did not start:\nFolder is writable by its group - not used: ") +
                                      home + QLatin1Char('/')))
        << watch.text.toStdString();
}

}  // namespace
