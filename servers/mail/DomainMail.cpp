#include "servers/mail/DomainMail.h"

#include "servers/common/ServerLog.h"
#include "servers/common/TSShared.h"
#include "servers/mail/MailFiles.h"
#include "servers/mail/MailFilters.h"
#include "servers/mail/MailSettings.h"
#include "servers/mail/SmtpDelivery.h"
#include "shared/files/MailboxFolders.h"
#include "shared/process/ServiceHost.h"
#include "shared/text/Cp1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace DomainMail {

namespace {

// The sorted recipient list: order and duplicates without regard to case.
void addSorted(QStringList& list, const QString& item)
{
    const auto at = std::lower_bound(list.begin(), list.end(), item, [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    if (at != list.end() && at->compare(item, Qt::CaseInsensitive) == 0)
        return;
    list.insert(at, item);
}

// The first line of a mailbox's "alias" file, in the codec the alias page
// writes; "" when it has none or it cannot be read.
QString aliasTarget(const QString& aliasFile)
{
    QFile f(aliasFile);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QStringList lines = MailboxFolders::DecodeNameLines(f.readLine());
    return lines.isEmpty() ? QString() : lines.first();
}

void distributeOne(const QString& file, const MailSettings& s, const MailLists& lists, TLog& log)
{
    using MailFiles::CopyAndRename;
    using MailFiles::IsSafeName;
    if (!QFile(file).open(QIODevice::ReadOnly)) {
        log.Add(QStringLiteral("general"), QStringLiteral("- Domain mailbox file not readable, kept: ") +
                                               QFileInfo(file).fileName());
        return;
    }
    QList<QByteArray> header = SmtpDelivery::ReadHeaderBlock(file);
    UnfoldHeaders(header);
    QStringList found;
    for (const char* name : {"TO", "CC", "Resent-To", "Apparently-To"}) {
        QStringList items;
        SplitAddressList(SmtpDelivery::FindHeaderValue(header, QLatin1String(name)), items);
        for (const QString& i : items)
            addSorted(found, i);
    }
    QStringList recipients;
    for (const QString& entry : found) {
        const QString a = MailFiles::CleanAddress(entry);
        if (MailFilters::IsLocalDomain(TSShared::GetAddressDomain(a).toLower(), s.ServerDomain, lists))
            recipients.append(a);
    }
    if (recipients.isEmpty()) {
        const QString n = QString::number(MailFiles::NextFileNumber());
        log.Add(QStringLiteral("general"), QStringLiteral("No recipients found in message ") + n + QStringLiteral(".ml"));
        const QString bad = s.Log_Dir + QStringLiteral("badmsg/");
        if (QFileInfo(bad).isDir())
            CopyAndRename(file, bad, n, {}, QStringLiteral(".ml"));
    }
    for (const QString& a : recipients) {
        const QString stamp = MailFiles::DayAndTime(QDateTime::currentDateTime());
        const auto number = [] { return QString::number(MailFiles::NextFileNumber()); };
        // The header's bytes came in as Latin-1 characters; the name in them
        // is outside text, UTF-8 or the sender's single-byte code page.
        const QString m = Cp1252::decodeOutside(TSShared::GetAddressUser(a).trimmed().toLatin1());
        // The name heads the MailIn file's name, which the mail input reads
        // back up to its first "$".
        if (!MailboxFolders::IsMailboxName(m)) {
            log.Add(QStringLiteral("general"), QStringLiteral("- Recipient names no mailbox: ") + MailFiles::HeaderSafe(a));
            continue;
        }
        const QString box = MailFiles::MailboxFolder(s, m);
        if (MailFiles::MailboxFolderUsable(box, log)) {
            if (QFileInfo::exists(box + QStringLiteral("alias"))) {
                const QString t = aliasTarget(box + QStringLiteral("alias"));
                if (!t.isEmpty() && IsSafeName(t))
                    CopyAndRename(file, MailFiles::MailboxFolder(s, t), stamp + number());
                else if (!t.isEmpty())
                    log.Add(QStringLiteral("general"), QStringLiteral("- Alias names no mailbox: ") + MailFiles::HeaderSafe(t));
            } else {
                CopyAndRename(file, box, stamp + number());
            }
        }
        log.Add(QStringLiteral("general"), QStringLiteral("Message Collected for ") + m);
        CopyAndRename(file, s.MailInDir(), m + QLatin1Char('$') + stamp + number());
    }
    QFile::remove(file);
}

}  // namespace

void UnfoldHeaders(QList<QByteArray>& lines)
{
    for (qsizetype i = 1; i < lines.size();) {
        const QByteArray& l = lines.at(i);
        if (!l.isEmpty() && (l.at(0) == ' ' || l.at(0) == '\t')) {
            lines[i - 1] += l;
            lines.removeAt(i);
        } else {
            ++i;
        }
    }
}

void SplitAddressList(const QString& value, QStringList& list)
{
    QString item;
    bool inBrackets = false;
    for (const QChar c : value) {
        if (c == QLatin1Char('<'))
            inBrackets = true;
        else if (c == QLatin1Char('>'))
            inBrackets = false;
        if (c == QLatin1Char(',')) {
            if (!inBrackets) {
                list.append(item.trimmed());
                item.clear();
            }
            continue;
        }
        item += c;
    }
    if (!item.trimmed().isEmpty())
        list.append(item.trimmed());
}

void DistributeDomainMail(const MailSettings& s, const MailLists& lists, int pauseMs)
{
    const QString dir = s.MailInDir();
    const QStringList names = QDir(dir).entryList({QStringLiteral("*.dpc")}, QDir::Files | QDir::Hidden | QDir::System);
    if (names.isEmpty())
        return;
    auto* log = new TLog(QStringLiteral("ZLGMail"));
    if (pauseMs > 0)
        ServiceHost::WaitUnlessStopSignalled(pauseMs);
    for (const QString& n : names)
        distributeOne(dir + n, s, lists, *log);
    if (log->Count() > 0)
        ServerLog::HandOver(log);
    else
        delete log;
}

}  // namespace DomainMail
