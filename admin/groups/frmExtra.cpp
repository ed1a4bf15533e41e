#include "admin/groups/frmExtra.h"

#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/tree/ObjectSelect.h"
#include "shared/db/QueryObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/ErrorGuard.h"
#include "shared/text/ZlText.h"
#include "shared/widgets/ZlFocus.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QApplication>
#include <QDate>
#include <QFocusEvent>
#include <QRegularExpression>
#include <QTimer>

namespace zladmin::groups {

namespace {

// The branch an Advanced node stands in, from the path the dispatch took.
tree::ObjectKind KindOfPath(const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('\\'));
    const QString branch = parts.size() >= 3 ? parts[parts.size() - 3] : QString();
    if (branch == QLatin1String("Groups"))
        return tree::ObjectKind::Group;
    if (branch == QLatin1String("Display-groups"))
        return tree::ObjectKind::DisplayGroup;
    return tree::ObjectKind::Recipient;
}

}  // namespace

frmExtra::frmExtra(QWidget* parent) : ZlForm(QStringLiteral("frmExtra"), parent)
{
    setWindowTitle(QStringLiteral("Extra Fields"));
    resize(ZlTwips::Size(4800, 4800));
    PlaceControls(*this, {
        {&lblComment1, "lblComment1", "Comment1", 0, 0, 1335, 255},    {&txtExtra1, "txtExtra1", nullptr, 1440, 0, 3255, 285},
        {&lblComment2, "lblComment2", "Comment2", 0, 360, 1335, 255},  {&txtExtra2, "txtExtra2", nullptr, 1440, 360, 3255, 285},
        {&lblComment3, "lblComment3", "Comment3", 0, 720, 1335, 255},  {&txtExtra3, "txtExtra3", nullptr, 1440, 720, 3255, 285},
        {&lblComment4, "lblComment4", "Comment4", 0, 1080, 1335, 255}, {&txtExtra4, "txtExtra4", nullptr, 1440, 1080, 3255, 285},
        {&lblCreator, "lblCreator", "Manager", 0, 1560, 1335, 255},    {&lstCreator, "lstCreator", nullptr, 1440, 1560, 2295, 315},
        {&lblPriority, "lblPriority", "Priority", 0, 2040, 1335, 255}, {&txtPriority, "txtPriority", nullptr, 1440, 2040, 735, 285},
        {&chkHold, "chkHold", "Hold Messages", 1440, 2520, 2295, 255},
        {&lblStartHold, "lblStartHold", "Start Holding at", 0, 2880, 1335, 255},
        {&txtStartHold, "txtStartHold", nullptr, 1440, 2880, 1335, 285},
        {&lblStopHold, "lblStopHold", "Stop Holding at", 0, 3240, 1335, 255},
        {&txtStopHold, "txtStopHold", nullptr, 1440, 3240, 1335, 285},
        {&apply, "apply", "Apply", 1440, 3840, 1095, 375},
    });
    setDefaultButton(&apply);
    for (QLineEdit* f : {&txtExtra1, &txtExtra2, &txtExtra3, &txtExtra4, &txtPriority, &txtStartHold, &txtStopHold})
        connect(f, &QLineEdit::textEdited, this, &frmExtra::MarkChanged);
    connect(&lstCreator, &ZlComboBox::Click, this, &frmExtra::MarkChanged);
    connect(&chkHold, &QCheckBox::clicked, this, [this] {
        txtStartHold.setEnabled(chkHold.isChecked());
        txtStopHold.setEnabled(chkHold.isChecked());
        MarkChanged();
    });
    connect(&apply, &QPushButton::clicked, this, &frmExtra::apply_Click);
    for (QLineEdit* f : extras_)
        OnLostFocus(f, [f] { f->setText(ZlText::CutChars(f->text(), 80)); });
    OnLostFocus(&txtPriority, [this] {
        if (Val(txtPriority.text()) < 1)
            txtPriority.setText(QStringLiteral("1"));
        if (Val(txtPriority.text()) > 32000)
            txtPriority.setText(QStringLiteral("32000"));
    });
    for (QLineEdit* f : {&txtStartHold, &txtStopHold})
        OnLostFocus(f, [f] {
            const QString text = f->text().trimmed();
            const QTime t = ReadTime(text);
            f->setText(t.isValid() ? t.toString(QStringLiteral("hh:mm AP")) : text);
        });
}

