#include "shared/process/mdlZLCommonFilter.h"

#include "shared/text/Cp1252.h"
#include "shared/log/ZlError.h"
#include "shared/process/ProgramStart.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/text/ZlText.h"

#include <QLibrary>

#include <memory>

namespace mdlZLCommon {

namespace {

using RunFilterFn = int16_t (*)(uint8_t*);

// Bound at the first call and kept, as the original bound its library once;
// a change of program folder (tests) binds the new one.
struct BoundFilter {
    QString path;
    std::shared_ptr<QLibrary> library;
    RunFilterFn run = nullptr;
};

BoundFilter& bound()
{
    static BoundFilter b;
    return b;
}

RunFilterFn bindFilter()
{
    BoundFilter& b = bound();
    const QString path = FilterLibraryPath();
    // The library runs inside this program with its rights: it loads from
    // the program folder only through the program rule, judged at every
    // call, so that one another account could have changed since its first
    // load is not run from memory either (a library loaded already is only
    // looked up again).
    ProgramStart::Result loaded = ProgramStart::StartOrLoad({.file = path, .way = ProgramStart::Way::Library});
    if (loaded.Refused()) {
        b = BoundFilter();
        throw ZlError(48, loaded.refusal, QStringLiteral("RunFilterDll"));
    }
    if (b.run && b.path == path)
        return b.run;
    b = BoundFilter();
    if (!loaded.library)
        throw ZlError(48, ZlErrorTextForNumber(48), loaded.loadError);
    auto fn = reinterpret_cast<RunFilterFn>(loaded.library->resolve("RunFilter"));
    if (!fn)
        throw ZlError(453, ZlErrorTextForNumber(453), QStringLiteral("RunFilter"));
    b.path = path;
    b.library = std::move(loaded.library);
    b.run = fn;
    return fn;
}

}  // namespace

QString FilterLibraryPath() { return ProgramFolder() + QStringLiteral("libzlfilter.so"); }

void PackFilterText(const QString& text, QByteArray& block, int first, int fieldSize)
{
    // A character outside Windows-1252 becomes one "?" (a character pair
    // too), so a field of n bytes holds n characters.
    const QByteArray bytes = Cp1252::fromUnicode(ZlText::CutChars(text, fieldSize - 1));
    const int n = qMin<int>(bytes.size(), fieldSize - 1);
    for (int i = 0; i < n; ++i)
        block[first + i] = bytes[i];
    block[first + n] = '\0';
}

QString UnpackFilterText(const QByteArray& block, int first, int fieldSize)
{
    int end = first;
    const int last = qMin<int>(first + fieldSize, block.size());
    while (end < last && block[end] != '\0')
        ++end;
    return Cp1252::toUnicode(block.mid(first, end - first));
}

qint16 RunFilterDll(QString& text, const QString& settingsFile, const QString& debugFile, bool append,
                    const QString& exchangeFile)
{
    const RunFilterFn run = bindFilter();
    QByteArray block(kFilterBlockSize, '\0');
    PackFilterText(settingsFile, block, kFilterSettingsAt, kFilterNameSize);
    PackFilterText(debugFile, block, kFilterDebugAt, kFilterNameSize);
    block[kFilterAppendAt] = append ? 1 : 0;
    PackFilterText(exchangeFile, block, kFilterExchangeAt, kFilterNameSize);
    PackFilterText(text, block, kFilterTextAt, kFilterTextSize);
    const qint16 result = run(reinterpret_cast<uint8_t*>(block.data()));
    text = UnpackFilterText(block, kFilterTextAt, kFilterTextSize);
    return result;
}

}  // namespace mdlZLCommon
