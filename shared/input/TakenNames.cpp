/*
 * Builds taken names, parses them back from the right, and settles each parsed one through the
 * caller's callbacks, which do all the file and database work.
 */
#include "shared/input/TakenNames.h"

namespace TakenNames {

QString Of(const QString& sourceName, qint32 transaction)
{
    return sourceName + QLatin1Char('.') + QString::number(transaction) + Suffix;
}

QList<Taken> In(const QStringList& names)
{
    QList<Taken> found;
    for (const QString& name : names) {
        if (!name.endsWith(Suffix))
            continue;
        const QString stem = name.left(name.size() - Suffix.size());
        // The last dot splits, since a source name may hold dots itself: "a.txt.17.taken" gives
        // "a.txt" and 17. With no dot, or only a leading one, numbered stays false and the name is
        // left out.
        const qsizetype dot = stem.lastIndexOf(QLatin1Char('.'));
        bool numbered = false;
        const qint32 transaction = dot > 0 ? stem.mid(dot + 1).toInt(&numbered) : 0;
        if (numbered)  // else not one of ours
            found.append({name, stem.left(dot), transaction});
    }
    return found;
}

void Settle(const QStringList& names, const Settling& s)
{
    for (const Taken& t : In(names)) {
        // Asked before giveBack: a file whose rows are in would otherwise be read and queued
        // twice.
        if (s.queued(t)) {
            // Logged first, so the line is written even when remove raises.
            s.log(QStringLiteral("Taken file already queued, removed: ") + t.name);
            s.remove(t);
            continue;
        }
        const QString target = s.giveBack(t);
        if (!target.isEmpty())
            s.log(QStringLiteral("Taken file not queued, returned: ") + target);
        else
            s.log(QStringLiteral("Unable to return taken file: ") + s.folder + t.name);
    }
}

}  // namespace TakenNames
