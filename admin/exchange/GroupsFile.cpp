#include "admin/exchange/GroupsFile.h"

#include "admin/exchange/ExchangeFrame.h"
#include "admin/exchange/UsersFile.h"
#include "admin/groups/MembershipRow.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "admin/tree/ObjectBranches.h"
#include "database/AdminShell.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/exchange/PeopleColumns.h"
#include "shared/files/PickedFile.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ErrorGuard.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/webpages/WebPages.h"

#include <QSet>

namespace zladmin {

using namespace exchange;

namespace {

// What sets the two twins apart.
struct Twin {
    bool display;
    QString word;  // "Group", "Display Group"
    QString headersFile, membersFile;
    QString exportTitle, importTitle;
    QString procedureExport, procedureImport;
    QString errorsTitle;
};

const Twin& groupsTwin()
{
    static const Twin t{false, "Group", "group-headers.csv", "group-members.csv", "Select Groups Export Folder",
                        "Select Groups Import Folder", "export_groups", "import_groups", "Errors Importing Groups"};
    return t;
}

const Twin& displayGroupsTwin()
{
    static const Twin t{true,
                        "Display Group",
                        "display-group-headers.csv",
                        "display-group-members.csv",
                        "Select Display Groups Export Folder",
                        "Select Display Groups Import Folder",
                        "export_display_groups",
                        "import_display_groups",
                        "Errors Importing Display Groups"};
    return t;
}

// An imported display group's one child: the tree's own fill gives it its
// settings and advanced nodes as well.
const QVector<tree::ObjectChild>* importedChildren(const Twin& t)
{
    static const QVector<tree::ObjectChild> members = [] {
        QVector<tree::ObjectChild> only;
        for (const tree::ObjectChild& child : tree::BranchOf(tree::ObjectKind::DisplayGroup).children)
            if (child.suffix == QLatin1String("_members"))
                only << child;
        return only;
    }();
    return t.display ? &members : nullptr;
}

QString kindCondition(const Twin& t, const QString& table)
{
    return QStringLiteral("([%1].[group] =%2) AND ([%1].[display_group] =%3)")
        .arg(table, mdlDatabase::SqlTrue(), t.display ? mdlDatabase::SqlTrue() : mdlDatabase::SqlFalse());
}

ExportFile headersExport(const Twin& t)
{
    ExportFile f;
    f.texts = {t.headersFile,
               t.exportTitle,
               QStringLiteral("Exporting ") + t.word + QLatin1Char('s'),
               QStringLiteral("Exporting ") + t.word + QStringLiteral(": "),
               t.word + QStringLiteral(" (User) Table"),
               QStringLiteral(" ") + t.word + QStringLiteral(" Header records exported"),
               QString(),
               t.procedureExport};
    f.query = QStringLiteral("SELECT * FROM [users] WHERE ") + kindCondition(t, QStringLiteral("users")) +
              QStringLiteral(" ORDER BY [user]");
    f.columns = UserColumns();
    f.rowFields = [](const RecordSet& rs) { return UserLine(rs, false); };
    return f;
}

const ColumnTable& memberColumns()
{
    static const ColumnTable table({
        {"group", "group", FieldKind::EscapedText, Treatment::UnescapeTrim, true, true},
        {"user", "user", FieldKind::EscapedText, Treatment::UnescapeTrim, false, true},
    });
    return table;
}

ExportFile membersExport(const Twin& t)
{
    ExportFile f;
    f.texts = {t.membersFile,
               t.exportTitle,
               QStringLiteral("Exporting ") + t.word + QStringLiteral(" Members"),
               QStringLiteral("Exporting ") + t.word + QStringLiteral(" Member: "),
               t.word + QStringLiteral(" Members Table"),
               QStringLiteral(" ") + t.word + QStringLiteral(" Member records exported"),
               QString(),
               t.procedureExport};
    f.query = QStringLiteral("SELECT [groups].[group], [groups].[user] FROM [groups] INNER JOIN [users] ON"
                             " [groups].[group] = [users].[user] WHERE ") +
              kindCondition(t, QStringLiteral("users")) + QStringLiteral(" ORDER BY [groups].[group], [groups].[user]");
    f.columns = memberColumns();
    f.rowFields = [](const RecordSet& rs) {
        return QList<Field>{{FieldKind::EscapedText, VbValue(rs.Fields(0).toText().toLower())},
                            {FieldKind::EscapedText, VbValue(rs.Fields(1).toText().toLower())}};
    };
    return f;
}

void exportTwin(const Twin& t, QString& folder)
{
    bool alone = false;
    if (!ChooseExchangeFolder(folder, t.exportTitle, alone))
        return;
    const ExportFile files[] = {headersExport(t), membersExport(t)};
    int counts[2] = {0, 0};
    QString paths[2];
    for (int i = 0; i < 2; ++i) {
        paths[i] = ExchangePath(folder, files[i].texts.fileName);
        if (!ExportReplaceable(paths[i]))
            return;
        CurrentAdminShell().ShowWait(files[i].texts.waitText);
        CurrentAdminShell().logchange(files[i].texts.auditObject, QStringLiteral("Exported"));
        ExchangeProgress progress;
        const QByteArray procedure = t.procedureExport.toLatin1();
        counts[i] = Guarded(procedure.constData(), [&] { return WriteExportFile(paths[i], files[i], progress); });
    }
    CurrentAdminShell().HideWait();
    const QString h = QString::number(counts[0]) + files[0].texts.countPhrase;
    const QString m = QString::number(counts[1]) + files[1].texts.countPhrase;
    if (alone)
        MsgBox(h + QStringLiteral(" to: ") + paths[0] + QStringLiteral("\r\n") + m + QStringLiteral(" to: ") + paths[1],
               ZlButtons::OK, QStringLiteral("Export Complete"));
    else
        ExchangeSummary += h + QStringLiteral("\r\n") + m + QStringLiteral("\r\n");
}

// One of the twin's files read through the frame, after its wait text and
// audit row (written also when the file is absent); found false when absent.
ImportOutcome readIfThere(const QString& folder, const ImportFile& file)
{
    CurrentAdminShell().ShowWait(file.texts.waitText);
    CurrentAdminShell().logchange(file.texts.auditObject, QStringLiteral("Imported"));
    const QString path = PickedFile::FindNoCase(ExchangePath(folder, file.texts.fileName));
    if (!mdlZLCommon::isfile(path))
        return {};
    return ReadImportFile(path, file);
}

// What the errors box of a run says. The first error names the run, in
// whichever file it came; the box itself is due when the file read last
// stopped: a file whose version is right starts its reading with the stop
// clear, so only a members file that was not read leaves the headers' stop
// standing. A headers file the database refused is the exception: none of
// its rows stands, and a members file read cleanly after it must not pass
// that off as a run without errors.
ImportOutcome runOutcome(const ImportOutcome& head, const ImportOutcome& memb)
{
    ImportOutcome run;
    run.stopped = head.refused || (memb.found ? memb.stopped : head.stopped || memb.stopped);
    const bool headNames = head.refused || !head.firstErrorKey.isEmpty() ||
                           (memb.firstErrorKey.isEmpty() && !head.reason.isEmpty());
    run.firstErrorKey = headNames ? head.firstErrorKey : memb.firstErrorKey;
    run.reason = headNames ? head.reason : memb.reason;
    return run;
}

void importTwin(const Twin& t, QString& folder)
{
    bool alone = false;
    if (!ChooseExchangeFolder(folder, t.importTitle, alone))
        return;
    ImportFile headers;
    headers.texts = {t.headersFile,
                     t.importTitle,
                     QStringLiteral("Importing ") + t.word + QStringLiteral(" Headers"),
                     QStringLiteral("Importing ") + t.word + QStringLiteral(" Header: "),
                     t.word + QStringLiteral("s (Users) Table"),
                     QStringLiteral(" ") + t.word + QStringLiteral(" Header records imported"),
                     t.errorsTitle,
                     t.procedureImport};
    // Cancel imports all the same and overwrites nothing; each file writes
    // its own audit row as its reading starts.
    AskImportOptions(alone, true);
    KnownKeysFor users(KnownUsers, QStringLiteral("SELECT [user], [group] FROM [users] ORDER BY [user]"), true);
    KnownKeysFor memberships(KnownMemberships,
                             QStringLiteral("SELECT [group], [user] FROM [groups] ORDER BY [group], [user]"), true);
    const PageSettings web = t.display ? PageSettings() : ReadPageSettings();
    headers.columns = UserColumns();
    headers.known = &*users;
    // The new nodes go under the twin's own branch; the Recipients branch is
    // the one held unsorted and collapsed meanwhile.
    headers.treeBranch = tree::BranchOf(tree::ObjectKind::Recipient).rootKey;
    headers.build = [&](ImportRow& row) {
        const QString key = row.key.toLower();
        const QString fullName = UserColumns().Decode(row.fields, kUserFullName).toText();
        if (key == QLatin1String("user") || fullName.toLower() == QLatin1String("full_name"))
            return;
        bool isNew = false;
        const qint32 known = users->Find(key);
        // A display group header passed over is never read further, so its
        // hold times raise nothing; a group header's are read first.
        if (t.display && known > 0 && mdlZLAdmin::ImportOption != 1)
            return;
        const QString stored = known > 0 ? users->List().GetNameByIndex(known) : key;
        // A group's failover keeps its letters.
        const QList<QPair<QString, VbValue>> values = UserValues(row.fields, false, row.failed);
        // A new header is known as a group: the members that follow, also
        // those of a later file of the same import of all, may name it.
        const ImportStatement statement =
            KeyedStatement(QStringLiteral("users"), QStringLiteral("user"), stored, values, *users, isNew, VbValue(true));
        if (statement.isEmpty())
            return;
        row.counted = true;
        row.statements << statement;
        const QStringList fields = row.fields;
        const bool listGroup = DecodeYesNo(fields.value(kUserGroupList));
        row.afterCommit = [&t, &web, fields, key, fullName, isNew, listGroup] {
            if (isNew)
                if (tadmin* main = MainWindow(); main && main->tree())
                    tree::AddObjectNode(main->tree()->tree,
                                        t.display ? tree::ObjectKind::DisplayGroup : tree::ObjectKind::Group, key,
                                        t.display ? 30 : 19, true, fullName, importedChildren(t));
            if (!t.display)
                ImportedPageStep(web, fields, isNew, isNew && listGroup);
        };
    };
    const ImportOutcome head = readIfThere(folder, headers);

    ImportFile members;
    members.texts = {t.membersFile,
                     t.importTitle,
                     QStringLiteral("Importing ") + t.word + QStringLiteral(" Members"),
                     QStringLiteral("Importing ") + t.word + QStringLiteral(" Member: "),
                     t.word + QStringLiteral(" Members Table"),
                     QStringLiteral(" ") + t.word + QStringLiteral(" Member records imported"),
                     t.errorsTitle,
                     t.procedureImport};
    members.columns = memberColumns();
    members.known = &*memberships;
    // The last row's name runs on from the headers: a members file that
    // ends inside its first row is named by the last header.
    members.startKey = head.lastKey;
    members.build = [&](ImportRow& row) {
        const QString group = row.key.toLower();
        const QString member = memberColumns().Decode(row.fields, 1).toText().toLower();
        if (group == QLatin1String("group") || member == QLatin1String("user"))
            return;
        // The group must be one (a new header counts, while its key is still
        // known: a refused headers file takes its keys back); the member any
        // key.
        const qint32 g = users->Find(group);
        const bool isGroup = g != 0 && users->List().GetValueByIndex(g).toCBool().value_or(false);
        if (!isGroup || users->Find(member) == 0) {
            LogRowRefused(t.word + QStringLiteral(" member"), member + QStringLiteral("\" of \"") + group,
                          !isGroup ? QStringLiteral("no such group") : QStringLiteral("no such recipient"));
            return;
        }
        if (memberships->FindPair(group, member) != 0) {
            row.counted = mdlZLAdmin::ImportOption == 1;
            return;
        }
        memberships->Add(group, VbValue(member));
        row.counted = true;
        row.statements << groups::MembershipInsert(group, member);
    };
    const ImportOutcome memb = readIfThere(folder, members);

    if (!t.display && web.zovera_enabled) {
        CurrentAdminShell().ShowWait(QStringLiteral("Rebuilding group webpages"));
        WebPages::UpdateAllGroupLists(ExchangeDb(), "UpdateAllGroupLists");
        CurrentAdminShell().ShowWait(QStringLiteral("Updating CGI recipient list"));
        WebPages::UpdateCgiUserList(ExchangeDb(), "update_cgi_userlist");
    }
    CurrentAdminShell().HideWait();
    const QString h = QString::number(head.count) + headers.texts.countPhrase;
    const QString m = QString::number(memb.count) + members.texts.countPhrase;
    // Display groups report only once their members file was read.
    const bool report = !t.display || memb.found;
    if (report && alone)
        MsgBox(h + QStringLiteral("\r\n") + QString::number(memb.count) + QLatin1Char(' ') + t.word +
                   QStringLiteral(" Members imported"),
               ZlButtons::OK, QStringLiteral("Import Complete"));
    else if (report)
        ExchangeSummary += h + QStringLiteral("\r\n") + m + QStringLiteral("\r\n");
    const ImportOutcome run = runOutcome(head, memb);
    if (run.stopped)
        ImportErrorsBox(run, headers.texts);
}

}  // namespace

void export_groups(QString& folder) { exportTwin(groupsTwin(), folder); }
void import_groups(QString& folder) { importTwin(groupsTwin(), folder); }
void export_display_groups(QString& folder) { exportTwin(displayGroupsTwin(), folder); }
void import_display_groups(QString& folder) { importTwin(displayGroupsTwin(), folder); }

}  // namespace zladmin
