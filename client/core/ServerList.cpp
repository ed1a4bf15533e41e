#include "client/core/ServerList.h"

#include "shared/files/mdlZLCommonFiles.h"
#include "shared/text/Cp1252.h"
#include "shared/text/ZlText.h"
#include "shared/text/mdlZLCommonText.h"

#include <QFile>

namespace QCNet {

namespace {

constexpr int kMostServers = 1000;
constexpr int kLongestLine = 1000;

QStringList Lines(const QString& file)
{
    QStringList lines;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    while (!f.atEnd() && lines.size() <= kMostServers) {
        QString line = Cp1252::decodeOutside(f.readLine(kLongestLine + 2));
        while (line.endsWith(u'\n') || line.endsWith(u'\r'))
            line.chop(1);
        lines << ZlText::CutChars(line, kLongestLine);
    }
    return lines;
}

ServerEntry Split(const QString& line)
{
    const qsizetype comma = line.indexOf(u',');
    ServerEntry e;
    if (comma < 0) {
        e.folder = mdlZLCommon::TrimBlanks(line);
        return e;
    }
    e.name = line.left(comma);
    e.folder = mdlZLCommon::TrimBlanks(line.mid(comma + 1));
    return e;
}

}  // namespace

QList<ServerEntry> ReadServerList(const QString& programFolder)
{
    QStringList lines = Lines(programFolder + QStringLiteral("serverlist.txt"));
    if (!lines.isEmpty()) {
        const ServerEntry first = Split(lines.first());
        // The redirected file's name is the folder text joined directly with
        // the file name, so that folder text must end with its separator.
        if (mdlZLCommon::TrimBlanks(first.name).toLower() == QLatin1String("redirect"))
            lines = Lines(first.folder + QStringLiteral("serverlist.txt"));
    }
    QList<ServerEntry> servers;
    for (const QString& line : lines) {
        ServerEntry e = Split(line);
        if (mdlZLCommon::TrimBlanks(e.name).isEmpty() || e.folder.isEmpty() || servers.size() >= kMostServers)
            break;
        if (!e.folder.endsWith(u'/'))
            e.folder += u'/';
        servers << e;
    }
    return servers;
}

}  // namespace QCNet
