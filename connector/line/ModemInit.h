// Modem init strings: the candidate lists by baud rate, the detection that
// sends them in turn until the modem answers "OK" (GetValidInitString), and
// the port definition text built from a carrier's modem settings. Nothing
// here raises: an unreadable settings text takes the 1200-baud list, and a
// modem that accepts nothing gives the empty text.
#pragma once

#include <QString>
#include <QStringList>

class LineLink;

namespace ModemInit {

// The number before the first comma of "1200,e,7,1"; 0 when there is no
// comma or it is not a whole number.
qint32 BaudOfSettings(const QString& modemSettings);

// The candidates for a baud rate: 300, 2400 and 9600 have their own lists,
// every other rate takes the 1200-baud list.
QStringList InitStringCandidates(qint32 baud);

// "1200,e,7,1" -> "baud=1200 parity=e data=7 stop=1"; further commas stay.
QString PortDefinition(const QString& modemSettings);

}  // namespace ModemInit

// Sends each candidate with CR and waits 5 s for "OK" or "ERROR"; returns the
// first accepted one without its CR, or "" when none was. The line must be
// open and the modem reset.
QString GetValidInitString(LineLink& line, const QString& PortSettings);
