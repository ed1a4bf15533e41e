#include "inputs/mail/MailPass.h"

#include "inputs/mail/MailNotices.h"
#include "inputs/mail/MailRecipients.h"
#include "inputs/mail/MailTake.h"
#include "inputs/mail/MimeText.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/FolderMaker.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/input/InputFiles.h"
#include "shared/input/InputFilters.h"
#include "shared/input/InputPass.h"
#include "shared/input/InputText.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/text/Cp1252.h"
#include "shared/text/mdlZLCommonPattern.h"
#include "shared/text/mdlZLCommonText.h"
#include "shared/text/ZlText.h"

#include <QFileInfo>

#include <functional>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

namespace ZLGMail {

namespace {

constexpr const char* kProc = "check_for_messages";

QString trimWs(const QString& t) { return mdlZLCommon::TrimWhitespace(t); }
// A header value (bytes as characters) as text.
QString headerText(const QString& byteText) { return InputText::DecodeInput(Cp1252::fromUnicode(byteText)); }

// Step 4.5: header block and body.
void splitMail(const QString& input, QString& header, QString& body)
{
    QString text = input;
    qsizetype p = text.indexOf(QStringLiteral("\r\n\r\n"));
    if (p < 0) {
        const qsizetype q = text.indexOf(QStringLiteral("\n\n"));
        if (q > 0 && text.at(q - 1) == QLatin1Char('\r')) {
            text.replace(q - 1, 3, QStringLiteral("\r\n\r\n"));
            p = q - 1;
        } else if (q >= 0) {
            text.replace(q, 2, QStringLiteral("\r\n\r\n"));
            p = q;
        }
    }
    if (p < 0) {
        const QString lower = text.toLower();
        if (lower.contains(QStringLiteral("to:")) && lower.contains(QStringLiteral("from:"))) {
            header = QStringLiteral("\r\n") + Unfold(trimWs(text)) + QStringLiteral("\r\n");
            body.clear();
            return;
        }
        text = QStringLiteral("\r\n\r\n") + text + QStringLiteral("\r\n");
        p = 0;
    }
    header = QStringLiteral("\r\n") + Unfold(trimWs(text.left(p))) + QStringLiteral("\r\n");
    body = text.mid(p + 4);
}

void addAddress(MailWork& w, const QString& value) { AddJudgedAddress(w, headerText(ExtractMailbox(value))); }

// Step 4.7 on one level's header.
void readSender(const GMailState& state, MailWork& w, const QString& header)
{
    const QString from = GetHeaderValue(header, QStringLiteral("from"));
    QString s;
    if (state.UseFriendlyName)
        s = ExtractFriendlyName(from);
    if (s.isEmpty())
        s = ExtractMailbox(from);
    if (s.isEmpty())
        s = trimWs(GetHeaderValue(header, QStringLiteral("x-tssender")));
    w.sender = w.senderText = headerText(s);
    if (!from.isEmpty())
        addAddress(w, from);
}

// Steps 4.5 to 7: the mail read, attached messages followed.
bool readMessage(GMailState& state, MailWork& w)
{
    QString text = WithoutEndOfDataLine(w.mailText);
    QString header;
    for (int level = 0;; ++level) {
        splitMail(text, header, w.fields.BodyText);
        w.fields.HeaderText = header;
        w.recipientText = RecipientOf(w.fileName);
        w.mailbox = w.recipientText;
        if (level == 0) {
            // The envelope, as the mail server wrote it above the message.
            const QString envelope = GetHeaderValue(header, QStringLiteral("x-tssender"));
            if (!envelope.isEmpty())
                addAddress(w, envelope);
        }
        readSender(state, w, header);
        const QString r = GetMessageBody2(w.fields);
        if (r != QLatin1String("reprocess")) {
            w.bodyReason = r;
            break;
        }
        if (level + 1 >= kMaxLevels) {
            RejectFile(state, w, QStringLiteral("Unrecognized mail message format"));
            return false;
        }
        text = w.fields.BodyText;
    }
    // Step 5.
    const QString subject = trimWs(GetHeaderValue(header, QStringLiteral("subject")));
    w.subjectAsRead = headerText(subject);
    // Step 6: the body extraction gave the chosen text decoded already.
    // What its transfer encoding hid may hold control characters (escape
    // sequences, a CR that overwrites a line): the page has none of them.
    w.body = ReadableBody(w.fields.BodyText);
    // Step 7: every encoded word by its own charset and encoding, the plain
    // words around them as they stand; a subject is one line, so a line end
    // an encoded word carries is a blank.
    w.subject = ReadableSubject(DecodeHeaderText(subject));
    return true;
}

void deleteFile(const MailWork& w) { RemoveMailFile(w.path); }

void completed(const MailWork& w)
{
    Log(kDetail, kMD, QStringLiteral("Completed working on message: ") + w.fileName);
}

// Step 13's unreadable file.
void unreadable(MailWork& w, const QString& reason)
{
    MoveToBad(w);
    MonitorState(QStringLiteral("bad"));
    Log(kGeneral, kMDM, QStringLiteral("Unable to read mail file: ") + BadFilePath(w));
    Log(kDetail, kMD, reason);
}

void processFile(GMailState& state, const QFileInfo& file, const QString& delimiter)
{
    MailWork w = BeginWork(state, file, delimiter);
    QByteArray bytes;
    switch (ReadMailInFile(state, file, bytes)) {
    case MailInRead::Read:
        break;
    case MailInRead::Gone:  // taken meanwhile: nothing left to read or to move
    case MailInRead::PassedOver:
        return;
    case MailInRead::Unreadable:
        unreadable(w, QStringLiteral("Unable to read file"));
        return;
    }
    w.mailText = Cp1252::toUnicode(bytes);
    w.fileBytes = bytes;
    if (!RawFilterStep(state, w)) {
        if (w.passedOver)
            return;
        deleteFile(w);
        completed(w);
        return;
    }
    w.transaction = Guarded(kProc, [&] { return mdlDatabase::GetUniqueId(*state.db); });
    if (!readMessage(state, w)) {
        completed(w);
        return;
    }
    mdlZLCommon::FoldToAscii(w.subject);
    if (SenderAndSpamChecks(state, w)) {
        completed(w);
        return;
    }
    SplitLocalPart(state, w);
    if (!InterfaceFilterStep(state, w)) {
        deleteFile(w);
        completed(w);
        return;
    }
    ResolveRecipients(state, w);
    completed(w);
}

}  // namespace

MailInRead ReadMailInFile(GMailState& state, const QFileInfo& file, QByteArray& bytes)
{
    QString line;
    const MailInRead read = ReadOwnMailIn(state, file.fileName(), bytes, line);
    if (read == MailInRead::PassedOver) {
        Log(kGeneral, kMDM, line);
        state.PassedOver.Remember(file);
    }
    return read;
}

MailInRead ReadOwnMailIn(const GMailState& state, const QString& name, QByteArray& bytes, QString& line)
{
    // Judged and read through one open inside MailIn as the home's rule
    // opens it (the wait for a writer that still holds it included): what
    // is read is the file judged, whatever its name holds by then.
    bytes.clear();
    line.clear();
    const FolderMaker::Opened folder = FolderMaker::OpenExisting(state.MailInDir);
    if (!folder.IsOpen()) {
        if (folder.Refused()) {
            line = folder.RefusalLine();
            return MailInRead::PassedOver;
        }
        return folder.Error() == ENOENT ? MailInRead::Gone : MailInRead::Unreadable;
    }
    struct stat st {};
    const int fd = OwnFolder::OpenOwnFileAt(folder.Fd(), name, st, &line, folder.Path());
    if (fd < 0) {
        if (!line.isEmpty())
            return MailInRead::PassedOver;
        return errno == ENOENT ? MailInRead::Gone : MailInRead::Unreadable;
    }
    mdlZLCommon::WaitWhileInUse(fd);
    const bool ok = OwnFolder::ReadOpened(fd, bytes, std::numeric_limits<qint64>::max());
    ::close(fd);
    return ok ? MailInRead::Read : MailInRead::Unreadable;
}

namespace {

// Up to three tries, half a second apart, as the file steps of the pass go.
bool retried(const std::function<bool()>& step) { return mdlZLCommon::RetryStep(3, 0.5, step); }

}  // namespace

bool RemoveMailFile(const QString& path)
{
    return retried([&] { return OwnFolder::RemoveFileAt(path); });
}

bool MoveMailFile(const QString& path, const QString& folder, const QString& name)
{
    const std::pair<QString, QString> at = OwnFolder::SplitPath(path);
    return retried([&] {
        const OwnFolder from(at.first);
        const OwnFolder to(folder);
        return from.IsOpen() && to.IsOpen() && to.MoveFrom(from, at.second, name);
    });
}

void Log(const QString& level, const QString& destinations, const QString& text)
{
    mdlZLErrorLogging::LogEvent(level, destinations, QStringLiteral("general"), text);
}

void MonitorState(const QString& state)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor"), state, QString());
}

