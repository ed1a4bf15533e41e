// The desktop hand-over: the publication under SOFTWARE\Tessarin\Transfer
// (settings, running state with its lock, recipient and group lists), the
// reader of the message entries under its Messages subkey, and the window
// "GET ASCII" whose "beepsend" texts are queued and read in the input pass.
#include "shared/files/FileMaker.h"
#include "shared/files/OwnFolder.h"
#include "inputs/ascii/Acceptance.h"
#include "inputs/ascii/RizEdaviReaders.h"

#include "shared/files/FolderMaker.h"
#include "shared/text/Cp1252.h"
#include "shared/db/DBObject.h"
#include "shared/log/ErrorGuard.h"
#include "shared/notices/InputHandOver.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/RecordSet.h"
#include "shared/registry/Registry.h"
#include "shared/forms/WindowMessages.h"
#include "shared/db/mdlDatabase.h"
#include "shared/text/mdlZLCommonPattern.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/text/mdlZLCommonText.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/text/ZlText.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace RizEdavi {

namespace {

const QString kTransfer = InputHandOver::TransferKey;
const QString kMessages = InputHandOver::MessagesKey;
constexpr double kPassSeconds = 5.0;

void logGeneral(const QString& text) { Log(QStringLiteral("general"), QStringLiteral("monitor/disk"), text); }

// Rebuilds one list subkey in one locked replace of the registry file, so a
// reader sees the old list or the new one. A database error still writes
// the names read so far.
void rebuildList(RizEdaviState& state, const QString& subkey, const QString& sql, const QString& errorLine)
{
    QStringList names;
    bool failed = false;
    try {
        auto rs = state.db->OpenRecordset(sql, 8, true, true);
        int n = 0;
        for (; !rs->Eof(); rs->MoveNext()) {
            names << mdlDatabase::NzText(rs->Fields(0));
            if (++n % 101 == 0)
                mdlZLCommon::WaitMs(0);
        }
    } catch (const ZlError&) {
        failed = true;
    }
    Registry* reg = Registry::ForRoot(HKEY_LOCAL_MACHINE);
    const QString path = kTransfer + QLatin1Char('\\') + subkey;
    const qint32 rc = reg ? reg->Update([&](RegTree& tree) -> qint32 {
        tree.deleteKey(path);
        RegTree::Key* key = tree.createKey(path);
        if (!key)
            return ERROR_INVALID_PARAMETER;
        key->values.clear();
        key->values.reserve(names.size());
        // The key is new and empty: names are appended, a name met twice
        // (letter case aside) only once, without a search per value.
        QSet<QString> seen;
        for (const QString& name : names) {
            if (seen.contains(RegTree::fold(name)))
                continue;
            seen.insert(RegTree::fold(name));
            key->values.append(RegValue::Dword(name, 0));
        }
        return ERROR_SUCCESS;
    })
                          : ERROR_INVALID_HANDLE;
    if (failed || rc != ERROR_SUCCESS)
        logGeneral(errorLine);
}

// The message of one entry or window text, after its three parts were taken.
void handleHandOver(RizEdaviState& state, const TemplateSettings& pass, MessageUnderWork& msg, ReaderKind kind,
                    const char* procedure, QString recipients, QString sender, QString text)
{
    const auto split = [&](const QString& exchange) {
        QString rest;
        mdlZLCommon::SplitFirstLine(exchange, recipients, rest, QString(), QString());
        mdlZLCommon::SplitFirstLine(rest, sender, text, QString(), QString());
    };
    QString exchange = recipients + QStringLiteral("\r\n") + sender + QStringLiteral("\r\n") + text + QStringLiteral("\r\n");
    if (ExchangeFilter(state, pass, true, exchange, msg) && !msg.aborted)
        split(exchange);
    if (msg.aborted)
        return;
    recipients = mdlZLCommon::TrimWhitespace(recipients);
    sender = mdlZLCommon::TrimWhitespace(sender);
    exchange = recipients + QStringLiteral("\r\n") + sender + QStringLiteral("\r\n") + text + QStringLiteral("\r\n");
    if (ExchangeFilter(state, pass, false, exchange, msg) && !msg.aborted)
        split(exchange);
    if (msg.aborted)
        return;
    msg.recipients_line = mdlZLCommon::TrimWhitespace(recipients);
    msg.sender = ZlText::CutChars(mdlZLCommon::TrimWhitespace(sender), 80);
    msg.text = CutMessageText(text);
    AcceptRecipients(state, msg, kind, nullptr, procedure);
}

}  // namespace

// ---- Publication ----------------------------------------------------------------

QString RunningEventPath()
{
    QString home = qEnvironmentVariable("ZEPHLINK_HOME");
    if (home.isEmpty())
        home = QStringLiteral("/var/lib/zephlink");
    return home + QStringLiteral("/run/TessarinIsRunning");
}

