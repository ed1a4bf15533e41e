// zldiag filter: one hand-over to the filter library of the program folder.
//   zldiag filter --settings S --debug D --exchange E --text T
// Prints "result N" and "text T'" (the filtered text), or "error N text".
// The append flag is set when the debug setting contains "/append", as the
// callers set it.
#include "ZlDiag.h"

#include "shared/log/ZlError.h"
#include "shared/process/mdlZLCommonFilter.h"

#include <cstdio>

namespace {

int filterCommand(const zldiag::Args& a)
{
    QString text = a.opt(QStringLiteral("text"));
    const QString debug = a.opt(QStringLiteral("debug"));
    try {
        const qint16 r = mdlZLCommon::RunFilterDll(text, a.opt(QStringLiteral("settings")), debug,
                                                   debug.contains(QLatin1String("/append"), Qt::CaseInsensitive),
                                                   a.opt(QStringLiteral("exchange")));
        std::printf("result %d\ntext %s\n", int(r), text.toUtf8().constData());
        return 0;
    } catch (const ZlError& e) {
        std::printf("error %d %s\n", e.number, e.description.toUtf8().constData());
        return 1;
    }
}

}  // namespace

ZLDIAG_COMMAND("filter", filterCommand);
