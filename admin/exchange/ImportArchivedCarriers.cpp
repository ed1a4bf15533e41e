#include "admin/exchange/ImportArchivedCarriers.h"

#include "admin/exchange/ArchiveFiles.h"
#include "admin/exchange/CarriersFile.h"
#include "admin/exchange/ExchangeFrame.h"
#include "database/AdminShell.h"
#include "shared/db/DBObject.h"
#include "shared/db/QueryObject.h"
#include "shared/db/mdlDatabase.h"
#include "shared/exchange/ExchangeFileReader.h"
#include "shared/log/ErrorGuard.h"
#include "shared/text/mdlZLCommonText.h"

#include <QCoreApplication>

namespace zladmin {

using exchange::ExchangeFileReader;
using exchange::KnownKeys;

namespace {

void repaint() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

QString archiveStatement(const QStringList& f, const QString& key, KnownKeys& known)
{
    std::optional<VbValue> numbers[4];
    const int numberColumns[4] = {3, 9, 11, 14};
    for (int i = 0; i < 4; ++i) {
        numbers[i] = ArchiveNumberField(f[numberColumns[i]]);
        if (!numbers[i])
            return QString();
    }
    const auto text = [&](int i) { return VbValue(mdlZLCommon::UnescapeText(f[i])); };
    const auto yesNo = [&](int i) { return VbValue(exchange::DecodeYesNo(f[i])); };
    const bool isNew = known.Find(key) == 0;
    QueryObject q;
    q.Clear();
    q.QueryType = isNew ? 1 : 0;
    q.TableName = QStringLiteral("carriers");
    // The key goes in an update too, so the stored key takes the file's case.
    q.Add(QStringLiteral("carrier"), key);
    q.Add(QStringLiteral("phone_number"), text(1));
    q.Add(QStringLiteral("modem_settings"), text(2));
    q.Add(QStringLiteral("maxchars"), *numbers[0]);
    q.Add(QStringLiteral("init_string"), text(4));
    q.Add(QStringLiteral("retries"), qint32(0));
    q.Add(QStringLiteral("last_try"), mdlDatabase::SqlNow(), 1);
    q.Add(QStringLiteral("username"), text(5));
    q.Add(QStringLiteral("password"), text(6));
    q.Add(QStringLiteral("pulse"), yesNo(7));
    q.Add(QStringLiteral("dial_type"), text(8));
    q.Add(QStringLiteral("last_dialer"), qint32(0));
    q.Add(QStringLiteral("message_limit"), *numbers[1]);
    q.Add(QStringLiteral("failover"), text(10));
    q.Add(QStringLiteral("max_pin_length"), *numbers[2]);
    q.Add(QStringLiteral("relay_mail"), yesNo(12));
    q.Add(QStringLiteral("relay_server"), text(13));
    q.Add(QStringLiteral("priority"), *numbers[3]);
    if (isNew)
        known.Add(key);
    else
        q.Where = QStringLiteral("[carrier] =") + mdlDatabase::SqlText(key);
    return q.Build();
}

// Reads one file into the open transaction; false when it stopped before
// the file's end.
bool readRows(ExchangeFileReader& reader, int fileNumber, KnownKeys& known)
{
    DBObject& db = ExchangeDb();
    QStringList fields;
    QStringList batch;
    int row = 0;
    ExchangeProgress progress;
    while (!reader.AtEnd()) {
        try {
            reader.ReadRow(15, fields);
        } catch (const ZlError&) {
            return false;  // cut short
        }
        if (fields[0].isEmpty() || fields[14] == ExchangeFileReader::kNotReadIn)
            return false;
        if (fields[0].trimmed().toLower() == QLatin1String("carrier") ||
            fields[1].trimmed().toLower() == QLatin1String("phone_number"))
            continue;
        const QString key = mdlZLCommon::TrimBlanks(mdlZLCommon::UnescapeText(fields[0]));
        ++row;
        progress.Show(QStringLiteral("Importing Carriers (file/carrier): %1/%2").arg(fileNumber).arg(row));
        const QString statement = archiveStatement(fields, key, known);
        if (!statement.isEmpty())
            batch << statement;
        if (batch.size() >= 100) {
            db.BulkExecute(batch, false, 30);
            batch.clear();
            repaint();
        }
    }
    db.BulkExecute(batch, false, 30);
    progress.Flush();
    return true;
}

}  // namespace

void ImportArchivedCarriers(QString& folder)
{
    const ArchiveFileList files = ArchiveFiles(folder, QStringLiteral("carriers"));
    repaint();
    if (files.isEmpty())
        return;
    KnownKeys known;
    SkipFailure([&] { known.Load(ExchangeDb(), QStringLiteral("SELECT [carrier] FROM [carriers] ORDER BY [carrier]")); });
    repaint();
    ImportArchiveFiles(files, {&known},
                       [&](ExchangeFileReader& reader, int fileNumber) { return readRows(reader, fileNumber, known); });
    CurrentAdminShell().HideWait();
    repaint();
}

}  // namespace zladmin