QTime frmExtra::ReadTime(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral("^\\s*(\\d{1,2}):(\\d{2})(?::(\\d{2}))?\\s*(AM|PM)?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = form.match(text);
    if (!m.hasMatch())
        return {};
    int hour = m.captured(1).toInt();
    const int minute = m.captured(2).toInt();
    const int second = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    const QString half = m.captured(4).toUpper();
    if (!half.isEmpty()) {
        if (hour < 1 || hour > 12)
            return {};
        hour = hour % 12 + (half == QLatin1String("PM") ? 12 : 0);
    }
    return QTime(hour, minute, second);
}

void frmExtra::MarkChanged()
{
    apply.setEnabled(true);
    mdlZLAdmin::ChangesMade = true;
}

void frmExtra::FillManagers(const QString& creator)
{
    const QSignalBlocker quiet(lstCreator);
    lstCreator.clear();
    QStringList names = Guarded("frmExtra load", [&] {
        QStringList list;
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"username\" FROM \"security\" ORDER BY \"username\""));
        for (; !rs->Eof(); rs->MoveNext())
            list << rs->Fields(0).toText();
        return list;
    });
    // The add pages store the alias, the list holds login names: a manager
    // no entry matches stays what the row holds until an entry is chosen.
    if (!creator.isEmpty() && !names.contains(creator))
        names << creator;
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    lstCreator.AddItem(QString());
    for (const QString& n : names)
        lstCreator.AddItem(n);
    lstCreator.setCurrentIndex(qMax(0, lstCreator.findText(creator, Qt::MatchFixedString | Qt::MatchCaseSensitive)));
}

void frmExtra::Load()
{
    ResetErrorCounters();
    mdlZLAdmin::center_on_form(this);
    ObjectKey = mdlZLAdmin::PathHead;
    Kind = KindOfPath(mdlZLAdmin::LastNodePath);
    const qint32 mask = Kind == tree::ObjectKind::Recipient ? 17 : Kind == tree::ObjectKind::Group ? 65 : 257;
    lstCreator.setEnabled(mdlZLAdmin::HasRight(mask));
    const bool recipient = Kind == tree::ObjectKind::Recipient;
    lblPriority.setVisible(recipient);
    txtPriority.setVisible(recipient);
    if (Kind == tree::ObjectKind::DisplayGroup) {
        for (QWidget* w : std::initializer_list<QWidget*>{&lblComment1, &lblComment2, &lblComment3, &lblComment4,
                                                          &txtExtra1, &txtExtra2, &txtExtra3, &txtExtra4, &chkHold,
                                                          &lblStartHold, &txtStartHold, &lblStopHold, &txtStopHold})
            w->setVisible(false);
        lblCreator.move(lblCreator.x(), 0);
        lstCreator.move(lstCreator.x(), 0);
        apply.move(apply.x(), ZlTwips::ToPixelsY(1200));
        resize(width(), ZlTwips::ToPixelsY(2500));
        mdlZLAdmin::center_on_form(this);
        const std::optional<QString> creator = Guarded("frmExtra load", [&]() -> std::optional<QString> {
            auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
                QStringLiteral("SELECT \"creator\" FROM \"users\" WHERE (\"user\" = ?) LIMIT 1"), 8, true, true, -1,
                {ObjectKey});
            if (rs->Eof())
                return std::nullopt;
            return rs->Fields(0).toText();
        });
        Missing = !creator;
        if (creator)
            FillManagers(*creator);
    } else {
        LoadExtras();
    }
    apply.setEnabled(false);
    mdlZLAdmin::ChangesMade = false;
}

void frmExtra::LoadExtras()
{
    Guarded("frmExtra load", [&] {
        auto labels = mdlZLAdmin::AdminDb->OpenRecordset(QStringLiteral(
            "SELECT \"extra1_label\", \"extra2_label\", \"extra3_label\", \"extra4_label\" FROM \"settings\""));
        QLabel* captions[] = {&lblComment1, &lblComment2, &lblComment3, &lblComment4};
        for (int i = 0; i < 4 && !labels->Eof(); ++i)
            captions[i]->setText(labels->Fields(i).toText());
    });
    auto rs = Guarded("frmExtra load", [&] {
        return mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"extra1\", \"extra2\", \"extra3\", \"extra4\", \"creator\", \"hold\", "
                           "\"hold_start\", \"hold_stop\", \"priority\" FROM \"users\" WHERE (\"user\" = ?) LIMIT 1"),
            8, true, true, -1, {ObjectKey});
    });
    Missing = rs->Eof();
    if (Missing)
        return;
    for (int i = 0; i < 4; ++i)
        extras_[i]->setText(rs->Fields(i).toText());
    FillManagers(rs->Fields(4).toText());
    chkHold.setChecked(rs->Fields(5).toCBool().value_or(false));
    const auto timeOf = [&](int column) {
        const std::optional<QDateTime> stored = rs->Fields(column).toCDate();
        return stored ? stored->time().toString(QStringLiteral("h:mm:ss AP")) : QString();
    };
    txtStartHold.setText(timeOf(6));
    txtStopHold.setText(timeOf(7));
    txtStartHold.setEnabled(chkHold.isChecked());
    txtStopHold.setEnabled(chkHold.isChecked());
    loadedPriority_ = rs->Fields(8).toText();
    txtPriority.setText(loadedPriority_);
}

