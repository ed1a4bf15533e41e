// The sent and pending message reports: by carrier, connector, interface,
// recipient, sender and station, and the plain list. One frame serves them all:
// the title with the period (or the corrected now for a pending report), the
// scope line, the column heads, a summary row or a detail block per message, a
// total per scope entry and the grand total. Rows are read forward once on the
// stream connection; a run changes no row. Database errors pass to the caller.
#pragma once

#include "admin/reports/ReportRequest.h"

class DBObject;

namespace zladmin::reports {

class ReportSink;

// The name of the interface a station number stands for ("Admin", ...,
// "Station 12").
QString InterfaceName(qint64 station);

void CarrierSentMessagesReport(const ReportRequest& request, DBObject& db, ReportSink& out);
void ConnectorSentMessagesReport(const ReportRequest& request, DBObject& db, ReportSink& out);
void InterfaceSentMessagesReport(const ReportRequest& request, DBObject& db, ReportSink& out);
void RecipientSentMessageReport(const ReportRequest& request, DBObject& db, ReportSink& out);
void SenderSentMessagesReport(const ReportRequest& request, DBObject& db, ReportSink& out);
void ListSentMessagesReport(const ReportRequest& request, DBObject& db, ReportSink& out);
void StationSentMessagesReport(const ReportRequest& request, DBObject& db, ReportSink& out);

}  // namespace zladmin::reports
