#include "servers/mail/PopSession.h"

#include "connector/mail/ServerReply.h"
#include "servers/common/ServerLog.h"
#include "servers/mail/MailCommands.h"
#include "servers/mail/Mailboxes.h"
#include "shared/files/MailboxFolders.h"
#include "shared/files/OwnFolder.h"
#include "shared/text/Cp1252.h"
#include "shared/text/ZlText.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const Commands = "XXXX,USER,QUIT,PASS,STAT,NOOP,RETR,DELE,RSET,LIST,TOP,,UIDL,";

int commandIndex(const QString& line) { return MailCommands::CommandIndex(Commands, line); }

QString argument(const QString& line)
{
    return line.size() < 6 ? QString() : line.mid(5).trimmed();
}

QString uidOf(const QString& name) { return name.left(name.size() - 4); }

}  // namespace

void TFileList::Load(int dirFd, const QString& folderPath, QStringList& passedOver)
{
    *this = TFileList();
    for (const QString& name : OwnFolder::EntryNamesAt(dirFd)) {
        if (!name.endsWith(QLatin1String(".msg"), Qt::CaseInsensitive) || name.size() <= 4)
            continue;
        struct stat st {};
        QString line;
        const int fd = OwnFolder::OpenOwnFileAt(dirFd, name, st, &line, folderPath);
        if (fd < 0) {
            // A link, another account's file, one with a second name or one
            // its group may write: what another account put there while the
            // folder was open to it is nobody's mail to read.
            if (!line.isEmpty())
                passedOver << line;
            continue;
        }
        ::close(fd);
        ++MessageCount;
        Listed.append({QString::number(MessageCount), name, qint64(st.st_size), st.st_dev, st.st_ino});
        TotalSize += st.st_size;
    }
}

qsizetype TFileList::IndexOf(const QString& number) const
{
    for (qsizetype i = 0; i < Listed.size(); ++i)
        if (Listed.at(i).Number == number)
            return i;
    return -1;
}

void TFileList::Delete(qsizetype i)
{
    const Message m = Listed.takeAt(i);
    Deleted.append(m);
    --MessageCount;
    TotalSize -= m.Size;
}

void TFileList::Reset()
{
    for (const Message& m : Deleted) {
        Listed.append(m);
        ++MessageCount;
        TotalSize += m.Size;
    }
    Deleted.clear();
}

int TFileList::Open(int dirFd, const Message& m, QString* changed) const
{
    struct stat st {};
    QString line;
    const int fd = OwnFolder::OpenOwnFileAt(dirFd, m.Name, st, &line);
    if (fd < 0) {
        if (changed)
            *changed = line;
        return -1;
    }
    if (st.st_dev != m.Device || st.st_ino != m.Inode) {
        ::close(fd);
        if (changed)
            *changed = QStringLiteral("- Message replaced since the login, not served: ") + m.Name;
        return -1;
    }
    return fd;
}

void TFileList::RemoveDeleted(int dirFd, QStringList& kept)
{
    for (const Message& m : Deleted) {
        struct stat st {};
        const QByteArray name = QFile::encodeName(m.Name);
        if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;  // gone already
        if (!S_ISREG(st.st_mode) || st.st_dev != m.Device || st.st_ino != m.Inode) {
            kept << QStringLiteral("- Message replaced since the login, not removed: ") + m.Name;
            continue;
        }
        ::unlinkat(dirFd, name.constData(), 0);
    }
    Deleted.clear();
}

PopSession::PopSession(const QString& boxesDir, TLog& log) : boxesDir_(boxesDir), log_(log) {}

PopSession::~PopSession()
{
    ConnectionLost();
}

void PopSession::reply(Out& out, const QString& text)
{
    out.lines.append(codePage_.encode(text));
    log_.Add(QStringLiteral("detail"), QStringLiteral("> ") + text);
}

void PopSession::Greet(Out& out)
{
    reply(out, QStringLiteral("+OK Zephlink POP3 Server Ready"));
}

void PopSession::Refuse(Out& out)
{
    reply(out, QStringLiteral("-ERR Too Many Active POP Sessions"));
    out.close = true;
}

void PopSession::TimedOut(Out& out)
{
    reply(out, QStringLiteral("-Err Session Has Timed Out"));
    state_ = State::TimedOut;
    Quit(out);
}

void PopSession::Quit(Out& out)
{
    if (state_ == State::Transaction) {
        QStringList kept;
        files_.RemoveDeleted(folder_.Fd(), kept);
        for (const QString& line : kept)
            log_.Add(QStringLiteral("general"), line);
    }
    ConnectionLost();
    reply(out, QStringLiteral("+OK Zephlink POP3 Server Disconnected"));
    out.close = true;
}