QString RecipientOf(const QString& fileName)
{
    const qsizetype d = fileName.indexOf(QLatin1Char('$'));
    return d < 0 ? QString() : trimWs(fileName.left(d));
}

void AddJudgedAddress(MailWork& w, const QString& address)
{
    const QString a = trimWs(address);
    if (!a.isEmpty() && !w.judgedAddresses.contains(a, Qt::CaseInsensitive))
        w.judgedAddresses << a;
}

QString PassDelimiter(const TemplateSettings& settings)
{
    const QString first = settings.SubjectDelimiter.Value.section(QLatin1Char('|'), 0, 0);
    return first.isEmpty() ? QStringLiteral(":") : first;
}

QString BadFilePath(const MailWork& w) { return ctx().Log_Dir + QStringLiteral("badmsg/") + w.badFileName; }

QString RejectedLine(const MailWork& w, const QString& who)
{
    // The names come from the mail's own headers: a header may run long.
    return QStringLiteral("Message rejected. Recipient: ") + ZlText::CutForLog(who) + QStringLiteral(" Sender: ") +
           ZlText::CutForLog(w.senderText) + QStringLiteral(" Source: ") + BadFilePath(w);
}

void MoveToBad(MailWork& w)
{
    const QString folder = ctx().Log_Dir + QStringLiteral("badmsg/");
    w.badFileName.clear();
    if (mdlZLCommon::isdir(folder)) {
        w.badFileName = w.stem + QLatin1Char('.') + QString::number(mdlZLCommon::NextSequence() % 1000) +
                        QStringLiteral(".ml");
        if (MoveMailFile(w.path, folder, w.badFileName))
            return;
    }
    // No bad-message folder: refused mail is not kept.
    RemoveMailFile(w.path);
}

