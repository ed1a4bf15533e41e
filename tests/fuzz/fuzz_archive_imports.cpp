// The archive imports of an archive start over a throw-away SQLite database
// of the real schema: the input holds up to twelve files of the archive run's
// kinds (each piece's first byte picks the kind, the rest is the file), and
// the carriers, recipients, groups and messages imports merge them. None
// lets an error out or falls into the common error handler, the database
// keeps its tables, and each file is gone (merged), set aside as ".bad" or
// left as it was (refused).
#include "FuzzAdmin.h"

#include "admin/exchange/ArchiveFiles.h"
#include "admin/exchange/ArchivedPeople.h"
#include "admin/exchange/ExchangeFrame.h"
#include "admin/exchange/ImportArchivedCarriers.h"
#include "admin/shell/mdlZLAdmin.h"

namespace {

const char* const kKinds[] = {"carriers", "recipients", "group-headers", "group-members", "messages"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::FreshAdminDatabase();
    const QString folder = fuzz::EmptyFolder(QStringLiteral("archive")) + QLatin1Char('/');

    fuzz::Input in(data, size);
    QHash<QString, QByteArray> files;
    for (int i = 0; i < 12 && !in.empty(); ++i) {
        const QByteArray piece = in.piece('\x01');
        if (piece.isEmpty())
            continue;
        const QString name = QLatin1String(kKinds[quint8(piece[0]) % 5]) + QString::number(i) + QStringLiteral(".csv");
        files.insert(name, piece.mid(1));
        fuzz::WriteStillFile(folder + name, piece.mid(1), 600 - i);
    }

    fuzz::ClockWithoutWaits(zladmin::ArchiveStillness());
    const QStringList tables = zladmin::ExchangeDb().Tables();
    try {
        QString f = folder;
        zladmin::ImportArchivedCarriers(f);
        zladmin::ImportArchivedRecipients(f);
        zladmin::ImportArchivedGroups(f);
        zladmin::ImportArchivedMessages(f);
    } catch (...) {
        ZL_FUZZ_CHECK(!"an archive import let an error out");
    }
    ZL_FUZZ_CHECK(zladmin::ExchangeDb().Tables() == tables);
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString file = name.endsWith(QLatin1String(".bad")) ? name.chopped(4) : name;
        ZL_FUZZ_CHECK(files.contains(file));
        QFile kept(folder + name);
        ZL_FUZZ_CHECK(kept.open(QIODevice::ReadOnly));
        ZL_FUZZ_CHECK(kept.readAll() == files.value(file));
    }
    mdlZLAdmin::AdminDb.reset();
    return 0;
}
