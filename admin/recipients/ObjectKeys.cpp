#include "admin/recipients/ObjectKeys.h"

#include "admin/shell/mdlZLAdmin.h"
#include "shared/text/ZlText.h"
#include "shared/widgets/ZlFocus.h"

#include <QLineEdit>

namespace zladmin::recipients {

void NameAndKeyRules(QLineEdit& fullName, QLineEdit& key, bool editPage)
{
    OnLostFocus(&fullName, [&fullName, &key, editPage] {
        fullName.setText(ZlText::CutChars(fullName.text(), 40));
        if (!editPage && key.text().isEmpty())
            key.setText(mdlZLAdmin::MakeSafeName(fullName.text()));
    });
    OnLostFocus(&key, [&key, editPage] {
        key.setText(editPage ? ZlText::CutChars(key.text(), 40) : ZlText::CutChars(key.text(), 40).trimmed().toLower());
    });
}

}  // namespace zladmin::recipients
