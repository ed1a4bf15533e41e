// The hand-over to a site's own filter library: one 16602-byte block with the
// filter's settings file, debug file, append flag, the caller's exchange file
// and the message text, passed to RunFilter of <program folder>libzlfilter.so
// (never searched elsewhere). The text comes back filtered; empty means the
// filter deleted the message. The library loads only through the program
// rule (ProgramStart), judged at every call. Throws ZlError 48 when the
// library cannot be loaded (a refused one: its refusal line the error's
// description) and 453 when it has no RunFilter.
#pragma once

#include <QByteArray>
#include <QString>

namespace mdlZLCommon {

constexpr int kFilterBlockSize = 16602;
constexpr int kFilterSettingsAt = 0;
constexpr int kFilterDebugAt = 200;
constexpr int kFilterAppendAt = 400;
constexpr int kFilterExchangeAt = 401;
constexpr int kFilterTextAt = 601;
constexpr int kFilterNameSize = 200;
constexpr int kFilterTextSize = 15399;  // up to byte 15999

// Calls the filter library with text and replaces text by the result;
// returns the library's own result, unchanged.
qint16 RunFilterDll(QString& text, const QString& settingsFile, const QString& debugFile, bool append,
                    const QString& exchangeFile);

// The library's full name in the program folder.
QString FilterLibraryPath();

// Writes text (Windows-1252, cut to fieldSize - 1) and a zero byte at first.
void PackFilterText(const QString& text, QByteArray& block, int first, int fieldSize);
// Reads up to the first zero byte, at most fieldSize bytes.
QString UnpackFilterText(const QByteArray& block, int first, int fieldSize);

}  // namespace mdlZLCommon
