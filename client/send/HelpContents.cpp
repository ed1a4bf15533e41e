/*
 * Opens the help document through the desktop and decides after a failure whether to give up or
 * try again. A refused opening and a file error end with the message box, while another ZlError is
 * handled and the loop goes round again.
 */
#include "client/send/HelpContents.h"

#include "client/core/ClientWindowRegistry.h"
#include "client/core/QCNet.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/ZlError.h"
#include "shared/widgets/ZlPrompt.h"

#include <QDir>

namespace zlc {

namespace {

void HelpNotAvailable()
{
    MsgBox(QStringLiteral("Unable to open Windows help engine"), ZlButtons::OK, QStringLiteral("Help Not Available"));
}

// Both ends belong to the range: 52 and 76 give up, 77 leads to another attempt.
bool IsFileError(int number) { return number >= 52 && number <= 76; }

}  // namespace

void OpenHelpContents()
{
    // The desktop opens only absolute file addresses; the name alone means
    // the file of the current folder.
    const QString file = QDir::current().absoluteFilePath(QStringLiteral("zlc.chm"));
    // Declared outside the loop, so one object spans the failures of all attempts.
    BlockFailures own;
    for (;;) {
        try {
            if (!Prompt().ShellOpen(file))
                HelpNotAvailable();
            return;
        } catch (const ZlError& e) {
            own.Before();
            QCNet::HandleError(e, QStringLiteral("Procedure: send_form contents"));
            own.After();
            // Tested after HandleError, so a file error is reported there too before the box
            // appears.
            if (IsFileError(e.number)) {
                HelpNotAvailable();
                return;
            }
        }
    }
}

void RegisterHelpContents() { QCNet::RegisterWindow(QStringLiteral("help_contents"), OpenHelpContents); }

}  // namespace zlc
