// What a report dialog holds when Print is pressed, taken once so that a
// renderer never reads the live dialog: the scope list's rows with their
// selected flags ("(ALL)" first), the form and output options, the period
// texts and the free-text scope. A renderer takes only what it is asked for.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace zladmin::reports {

// The clock of the report titles when a test fixes it; empty: the corrected
// clock.
inline std::function<QDateTime()> ReportClockForTest;

struct ReportItem {
    QString text;
    bool selected = false;
};

struct ReportRequest {
    qint32 code = 0;  // ReportCode
    // lstRecipients: row 0 "(ALL)", then the items in list order.
    bool all = false;
    QList<ReportItem> items;
    bool toFile = false;  // optSave
    QString path;         // txtSaveTo, as typed
    bool summary = true;  // optSummary; false: details
    bool totalsOnly = false;
    bool fullNames = false;  // chkFullNames
    bool byGroup = true;     // optGroup; false: by recipient
    bool showEmpty = false;  // chkZero of the group list
    bool zeroValues = false;
    qint32 status = 0;  // 0 all, 1 good, 2 bad
    bool repeating = false;  // chkRepeating
    // The ticked boxes of a box scope (connectors, interfaces), by index.
    QList<int> boxes;
    // The period as typed and as read (invalid when it reads as none).
    QString startDate, startTime, endDate, endTime;
    // The period's bounds as the schema's text ("yyyy-MM-dd HH:mm:ss"), read
    // without any zone so that a daylight change moves nothing; empty when
    // a text reads as none.
    QString start, end;
    QString scope;   // the free-text scope box ("(All)" = no condition)
    QString server;  // ReportServer ("" or "(ALL)" = every server)
    QDateTime now;   // the corrected time of the title

    // The items rule 5 takes: every item under "(ALL)", else the selected.
    QStringList Taken() const
    {
        QStringList out;
        for (const ReportItem& i : items)
            if (all || i.selected)
                out << i.text;
        return out;
    }
};

}  // namespace zladmin::reports
