// Help / Contents of the send window: the help document "zlc.chm" of the
// current folder handed to the desktop's program for it. A file that is
// missing, that nothing opens or whose opening fails with a file error gives
// the "Help Not Available" box; other errors go to the client's error
// routine and the opening is tried again.
#pragma once

namespace zlc {

// Registers the command in the window registry as "help_contents".
void RegisterHelpContents();
void OpenHelpContents();

}  // namespace zlc
