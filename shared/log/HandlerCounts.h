// The counters an error handler decided on for the failure it was told of
// (ErrorCount, ErrorStage after its count, its round's end), said before its
// warning lines, prompts and pause let events run: a procedure one of them
// starts sets the counters to 0 for itself, and the guarded block that
// called the handler counts on from the handler's values, not from those
// (BlockFailures). A handler called from no guarded block says it to nobody.
#pragma once

namespace HandlerCounts {

void Decided();
// How many guarded blocks are inside their handler now: 0 once every
// handler has returned or raised.
int OpenBlocks();

}  // namespace HandlerCounts
