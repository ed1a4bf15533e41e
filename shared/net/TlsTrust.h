// The certificates every TLS road trusts beside the system's: those of the
// site's own CA file (the registry's TLS_CA_File, or a server's setting of
// the same name). The file is taken only as OwnFolder::ReadTrustFile takes
// it (root's or the running account's, closed to group and others, every
// folder above it likewise) and read through that open, so the TLS library
// is handed its bytes, never its path. One refused is passed over with its
// line in the log, and the road goes on as for a file that is not there.
#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>

namespace TlsTrust {

// The certificates of caFile (PEM); none when it is empty, missing or
// refused. The refusal's line in *refusal when given, else in the log.
QList<QSslCertificate> CaCertificates(const QString& caFile, QString* refusal = nullptr);

}  // namespace TlsTrust
