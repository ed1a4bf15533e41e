#include "admin/exchange/UsersFile.h"

#include "admin/exchange/ExchangeFrame.h"
#include "admin/recipients/ObjectFolders.h"
#include "admin/shell/frmOverwrite.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "admin/tree/ObjectBranches.h"
#include "database/AdminShell.h"
#include "shared/db/DBObject.h"
#include "shared/db/MailboxNames.h"
#include "shared/db/QueryObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/exchange/ExchangeFileWriter.h"
#include "shared/exchange/PeopleColumns.h"
#include "shared/files/MailboxFolders.h"
#include "shared/files/PickedFile.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/text/RecipientKeys.h"
#include "shared/text/mdlZLCommonRegional.h"
#include "shared/text/mdlZLCommonText.h"
#include "shared/webpages/WebPages.h"
#include "shared/widgets/ZlCommonDialog.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/exchange/ExchangeFileReader.h"
#include "shared/process/ProcessContext.h"

#include <QFileInfo>

#include <optional>

namespace zladmin {

using namespace exchange;

namespace {

const ExchangeTexts& exportTexts()
{
    static const ExchangeTexts t{"recipients.csv",       "Select Recipients Export Folder", "Exporting Recipients",
                                 "Exporting Recipient: ", "Recipients (users) Table",       " Recipient records exported",
                                 QString(),              "export_user"};
    return t;
}

const ExchangeTexts& importTexts()
{
    static const ExchangeTexts t{"recipients.csv",       "Select Recipients Import Folder", "Importing Recipients",
                                 "Importing Recipient: ", "Recipients (users) Table",       " Recipient records imported",
                                 "Errors Importing Recipients", "import_users"};
    return t;
}

const ExchangeTexts& pinTexts()
{
    static const ExchangeTexts t{"pininfo.txt",          "Select Pin Info Export Folder", "Exporting to PinInfo",
                                 "Exporting Recipient:", "Pin Info Table",                " Pin Info records exported",
                                 QString(),              "export_pininfo"};
    return t;
}

// The key lists of a recipients import.
const QString kCarrierKeys = QStringLiteral("SELECT [carrier] FROM [carriers] ORDER BY [carrier]");
const QString kUserKeys = QStringLiteral("SELECT [user], [group] FROM [users] ORDER BY [user]");
QString localMailboxKeys()
{
    return QStringLiteral("SELECT [zluser], [mailuser] FROM [mailboxes] WHERE ([server] =") + mdlDatabase::SqlEmptyText() +
           QStringLiteral(") ORDER BY [zluser], [mailuser]");
}

// A recipient may name no carrier, the local one, or one this
// installation has.
bool CarrierAllowed(const QString& carrier, KnownKeys& carriers)
{
    return carrier.isEmpty() || carrier == QLatin1String("(local)") || carrier == QLatin1String("(none)") ||
           carriers.Find(carrier) != 0;
}

// Why a row of a carrier this installation lacks is passed over.
QString UnknownCarrierText(const QString& carrier)
{
    return QStringLiteral("no carrier \"") + mdlZLErrorLogging::CleanText(carrier) + QStringLiteral("\"");
}

}  // namespace

// The key also names the local mailbox row below and the web page folder.
bool ImportKeyRefused(const QString& key)
{
    const QString why = RecipientKeys::KeyRefusal(key);
    if (why.isEmpty())
        return false;
    LogRowRefused(QStringLiteral("Recipient"), key, why);
    return true;
}

namespace {

// The local mailbox row of a new recipient, named after its key.
QString LocalMailboxInsert(const QString& key)
{
    QueryObject q;
    q.Clear();
    q.QueryType = 1;
    q.TableName = QStringLiteral("mailboxes");
    q.Add(QStringLiteral("zluser"), key);
    q.Add(QStringLiteral("mailuser"), key);
    q.Add(QStringLiteral("local_mailbox"), false);
    q.Add(QStringLiteral("password"), QString());
    q.Add(QStringLiteral("server"), QString());
    q.Add(QStringLiteral("remove"), false);
    q.Add(QStringLiteral("domain_mailbox"), QString());
    q.Add(QStringLiteral("uidl"), QString());
    return q.Build();
}

}  // namespace

// The 50 values of a users statement, the key left to the caller.
QList<QPair<QString, VbValue>> UserValues(const QStringList& fields, bool lowerFailover, bool& unreadable)
{
    const ColumnTable& c = UserColumns();
    QList<QPair<QString, VbValue>> values;
    for (int i = 1; i < c.Size(); ++i) {
        const Column& column = c.At(i);
        VbValue v = column.kind == FieldKind::RawText ? ImportDateValue(fields.value(i), true, unreadable) : c.Decode(fields, i);
        if (column.kind == FieldKind::RawText && v.isNull())
            continue;  // an empty or unreadable hold time keeps the column as it is
        if (i == kUserFailover && lowerFailover)
            v = VbValue(v.toText().toLower());
        if (column.kind == FieldKind::Number)
            v = VbValue(v.toCDbl().value_or(0));
        values.append({column.column, v});
    }
    return values;
}

PageSettings ReadPageSettings()
{
    PageSettings s;
    Guarded("import_users", [&] {
        auto rs = ExchangeDb().OpenRecordset(
            QStringLiteral("SELECT [zovera_enabled], [zovera_path], [zoveracgi_url] FROM [settings]"));
        if (rs->Eof())
            return;
        s.zovera_enabled = rs->Fields(QStringLiteral("zovera_enabled")).toCBool().value_or(false);
        s.zovera_path = rs->Fields(QStringLiteral("zovera_path")).toText();
        s.zoveracgi_url = rs->Fields(QStringLiteral("zoveracgi_url")).toText();
    });
    return s;
}

void ImportedPageStep(const PageSettings& web, const QStringList& fields, bool inserted, bool listGroup)
{
    const ColumnTable& c = UserColumns();
    const QString key = c.Decode(fields, kUserKey).toText().toLower();
    const bool served = web.zovera_enabled && DecodeYesNo(fields.value(kUserWebService));
    if (!served) {
        if (!inserted)
            WebPages::ClearPageFolder(web.zovera_path, key);
        return;
    }
    const QString templateName = c.Decode(fields, kUserTemplate).toText();
    if (templateName.isEmpty() || DecodeYesNo(fields.value(kUserCustom)) || listGroup)
        return;
    const QString templateFile = WebPages::TemplateFile(web.zovera_path, templateName);
    if (templateFile.isEmpty() || !mdlZLCommon::isfile(templateFile))
        return;
    const WebPages::PageTemplate page = WebPages::ReadTemplate(templateFile);
    if (!page.ok)
        return;
    WebPages::PageFields values;
    values.key = key;
    values.action = web.zoveracgi_url;
    for (int i = 0; i < 10; ++i)
        values.texts[i] = c.Decode(fields, kUserText1 + i).toText();
    for (int i = 0; i < 5; ++i)
        values.images[i] = c.Decode(fields, kUserImage1 + i).toText();
    const QString pageFolder = WebPages::PageFolder(web.zovera_path, key);
    if (pageFolder.isEmpty() || !OwnFolder(pageFolder, OwnFolder::Rule::Trusted, FolderMaker::kServedMode).IsOpen())
        return;
    const QString text = WebPages::ExpandFields(page.text, values);
    const QString pageFile = pageFolder + QStringLiteral("/default.htm");
    if (WebPages::PageTooLarge(text))
        throw ZlError(7, QStringLiteral("Page past %1 bytes: ").arg(WebPages::MaxPageBytes) + pageFile,
                      QStringLiteral("ImportedPageStep"));
    if (!WebPages::WritePage(web.zovera_path, key, text))
        throw ZlError(75, QStringLiteral("Path/File access error: ") + pageFile, QStringLiteral("ImportedPageStep"));
}

void export_users(QString& folder)
{
    ExportFile file;
    file.texts = exportTexts();
    file.query = QStringLiteral("SELECT * FROM [users] WHERE ([group] =") + mdlDatabase::SqlFalse() +
                 QStringLiteral(") ORDER BY [user]");
    file.columns = UserColumns();
    file.rowFields = [](const RecordSet& rs) { return UserLine(rs, true); };
    RunExport(folder, file);
}

void import_users(QString& folder)
{
    const bool alone = folder.isEmpty();
    std::unique_ptr<KnownKeysFor> carriers, users, mailboxes;
    std::optional<MailboxNames::LocalNames> localNames;
    PageSettings web;
    bool mailInterface = false, committed = false;
    ImportFile file;
    file.texts = importTexts();
    file.columns = UserColumns();
    file.treeBranch = tree::BranchOf(tree::ObjectKind::Recipient).rootKey;
    file.openFailureErrors = true;
    // A row the file ends inside stops the reading like an empty key: it
    // is no step that failed, so it names no row.
    file.cutRowIsError = false;
    file.cancelGoesOn = true;
    file.prepare = [&] {
        carriers = std::make_unique<KnownKeysFor>(KnownCarriers,
                                                  kCarrierKeys);
        users = std::make_unique<KnownKeysFor>(KnownUsers,
                                               kUserKeys, true);
        if (alone)
            mailboxes = std::make_unique<KnownKeysFor>(
                KnownMailboxes,
                localMailboxKeys(),
                true);
        if (alone)
            Guarded("import_users", [&] { localNames.emplace(ExchangeDb()); });
        file.known = &**users;
        web = ReadPageSettings();
        Guarded("import_users", [&] {
            auto rs = ExchangeDb().OpenRecordset(QStringLiteral("SELECT [roverid_enabled] FROM [settings]"));
            mailInterface = !rs->Eof() && rs->Fields(0).toCBool().value_or(false);
        });
    };
    file.build = [&](ImportRow& row) {
        const QString key = row.key.toLower();
        const QString fullName = UserColumns().Decode(row.fields, kUserFullName).toText();
        if (key == QLatin1String("user") || fullName.toLower() == QLatin1String("full_name"))
            return;
        // The columns are read before the carrier test: a hold time that does
        // not read stops the import also in a row that test passes over.
        const QList<QPair<QString, VbValue>> values = UserValues(row.fields, true, row.failed);
        const QString carrier = UserColumns().Decode(row.fields, kUserCarrier).toText();
        if (!CarrierAllowed(carrier, **carriers)) {
            LogRowRefused(QStringLiteral("Recipient"), key, UnknownCarrierText(carrier));
            return;
        }
        // A key stored in other letters keeps them, and the update names it.
        // Every key the file carries is taken, as a backup or another
        // installation stored it: the add page's rule is for keys typed.
        bool isNew = false;
        const qint32 known = (*users)->Find(key);
        const QString stored = known > 0 ? (*users)->List().GetNameByIndex(known) : key;
        const ImportStatement statement =
            KeyedStatement(QStringLiteral("users"), QStringLiteral("user"), stored, values, **users, isNew);
        if (statement.isEmpty())
            return;
        row.counted = true;
        row.statements << statement;
        const bool mail = DecodeYesNo(row.fields.value(kUserMailService));
        // A key that is no mailbox name, a name another recipient's mailbox
        // holds, or one where a refused folder stands (its line in the log)
        // gets no mailbox: the mail page then asks for one.
        if (alone && mailInterface && mail && localNames && (*mailboxes)->Find(key) == 0 && MailboxFolders::IsMailboxName(key) &&
            !localNames->OtherOwner(key, key) && recipients::PassedOverForFolder(key).isEmpty()) {
            (*mailboxes)->Add(key, VbValue(key));
            localNames->Take(key, key);
            row.statements << LocalMailboxInsert(key);
        }
        const QStringList fields = row.fields;
        row.afterCommit = [&, fields, key, fullName, isNew] {
            committed = true;
            if (isNew)
                if (tadmin* main = MainWindow(); main && main->tree())
                    tree::AddObjectNode(main->tree()->tree, tree::ObjectKind::Recipient, key, 18, true, fullName);
            ImportedPageStep(web, fields, isNew, false);
        };
    };
    RunImport(folder, file);
    if (committed && web.zovera_enabled)
        WebPages::UpdateCgiUserList(ExchangeDb(), "import_users");
}

void export_pininfo(QString& folder)
{
    const ExchangeTexts& texts = pinTexts();
    bool alone = false;
    if (!ChooseExchangeFolder(folder, texts.dialogTitle, alone))
        return;
    const QString path = ExchangePath(folder, texts.fileName);
    // The servers find their list by name in any letter case: no second
    // spelling may stay beside the new one.
    const QString older = PickedFile::FindNoCase(path);
    if (older != path && QFileInfo(older).isFile() && (!ExportReplaceable(older) || !PickedFile::Remove(older)))
        return;
    if (!ExportReplaceable(path))
        return;
    CurrentAdminShell().ShowWait(texts.waitText);
    CurrentAdminShell().logchange(texts.auditObject, QStringLiteral("Exported"));
    ExchangeProgress progress;
    const int count = Guarded("export_pininfo", [&] {
        auto rs = ExchangeDb().OpenRecordset(QStringLiteral("SELECT [user] FROM [users] WHERE ([ascii_service] =") +
                                             mdlDatabase::SqlTrue() + QStringLiteral(") ORDER BY [user]"));
        int written = 0;
        if (rs->Eof()) {
            PickedFile::Remove(path);
            return written;
        }
        ExchangeFileWriter writer(path);
        for (; !rs->Eof(); rs->MoveNext()) {
            const QString key = rs->Fields(0).toText();
            if (mdlZLCommon::TrimWhitespace(key).isEmpty())
                continue;
            ++written;
            progress.Show(texts.progressPrefix + QLatin1Char(' ') + QString::number(written));
            writer.WriteFields({{FieldKind::EscapedText, VbValue(key.toLower())},
                                {FieldKind::EscapedText, VbValue(key.toLower())},
                                {FieldKind::EscapedText, VbValue(QStringLiteral("ZL_Recipient"))}});
        }
        writer.Close();
        progress.Flush();
        return written;
    });
    ExportReport(alone, count, texts, path);
}

namespace {

// The INSERT of a new simple recipient: its four fields and fixed values.
QString simpleInsert(const QString& key, const QString& fullName, const QString& pager, const QString& carrier)
{
    const QDate today = mdlDatabase::NowCorrected().date();
    QueryObject q;
    q.Clear();
    q.QueryType = 1;
    q.TableName = QStringLiteral("users");
    q.Add(QStringLiteral("user"), key);
    q.Add(QStringLiteral("full_name"), fullName);
    q.Add(QStringLiteral("id"), pager);
    q.Add(QStringLiteral("emailto"), pager);
    q.Add(QStringLiteral("carrier"), carrier);
    q.Add(QStringLiteral("group"), false);
    q.Add(QStringLiteral("forward"), QString());
    q.Add(QStringLiteral("maxchars"), qint32(6000));
    q.Add(QStringLiteral("multi_page"), false);
    q.Add(QStringLiteral("ad_hoc"), false);
    for (const char* c : {"ascii_service", "mail_service", "web_service", "gui_service", "serial_service", "tap_service"})
        q.Add(QLatin1String(c), true);
    q.Add(QStringLiteral("ordinix_index"), qint32(0));
    q.Add(QStringLiteral("template"), QString());
    q.Add(QStringLiteral("custom"), false);
    for (int i = 1; i <= 10; ++i)
        q.Add(QStringLiteral("text%1").arg(i), QString());
    for (int i = 1; i <= 5; ++i)
        q.Add(QStringLiteral("image%1").arg(i), QString());
    for (const char* c : {"group_list", "on_call", "email_only", "local", "glfullnames"})
        q.Add(QLatin1String(c), false);
    q.Add(QStringLiteral("failover"), QString());
    for (int i = 1; i <= 4; ++i)
        q.Add(QStringLiteral("extra%1").arg(i), QString());
    q.Add(QStringLiteral("hold"), false);
    q.Add(QStringLiteral("hold_start"), VbValue(QDateTime(today, QTime(22, 0))));
    q.Add(QStringLiteral("hold_stop"), VbValue(QDateTime(today, QTime(8, 0))));
    q.Add(QStringLiteral("priority"), qint32(100));
    return q.Build();
}

// The statements of one simple record: for a known recipient its UPDATE
// when the import overwrites (none otherwise: the record is skipped), for a
// new one its INSERT with its local mailbox, and its tree node once the
// import has gone in.
QStringList simpleRecordStatements(const QString& key, const QString& fullName, const QString& pager,
                                   const QString& carrier, KnownKeys& users, KnownKeys& mailboxes, bool mailInterface,
                                   QList<std::function<void()>>& after)
{
    if (const qint32 known = users.Find(key)) {
        if (mdlZLAdmin::ImportOption != 1)
            return {};
        QueryObject q;
        q.Clear();
        q.QueryType = 0;
        q.TableName = QStringLiteral("users");
        q.Add(QStringLiteral("full_name"), fullName);
        q.Add(QStringLiteral("id"), pager);
        q.Add(QStringLiteral("emailto"), pager);
        q.Add(QStringLiteral("carrier"), carrier);
        q.Where = QStringLiteral("[user] =") + mdlDatabase::SqlText(users.List().GetNameByIndex(known));
        return {q.Build()};
    }
    users.Add(key);
    QStringList statements{simpleInsert(key, fullName, pager, carrier)};
    if (mailInterface && mailboxes.Find(key) == 0 && recipients::PassedOverForFolder(key).isEmpty())
        statements << LocalMailboxInsert(key);
    after << [key, fullName] {
        if (tadmin* main = MainWindow(); main && main->tree())
            tree::AddObjectNode(main->tree()->tree, tree::ObjectKind::Recipient, key, 18, true, fullName);
    };
    return statements;
}

}  // namespace

void import_users_simple()
{
    ZlCommonDialog comdial;
    comdial.FileName = QStringLiteral("simplerecipients.csv");
    comdial.Filter = QStringLiteral("Text File (*.csv)|*.csv");
    comdial.DefaultExt = QStringLiteral(".csv");
    comdial.InitDir = ctx().DB_Dir;
    comdial.DialogTitle = QStringLiteral("Import Recipients (simplified)");
    comdial.CancelError = true;
    try {
        comdial.ShowOpen();
    } catch (const ZlError&) {
        return;  // the dialog was cancelled
    }
    const QString path = comdial.FileName;
    if (path.isEmpty())
        return;
    frmOverwrite options;
    options.Load();
    Prompt().RunModal(options);
    CurrentAdminShell().ShowWait(QStringLiteral("Importing Recipients"));
    CurrentAdminShell().logchange(QStringLiteral("Recipients Table (simple)"), QStringLiteral("Imported"));
    bool mailInterface = false;
    const PageSettings web = ReadPageSettings();
    Guarded("import_users_simple", [&] {
        auto rs = ExchangeDb().OpenRecordset(QStringLiteral("SELECT [roverid_enabled] FROM [settings]"));
        mailInterface = !rs->Eof() && rs->Fields(0).toCBool().value_or(false);
    });
    if (!mdlZLCommon::isfile(path)) {
        CurrentAdminShell().HideWait();
        return;
    }
    KnownKeys carriers, users, mailboxes;
    Guarded("import_users_simple", [&] {
        carriers.Load(ExchangeDb(), kCarrierKeys);
        users.Load(ExchangeDb(), kUserKeys, true);
        mailboxes.Load(ExchangeDb(),
                       localMailboxKeys(),
                       true);
    });
    int imported = 0;
    bool stopped = false;
    QString firstErrorKey, reason, current;
    QList<std::function<void()>> after;
    ExchangeProgress progress;
    std::optional<ExchangeFileReader> reader;
    try {
        reader.emplace(path);
    } catch (const ZlError&) {
        // The file is there but cannot be opened: no record was read, so the
        // errors box names none and adds no reason of its own.
        stopped = true;
    }
    try {
        if (reader)
            ExchangeDb().FileTransaction([&] {
                QStringList f;
                int number = 0;
                while (!reader->AtEnd()) {
                    try {
                        reader->ReadRow(4, f);
                    } catch (const ZlError& e) {
                        // A record the file ends inside names no record; a field
                        // past the limit is an error of the record before it.
                        stopped = true;
                        if (e.number != ExchangeFileReader::kPastEnd)
                            firstErrorKey = current;
                        break;
                    }
                    if (mdlZLCommon::TrimWhitespace(f[0]).isEmpty() || f[3] == ExchangeFileReader::kNotReadIn) {
                        stopped = true;
                        break;
                    }
                    progress.Show(QStringLiteral("Importing Recipient: ") + QString::number(++number));
                    const QString key = mdlZLCommon::TrimBlanks(mdlZLCommon::UnescapeText(f[0])).toLower();
                    const QString fullName = mdlZLCommon::TrimBlanks(mdlZLCommon::UnescapeText(f[1]));
                    const QString pager = mdlZLCommon::TrimBlanks(f[2]);
                    const QString carrier = mdlZLCommon::TrimBlanks(f[3]);
                    current = key;
                    if (!CarrierAllowed(carrier, carriers)) {
                        LogRowRefused(QStringLiteral("Recipient"), key, UnknownCarrierText(carrier));
                        continue;
                    }
                    if (users.Find(key) == 0 && ImportKeyRefused(key))
                        continue;
                    const QStringList statements =
                        simpleRecordStatements(key, fullName, pager, carrier, users, mailboxes, mailInterface, after);
                    if (statements.isEmpty())
                        continue;
                    ++imported;
                    for (const QString& s : statements)
                        ExchangeDb().Execute(s, 30);
                }
            });
        for (const auto& step : after)
            step();
    } catch (const ZlError& e) {
        // Refused by the database: nothing of the file stays, and the box
        // names the record the refusal came at.
        imported = 0;
        stopped = true;
        if (firstErrorKey.isEmpty())
            firstErrorKey = current;
        reason = e.description;
    }
    progress.Flush();
    if (web.zovera_enabled)
        WebPages::UpdateCgiUserList(ExchangeDb(), "import_users_simple");
    CurrentAdminShell().HideWait();
    MsgBox(QString::number(imported) + QStringLiteral(" Recipient records imported"), ZlButtons::OK,
           QStringLiteral("Import Complete"));
    if (stopped) {
        QString text = QStringLiteral("Errors encountered during import. first error occurred near: ") + firstErrorKey;
        if (!reason.isEmpty())
            text += QStringLiteral("\r\n") + reason;
        MsgBox(text, ZlButtons::OK, QStringLiteral("Errors Importing"));
    }
}

}  // namespace zladmin
