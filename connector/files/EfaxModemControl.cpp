// The fax-modem control over Debian's efix (text to TIFF-G3) and efax (the
// call): the port resolves through the serial layer's Ports values to a
// device (locked with its UUCP lock file), the init string becomes efax's
// "-i" commands, the class its "-o" option; efax's progress lines on
// standard error become the statuses, its exit status the result code.
#include "connector/files/FaxModemControl.h"

#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProgramStart.h"
#include "shared/serial/modCOMM.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <signal.h>

namespace {

constexpr int kConvertMs = 60000;
constexpr int kKillAfterMs = 5000;

// The modem commands of an init string for efax's -i: every "AT" command
// without its "AT"; only printable ASCII reaches the modem.
QStringList initCommands(const QString& init)
{
    QStringList out;
    QString printable;
    for (QChar c : init)
        if (c.unicode() >= 32 && c.unicode() < 127)
            printable += c;
    for (QString part : printable.split(QRegularExpression(QStringLiteral("(?i)\\bAT")), Qt::SkipEmptyParts)) {
        part = part.trimmed();
        if (!part.isEmpty())
            out << QStringLiteral("-i") << part;
    }
    return out;
}

// efax and efix are the system's, found on the system's path and started
// as the system-program rule takes them: they run with the connector's
// rights.
ProgramStart::Result startSystemProgram(const QString& program, const QStringList& args, QProcess& process)
{
    ProgramStart::Request request{program, ProgramStart::Way::OnProcess, ProgramStart::From::Named, args};
    request.process = &process;
    return ProgramStart::StartOrLoad(request);
}

class EfaxModemControl final : public FaxModemControl {
public:
    EfaxModemControl(QString efax, QString efix) : efax_(std::move(efax)), efix_(std::move(efix)) {}
    ~EfaxModemControl() override
    {
        if (call_ && call_->state() != QProcess::NotRunning) {
            call_->kill();
            call_->waitForFinished(kKillAfterMs);
        }
    }

    void ConvertTextFile(const QString& faxFile, const QString& textFile) override
    {
        QProcess efix;
        efix.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        const ProgramStart::Result started =
            startSystemProgram(efix_, {QStringLiteral("-i"), QStringLiteral("text"), QStringLiteral("-o"),
                                        QStringLiteral("tiffg3"), QStringLiteral("-n"), faxFile, textFile},
                               efix);
        if (started.Refused())
            mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"), started.refusal);
        if (efix.state() != QProcess::NotRunning && !efix.waitForFinished(kConvertMs)) {
            efix.kill();
            efix.waitForFinished(kKillAfterMs);
        }
    }

    void Send() override
    {
        status_ = FaxStatus();
        status_.ResultCode = 99;
        finalSeen_ = false;
        partial_.clear();
        call_ = std::make_unique<QProcess>();
        const QString device = modCOMM::ResolveDevice(QStringLiteral("COM%1").arg(Port));
        QStringList args{QStringLiteral("-v"), QStringLiteral("ewi"), QStringLiteral("-d"), device};
        if (QFileInfo(QStringLiteral("/var/lock")).isDir())
            args << QStringLiteral("-x") << QStringLiteral("/var/lock/LCK..") + QFileInfo(device).fileName();
        args << initCommands(InitString);
        args << QStringLiteral("-o") << (FaxClass == 3 ? QStringLiteral("0") : FaxClass == 2 ? QStringLiteral("2")
                                                                                            : QStringLiteral("1"));
        args << QStringLiteral("-t") << Number << FaxFile;
        QObject::connect(call_.get(), &QProcess::readyReadStandardError, [this] { readProgress(); });
        QObject::connect(call_.get(), &QProcess::finished, [this](int code, QProcess::ExitStatus how) {
            readProgress();
            status_.ResultCode = how == QProcess::CrashExit ? 5 : code;
            report(16, status_.Description);
        });
        QObject::connect(call_.get(), &QProcess::errorOccurred, [this](QProcess::ProcessError e) {
            if (e != QProcess::FailedToStart)
                return;
            status_.ResultCode = 2;
            status_.Description = QStringLiteral("efax not started");
            report(16, status_.Description);
        });
        const ProgramStart::Result started = startSystemProgram(efax_, args, *call_);
        // Refused, or none on the search path: no process will say so.
        if (started.Refused() || started.run.outcome == mdlZLCommon::BoundedRun::NotStarted) {
            status_.ResultCode = 2;
            status_.Description = started.Refused() ? QStringLiteral("efax not started: ") + started.refusal
                                                    : QStringLiteral("efax not started");
            report(16, status_.Description);
        }
    }

    FaxStatus Status() const override { return status_; }

    qint32 Idle() const override { return !call_ || call_->state() == QProcess::NotRunning ? 1 : 0; }

    void Abandon() override
    {
        if (!call_ || call_->state() == QProcess::NotRunning)
            return;
        // efax hangs up the modem on SIGTERM; only one that will not go is killed.
        ::kill(pid_t(call_->processId()), SIGTERM);
        if (!call_->waitForFinished(kKillAfterMs)) {
            call_->kill();
            call_->waitForFinished(kKillAfterMs);
        }
    }

private:
    const QString efax_;
    const QString efix_;
    std::unique_ptr<QProcess> call_;
    FaxStatus status_;
    QByteArray partial_;
    bool finalSeen_ = false;  // efax's "done, returning" line came

    void report(qint32 code, const QString& text)
    {
        status_.StatusCode = code;
        status_.StatusText = text;
        if (StatusEvent)
            StatusEvent(status_);
    }

    // "efax: mm:ss text" lines.
    void readProgress()
    {
        partial_ += call_->readAllStandardError();
        qsizetype end;
        while ((end = partial_.indexOf('\n')) >= 0) {
            QString line = QString::fromLatin1(partial_.left(end)).trimmed();
            partial_.remove(0, end + 1);
            static const QRegularExpression prefix(QStringLiteral("^efax: (\\d+:\\d+ )?"));
            line.remove(prefix);
            progress(line);
        }
    }

    void progress(const QString& line)
    {
        if (line.startsWith(QLatin1String("dialing ")))
            report(6, line);
        else if (line.startsWith(QLatin1String("connected")))
            report(10, line);
        else if (line.startsWith(QLatin1String("sent -> "))) {
            ++status_.PagesSent;
            report(18, line);
        } else if (line.startsWith(QLatin1String("Error: "))) {
            // Warnings come as "Error:" lines too; only the final line's
            // reason speaks for the call once it has come.
            if (!finalSeen_)
                status_.Description = line.mid(7);
        } else if (line.startsWith(QLatin1String("done, returning "))) {
            // "done, returning 1 (number busy or modem in use)"
            finalSeen_ = true;
            const qsizetype open = line.indexOf(u'('), close = line.lastIndexOf(u')');
            if (open >= 0 && close > open)
                status_.Description = line.mid(open + 1, close - open - 1);
        }
    }
};

}  // namespace

std::unique_ptr<FaxModemControl> NewEfaxModemControl(const QString& efax, const QString& efix)
{
    return std::make_unique<EfaxModemControl>(efax, efix);
}
