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
#include "shared/files/PickedFile.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ErrorGuard.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/text/Cp1252.h"
#include "shared/text/ZlText.h"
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
    QFile f;
    if (!PickedFile::Open(f, file, QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    while (!f.atEnd() && keys.size() < kMostListLines) {
        const QByteArray line = f.readLine(kLongestListLine + 2);
        QString key = Cp1252::decodeOutside(line);
        while (key.endsWith(u'\n') || key.endsWith(u'\r'))
            key.chop(1);
        keys << ZlText::CutChars(key, kLongestListLine);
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
    QCNet::ErrorCount = 0;
    QCNet::ErrorSeries = 0;
    ListsLoading = true;
    setCursor(Qt::WaitCursor);
    QCoreApplication::processEvents();
    Guarded("show_users", [this] {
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

namespace {

bool IsAdhoc(const QString& name) { return QCNet::HasMarker(name, QStringLiteral("(A)")); }

}  // namespace

void send_form::MoveRow(ZlList& from, int row, ZlList& to)
{
    to.AddItem(from.RowText(row));
    delete from.takeTopLevelItem(row);
}

void send_form::PickAdhoc(const QString& key)
{
    frmAdhoc adhoc;
    adhoc.Load();
    Prompt().RunModal(adhoc);
    if (AdhocPin.isEmpty())
        return;
    const QString marker = QStringLiteral("(A)");
    const QString name = QCNet::Settings.GroupLabelAfter ? AdhocPin + marker : marker + AdhocPin;
    picked.AddItem(name + QLatin1Char('\t') + key);
}

// The click that an arming press announced: the details with Shift, else the
// entry is picked (the preset offer first; an ad-hoc recipient asks for its
// PIN and stays offered, so it can be picked again and again).
int send_form::ArmedClickRow(const ZlList& list)
{
    const bool armed = ListClickArmed;
    ListClickArmed = false;
    return armed ? list.ListIndex() : -1;
}

void send_form::unpicked_Click()
{
    const int row = ArmedClickRow(unpicked);
    if (row < 0)
        return;
    const QString name = unpicked.Cell(row, 0);
    const QString key = unpicked.Cell(row, 1);
    setEnabled(false);
    if (ShiftClickPending)
        ShowInfo(key);
    else if (!OfferPresets(key, name, false)) {
        // The prompt's Cancel: nothing is picked.
    } else if (IsAdhoc(name))
        PickAdhoc(key);
    else
        MoveRow(unpicked, row, picked);
    setEnabled(true);
}

// A picked entry goes back to the recipient list; an ad-hoc entry, which the
// list never holds, is only dropped.
void send_form::picked_Click()
{
    const int row = ArmedClickRow(picked);
    if (row < 0)
        return;
    setEnabled(false);
    if (ShiftClickPending)
        ShowInfo(picked.Cell(row, 1));
    else if (IsAdhoc(picked.Cell(row, 0)))
        delete picked.takeTopLevelItem(row);
    else
        MoveRow(picked, row, unpicked);
    setEnabled(true);
}

bool send_form::List_MouseDown(ZlList& list, const QMouseEvent& mouse)
{
    if (mouse.button() == Qt::LeftButton) {
        // Only a press on a row arms: a click on the empty part of a list
        // keeps its current row, which the user did not point at.
        ListClickArmed = list.itemAt(mouse.position().toPoint()) != nullptr;
        ShiftClickPending = mouse.modifiers().testFlag(Qt::ShiftModifier);
        return false;  // the list makes the row under the pointer current
    }
    ShiftClickPending = false;
    if (&list == &unpicked) {
        QCNet::DisableSendForm();
        ShowFilter();
        QCNet::EnableSendForm();
        upfocus.click();
    } else {
        upfocus2.click();
    }
    return true;
}

// Enter moves the current entry as it stands, with no prompt and no window,
// and leaves the focus on its list. An ad-hoc row is the exception: moved
// as it stands it would be sent with the recipient's name for a PIN, so on
// the recipient list Enter asks for the PIN as a click does, and on the
// selected list it drops the entry as a click does.
bool send_form::List_KeyPress(ZlList& list, const QKeyEvent& key)
{
    ListClickArmed = false;
    if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter)
        return false;
    const int row = list.ListIndex();
    if (row < 0)
        return true;
    const QString name = list.Cell(row, 0);
    if (&list == &unpicked) {
        if (IsAdhoc(name)) {
            setEnabled(false);
            PickAdhoc(list.Cell(row, 1));
            setEnabled(true);
        } else {
            MoveRow(unpicked, row, picked);
        }
        upfocus.click();
    } else {
        if (IsAdhoc(name))
            delete picked.takeTopLevelItem(row);
        else
            MoveRow(picked, row, unpicked);
        upfocus2.click();
    }
    return true;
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
    QCNet::OpenWindow(QStringLiteral("frmInfo"));
}

void send_form::ShowInfo(const QString& key)
{
    QCNet::RecipientFilterMode = false;
    QCNet::InfoRecipientKey = key;
    QCNet::OpenWindow(QStringLiteral("frmInfo"));
}

}  // namespace zlc
