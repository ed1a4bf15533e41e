// The test endpoints of the diagnostic tools: registry values under the
// product key, empty by default (a test without its host is skipped). The
// DNS resolver may carry a port ("host:port") for the DNS tool only. Also
// the one call that makes the tools known to the tree. Nothing here fails.
#pragma once

#include <QString>

namespace zladmin {

// The value (Test_SMTP_Host, Test_WCTP_Host, Test_POP_Host, Test_SNPP_Host,
// Test_DNS_Resolver, Test_DNS_MyAddress) as text; "" when not set.
QString TestEndpoint(const char* valueName);
// Test_DNS_Resolver cut into host and port (53 when none is given).
void ResolverEndpoint(QString& host, quint16& port);

// frmModemScan, frmPortScan, frmDnsLookup as panels, frmFind as the log
// page's modeless dialog; a panel already registered (by a test) is left.
void RegisterToolForms();

}  // namespace zladmin
