#include "client/core/ServerList.h"

#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/text/Cp1252.h"
#include "shared/text/ZlText.h"
#include "shared/text/mdlZLCommonText.h"


namespace QCNet {

namespace {

constexpr int kMostServers = 1000;
constexpr int kLongestLine = 1000;

// The lines of a list file, taken only when it and every folder above it
// are the user's or root's and neither group nor others may write them, as
// the desktop programs take registry/ (OwnFolder::ReadOwnFile under the
// family's rule, judged by this program's own account): a list another
// account could have written would point the client at a database of its
// choosing. Any other is passed over: no lines, its line in passedOver.
QStringList Lines(const QString& file, QStringList* passedOver)
{
    QStringList lines;
    QByteArray bytes;
    QString refusal;
    if (!OwnFolder::ReadOwnFile(file, OwnFolder::Rule::Family, bytes, &refusal)) {
        if (!refusal.isEmpty() && passedOver)
            *passedOver << refusal;
        return lines;
    }
    qsizetype from = 0;
    while (from < bytes.size() && lines.size() <= kMostServers) {
        const qsizetype lf = bytes.indexOf('\n', from);
        const qsizetype end = lf < 0 ? bytes.size() : lf + 1;
        // As a line reader of kLongestLine + 2 bytes takes it: a longer line
        // goes on as the next one.
        const qsizetype take = qMin<qsizetype>(end - from, kLongestLine + 2);
        QString line = Cp1252::decodeOutside(bytes.mid(from, take));
        from += take;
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

QList<ServerEntry> ReadServerList(const QString& programFolder, QStringList* passedOver)
{
    QStringList lines = Lines(programFolder + QStringLiteral("serverlist.txt"), passedOver);
    if (!lines.isEmpty()) {
        const ServerEntry first = Split(lines.first());
        // The redirected file's name is the folder text joined directly with
        // the file name, so that folder text must end with its separator.
        if (mdlZLCommon::TrimBlanks(first.name).toLower() == QLatin1String("redirect"))
            lines = Lines(first.folder + QStringLiteral("serverlist.txt"), passedOver);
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

bool HasServerList(const QString& programFolder, QString* passedOver)
{
    return OwnFolder::FlagSet(programFolder + QStringLiteral("serverlist.txt"), OwnFolder::Rule::Family, passedOver);
}

}  // namespace QCNet
