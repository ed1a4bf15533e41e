// A remote POP3 server's side of a collection: the first byte picks the
// account's kind (kept or emptied, plain or TLS body, domain mailbox), the
// rest are the lines the server answers with, one a line, until the line
// is gone. Whatever comes, the work file is removed, only finished ".msg"
// and ".dpc" files appear, and only in MailIn and the owner's mailbox, and
// no log line carries more of the server's text than a trace keeps.
#include "FuzzInput.h"

#include "servers/common/ServerLog.h"
#include "servers/mail/MailSettings.h"
#include "servers/mail/PopCollection.h"
#include "shared/text/ZlText.h"
#include "support/FixtureModes.h"

#include <QDirIterator>

namespace {

class ScriptLine : public PopCollection::PopLine {
public:
    explicit ScriptLine(QList<QByteArray> lines) : lines_(std::move(lines)) {}
    bool Connect() override { return true; }
    void Send(const QByteArray&) override {}
    Read Receive(QByteArray& line, int) override
    {
        if (lines_.isEmpty())
            return Read::Closed;
        line = lines_.takeFirst();
        return Read::Line;
    }
    void Close() override {}

private:
    QList<QByteArray> lines_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    const quint8 kind = in.byte();
    MailSettings s;
    s.DB_Dir = fuzz::Home() + QStringLiteral("/Database/");
    FixtureModes::Folder(s.MailInDir());
    FixtureModes::Folder(s.MailBoxesDir() + QStringLiteral("jbox"));
    TPOPMailbox box;
    box.Owner = QStringLiteral("john");
    box.Account = QStringLiteral("john");
    box.Server = QStringLiteral("pop.ext.test");
    box.RemoveFromServer = kind & 1;
    box.IsDomainMailbox = kind & 4;
    box.HasLocalMailbox = true;
    box.LocalMailbox = QStringLiteral("jbox");
    box.SeenUidls = {QStringLiteral("a"), QStringLiteral("b")};
    QList<QByteArray> lines;
    while (!in.empty())
        lines << in.piece('\n');
    ScriptLine line(lines);
    TLog log(QStringLiteral("POPin"));
    if (kind & 2)
        PopCollection::SslPOPRetrieve(box, line, s, log);
    else
        PopCollection::POPRetrieve(box, line, s, log);
    for (const QString& m : std::as_const(log.Messages))
        ZL_FUZZ_CHECK(m.size() <= ZlText::TraceCut + 100);

    QDirIterator it(s.DB_Dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        const QString folder = QFileInfo(f).absolutePath() + QLatin1Char('/');
        ZL_FUZZ_CHECK(folder == s.MailInDir() || folder == s.MailBoxesDir() + QStringLiteral("jbox/"));
        ZL_FUZZ_CHECK(f.endsWith(QStringLiteral(".msg")) || f.endsWith(QStringLiteral(".dpc")));
        QFile::remove(f);
    }
    return 0;
}
