// The delivery statistics of the completed messages of a scope and period: by
// carrier, connector, interface, recipient, sender or station, the chosen members
// pooled into one set of figures (throughput per day, hour, minute and second;
// longest, shortest and average delivery time; total, successful, failed and failure
// rate). Times are wall-clock values, so spans and delays are the same under any
// time zone; a zero date is no time (delay 0). Database errors pass to the caller.
#pragma once

#include "admin/reports/ReportRequest.h"

class DBObject;

namespace zladmin::reports {

class ReportSink;

// The number of unit boundaries between two bounds ("yyyy-MM-dd HH:mm:ss"),
// at least 1: unit 0 days, 1 hours, 2 minutes, 3 seconds.
qint64 UnitSpan(const QString& start, const QString& end, int unit);
// " 2(min)  5(sec)" of a delay in seconds.
QString ClockText(double seconds);

void CarrierStatisticsReport(const ReportRequest& request, DBObject& db, ReportSink& out);
void ConnectorStatisticsReport(const ReportRequest& request, DBObject& db, ReportSink& out);
void InterfaceStatisticsReport(const ReportRequest& request, DBObject& db, ReportSink& out);
void RecipientStatisticsReport(const ReportRequest& request, DBObject& db, ReportSink& out);
void SenderStatisticsReport(const ReportRequest& request, DBObject& db, ReportSink& out);
void StationStatisticsReport(const ReportRequest& request, DBObject& db, ReportSink& out);

}  // namespace zladmin::reports
