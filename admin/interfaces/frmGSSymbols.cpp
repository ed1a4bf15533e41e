#include "admin/interfaces/frmGSSymbols.h"

#include "admin/interfaces/InterfacePages.h"
#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "shared/db/RecordSet.h"
#include "shared/widgets/ZlFocus.h"
#include "shared/widgets/ZlTwips.h"

#include <QGridLayout>

namespace zladmin {

namespace {

struct Symbol {
    const char* suffix;
    const char* fallback;
};
const Symbol Symbols[] = {
    {"single_wildcard", "?"}, {"multiple_wildcard", "*"}, {"eor", "~"}, {"ascii_delimiter", "\\"}};

}  // namespace

frmGSSymbols::frmGSSymbols(QWidget* parent) : SettingsPage(QStringLiteral("frmGSSymbols"), parent, PatternQuestion())
{
    setWindowTitle(QStringLiteral("DazAzuzaz Symbols"));
    resize(ZlTwips::Size(4800, 2700));
    auto* grid = new QGridLayout(this);  // owned by the page
    AddBoxRows(*grid, 0,
               {{&lblSingleWildcard, "Single Character Wildcard", &txtSingleWildcard, "txtSingleWildcard"},
                {&lblMultipleWildcard, "Multiple Character Wildcard", &txtMultipleWildcard, "txtMultipleWildcard"},
                {&lblEOR, "End Of Record Symbol", &txtEOR, "txtEOR"},
                {&lblDelimiter, "Ascii Value Delimiter", &txtDelimiter, "txtDelimiter"}});
    QLineEdit* boxes[] = {&txtSingleWildcard, &txtMultipleWildcard, &txtEOR, &txtDelimiter};
    for (int i = 0; i < 4; ++i) {
        WatchField(boxes[i]);
        OnLostFocus(boxes[i], [box = boxes[i], i] { OneCharacter(*box, QLatin1String(Symbols[i].fallback)); });
    }
    apply.setObjectName(QStringLiteral("apply"));
    apply.setText(QStringLiteral("Apply"));
    grid->addWidget(&apply, 4, 1);
    grid->setRowStretch(5, 1);
    setApplyButton(&apply);
}

QStringList frmGSSymbols::columns() const
{
    QStringList names;
    for (const Symbol& s : Symbols)
        names << PatternPrefix() + QLatin1String(s.suffix);
    return names;
}

void frmGSSymbols::OneCharacter(QLineEdit& box, const QString& fallback)
{
    if (box.text().size() > 1)
        box.setText(box.text().left(1));
    if (box.text().isEmpty())
        box.setText(fallback);
}

void frmGSSymbols::Load()
{
    auto rs = LoadSettings(columns(), "frmGSSymbols load");
    QLineEdit* boxes[] = {&txtSingleWildcard, &txtMultipleWildcard, &txtEOR, &txtDelimiter};
    for (int i = 0; i < 4; ++i)
        boxes[i]->setText(FieldText(*rs, i));
    MarkClean();
}

void frmGSSymbols::apply_Click()
{
    ResetErrorCounters();
    // Enter applies while a box still has the focus: its rule runs first.
    QLineEdit* boxes[] = {&txtSingleWildcard, &txtMultipleWildcard, &txtEOR, &txtDelimiter};
    for (int i = 0; i < 4; ++i)
        OneCharacter(*boxes[i], QLatin1String(Symbols[i].fallback));
    const QStringList names = columns();
    QList<QPair<QString, VbValue>> values;
    for (int i = 0; i < 4; ++i)
        values.append({names[i], VbValue(boxes[i]->text())});
    StoreSettings(SerialPatterns() ? QStringLiteral("DazAzuzaz/Settings/Symbols")
                                   : QStringLiteral("RizEdavi/Advanced Polling/Symbols"),
                  values, "frmGSSymbols apply");
    txtSingleWildcard.setFocus();
}

}  // namespace zladmin
