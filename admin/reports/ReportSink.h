// The report sink of the administration's reports: the desktop programs'
// shared one under the name its renderers use.
#pragma once

#include "shared/widgets/ZlReportSink.h"

namespace zladmin::reports {

class ReportSink : public ZlReportSink {
public:
    using ZlReportSink::ZlReportSink;
};

inline QString TitleWithTime(const QString& head, const QDateTime& now) { return ZlReportTitleWithTime(head, now); }

}  // namespace zladmin::reports
