// The server list beside the client program, serverlist.txt: one "name,
// folder" line per server up to the first line without a name or a folder;
// a first line named "redirect" reads the list from the file its folder text
// names. At most 1,000 servers of 1,000 characters a line are read; a
// missing file is an empty list.
#pragma once

#include <QList>
#include <QString>

namespace QCNet {

struct ServerEntry {
    QString name;    // as written, not trimmed
    QString folder;  // trimmed, ending with "/"
    // The list's text of the entry: the name, two blanks, "(folder)".
    QString Text() const { return name + QStringLiteral("  (") + folder + QLatin1Char(')'); }
};

QList<ServerEntry> ReadServerList(const QString& programFolder);

}  // namespace QCNet
