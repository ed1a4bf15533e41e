// zlscanreader <db folder> <stop file> <lookup value> <pager id>: reads the
// tables as their readers do, round after round without a pause, until the
// stop file appears: the watched-file scan's asciitable rows, the ASCII
// interface's lookup substitution (module 11) of one value, and the TAP
// receiver's recipient of one pager id. Prints "ready" after the first round,
// then one line per outcome with how many rounds saw it: "asciitable 1000 N",
// "lookup <value after substitution> N", "ahm <recipient or -> N".
#include "inputs/ascii/RizEdaviReaders.h"
#include "inputs/tap/TapPages.h"
#include "shared/db/DBObject.h"
#include "shared/input/InputPatterns.h"
#include "shared/process/ProcessContext.h"

#include <QCoreApplication>
#include <QFile>
#include <QMap>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 5)
        return 2;
    ctx().DB_Dir = QString::fromLocal8Bit(argv[1]);
    ctx().ModuleName = QStringLiteral("ZLScanReader");
    const QString stopFile = QString::fromLocal8Bit(argv[2]);
    const QString lookupValue = QString::fromLocal8Bit(argv[3]);
    const QString pagerId = QString::fromLocal8Bit(argv[4]);
    DBObject db;
    db.OpenDb(1, false);
    TapState tap;
    tap.db = &db;
    QMap<QString, int> seen;
    for (bool first = true; !QFile::exists(stopFile); first = false) {
        ++seen[QStringLiteral("asciitable ") + QString::number(RizEdavi::ReadWatchRows(db).size())];
        QString value = lookupValue;
        InputPatterns::ApplyLookup(db, 11, value, {}, "zlscanreader");
        ++seen[QStringLiteral("lookup ") + value];
        const ZLGTap::Recipient r = ZLGTap::FindRecipient(tap, pagerId);
        ++seen[QStringLiteral("ahm ") + (r.found ? r.user : QStringLiteral("-"))];
        if (first) {
            std::puts("ready");
            std::fflush(stdout);
        }
    }
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        std::printf("%s %d\n", it.key().toUtf8().constData(), it.value());
    std::fflush(stdout);
    return 0;
}
