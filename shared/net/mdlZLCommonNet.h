// Network and address helpers of the common module: the IPv4 address of a
// host name, tests for dotted IPv4 and e-mail addresses, the parts of an
// e-mail address, and the machine's computer name, user name and version.
// Nothing here raises: a failed lookup gives "", a failed name " " or
// "NotLoggedIn", an unreadable text is not valid.
#pragma once

#include <QString>

namespace mdlZLCommon {

// The dotted text of the host's first IPv4 address, or "". Blocks while
// the name resolves.
QString GetIPAddress(const QString& hostName);
// A 32-bit address in network byte order as dotted text.
QString IPToText(quint32 networkOrderAddress);
bool IsValidIP(const QString& text);
QString AddressMailbox(const QString& address);
QString AddressDomain(const QString& address);
bool IsValidEmail(const QString& text);
// The short host name (at most 31 characters); " " when there is none.
QString GetComputerName();
// The process's user name; "NotLoggedIn" when it cannot be read.
QString GetUserName();
// Compared by callers with 5.1; this platform reports 10.0.
double WindowsVersion();
bool IsValidHost(const QString& text);
// "010.001.002.003" -> "10.1.2.3"; "" when the text is not such an address.
QString NormalizeIP(const QString& text);

}  // namespace mdlZLCommon