void RejectFile(GMailState& state, MailWork& w, const RejectTexts& t)
{
    MoveToBad(w);
    MonitorState(QStringLiteral("bad"));
    if (t.rejectedLine)
        Log(kGeneral, kMDM, t.rejectedLine(w));
    if (!t.detailLine.isEmpty())
        Log(kDetail, kMD, t.detailLine);
    const QString text = mdlZLErrorLogging::MaskMessage(w.subjectAsRead + QStringLiteral(" : ") + w.body);
    SendNotifications(state, text, w.senderText, w.recipientText, true, t.noticeError);
}

void RejectFile(GMailState& state, MailWork& w, const QString& reason)
{
    RejectTexts t;
    t.rejectedLine = [](const MailWork& m) { return RejectedLine(m, m.recipientText); };
    t.detailLine = reason;
    t.noticeError = reason;
    RejectFile(state, w, t);
}

bool SenderAndSpamChecks(GMailState& state, MailWork& w)
{
    const QString dbDir = ctx().DB_Dir;
    // The lists judge addresses, never a display name or a text of the
    // sender's own choosing alone; every address met must pass.
    QStringList judged = w.judgedAddresses;
    if (judged.isEmpty())
        judged << w.senderText;
    for (const QString& address : judged) {
        if (InBlackList(state.Lists, dbDir, w.recipientText, address)) {
            RejectFile(state, w, QStringLiteral("Message source: ") + address + QStringLiteral(" is blocked"));
            return true;
        }
    }
    QString keyword = HasSpamKeyword(state.Lists, w.subject);
    if (keyword.isEmpty())
        keyword = HasSpamKeyword(state.Lists, w.body);
    if (keyword.isEmpty())
        return false;
    MoveToBad(w);
    MonitorState(QStringLiteral("bad"));
    Log(kGeneral, kMD, QStringLiteral("Spam keyword '") + keyword + QStringLiteral("' found in message: ") +
                           ctx().Log_Dir + QStringLiteral("/badmsg/") + w.badFileName);
    SendNotifications(state, mdlZLErrorLogging::MaskMessage(w.subjectAsRead + QStringLiteral(" : ") + w.body),
                      w.senderText, w.recipientText, true,
                      QStringLiteral("The message contained the spam keyword '") + keyword + QStringLiteral("'"));
    return true;
}

void SplitLocalPart(GMailState& state, MailWork& w)
{
    const qsizetype at = w.mailbox.indexOf(QLatin1Char('@'));
    // The stored name is asked first: the mail server names a file by the
    // alias target and the collection by the owner's mailbox or key, which
    // an older release may have stored with an "@".
    if (at > 0 && at < w.mailbox.size() - 1 && !IsStoredName(state, w.mailbox)) {
        w.localPart = w.mailbox.left(at);
        w.mailbox = w.mailbox.mid(at + 1);
    }
}

