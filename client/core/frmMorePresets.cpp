#include "client/core/frmMorePresets.h"

#include "client/core/ClientWindowRegistry.h"
#include "client/core/Presets.h"
#include "client/core/QCNet.h"
#include "client/send/send_form.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"
#include "shared/widgets/ZlTwipsControls.h"

#include <QEvent>
#include <QFileInfo>
#include <QHeaderView>

#include <algorithm>

namespace zlc {

namespace {

const QString kNone = QStringLiteral("(none)");

struct SortOrder {
    const char* name;
    QList<int> columns;
    bool descending;
};

const QList<SortOrder>& SortOrders()
{
    static const QList<SortOrder> orders = {
        {"SortByIndexAscending", {0, 1, 2}, false},          {"SortByIndexDescending", {0, 1, 2}, true},
        {"SortByDescriptionAscending", {1, 2, 0}, false},    {"SortByDescriptionDescending", {1, 2, 0}, true},
        {"SortByMessageAscending", {2, 1, 0}, false},        {"SortByMessageDescending", {2, 1, 0}, true},
        {"SortByRecipientAscending", {2, 1, 3, 0}, false},   {"SortByRecipientDescending", {2, 1, 3, 0}, true},
    };
    return orders;
}

QString ShownName(const RecordSet& rs, bool withLocal)
{
    const auto flag = [&rs](const char* c) { return rs.Fields(QLatin1String(c)).toCBool().value_or(false); };
    const QString marker = flag("group")               ? QStringLiteral("(G)")
                           : withLocal && flag("local") ? QStringLiteral("(L)")
                                                        : QString();
    const QString name = rs.Fields(QStringLiteral("full_name")).toText();
    return QCNet::Settings.GroupLabelAfter ? name + marker : marker + name;
}

// Column 0 sorts as a number, the others as text.
int Compare(const QStringList& a, const QStringList& b, int column)
{
    if (column == 0)
        return a.at(0).trimmed().toInt() - b.at(0).trimmed().toInt();
    return QString::compare(a.at(column), b.at(column), Qt::CaseInsensitive);
}

}  // namespace

frmMorePresets::frmMorePresets() : ZlDialog(QStringLiteral("frmMorePresets"))
{
    setWindowTitle(QStringLiteral("Preset Messages"));
    ZlTwips::PlaceControls(*this, {
        {&lstPresets, "lstPresets", nullptr, 120, 120, 8415, 4770},
        {&btnEdit, "btnEdit", "Edit", 1440, 5040, 855, 375},
        {&btnCancel, "btnCancel", "Close", 3840, 5040, 855, 375},
        {&btnAccept, "btnAccept", "Apply", 6240, 5040, 855, 375},
    });
    lstPresets.setColumns({QStringLiteral("Index"), QStringLiteral("Description"), QStringLiteral("Recipient"),
                           QStringLiteral("Preset Message"), QString()});
    lstPresets.setColumnHidden(4, true);
    lstPresets.header()->setSectionsClickable(true);
    setFixedSize(ZlTwips::Size(8640, 5595));
    setDefaultButton(&btnAccept);
    connect(&btnAccept, &QPushButton::clicked, this, &frmMorePresets::btnAccept_Click);
    connect(&btnEdit, &QPushButton::clicked, this, &frmMorePresets::btnEdit_Click);
    connect(&btnCancel, &QPushButton::clicked, this, [this] { close(); });
    connect(&lstPresets, &QTreeWidget::itemActivated, this, &frmMorePresets::btnAccept_Click);
    connect(lstPresets.header(), &QHeaderView::sectionClicked, this, &frmMorePresets::lstPresets_HeaderClick);
}

void frmMorePresets::Load()
{
    QCNet::DisableSendForm();
    if (QCNet::SendForm)
        mdlZLCommon::center_on_form(this, QCNet::SendForm);
    lstPresets.Clear();
    QCNet::OpenDatabase();
    for (int n = 1; n <= QCNet::kPresetCount; ++n) {
        const QCNet::PresetEntry& e = QCNet::PresetTable[n];
        QString shown;
        if (!e.Recipient.isEmpty()) {
            auto rs = QCNet::Db->OpenRecordset(
                QStringLiteral("SELECT \"full_name\", \"group\" FROM \"users\" WHERE \"user\" = ? LIMIT 1"), 8, true, true,
                -1, {e.Recipient});
            if (!rs->Eof())
                shown = ShownName(*rs, false);
        }
        const QString number = e.Number.isEmpty() ? QLatin1Char(' ') + QString::number(n) : e.Number;
        lstPresets.AddItem(QStringList{number, e.Description, shown, e.Message, e.Recipient}.join(QLatin1Char('\t')));
    }
    ApplySortOrder(QCNet::Settings.PresetSortOrder);
    const QFileInfo file(QCNet::Settings.PresetFile);
    btnEdit.setEnabled(!(file.exists() && !file.isWritable()));
    lstPresets.setFocus();
}

void frmMorePresets::ApplySortOrder(const QString& name)
{
    const SortOrder* order = &SortOrders().first();
    for (const SortOrder& o : SortOrders())
        if (name == QLatin1String(o.name))
            order = &o;
    QCNet::Settings.PresetSortOrder = QLatin1String(order->name);
    QList<QStringList> rows;
    for (int i = 0; i < lstPresets.ListCount(); ++i)
        rows << lstPresets.RowText(i).split(QLatin1Char('\t'));
    std::stable_sort(rows.begin(), rows.end(), [order](const QStringList& a, const QStringList& b) {
        for (int c : order->columns)
            if (const int d = Compare(a, b, c); d != 0)
                return order->descending ? d > 0 : d < 0;
        return false;
    });
    lstPresets.Clear();
    for (const QStringList& r : rows)
        lstPresets.AddItem(r.join(QLatin1Char('\t')));
    lstPresets.header()->setSortIndicator(order->columns.first(),
                                          order->descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    lstPresets.header()->setSortIndicatorShown(true);
    if (lstPresets.ListCount() > 0)
        lstPresets.setCurrentItem(lstPresets.topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
}

void frmMorePresets::lstPresets_HeaderClick(int column)
{
    const QString now = QCNet::Settings.PresetSortOrder;
    const char* base = column == 0 ? "SortByIndex" : column == 1 ? "SortByDescription" : "SortByMessage";
    const QString ascending = QLatin1String(base) + QStringLiteral("Ascending");
    ApplySortOrder(now == ascending ? QLatin1String(base) + QStringLiteral("Descending") : ascending);
}

void frmMorePresets::btnAccept_Click()
{
    QTreeWidgetItem* current = lstPresets.currentItem();
    send_form* send = QCNet::SendForm;
    if (current && send) {
        const QString key = current->text(4);
        if (!key.isEmpty()) {
            send->message.clear();
            for (int i = 0; i < send->unpicked.ListCount(); ++i)
                if (send->unpicked.Cell(i, 1) == key) {
                    send->picked.AddItem(send->unpicked.RowText(i));
                    delete send->unpicked.takeTopLevelItem(i);
                    break;
                }
        }
        send->InsertPreset(current->text(3));
    }
    close();
}

void frmMorePresets::btnEdit_Click()
{
    if (!lstPresets.currentItem())
        return;
    frmEditMorePresets edit(*this);
    edit.Load();
    Prompt().RunModal(edit);
}

void frmMorePresets::Form_Unload(int& Cancel)
{
    (void)Cancel;
    if (send_form* send = QCNet::SendForm) {
        for (int b = 1; b <= 5; ++b)
            send->ProgButton(b)->setText(QCNet::PresetTable[b].Description);
        QCNet::EnableSendForm();
        send->message.setEnabled(true);
    }
}

void frmMorePresets::ShowModal()
{
    frmMorePresets list;
    list.Load();
    Prompt().RunModal(list);
}

void frmMorePresets::Register()
{
    QCNet::RegisterWindow(QStringLiteral("frmMorePresets"), [] {
        auto* list = new frmMorePresets;  // deletes itself when it closes
        list->setAttribute(Qt::WA_DeleteOnClose);
        list->Load();
        Prompt().ShowModeless(*list);
    });
}

frmEditMorePresets::frmEditMorePresets(frmMorePresets& list)
    : ZlDialog(QStringLiteral("frmEditMorePresets")), list_(list)
{
    setWindowTitle(QStringLiteral("Edit Preset Message"));
    ZlTwips::PlaceControls(*this, {
        {&lblDescription, "lblDescription", "Description", 120, 120, 855, 255},
        {&txtDescription, "txtDescription", nullptr, 120, 360, 4215, 285},
        {&Label2, "Label2", "Recipient (optional)", 120, 760, 1575, 255},
        {&lstRecipients, "lstRecipients", nullptr, 1680, 720, 2655, 315},
        {&lblMessage, "lblMessage", "Message", 120, 1320, 975, 255},
        {&txtMessage, "txtMessage", nullptr, 120, 1560, 4215, 1335},
        {&btnCancel, "btnCancel", "Close", 840, 3240, 855, 375},
        {&btnAccept, "btnAccept", "Apply", 2640, 3240, 855, 375},
    });
    setFixedSize(ZlTwips::Size(4530, 3795));
    setDefaultButton(&btnAccept);
    txtDescription.installEventFilter(this);
    txtMessage.installEventFilter(this);
    connect(&btnAccept, &QPushButton::clicked, this, &frmEditMorePresets::btnAccept_Click);
    connect(&btnCancel, &QPushButton::clicked, this, [this] { close(); });
}

void frmEditMorePresets::Load()
{
    if (QCNet::SendForm)
        mdlZLCommon::center_on_form(this, QCNet::SendForm);
    const QTreeWidgetItem* row = list_.lstPresets.currentItem();
    txtDescription.setText(row->text(1));
    txtMessage.setPlainText(row->text(3));
    const QString key = row->text(4);
    QString chosen;
    QCNet::OpenDatabase();
    auto rs = QCNet::Db->OpenRecordset(
        QStringLiteral("SELECT \"user\", \"full_name\", \"group\", \"local\" FROM \"users\" WHERE \"ad_hoc\" = %1 ORDER "
                       "BY \"full_name\"")
            .arg(mdlDatabase::SqlFalse()));
    QStringList shown;
    for (; !rs->Eof(); rs->MoveNext()) {
        const QString name = ShownName(*rs, true);
        const QString user = rs->Fields(QStringLiteral("user")).toText();
        names_.append({name, user});
        shown << name;
        if (user == key)
            chosen = name;
    }
    shown.sort();
    lstRecipients.AddItem(kNone);
    lstRecipients.addItems(shown);
    lstRecipients.setText(chosen.isEmpty() ? kNone : chosen);
}

bool frmEditMorePresets::eventFilter(QObject* watched, QEvent* event)
{
    // A double quote would end the field in the presets file.
    if (event->type() == QEvent::FocusOut) {
        if (watched == &txtDescription && txtDescription.text().contains(u'"'))
            txtDescription.setText(txtDescription.text().replace(u'"', u'\''));
        if (watched == &txtMessage && txtMessage.toPlainText().contains(u'"'))
            txtMessage.setPlainText(txtMessage.toPlainText().replace(u'"', u'\''));
    }
    return ZlDialog::eventFilter(watched, event);
}

void frmEditMorePresets::btnAccept_Click()
{
    QTreeWidgetItem* row = list_.lstPresets.currentItem();
    const int n = row->text(0).trimmed().toInt();
    if (n < 1 || n > QCNet::kPresetCount) {
        close();
        return;
    }
    QCNet::PresetEntry& e = QCNet::PresetTable[n];
    const QString shown = lstRecipients.Text();
    QString key;
    if (shown != kNone)
        for (const auto& [name, k] : names_)
            if (name == shown) {
                key = k;
                break;
            }
    e.Description = txtDescription.text();
    e.Message = txtMessage.toPlainText();
    e.Recipient = key;
    row->setText(1, e.Description);
    row->setText(2, shown == kNone ? QString() : shown);
    row->setText(3, e.Message);
    row->setText(4, key);
    list_.ApplySortOrder(QCNet::Settings.PresetSortOrder);
    QCNet::SavePresets();
    close();
}

}  // namespace zlc
