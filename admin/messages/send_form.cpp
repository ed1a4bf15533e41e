#include "admin/messages/send_form.h"

#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "admin/tree/TreeRegistry.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/input/InputQueueRow.h"
#include "shared/log/ErrorGuard.h"
#include "shared/net/mdlZLCommonNet.h"
#include "shared/process/DataWait.h"
#include "shared/text/Cp1252.h"
#include "shared/text/VbValue.h"
#include "shared/text/mdlZLCommonText.h"
#include "shared/widgets/ZlCharLimit.h"
#include "shared/widgets/ZlFocus.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"
#include "shared/text/ZlText.h"

#include <QCoreApplication>
#include <QTimer>

#include <cmath>

namespace zladmin {

namespace {

const QString kAllRecipients = QStringLiteral("All Recipients");
const QString kAllGroups = QStringLiteral("All Groups");
constexpr int kMessageLimit = 16000;
// The widths of the queue's pin and frm columns: what the boxes may hold.
constexpr int kPinWidth = 80;
constexpr int kFromWidth = 255;

struct ControlRow {
    bool paused = false;
    bool schedRunning = false;
    QDateTime stamp;
};

ControlRow ReadControl()
{
    return Guarded("send_form send", [] {
        ControlRow c;
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"zephlink_pause\", \"sched_state\", \"zephlink_time\" FROM \"control\""));
        if (!rs->Eof()) {
            c.paused = rs->Fields(0).toCBool().value_or(false);
            c.schedRunning = rs->Fields(1).toCBool().value_or(false);
            c.stamp = rs->Fields(2).toCDate().value_or(QDateTime());
        }
        return c;
    });
}

// A recipient the window refuses or sends to in the ad-hoc form.
struct TargetKind {
    bool found = false;
    bool multiPage = false;
    bool emailOnly = false;
    bool adHoc = false;
};

TargetKind ReadTargetKind(const QString& key)
{
    return Guarded("send_form activate", [&] {
        TargetKind k;
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"email_only\", \"multi_page\", \"ad_hoc\" FROM \"users\" WHERE \"user\" = ? LIMIT 1"),
            8, true, true, -1, {key});
        if (rs->Eof())
            return k;
        k.found = true;
        k.emailOnly = rs->Fields(0).toCBool().value_or(false);
        k.multiPage = rs->Fields(1).toCBool().value_or(false);
        k.adHoc = rs->Fields(2).toCBool().value_or(false);
        return k;
    });
}

struct TargetRow {
    QString user;
    bool multiPage = false;
    bool emailOnly = false;
};

// The users rows of the send's scope, in the order the database gives them.
QList<TargetRow> ReadTargets(const QString& box, const QString& key, bool adHoc)
{
    QString sql = QStringLiteral("SELECT \"user\", \"multi_page\", \"email_only\" FROM \"users\" WHERE ");
    QVariantList params;
    // In the ad-hoc form the box holds a typed ID, whatever it reads.
    if (!adHoc && box == kAllRecipients) {
        sql += QStringLiteral("\"group\" = ") + mdlDatabase::SqlFalse();
    } else if (!adHoc && box == kAllGroups) {
        sql += QStringLiteral("\"group\" = ") + mdlDatabase::SqlTrue() + QStringLiteral(" AND \"display_group\" = ") +
               mdlDatabase::SqlFalse();
    } else {
        sql += QStringLiteral("\"user\" = ? LIMIT 1");
        params << key;
    }
    return Guarded("send_form send", [&] {
        QList<TargetRow> rows;
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(sql, 8, true, true, -1, params);
        for (; !rs->Eof(); rs->MoveNext())
            rows.append({rs->Fields(0).toText(), rs->Fields(1).toCBool().value_or(false),
                         rs->Fields(2).toCBool().value_or(false)});
        return rows;
    });
}

qint32 RetryInterval()
{
    return Guarded("send_form send", [] {
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(QStringLiteral("SELECT \"retry_interval\" FROM \"settings\""));
        return rs->Eof() ? 0 : rs->Fields(0).toCLng().value_or(0);
    });
}

void ShowDefaultPanel()
{
    mdlZLAdmin::LastNodePath.clear();
    if (treeform* form = MainWindow() ? MainWindow()->tree() : nullptr)
        tree::OpenPanel(*form, mdlZLAdmin::about_form_name, mdlZLAdmin::PathHead);
}

}  // namespace

