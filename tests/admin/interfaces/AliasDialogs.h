// The alias dialogs as a user fills them: from the open aliases dialog, Add
// opens the add dialog, the name is typed and applied. A refusal expected
// (the title of the box that refuses the name) is answered and the add
// dialog cancelled, as a user gives up on the name.
#pragma once

#include "support/ScriptedPrompt.h"

#include "admin/interfaces/frmAddAlias.h"
#include "admin/interfaces/frmAliases.h"

#include <QTest>

inline void AddAlias(ScriptedPrompt& prompt, zladmin::frmAliases& aliases, const QString& alias,
                     const char* refusal = nullptr)
{
    prompt.onWindow(QStringLiteral("frmAddAlias"), [&prompt, alias, refusal](QWidget& a) {
        auto& add = static_cast<zladmin::frmAddAlias&>(a);
        add.fAlias.setText(alias);
        if (refusal) {
            prompt.answer(QLatin1String(refusal), ZlAnswer::OK);
            QTest::mouseClick(&add.btnApply, Qt::LeftButton);
            QTest::mouseClick(&add.btnCancel, Qt::LeftButton);
        } else {
            QTest::mouseClick(&add.btnApply, Qt::LeftButton);
        }
    });
    QTest::mouseClick(&aliases.btnAdd, Qt::LeftButton);
}
