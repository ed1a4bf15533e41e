/*
 * Sends log and monitor text as UDP datagrams, keeps the list of live main windows and brings a
 * server module up. A window enters the list in its constructor and leaves it in its destructor;
 * ZlStartModule records its position in the process context, and MainForm turns that position back
 * into a pointer. Port and host are only stored when set, so an unusable host shows up at the
 * send, as a thrown ZlError. The timers set up here need a running Qt event loop to fire.
 */
#include "shared/forms/ZlMainForm.h"

#include "shared/text/Cp1252.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/log/ZlError.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/registry/Registry.h"
#include "shared/registry/MachineFileProblem.h"
#include "shared/registry/mdlZLRegistry.h"

#include <QHostAddress>
#include <QHostInfo>

#include <cstdio>

// ---- ZlUdpControl -----------------------------------------------------------

ZlUdpControl::ZlUdpControl(QObject* parent) : QObject(parent) {}

void ZlUdpControl::setRemotePort(const QString& port)
{
    bool ok = false;
    const uint n = port.trimmed().toUInt(&ok);
    // Zero is refused here because remotePort_ uses it for "no port set". "514" passes; "70000"
    // parses but exceeds the range, and an empty text or "-1" fails in toUInt.
    if (!ok || n == 0 || n > 65535)
        throw ZlError(380, QStringLiteral("Invalid property value"), QStringLiteral("udp_control"));
    remotePort_ = quint16(n);
}

// Takes the number unchecked: 0 puts the control back to having no port, which SendData refuses.
void ZlUdpControl::setRemotePort(quint16 port) { remotePort_ = port; }

void ZlUdpControl::setRemoteHost(const QString& host) { remoteHost_ = host.trimmed(); }

void ZlUdpControl::SendData(const QString& text)
{
    if (remotePort_ == 0)
        throw ZlError(40006, QStringLiteral("Wrong protocol or connection state for the requested transaction or request"),
                      QStringLiteral("udp_control"));
    // Parses a literal address, IPv4 or IPv6, without any lookup; a host name leaves it null.
    QHostAddress address(remoteHost_);
    if (address.isNull()) {
        // Blocks the calling thread until the lookup ends. The result is not kept, so a name is
        // looked up again at each send.
        const QHostInfo info = QHostInfo::fromName(remoteHost_);
        for (const QHostAddress& a : info.addresses()) {
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                address = a;
                break;
            }
        }
        // Also reached when the name resolves to IPv6 addresses only, since the loop accepts just
        // IPv4.
        if (address.isNull())
            throw ZlError(10049, QStringLiteral("Address is not available from the local machine"),
                          QStringLiteral("udp_control"));
    }
    const QByteArray bytes = Cp1252::fromUnicode(text);
    // A failed write returns -1, which never equals the byte count, so one comparison covers
    // errors and short writes.
    if (socket_.writeDatagram(bytes, address, remotePort_) != bytes.size())
        throw ZlError(10065, socket_.errorString(), QStringLiteral("udp_control"));
}

// ---- Forms ------------------------------------------------------------------

QList<QPointer<QObject>>& Forms()
{
    // Never destroyed: windows that outlive static destruction (owned by the
    // application object) still find it when they leave.
    static auto* forms = new QList<QPointer<QObject>>;
    return *forms;
}

int FormIndex(const QString& objectName)
{
    const auto& forms = Forms();
    // An entry turns null once its object is destroyed, hence the test before the name is read.
    // With duplicate names the first loaded wins.
    for (int i = 0; i < forms.size(); ++i)
        if (forms[i] && forms[i]->objectName() == objectName)
            return i;
    return -1;
}

ZlMainForm* MainForm()
{
    const auto& forms = Forms();
    const int i = ctx().MainFormIndex;
    if (i < 0 || i >= forms.size())
        return nullptr;
    // The cast also gives nullptr for an entry whose window is already gone.
    return qobject_cast<ZlMainForm*>(forms[i].data());
}

// ---- ZlMainForm -------------------------------------------------------------

ZlMainForm::ZlMainForm(const QString& name, QObject* parent) : QObject(parent)
{
    setObjectName(name);
    Forms().append(QPointer<QObject>(this));
    tmrLog.setInterval(1000);
    connect(&tmrLog, &QTimer::timeout, this, &ZlMainForm::tmrLog_Timer);
    // Enabled from the window's load.
    tmrLog.start();
    // Only prepared here: unlike tmrLog, this timer is not started by the constructor.
    tmrStop.setInterval(kStopTickMs);
    connect(&tmrStop, &QTimer::timeout, this, &ZlMainForm::tmrStop_Timer);
}

ZlMainForm::~ZlMainForm()
{
    // QPointers to this object are cleared later, in QObject's own destructor, so the entry still
    // compares equal here.
    Forms().removeAll(QPointer<QObject>(this));
    Forms().removeAll(QPointer<QObject>());
}

void ZlMainForm::tmrLog_Timer()
{
    tmrLog.stop();
    mdlZLErrorLogging::FlushLogQueues();
    tmrLog.start();
}

// ---- Start-up ---------------------------------------------------------------

namespace {

// A settings file that is there but gives nothing explains every failure
// that follows (no database folder, no log folder): said on standard error,
// where whoever started the program looks, and in the module's log.
void reportRegistryProblem()
{
    const QString line = mdlZLRegistry::MachineFileProblem();
    if (line.isEmpty())
        return;
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    mdlZLErrorLogging::WriteLogLine(line);
}

}  // namespace

void ZlStartModule(const QString& moduleName, ZlMainForm* mainForm)
{
    // The programs this one starts inherit the home as an absolute path, so
    // that they and the process list agree on which home they serve.
    mdlZLCommon::ExportHomeFolder();
    ProcessContext& c = ctx();
    c.ModuleName = moduleName;
    c.log_to_disk = true;
    mdlZLErrorLogging::InstallCommonErrorHandler();
    mdlZLRegistry::LoadSettings();
    mdlZLRegistry::LoadMonitorSettings();
    mdlZLErrorLogging::InitLogQueues();
    reportRegistryProblem();
    if (mainForm) {
        // The constructor has normally added the window already; a second entry would list it
        // twice.
        if (!Forms().contains(QPointer<QObject>(mainForm)))
            Forms().append(QPointer<QObject>(mainForm));
        // Without a main form this is skipped and MainFormIndex keeps its earlier value.
        c.MainFormIndex = int(Forms().indexOf(QPointer<QObject>(mainForm)));
    }
    c.ProgramHalting = false;
}

void ZlHeartbeat()
{
    mdlZLRegistry::LoadMonitorSettings();
    mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor"), QStringLiteral("running"),
                                QString());
}
