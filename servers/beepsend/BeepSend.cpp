#include "servers/beepsend/BeepSend.h"

#include "servers/cgi/zlcgi/UniqueCounter.h"
#include "shared/notices/InputHandOver.h"
#include "shared/text/ZlText.h"

#include <QFile>

namespace BeepSend {

namespace {

constexpr int kUsageStatus = -1;
constexpr int kCreateFailed = 1001;
constexpr int kWriteFailed = 1006;
constexpr qsizetype kMaxSender = 511;
constexpr qsizetype kMaxFolder = 1023;

const char kUsage[] =
    "usage: beepsend [-dir=dest] to from message\n"
    "       dest = destination directory (overrides SNDZLDIR)\n"
    "       to   = USERID of who the page is to\n"
    "       from = your name\n"
    "    message = message to send.\n"
    "Environment Variables:\n"
    "   SNDZLDIR = same as -dir\n";

Outcome Usage(const QByteArray& line)
{
    return {kUsageStatus, line + "\n\a\n" + kUsage};
}

}  // namespace

QByteArray UsageText() { return kUsage; }

namespace {

// The folder of the program as the command named it: a link or a copy
// sends to the folder it was started from, the current one for a bare name.
QByteArray OwnFolder(const QByteArray& argv0)
{
    const qsizetype slash = argv0.lastIndexOf('/');
    return slash < 0 ? QByteArray() : argv0.left(slash + 1);
}

QByteArray WithSlash(QByteArray folder)
{
    if (!folder.isEmpty() && !folder.endsWith('/'))
        folder += '/';
    return folder;
}

int DropFileStatus(const InputHandOver::DropFileFault& fault)
{
    switch (fault.step) {
    case InputHandOver::DropFileFault::Create: return kCreateFailed;
    case InputHandOver::DropFileFault::Write: return kWriteFailed;
    default: return fault.error;  // a taken name or a failed rename: the system's number
    }
}

}  // namespace

Outcome Run(const QByteArray& argv0, const QByteArrayList& args, const char* sndzldir)
{
    QByteArray folder;
    bool haveFolder = false;
    if (sndzldir) {
        folder = sndzldir;
        haveFolder = true;
    }
    if (args.size() + (sndzldir ? 1 : 0) < 3)
        return Usage("Too few parameters");

    QByteArray recipient, sender, text;
    int plain = 0;
    for (int i = 0; i < args.size(); ++i) {
        const QByteArray& arg = args[i];
        if (i == 0 && arg.startsWith('-')) {
            if (!arg.left(5).toLower().startsWith("-dir="))
                return Usage("Unknown option " + arg + " ");
            folder = arg.mid(5);
            haveFolder = true;
            continue;
        }
        switch (plain++) {
        case 0: recipient = arg; break;
        // The ASCII input reads the file as UTF-8 when it is: a cut through a
        // character would make it read every character another way.
        case 1: sender = ZlText::CutOutsideChars(arg, kMaxSender); break;
        case 2: text = arg; break;
        default: text += ' ' + arg;
        }
    }
    if (!haveFolder)
        folder = OwnFolder(argv0);
    folder = WithSlash(ZlText::CutOutsideChars(folder, kMaxFolder));
    if (recipient.isEmpty() || sender.isEmpty() || text.isEmpty())
        return Usage("Missing required info.");

    const UniqueNumber number = NextUniqueNumber(folder + "unique.ndx");
    if (number.error)
        return {number.error, {}};
    const QString asc = QFile::decodeName(folder + "tmp" + QByteArray::number(qlonglong(number.number)) + ".asc");
    InputHandOver::DropFileFault fault;
    const QByteArray content = recipient + "\r\n" + sender + "\r\n" + text + "\r\n";
    if (!InputHandOver::WriteDropFileText(asc, content, QStringLiteral(".new"), &fault))
        return {DropFileStatus(fault), {}};
    return {0, {}};
}

}  // namespace BeepSend
