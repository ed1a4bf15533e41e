#include "admin/interfaces/frmGSRecipient.h"

#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/tree/TreeRegistry.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/log/ErrorGuard.h"
#include "shared/text/ZlText.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QGridLayout>

#include <algorithm>

namespace zladmin {

namespace {

// The static value's width in characters: a message takes 250, a recipient
// or sender 40; leaving the box and Apply cut by the same width.
int StaticWidth(qint32 kind) { return kind == 3 ? 250 : 40; }

}  // namespace

frmGSRecipient::frmGSRecipient(QWidget* parent)
    : SettingsPage(QStringLiteral("frmGSRecipient"), parent, PatternQuestion())
{
    setWindowTitle(QStringLiteral("DazAzuzaz Recipient Settings"));
    resize(ZlTwips::Size(3405, 4770));
    auto* grid = new QGridLayout(this);  // owned by the page
    const auto name = [](QWidget& w, const char* n) { w.setObjectName(QLatin1String(n)); };
    name(optStatic, "optStatic");
    name(optDynamic, "optDynamic");
    name(lstRecipients, "lstRecipients");
    name(txtRecipient, "txtRecipient");
    name(chkLookup, "chkLookup");
    name(btnLookup, "btnLookup");
    name(apply, "apply");
    grid->addWidget(&optStatic, 0, 0, 1, 2);
    grid->addWidget(&lblRecipient, 1, 0);
    grid->addWidget(&lstRecipients, 1, 1);
    grid->addWidget(&txtRecipient, 1, 1);
    grid->addWidget(&optDynamic, 2, 0, 1, 2);
    for (QLineEdit* box : AddPatternRows(*grid, 3,
                                         {lblStartPattern, txtStartPattern, lblStartOffset, txtStartOffset,
                                          lblEndPattern, txtEndPattern, lblEndOffset, txtEndOffset}))
        WatchField(box);
    WatchField(&txtRecipient);
    CutOnLeave(&txtRecipient, StaticWidth(FieldKind()));
    chkLookup.setText(QStringLiteral("Use Lookup Table"));
    btnLookup.setText(QStringLiteral("Edit Table"));
    btnLookup.setEnabled(false);
    apply.setText(QStringLiteral("Apply"));
    grid->addWidget(&chkLookup, 7, 0, 1, 2);
    grid->addWidget(&btnLookup, 8, 1);
    grid->addWidget(&apply, 9, 1);
    grid->setRowStretch(10, 1);
    setApplyButton(&apply);
    connect(&lstRecipients, &ZlComboBox::Click, this, [this] { MarkChanged(); });
    connect(&optStatic, &QRadioButton::clicked, this, [this] {
        MarkChanged();
        setStaticState(true);
    });
    connect(&optDynamic, &QRadioButton::clicked, this, [this] {
        MarkChanged();
        setStaticState(false);
    });
    connect(&chkLookup, &QCheckBox::clicked, this, [this] {
        MarkChanged();
        btnLookup.setEnabled(chkLookup.isChecked());
    });
    connect(&btnLookup, &QPushButton::clicked, this, &frmGSRecipient::btnLookup_Click);
}

qint32 frmGSRecipient::FieldKind() { return mdlZLAdmin::ParseField % 10; }

QString frmGSRecipient::prefix() const
{
    static const char* const fields[] = {"recipient_", "from_", "message_"};
    const qint32 kind = std::clamp(FieldKind(), 1, 3);
    return PatternPrefix() + QLatin1String(fields[kind - 1]);
}

void frmGSRecipient::fillRecipients()
{
    QStringList keys;
    auto rs = Guarded("frmGSRecipient load", [&] {
        return mdlZLAdmin::AdminDb->OpenRecordset(QStringLiteral("SELECT \"user\" FROM \"users\" WHERE \"ad_hoc\" = ? "
                                                                 "AND \"multi_page\" = ? AND "
                                                                 "\"email_only\" = ? AND \"display_group\" = ?"),
                                                  8, true, true, -1, {false, false, false, false});
    });
    for (; !rs->Eof(); rs->MoveNext())
        keys << rs->Fields(0).toText();
    keys << QStringLiteral("*");
    std::stable_sort(keys.begin(), keys.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    lstRecipients.clear();
    lstRecipients.addItem(QString());
    lstRecipients.addItems(keys);
}

void frmGSRecipient::Load()
{
    static const char* const captions[][3] = {{"Static Recipient", "Recipient", "Dynamic Recipient"},
                                              {"Static Sender", "Sender", "Dynamic Sender"},
                                              {"Static Message", "Message", "Dynamic Message"}};
    const qint32 kind = std::clamp(FieldKind(), 1, 3);
    optStatic.setText(QLatin1String(captions[kind - 1][0]));
    lblRecipient.setText(QLatin1String(captions[kind - 1][1]));
    optDynamic.setText(QLatin1String(captions[kind - 1][2]));
    lstRecipients.setVisible(kind == 1);
    txtRecipient.setVisible(kind != 1);
    if (kind == 1)
        fillRecipients();
    const QString p = prefix();
    auto rs =
        LoadSettings({p + QStringLiteral("static"), p + QStringLiteral("name"), p + QStringLiteral("start_pattern"),
                      p + QStringLiteral("start_offset"), p + QStringLiteral("end_pattern"),
                      p + QStringLiteral("end_offset"), p + QStringLiteral("lookup")},
                     "frmGSRecipient load");
    const bool isStatic = FieldYes(*rs, 0);
    (isStatic ? optStatic : optDynamic).setChecked(true);
    const QString stored = FieldText(*rs, 1);
    if (kind == 1)
        // Only an exact entry (letter case counts): a key since deleted or no
        // longer plain shows nothing, and a static Apply then refuses.
        lstRecipients.setCurrentIndex(
            stored.isEmpty() ? -1 : lstRecipients.findText(stored, Qt::MatchExactly | Qt::MatchCaseSensitive));
    else
        txtRecipient.setText(stored);
    txtStartPattern.setText(FieldText(*rs, 2));
    txtStartOffset.setText(FieldText(*rs, 3));
    txtEndPattern.setText(FieldText(*rs, 4));
    txtEndOffset.setText(FieldText(*rs, 5));
    chkLookup.setChecked(FieldYes(*rs, 6));
    setStaticState(isStatic);
    MarkClean();
}

void frmGSRecipient::setStaticState(bool isStatic)
{
    for (QWidget* w : {static_cast<QWidget*>(&lblRecipient), static_cast<QWidget*>(&txtRecipient),
                       static_cast<QWidget*>(&lstRecipients)})
        w->setEnabled(isStatic);
    for (QWidget* w : {&lblStartPattern, &lblStartOffset, &lblEndPattern, &lblEndOffset})
        w->setEnabled(!isStatic);
    for (QWidget* w : {&txtStartPattern, &txtStartOffset, &txtEndPattern, &txtEndOffset})
        w->setEnabled(!isStatic);
    chkLookup.setEnabled(!isStatic);
    btnLookup.setEnabled(!isStatic && chkLookup.isChecked());
}

void frmGSRecipient::btnLookup_Click()
{
    // The table's own dialog reads ParseField; this page stays as it was.
    tree::OpenModal(QStringLiteral("frmLookup"), MainWindow());
}

void frmGSRecipient::apply_Click()
{
    ResetErrorCounters();
    const qint32 kind = std::clamp(FieldKind(), 1, 3);
    const bool isStatic = optStatic.isChecked();
    if (isStatic && kind == 1 && lstRecipients.currentText().isEmpty()) {
        MsgBox(QStringLiteral("The static Recipient field cannot be left blank"), ZlButtons::OK,
               QStringLiteral("Required Text"));
        return;
    }
    if (isStatic && kind == 2 && txtRecipient.text().isEmpty()) {
        MsgBox(QStringLiteral("The static Sender field cannot be left blank"), ZlButtons::OK,
               QStringLiteral("Required Text"));
        return;
    }
    qint32 start = 0;
    qint32 end = 0;
    if (!OffsetsPass(txtStartOffset.text(), txtEndOffset.text(), start, end))
        return;
    const QString name = kind == 1 ? lstRecipients.currentText()
                                   : ZlText::CutChars(txtRecipient.text(), StaticWidth(kind)).trimmed();
    const QString p = prefix();
    mdlZLAdmin::ShowWait(QStringLiteral("Updating Settings"));
    UpdateSettings({{p + QStringLiteral("static"), VbValue(isStatic)},
                    {p + QStringLiteral("name"), VbValue(name)},
                    {p + QStringLiteral("start_pattern"), VbValue(ZlText::CutChars(txtStartPattern.text(), 40))},
                    {p + QStringLiteral("start_offset"), VbValue(start)},
                    {p + QStringLiteral("end_pattern"), VbValue(ZlText::CutChars(txtEndPattern.text(), 40))},
                    {p + QStringLiteral("end_offset"), VbValue(end)},
                    {p + QStringLiteral("lookup"), VbValue(chkLookup.isChecked())}},
                   "frmGSRecipient apply");
    MarkClean();
    mdlZLAdmin::HideWait();
}

}  // namespace zladmin
