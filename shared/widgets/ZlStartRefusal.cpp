#include "shared/widgets/ZlStartRefusal.h"

#include "shared/files/OwnFolder.h"
#include "shared/forms/ModuleEntry.h"
#include "shared/widgets/ZlPrompt.h"

namespace ZlStartRefusal {

void Show(const QString& program, const QStringList& lines)
{
    MsgBox(program + QStringLiteral(" did not start:\n") + lines.join(QLatin1Char('\n')), ZlButtons::OK,
           program + QStringLiteral(" Not Started"), ZlIcon::Critical);
}

bool SettingsSound(const QString& program, bool homeNeeded)
{
    // A desktop program takes root's files and its user's: its lines say so.
    OwnFolder::NameOwnersByAccount();
    QStringList said;
    // The registry file lives in the home: with no home the folders are not
    // judged at all (the first read would make it).
    if ((homeNeeded && !ModuleEntry::HomePresent(&said)) || !ModuleEntry::SettingsFoldersSound(&said)) {
        Show(program, said);
        return false;
    }
    return true;
}

}  // namespace ZlStartRefusal
