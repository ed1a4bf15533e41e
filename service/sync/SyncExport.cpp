#include "service/sync/SyncExport.h"

#include "shared/files/PickedFile.h"
#include "service/sync/SyncPass.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/exchange/ExchangeFileWriter.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/text/mdlZLCommonText.h"

#include <QFile>
#include <QFileInfo>

namespace zlsync {

QString FileNamePart(const QString& path)
{
    const qsizetype at = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return at < 0 ? path : path.mid(at + 1);
}

int ExportFile(SyncEnv& env, const QString& path, const ExportKind& kind)
{
    env.log(QString::fromLatin1(kind.startText) + FileNamePart(path));
    auto rs = env.db.OpenRecordset(kind.query, 8, true, true, -1, kind.params);
    if (env.yield)
        env.yield();
    if (mdlZLCommon::isfile(path) && !mdlZLCommon::RetryStep(3, 0.5, [&] { return PickedFile::Remove(path); })) {
        env.log(QStringLiteral("Unable to overwrite existing file. Export Failed"));
        return -1;
    }
    int count = 0;
    if (!rs->Eof()) {
        exchange::ExchangeFileWriter writer(path);
        writer.WriteVersion();
        writer.WriteNames(kind.names);
        for (; !rs->Eof(); rs->MoveNext()) {
            if (kind.seen)
                kind.seen(*rs);
            if (mdlZLCommon::TrimWhitespace(rs->Fields(kind.keyColumn).toText()).isEmpty())
                continue;
            writer.WriteFields(kind.line(*rs));
            ++count;
        }
        writer.Close();
        if (env.yield)
            env.yield();
    }
    env.log(QString::number(count) + QString::fromLatin1(kind.countText));
    return count;
}

const QStringList& ExportFileWords()
{
    static const QStringList words = {QStringLiteral("carriers"),      QStringLiteral("carrier-templates"),
                                      QStringLiteral("recipients"),    QStringLiteral("recipient-templates"),
                                      QStringLiteral("group-headers"), QStringLiteral("group-members"),
                                      QStringLiteral("mailboxes"),     QStringLiteral("oncall"),
                                      QStringLiteral("adhocmap"),      QStringLiteral("security")};
    return words;
}

QString CopyFailureText(const QString& word)
{
    if (word == QLatin1String("group-headers"))
        return QStringLiteral("Unable to copy group headers export file to: ");
    if (word == QLatin1String("group-members"))
        return QStringLiteral("Unable to copy group members export file to: ");
    if (word == QLatin1String("oncall"))
        return QStringLiteral("Unable to copy oncall schedules export file to: ");
    if (word == QLatin1String("adhocmap"))
        return QStringLiteral("Unable to copy ad-hoc map export file to: ");
    return QStringLiteral("Unable to copy ") + word + QStringLiteral(" export file to: ");
}

void CopyExportFiles(SyncEnv& env, const QString& sourceFolder, const QString& targetFolder, qint64 run)
{
    if (targetFolder.isEmpty())
        return;
    QString target = targetFolder;
    if (!target.endsWith(QLatin1Char('/')))
        target += QLatin1Char('/');
    // Walked and made one folder at a time, never through a link but the
    // operator's own (see OwnFolder), and opened once: every copy is written
    // inside what was opened, so a folder swapped for a link since the last
    // pass does not take our files (or replace one) where the link points.
    // Whoever else may write there can swap a copy for anything once it is
    // in place, and it is the folder another server trusts: its import
    // refuses such a folder, so writing there would only fill it.
    const OwnFolder folder(target, OwnFolder::Rule::Trusted, 0755);
    if (!folder.IsOpen()) {
        env.log(folder.Refused() ? QStringLiteral("Export folder ") + folder.Why() + QStringLiteral(" - no files copied to: ") + target
                                 : QStringLiteral("Unable to copy export files to: ") + target);
        return;
    }
    // What a cut copy left, or was planted under a part's name, goes first.
    folder.RemoveAbandonedParts(true);
    for (const QString& word : ExportFileWords()) {
        const QString source = sourceFolder + word + QString::number(run) + QStringLiteral(".tmp");
        if (!mdlZLCommon::isfile(source))
            continue;
        if (!folder.CopyFromPath(source, word + QString::number(run) + QStringLiteral(".csv")))
            env.log(CopyFailureText(word) + target);
    }
}

}  // namespace zlsync
