/*
 * Turns a failed result of the user's registry store into one warning box that names the store's
 * file and the reason.
 */
#include "shared/widgets/ZlUserSettings.h"

#include "shared/registry/Registry.h"
#include "shared/widgets/ZlPrompt.h"

namespace ZlUserSettings {

void SayWhenNotSaved(const QString& title, qint32 rc)
{
    const Registry* user = Registry::ForRoot(HKEY_CURRENT_USER);
    if (rc == ERROR_SUCCESS || !user)
        return;
    // Without an error text from the store, rc 5 reads "error 5".
    const QString why = user->lastError().isEmpty() ? QStringLiteral("error %1").arg(rc) : user->lastError();
    MsgBox(QStringLiteral("Settings not saved in ") + user->fileName() + QStringLiteral(": ") + why, ZlButtons::OK, title,
           ZlIcon::Warning);
}

}  // namespace ZlUserSettings
