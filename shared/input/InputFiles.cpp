#include "shared/input/InputFiles.h"

#include <QDateTime>
#include <QDir>

#include <algorithm>

namespace InputFiles {

QString FileIdentity(const QFileInfo& f)
{
    return f.absoluteFilePath() + QLatin1Char('|') + QString::number(f.size()) + QLatin1Char('|') +
           QString::number(f.lastModified().toSecsSinceEpoch());
}

QList<QFileInfo> ListByAge(const QString& folder, const QString& pattern, int limit, QStringList* links, bool byAge)
{
    QDir dir(folder);
    const QString filter = pattern == QStringLiteral("*.*") ? QStringLiteral("*") : pattern;
    dir.setNameFilters({filter});
    // System: a link whose target is missing is still a link to report.
    dir.setFilter(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    QList<QFileInfo> list;
    for (const QFileInfo& f : dir.entryInfoList()) {
        if (f.isSymLink()) {
            if (links)
                links->append(f.absoluteFilePath());
        } else if (f.isFile()) {
            list.append(f);  // FIFOs, sockets and devices are no files to read
        }
    }
    if (list.size() > limit)
        list.resize(limit);
    if (byAge)
        std::stable_sort(list.begin(), list.end(), [](const QFileInfo& a, const QFileInfo& b) {
            return a.lastModified().toSecsSinceEpoch() < b.lastModified().toSecsSinceEpoch();
        });
    return list;
}

void UndeletableFiles::DropFrom(QList<QFileInfo>& files) const
{
    if (keys_.isEmpty())
        return;
    files.erase(std::remove_if(files.begin(), files.end(), [&](const QFileInfo& f) { return Contains(f); }),
                files.end());
}

}  // namespace InputFiles
