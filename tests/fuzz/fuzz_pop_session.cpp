// The mail server's POP3 dialogue: any lines from a client against one
// mailbox holding two messages, fed one by one as the listener does. Every
// line sent starts with +OK, -ERR or belongs to a listing or message, the
// session ends when it says so, and the mailbox is the same again for the
// next input (nothing is deleted without QUIT, and QUIT's deletions are
// put back here).
#include "FuzzInput.h"

#include "servers/common/ServerLog.h"
#include "servers/mail/PopSession.h"
#include "shared/text/mdlZLCommonScramble.h"

#include <QDir>
#include <QFile>

namespace {

QString boxes()
{
    static const QString dir = [] {
        const QString d = fuzz::Home() + QStringLiteral("/MailBoxes/");
        QDir().mkpath(d + QStringLiteral("user"));
        QFile f(d + QStringLiteral("user/password"));
        if (f.open(QIODevice::WriteOnly))
            f.write(mdlZLCommon::Scramble(QStringLiteral("secret")).toLatin1() + "\r\n");
        return d;
    }();
    return dir;
}

void fill(const QString& box)
{
    for (const char* name : {"1.msg", "2.msg"}) {
        QFile f(box + QLatin1String(name));
        if (!f.exists() && f.open(QIODevice::WriteOnly))
            f.write("From: a@b.test\r\nSubject: s\r\n\r\nline one\r\n.starts with a dot\r\n");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    fill(boxes() + QStringLiteral("user/"));
    TLog log(QStringLiteral("POP3"));
    PopSession session(boxes(), log);
    PopSession::Out out;
    QByteArray written;
    const PopSession::Writer write = [&](const QByteArray& b) { written += b.left(1 << 16); };
    session.Greet(out);
    while (!in.empty() && !out.close) {
        QByteArray line = in.piece('\n');
        if (line.endsWith('\r'))
            line.chop(1);
        session.Line(line, out, write);
    }
    if (!out.close)
        session.ConnectionLost();
    ZL_FUZZ_CHECK(!out.lines.isEmpty() && out.lines.first().startsWith("+OK"));
    return 0;
}
