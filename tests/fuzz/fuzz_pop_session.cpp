// The mail server's POP3 dialogue: any lines from a client against one
// mailbox holding two messages, fed one by one as the listener does. Every
// answer starts with +OK or -ERR, a failed login's brake stays within its
// two seconds, and the session ends when it says so (messages QUIT deleted
// are put back for the next input).
#include "FuzzInput.h"

#include "servers/common/ServerLog.h"
#include "servers/mail/PopSession.h"
#include "shared/text/mdlZLCommonScramble.h"
#include "support/FixtureModes.h"

#include <QDir>
#include <QFile>

namespace {

QString boxes()
{
    static const QString dir = [] {
        const QString d = fuzz::Home() + QStringLiteral("/MailBoxes/");
        FixtureModes::Folder(d + QStringLiteral("user"));
        // Closed to the group whatever the umask: the server believes no
        // password its group may write.
        FixtureModes::File(d + QStringLiteral("user/password"), mdlZLCommon::Scramble(QStringLiteral("secret")).toLatin1() + "\r\n");
        return d;
    }();
    return dir;
}

void fill(const QString& box)
{
    for (const char* name : {"1.msg", "2.msg"})
        if (!QFile::exists(box + QLatin1String(name)))
            FixtureModes::File(box + QLatin1String(name), "From: a@b.test\r\nSubject: s\r\n\r\nline one\r\n.starts with a dot\r\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    fill(boxes() + QStringLiteral("user/"));
    TLog log(QStringLiteral("POP3"));
    PopSession session(boxes(), log);
    const PopSession::Writer write = [](const QByteArray& b) {
        ZL_FUZZ_CHECK(!b.isEmpty());
    };
    PopSession::Out greeting;
    session.Greet(greeting);
    ZL_FUZZ_CHECK(greeting.lines.size() == 1 && greeting.lines.first().startsWith("+OK"));
    bool closed = false;
    while (!in.empty() && !closed) {
        QByteArray line = in.piece('\n');
        if (line.endsWith('\r'))
            line.chop(1);
        // One answer a line, as the listener sends it.
        PopSession::Out out;
        session.Line(line, out, write);
        if (!out.lines.isEmpty())
            ZL_FUZZ_CHECK(out.lines.first().startsWith("+OK") || out.lines.first().startsWith("-ERR"));
        ZL_FUZZ_CHECK(out.delayMs >= 0 && out.delayMs <= PopSession::LoginFailureDelayMs);
        closed = out.close;
    }
    if (!closed)
        session.ConnectionLost();
    return 0;
}
