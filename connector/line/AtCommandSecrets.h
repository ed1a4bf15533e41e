// The secrets a modem command line can carry: the SIM PIN (and PUK and new
// PIN) of +CPIN, the facility password of +CLCK, the old and new passwords
// of +CPWD. Every line that shows a command (sent, echoed by the modem,
// logged as delivered, told in a notice) shows those arguments as
// "(CENSORED)" and keeps the rest of the line as it was. Nothing fails: a
// text without such a command comes back unchanged.
#pragma once

#include <QByteArray>
#include <QString>

namespace AtCommandSecrets {

QString Hide(const QString& text);
// The same on a line's bytes (the command syntax is ASCII; other bytes pass).
QByteArray Hide(const QByteArray& bytes);

}  // namespace AtCommandSecrets
