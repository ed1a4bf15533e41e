// zlclaimhelper <db folder> <carrier> <connector number>: claims due rows of
// the carrier one at a time through the connector's claim, completes each
// (sent, lock released) and prints one id per line; exits when none is due.
#include "connector/core/DialQueue.h"
#include "shared/db/DBObject.h"
#include "shared/process/ProcessContext.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4)
        return 2;
    ctx().DB_Dir = QString::fromLocal8Bit(argv[1]);
    ctx().ModuleName = QStringLiteral("ZLClaimHelper");
    const QString carrier = QString::fromLocal8Bit(argv[2]);
    const int me = atoi(argv[3]);
    DBObject db;
    db.OpenDb(1, false);
    for (;;) {
        const qint32 id = DialQueue::GetNextMessage(db, carrier, 0, me);
        if (id == -1)
            break;
        std::printf("%d\n", id);
        db.Execute(QStringLiteral("UPDATE \"messages\" SET \"sent\" = TRUE, \"lock\" = FALSE WHERE \"message_id\" = ") +
                   QString::number(id));
    }
    std::fflush(stdout);
    return 0;
}