void UpdateIntegrationSettings(RizEdaviState& state)
{
    try {
        mdlZLRegistry::CreateKey(kTransfer, HKEY_LOCAL_MACHINE);
        mdlZLRegistry::CreateKey(kMessages, HKEY_LOCAL_MACHINE);
        mdlZLRegistry::CreateKey(kTransfer + QStringLiteral("\\Recipients"), HKEY_LOCAL_MACHINE);
        mdlZLRegistry::CreateKey(kTransfer + QStringLiteral("\\Groups"), HKEY_LOCAL_MACHINE);
        // The window's handle is the process id: the window-message socket
        // is found by caption, the id tells whose window it is.
        mdlZLRegistry::SetValue(kTransfer, QStringLiteral("Handle"), qint64(::getpid()), REG_DWORD);
        mdlZLRegistry::SetValue(kTransfer, QStringLiteral("Stop"), qint32(0), REG_DWORD);
        // Only a text that reads as the number 1 keeps the paths; a missing,
        // empty or other text is a type mismatch that skips this test.
        bool isNumber = false;
        const double readOnly = mdlZLRegistry::QueryValueLM(kTransfer, QStringLiteral("PathsReadOnly")).trimmed().toDouble(&isNumber);
        if (isNumber && readOnly == 1)
            return;
        mdlZLRegistry::SetValue(kTransfer, QStringLiteral("PollingDirectory"), state.rizedavi_path, REG_SZ);
        mdlZLRegistry::SetValue(kTransfer, QStringLiteral("StartCommand"), QString(), REG_SZ);
        // The command-line sender's file: programs here have no extension.
        mdlZLRegistry::SetValue(kTransfer, QStringLiteral("SendCommand"), state.rizedavi_path + QStringLiteral("beepsend32"), REG_SZ);
        mdlZLRegistry::SetValue(kTransfer, QStringLiteral("zledir"), ctx().DB_Dir, REG_SZ);
    } catch (const ZlError&) {
        logGeneral(QStringLiteral("Error updating integration settings"));
    }
}

void UpdateIntegrationRunning(RizEdaviState& state, qint32 running)
{
    try {
        mdlZLRegistry::CreateKey(kTransfer, HKEY_LOCAL_MACHINE);
        mdlZLRegistry::SetValue(kTransfer, QStringLiteral("Running"), running, REG_DWORD);
    } catch (const ZlError&) {
        logGeneral(QStringLiteral("Error updating integration module status"));
        return;
    }
    if (running == 1) {
        if (state.runningEventFd >= 0)
            return;
        const QString path = RunningEventPath();
        // Made inside run/ as the rule opens it (made when missing), never
        // through a link planted at the event's name.
        const OwnFolder run(QFileInfo(path).absolutePath(), OwnFolder::Rule::Owned, FolderMaker::kMode);
        const int fd = run.IsOpen() ? FileMaker::OpenOrCreateAt(run.Fd(), QFile::encodeName(QFileInfo(path).fileName()).constData(),
                                                                O_RDWR | O_CLOEXEC)
                                    : -1;
        if (fd < 0) {
            logGeneral(QStringLiteral("Error updating integration module status"));
            return;
        }
        // The lock goes with the process, however it ends, as the event did.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            logGeneral(QStringLiteral("Error updating integration module status"));
            return;
        }
        state.runningEventFd = fd;
    } else if (state.runningEventFd >= 0) {
        ::close(state.runningEventFd);
        state.runningEventFd = -1;
    }
}

void UpdateIntegrationRecipients(RizEdaviState& state)
{
    rebuildList(state, QStringLiteral("Recipients"),
                QStringLiteral("SELECT \"user\" FROM \"users\" WHERE \"group\" = FALSE AND \"display_group\" = FALSE "
                               "AND \"ascii_service\" = TRUE ORDER BY \"user\""),
                QStringLiteral("Error updating integration recipient list"));
}

void UpdateIntegrationGroups(RizEdaviState& state)
{
    rebuildList(state, QStringLiteral("Groups"),
                QStringLiteral("SELECT \"user\" FROM \"users\" WHERE \"group\" = TRUE AND \"ascii_service\" = TRUE "
                               "ORDER BY \"user\""),
                QStringLiteral("Error updating integration group list"));
}

// ---- Registry entries ---------------------------------------------------------------