bool RawFilterStep(GMailState& state, MailWork& w)
{
    const TemplateSettings& pass = state.MailSettings;
    if (!pass.RawInterfaceFilter.Set)
        return true;
    InputFilters::FilterWork fw;
    fw.raw_text = w.mailText;
    fw.source_path = w.path;
    InputFilters::FilterVariance variance;
    variance.sourceIsFifthText = true;  // the library is told the mail file
    InputFilters::RawFilterDropFile(state.ExchangeFolder, pass, fw, variance);
    if (fw.aborted)
        return false;
    if (pass.UseFilterDll.Value) {
        w.mailText = fw.raw_text;
        return true;
    }
    // The program may have edited the file (or failed half-way): what is at
    // the name now is read by the rule as the first read was, its bytes one
    // character each. A file the program left as no file of the family's
    // (open to the group, a link, another's, a FIFO) is neither paged nor
    // deleted: it stays where it is, said once, as the first read leaves
    // such a file. After a filter error the text read before stays.
    QByteArray bytes;
    QString line;
    const MailInRead read = ReadOwnMailIn(state, w.fileName, bytes, line);
    if (read == MailInRead::PassedOver) {
        Log(kGeneral, kMDM, line);
        state.PassedOver.Remember(QFileInfo(w.path));
        w.passedOver = true;
        return false;
    }
    if (fw.filter_error) {
        w.mailText = fw.raw_text;
    } else if (read == MailInRead::Read) {
        w.mailText = Cp1252::toUnicode(bytes);
        w.fileBytes = bytes;
    }
    return true;
}

bool InterfaceFilterStep(GMailState& state, MailWork& w)
{
    QString text = w.mailbox + QStringLiteral("\r\n") + w.sender + QStringLiteral("\r\n") + w.subject + w.delimiter + w.body;
    InputFilters::FilterWork fw;
    if (InputFilters::ExchangeFilter(state.ExchangeFolder, state.MailSettings, false, text, fw)) {
        if (fw.aborted)
            return false;
        if (!fw.filter_error) {
            const qsizetype e1 = text.indexOf(QStringLiteral("\r\n"));
            w.mailbox = e1 < 0 ? text : text.left(e1);
            const QString rest1 = e1 < 0 ? QString() : text.mid(e1 + 2);
            const qsizetype e2 = rest1.indexOf(QStringLiteral("\r\n"));
            w.sender = e2 < 0 ? rest1 : rest1.left(e2);
            const QString rest = e2 < 0 ? QString() : rest1.mid(e2 + 2);
            const qsizetype d = rest.indexOf(w.delimiter);
            w.subject = d < 0 ? QString() : rest.left(d);
            w.body = d < 0 ? QString() : rest.mid(d + w.delimiter.size());
        }
    }
    w.subject = mdlZLCommon::StripNulls(w.subject);
    w.body = mdlZLCommon::StripNulls(w.body);
    return true;
}

MailWork BeginWork(const GMailState& state, const QFileInfo& file, const QString& delimiter)
{
    MailWork w;
    w.fileName = file.fileName();
    const qsizetype dot = w.fileName.lastIndexOf(QLatin1Char('.'));
    w.stem = dot > 0 ? w.fileName.left(dot) : w.fileName;
    w.path = state.MailInDir + w.fileName;
    w.delimiter = delimiter;
    Log(kDetail, kMD, QStringLiteral("Working on message: ") + w.fileName);
    return w;
}

bool check_for_messages(GMailState& state)
{
    for (;;) {
        ctx().ErrorCount = 0;
        ctx().ErrorStage = 0;
        QList<QFileInfo> files;
        // What a killed run left half handed over is settled before anything new.
        if (!state.TakenSettled)
            state.TakenSettled = SettleTakenMail(state, kProc);
        if (mdlZLCommon::isdir(state.MailInDir))
            files = InputFiles::ListByAge(state.MailInDir, QStringLiteral("*.msg"), kMaxFiles, nullptr, true,
                                          state.PassedOver.NotRemembered());
        mdlZLCommon::Pause(0.5);
        if (files.isEmpty())
            return false;
        const QString delimiter = PassDelimiter(state.MailSettings);
        const auto fileError = [&](const QFileInfo& file, const ZlError& e) {
            if (e.number < 52 || e.number > 76)
                return false;
            // Input past end of file: the file cannot be read; any other
            // file error leaves it for a later pass.
            if (e.number == 62) {
                MailWork w;
                w.fileName = file.fileName();
                w.stem = w.fileName.section(QLatin1Char('.'), 0, -2);
                w.path = state.MailInDir + w.fileName;
                unreadable(w, e.description);
            }
            return true;
        };
        if (InputPass::WorkThrough(
                files, {kProc, kPassSeconds, true, [&] { return state.stopping(); }}, [&] { return state.now(); },
                [&](const QFileInfo& file) { processFile(state, file, delimiter); }, fileError))
            return true;
    }
}

}  // namespace ZLGMail
