// The program-control and system helpers of mdlZLAdmin: administrator test,
// which programs run, one service's state, the key made from a full name,
// the DNS servers (the shared resolv.conf reader), the dial-up entries and
// the help file.
#include "admin/shell/mdlZLAdmin.h"
#include "connector/mail/MailHosts.h"
#include "shared/files/SystemFiles.h"
#include "shared/log/ZlError.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/ProcessList.h"
#include "shared/process/ServiceHost.h"
#include "shared/text/Cp1252.h"
#include "shared/widgets/ZlPrompt.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <QFile>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace mdlZLAdmin {

bool IsAdminUser() { return IsAdminUserHook ? IsAdminUserHook() : geteuid() == 0; }

qint32 GetServiceState(const QString& serviceName)
{
    const qint32 state = get_service_status(serviceName);
    QCoreApplication::processEvents();
    return state;
}

uid_t FamilyAccount()
{
    const QString& runType = ctx().Run_Type;
    if (runType != QLatin1String("NTService") && runType != QLatin1String("ZLService"))
        return ::geteuid();
    QByteArray unit;
    if (!SystemFiles::ReadBytes(ServiceHost::UnitFileName(QStringLiteral("zephlink")), unit))
        return ::geteuid();
    QByteArray user;
    for (const QByteArray& line : unit.left(65536).split('\n'))
        if (line.trimmed().startsWith("User="))
            user = line.trimmed().mid(5).trimmed();
    if (user.isEmpty())
        return 0;
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwnam_r(user.constData(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return ::geteuid();
    return found->pw_uid;
}

void FindRunningPrograms(const QString& mode)
{
    const FamilyAccountScope family(FamilyAccount());
    RunningFlags flags;
    const QString& runType = ctx().Run_Type;
    ProcessSource& source = CurrentProcessSource();
    // Every state but stopped, missing and unreadable counts as running.
    flags.Service = GetServiceState(QStringLiteral("zephlink")) > 1;
    if ((runType == QLatin1String("NTService") && mode != QLatin1String("Application")) ||
        mode == QLatin1String("NTService")) {
        QStringList modules = SupervisedProgramNames();
        modules.removeAll(QStringLiteral("zephlink"));
        const QList<qint32> states = source.ServiceStates(modules);
        for (int i = 0; i < modules.size() && i < states.size(); ++i)
            if (states[i] > 1)
                if (bool* flag = flags.FlagOf(modules[i]))
                    *flag = true;
    }
    if (!(mode == QLatin1String("NTService") && runType != QLatin1String("Application")))
        for (const QString& name : source.ProcessNames())
            if (bool* flag = flags.FlagOf(name))
                *flag = true;
    ServiceRunning = flags.Service;
    SchedRunning = flags.Scheduler;
    RizEdaviRunning = flags.RizEdavi;
    RovEridRunning = flags.RovErid;
    DazAzuzazRunning = flags.DazAzuzaz;
    VedEzoRunning = flags.VedEzo;
    ZovEraRunning = flags.ZovEra;
    MailServerRunning = flags.MailServer;
    for (int n = 1; n <= 16; ++n)
        ConnectorRunning[n] = flags.Connector[n];
}

QString MakeSafeName(const QString& text)
{
    QString key;
    // Judged by the character's single-byte form, so letters outside A to Z
    // (accented ones included) are dropped, never kept.
    const QByteArray bytes = Cp1252::fromUnicode(text);
    for (const char byte : bytes) {
        const unsigned char c = static_cast<unsigned char>(byte);
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
            key += QLatin1Char(char(c));
        else if (c >= 'A' && c <= 'Z')
            key += QLatin1Char(char(c - 'A' + 'a'));
        else if (c == ' ' || c == '(' || c == ',' || c == '.')
            key += QLatin1Char('_');
    }
    while (key.contains(QLatin1String("--")))
        key.replace(QLatin1String("--"), QLatin1String("-"));
    while (key.contains(QLatin1String("__")))
        key.replace(QLatin1String("__"), QLatin1String("_"));
    return key;
}

qint32 ListDnsServers(QString& first, QStringList& list)
{
    const qint32 count = MailHosts::GetNetworkDnsList(first, list, ResolvConfFile);
    if (count == 0)
        list = QStringList{QString()};
    return count;
}

void GetDnsServers(QString& primary, QString& secondary) { MailHosts::GetDnsServers(primary, secondary, ResolvConfFile); }

QString TextBeforeNul(const QString& text) { return MailHosts::TrimAtNul(text); }

QString BytesToText(const QByteArray& bytes)
{
    const qsizetype end = bytes.indexOf('\0');
    return Cp1252::toUnicode(end < 0 ? bytes : bytes.left(end));
}

void FillDialUpEntries(QComboBox& combo)
{
    // A pppd peer file is one dial-up entry; its name is the entry's.
    for (const QString& name : SystemFiles::EntryNames(DialUpPeersFolder)) {
        const QFileInfo peer(QDir(DialUpPeersFolder).filePath(name));
        if (!name.startsWith(QLatin1Char('.')) && peer.isFile() && peer.isReadable())
            combo.addItem(name);
    }
}

void online_help()
{
    ErrorTries = 0;
    ErrorCycles = 0;
    // The shell's answer is not looked at: a help file that is not there
    // (none ships here) is no error to tell. Only a failure raised on the
    // way is reported, once.
    try {
        Prompt().ShellOpen(ctx().Prog_Dir + QStringLiteral("zl.chm"));
    } catch (const ZlError& e) {
        HandleError(e, QStringLiteral("Procedure: online_help"));
        if (e.number >= 52 && e.number <= 76)
            MsgBox(QStringLiteral("Unable to open Windows help engine"), ZlButtons::OK,
                   QStringLiteral("Help Not Available"));
    }
}

}  // namespace mdlZLAdmin
