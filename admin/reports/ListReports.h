// The list reports: carriers (with their settings and recipients), recipients
// (with their carrier, address and kind), and the members of groups or of
// display groups, by group or by recipient. Each renders one request into
// the document or the file of its sink, reading the database only. A key
// that matches no row gives no output; database errors pass to the caller.
#pragma once

#include "admin/reports/ReportRequest.h"

class DBObject;

namespace zladmin::reports {

class ReportSink;

// The protocol name of a carrier's dial_type; a code outside the table shows
// the stored dial_type.
QString CarrierTypeText(const QString& dialType);

void CarrierListReport(const ReportRequest& request, DBObject& db, ReportSink& out);
void RecipientListReport(const ReportRequest& request, DBObject& db, ReportSink& out);
// display false: the group list; true: the display-group list.
void GroupListReport(const ReportRequest& request, DBObject& db, ReportSink& out, bool display);

}  // namespace zladmin::reports
