#include "shared/net/TlsTrust.h"

#include "shared/files/OwnFolder.h"
#include "shared/log/mdlZLErrorLogging.h"

namespace TlsTrust {

QList<QSslCertificate> CaCertificates(const QString& caFile, QString* refusal)
{
    if (refusal)
        refusal->clear();
    if (caFile.isEmpty())
        return {};
    QByteArray bytes;
    QString line;
    if (!OwnFolder::ReadTrustFile(caFile, bytes, &line)) {
        if (!line.isEmpty()) {
            if (refusal)
                *refusal = line;
            else
                mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor/disk"),
                                            QStringLiteral("general"), line);
        }
        return {};
    }
    return QSslCertificate::fromData(bytes, QSsl::Pem);
}

}  // namespace TlsTrust
