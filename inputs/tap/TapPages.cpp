/*
 * Carries a received page from the filters through the recipient lookup to a queue row or a
 * reported refusal. PreparePage comes first because it may rewrite both pager id and text;
 * FindRecipient then works on the resulting id, and its answer decides between QueuePage and
 * ReportRejectedPage. A page without text is refused before any of this. The steps share only the
 * TapState and the Page passed to them, and their database work goes over state.db.
 */
#include "inputs/tap/TapPages.h"

#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/db/mdlDatabaseTemplates.h"
#include "shared/input/InputFilters.h"
#include "shared/input/InputNotices.h"
#include "shared/input/InputQueueRow.h"
#include "shared/input/InputText.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/text/mdlZLCommonPattern.h"
#include "shared/text/ZlText.h"

namespace ZLGTap {

namespace {

constexpr const char* kProc = "ProcessInput";
const QString kLine40(40, QLatin1Char('-'));

void log(const char* level, const char* dest, const QString& text)
{
    mdlZLErrorLogging::LogEvent(QLatin1String(level), QLatin1String(dest), QStringLiteral("general"), text);
}
void monitor(const char* event)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor"), QLatin1String(event), QString());
}

// A digit string without its leading zeros ("" is 0).
QString digitValue(const QString& digits)
{
    qsizetype i = 0;
    while (i < digits.size() && digits.at(i) == QLatin1Char('0'))
        ++i;
    return digits.mid(i);
}
// a <= b for digit strings of any length.
bool notAbove(const QString& a, const QString& b)
{
    const QString x = digitValue(a), y = digitValue(b);
    // Without leading zeros the longer string is the larger number, and strings of equal length
    // compare like numbers. "0099" against "100" becomes "99" against "100", two digits against
    // three, so it is not above. Nothing is converted, so long ids cannot overflow.
    return x.size() != y.size() ? x.size() < y.size() : x <= y;
}
// Accepts ASCII digits only; QChar::isDigit would also take the digits of other scripts.
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
// The characters before the first digit, and the run of digits after them.
void prefixAndNumber(const QString& id, QString& prefix, QString& number)
{
    qsizetype i = 0;
    while (i < id.size() && !isDigit(id.at(i)))
        ++i;
    prefix = id.left(i);
    qsizetype j = i;
    while (j < id.size() && isDigit(id.at(j)))
        ++j;
    // Whatever follows the first run of digits is ignored: "AB012C34" gives prefix "AB" and number
    // "012". An id without digits is all prefix, with an empty number that counts as 0.
    number = id.mid(i, j - i);
}

// One filter stage over the hand-over text; true when it dropped the page.
bool filterStage(TapState& state, const TemplateSettings& pass, bool raw, Page& page)
{
    // The hand-over form is the id, an empty line, then the text. A filter's result is split by
    // the same layout below, so it has to keep these lines.
    const QString input = page.PagerId + QStringLiteral("\r\n\r\n") + page.PageText + QStringLiteral("\r\n");
    QString text = input;
    InputFilters::FilterWork fw;
    if (!InputFilters::ExchangeFilter(state.ExchangeFolder, pass, raw, text, fw))
        return false;
    if (fw.aborted)
        return true;
    // A filter error, or the raw filter's marker for no change, puts the text handed over back in
    // place, so the marker itself never becomes page text.
    if (fw.filter_error || (raw && pass.UseFilterDll.Value && text == QStringLiteral("~~~UNCHANGED~~~")))
        text = input;
    QString first, rest, second, remainder;
    mdlZLCommon::SplitFirstLine(text, first, rest, text, QString());
    // The second split takes off the separating line, which is discarded; "123", an empty line and
    // "Call" give id "123" and a text beginning with "Call".
    mdlZLCommon::SplitFirstLine(rest, second, remainder, rest, QString());
    page.PagerId = first;
    page.PageText = remainder;
    return false;
}

}  // namespace

bool InAhmRange(const QString& firstId, const QString& lastId, const QString& pagerId)
{
    if (firstId == QLatin1String("*") && lastId == QLatin1String("*"))
        return true;
    QString letters, digits;
    // Gathers every non-digit wherever it stands, unlike prefixAndNumber, which stops at the first
    // digit: "A1B2" gives letters "AB" and digits "12".
    for (const QChar c : pagerId)
        (isDigit(c) ? digits : letters) += c;
    QString prefix, first, lastPrefix, last;
    prefixAndNumber(firstId, prefix, first);
    prefixAndNumber(lastId, lastPrefix, last);
    // Only the first id's prefix is compared. For "A100" to "A200", the pager id "A0150" has
    // letters "A" and number 150, so it matches, while "B150" does not.
    return prefix == letters && notAbove(first, digits) && notAbove(digits, last);
}

