#include "inputs/mail/AltMailPass.h"

#include "inputs/mail/GMimeMailObject.h"
#include "inputs/mail/MailDecoding.h"
#include "inputs/mail/MailPass.h"
#include "inputs/mail/MailRecipients.h"
#include "inputs/mail/MailTake.h"
#include "inputs/mail/MimeText.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/input/InputFiles.h"
#include "shared/input/InputPass.h"
#include "shared/input/InputText.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/text/Cp1252.h"
#include "shared/text/mdlZLCommonText.h"

#include <QFileInfo>

namespace ZLGMail {

namespace {

constexpr const char* kProc = "check_for_messages2";

// Step 6: the loaded mail, attached messages followed while it has no body.
// A body of white space only is no body, as on the main pass (HoldsNoText):
// a form mailer's empty plain part gives way to its HTML one.
void readLoaded(GMailState& state, GMimeMailObject& mail, MailWork& w)
{
    bool html = false;  // whether the body is HTML, for the converter
    for (int level = 0;; ++level) {
        w.sender = w.senderText = mail.From();
        AddJudgedAddress(w, w.sender);
        w.subjectAsRead = mail.Subject();
        w.subject = mdlZLCommon::FoldToAscii(ReadableSubject(w.subjectAsRead));
        w.body = InputText::TrimBlanks(mail.Body());
        html = false;
        if (HoldsNoText(w.body)) {
            w.body = InputText::TrimBlanks(mail.HtmlBody());
            html = true;
        }
        if (HoldsNoText(w.body) && mail.NumAttachedMessages() >= 1 && level + 1 < kMaxLevels && mail.TakeAttachedMessage(0))
            continue;
        break;
    }
    if (HoldsNoText(w.body) && mail.NumAttachments() > 0) {
        w.body = InputText::TrimBlanks(mail.AttachmentText(0, mail.Charset()));
        html = mail.AttachmentIsHtml(0);
    }
    if (HoldsNoText(w.body))
        w.body.clear();
    if (state.MailSettings.AltParserStripTags.Value) {
        // The converter is the main pass's reader of HTML; a body that is
        // plain text already is what a reader sees. Either way without line
        // breaks at its ends.
        QString b = w.body;
        if (html)
            mdlZLGMail::HtmlToText(b);
        w.body = InputText::TrimBlanks(mdlZLCommon::TrimWhitespace(b));
    }
    // No control character of the mail reaches the page (as in the main pass).
    w.body = ReadableBody(w.body);
}

void closing(const MailWork& w)
{
    // This pass's closing line goes to the monitor only.
    Log(kDetail, QStringLiteral("monitor"), QStringLiteral("Completed working on message: ") + w.fileName);
}

void unreadableFile(MailWork& w)
{
    MonitorState(QStringLiteral("bad"));
    Log(kGeneral, kMDM, QStringLiteral("Unable to read file. Source: ") + w.fileName);
    w.badFileName = w.stem + QLatin1Char('.') + QString::number(mdlZLCommon::NextSequence() % 1000) + QStringLiteral(".ml");
    if (!MoveMailFile(w.path, ctx().Log_Dir + QStringLiteral("badmsg/"), w.badFileName))
        RemoveMailFile(w.path);
}

void notLoaded(MailWork& w)
{
    MoveToBad(w);
    MonitorState(QStringLiteral("bad"));
    Log(kGeneral, kMDM, QStringLiteral("Unable to read mail file: ") + BadFilePath(w));
    Log(kDetail, kMD, QString());
}

void processFile(GMailState& state, GMimeMailObject& mail, const QFileInfo& file, const QString& delimiter)
{
    MailWork w = BeginWork(state, file, delimiter);
    w.altPass = true;
    QByteArray bytes;
    switch (ReadMailInFile(state, file, bytes)) {
    case MailInRead::Read:
        break;
    case MailInRead::Gone:  // taken meanwhile
    case MailInRead::PassedOver:
        return;
    case MailInRead::Unreadable:
        unreadableFile(w);
        return;
    }
    w.mailText = Cp1252::toUnicode(bytes);
    w.fileBytes = bytes;
    if (!RawFilterStep(state, w)) {
        if (w.passedOver)
            return;
        RemoveMailFile(w.path);
        return;
    }
    // The mail as read by the rule, never the name looked up again.
    if (mail.LoadBytes(WithoutEndOfDataLine(w.fileBytes)) != 1) {
        notLoaded(w);
        return;
    }
    w.recipientText = RecipientOf(w.fileName);
    w.mailbox = w.recipientText;
    w.transaction = Guarded(kProc, [&] { return mdlDatabase::GetUniqueId(*state.db); });
    // The envelope, as the mail server wrote it above the message.
    const qsizetype headerEnd = w.mailText.indexOf(QStringLiteral("\r\n\r\n"));
    const QString header = headerEnd < 0 ? w.mailText : w.mailText.left(headerEnd);
    const QString envelope =
        GetHeaderValue(QStringLiteral("\r\n") + Unfold(header) + QStringLiteral("\r\n"), QStringLiteral("x-tssender"));
    AddJudgedAddress(w, InputText::DecodeInput(Cp1252::fromUnicode(ExtractMailbox(envelope))));
    readLoaded(state, mail, w);
    if (!SenderAndSpamChecks(state, w)) {
        SplitLocalPart(state, w);
        if (InterfaceFilterStep(state, w))
            ResolveRecipients(state, w);
        else
            RemoveMailFile(w.path);
    }
    closing(w);
}

}  // namespace

bool check_for_messages2(GMailState& state)
{
    GMimeMailObject mail;
    for (;;) {
        ctx().ErrorCount = 0;
        ctx().ErrorStage = 0;
        QList<QFileInfo> files;
        // What a killed run left half handed over is settled before anything new.
        if (!state.TakenSettled)
            state.TakenSettled = SettleTakenMail(state, kProc);
        if (mdlZLCommon::isdir(state.MailInDir))
            files = InputFiles::ListByAge(state.MailInDir, QStringLiteral("*.msg"), kMaxFiles, nullptr, false,
                                          state.PassedOver.NotRemembered());
        mdlZLCommon::Pause(1);
        if (files.isEmpty())
            return false;
        const QString delimiter = PassDelimiter(state.MailSettings);
        const auto fileError = [](const QFileInfo& file, const ZlError& e) {
            if (e.number < 52 || e.number > 76)
                return false;
            Log(kDetail, QStringLiteral("monitor"), QStringLiteral("Completed working on message: ") + file.fileName());
            return true;
        };
        // No midnight test here: past midnight the difference is negative
        // and the pass works through its list.
        if (InputPass::WorkThrough(
                files, {kProc, kPassSeconds, false, [&] { return state.stopping(); }}, [&] { return state.now(); },
                [&](const QFileInfo& file) { processFile(state, mail, file, delimiter); }, fileError))
            return true;
    }
}

}  // namespace ZLGMail
