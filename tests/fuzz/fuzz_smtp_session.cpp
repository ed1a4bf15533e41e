// The mail server's SMTP dialogue: any lines from a client, fed to a fresh
// session one by one as the listener does, with a mailbox and the block
// lists of a default set-up. Every reply is one or more numbered lines, the
// session closes when it says so, and no work file stays in MailIn.
#include "FuzzInput.h"

#include "servers/common/ServerLog.h"
#include "servers/mail/MailFilters.h"
#include "servers/mail/MailSettings.h"
#include "servers/mail/SmtpSession.h"
#include "shared/text/mdlZLCommonScramble.h"
#include "support/FixtureModes.h"

#include <QDir>
#include <QFile>

namespace {

MailSettings& settings()
{
    static MailSettings s = [] {
        MailSettings m;
        m.DB_Dir = fuzz::Home() + QStringLiteral("/Database/");
        m.Log_Dir = fuzz::Home() + QStringLiteral("/Logs/");
        m.ServerDomain = QStringLiteral("example.test");
        for (const QString& d : {m.MailInDir(), m.MailOutDir(), m.MailBoxesDir() + QStringLiteral("user")})
            FixtureModes::Folder(d);
        // Closed to the group whatever the umask: the server believes no
        // password its group may write.
        FixtureModes::File(m.MailBoxesDir() + QStringLiteral("user/password"),
                           mdlZLCommon::Scramble(QStringLiteral("secret")).toLatin1() + "\r\n");
        return m;
    }();
    return s;
}

void clear(const QString& dir)
{
    QDir d(dir);
    for (const QString& name : d.entryList(QDir::Files | QDir::Hidden))
        d.remove(name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    const MailSettings& s = settings();
    MailSettingsStore::Publish(s);
    MailFilters::Publish(MailLists());
    TLog log(QStringLiteral("SMTPin"));
    TLog spam(QStringLiteral("SPAM"));
    {
        SmtpSession session(QStringLiteral("127.0.0.1"), log, spam);
        SmtpSession::Out out;
        session.Greet(out);
        while (!in.empty() && !out.close) {
            QByteArray line = in.piece('\n');
            if (line.endsWith('\r'))
                line.chop(1);
            session.Line(line, out);
        }
        if (!out.close)
            session.ReadFailed(SmtpSession::ReadFailure::Closed, QByteArray(), false, out);
        for (const QByteArray& r : out.replies)
            ZL_FUZZ_CHECK(r.size() >= 3 && r[0] >= '2' && r[0] <= '5');
    }
    for (const QString& name : QDir(s.MailInDir()).entryList(QDir::Files))
        ZL_FUZZ_CHECK(!name.endsWith(QLatin1String(".tmp")));
    clear(s.MailInDir());
    clear(s.MailOutDir());
    return 0;
}
