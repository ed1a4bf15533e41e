#include "client/core/frmInfo.h"

#include "client/core/ClientWindowRegistry.h"
#include "client/core/QCNet.h"
#include "client/core/RecipientEntry.h"
#include "client/send/send_form.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/PickedFile.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/text/Cp1252.h"
#include "shared/text/mdlZLCommonText.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"
#include "shared/widgets/ZlTwipsControls.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QRegularExpression>

namespace zlc {

namespace {

// The local view's keys match the short-name text as a pattern of their
// own: "*" any run, "?" one character, "#" one digit, "[...]" one of a list
// ("[!...]" none of it); letters in the same case.
bool MatchesKeyPattern(const QString& key, const QString& typed)
{
    if (typed.isEmpty())
        return true;
    QString rx;
    for (int i = 0; i < typed.size(); ++i) {
        const QChar c = typed.at(i);
        if (c == u'*')
            rx += QStringLiteral(".*");
        else if (c == u'?')
            rx += u'.';
        else if (c == u'#')
            rx += QStringLiteral("[0-9]");
        else if (c == u'[') {
            const int close = int(typed.indexOf(u']', i + 1));
            if (close < 0) {
                rx += QStringLiteral("\\[");
                continue;
            }
            QString set = typed.mid(i + 1, close - i - 1);
            const bool negate = set.startsWith(u'!');
            if (negate)
                set.remove(0, 1);
            rx += (negate ? QStringLiteral("[^") : QStringLiteral("[")) + QRegularExpression::escape(set) + u']';
            i = close;
        } else {
            rx += QRegularExpression::escape(QString(c));
        }
    }
    return QRegularExpression(QStringLiteral("^.*") + rx + QStringLiteral(".*$"),
                              QRegularExpression::DotMatchesEverythingOption)
        .match(key)
        .hasMatch();
}

// The filter's caption of a label that names users columns.
QString FilterWords(const QString& label)
{
    QString w;
    const auto has = [&label](const char* p) { return label.contains(QLatin1String(p), Qt::CaseInsensitive); };
    if (has("%RecipientId%"))
        w = QStringLiteral("Id ");
    if (has("%Carrier%"))
        w = QStringLiteral("Carrier ") + w;
    if (has("%Manager%"))
        w = QStringLiteral("Manager ") + w;
    return w;
}

constexpr int kMostListLines = 10000;

}  // namespace

frmInfo::frmInfo() : ZlDialog(QStringLiteral("frmInfo"))
{
    setWindowTitle(QStringLiteral("Recipient Info"));
    // The extra fields' labels reach under their boxes, as drawn: each label
    // is placed before its box, so the box stands over it.
    ZlTwips::PlaceControls(*this, {
        {&lblFullName, "lblFullName", "Full Name", 120, 120, 855, 255},
        {&txtFullName, "txtFullName", nullptr, 1320, 120, 3135, 285},
        {&lblShortName, "lblShortName", "Short Name", 120, 480, 855, 255},
        {&txtShortName, "txtShortName", nullptr, 1320, 480, 3135, 285},
        {&lblComment1, "lblComment1", "Field1 Label", 120, 840, 2055, 255},
        {&txtExtra1, "txtExtra1", nullptr, 1320, 840, 3135, 285},
        {&lblComment2, "lblComment2", "Field2 Label", 120, 1200, 2055, 255},
        {&txtExtra2, "txtExtra2", nullptr, 1320, 1200, 3135, 285},
        {&lblComment3, "lblComment3", "Field3 Label", 120, 1560, 2055, 255},
        {&txtExtra3, "txtExtra3", nullptr, 1320, 1560, 3135, 285},
        {&lblComment4, "lblComment4", "Field4 Label", 120, 1920, 2055, 255},
        {&txtExtra4, "txtExtra4", nullptr, 1320, 1920, 3135, 285},
        {&btnGroupMembers, "btnGroupMembers", "Members", 840, 2520, 975, 375},
        {&btnClose, "btnClose", "Close", 1800, 2520, 975, 375},
    });
    for (QLineEdit* box : {&txtFullName, &txtShortName, &txtExtra1, &txtExtra2, &txtExtra3, &txtExtra4}) {
        box->setReadOnly(true);
        box->installEventFilter(this);
    }
    btnGroupMembers.hide();
    setFixedSize(ZlTwips::Size(4605, 3030));
    setDefaultButton(&btnGroupMembers);
    connect(&btnGroupMembers, &QPushButton::clicked, this, &frmInfo::btnGroupMembers_Click);
    connect(&btnClose, &QPushButton::clicked, this, &frmInfo::btnClose_Click);
}

QLabel* frmInfo::Label(int n)
{
    QLabel* labels[] = {nullptr, &lblComment1, &lblComment2, &lblComment3, &lblComment4};
    return labels[n];
}

QLineEdit* frmInfo::Extra(int n)
{
    QLineEdit* boxes[] = {nullptr, &txtExtra1, &txtExtra2, &txtExtra3, &txtExtra4};
    return boxes[n];
}

void frmInfo::Load()
{
    if (QCNet::SendForm)
        mdlZLCommon::center_on_form(this, QCNet::SendForm);
    filterMode_ = QCNet::RecipientFilterMode;
    Guarded("frmInfo Form_Load", [this] {
        QCNet::OpenDatabase();
        auto rs = QCNet::Db->OpenRecordset(QStringLiteral(
            "SELECT \"extra1_label\", \"extra2_label\", \"extra3_label\", \"extra4_label\" FROM \"settings\""));
        for (int n = 1; n <= 4; ++n) {
            labels_[n] = rs->Eof() ? QString() : rs->Fields(QStringLiteral("extra%1_label").arg(n)).toText();
            Label(n)->setText(labels_[n]);
        }
        if (filterMode_)
            LoadFilter();
        else
            LoadInformation();
    });
    // Either way the second button shows, and Close stands beside it.
    btnClose.move(ZlTwips::ToPixels(2760), btnClose.y());
}

void frmInfo::LoadFilter()
{
    for (int n = 1; n <= 4; ++n)
        if (const QString w = FilterWords(labels_[n]); !w.isEmpty())
            Label(n)->setText(w);
    for (QLineEdit* box : {&txtFullName, &txtShortName, &txtExtra1, &txtExtra2, &txtExtra3, &txtExtra4})
        box->setReadOnly(false);
    btnGroupMembers.setText(QStringLiteral("Filter"));
    btnGroupMembers.show();
    setWindowTitle(QStringLiteral("Filter Recipients"));
}

void frmInfo::LoadInformation()
{
    auto rs = QCNet::Db->OpenRecordset(
        QStringLiteral("SELECT \"group\", \"full_name\", \"extra1\", \"extra2\", \"extra3\", \"extra4\", \"creator\", "
                       "\"carrier\", \"id\", \"emailto\" FROM \"users\" WHERE \"user\" = ? LIMIT 1"),
        8, true, true, -1, {QCNet::InfoRecipientKey});
    const auto field = [&rs](const QString& c) { return rs->Eof() ? QString() : rs->Fields(c).toText(); };
    const bool group = !rs->Eof() && rs->Fields(QStringLiteral("group")).toCBool().value_or(false);
    setWindowTitle(group ? QStringLiteral("Group Info") : QStringLiteral("Recipient Info"));
    btnGroupMembers.setText(group ? QStringLiteral("Members") : QStringLiteral("Groups"));
    btnGroupMembers.show();
    txtFullName.setText(field(QStringLiteral("full_name")));
    txtShortName.setText(QCNet::InfoRecipientKey);
    for (int n = 1; n <= 4; ++n) {
        const QString& L = labels_[n];
        QString T, W;
        const auto has = [&L](const char* p) { return L.contains(QLatin1String(p), Qt::CaseInsensitive); };
        if (!group && has("%RecipientId%")) {
            auto carrier = QCNet::Db->OpenRecordset(
                QStringLiteral("SELECT \"dial_type\" FROM \"carriers\" WHERE \"carrier\" = ? LIMIT 1"), 8, true, true,
                -1, {field(QStringLiteral("carrier"))});
            const bool mail = !carrier->Eof() &&
                              carrier->Fields(QStringLiteral("dial_type")).toText().startsWith(QLatin1String("eml"));
            T = (mail ? field(QStringLiteral("emailto")) : field(QStringLiteral("id"))) + QLatin1Char(' ') + T;
            W = QStringLiteral("Pin ");
        }
        if (!group && has("%Carrier%")) {
            T = field(QStringLiteral("carrier")) + QLatin1Char(' ') + T;
            W = QStringLiteral("Carrier ") + W;
        }
        if (has("%Manager%")) {
            T = field(QStringLiteral("creator")) + QLatin1Char(' ') + T;
            W = QStringLiteral("Manager ") + W;
        }
        Extra(n)->setText(T + field(QStringLiteral("extra%1").arg(n)));
        if (!W.isEmpty())
            Label(n)->setText(W);
    }
}

bool frmInfo::eventFilter(QObject* watched, QEvent* event)
{
    // The information boxes never hold the focus.
    if (event->type() == QEvent::FocusIn && !filterMode_ && qobject_cast<QLineEdit*>(watched))
        btnClose.setFocus();
    return ZlDialog::eventFilter(watched, event);
}

void frmInfo::btnGroupMembers_Click()
{
    if (!filterMode_) {
        QCNet::OpenWindow(QStringLiteral("frmGroupMembers"));
        return;
    }
    QCNet::ErrorCount = 0;
    QCNet::ErrorSeries = 0;
    Guarded("frmInfo btnFilter", [this] { RunFilter(); });
    send_form* send = QCNet::SendForm;
    if (send && send->unpicked.ListCount() == 0) {
        MsgBox(QStringLiteral("No matching recipients found"), ZlButtons::OK, QStringLiteral("No Records Found"));
        send->show_users();
        return;
    }
    close();
}

void frmInfo::RunFilter()
{
    send_form* send = QCNet::SendForm;
    if (!send)
        return;
    QCNet::OpenDatabase();
    QString C;
    const auto like = [](const QString& text) { return mdlDatabase::SqlLike(QLatin1Char('*') + text + QLatin1Char('*')); };
    const auto add = [&](const QLineEdit& box, const QString& column) {
        const QString t = mdlZLCommon::TrimBlanks(box.text());
        if (!t.isEmpty())
            C += QStringLiteral(" AND u.\"%1\" LIKE").arg(column) + like(t);
    };
    add(txtFullName, QStringLiteral("full_name"));
    add(txtShortName, QStringLiteral("user"));
    for (int n = 1; n <= 4; ++n) {
        const QString& label = labels_[n];
        const QString column = label == QLatin1String("%RecipientId%") ? QStringLiteral("id")
                               : label == QLatin1String("%Carrier%")   ? QStringLiteral("carrier")
                               : label == QLatin1String("%Manager%")   ? QStringLiteral("creator")
                                                                        : QStringLiteral("extra%1").arg(n);
        add(*Extra(n), column);
    }
    send->setCursor(Qt::WaitCursor);
    send->unpicked.Clear();
    send->unpicked.setUpdatesEnabled(false);
    const QString columns = QStringLiteral("SELECT u.\"user\", u.\"full_name\", u.\"group\", u.\"ad_hoc\", u.\"local\" ");
    const auto addRows = [&](const QString& sql, const QVariantList& params) {
        auto rs = QCNet::Db->OpenRecordset(sql, 8, true, true, -1, params);
        for (; !rs->Eof(); rs->MoveNext())
            send->unpicked.AddItem(QCNet::RecipientEntry(*rs));
    };
    const QString oneKey = columns + QStringLiteral("FROM \"users\" AS u WHERE u.\"user\" = ? AND u.\"gui_service\" = %1 "
                                                    "AND u.\"display_group\" = %2")
                                         .arg(mdlDatabase::SqlTrue(), mdlDatabase::SqlFalse()) +
                           C + QStringLiteral(" LIMIT 1");
    int K = 0;
    if (QCNet::ShowLocalRecipients) {
        send->fuser_list_type.setText(QStringLiteral("(local)"));
        const QString pattern = mdlZLCommon::TrimBlanks(txtShortName.text());
        const QString key = kClientKey + QStringLiteral("\\LocalUsers");
        for (;; ++K) {
            const QString user = mdlZLCommon::TrimBlanks(mdlZLRegistry::QueryValueCU(key, QStringLiteral("User%1").arg(K)));
            if (user.isEmpty())
                break;
            if (MatchesKeyPattern(user, pattern))
                addRows(oneKey, {user});
        }
        const QString file = QCNet::Settings.RecipientListFile;
        if (!file.isEmpty() && mdlZLCommon::isfile(file)) {
            QFile f;
            if (PickedFile::Open(f, file, QIODevice::ReadOnly))
                for (int lines = 0; !f.atEnd() && lines < kMostListLines; ++lines, ++K) {
                    QString line = Cp1252::decodeOutside(f.readLine(257));
                    while (line.endsWith(u'\n') || line.endsWith(u'\r'))
                        line.chop(1);
                    if (MatchesKeyPattern(line, pattern))
                        addRows(oneKey, {line});
                }
        }
    }
    if (!QCNet::ShowLocalRecipients || K == 0) {
        const QString group = QCNet::Settings.DisplayGroup;
        if (group.isEmpty()) {
            send->fuser_list_type.setText(QStringLiteral("(network)"));
            addRows(columns + QStringLiteral("FROM \"users\" AS u WHERE u.\"gui_service\" = %1 AND u.\"multi_page\" = "
                                             "%2 AND u.\"display_group\" = %2")
                                  .arg(mdlDatabase::SqlTrue(), mdlDatabase::SqlFalse()) +
                        C + QStringLiteral(" ORDER BY u.\"full_name\""),
                    {});
        } else {
            send->fuser_list_type.setText(QStringLiteral("(group)"));
            addRows(columns + QStringLiteral("FROM \"groups\" AS g LEFT JOIN \"users\" AS u ON u.\"user\" = g.\"user\" "
                                             "WHERE g.\"group\" = ? AND u.\"gui_service\" = %1 AND u.\"multi_page\" = %2 "
                                             "AND u.\"display_group\" = %2")
                                  .arg(mdlDatabase::SqlTrue(), mdlDatabase::SqlFalse()) +
                        C + QStringLiteral(" ORDER BY u.\"full_name\""),
                    {group});
        }
    }
    for (int i = 0; i < send->picked.ListCount(); ++i) {
        const QString text = send->picked.RowText(i);
        for (int j = 0; j < send->unpicked.ListCount(); ++j)
            if (send->unpicked.RowText(j) == text) {
                delete send->unpicked.takeTopLevelItem(j);
                break;
            }
    }
    send->unpicked.setUpdatesEnabled(true);
    send->unsetCursor();
}

void frmInfo::btnClose_Click() { close(); }

void frmInfo::Register()
{
    QCNet::RegisterWindow(QStringLiteral("frmInfo"), [] {
        frmInfo info;
        info.Load();
        Prompt().RunModal(info);
    });
}

}  // namespace zlc
