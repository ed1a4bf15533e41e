#include "admin/interfaces/frmGSRecord.h"

#include "admin/interfaces/InterfacePages.h"
#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "shared/db/RecordSet.h"
#include "shared/text/ZlText.h"
#include "shared/widgets/ZlTwips.h"

#include <QGridLayout>

namespace zladmin {

frmGSRecord::frmGSRecord(QWidget* parent) : SettingsPage(QStringLiteral("frmGSRecord"), parent, PatternQuestion())
{
    setWindowTitle(QStringLiteral("DazAzuzaz Record Settings"));
    resize(ZlTwips::Size(4800, 2700));
    auto* grid = new QGridLayout(this);  // owned by the page
    for (QLineEdit* box : AddPatternRows(*grid, 0,
                                         {lblStartPattern, txtStartPattern, lblStartOffset, txtStartOffset,
                                          lblEndPattern, txtEndPattern, lblEndOffset, txtEndOffset}))
        WatchField(box);
    apply.setObjectName(QStringLiteral("apply"));
    apply.setText(QStringLiteral("Apply"));
    grid->addWidget(&apply, 4, 1);
    grid->setRowStretch(5, 1);
    setApplyButton(&apply);
}

QStringList frmGSRecord::columns() const
{
    const QString p = PatternPrefix() + QStringLiteral("record_");
    return {p + QStringLiteral("start_pattern"), p + QStringLiteral("start_offset"), p + QStringLiteral("end_pattern"),
            p + QStringLiteral("end_offset")};
}

void frmGSRecord::Load()
{
    auto rs = LoadSettings(columns(), "frmGSRecord load");
    QLineEdit* boxes[] = {&txtStartPattern, &txtStartOffset, &txtEndPattern, &txtEndOffset};
    for (int i = 0; i < 4; ++i)
        boxes[i]->setText(FieldText(*rs, i));
    MarkClean();
}

void frmGSRecord::apply_Click()
{
    ResetErrorCounters();
    qint32 start = 0;
    qint32 end = 0;
    if (!OffsetsPass(txtStartOffset.text(), txtEndOffset.text(), start, end))
        return;
    const QStringList names = columns();
    StoreSettings(SerialPatterns() ? QStringLiteral("DazAzuzaz/Settings/Record")
                                   : QStringLiteral("RizEdavi/Advanced Polling/Record"),
                  {{names[0], VbValue(ZlText::CutChars(txtStartPattern.text(), 40))},
                   {names[1], VbValue(start)},
                   {names[2], VbValue(ZlText::CutChars(txtEndPattern.text(), 40))},
                   {names[3], VbValue(end)}},
                  "frmGSRecord apply");
    txtStartPattern.setFocus();
}

}  // namespace zladmin
