// The operator's log triggers: rules read once per process from
// <DB_Dir>LogMonitorInfo.txt, each starting a program when its find text
// occurs in a logged text. The program and its arguments come from the rule
// alone; the log text only ever fills an argument, so no log text can name a
// program, add an argument or reach a shell. The rules are the operator's
// words, run with the program's rights: the file is believed only as the
// family's own (OwnFolder's file rule, opened inside the database folder),
// and each command starts only as the program rule takes it
// (ProgramStart::StartOrLoad, a named program). Failures lose rules, never
// logs.
#include "shared/log/mdlZLErrorLogging.h"

#include "shared/files/OwnFolder.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/ProgramStart.h"
#include "shared/text/Cp1252.h"
#include "shared/text/mdlZLCommonText.h"

#include <QScopeGuard>
#include <QSet>

#include <cerrno>

namespace mdlZLErrorLogging {

namespace {

constexpr int kMaxTriggers = 100;

struct TriggerState {
    QList<LogTrigger> rules;
    bool LogTriggersLoaded = false;
    // The commands refused so far: each is said once per program start, not
    // at every line that fires it.
    QSet<QString> refusedSaid;
    // A refusal's own line is logged while the triggers run: it fires none.
    bool running = false;
};

void say(const QString& line)
{
    LogEvent(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"), line);
}

TriggerState& state()
{
    static TriggerState s;
    return s;
}

QString replaceAll(QString s, const QString& placeholder, const QString& value)
{
    return s.replace(placeholder, value, Qt::CaseInsensitive);
}

}  // namespace

QStringList SplitCommand(const QString& command)
{
    QStringList words;
    QString word;
    bool inWord = false;
    const qsizetype n = command.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = command[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // Quotes group blanks into one argument and are not part of it.
            inWord = true;
            qsizetype j = i + 1;
            while (j < n && command[j] != c)
                word += command[j++];
            i = j;
            continue;
        }
        if (c.isSpace()) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
            continue;
        }
        word += c;
        inWord = true;
    }
    if (inWord)
        words << word;
    return words;
}

void LoadLogTriggers()
{
    TriggerState& s = state();
    if (s.LogTriggersLoaded)
        return;
    // Until the settings have named the database folder there is no file to
    // read: a line logged that early fires nothing, and the rules are read
    // by the first line logged once the folder is known (never from the
    // folder the program happened to start in).
    if (ctx().DB_Dir.isEmpty())
        return;
    s.LogTriggersLoaded = true;
    s.rules.clear();
    const QString file = ctx().DB_Dir + QStringLiteral("LogMonitorInfo.txt");
    // Opened inside the database folder by the rule of the family's own
    // files: another account's file, one its group may write, a link or a
    // second name names no command this program runs. Such a file is passed
    // over with its line, once: the rules are read once per start.
    QByteArray bytes;
    QString refusal;
    if (!OwnFolder::ReadOwnFile(file, OwnFolder::Rule::Owned, bytes, &refusal)) {
        if (!refusal.isEmpty()) {
            s.running = true;
            const auto done = qScopeGuard([&s] { s.running = false; });
            SkipFailure([&] { say(refusal); });
        }
        return;
    }
    const QString module = ctx().ModuleName.toLower();
    const QStringList fields = mdlZLCommon::SplitInputFields(Cp1252::decodeOutside(bytes));
    // Four fields a rule; a record the file ends inside is not a rule.
    for (qsizetype k = 0; k + 4 <= fields.size() && s.rules.size() < kMaxTriggers; k += 4) {
        const QString ruleModule = fields[k].toLower();
        const bool accepted = ruleModule == module ||
                              (ruleModule == QLatin1String("zlconnectorx") && module.startsWith(QLatin1String("zlconnector")));
        if (!accepted)
            continue;
        LogTrigger t;
        try {
            t.findText = mdlZLCommon::UnescapeText(fields[k + 1]);
        } catch (const std::exception&) {
        }
        try {
            t.command = mdlZLCommon::UnescapeText(fields[k + 2]);
        } catch (const std::exception&) {
        }
        try {
            t.flag = mdlZLCommon::UnescapeText(fields[k + 3]);
        } catch (const std::exception&) {
        }
        s.rules << t;
    }
}

void RunLogTriggers(const QString& text)
{
    TriggerState& s = state();
    if (text.isEmpty() || s.running)
        return;
    QString message;
    message.reserve(text.size());
    for (QChar c : text)
        if (c != QLatin1Char('"') && c.unicode() >= 32)
            message += c;
    // Copied: a started program's events could re-enter and reload nothing,
    // but the list must not change under the loop.
    const QList<LogTrigger> rules = s.rules;
    s.running = true;
    const auto done = qScopeGuard([&s] { s.running = false; });
    for (const LogTrigger& t : rules) {
        if (!text.contains(t.findText))
            continue;
        try {
            QStringList words = SplitCommand(t.command);
            if (!words.isEmpty()) {
                const QString dateTime = DateTimeText();
                // The program comes from the rule alone: the log text never
                // chooses what runs.
                QString program = words.takeFirst();
                program = replaceAll(program, QStringLiteral("%DateTime%"), dateTime);
                program = replaceAll(program, QStringLiteral("%Module%"), ctx().ModuleName);
                for (QString& w : words) {
                    w = replaceAll(w, QStringLiteral("%DateTime%"), dateTime);
                    w = replaceAll(w, QStringLiteral("%Module%"), ctx().ModuleName);
                    w = replaceAll(w, QStringLiteral("%Message%"), message);
                }
                // A program of the program folder by its rule, any other
                // only as root's system program: the file may name any.
                const ProgramStart::Result r = ProgramStart::StartOrLoad(
                    {.file = program, .way = ProgramStart::Way::Detached, .from = ProgramStart::From::Named,
                     .args = words, .hidden = false});
                if (r.Refused() && !s.refusedSaid.contains(program)) {
                    s.refusedSaid.insert(program);
                    say(r.refusal);
                }
            }
        } catch (const std::exception&) {
        }
        if (t.flag == QLatin1String("False"))
            break;
    }
}

const QList<LogTrigger>& LogTriggers() { return state().rules; }

void ResetLogTriggers() { state() = TriggerState(); }

}  // namespace mdlZLErrorLogging
