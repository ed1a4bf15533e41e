#include "shared/webpages/WebPages.h"

#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/text/Cp1252.h"

#include <QCoreApplication>

namespace WebPages {

namespace {

QString CgiFolder(DBObject& db, const char* procedure)
{
    return Guarded(procedure, [&] {
        auto rs = db.OpenRecordset(QStringLiteral("SELECT \"zoveracgi_path\" FROM \"settings\""));
        return rs->Eof() ? QString() : rs->Fields(0).toText();
    });
}

QByteArray UserListBytes(DBObject& db, const char* procedure)
{
    return Guarded(procedure, [&] {
        QByteArray bytes;
        auto rs = db.OpenRecordset(QStringLiteral("SELECT \"user\" FROM \"users\" WHERE \"web_service\" =") +
                                   mdlDatabase::SqlTrue());
        QCoreApplication::processEvents();
        for (; !rs->Eof(); rs->MoveNext())
            bytes += Cp1252::fromUnicode(rs->Fields(0).toText()) + "\r\n";
        return bytes;
    });
}

}  // namespace

void UpdateCgiUserList(DBObject& db, const char* procedure)
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    const QString stored = CgiFolder(db, procedure);
    if (stored.isEmpty() || !mdlZLCommon::isdir(stored))
        return;
    // The setting may lack its separator; joined as it stands the two files
    // would land beside the folder under names of their own.
    const QString folder = mdlZLCommon::AddBackslash(stored);
    const QByteArray bytes = UserListBytes(db, procedure);
    const QString work = folder + QLatin1String(UserListWorkFile);
    Guarded(procedure, [&] { mdlZLCommon::WriteFileBytes(work, bytes); });
    QCoreApplication::processEvents();
    // CopyFile goes through a temporary file and a rename: formdock.usr is
    // either the old list or the whole new one. A failed copy leaves the old
    // list for the next rebuild to replace.
    mdlZLCommon::CopyFile(work, folder + QLatin1String(UserListFile));
}

bool IsPlainName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() == 0)
            return false;
    return true;
}

}  // namespace WebPages
