// zldiag wm: sends one window message and prints its answer.
//   zldiag wm --caption C --message N [--wparam W] [--data D]
// Prints "answer N", or "no window" with exit status 1.
#include "ZlDiag.h"

#include "shared/forms/WindowMessages.h"

#include <cstdio>

namespace {

int wmCommand(const zldiag::Args& a)
{
    const auto answer = WindowMessages::SendMessage(a.opt(QStringLiteral("caption")),
                                                    a.opt(QStringLiteral("message")).toUInt(),
                                                    a.opt(QStringLiteral("wparam"), QStringLiteral("0")).toUInt(),
                                                    a.opt(QStringLiteral("data")).toUtf8());
    if (!answer) {
        std::printf("no window\n");
        return 1;
    }
    std::printf("answer %u\n", *answer);
    return 0;
}

}  // namespace

ZLDIAG_COMMAND("wm", wmCommand);
