#include "utilities/zlstray/mdlZLSTray.h"

#include "shared/files/FileMaker.h"
#include "shared/files/FolderMaker.h"
#include "shared/log/frmWarning.h"
#include "shared/process/mdlRestartSleep.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/widgets/ZlPrompt.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace mdlZLSTray {

namespace {

const ErrorClass kDatabase{"database", 40, 40};
const ErrorClass kFile{"file", 40, 40};
const ErrorClass kModem{"modem", 10, 10};
const ErrorClass kOther{"other", 0, 0};

QPointer<frmWarning>& warning()
{
    static QPointer<frmWarning> w;
    return w;
}

void pause() { mdlRestart::SleepSeconds(float(QRandomGenerator::global()->generateDouble())); }

}  // namespace

void get_reg_values()
{
    using namespace mdlZLRegistry;
    for (const QString& key : {ProductKey, MonitorKey, ServicesKey})
        CreateKey(key, HKEY_LOCAL_MACHINE);
    Prog_Dir = QueryValueLM(ProductKey, QStringLiteral("Prog_Dir"));
    Run_Type = QueryValueLM(ServicesKey, QStringLiteral("Run_Type"));
    QCoreApplication::processEvents();
}

bool ServiceMode(const QString& runType)
{
    return runType == QLatin1String("NTService") || runType == QLatin1String("ZLService");
}

bool AcquireInstanceLock()
{
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = QDir::homePath() + QStringLiteral("/.config/zephlink");
    // The user's own, as the user registry's folder beside the lock.
    const FolderMaker::Opened folder = FolderMaker::Open(dir, 0700, OwnFolder::Rule::Account);
    // Held for the life of the process; the kernel drops it at the end. Made
    // inside the folder as opened, never through a link.
    const int fd = folder.IsOpen() ? FileMaker::OpenOrCreateAt(folder.Fd(), "zlstray.lock", O_RDWR | O_CLOEXEC, 0600) : -1;
    if (fd < 0)
        return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    return true;
}

const ErrorClass& ClassOf(int number)
{
    if (number >= 3000 && number <= 3699)
        return kDatabase;
    if (number >= 52 && number <= 76)
        return kFile;
    if (number >= 8000 && number <= 8020)
        return kModem;
    return kOther;
}

void ShowWarning(const QString& text)
{
    if (!warning())
        warning() = new frmWarning;
    frmWarning& w = *warning();
    w.setWindowTitle(QStringLiteral("ZLAdmin Warning Message"));
    w.message.setText(text);
    // Not the window's own closing timer: it stays until an OK hides it.
    w.visible_timer.stop();
    mdlZLCommon::CenterForm(&w);
    w.show();
}

void HideWarning()
{
    if (warning())
        warning()->hide();
}

bool ErrorBox(const ZlError& error, const QString& procedureText)
{
    const QString title = QStringLiteral("ZLSTray Fatal Error");
    const QString n = QString::number(error.number);
    const ErrorClass& c = ClassOf(error.number);
    ++ErrorCount;
    if (&c == &kOther) {
        MsgBox(QStringLiteral("Error #") + n + QLatin1Char(' ') + error.description + QStringLiteral(" in ") +
                   procedureText,
               ZlButtons::OK, title);
        return false;
    }
    if (ErrorCount <= c.errorLimit) {
        pause();
        return true;
    }
    ErrorCount = 0;
    ++WarningCount;
    if (WarningCount <= c.warningLimit) {
        const QString lead = &c == &kDatabase ? QStringLiteral("Excessive database retries in ")
                             : &c == &kFile   ? QStringLiteral("Excessive file retries in ")
                                              : QStringLiteral("Excessive modem errors ");
        ShowWarning(lead + procedureText + QStringLiteral(" : ") + n);
        pause();
        return true;
    }
    const QString detail = n + QLatin1Char(' ') + error.description + QStringLiteral(" in ") + procedureText;
    if (&c == &kDatabase) {
        MsgBox(QStringLiteral("Excessive database errors: ") + detail + QStringLiteral(" Program Halted"), ZlButtons::OK,
               title);
        return false;
    }
    const QString lead = &c == &kFile ? QStringLiteral("Excessive file errors: ") : QStringLiteral("Excessive modem errors: ");
    if (MsgBox(lead + detail + QStringLiteral("\r\n\r\n'OK' to continue or 'Cancel' to stop"), ZlButtons::OKCancel,
               title) == ZlAnswer::Cancel)
        return false;
    WarningCount = 0;
    HideWarning();
    pause();
    return true;
}

void Guarded(const QString& procedure, int passOver, const std::function<void()>& step,
             const std::function<void()>& onEnd)
{
    ErrorCount = 0;
    WarningCount = 0;
    for (;;) {
        try {
            step();
            return;
        } catch (const ZlError& e) {
            if (e.number == passOver)
                return;
            if (!ErrorBox(e, QStringLiteral("Procedure: ") + procedure)) {
                onEnd();
                return;
            }
        }
    }
}

}  // namespace mdlZLSTray
