// The guards of mail texts and credentials, shared by the connector's
// dialogue, the mail kit and the mail server: texts that go raw into mail
// commands and headers, and the rule for credentials without TLS. Pure; they
// do not fail.
#pragma once

#include <QHostAddress>
#include <QString>

// An envelope address may carry no CR, LF or NUL: it goes raw into the
// commands and headers.
bool MailAddressAcceptable(const QString& address);
// A header value with each run of CR and LF made one blank.
QString MailHeaderValue(const QString& text);

// Credentials may go over a connection without TLS only to a loopback
// peer: anywhere else the network between could read them.
bool ClearCredentialsAllowed(const QHostAddress& peer);
// The line that says why a host got no credentials; mentions STARTTLS when
// the server's EHLO reply offers it.
QString ClearCredentialsRefusedLine(const QString& host, const QString& offered);

// Whether a 250 reply to EHLO (its lines as read, with their line ends)
// names the service extension keyword ("8BITMIME") on a line of its own,
// in any letter case. The first line is the server's name, never an
// extension.
bool EhloOffers(const QString& ehloReply, QStringView keyword);
