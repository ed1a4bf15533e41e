// The server list beside the client program, serverlist.txt: one "name,
// folder" line per server up to the first line without a name or a folder;
// a first line named "redirect" reads the list from the file its folder text
// names. At most 1,000 servers of 1,000 characters a line are read; a
// missing file is an empty list. Each file is taken only when it and every
// folder above it are the user's or root's and neither group nor others may
// write them (OwnFolder::ReadOwnFile, Rule::Family); any other reads as a
// missing one, its line in passedOver.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace QCNet {

struct ServerEntry {
    QString name;    // as written, not trimmed
    QString folder;  // trimmed, ending with "/"
    // The list's text of the entry: the name, two blanks, "(folder)".
    QString Text() const { return name + QStringLiteral("  (") + folder + QLatin1Char(')'); }
};

QList<ServerEntry> ReadServerList(const QString& programFolder, QStringList* passedOver = nullptr);

// Whether the program folder holds a server list, which lets several copies
// of the client run, each on its own server: only a file the list's rule
// takes (OwnFolder::FlagSet, Rule::Family) switches that on; anything else
// at its name (a link, another account's file, one its group may write) is
// as no list, its line in *passedOver.
bool HasServerList(const QString& programFolder, QString* passedOver = nullptr);

}  // namespace QCNet