void frmExtra::showEvent(QShowEvent* event)
{
    ZlForm::showEvent(event);
    QTimer::singleShot(0, this, [this] {
        if (!Missing || Unloaded())
            return;
        Missing = false;
        hide();
        const bool recipient = Kind == tree::ObjectKind::Recipient;
        tree::ReportObjectGone(Kind, ObjectKey,
                               recipient ? QStringLiteral("This recipient has been deleted")
                                         : QStringLiteral("This group has been deleted"),
                               recipient ? QStringLiteral("Recipient Deleted") : QStringLiteral("Group Deleted"), true);
    });
}

void frmExtra::apply_Click()
{
    ResetErrorCounters();
    // Enter applies from a box never left: its rule runs first.
    if (QWidget* focused = QApplication::focusWidget(); focused && focused->parentWidget() == this) {
        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        QApplication::sendEvent(focused, &out);
    }
    const bool display = Kind == tree::ObjectKind::DisplayGroup;
    const QTime start = ReadTime(txtStartHold.text());
    const QTime stop = ReadTime(txtStopHold.text());
    if (!display && (!start.isValid() || !stop.isValid())) {
        // The row keeps its hold window rather than a time nobody entered.
        MsgBox(QStringLiteral("%1 is not a time of day").arg(!start.isValid() ? QStringLiteral("Start Holding at")
                                                                             : QStringLiteral("Stop Holding at")),
               ZlButtons::OK, QStringLiteral("Invalid Entry"));
        (!start.isValid() ? txtStartHold : txtStopHold).setFocus();
        return;
    }
    mdlZLAdmin::ShowWait(QStringLiteral("Updating Settings"));
    const char* kindText = Kind == tree::ObjectKind::Recipient ? "Recipient:" : display ? "Display-group:" : "Group:";
    mdlZLAdmin::logchange(QLatin1String(kindText) + ObjectKey + QStringLiteral("/Advanced"), QStringLiteral("Modified"));
    QueryObject q;
    q.Clear();
    q.QueryType = 0;
    q.TableName = QStringLiteral("users");
    q.Where = QStringLiteral("[user] =") + mdlDatabase::SqlText(ObjectKey);
    if (!display) {
        for (int i = 0; i < 4; ++i)
            q.Add(QStringLiteral("extra%1").arg(i + 1), ZlText::CutChars(extras_[i]->text(), 80));
        q.Add(QStringLiteral("hold"), chkHold.isChecked());
        const QString today = QDate::currentDate().toString(Qt::ISODate) + QLatin1Char(' ');
        q.Add(QStringLiteral("hold_start"), mdlDatabase::SqlText(today + start.toString(QStringLiteral("HH:mm:ss"))), 1);
        q.Add(QStringLiteral("hold_stop"), mdlDatabase::SqlText(today + stop.toString(QStringLiteral("HH:mm:ss"))), 1);
    }
    q.Add(QStringLiteral("creator"), ZlText::CutChars(lstCreator.Text(), 40).trimmed());
    if (!display) {
        // A group's hidden priority goes back as it was loaded.
        const QString priority = Kind == tree::ObjectKind::Recipient ? txtPriority.text() : loadedPriority_;
        const double v = Val(priority);
        q.Add(QStringLiteral("priority"), qint32(v < 1 ? 1 : v > 32000 ? 32000 : VbValue(v).toCLng().value_or(1)));
    }
    const QString statement = q.Build();
    Guarded("frmExtra apply", [&] { mdlZLAdmin::AdminDb->Execute(statement); });
    mdlZLAdmin::ChangesMade = false;
    mdlZLAdmin::HideWait();
    apply.setEnabled(false);
}

void frmExtra::Form_Unload(int& Cancel)
{
    (void)Cancel;
    ResetErrorCounters();
    if (AskApplyChanges(QStringLiteral("Changes have been made. Do you want your changes applied before continuing?")))
        apply_Click();
}

}  // namespace zladmin::groups
