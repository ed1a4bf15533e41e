// The taken name of an input's source file while its rows are written: "<source name>.<transaction>.taken",
// which no listing pattern of an input matches, and the settling of such names a killed run left: a file
// whose message has its rows is removed (the hand-over finished), any other goes back to be read again
// (the hand-over undone). Each input says how its rows are found and where a file goes back to; the lines
// are the same for every input. Nothing raises but what the input's own look-ups raise.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace TakenNames {

inline const QString Suffix = QStringLiteral(".taken");

QString Of(const QString& sourceName, qint32 transaction);

struct Taken {
    QString name;        // as it stands in its folder
    QString sourceName;  // what it was taken from
    qint32 transaction = 0;
};
// The taken names among names (others are not ours and are left out).
QList<Taken> In(const QStringList& names);

struct Settling {
    QString folder;  // the path the lines name, ending with "/"
    // Whether the message of a taken file has its rows.
    std::function<bool(const Taken&)> queued;
    // Removes a taken file whose rows are in.
    std::function<void(const Taken&)> remove;
    // Gives a taken file without rows back to be read again: the path it
    // went back to, empty when it could not.
    std::function<QString(const Taken&)> giveBack;
    std::function<void(const QString& line)> log;
};
void Settle(const QStringList& names, const Settling& s);

}  // namespace TakenNames
