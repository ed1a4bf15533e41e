// Connector assignment: counts each carrier's waiting rows and writes the
// key of a carrier with unclaimed rows into the dialers row of a free,
// non-dedicated connector; a carrier in a dedicated connector's "|" list is
// never given to another. Reports the waiting rows as a "pending" event.
#include "scheduler/SchedRoutingRow.h"

#include "shared/db/DBObject.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/RecordSet.h"

#include <QStringList>

using namespace SchedRoutingDetail;

namespace {

constexpr const char* kProc = "schedule_dialers";

// Columns of the candidate table.
enum Col { cCarrier = 0, cServed, cOpenCount, cOnDedicated, cLastConnector, cLineCarrier, cEffectivePriority };
constexpr int kColumns = 7;

// Carriers first, each one's waiting rows through the queue index (carrier,
// sent, scheduled): SQLite keeps a CROSS JOIN in the order written, and left
// to choose it read every scheduled row, the delivered rows kept until the
// nightly purge among them, on each pass. PostgreSQL plans it as the inner
// join it is.
const QString kSummary = QStringLiteral(
    "SELECT c.\"carrier\", c.\"retries\", c.\"last_try\", c.\"last_dialer\", c.\"dial_type\", c.\"priority\","
    " MAX(m.\"priority\") AS maxp, MIN(m.\"priority\") AS minp, COUNT(m.\"message_id\") AS message_count,"
    " SUM(CASE WHEN m.\"lock\" = TRUE THEN 1 ELSE 0 END) AS locked"
    " FROM \"carriers\" AS c CROSS JOIN \"messages\" AS m"
    " WHERE c.\"carrier\" = m.\"carrier\" AND m.\"scheduled\" = TRUE AND m.\"sent\" = FALSE"
    " GROUP BY c.\"carrier\", c.\"retries\", c.\"last_try\", c.\"last_dialer\", c.\"dial_type\", c.\"priority\""
    " ORDER BY c.\"carrier\"");

struct Slot {
    bool exists = false;
    bool run = false;
    bool state = false;
    qint32 port = 0;
    bool dedicated = false;
    bool carrierNull = true;
    QString carrier;
    bool assigned = false;  // written by this call
    bool isFree() const { return exists && run && state && !carrierNull && carrier.isEmpty(); }
};

qint32 num(const VbValue& v, qint32 nullValue = 0) { return v.toCLng().value_or(nullValue); }
double key(const SchedTable& t, int column, int row) { return t[column][row].toCDbl().value_or(0.0); }

}  // namespace

void SchedRouting::SwapArray(SchedTable& table, int columnCount, int rowA, int rowB)
{
    for (int c = 0; c < columnCount; ++c)
        std::swap(table[c][rowA], table[c][rowB]);
}

void SchedRouting::ArrayQuickSort(SchedTable& table, int columnCount, int keyColumn, int low, int high)
{
    if (high == 0) {
        low = 0;
        high = table.empty() ? -1 : int(table[0].size()) - 1;
    }
    if (high < 0)
        return;
    int i = low;
    int j = high;
    const double pivot = key(table, keyColumn, (low + high) / 2);
    do {
        while (i < high && key(table, keyColumn, i) < pivot)
            ++i;
        while (j > low && pivot < key(table, keyColumn, j))
            --j;
        if (i <= j) {
            SwapArray(table, columnCount, i, j);
            ++i;
            --j;
        }
    } while (i <= j);
    if (low < j)
        ArrayQuickSort(table, columnCount, keyColumn, low, j);
    if (i < high)
        ArrayQuickSort(table, columnCount, keyColumn, i, high);
}

