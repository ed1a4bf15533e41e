// frmDial::BreakupHostAndPath: the carrier endpoint of the web protocols
// (POST, GET, WCTP, SNS, the lookup) as host and path.
#include "connector/core/frmDial.h"

void frmDial::BreakupHostAndPath(const QString& endpoint, QString& host, QString& path)
{
    const qsizetype at = endpoint.indexOf(QLatin1Char('/'));
    if (at < 0) {
        host = endpoint;
        path.clear();
    } else if (at == endpoint.size() - 1) {
        host = endpoint.left(at);
        path.clear();
    } else {
        host = endpoint.left(at);
        path = endpoint.mid(at);
    }
}
