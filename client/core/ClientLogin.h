// Who uses the client: the login step of start-up (the automatic login of the
// system user through a Windows-login account, or the login window), the
// setup guard and the account values an account may lay over the settings.
// The values come only from a login that succeeds, each login starting from
// the registry's values; a refused login ends start-up or keeps its window.
#pragma once

#include <QString>

class RecordSet;

namespace QCNet {

// The login step of start-up; ends the program on a refusal.
void StartupLogin(bool clientSecurity, bool adminSecurity);
// Lays the account's display group, sender, station and presets file over
// the registry's values and sets their flags.
void TakeAccountValues(const RecordSet& row);
// The registry's four values back, the four flags false.
void ResetAccountValues();
// The scrambled marker of a Windows-login account.
QString WindowsLoginMarker();

}  // namespace QCNet
