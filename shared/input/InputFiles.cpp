#include "shared/input/InputFiles.h"

#include "shared/files/OutsideFiles.h"
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <algorithm>

#include <sys/stat.h>

namespace InputFiles {

namespace {

QString identity(const QString& absolutePath, qint64 size, qint64 mtimeSeconds)
{
    return absolutePath + QLatin1Char('|') + QString::number(size) + QLatin1Char('|') + QString::number(mtimeSeconds);
}

}  // namespace

QString FileIdentity(const QFileInfo& f)
{
    return identity(f.absoluteFilePath(), f.size(), f.lastModified().toSecsSinceEpoch());
}

QString FileIdentity(const QString& path, const struct stat& st)
{
    return identity(QFileInfo(path).absoluteFilePath(), qint64(st.st_size), qint64(st.st_mtim.tv_sec));
}

QString StatusIdentity(const QFileInfo& f)
{
    // The entry's own status, a link's as a link's: a second name removed
    // shows in the link count alone, and a mend within one tick of the
    // clock that stamps the change time changes its fields all the same.
    struct stat st {};
    if (::lstat(QFile::encodeName(f.absoluteFilePath()).constData(), &st) != 0)
        return FileIdentity(f) + QStringLiteral("|gone");
    const auto ns = [](const timespec& t) { return QString::number(qint64(t.tv_sec)) + QLatin1Char('.') +
                                                   QString::number(qint64(t.tv_nsec)); };
    return f.absoluteFilePath() + QLatin1Char('|') +
           QStringList{QString::number(quint64(st.st_dev)), QString::number(quint64(st.st_ino)),
                       QString::number(quint64(st.st_nlink)), QString::number(quint32(st.st_mode), 8),
                       QString::number(st.st_uid), QString::number(st.st_gid), QString::number(qint64(st.st_size)),
                       ns(st.st_mtim), ns(st.st_ctim)}
               .join(QLatin1Char('|'));
}

namespace {

// The first limit files of list that takeable lets the pass take, in list
// order. Each run judged is at least as long as all the runs before it
// together, so a folder of many files left over costs a few runs (a judge
// may walk /proc once a run), not one a hundred files.
QList<QFileInfo> firstTakeable(const QList<QFileInfo>& list, int limit, const Takeable& takeable)
{
    QList<QFileInfo> taken;
    qsizetype next = 0;
    while (taken.size() < limit && next < list.size()) {
        const qsizetype wanted = std::max<qsizetype>(limit - taken.size(), next);
        const QList<QFileInfo> run = list.mid(next, wanted);
        next += run.size();
        const QList<bool> verdicts = takeable(run);
        for (qsizetype i = 0; i < run.size() && taken.size() < limit; ++i)
            if (verdicts.value(i, false))
                taken.append(run[i]);
    }
    return taken;
}

}  // namespace

QList<QFileInfo> ListByAge(const QString& folder, const QString& pattern, int limit, QStringList* links, bool byAge,
                           const Takeable& takeable)
{
    const QString filter = pattern == QStringLiteral("*.*") ? QStringLiteral("*") : pattern;
    QList<QFileInfo> list;
    for (const QFileInfo& f : OutsideFiles::ListFolder(folder, filter)) {
        if (f.isSymLink()) {
            if (links)
                links->append(f.absoluteFilePath());
        } else if (f.isFile()) {
            list.append(f);  // FIFOs, sockets and devices are no files to read
        }
    }
    if (takeable)
        list = firstTakeable(list, limit, takeable);
    else if (list.size() > limit)
        list.resize(std::max(limit, 0));
    if (byAge)
        std::stable_sort(list.begin(), list.end(), [](const QFileInfo& a, const QFileInfo& b) {
            return a.lastModified().toSecsSinceEpoch() < b.lastModified().toSecsSinceEpoch();
        });
    return list;
}

}  // namespace InputFiles