void check_registry(RizEdaviState& state)
{
    constexpr const char* kProc = "check_registry";
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    qint32 index = 0;
    QString entry = mdlZLRegistry::EnumSubKey(HKEY_LOCAL_MACHINE, kMessages, index);
    if (entry.isEmpty())
        return;
    const TemplateSettings pass = PassSetUp(state, kProc);
    const double start = SecondsOfDay(state.now());
    while (!entry.isEmpty() && SecondsOfDay(state.now()) - start < kPassSeconds) {
        const QString path = kMessages + QLatin1Char('\\') + entry;
        const QString ready = mdlZLRegistry::QueryValueLM(path, QStringLiteral("Ready")).trimmed();
        if (ready.isEmpty())
            break;  // being written: this one and those after it wait
        bool isNumber = false;
        const double readyValue = ready.toDouble(&isNumber);
        if (isNumber && readyValue == 1) {
            const QString to = mdlZLRegistry::QueryValueLM(path, QStringLiteral("To"));
            const QString from = mdlZLRegistry::QueryValueLM(path, QStringLiteral("From"));
            const QString message = mdlZLRegistry::QueryValueLM(path, QStringLiteral("Message"));
            const QString identity = entry + QChar(0) + to + QChar(0) + from + QChar(0) + message;
            if (!state.undeletable.contains(identity)) {
                Log(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("Working on registry message"));
                MessageUnderWork msg;
                msg.source_name = entry;
                handleHandOver(state, pass, msg, ReaderKind::Registry, kProc, TrimBlanks(to).toLower(), TrimBlanks(from),
                               message);
                mdlZLRegistry::DeleteAllValues(HKEY_LOCAL_MACHINE, path);
                // An entry that stays would give its rows again every pass.
                if (mdlZLRegistry::OpenKey(HKEY_LOCAL_MACHINE, path).valid()) {
                    logGeneral(QStringLiteral("Unable to delete registry message: ") + entry);
                    state.undeletable.insert(identity);
                }
            }
        }
        ++index;
        entry = mdlZLRegistry::EnumSubKey(HKEY_LOCAL_MACHINE, kMessages, index);
    }
}

// ---- Window messages ---------------------------------------------------------------

bool HookCopyData(RizEdaviState& state)
{
    if (state.copyDataWindow)
        return true;
    auto window = std::make_unique<WindowEndpoint>(
        QStringLiteral("GET ASCII"), [&state](quint32 message, quint32, const QByteArray& data) -> quint32 {
            if (message == WindowMessages::WM_COPYDATA)
                ReceiveWM(state, data);
            return 0;
        });
    // The service's user and group may hand over pages; nobody else. The
    // mode is the socket's from its bind on, set on what was bound.
    if (!window->listen(0660))
        return false;
    state.copyDataWindow = std::move(window);
    return true;
}

void UnhookCopyData(RizEdaviState& state)
{
    state.copyDataWindow.reset();
}

void ReceiveWM(RizEdaviState& state, const QByteArray& data)
{
    QByteArray buffer = data.left(255);
    const int nul = buffer.indexOf('\0');
    if (nul >= 0)
        buffer.truncate(nul);
    // Without a NUL in the buffer the text was cut at 255 bytes.
    const QString text = DecodeInput(buffer, nullptr, nullptr, nul < 0 && data.size() > 255);
    if (text.size() < 10 || text.left(9).toLower() != QStringLiteral("beepsend "))
        return;
    state.wm_list.append(text.mid(9));
}

void check_wm_list(RizEdaviState& state)
{
    constexpr const char* kProc = "check_wm_list";
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    if (state.wm_list.isEmpty())
        return;
    const TemplateSettings pass = PassSetUp(state, kProc);
    const double start = SecondsOfDay(state.now());
    while (!state.wm_list.isEmpty() && SecondsOfDay(state.now()) - start < kPassSeconds) {
        Log(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("Working on windows-message message"));
        const QString t = TrimBlanks(state.wm_list.first());
        QString recipients, rest, sender, message;
        bool fits = t.size() > 4;
        if (fits && t.startsWith(QLatin1Char('"'))) {
            const int close = t.indexOf(QLatin1Char('"'), 1);
            fits = close > 0;
            if (fits) {
                recipients = t.mid(1, close - 1);
                rest = TrimBlanks(t.mid(close + 1));
            }
        } else if (fits) {
            const int blank = t.indexOf(QLatin1Char(' '));
            fits = blank >= 0 && blank != t.size() - 1;
            if (fits) {
                recipients = t.left(blank);
                rest = t.mid(blank + 1);
            }
        }
        if (fits) {
            const int blank = rest.indexOf(QLatin1Char(' '));
            fits = blank >= 0 && blank != rest.size() - 1;
            if (fits) {
                sender = rest.left(blank);
                message = rest.mid(blank + 1);
            }
        }
        if (fits) {
            MessageUnderWork msg;
            msg.source_name = QStringLiteral("WM");
            handleHandOver(state, pass, msg, ReaderKind::Socket, kProc, recipients, sender, message);
        }
        // Texts that arrived meanwhile were appended: entry 1 is still ours.
        if (!state.wm_list.isEmpty())
            state.wm_list.removeFirst();
        mdlZLCommon::WaitMs(0);
    }
}

}  // namespace RizEdavi
