/*
 * Puts the given name into an OK box shown through the prompt in use.
 */
#include "shared/widgets/ZlNotAvailable.h"

#include "shared/widgets/ZlPrompt.h"

void ShowNotAvailable(const QString& name)
{
    MsgBox(QStringLiteral("\"%1\" is not available in this version.").arg(name), ZlButtons::OK,
           QStringLiteral("Not Available"));
}
