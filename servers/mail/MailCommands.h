// The mail sessions' command lookup: a line's first word (case-blind) found
// in a session's table of four-letter slots ("XXXX,HELO,QUIT,..."), so that
// each session switches on the slot's number. An unknown or empty word is 0.
#pragma once

#include <QString>

namespace MailCommands {

int CommandIndex(const char* commands, const QString& line);

}  // namespace MailCommands