send_form::send_form(QWidget* parent) : ZlForm(QStringLiteral("send_form"), parent)
{
    setWindowTitle(QStringLiteral("Send Message"));
    const struct {
        QWidget* w;
        const char* name;
    } named[] = {{&Label1, "Label1"},   {&fuser, "fuser"},         {&Label2, "Label2"},
                 {&ffrom, "ffrom"},     {&Label3, "Label3"},       {&fmessage, "fmessage"},
                 {&chkRepeat, "chkRepeat"}, {&txtRepeatMinutes, "txtRepeatMinutes"}, {&lblMinutes, "lblMinutes"},
                 {&send, "send"}};
    for (const auto& n : named) {
        n.w->setParent(this);
        n.w->setObjectName(QLatin1String(n.name));
    }
    Label1.setText(QStringLiteral("Recipient"));
    Label2.setText(QStringLiteral("From"));
    Label3.setText(QStringLiteral("Message"));
    chkRepeat.setText(QStringLiteral("Repeat every"));
    lblMinutes.setText(QStringLiteral("minutes"));
    send.setText(QStringLiteral("Send"));
    txtRepeatMinutes.setAlignment(Qt::AlignRight);
    fmessage.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    fuser.setEnabled(false);
    LimitChars(&fuser, kPinWidth);
    LimitChars(&ffrom, kFromWidth);
    PlaceTwips(Label1, 120, 120, 4095, 255);
    PlaceTwips(fuser, 120, 360, 4095, 315);
    PlaceTwips(Label2, 120, 760, 4095, 255);
    PlaceTwips(ffrom, 120, 1000, 4095, 315);
    PlaceTwips(Label3, 120, 1400, 4095, 255);
    PlaceTwips(fmessage, 120, 1640, 4095, 1035);
    PlaceTwips(chkRepeat, 120, 2820, 1455, 315);
    PlaceTwips(txtRepeatMinutes, 1600, 2820, 735, 315);
    PlaceTwips(lblMinutes, 2400, 2850, 800, 255);
    PlaceTwips(send, 3240, 2800, 975, 375);
    resize(ZlTwips::Size(4380, 3360));
    setTabOrder(&fuser, &ffrom);
    setTabOrder(&ffrom, &fmessage);
    setTabOrder(&fmessage, &chkRepeat);
    setTabOrder(&chkRepeat, &txtRepeatMinutes);
    setTabOrder(&txtRepeatMinutes, &send);
    connect(&send, &QPushButton::clicked, this, &send_form::send_Click);
    connect(&chkRepeat, &QCheckBox::clicked, this, &send_form::chkRepeat_Click);
    connect(&ffrom, &QLineEdit::textEdited, this, [] { mdlZLAdmin::PanelChanged = true; });
    connect(&fmessage, &QPlainTextEdit::textChanged, this, [] { mdlZLAdmin::PanelChanged = true; });
    OnLostFocus(&txtRepeatMinutes, [this] { txtRepeatMinutes_LostFocus(); });
}

void send_form::Load()
{
    ResetErrorCounters();
    mdlZLAdmin::center_on_form(this);
    const QString& node = mdlZLAdmin::SelectedNodeText;
    fuser.setText(node == QLatin1String("Recipients") ? kAllRecipients
                  : node == QLatin1String("Groups")   ? kAllGroups
                                                      : node);
    adHoc_ = false;
    txtRepeatMinutes.setText(QStringLiteral("60"));
    txtRepeatMinutes.setEnabled(false);
}

void send_form::showEvent(QShowEvent* event)
{
    ZlForm::showEvent(event);
    // Shown from inside the tree's panel switch: the checks wait until the
    // switch (and the opener's caption) is done.
    QTimer::singleShot(0, this, &send_form::Form_Activate);
}

void send_form::Form_Activate()
{
    ResetErrorCounters();
    if (Unloaded())
        return;
    const TargetKind kind = ReadTargetKind(mdlZLAdmin::SelectedNodeText);
    if (!kind.found)
        return;
    if (kind.multiPage || kind.emailOnly) {
        Refuse();
        return;
    }
    if (kind.adHoc) {
        adHoc_ = true;
        Label1.setText(QStringLiteral("ID/PIN"));
        fuser.clear();
        fuser.setEnabled(true);
        fuser.setFocus();
    }
}

void send_form::Refuse()
{
    MsgBox(QStringLiteral("Messages cannot be sent to this type of user from the Admin program"), ZlButtons::OK,
           QStringLiteral("Unable To Send Message"));
    hide();
    ShowDefaultPanel();
}

void send_form::chkRepeat_Click() { txtRepeatMinutes.setEnabled(chkRepeat.isChecked()); }

void send_form::txtRepeatMinutes_LostFocus()
{
    const float minutes = float(Val(txtRepeatMinutes.text()));
    if (minutes < 0.05f)
        txtRepeatMinutes.setText(QStringLiteral("0.05"));
    else if (minutes > 600000.0f)
        txtRepeatMinutes.setText(QStringLiteral("600000"));
}

QString send_form::CleanMessage(const QString& text)
{
    QString clean = mdlZLCommon::TrimBlanks(text);
    for (QChar& c : clean) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            continue;
        const unsigned char code = Cp1252::codeOf(c);
        if (code < 32 || code > 127)
            c = QLatin1Char(' ');
    }
    return mdlZLCommon::TrimBlanks(mdlZLCommon::CollapseSpaces(clean));
}

qint32 send_form::RepeatSeconds(const QString& minutes)
{
    return qint32(std::floor(Val(minutes) * 60.0 + 1e-9));
}

bool send_form::Paused()
{
    if (!ReadControl().paused)
        return false;
    MsgBox(QStringLiteral("The Zephlink database is locked. Please try again later or contact your network "
                          "administrator"),
           ZlButtons::OK, QStringLiteral("Database Locked"));
    return true;
}

