// The desktop client's four reports, built from a snapshot of the report
// window's choices: sent messages by recipient and by date and time (the
// station's finished rows in a request-time range, a status filter, summary,
// details or totals only) and scheduled messages by recipient and by date and
// time (rows not yet routed, with their repeats). Each writes into a report
// sink (preview or file); a database failure raises to the caller's guard.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

class DBObject;
class ZlReportSink;

namespace zlc {

struct ReportEntry {
    QString text;  // the list text, its type mark included
    QString key;   // users.user of the entry when the list was filled
};

struct ReportChoice {
    enum View { Summary, Details, Totals };
    enum Filter { AllMessages, GoodMessages, BadMessages };
    // The period as the boxes show it (the title) and as dates.
    QString startText, endText;
    QDateTime start, end;
    bool all = false;              // "(ALL)" chosen
    QList<ReportEntry> entries;    // the recipients to report, in list order
    View view = Summary;
    Filter filter = AllMessages;
    bool zero = false;             // Zero Values
    qint32 station = 10;
    QString displayGroup;
    bool groupLabelAfter = false;
    QDateTime now;                 // the report time of the scheduled reports
};

void SentByRecipientReport(const ReportChoice& c, DBObject& db, ZlReportSink& out);
void SentByDateReport(const ReportChoice& c, DBObject& db, ZlReportSink& out);
void ScheduledByRecipientReport(const ReportChoice& c, DBObject& db, ZlReportSink& out);
void ScheduledByDateReport(const ReportChoice& c, DBObject& db, ZlReportSink& out);

// The entry's name: its text less the type mark on the side the setting names.
QString EntryName(const QString& text, bool groupLabelAfter);
// Days, hours and minutes (two decimals) of a repeat interval in seconds.
void RepeatFigures(qint32 seconds, double& days, double& hours, double& minutes);

}  // namespace zlc
