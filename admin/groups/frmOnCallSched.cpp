#include "admin/groups/frmOnCallSched.h"

#include "admin/groups/frmExtra.h"
#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "shared/db/QueryObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/widgets/ZlFocus.h"
#include "shared/widgets/ZlPrompt.h"

#include <QApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QRegularExpression>
#include <QTimer>

namespace zladmin::groups {

namespace {

const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

QString ProgramTimeForm(const QTime& t)
{
    return t.toString(mdlZLAdmin::TimeFormatName == QLatin1String("Short Time") ? QStringLiteral("HH:mm")
                                                                                 : QStringLiteral("hh:mm AP"));
}

// A schedule time as its cell or box holds it: a time alone lies on the
// zero date; a date before the time (the grid shows a stored time of another
// date as "1/5/2026 8:00:00 AM") keeps that date, and a date alone is its
// midnight. Neither part valid when the text reads as none.
struct ScheduleTime {
    QDate date;
    QTime time;
    bool valid() const { return date.isValid() && time.isValid(); }
    QString stored() const
    {
        return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
    }
};

ScheduleTime ReadScheduleTime(const QString& text)
{
    if (const QTime alone = frmExtra::ReadTime(text); alone.isValid())
        return {QDate(1899, 12, 30), alone};
    static const QRegularExpression form(QStringLiteral("^\\s*(\\S+)(?:\\s+(.*\\S))?\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return {};
    QDate date;
    for (const char* f : {"M/d/yyyy", "yyyy-MM-dd"})
        if (!date.isValid())
            date = QDate::fromString(m.captured(1), QLatin1String(f));
    if (!date.isValid())
        return {};
    return {date, m.captured(2).isEmpty() ? QTime(0, 0) : frmExtra::ReadTime(m.captured(2))};
}

}  // namespace

int frmOnCallSched::DayNumber(const QString& name)
{
    for (int i = 0; i < 7; ++i)
        if (name == QLatin1String(kDays[i]))
            return i + 1;
    return 0;
}

QString frmOnCallSched::DayName(int number)
{
    return number >= 1 && number <= 7 ? QLatin1String(kDays[number - 1]) : QString();
}

frmOnCallSched::frmOnCallSched(QWidget* owner) : ZlDialog(QStringLiteral("frmOnCallSched"), owner)
{
    setWindowTitle(QStringLiteral("On-Call Schedule"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    OnCallGrid.setObjectName(QStringLiteral("OnCallGrid"));
    OnCallGrid.setColumns({QStringLiteral("Group"), QStringLiteral("Recipient"), QStringLiteral("Start Day"),
                           QStringLiteral("Start Time"), QStringLiteral("Stop Day"), QStringLiteral("Stop Time")});
    OnCallGrid.setSelectionMode(QAbstractItemView::ExtendedSelection);
    OnCallGrid.setMinimumWidth(600);
    auto* grid = new QGridLayout(this);  // owned by the dialog
    grid->addWidget(&OnCallGrid, 0, 0, 1, 5);
    const struct {
        QPushButton* button;
        const char* name;
        const char* caption;
        void (frmOnCallSched::*slot)();
    } buttons[] = {{&btnAdd, "btnAdd", "Add", &frmOnCallSched::btnAdd_Click},
                   {&btnEdit, "btnEdit", "Edit", &frmOnCallSched::btnEdit_Click},
                   {&btnDelete, "btnDelete", "Delete", &frmOnCallSched::btnDelete_Click},
                   {&btnCancel, "btnCancel", "Cancel", nullptr},
                   {&btnAccept, "btnAccept", "Apply", &frmOnCallSched::btnAccept_Click}};
    int column = 0;
    for (const auto& b : buttons) {
        b.button->setObjectName(QLatin1String(b.name));
        b.button->setText(QLatin1String(b.caption));
        grid->addWidget(b.button, 1, column++);
        if (b.slot)
            connect(b.button, &QPushButton::clicked, this, b.slot);
    }
    connect(&btnCancel, &QPushButton::clicked, this, [this] { Unload(QDialog::Rejected); });
    connect(&OnCallGrid, &QTreeWidget::itemDoubleClicked, this, &frmOnCallSched::btnEdit_Click);
    setDefaultButton(&btnAccept);
}

void frmOnCallSched::Load()
{
    ResetErrorCounters();
    setWindowIcon(QApplication::windowIcon());
    GroupKey = mdlZLAdmin::PathHead;
    const QStringList rows = Guarded("frmOnCallSched_load", [&] {
        QStringList list;
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"group\", \"user\", \"start_day\", \"start_time\", \"stop_day\", \"stop_time\" FROM "
                           "\"oncalltable\" WHERE (\"group\" = ?)"),
            8, true, true, -1, {GroupKey});
        const auto timeText = [](const VbValue& v) {
            const std::optional<QDateTime> t = v.toCDate();
            if (!t)
                return QString();
            // A time on the zero date shows as the time alone.
            return t->date() == QDate(1899, 12, 30) ? t->time().toString(QStringLiteral("h:mm:ss AP"))
                                                   : t->toString(QStringLiteral("M/d/yyyy h:mm:ss AP"));
        };
        for (; !rs->Eof(); rs->MoveNext())
            list << QStringList{rs->Fields(0).toText(), rs->Fields(1).toText(),
                                DayName(rs->Fields(2).toCLng().value_or(0)), timeText(rs->Fields(3)),
                                DayName(rs->Fields(4).toCLng().value_or(0)), timeText(rs->Fields(5))}
                        .join(QLatin1Char('\t'));
        return list;
    });
    OnCallGrid.Clear();
    OnCallGrid.AddItems(rows);
    OnCallGrid.sortItems(1, Qt::AscendingOrder);
    adjustSize();
    if (MainWindow())
        mdlZLCommon::center_on_form(this, MainWindow());
}

QDialog* frmOnCallSched::MakeModal(QWidget* owner)
{
    auto* window = new frmOnCallSched(owner);
    window->Load();
    return window;
}

void frmOnCallSched::OpenModeless(QWidget* owner, int)
{
    auto* window = new frmOnCallSched(owner);  // owned by the main window until it closes
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->Load();
    Prompt().ShowModeless(*window);
}

void frmOnCallSched::ShowDialog(bool addMode)
{
    mdlZLAdmin::AddMode = addMode;
    frmAddOncall dialog(*this, addMode);
    dialog.Load();
    Prompt().RunModal(dialog);
}

void frmOnCallSched::btnAdd_Click() { ShowDialog(true); }

void frmOnCallSched::btnEdit_Click()
{
    if (!OnCallGrid.selectedItems().isEmpty())
        ShowDialog(false);
}

void frmOnCallSched::btnDelete_Click()
{
    for (QTreeWidgetItem* row : OnCallGrid.selectedItems())
        delete row;
}

void frmOnCallSched::btnAccept_Click()
{
    ResetErrorCounters();
    // Every statement is built before anything is deleted: a time that reads
    // as none stops the Apply with the stored rows as they were.
    QStringList inserts;
    QueryObject q;
    for (int row = 0; row < OnCallGrid.ListCount(); ++row) {
        const ScheduleTime start = ReadScheduleTime(OnCallGrid.Cell(row, 3));
        const ScheduleTime stop = ReadScheduleTime(OnCallGrid.Cell(row, 5));
        if (!start.valid() || !stop.valid()) {
            MsgBox(QStringLiteral("%1 of %2 is not a time of day")
                       .arg(!start.valid() ? QStringLiteral("Start Time") : QStringLiteral("Stop Time"),
                            OnCallGrid.Cell(row, 1)),
                   ZlButtons::OK, QStringLiteral("Invalid Entry"));
            return;
        }
        q.Clear();
        q.QueryType = 1;
        q.TableName = QStringLiteral("oncalltable");
        q.Add(QStringLiteral("group"), OnCallGrid.Cell(row, 0));
        q.Add(QStringLiteral("user"), OnCallGrid.Cell(row, 1));
        if (const int day = DayNumber(OnCallGrid.Cell(row, 2)))
            q.Add(QStringLiteral("start_day"), qint32(day));
        q.Add(QStringLiteral("start_time"), mdlDatabase::SqlText(start.stored()), 1);
        if (const int day = DayNumber(OnCallGrid.Cell(row, 4)))
            q.Add(QStringLiteral("stop_day"), qint32(day));
        q.Add(QStringLiteral("stop_time"), mdlDatabase::SqlText(stop.stored()), 1);
        inserts << q.Build();
    }
    // The delete and the inserts as one: the schedule is never half gone.
    Guarded("frmOnCallSched_btnAccept", [&] {
        mdlZLAdmin::AdminDb->Transaction([&] {
            mdlZLAdmin::AdminDb->Execute(QStringLiteral("DELETE FROM \"oncalltable\" WHERE (\"group\" = ?)"), -1,
                                         {GroupKey});
            for (const QString& insert : inserts)
                mdlZLAdmin::AdminDb->Execute(insert);
        });
    });
    Unload(QDialog::Accepted);
}

// ---- frmAddOncall ---------------------------------------------------------------

// Owned by the schedule it is opened from and centred over it at Load.
frmAddOncall::frmAddOncall(frmOnCallSched& schedule, bool addMode)
    : ZlDialog(QStringLiteral("frmAddOncall"), &schedule), schedule_(schedule), addMode_(addMode)
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* form = new QFormLayout(this);  // owned by the dialog
    const struct {
        QWidget* w;
        const char* name;
        const char* label;
    } rows[] = {{&fuser, "fuser", "Recipient"},
                {&fstart_day, "fstart_day", "Start Day"},
                {&fstart_time, "fstart_time", "Start Time"},
                {&fstop_day, "fstop_day", "Stop Day"},
                {&fstop_time, "fstop_time", "Stop Time"}};
    for (const auto& r : rows) {
        r.w->setObjectName(QLatin1String(r.name));
        form->addRow(QLatin1String(r.label), r.w);
    }
    btnCancel.setObjectName(QStringLiteral("btnCancel"));
    btnCancel.setText(QStringLiteral("Cancel"));
    btnApply.setObjectName(QStringLiteral("btnApply"));
    btnApply.setText(QStringLiteral("Apply"));
    auto* buttons = new QHBoxLayout();  // owned by the form layout
    buttons->addWidget(&btnCancel);
    buttons->addWidget(&btnApply);
    form->addRow(buttons);
    setDefaultButton(&btnApply);
    connect(&btnCancel, &QPushButton::clicked, this, [this] { Unload(QDialog::Rejected); });
    connect(&btnApply, &QPushButton::clicked, this, &frmAddOncall::btnApply_Click);
    OnLostFocus(&fstart_time, [this] { TimeLeft(fstart_time); });
    OnLostFocus(&fstop_time, [this] { TimeLeft(fstop_time); });
}

void frmAddOncall::TimeLeft(QLineEdit& box)
{
    // The box shows the time alone: a date typed with it is dropped here.
    const ScheduleTime t = ReadScheduleTime(box.text());
    if (t.valid())
        box.setText(ProgramTimeForm(t.time));
    else
        QTimer::singleShot(0, &box, [&box] { box.setFocus(); });
}

void frmAddOncall::Load()
{
    ResetErrorCounters();
    setWindowIcon(QApplication::windowIcon());
    for (ZlComboBox* days : {&fstart_day, &fstop_day}) {
        days->clear();
        for (const char* d : kDays)
            days->AddItem(QLatin1String(d));
    }
    const QStringList members = Guarded("frmAddOncall_load", [&] {
        QStringList list;
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"user\" FROM \"groups\" WHERE (\"group\" = ?) ORDER BY \"user\""), 8, true, true,
            -1, {schedule_.GroupKey});
        for (; !rs->Eof(); rs->MoveNext())
            list << rs->Fields(0).toText();
        return list;
    });
    fuser.clear();
    for (const QString& m : members)
        fuser.AddItem(m);
    const QSignalBlocker quietUser(fuser);
    fuser.setCurrentIndex(members.isEmpty() ? -1 : 0);
    const QSignalBlocker quietStart(fstart_day);
    const QSignalBlocker quietStop(fstop_day);
    if (addMode_) {
        setWindowTitle(QStringLiteral("Add Schedule"));
        fstart_day.setCurrentIndex(0);
        fstop_day.setCurrentIndex(0);
        fstart_time.setText(ProgramTimeForm(QTime(12, 0)));
        fstop_time.setText(ProgramTimeForm(QTime(12, 0)));
    } else {
        setWindowTitle(QStringLiteral("Edit Schedule"));
        fstart_day.setCurrentIndex(-1);
        fstop_day.setCurrentIndex(-1);
        const QList<QTreeWidgetItem*> selected = schedule_.OnCallGrid.selectedItems();
        if (!selected.isEmpty()) {
            QTreeWidgetItem* row = selected.first();
            const int user = fuser.findText(row->text(1), Qt::MatchFixedString | Qt::MatchCaseSensitive);
            if (user >= 0)
                fuser.setCurrentIndex(user);
            fstart_day.setCurrentIndex(fstart_day.findText(row->text(2), Qt::MatchFixedString | Qt::MatchCaseSensitive));
            fstop_day.setCurrentIndex(fstop_day.findText(row->text(4), Qt::MatchFixedString | Qt::MatchCaseSensitive));
            fstart_time.setText(row->text(3));
            fstop_time.setText(row->text(5));
        }
    }
    mdlZLCommon::center_on_form(this, &schedule_);
}

void frmAddOncall::btnApply_Click()
{
    const QStringList cells{fuser.Text(), fstart_day.Text(), fstart_time.text(), fstop_day.Text(), fstop_time.text()};
    if (!addMode_) {
        const QList<QTreeWidgetItem*> selected = schedule_.OnCallGrid.selectedItems();
        if (!selected.isEmpty())
            for (int c = 0; c < 5; ++c)
                selected.first()->setText(c + 1, cells[c]);
    } else if (!fuser.Text().isEmpty()) {
        schedule_.OnCallGrid.AddItem(schedule_.GroupKey + QLatin1Char('\t') +
                                     cells.join(QLatin1Char('\t')));
    }
    Unload(QDialog::Accepted);
}

}  // namespace zladmin::groups
