// The paging servers' drop file of one page (SNPP and TAP over TCP): the
// recipient line from the PIN list's answer, the header-line rule that keeps
// a client's CR and LF out of the first two lines, and the write itself
// under the instance tag, the time text and the next unique number, through
// the filter hook when one is set. A file that cannot be written throws
// ListenerFault with the writer's reason; nothing else raises.
#pragma once

#include "servers/common/ServerFilter.h"
#include "servers/common/SocketServerModule.h"
#include "servers/common/TSShared.h"

#include <QString>

#include <functional>

namespace PageFile {

// Every character of code 32 or less removed from both ends.
QString TrimControls(const QString& text);
// CR and LF become blanks: the drop file's reader splits at either, so a
// raw one in the recipient or sender line would forge a line of its own.
QString OneLine(QString text);
// The PIN list's recipient for id: "zl_recipient" (any case) means the id
// itself, anything else is "recipient id".
QString RecipientLine(const QString& recipient, const QString& id);

struct Job {
    const CommonServerSettings* common = nullptr;
    QString instanceTag = QStringLiteral("1");
    const FilterSettings* filter = nullptr;
    QString content;      // recipient line, sender line, text
    int filterCut = 15398;
    QString filterPrefix;  // before each filter log text
};

// Files the page; the content written, or "" when the filter deleted it.
QString WritePage(const Job& job, TMREWSInt& uniqueNumber, const std::function<void()>& incGood);

}  // namespace PageFile