void PopSession::Stop(Out& out)
{
    // Nothing is deleted without the client's QUIT. With messages marked,
    // an "+OK" that the client might take for its QUIT's answer would tell
    // it they are gone, and it would collect them again as new ones.
    const bool marked = state_ == State::Transaction && !files_.Deleted.isEmpty();
    state_ = State::WaitUser;
    if (!marked)
        return Quit(out);
    ConnectionLost();
    reply(out, QStringLiteral("-ERR Zephlink POP3 Server Stopping, Marked Messages Not Removed"));
    out.close = true;
}

void PopSession::ConnectionLost()
{
    if (holdsLock_)
        Mailboxes::UnlockMailbox(boxesDir_, mailbox_);
    holdsLock_ = false;
    folder_ = FolderMaker::Opened();
}

void PopSession::refuseLogin(const QString& cause, Out& out)
{
    // Whether the mailbox exists is for the log only: one reply for both
    // keeps a stranger from learning the mailbox names.
    state_ = State::WaitUser;
    log_.Add(QStringLiteral("general"), QStringLiteral("- POP login refused for ") + ZlText::CutForLog(mailbox_) +
                                            QStringLiteral(": ") + cause);
    out.delayMs = LoginFailureDelayMs.load();
    reply(out, QStringLiteral("-ERR Invalid Mailbox or Password"));
    if (++loginFailures_ < MaxLoginFailures)
        return;
    ConnectionLost();
    out.close = true;
}

void PopSession::Line(const QByteArray& raw, Out& out, const Writer& write)
{
    const QString line = QString::fromLatin1(raw);
    if (line.size() >= 5 && line.left(4).compare(QLatin1String("pass"), Qt::CaseInsensitive) == 0)
        log_.Add(QStringLiteral("detail"), QStringLiteral("< PASS ********"));
    else
        log_.Add(QStringLiteral("detail"), QStringLiteral("< ") + ZlText::CutForLog(line, ZlText::TraceCut));
    const bool inT = state_ == State::Transaction;
    const auto notNow = [&](const char* cmd) {
        reply(out, QStringLiteral("-ERR The %1 Command Is Not Valid Now").arg(QLatin1String(cmd)));
    };
    switch (commandIndex(line)) {
    case 1: {  // USER
        if (state_ != State::WaitUser)
            return notNow("USER");
        // A mailbox name is outside text: a client may send it in UTF-8 or
        // in its single-byte code page, and either names the same folder.
        const QString box = argument(codePage_.decode(raw));
        if (box.isEmpty())
            return reply(out, QStringLiteral("-ERR No Mailbox Was Provided"));
        mailbox_ = box.toLower();
        state_ = State::WaitPass;
        return reply(out, QStringLiteral("+OK Please Send The PASS Command"));
    }
    case 2:
        return Quit(out);
    case 3: {  // PASS
        if (state_ != State::WaitPass)
            return notNow("PASS");
        // The password too: the client that sent its mailbox name in UTF-8
        // sends its password so.
        const QString result = Mailboxes::CheckMailboxLogin(boxesDir_, mailbox_, argument(codePage_.decode(raw)));
        if (result == QLatin1String("Mailbox Locked")) {
            state_ = State::WaitUser;
            return reply(out, QStringLiteral("-ERR ") + result);
        }
        if (result != QLatin1String("OK"))
            return refuseLogin(result, out);
        holdsLock_ = true;
        // The folder the login judged, held for the session: what it lists,
        // serves and removes is read inside it, whatever its name holds
        // later.
        folder_ = FolderMaker::OpenExisting(MailboxFolders::FolderIn(boxesDir_, mailbox_));
        QStringList passedOver;
        files_.Load(folder_.Fd(), folder_.Path(), passedOver);
        for (const QString& l : passedOver)
            log_.Add(QStringLiteral("general"), l);
        state_ = State::Transaction;
        log_.Add(QStringLiteral("general"), QStringLiteral("POP Mailbox Accessed for ") + mailbox_);
        return reply(out, QStringLiteral("+OK ") + mailbox_ + QStringLiteral(" Has ") +
                              QString::number(files_.MessageCount) + QStringLiteral(" Message(s)"));
    }
    case 4:  // STAT
        if (!inT)
            return notNow("STAT");
        return reply(out, QStringLiteral("+OK %1 %2").arg(files_.MessageCount).arg(files_.TotalSize));
    case 5:  // NOOP
        if (!inT)
            return notNow("NOOP");
        return reply(out, QStringLiteral("+OK"));
    case 6:
    case 7: {  // RETR, DELE
        const bool retr = commandIndex(line) == 6;
        if (!inT)
            return notNow(retr ? "RETR" : "DELE");
        const QString n = argument(line);
        if (n.isEmpty())
            return reply(out, QStringLiteral("-ERR No Message Number Was Provided"));
        const qsizetype i = files_.IndexOf(n);
        if (i < 0)
            return reply(out, QStringLiteral("-ERR Invalid Message Number"));
        if (retr)
            return sendMessage(i, -1, write, out, false);
        files_.Delete(i);
        return reply(out, QStringLiteral("+OK Message ") + n + QStringLiteral(" Deleted"));
    }
    case 8:  // RSET
        if (!inT)
            return notNow("RSET");
        files_.Reset();
        return reply(out, QStringLiteral("+OK 0 Messages Marked For Removal"));
    case 9:
    case 11: {  // LIST, UIDL
        const bool list = commandIndex(line) == 9;
        if (!inT)
            return notNow(list ? "LIST" : "UIDL");
        const QString t = line.trimmed();
        const auto entry = [&](qsizetype i) {
            const TFileList::Message& m = files_.Listed.at(i);
            return m.Number + QLatin1Char(' ') + (list ? QString::number(m.Size) : uidOf(m.Name));
        };
        if (t.size() < 6) {
            reply(out, list ? QStringLiteral("+OK Scan List Follows") : QStringLiteral("+OK Unique-ID List Follows"));
            for (qsizetype i = 0; i < files_.Listed.size(); ++i)
                reply(out, entry(i));
            return reply(out, QStringLiteral("."));
        }
        const qsizetype i = files_.IndexOf(t.mid(5).trimmed());
        if (i < 0)
            return reply(out, QStringLiteral("-ERR Invalid Message Number"));
        return reply(out, QStringLiteral("+OK ") + entry(i));
    }
    case 10: {  // TOP
        if (!inT)
            return notNow("TOP");
        if (line.size() < 5)
            return reply(out, QStringLiteral("-ERR No Message Number Was Provided"));
        const qsizetype blank = line.indexOf(QLatin1Char(' '), 5);
        bool ok = false;
        const int count = blank < 0 ? 0 : line.mid(blank + 1).trimmed().toInt(&ok);
        if (!ok)
            return reply(out, QStringLiteral("-ERR Invalid Number Of Lines Requested"));
        const qsizetype i = files_.IndexOf(line.mid(4, blank - 4).trimmed());
        if (i < 0)
            return reply(out, QStringLiteral("-ERR Invalid Message Number"));
        return sendMessage(i, qMax(0, count), write, out, true);
    }
    default:
        return reply(out, QStringLiteral("-ERR Invalid Command"));
    }
}

