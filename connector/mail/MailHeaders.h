// The two guards of texts that go raw into mail commands and headers, shared
// by the connector's dialogue, the mail kit and the mail server. Pure; they
// do not fail.
#pragma once

#include <QString>

// An envelope address may carry no CR, LF or NUL: it goes raw into the
// commands and headers.
bool MailAddressAcceptable(const QString& address);
// A header value with each run of CR and LF made one blank.
QString MailHeaderValue(const QString& text);
