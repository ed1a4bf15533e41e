#include "admin/recipients/ObjectKeys.h"

#include "admin/shell/mdlZLAdmin.h"
#include "shared/widgets/ZlFocus.h"

#include <QLineEdit>

namespace zladmin::recipients {

bool KeyCharAllowed(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-' ||
           u == u'.' || u == u'_' || u == u'~';
}

bool ReservedEnding(const QString& key)
{
    for (const char* suffix : {"_settings", "_advanced", "_groups", "_email", "_webpage"})
        if (key.endsWith(QLatin1String(suffix)))
            return true;
    return false;
}

int FirstRefused(const QString& key, QString& shown)
{
    shown = key;
    if (key == QLatin1String(".") || key == QLatin1String(".."))
        return 0;
    for (int i = 0; i < key.size(); ++i) {
        if (KeyCharAllowed(key.at(i)))
            continue;
        if (key.at(i) == QLatin1Char('"') || key.at(i) == QLatin1Char('\''))
            shown[i] = QLatin1Char(',');
        return i;
    }
    return -1;
}

void NameAndKeyRules(QLineEdit& fullName, QLineEdit& key, bool editPage)
{
    OnLostFocus(&fullName, [&fullName, &key, editPage] {
        fullName.setText(fullName.text().left(40));
        if (!editPage && key.text().isEmpty())
            key.setText(mdlZLAdmin::MakeSafeName(fullName.text()));
    });
    OnLostFocus(&key, [&key, editPage] {
        key.setText(editPage ? key.text().left(40) : key.text().left(40).trimmed().toLower());
    });
}

}  // namespace zladmin::recipients