bool PreparePage(TapState& state, Page& page)
{
    TemplateSettings pass;
    mdlDatabase::DefaultTemplateSettings(pass);
    TemplateSettings interfaceRec, globalRec;
    Guarded(kProc, [&] {
        // Both records are reset inside the guarded step, so a repeat after a database error does
        // not build on half-loaded values.
        mdlDatabase::DefaultTemplateSettings(interfaceRec);
        mdlDatabase::DefaultTemplateSettings(globalRec);
        mdlDatabase::LoadInterfaceAndGlobalTemplates(5, *state.db, interfaceRec, globalRec);
    });
    mdlDatabase::MergeTemplateSettings(pass, interfaceRec);
    mdlDatabase::MergeTemplateSettings(pass, globalRec);
    // The raw stage runs first and the second one sees its result; a page dropped by the first
    // never reaches the second.
    if (filterStage(state, pass, true, page) || filterStage(state, pass, false, page))
        return true;
    // Cut after the filters, so that a text they lengthened is limited as well.
    page.PageText = ZlText::CutChars(page.PageText, 16000);
    page.PagerId = InputText::TrimBlanks(page.PagerId);
    return false;
}

Recipient FindRecipient(TapState& state, const QString& pagerId)
{
    return Guarded(kProc, [&] {
        Recipient r;
        DBObject& db = *state.db;
        auto rs = db.OpenRecordset(QStringLiteral("SELECT \"tap_service\" FROM \"users\" WHERE \"ad_hoc\" = FALSE AND "
                                                  "\"multi_page\" = FALSE AND \"user\" = ? LIMIT 1"),
                                   8, true, true, -1, {pagerId});
        if (!rs->Eof()) {
            // A users row for the pager id settles the matter: with the TAP service off or null
            // the page is refused, and the ahm ranges are not tried.
            r.found = rs->Fields(QStringLiteral("tap_service")).toCBool().value_or(false);
            r.user = pagerId;
            return r;
        }
        rs.reset();
        const QString id = InputText::TrimBlanks(pagerId);
        QString mapped;
        bool matched = false;
        auto map = db.OpenRecordset(QStringLiteral("SELECT \"first_id\", \"last_id\", \"recipient\" FROM \"ahm\""));
        // The first matching range wins, and the query sets no order, so overlapping ranges depend
        // on the order in which the rows arrive.
        for (; !map->Eof(); map->MoveNext()) {
            if (InAhmRange(mdlDatabase::NzText(map->Fields(QStringLiteral("first_id"))),
                           mdlDatabase::NzText(map->Fields(QStringLiteral("last_id"))), id)) {
                mapped = mdlDatabase::NzText(map->Fields(QStringLiteral("recipient")));
                matched = true;
                break;
            }
        }
        map.reset();
        if (!matched)
            return r;
        // The mapped name counts only if a users row exists for it; otherwise the result stays not
        // found.
        auto user = db.OpenRecordset(QStringLiteral("SELECT 1 FROM \"users\" WHERE \"user\" = ? LIMIT 1"), 8, true, true,
                                     -1, {mapped});
        if (!user->Eof()) {
            r.found = true;
            r.user = mapped;
            r.viaMap = true;
        }
        return r;
    });
}

void QueuePage(TapState& state, const Page& page, const Recipient& r)
{
    InputQueueRow::QueueRow row;
    row.station = 5;
    row.creator_name = state.CreatorName;
    row.creator_machine = state.CreatorMachine;
    row.retry_interval = state.RetryInterval;
    // Pager id "A150" mapped to user "ops" gives user "ops", pin "A150" and original recipient
    // "ops-A150"; without a map, user and original recipient are both "A150" and the pin is empty.
    row.user = r.viaMap ? r.user : page.PagerId;
    row.pin = r.viaMap ? page.PagerId : QString();
    row.message = page.PageText;
    row.frm = state.vedezo_sender;
    row.original_recipient = r.viaMap ? r.user + QLatin1Char('-') + page.PagerId : page.PagerId;
    // The id is fetched in its own guarded step, so repeating it after an error cannot insert a
    // row twice.
    row.transaction = Guarded(kProc, [&] { return mdlDatabase::GetUniqueId(*state.db); });
    InputQueueRow::InsertQueueRow(*state.db, row, kProc);
    monitor("good");
    log("general", "monitor/disk", QStringLiteral("Message accepted. Recipient: ") + row.original_recipient);
    log("detail", "monitor/disk", kLine40);
}

void ReportRejectedPage(TapState& state, const Page& page, const QString& reason)
{
    monitor("bad");
    log("general", "monitor/disk/message", QStringLiteral("Message rejected. Recipient: ") + page.PagerId);
    // The full stop is added for the log line only; the notice below gets the reason unchanged.
    log("detail", "monitor/disk",
        reason.startsWith(QStringLiteral("Recipient")) ? reason + QLatin1Char('.') : reason);
    log("general", "monitor/disk", kLine40);
    // The notice carries the page text as MaskMessage returns it, not the text itself.
    InputNotices::SendNotifications(state.db, {state.RoveridEnabled, state.Postmaster, state.Domain, state.MailOutDir},
                                    mdlZLErrorLogging::MaskMessage(page.PageText), state.vedezo_sender, page.PagerId,
                                    true, reason);
}

}  // namespace ZLGTap
