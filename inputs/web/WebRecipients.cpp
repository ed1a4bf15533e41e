#include "inputs/web/WebRecipients.h"

#include "inputs/web/WebReject.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/input/InputQueueRow.h"
#include "shared/input/InputText.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/text/RecipientKeys.h"

#include <QFile>

#include <cmath>

namespace ZLGWeb {

namespace {

constexpr const char* kProc = "check_for_messages";
constexpr int kMaxTokens = 1000;
constexpr int kMaxPrefixes = 100;

bool flagOf(const RecordSet& rs, const char* name)
{
    return rs.Fields(QLatin1String(name)).toCBool().value_or(false);
}

QStringList tokens(const QString& text, int limit)
{
    return InputText::SplitWords(InputText::SeparatorsToBlanks(text), limit, kMaxTokens);
}

void accepted(WebFormMessage& m, const QString& shown)
{
    m.accepted = true;
    MonitorState(QStringLiteral("good"));
    Log(QStringLiteral("general"), QStringLiteral("monitor/disk"),
        QStringLiteral("Message accepted. Recipient: ") + shown + QStringLiteral(" Sender: ") + m.logSender);
}

void insertRow(WebState& state, const WebFormMessage& m, qint32 transaction, const QString& user, const QString& pin,
               const QString& carrier, const QString& original)
{
    InputQueueRow::QueueRow row;
    row.station = 4;
    row.creator_name = state.CreatorName;
    row.creator_machine = state.CreatorMachine;
    row.retry_interval = state.RetryInterval;
    row.user = user;
    row.pin = pin;
    row.message = m.message;
    row.carrier = carrier;
    row.frm = m.sender;
    row.original_recipient = original;
    row.transaction = transaction;
    InputQueueRow::InsertQueueRow(*state.db, row, kProc);
}

void rejectRecipient(WebState& state, const WebFormMessage& m, const QString& token, const QString& reason,
                     const QString& noticeReason, const QString& copyFailure, bool general)
{
    RejectWebFile(state, m, {token, reason, token, noticeReason, copyFailure, general});
}

void listPath(WebState& state, RecipientCache& cache, WebFormMessage& m, const RecipientFlags& owner, qint32 transaction)
{
    const QString copyFailure = QStringLiteral("Unable to copy ascii file to bad folder.");
    const QString list = (owner.multi_page || owner.group_list)
                             ? m.subjectList
                             : m.user + QLatin1Char(' ') + m.subjectList;
    for (const QString& token : tokens(list, 40)) {
        const RecipientFlags* r = cache.Find(*state.db, token);
        if (!r) {
            const QString reason = QStringLiteral("Recipient not found");
            rejectRecipient(state, m, token, reason, reason, copyFailure, false);
        } else if (r->web_service && !r->ad_hoc && !r->multi_page) {
            // Queued under the key its users row stores: the routing
            // compares keys as the engine does, and SQLite's NOCASE folds
            // A-Z alone.
            insertRow(state, m, transaction, r->user, QString(), QString(), r->user);
            accepted(m, token);
        } else {
            const QString reason = QStringLiteral("Not a valid recipient");
            rejectRecipient(state, m, token, reason, reason, copyFailure, false);
        }
    }
    if (!m.accepted)
        RejectWebFile(state, m,
                      {m.userAsRead, QStringLiteral("No valid recipients in message"), m.userAsRead,
                       QStringLiteral("No valid Zephlink recipients in message"),
                       QStringLiteral("Unable to copy web file to bad folder.")});
}

void adHocPath(WebState& state, RecipientCache& cache, WebFormMessage& m, const RecipientFlags& owner, qint32 transaction)
{
    for (const QString& pin : tokens(m.subjectList, 80)) {
        if (InBlackList(state.BlackList, pin)) {
            Log(QStringLiteral("detail"), QStringLiteral("monitor"),
                QStringLiteral("Message to Pin number ") + pin + QStringLiteral(" has been dropped due to black-list"));
            continue;
        }
        const RecipientFlags* r = cache.Find(*state.db, pin);
        if (!r) {
            insertRow(state, m, transaction, owner.user, pin, QString(), owner.user + QLatin1Char('-') + pin);
            accepted(m, m.user + QLatin1Char('-') + pin);
        } else if (r->web_service) {
            insertRow(state, m, transaction, r->user, QString(), r->local ? r->carrier : QString(), r->user);
            accepted(m, pin);
        } else {
            rejectRecipient(state, m, pin,
                            QStringLiteral("Ad-hoc PIN/ID is a recipient with web service disabled: ") + pin,
                            QStringLiteral("Ad-hoc PIN/ID is a recipient with the web service disabled"),
                            QStringLiteral("Unable to copy web file to bad folder."), true);
        }
    }
    if (!m.accepted)
        RejectWebFile(state, m,
                      {m.userAsRead, QStringLiteral("No valid ad-hoc pin numbers in message"), m.user,
                       QStringLiteral("No valid ad-hoc pin numbers in message"),
                       QStringLiteral("Unable to copy web file to bad folder.")});
}

}  // namespace

void RecipientCache::load(DBObject& db)
{
    Guarded(kProc, [&] {
        byKey_.clear();
        auto rs = db.OpenRecordset(QStringLiteral("SELECT \"user\", \"ad_hoc\", \"multi_page\", \"web_service\", \"local\", "
                                                  "\"group_list\", \"display_group\", \"carrier\" FROM \"users\""));
        for (; !rs->Eof(); rs->MoveNext()) {
            if (flagOf(*rs, "display_group"))
                continue;  // tree folders receive nothing
            RecipientFlags f;
            f.user = mdlDatabase::NzText(rs->Fields(QStringLiteral("user")));
            f.ad_hoc = flagOf(*rs, "ad_hoc");
            f.multi_page = flagOf(*rs, "multi_page");
            f.web_service = flagOf(*rs, "web_service");
            f.local = flagOf(*rs, "local");
            f.group_list = flagOf(*rs, "group_list");
            f.carrier = mdlDatabase::NzText(rs->Fields(QStringLiteral("carrier")));
            const QString key = RecipientKeys::LookupKey(f.user);
            if (!byKey_.contains(key))
                byKey_.insert(key, f);
        }
    });
}

const RecipientFlags* RecipientCache::Find(DBObject& db, const QString& key)
{
    if (byKey_.isEmpty())
        load(db);
    auto it = byKey_.constFind(RecipientKeys::LookupKey(key));
    return it == byKey_.constEnd() ? nullptr : &it.value();
}

void QueueWebMessage(WebState& state, RecipientCache& cache, WebFormMessage& m)
{
    const RecipientFlags* owner = cache.Find(*state.db, m.user);
    if (!owner) {
        RejectWebFile(state, m,
                      {m.userAsRead, QStringLiteral("Recipient record not found or web service not enabled for recipient."),
                       m.userAsRead, QStringLiteral("Recipient record not found or web service not enabled for recipient."),
                       QStringLiteral("Unable to copy web file to bad folder.")});
        return;
    }
    if (!owner->web_service) {
        RejectWebFile(state, m,
                      {m.user, QStringLiteral("Web Service not enabled for Recipient"), m.user,
                       QStringLiteral("Web Service not enabled for Recipient"),
                       QStringLiteral("Unable to copy web file to bad folder.")});
        return;
    }
    const RecipientFlags flags = *owner;
    const qint32 transaction = Guarded(kProc, [&] { return mdlDatabase::GetUniqueId(*state.db); });
    if (flags.ad_hoc) {
        if (m.subjectList.isEmpty()) {
            RejectWebFile(state, m,
                          {m.userAsRead, QStringLiteral("No valid ad-hoc pin numbers in message"), m.user,
                           QStringLiteral("No valid ad-hoc pin numbers in message"),
                           QStringLiteral("Unable to copy web file to bad folder.")});
            return;
        }
        adHocPath(state, cache, m, flags, transaction);
    } else {
        listPath(state, cache, m, flags, transaction);
    }
}

QString BlackListPrefix(const QString& line)
{
    // Read as a number by its leading part: blanks skipped, a sign, digits,
    // one decimal point and an exponent; the first other character ends it.
    QString number;
    bool point = false, exponent = false, digits = false;
    for (const QChar c : line) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t'))
            continue;
        if (c.isDigit() && c.unicode() < 128) {
            number += c;
            digits = true;
        } else if ((c == QLatin1Char('-') || c == QLatin1Char('+')) &&
                   (number.isEmpty() || number.endsWith(QLatin1Char('E')))) {
            number += c;
        } else if (c == QLatin1Char('.') && !point && !exponent) {
            number += c;
            point = true;
        } else if ((c == QLatin1Char('e') || c == QLatin1Char('E')) && digits && !exponent) {
            number += QLatin1Char('E');
            exponent = true;
        } else {
            break;
        }
    }
    bool ok = false;
    double value = number.toDouble(&ok);
    if (!ok) {
        // A dangling exponent or sign: the number read so far.
        while (!number.isEmpty() && !ok) {
            number.chop(1);
            value = number.toDouble(&ok);
        }
        if (!ok)
            value = 0;
    }
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    QString text = QString::number(value, 'G', 15);
    return text;
}

QStringList GetBlackList(const QString& dbDir)
{
    const QString path = OwnFolder::FindNoCase(dbDir + QStringLiteral("blacklist"));
    QStringList prefixes;
    // The list decides whose pages are refused: taken only as a file the
    // family takes as its own, inside Database/ as the rule opens it. Any
    // other (a link, another account's, one the group may write) blocks
    // nobody and says so; the list is read once a start.
    QByteArray bytes;
    QString refusal;
    if (!OwnFolder::ReadOwnFile(path, OwnFolder::Rule::Owned, bytes, &refusal)) {
        if (!refusal.isEmpty())
            mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor/disk"),
                                        QStringLiteral("general"), refusal);
        return prefixes;
    }
    QString text = InputText::DecodeInput(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();  // the closing line break ends the last line
    for (const QString& line : lines) {
        if (prefixes.size() >= kMaxPrefixes)
            break;  // the list holds 100 prefixes
        prefixes << BlackListPrefix(line);
    }
    return prefixes;
}

bool InBlackList(const QStringList& prefixes, const QString& pin)
{
    for (const QString& p : prefixes)
        if (pin.size() >= p.size() && pin.startsWith(p, Qt::CaseSensitive))
            return true;
    return false;
}

}  // namespace ZLGWeb
