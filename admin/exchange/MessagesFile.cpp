#include "admin/exchange/MessagesFile.h"

#include "admin/exchange/ExchangeFrame.h"
#include "admin/messages/frmExportMessages.h"
#include "admin/shell/mdlZLAdmin.h"
#include "database/AdminShell.h"
#include "shared/db/DBObject.h"
#include "shared/db/QueryObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/exchange/ExchangeFileReader.h"
#include "shared/exchange/PeopleColumns.h"
#include "shared/files/PickedFile.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ErrorGuard.h"
#include "shared/text/mdlZLCommonRegional.h"
#include "shared/widgets/ZlPrompt.h"

#include <cmath>

namespace zladmin {

using namespace exchange;

namespace {

const ExchangeTexts& exportTexts()
{
    static const ExchangeTexts t{"messages.csv",       "Select Messages Export Folder", "Exporting Messages",
                                 "Exporting Message: ", "Messages Table",               " Message records exported",
                                 QString(),            "export_messages"};
    return t;
}

const ExchangeTexts& importTexts()
{
    static const ExchangeTexts t{"messages.csv",       "Select Messages Import Folder", "Importing Messages",
                                 "Importing Message: ", "Messages Table",               " Message records imported",
                                 "Errors Importing Messages", "import_messages"};
    return t;
}

enum { kMsgUser = 0, kMsgPin = 1, kMsgRequested = 4, kMsgId = 16, kMsgTransaction = 18 };

// The highest transaction number of the file (0 when none).
qint64 highestTransaction(const QString& path)
{
    ExchangeFileReader reader(path);
    reader.ReadFirstLine();
    qint64 highest = 0;
    QStringList fields;
    const int n = MessageColumns().Size();
    while (!reader.AtEnd()) {
        try {
            reader.ReadRow(n, fields);
        } catch (const ZlError&) {
            break;
        }
        if (fields.value(n - 1) == ExchangeFileReader::kNotReadIn)
            break;
        highest = std::max(highest, qint64(std::llround(LeadingNumber(fields.value(kMsgTransaction)))));
    }
    return highest;
}

// The counter moves past the file's numbers, and never back below one a
// client drew meanwhile.
void moveCounter(qint64 highest)
{
    Guarded("import_messages", [&] {
        const qint64 drawn = mdlDatabase::GetUniqueId(ExchangeDb());
        if (drawn < highest)
            ExchangeDb().Execute(QStringLiteral("UPDATE [counters] SET [unique_id] = ? WHERE [unique_id] < ?"), -1,
                                 {highest + 100, highest + 100});
    });
}

}  // namespace

void export_messages(QString& folder)
{
    if (folder.isEmpty()) {
        frmExportMessages dialog;
        dialog.Load();
        Prompt().RunModal(dialog);
    }
    const int mode = mdlZLAdmin::ExportMessagesOption;
    if (mode < 1) {
        CurrentAdminShell().HideWait();
        return;
    }
    ExportFile file;
    file.texts = exportTexts();
    file.query = QStringLiteral("SELECT * FROM [messages]") +
                 (mode == 3 ? QString() : QStringLiteral(" WHERE ([scheduled] =") + mdlDatabase::SqlFalse() + QLatin1Char(')')) +
                 QStringLiteral(" ORDER BY [date_time_requested], [message_id]");
    file.columns = MessageColumns();
    file.rowFields = MessageLine;
    RunExport(folder, file);
}

void import_messages(QString& folder)
{
    std::unique_ptr<KnownKeysFor> users;
    ImportFile file;
    file.texts = importTexts();
    file.columns = MessageColumns();
    file.openFailureErrors = true;
    // A row the file ends inside ends the reading without an error of its
    // own: the box names an earlier error's row or none.
    file.cutRowIsError = false;
    // A row is named by its request time, as the file holds it.
    file.errorKey = [](const QStringList& fields) { return fields.value(kMsgRequested); };
    int progress = 0;
    file.progressText = [&](const QStringList&) { return file.texts.progressPrefix + QString::number(++progress); };
    file.prepare = [&] {
        users = std::make_unique<KnownKeysFor>(KnownUsers,
                                               QStringLiteral("SELECT [user], [group] FROM [users] ORDER BY [user]"), true);
        CurrentAdminShell().ShowWait(QStringLiteral("Synchronizing Message Ids"));
        const QString path = PickedFile::FindNoCase(ExchangePath(folder, file.texts.fileName));
        moveCounter(highestTransaction(path));
        CurrentAdminShell().ShowWait(file.texts.waitText);
    };
    file.build = [&](ImportRow& row) {
        const ColumnTable& c = MessageColumns();
        const QString user = row.key.toLower();
        const QString pin = c.Decode(row.fields, kMsgPin).toText().trimmed();
        if (user == QLatin1String("user") || pin.toLower() == QLatin1String("pin"))
            return;
        if ((*users)->Find(user) == 0) {
            LogRowRefused(QStringLiteral("Message for"), user, QStringLiteral("no such recipient"));
            return;
        }
        QueryObject q;
        q.Clear();
        q.TableName = QStringLiteral("messages");
        bool badDate = false;
        for (int i = 0; i < c.Size(); ++i) {
            const Column& column = c.At(i);
            if (i == kMsgId)
                continue;
            VbValue v;
            if (column.kind == FieldKind::RawText) {
                // A date no form reads leaves its column out and stops the
                // import after this row. An empty one (the export's none)
                // leaves it out too, so an unsent message keeps the zero
                // date rather than a null the statement would write as now.
                bool bad = false;
                v = ImportDateValue(row.fields.value(i), false, bad);
                badDate = badDate || bad;
                if (v.isNull())
                    continue;
            } else if (i == kMsgUser)
                v = VbValue(user);
            else if (i == kMsgPin)
                v = VbValue(pin);
            else
                v = c.Decode(row.fields, i);
            if (column.kind == FieldKind::Number)
                v = VbValue(v.toCDbl().value_or(0));
            q.Add(column.column, v, column.kind == FieldKind::RawText ? 7 : 0);
            if (column.column == QLatin1String("mail_file"))
                q.Add(QStringLiteral("lock"), false);
            if (column.column == QLatin1String("station"))
                q.Add(QStringLiteral("retries"), qint32(0));
        }
        // The same message is the one with its id, its request time and its
        // transaction: a row of another installation that shares an id is
        // another message.
        // The id is the one wider column (64 bits); tested before the cast.
        const double idNumber = LeadingNumber(row.fields.value(kMsgId));
        if (!(idNumber > -9.2e18 && idNumber < 9.2e18))
            throw OverflowError(row.fields.value(kMsgId));
        const qint64 id = qint64(idNumber);
        const qint64 transaction = qint64(std::llround(LeadingNumber(row.fields.value(kMsgTransaction))));
        bool unread = false;
        const VbValue requested = ImportDateValue(row.fields.value(kMsgRequested), false, unread);
        bool exists = false;
        Guarded("import_messages", [&] {
            auto rs = ExchangeDb().OpenRecordset(
                QStringLiteral("SELECT [message_id] FROM [messages] WHERE ([message_id] = ?) AND ([transaction] = ?)"
                               " AND ([date_time_requested] = ?)"),
                8, true, true, -1, {id, transaction, mdlDatabase::BindValue(requested)});
            exists = !rs->Eof();
        });
        if (exists) {
            if (mdlZLAdmin::ImportOption != 1)
                return;
            q.QueryType = 0;
            q.Where = QStringLiteral("[message_id] =") + mdlDatabase::SqlNumber(VbValue(id));
        } else {
            q.QueryType = 1;
        }
        // Only a row that is written fails by its dates: one passed over is
        // never converted.
        row.failed = badDate;
        row.counted = true;
        row.statements << q.Build();
    };
    RunImport(folder, file);
}

}  // namespace zladmin
