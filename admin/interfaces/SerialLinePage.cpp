#include "admin/interfaces/SerialLinePage.h"

#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/log/ErrorGuard.h"

#include <QCoreApplication>
#include <QGridLayout>

namespace zladmin {

SerialLinePage::SerialLinePage(const QString& formName, QWidget* parent, const QString& question, Columns columns,
                               QCheckBox& enabledBox)
    : SettingsPage(formName, parent, question),
      columns_(std::move(columns)),
      enabled_(enabledBox),
      grid_(new QGridLayout(this))  // owned by the page
{
    struct Box {
        LetterList* list;
        const char* name;
    };
    for (const Box& b : {Box{&lstPort, "lstPort"}, Box{&lstBaud, "lstBaud"}, Box{&lstParity, "lstParity"},
                         Box{&lstDataBits, "lstDataBits"}, Box{&lstStopBits, "lstStopBits"}}) {
        b.list->setObjectName(QLatin1String(b.name));
        connect(b.list, &ZlComboBox::Click, this, [this] { MarkChanged(); });
    }
    lstPort.setEditable(true);
    // Typed text is a value, never a new list item.
    lstPort.setInsertPolicy(QComboBox::NoInsert);
    lstBaud.setInsertPolicy(QComboBox::NoInsert);
    for (int i = 1; i <= 16; ++i)
        lstPort.AddItem(QString::number(i));
    lstBaud.addItems(BaudItems());
    lstParity.addItems(ParityItems());
    lstDataBits.addItems({QStringLiteral("7"), QStringLiteral("8")});
    lstStopBits.addItems({QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")});
    // A typed port or baud is a change: otherwise it was stored only after
    // some other edit, and lost without one.
    connect(&lstPort, &QComboBox::editTextChanged, this, [this] { MarkChanged(); });
    connect(&lstBaud, &QComboBox::editTextChanged, this, [this] {
        if (lstBaud.isEditable())
            MarkChanged();
    });
    finit.setObjectName(QStringLiteral("finit"));
    WatchField(&finit);
}

void SerialLinePage::addLineRows()
{
    // The enabled box is the page's own member: wired only once it exists.
    connect(&enabled_, &QCheckBox::clicked, this, [this] { MarkChanged(); });
    addRow(lblEnabled, "Enabled", enabled_);
    addRow(lblPort, "Serial Port", lstPort);
    addRow(lblBaud, "Baud Rate", lstBaud);
    addRow(lblParity, "Parity", lstParity);
    addRow(lblDataBits, "Data Bits", lstDataBits);
    addRow(lblStopBits, "Stop Bits", lstStopBits);
}

void SerialLinePage::addRow(QLabel& label, const char* text, QWidget& control)
{
    label.setText(QLatin1String(text));
    grid_->addWidget(&label, nextRow_, 0);
    grid_->addWidget(&control, nextRow_, 1);
    ++nextRow_;
}

void SerialLinePage::addInitRow() { addRow(lblInit, "Init String", finit); }

void SerialLinePage::placeApply()
{
    apply.setObjectName(QStringLiteral("apply"));
    apply.setText(QStringLiteral("Apply"));
    grid_->addWidget(&apply, nextRow_, 1);
    grid_->setRowStretch(nextRow_ + 1, 1);
    grid_->setColumnStretch(2, 1);
    setApplyButton(&apply);
}

std::unique_ptr<RecordSet> SerialLinePage::LoadLine(const QStringList& extra, bool emptyForZeroPort)
{
    const QString& p = columns_.prefix;
    auto rs = LoadSettings(QStringList{p + QStringLiteral("_enabled"), p + QStringLiteral("_port"),
                                       columns_.settingsColumn, p + QStringLiteral("_init_string")} +
                               extra,
                           columns_.loadProcedure);
    enabled_.setChecked(FieldYes(*rs, 0));
    showPort(FieldNumber(*rs, 1), emptyForZeroPort);
    const LineSettings line = SplitLineSettings(FieldText(*rs, 2));
    lstBaud.setText(line.baud);
    lstParity.setText(ParityItem(line.parity));
    lstDataBits.setText(line.dataBits);
    lstStopBits.setText(line.stopBits);
    finit.setText(FieldText(*rs, 3));
    enabledState_ = enabled_.isChecked();
    return rs;
}

void SerialLinePage::showPort(qint32 port, bool emptyForZero)
{
    // The number as text, also one the list lacks: a list position that
    // does not exist would show nothing and Apply would store 0.
    lstPort.setText(port == 0 && emptyForZero ? QString() : QString::number(port));
}

void SerialLinePage::apply_Click()
{
    using namespace mdlZLAdmin;
    ResetErrorCounters();
    ShowWait(QStringLiteral("Updating Settings"));
    logchange(columns_.auditObject, QStringLiteral("Modified"));
    const QString& p = columns_.prefix;
    const LineSettings line{lstBaud.currentText(), ParityLetter(lstParity.currentText()), lstDataBits.currentText(),
                            lstStopBits.currentText()};
    QList<QPair<QString, VbValue>> values = {
        {p + QStringLiteral("_port"), VbValue(LeadingNumber(lstPort.currentText()))},
        {columns_.settingsColumn, VbValue(JoinLineSettings(line))}};
    values += ExtraValues();
    values.append({p + QStringLiteral("_init_string"), VbValue(finit.text())});
    values.append({p + QStringLiteral("_enabled"), VbValue(enabled_.isChecked())});
    UpdateSettings(values, columns_.applyProcedure);
    QCoreApplication::processEvents();
    if (!enabled_.isChecked())
        Guarded(columns_.applyProcedure, [&] {
            AdminDb->Execute(QStringLiteral("UPDATE \"control\" SET \"") + columns_.runColumn + QStringLiteral("\" = ?"),
                             -1, {false});
        });
    if (enabled_.isChecked() != enabledState_)
        AskForEveryone(enabled_.isChecked(), columns_.serviceColumn, columns_.applyProcedure, columns_.disableTitle);
    enabledState_ = enabled_.isChecked();
    MarkClean();
    HideWait();
    enabled_.setFocus();
}

}  // namespace zladmin