void send_form::CheckClock()
{
    const ControlRow first = ReadControl();
    const QString warning = QStringLiteral("ZL Admin's time is not currently synchronized with the Server. There may "
                                           "be a delay in message delivery");
    if (!first.schedRunning) {
        MsgBox(warning, ZlButtons::OK, QStringLiteral("Time Not Synchronized"));
        return;
    }
    if (!ctx().SyncTimeWithServer)
        return;
    const double apart = std::abs(double(mdlDatabase::NowCorrected().msecsTo(first.stamp))) / 86400000.0;
    if (apart > 0.00035)
        mdlZLAdmin::TimeNotSynchronized = true;
    if (!mdlZLAdmin::TimeNotSynchronized)
        return;
    // The scheduler writes its clock every few seconds; the offset is taken
    // right after a new stamp. No event announces one: the row is looked at
    // every half second, for at most five seconds.
    QDateTime stamp = first.stamp;
    DataWait::For(WaitClock::Program(), 5000, [&] {
        stamp = ReadControl().stamp;
        return stamp != first.stamp;
    }, {}, 500);
    if (stamp != first.stamp) {
        ctx().ServerTimeOffset = double(QDateTime::currentDateTime().msecsTo(stamp)) / 86400000.0;
        mdlZLAdmin::TimeNotSynchronized = false;
    } else {
        ctx().ServerTimeOffset = 0;
    }
    if (mdlZLAdmin::TimeNotSynchronized)
        MsgBox(warning, ZlButtons::OK, QStringLiteral("Time Not Synchronized"));
}

void send_form::send_Click()
{
    ResetErrorCounters();
    send.setEnabled(false);
    mdlZLAdmin::ShowWait(QStringLiteral("Sending Message"));
    if (Paused()) {
        mdlZLAdmin::HideWait();
        send.setEnabled(true);
        return;
    }
    CheckClock();
    QueueMessage();
}

void send_form::QueueMessage()
{
    const qint32 transaction = Guarded("send_form send", [] { return mdlDatabase::GetUniqueId(*mdlZLAdmin::AdminDb); });
    const qint32 retryInterval = RetryInterval();
    QCoreApplication::processEvents();
    const QString target = mdlZLCommon::TrimBlanks(mdlZLAdmin::SelectedNodeText);
    QString message = CleanMessage(fmessage.toPlainText());
    QCoreApplication::processEvents();
    const QDateTime now = mdlDatabase::NowCorrected();
    const bool repeat = chkRepeat.isChecked();
    if (ZlText::CharCount(message) > kMessageLimit) {
        message = ZlText::CutChars(message, kMessageLimit);
        while (message.endsWith(QLatin1Char(' ')))
            message.chop(1);
    }
    const QString box = fuser.text();
    const bool broadcast = !adHoc_ && (box == kAllRecipients || box == kAllGroups);

    QList<InputQueueRow::QueueRow> rows;
    for (const TargetRow& t : ReadTargets(box, mdlZLAdmin::SelectedNodeText, adHoc_)) {
        if (t.multiPage || t.emailOnly) {
            if (!broadcast)
                MsgBox(t.multiPage ? QStringLiteral("Messages can't be sent directly to multi-page type recipients")
                                   : QStringLiteral("Messages can't be sent to email-only type recipients"),
                       ZlButtons::OK, QStringLiteral("Can't Send"));
            continue;
        }
        InputQueueRow::QueueRow row;
        row.station = 0;
        row.creator_name = mdlZLAdmin::LoginAlias;
        row.creator_machine = mdlZLCommon::GetComputerName();
        row.retry_interval = retryInterval;
        row.message = message;
        row.frm = ffrom.text();
        row.transaction = transaction;
        row.repeat_interval = repeat ? RepeatSeconds(txtRepeatMinutes.text()) : 0;
        row.repeat_stop = repeat ? now.addYears(100) : now;
        if (adHoc_) {
            row.user = mdlZLAdmin::SelectedNodeText;
            row.pin = box;
            row.original_recipient = target + QLatin1Char('-') + box;
        } else {
            row.user = t.user;
            row.original_recipient = target;
        }
        rows.append(row);
    }
    InputQueueRow::InsertQueueRows(*mdlZLAdmin::AdminDb, rows, "send_form send");
    QCoreApplication::processEvents();
    mdlZLAdmin::PanelChanged = false;
    chkRepeat.setChecked(false);
    chkRepeat_Click();
    mdlZLAdmin::HideWait();
    // A send that queued nothing says so instead of reporting a delivery.
    if (rows.isEmpty())
        MsgBox(QStringLiteral("No message was queued"), ZlButtons::OK, QStringLiteral("Messages Sent"));
    else
        MsgBox(QStringLiteral("Message(s) are queued for delivery"), ZlButtons::OK, QStringLiteral("Messages Sent"));
    send.setEnabled(true);
}

void send_form::Form_Unload(int& Cancel)
{
    (void)Cancel;
    ResetErrorCounters();
    if (AskApplyChanges(QStringLiteral("Do you want this message sent before continuing?")))
        send_Click();
}

}  // namespace zladmin
