// The pattern engine: cuts one record out of a piece of a watched file by
// the settings' pattern rules, extracts recipient, sender and text, applies
// the lookup substitutions and runs the record through the acceptance core.
#include "inputs/ascii/Acceptance.h"
#include "inputs/ascii/RizEdaviReaders.h"

#include "shared/db/DBObject.h"
#include "shared/input/InputPatterns.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/text/mdlZLCommonPattern.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/text/mdlZLCommonText.h"
#include "shared/text/ZlText.h"

namespace RizEdavi {

namespace {

constexpr const char* kProc = "ProcessInput";

// Fixed value or the piece cut out of the record; blanks (spaces only) off
// both ends, NULs removed. A fixed "*" of the recipient or sender stands for
// the watched file's own row value.
QString fieldValue(RizEdaviState& state, RizEdaviFieldRule& rule, const QString& record, const QString& configured,
                   bool starRule)
{
    QString value = mdlZLCommon::ExtractField(rule, record, state.symbols());
    // Only a fixed "*" is replaced; a "*" cut out of the record stays as it is. The text field
    // passes starRule as false, so a fixed "*" there remains the text.
    if (rule.is_static && starRule && value == QStringLiteral("*"))
        value = configured;
    return mdlZLCommon::StripNulls(value);
}

void logDetail(const QString& text) { Log(QStringLiteral("detail"), QStringLiteral("monitor/disk"), text); }

}  // namespace

// Changes value in place, using the wildcards now in the state; state.db must be set before the
// call.
bool ApplyLookup(RizEdaviState& state, int module, QString& value)
{
    return InputPatterns::ApplyLookup(*state.db, module, value, state.symbols(), kProc);
}

// Once a record has been cut, each exit returns the same count, whether the record was accepted,
// rejected or aborted by a filter, so the caller can move past it instead of meeting it again.
qint32 ProcessInput(RizEdaviState& state, const QString& text, const QString& sourcePath)
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    const TemplateSettings pass = PassSetUp(state, kProc);
    const auto record = mdlZLCommon::CutPiece(text, state.rizedavi_record_start_pattern, state.rizedavi_record_start_offset,
                                              state.rizedavi_record_end_pattern, state.rizedavi_record_end_offset,
                                              state.symbols());
    // Without a cut nothing was used up, and the same text can be offered again when more has
    // arrived. An empty piece is different: its characters count as consumed although no message
    // comes of them.
    if (!record.cut)
        return 0;
    const qint32 consumed = record.consumed;
    if (record.piece.isEmpty())
        return consumed;
    // Only the log line is shortened; the fields are cut from the whole record.
    logDetail(QStringLiteral("Record Found: ") + ZlText::CutChars(record.piece, 16000));

    MessageUnderWork msg;
    msg.source_name = state.source_name;
    msg.source_path = sourcePath;
    msg.source_folder = state.source_folder;

    // The raw filter works on the record through an exchange file.
    QString cutRecord = record.piece;
    // The result is not needed here, unlike at the second filter: the exchange text is the record
    // itself, so nothing has to be split and the fields come from whatever cutRecord now holds.
    ExchangeFilter(state, pass, true, cutRecord, msg);
    if (msg.aborted)
        return consumed;

    QString recipient = fieldValue(state, state.rizedavi_recipient, cutRecord, state.row_recipient, true);
    // Tested before the lookup, so a substitution cannot supply a missing recipient. The same
    // holds for the text below, while a missing sender is allowed.
    if (recipient.isEmpty()) {
        RejectRecordMissing(state, msg, true, kProc);
        return consumed;
    }
    logDetail(QStringLiteral("Recipient Found: ") + recipient);
    QString sender = fieldValue(state, state.rizedavi_from, cutRecord, state.row_sender, true);
    if (!sender.isEmpty()) {
        // Cut first, then trimmed: 79 letters, a blank and more text become 80 characters and end
        // as 79, with no blank left at the end.
        sender = TrimBlanks(ZlText::CutChars(sender, 80));
        logDetail(QStringLiteral("Sender Found: ") + sender);
    } else {
        logDetail(QStringLiteral("No Sender Found"));
    }
    QString message = fieldValue(state, state.rizedavi_message, cutRecord, QString(), false);
    if (message.isEmpty()) {
        // Recipient and sender are known by now, so the rejection gets them in msg; the one for a
        // missing recipient has neither.
        msg.recipients_line = recipient;
        msg.sender = sender;
        RejectRecordMissing(state, msg, false, kProc);
        return consumed;
    }
    message = CutMessageText(message);
    logDetail(QStringLiteral("Message Found: ") + message);

    // Modules 11, 12 and 13 are recipient, sender and text. Sender and text are shortened again
    // after a substitution, since the replacement may be longer than the old value.
    if (state.rizedavi_recipient.lookup && ApplyLookup(state, 11, recipient))
        logDetail(QStringLiteral("Recipient After Substitution: ") + recipient);
    if (state.rizedavi_from.lookup && ApplyLookup(state, 12, sender)) {
        sender = TrimBlanks(ZlText::CutChars(sender, 80));
        logDetail(QStringLiteral("Sender After Substitution: ") + sender);
    }
    if (state.rizedavi_message.lookup && ApplyLookup(state, 13, message)) {
        message = CutMessageText(message);
        logDetail(QStringLiteral("Message After Substitution: ") + message);
    }

    QString exchange = recipient + QStringLiteral("\r\n") + sender + QStringLiteral("\r\n") + message + QStringLiteral("\r\n");
    if (ExchangeFilter(state, pass, false, exchange, msg) && !msg.aborted) {
        QString rest;
        mdlZLCommon::SplitFirstLine(exchange, recipient, rest, QString(), QString());
        mdlZLCommon::SplitFirstLine(rest, sender, message, QString(), QString());
    }
    if (msg.aborted)
        return consumed;

    // Trimmed and cut once more because the filter may have handed back longer or padded fields.
    msg.recipients_line = mdlZLCommon::TrimWhitespace(recipient);
    msg.sender = ZlText::CutChars(mdlZLCommon::TrimWhitespace(sender), 80);
    msg.text = CutMessageText(message);
    AcceptRecipients(state, msg, ReaderKind::Pattern, nullptr, kProc);
    return consumed;
}

}  // namespace RizEdavi