void PopSession::sendMessage(qsizetype index, int bodyLines, const Writer& write, Out& out, bool top)
{
    QString changed;
    const int fd = files_.Open(folder_.Fd(), files_.Listed.at(index), &changed);
    if (fd < 0) {
        // Gone since the login, or no longer the message listed.
        if (!changed.isEmpty())
            log_.Add(QStringLiteral("general"), changed);
        return reply(out, QStringLiteral("-ERR Invalid Message Number"));
    }
    QFile f;
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return reply(out, QStringLiteral("-ERR Invalid Message Number"));
    }
    reply(out, top ? QStringLiteral("+OK") : QStringLiteral("+OK Message Follows"));
    log_.Add(QStringLiteral("detail"), QStringLiteral("> ..."));
    for (const QByteArray& l : out.lines)
        write(l + "\r\n");
    out.lines.clear();
    bool inHeader = true;
    int body = 0;
    QByteArray chunk;
    while (!f.atEnd()) {
        if (Stopping && Stopping()) {
            // No closing "." after a stop, and no goodbye inside the data.
            out.close = true;
            return;
        }
        QByteArray l = f.readLine();
        if (l.endsWith('\n'))
            l.chop(1);
        if (l.endsWith('\r'))
            l.chop(1);
        if (top && !inHeader && body++ >= bodyLines)
            break;
        if (l.isEmpty())
            inHeader = false;
        // DataFormat: a bare CR inside the line ends a line too, and every
        // line start is stuffed, so no byte can end the data early.
        chunk += ServerReply::DataFormat(QString::fromLatin1(l) + QStringLiteral("\r\n")).toLatin1();
        if (chunk.size() >= 65536) {
            write(chunk);
            chunk.clear();
        }
    }
    write(chunk + ".\r\n");
}