qint32 SchedRouting::schedule_dialers()
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    qint32 pendingTotal = 0;
    const auto finish = [&] {
        ++*rotationOffset_;
        if (*rotationOffset_ > 1000)
            *rotationOffset_ = 0;
        return pendingTotal;
    };

    auto summary = Guarded(kProc, [&] { return db().OpenRecordset(kSummary, 8, true, true, -1); });
    if (summary->Eof()) {
        Log("general", "monitor", "pending", QStringLiteral("0"));
        return finish();
    }
    // A first row that cannot be read ends the call quietly.
    if (summary->Fields(QStringLiteral("dial_type")).isNull())
        return finish();

    SchedTable table(kColumns);
    bool sortNeeded = false;
    const QDateTime now = clock_.CorrectedNow();
    for (; !summary->Eof(); summary->MoveNext()) {
        const qint32 count = num(summary->Fields(QStringLiteral("message_count")));
        pendingTotal += count;
        const qint32 open = count - std::abs(num(summary->Fields(QStringLiteral("locked"))));
        if (open <= 0)
            continue;
        const qint32 retries = num(summary->Fields(QStringLiteral("retries")));
        const auto lastTry = summary->Fields(QStringLiteral("last_try")).toCDate();
        // A carrier whose last call failed rests for retry_interval seconds.
        if (retries > 0 && lastTry && lastTry->addSecs(retry_interval) > now)
            continue;
        const qint32 priority = num(summary->Fields(QStringLiteral("priority")), 100);
        const qint32 maxp = num(summary->Fields(QStringLiteral("maxp")), 100);
        const qint32 minp = num(summary->Fields(QStringLiteral("minp")), 100);
        const QString dialType = summary->Fields(QStringLiteral("dial_type")).toText();
        static const QStringList lineCodes = {QStringLiteral("gsm"), QStringLiteral("tap"), QStringLiteral("ucp"),
                                              QStringLiteral("fax"), QStringLiteral("ser")};
        table[cCarrier].push_back(VbValue(summary->Fields(QStringLiteral("carrier")).toText()));
        table[cServed].push_back(VbValue(false));
        table[cOpenCount].push_back(VbValue(open));
        table[cOnDedicated].push_back(VbValue(false));
        table[cLastConnector].push_back(VbValue(num(summary->Fields(QStringLiteral("last_dialer")))));
        table[cLineCarrier].push_back(VbValue(lineCodes.contains(dialType, Qt::CaseSensitive)));
        table[cEffectivePriority].push_back(VbValue(std::min(minp, priority)));
        if (priority != 100 || maxp > 100 || minp < 100)
            sortNeeded = true;
    }
    summary.reset();
    Log("general", "monitor", "pending", QString::number(pendingTotal));
    const int n = int(table[cCarrier].size());
    if (n == 0)
        return finish();

    // The connectors are the dialers rows that exist, by their number; a missing
    // row is a slot that is never free.
    Slot connectors[17];
    Guarded(kProc, [&] {
        for (Slot& s : connectors)
            s = Slot();
        auto rs = db().OpenRecordset(QStringLiteral("SELECT \"num\", \"run\", \"state\", \"port\", \"dedicated\","
                                                   " \"carrier\" FROM \"dialers\" ORDER BY \"num\""),
                                    8, true, true, -1);
        for (; !rs->Eof(); rs->MoveNext()) {
            const qint32 k = num(rs->Fields(QStringLiteral("num")));
            if (k < 1 || k > 16 || connectors[k].exists)
                continue;
            Slot& s = connectors[k];
            s.exists = true;
            s.run = rs->Fields(QStringLiteral("run")).toCBool().value_or(false);
            s.state = rs->Fields(QStringLiteral("state")).toCBool().value_or(false);
            s.port = num(rs->Fields(QStringLiteral("port")));
            s.dedicated = rs->Fields(QStringLiteral("dedicated")).toCBool().value_or(false);
            const VbValue carrier = rs->Fields(QStringLiteral("carrier"));
            s.carrierNull = carrier.isNull();
            s.carrier = carrier.toText();
        }
    });
    bool anyFree = false;
    for (int c = 1; c <= 16; ++c)
        anyFree = anyFree || connectors[c].isFree();
    if (!anyFree)
        return finish();

    // Carriers a connector's field names already; a dedicated list keeps
    // its carriers to itself. Pieces compare exactly, blanks trimmed.
    for (int c = 1; c <= 16; ++c) {
        if (!connectors[c].exists || connectors[c].carrier.isEmpty())
            continue;
        for (const QString& piece : connectors[c].carrier.split(QLatin1Char('|'))) {
            const QString name = piece.trimmed();
            for (int k = 0; k < n; ++k) {
                if (table[cCarrier][k].toText() == name) {
                    table[cServed][k] = VbValue(true);
                    table[cOnDedicated][k] = VbValue(connectors[c].dedicated);
                }
            }
        }
    }

    const auto b = [&](int column, int k) { return table[column][k].toCBool().value_or(false); };
    const auto openCount = [&](int k) { return num(table[cOpenCount][k]); };
    const auto searchSlot = [&](int k, int i) {
        // The connector after the one that served the carrier last comes first.
        const qint32 last = num(table[cLastConnector][k]);
        return int(((qint64(last) + i - 1) % 16 + 16) % 16) + 1;
    };
    const auto assign = [&](int k, int c) {
        connectors[c].carrier = table[cCarrier][k].toText();
        connectors[c].assigned = true;
    };
    // The first free slot in k's search order that accept() takes.
    const auto firstFree = [&](int k, const std::function<bool(const Slot&)>& accept) {
        for (int i = 1; i <= 16; ++i) {
            const int c = searchSlot(k, i);
            if (connectors[c].isFree() && accept(connectors[c]))
                return c;
        }
        return 0;
    };
    const auto withPort = [](const Slot& s) { return s.port > 0; };
    const auto portZero = [](const Slot& s) { return s.port == 0; };
    const auto anyPort = [](const Slot&) { return true; };
    const auto rotated = [&](int j) { return int((qint64(j) + *rotationOffset_) % n); };

    if (sortNeeded) {
        ArrayQuickSort(table, kColumns, cEffectivePriority, 0, 0);
        // The priority pass looks at neither line codes nor ports.
        for (int k = 0; k < n; ++k) {
            if (b(cOnDedicated, k) || b(cServed, k) || openCount(k) <= 0)
                continue;
            if (const int c = firstFree(k, anyPort))
                assign(k, c);
        }
    } else {
        for (int j = 0; j < n; ++j) {
            const int k = rotated(j);
            if (b(cOnDedicated, k) || b(cServed, k) || openCount(k) <= 0 || !b(cLineCarrier, k))
                continue;
            if (const int c = firstFree(k, withPort))
                assign(k, c);
        }
        for (int j = 0; j < n; ++j) {
            const int k = rotated(j);
            if (b(cOnDedicated, k) || b(cServed, k) || openCount(k) <= 0 || b(cLineCarrier, k))
                continue;
            int c = firstFree(k, portZero);
            if (c == 0)
                c = firstFree(k, anyPort);
            if (c)
                assign(k, c);
        }
    }

    // Extra connectors for carriers with many open rows, one for each
    // dialer_threshold rows.
    const auto extraWalk = [&](int k, const std::function<bool(const Slot&)>& accept) {
        bool assignedAny = false;
        for (int i = 1; i <= 16; ++i) {
            const int c = searchSlot(k, i);
            if (!connectors[c].isFree() || !accept(connectors[c]))
                continue;
            assign(k, c);
            assignedAny = true;
            table[cOpenCount][k] = VbValue(qint32(openCount(k) - dialer_threshold));
            if (openCount(k) < 1)
                break;
        }
        return assignedAny;
    };
    for (int j = 0; j < n; ++j) {
        const int k = rotated(j);
        if (!b(cOnDedicated, k) && openCount(k) > dialer_threshold && b(cLineCarrier, k))
            extraWalk(k, withPort);
    }
    for (int j = 0; j < n; ++j) {
        const int k = rotated(j);
        if (!b(cOnDedicated, k) && openCount(k) > dialer_threshold && !b(cLineCarrier, k)) {
            if (!extraWalk(k, portZero))
                extraWalk(k, anyPort);
        }
    }

    // Only the connectors assigned now are written, and only while the field is
    // still empty: a connector that cleared or took its slot meanwhile is
    // never overwritten.
    for (int c = 1; c <= 16; ++c) {
        if (!connectors[c].assigned || connectors[c].dedicated)
            continue;
        Guarded(kProc, [&] {
            db().Execute(QStringLiteral("UPDATE \"dialers\" SET \"carrier\" = ? WHERE \"num\" = ? AND \"carrier\" = ''"),
                        -1, Bind({connectors[c].carrier, c}));
        });
    }
    return finish();
}
