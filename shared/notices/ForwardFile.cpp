#include "shared/notices/ForwardFile.h"

#include "shared/text/Cp1252.h"
#include "shared/notices/NoticeFile.h"
#include "shared/log/ZlError.h"
#include "shared/text/mdlZLCommonDates.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/process/mdlZLCommonProcess.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace ForwardFile {

namespace {

const QByteArray kCrLf("\r\n");

QByteArray bytesOf(const QString& text) { return Cp1252::fromUnicode(text); }

// Writes bytes as finalPath inside its folder as the rule of the home's
// folders opens it: a hidden part made afresh (never through a link), closed
// to the group and others, then renamed to the final name, so the mail server
// never takes half a file and takes the whole one as the family's own. The
// part is removed when any step fails.
void writeAtomically(const QString& finalPath, const QByteArray& bytes)
{
    const qsizetype cut = finalPath.lastIndexOf(QLatin1Char('/'));
    const QString folderPath = cut < 0 ? QStringLiteral("./") : finalPath.left(cut + 1);
    const OwnFolder folder = NoticeFile::OpenOutFolder(folderPath, folderPath);
    if (!folder.WriteBytes(finalPath.mid(cut + 1), bytes))
        throw ZlError::fromErrno(errno, finalPath);
}

// The lines of a file without their ends: a line ends at CR LF, CR or LF.
QList<QByteArray> linesOf(const QByteArray& data)
{
    QList<QByteArray> lines;
    qsizetype from = 0;
    qsizetype i = 0;
    while (i < data.size()) {
        const char c = data.at(i);
        if (c == '\r' || c == '\n') {
            lines << data.mid(from, i - from);
            if (c == '\r' && i + 1 < data.size() && data.at(i + 1) == '\n')
                ++i;
            from = i + 1;
        }
        ++i;
    }
    if (from < data.size())
        lines << data.mid(from);
    return lines;
}

// A header line of the field X-TSTo, in any letter case, blanks allowed
// before the colon as the obsolete header syntax allows.
bool namesTsTo(const QByteArray& line)
{
    static const QByteArray name("x-tsto");
    if (line.size() <= name.size() || line.left(name.size()).toLower() != name)
        return false;
    qsizetype i = name.size();
    while (i < line.size() && (line.at(i) == ' ' || line.at(i) == '\t'))
        ++i;
    return i < line.size() && line.at(i) == ':';
}

// The mail's lines without the X-TSTo fields of its header (up to the first
// empty line), each with its folded continuation lines: the mail server
// delivers to every X-TSTo address, so only the one this system adds may
// reach it. The body stays as it is.
QList<QByteArray> withoutReceivedTsTo(const QList<QByteArray>& lines)
{
    QList<QByteArray> kept;
    bool inHeader = true;
    bool dropping = false;
    for (const QByteArray& line : lines) {
        if (inHeader && line.isEmpty())
            inHeader = false;
        if (inHeader) {
            const bool continuation = line.startsWith(' ') || line.startsWith('\t');
            if (!continuation)
                dropping = namesTsTo(line);
            if (dropping)
                continue;
        }
        kept << line;
    }
    return kept;
}

}  // namespace

QString FromAddress(const QString& frm, const QString& postmaster, const QString& domain)
{
    if (frm.isEmpty())
        return postmaster;
    if (!frm.contains(QLatin1Char('@')))
        return frm + QLatin1Char('@') + domain;
    return frm;
}

QString WriteNewMail(const QString& folder, const QString& forward, const QString& frm,
                     const QString& postmaster, const QString& domain, const QString& messageText)
{
    using NoticeFile::OneLine;
    const QString path = folder + mdlZLCommon::UniqueName() + QStringLiteral(".msg");
    const QString crlf = QStringLiteral("\r\n");
    // Header values are outside text: a line break in them would let the
    // sender add header lines (and recipients) of his own.
    const QString head = QStringLiteral("Message-ID: <") + mdlZLCommon::UniqueName() + QLatin1Char('@') +
                         OneLine(domain) + QStringLiteral(">") + crlf + QStringLiteral("Date: ") +
                         mdlZLCommon::Rfc822DateUtc() + crlf + QStringLiteral("X-TSTo: <") + OneLine(forward) +
                         QStringLiteral(">") + crlf + QStringLiteral("To: <") + OneLine(forward) +
                         QStringLiteral(">") + crlf + QStringLiteral("From: <") +
                         OneLine(FromAddress(frm, postmaster, domain)) + QStringLiteral(">") + crlf +
                         QStringLiteral("Subject: Message Forwarded by Zephlink") + crlf + crlf;
    writeAtomically(path, bytesOf(head + messageText) + kCrLf);
    return path;
}

bool WriteResentCopy(const QString& inputPath, const QString& outputPath, const QString& forward,
                     const QString& postmaster, QString* refusal)
{
    using NoticeFile::OneLine;
    if (refusal)
        refusal->clear();
    // The kept mail is read inside its folder by the rule of the family's
    // own files: what another account put under its name is not resent.
    QByteArray data;
    QString line;
    if (!OwnFolder::ReadOwnFile(inputPath, OwnFolder::Rule::Owned, data, &line)) {
        // No kept mail (any more): nothing to re-head, a new mail instead.
        if (line.isEmpty() && errno == ENOENT)
            return false;
        if (line.isEmpty())
            throw ZlError::fromErrno(errno, inputPath);
        if (refusal)
            *refusal = line;
        return false;
    }

    const QList<QByteArray> lines = withoutReceivedTsTo(linesOf(data));
    qsizetype at = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].isEmpty() || lines[i].left(3).toLower() == "to:") {
            at = i;
            break;
        }
    }
    if (at < 0)
        return false;
    QByteArray out;
    for (qsizetype i = 0; i < at; ++i)
        out += lines[i] + kCrLf;
    out += bytesOf(QStringLiteral("X-TSTo: <") + OneLine(forward) + QStringLiteral(">")) + kCrLf;
    out += bytesOf(QStringLiteral("Resent-To: <") + OneLine(forward) + QStringLiteral(">")) + kCrLf;
    out += bytesOf(QStringLiteral("Resent-From: <") + OneLine(postmaster) + QStringLiteral(">")) + kCrLf;
    for (qsizetype i = at; i < lines.size(); ++i)
        out += lines[i] + kCrLf;
    writeAtomically(outputPath, out);
    return true;
}

}  // namespace ForwardFile
