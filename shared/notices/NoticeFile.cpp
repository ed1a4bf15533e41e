#include "shared/notices/NoticeFile.h"

#include "shared/text/Cp1252.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/ZlError.h"
#include "shared/text/mdlZLCommonDates.h"
#include "shared/text/mdlZLCommonText.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/net/mdlZLCommonNet.h"
#include "shared/process/mdlZLCommonProcess.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace NoticeFile {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

bool isLineEnd(QChar c) { return c == u'\r' || c == u'\n'; }

QString oneLine(const QString& value) { return OneLine(value); }

}  // namespace

QString OneLine(const QString& value)
{
    QString v;
    v.reserve(value.size());
    bool inRun = false;
    for (QChar c : value) {
        if (isLineEnd(c)) {
            if (!inRun)
                v += u' ';
            inRun = true;
        } else {
            v += c;
            inRun = false;
        }
    }
    return v;
}

QStringList ParseListFields(const QString& text) { return mdlZLCommon::SplitInputFields(text); }

QStringList ReadListFields(const QString& path)
{
    QByteArray bytes;
    if (!ReadNoticeFile(path, bytes))
        throw ZlError::fromErrno(ENOENT, path);  // a passed-over one has said why
    return ParseListFields(Cp1252::decodeOutside(bytes));
}

namespace {

enum class NoticeRead { Read, Missing, Failed };

// The read by the rule of the family's own files; a passed-over file is
// missing, its line in the log. Failed leaves errno as the system gave it,
// and bytes what was read before the failure.
NoticeRead readNotice(const QString& path, QByteArray& bytes)
{
    QString refusal;
    if (OwnFolder::ReadOwnFile(path, OwnFolder::Rule::Family, bytes, &refusal))
        return NoticeRead::Read;
    const int err = errno;
    if (!refusal.isEmpty()) {
        mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                                    refusal);
        return NoticeRead::Missing;
    }
    errno = err;
    return err == ENOENT ? NoticeRead::Missing : NoticeRead::Failed;
}

}  // namespace

bool ReadNoticeFile(const QString& path, QByteArray& bytes)
{
    switch (readNotice(path, bytes)) {
    case NoticeRead::Read:
        return true;
    case NoticeRead::Missing:
        return false;
    case NoticeRead::Failed:
        break;
    }
    throw ZlError::fromErrno(errno, path);
}

bool ReadListAndTemplate(const QString& listPath, const QString& templatePath, const char* procedure,
                         bool emptyTemplateEnds, QByteArray& listBytes, QString& templateText)
{
    listBytes.clear();
    templateText.clear();
    // Both are looked at before either is believed: a list that stands there
    // and cannot be read is a failure of the notice only once the template
    // says there is a notice to write. Before that it is no more than a
    // look, and a missing template ends the call with nothing written and
    // nothing logged, however the list fares.
    const NoticeRead list = readNotice(listPath, listBytes);
    if (list == NoticeRead::Missing)
        return false;
    // A template's reading goes on past a failure of the disk: the notice
    // carries what could be read (possibly nothing).
    QByteArray templateBytes;
    if (readNotice(templatePath, templateBytes) == NoticeRead::Missing)
        return false;
    templateText = mdlZLCommon::FileText(templateBytes);
    if (emptyTemplateEnds && templateText.isEmpty())
        return false;
    return list == NoticeRead::Read || Guarded(procedure, [&] { return ReadNoticeFile(listPath, listBytes); });
}

QString SenderAddress(const QString& frm, const QString& mailDomain)
{
    if (mdlZLCommon::IsValidEmail(frm))
        return frm;
    return frm + QLatin1Char('@') + mailDomain;
}

QString FromAddress(const QString& postmaster, const QString& mailDomain)
{
    if (postmaster.trimmed().isEmpty())
        return QStringLiteral("zephlink@") + mailDomain;
    return postmaster;
}

bool AddressUsable(const QString& address)
{
    for (QChar c : address)
        if (c.unicode() < 32 || c.unicode() == 127)
            return false;
    return true;
}

NoticeTemplate::NoticeTemplate(const QString& text)
{
    // The header part ends where the template's first empty line begins.
    qsizetype pos = 0;
    for (;;) {
        const qsizetype lf = text.indexOf(u'\n', pos);
        if (lf < 0)
            break;
        const QString line = text.mid(pos, lf - pos);
        if (line.isEmpty() || line == QStringLiteral("\r")) {
            header_ = text.left(pos);
            body_ = text.mid(pos);
            return;
        }
        pos = lf + 1;
    }
    header_ = text;
}

void NoticeTemplate::Replace(const QString& macro, const QString& value)
{
    if (header_.contains(macro, Qt::CaseInsensitive))
        header_.replace(macro, oneLine(value), Qt::CaseInsensitive);
    if (body_.contains(macro, Qt::CaseInsensitive))
        body_.replace(macro, value, Qt::CaseInsensitive);
}

void NoticeTemplate::ReplaceExact(const QString& text, const QString& value)
{
    header_.replace(text, oneLine(value), Qt::CaseSensitive);
    body_.replace(text, value, Qt::CaseSensitive);
}

OwnFolder OpenOutFolder(const QString& folder, const QString& shown)
{
    errno = 0;
    OwnFolder out(folder);
    const int err = errno;
    if (out.IsOpen())
        return out;
    // A missing folder, and a file where the folder goes, is "Path not
    // found", as the handler's file class expects.
    if (out.Missing())
        throw ZlError::fromErrno(ENOENT, shown, true);
    if (out.Why() == QLatin1String("is no folder"))
        throw ZlError::fromErrno(ENOTDIR, shown, true);
    if (out.Refused())
        throw ZlError(75, QStringLiteral("Path/File access error: ") + out.RefusalLine(), shown);
    // The walk stops at the system's failure, its errno left as it was.
    throw ZlError::fromErrno(err ? err : EIO, shown, true);
}

QString Write(const QString& folder, const QString& address, const QString& fromAddress,
              const QString& mailDomain, const QString& text, DateLine dateLine)
{
    const QString name = mdlZLCommon::UniqueName();
    const QString messageId = mdlZLCommon::UniqueName();
    const QString date = dateLine == DateLine::Utc ? mdlZLCommon::Rfc822DateUtc() : mdlZLCommon::Rfc822DateLocal();
    const QString content = QStringLiteral("Message-ID: <") + messageId + QLatin1Char('@') + OneLine(mailDomain) +
                            QLatin1Char('>') + kCrLf + QStringLiteral("Date: ") + date + kCrLf +
                            QStringLiteral("X-TSTo: ") + OneLine(address) + kCrLf + QStringLiteral("To: ") +
                            OneLine(address) + kCrLf + QStringLiteral("From: ") + OneLine(fromAddress) + kCrLf +
                            text + kCrLf;
    const QByteArray bytes = Cp1252::fromUnicode(content);

    // The mail server collects "*.msg" only: the notice is complete and
    // closed under a hidden name inside the folder as the rule opened it
    // before it appears under that name.
    const QString msgPath = folder + name + QStringLiteral(".msg");
    const OwnFolder out = OpenOutFolder(folder, msgPath);
    if (!out.WriteBytes(name + QStringLiteral(".msg"), bytes))
        throw ZlError::fromErrno(errno, msgPath);
    return msgPath;
}

}  // namespace NoticeFile
