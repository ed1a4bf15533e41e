#include "inputs/mail/SenderLists.h"

#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/input/InputText.h"
#include "shared/log/ZlError.h"
#include "shared/log/mdlZLErrorLogging.h"


namespace ZLGMail {

namespace {

// The lines of a list file (a line ends at CR or CR LF; a lone LF too, as a
// file written on Linux has them). ok false when it exists but is unreadable.
// The list is the operator's: taken only as a file the family takes as its
// own (OwnFolder::ReadOwnFile); any other says so in the log and lists
// nothing.
QStringList fileLines(const QString& path, bool& ok)
{
    ok = true;
    QByteArray bytes;
    QString refusal;
    if (!OwnFolder::ReadOwnFile(path, OwnFolder::Rule::Owned, bytes, &refusal)) {
        if (!refusal.isEmpty())
            mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                                        refusal);
        else
            ok = !mdlZLCommon::isfile(path);
        return {};
    }
    const QString text = InputText::DecodeInput(bytes);
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t.split(QLatin1Char('\n'));
}

QStringList globalList(const QString& path, bool keywords)
{
    if (!mdlZLCommon::isfile(path))
        return {};
    bool ok = true;
    const QStringList lines = fileLines(path, ok);
    if (!ok)
        throw ZlError(75, QStringLiteral("Path/File access error"), QStringLiteral("form_load"));
    QStringList out;
    for (const QString& line : lines) {
        const QString entry = InputText::TrimBlanks(line.toLower());
        if (entry.isEmpty())
            continue;
        out << (keywords ? PrepareKeyword(entry) : entry);
    }
    return out;
}

// An entry matches the end of the sender; "*" matches every sender.
bool matches(const QString& entry, const QString& sender)
{
    return entry == QLatin1String("*") || (!entry.isEmpty() && sender.endsWith(entry));
}

bool anyMatch(const QStringList& entries, const QString& sender)
{
    for (const QString& e : entries)
        if (matches(e, sender))
            return true;
    return false;
}

// A per-mailbox file is named by the mailbox, which comes from outside: a
// plain name only, never a path.
bool plainName(const QString& mailbox)
{
    return !mailbox.isEmpty() && !mailbox.contains(QLatin1Char('/')) && !mailbox.contains(QChar(0)) &&
           mailbox != QLatin1String(".") && mailbox != QLatin1String("..");
}

bool mailboxListMatches(const QString& path, bool trimEntries, const QString& sender)
{
    if (!mdlZLCommon::isfile(path))
        return false;
    bool ok = true;
    for (const QString& line : fileLines(path, ok)) {
        const QString entry = trimEntries ? InputText::TrimBlanks(line.toLower()) : line.toLower();
        if (matches(entry, sender))
            return true;
    }
    return false;
}

}  // namespace

QString PrepareKeyword(const QString& line)
{
    QString k = line;
    if (k.size() <= 1)
        return k;
    if (k.startsWith(QLatin1Char('*')))
        k.remove(0, 1);
    else
        k.prepend(QLatin1Char(' '));
    if (k.size() > 1 && k.endsWith(QLatin1Char('*')))
        k.chop(1);
    else
        k.append(QLatin1Char(' '));
    return k;
}

void LoadSenderLists(SenderLists& lists, const QString& dbDir)
{
    const QString folder = dbDir + QStringLiteral("Filters/");
    lists.AllowList = globalList(OwnFolder::FindNoCase(folder + QStringLiteral("Global.Allow")), false);
    lists.AllowListLoaded = !lists.AllowList.isEmpty();
    lists.DenyList = globalList(OwnFolder::FindNoCase(folder + QStringLiteral("Global.DontAllow")), false);
    lists.DenyListLoaded = !lists.DenyList.isEmpty();
    lists.SpamKeywords = globalList(OwnFolder::FindNoCase(folder + QStringLiteral("SpamKeywords")), true);
    lists.SpamKeywordsLoaded = !lists.SpamKeywords.isEmpty();
}

bool InBlackList(const SenderLists& lists, const QString& dbDir, const QString& mailbox, const QString& sender)
{
    const QString s = sender.toLower();
    const QString folder = dbDir + QStringLiteral("Filters/");
    const bool ownLists = plainName(mailbox);
    bool allowed = lists.AllowListLoaded && anyMatch(lists.AllowList, s);
    if (!allowed && ownLists)
        allowed = mailboxListMatches(OwnFolder::FindNoCase(folder + mailbox + QStringLiteral(".Allow")), true, s);
    if (allowed)
        return false;
    bool denied = lists.DenyListLoaded && anyMatch(lists.DenyList, s);
    if (!denied && ownLists)
        denied = mailboxListMatches(OwnFolder::FindNoCase(folder + mailbox + QStringLiteral(".DontAllow")), false, s);
    return denied;
}

QString HasSpamKeyword(const SenderLists& lists, const QString& text)
{
    if (!lists.SpamKeywordsLoaded)
        return QString();
    const QString lower = text.toLower();
    for (const QString& k : lists.SpamKeywords)
        if (lower.contains(k))
            return k;
    return QString();
}

}  // namespace ZLGMail
