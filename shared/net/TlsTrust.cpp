#include "shared/net/TlsTrust.h"

#include "shared/files/HomeFolders.h"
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
    OwnFolder refusedFolder;
    if (!OwnFolder::ReadTrustFile(caFile, bytes, &line, &refusedFolder)) {
        // A folder refused is named as its file would be: with the entry
        // that fails, its owner and mode, and the fix.
        if (refusedFolder.Refused())
            line = HomeFolders::Refusal(refusedFolder);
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
