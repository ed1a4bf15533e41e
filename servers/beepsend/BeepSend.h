// beepsend32, the command-line sender: [-dir=folder] recipient sender text
// words. It numbers the message with the folder's unique.ndx counter and
// writes one drop file, tmp<n>.asc by way of tmp<n>.new, into the folder
// (-dir=, else SNDZLDIR, else its own folder as invoked). A wrong command
// line prints the usage and gives -1; a failed step gives its number (1001,
// 1003, 1004, 1006 or the system's errno); the exit status is its low byte.
#pragma once

#include <QByteArray>
#include <QByteArrayList>

namespace BeepSend {

struct Outcome {
    int status = 0;    // the full number; the program exits with its low byte
    QByteArray output; // for standard output
};

// args without argv[0]; sndzldir null when the variable is not set.
Outcome Run(const QByteArray& argv0, const QByteArrayList& args, const char* sndzldir);
// The usage that a wrong command line prints.
QByteArray UsageText();

}  // namespace BeepSend
