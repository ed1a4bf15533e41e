// The send window's recipient lists: the fill of the recipient list from the
// local recipients or from the database (network, or the display group's
// members), moving entries between the two lists, the ad-hoc entry, the list
// switch, the filter and details entries, and clearing the selection.
#include "client/core/ClientWindowRegistry.h"
#include "client/core/QCNet.h"
#include "client/core/RecipientEntry.h"
#include "client/core/PresetWindows.h"
#include "client/send/frmAdhoc.h"
#include "client/send/send_form.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ErrorGuard.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/text/Cp1252.h"
#include "shared/text/mdlZLCommonText.h"
#include "shared/widgets/ZlPrompt.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

namespace zlc {

namespace {

// A recipient list file is read up to this many lines of this many
// characters: a wrong file chosen by mistake cannot stall the window.
constexpr int kMostListLines = 10000;
constexpr int kLongestListLine = 255;

QString TrueLiteral() { return mdlDatabase::SqlTrue(); }
QString FalseLiteral() { return mdlDatabase::SqlFalse(); }

QStringList ListFileKeys(const QString& file)
{
    QStringList keys;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    while (!f.atEnd() && keys.size() < kMostListLines) {
        const QByteArray line = f.readLine(kLongestListLine + 2);
        QString key = Cp1252::decodeOutside(line);
        while (key.endsWith(u'\n') || key.endsWith(u'\r'))
            key.chop(1);
        keys << key.left(kLongestListLine);
    }
    return keys;
}

}  // namespace

void send_form::AddRowsOfQuery(const QString& sql, const QVariantList& params)
{
    auto rs = QCNet::Db->OpenRecordset(sql, 8, true, true, -1, params);
    QCoreApplication::processEvents();
    for (; !rs->Eof(); rs->MoveNext())
        unpicked.AddItem(QCNet::RecipientEntry(*rs));
}

void send_form::AddLocalRow(const QString& key)
{
    AddRowsOfQuery(QStringLiteral("SELECT \"user\", \"full_name\", \"group\", \"display_group\", \"ad_hoc\", \"local\" "
                                  "FROM \"users\" WHERE \"user\" = ? AND \"gui_service\" = %1 AND \"display_group\" = "
                                  "%2 ORDER BY \"full_name\" LIMIT 1")
                       .arg(TrueLiteral(), FalseLiteral()),
                   {key});
}

void send_form::DropPickedFromUnpicked()
{
    for (int i = 0; i < picked.ListCount(); ++i) {
        const QString name = picked.Cell(i, 0);
        for (int j = 0; j < unpicked.ListCount(); ++j)
            if (unpicked.Cell(j, 0) == name) {
                delete unpicked.takeTopLevelItem(j);
                break;
            }
    }
}

void send_form::show_users()
{
    ListsLoading = true;
    setCursor(Qt::WaitCursor);
    QCoreApplication::processEvents();
    Guarded("send_form show_users", [this] {
        unpicked.Clear();
        unpicked.setSortingEnabled(false);
        unpicked.setUpdatesEnabled(false);
        QCNet::OpenDatabase();
        if (QCNet::ShowLocalRecipients) {
            fuser_list_type.setText(QStringLiteral("(local)"));
            const QString key = kClientKey + QStringLiteral("\\LocalUsers");
            for (int n = 0;; ++n) {
                const QString user =
                    mdlZLCommon::TrimBlanks(mdlZLRegistry::QueryValueCU(key, QStringLiteral("User%1").arg(n)));
                if (user.isEmpty())
                    break;
                AddLocalRow(user);
            }
            const QString file = QCNet::Settings.RecipientListFile;
            if (!file.isEmpty() && mdlZLCommon::isfile(file))
                for (const QString& k : ListFileKeys(file))
                    AddLocalRow(k);
        }
        if (unpicked.ListCount() == 0 || !QCNet::ShowLocalRecipients) {
            const QString group = QCNet::Settings.DisplayGroup;
            if (!group.isEmpty()) {
                fuser_list_type.setText(QStringLiteral("(group)"));
                AddRowsOfQuery(QStringLiteral("SELECT u.\"user\", u.\"full_name\", u.\"group\", u.\"ad_hoc\", u.\"local\" "
                                              "FROM \"groups\" AS g LEFT JOIN \"users\" AS u ON u.\"user\" = g.\"user\" "
                                              "WHERE g.\"group\" = ? AND u.\"gui_service\" = %1 AND u.\"multi_page\" = %2 "
                                              "AND u.\"display_group\" = %2 ORDER BY u.\"full_name\"")
                                   .arg(TrueLiteral(), FalseLiteral()),
                               {group});
            } else {
                fuser_list_type.setText(QStringLiteral("(network)"));
                AddRowsOfQuery(QStringLiteral("SELECT \"user\", \"full_name\", \"group\", \"ad_hoc\", \"local\" FROM "
                                              "\"users\" WHERE \"gui_service\" = %1 AND \"multi_page\" = %2 AND "
                                              "\"display_group\" = %2 ORDER BY \"full_name\"")
                                   .arg(TrueLiteral(), FalseLiteral()),
                               {});
            }
        }
        QCoreApplication::processEvents();
        DropPickedFromUnpicked();
    });
    unpicked.setUpdatesEnabled(true);
    unpicked.setListIndex(-1);
    unsetCursor();
    ListsLoading = false;
}

// A double click or Enter on an entry of the recipient list picks it: an
// ad-hoc recipient asks for its PIN and stays offered, any other entry moves.
void send_form::unpicked_Activated()
{
    const int row = unpicked.ListIndex();
    if (row < 0)
        return;
    const QString name = unpicked.Cell(row, 0);
    const QString key = unpicked.Cell(row, 1);
    setEnabled(false);
    const bool cancelled = !OfferPresets(key, name, false);
    if (cancelled) {
        // The prompt's Cancel: nothing is picked.
    } else if (QCNet::HasMarker(name, QStringLiteral("(A)"))) {
        frmAdhoc adhoc;
        adhoc.Load();
        Prompt().RunModal(adhoc);
        if (!AdhocPin.isEmpty()) {
            const QString pinned = QCNet::Settings.GroupLabelAfter ? AdhocPin + QStringLiteral("(A)")
                                                                   : QStringLiteral("(A)") + AdhocPin;
            picked.AddItem(pinned + QLatin1Char('\t') + key);
        }
    } else {
        picked.AddItem(unpicked.RowText(row));
        delete unpicked.takeTopLevelItem(row);
    }
    setEnabled(true);
}

bool send_form::OfferPresets(const QString& key, const QString& caption, bool onlyFirst)
{
    PresetPromptCancelled = false;
    if (!QCNet::Settings.PresetPrompting)
        return true;
    frmPresetPrompting prompting;
    if (prompting.Offer(key, caption, onlyFirst))
        Prompt().RunModal(prompting);
    return !PresetPromptCancelled;
}

void send_form::picked_Activated()
{
    const int row = picked.ListIndex();
    if (row < 0)
        return;
    if (!QCNet::HasMarker(picked.Cell(row, 0), QStringLiteral("(A)")))
        unpicked.AddItem(picked.RowText(row));
    delete picked.takeTopLevelItem(row);
}

void send_form::fuser_list_type_Click()
{
    QCNet::ShowLocalRecipients = !QCNet::ShowLocalRecipients;
    show_users();
    upfocus.click();
}

void send_form::ClearSelectedRecipients()
{
    QCNet::ShowWait();
    picked.Clear();
    QCNet::DisableSendForm();
    show_users();
    QCNet::EnableSendForm();
    unpicked.setFocus();
    QCNet::HideWait();
}

void send_form::ShowFilter()
{
    QCNet::RecipientFilterMode = true;
    QCNet::DisableSendForm();
    QCNet::OpenWindow(QStringLiteral("frmInfo"));
    QCNet::EnableSendForm();
}

void send_form::ShowInfo(const QString& key)
{
    QCNet::RecipientFilterMode = false;
    QCNet::InfoRecipientKey = key;
    QCNet::DisableSendForm();
    QCNet::OpenWindow(QStringLiteral("frmInfo"));
    QCNet::EnableSendForm();
}

}  // namespace zlc
