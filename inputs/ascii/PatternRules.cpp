// The pattern engine: cuts one record out of a piece of a watched file by
// the settings' pattern rules, extracts recipient, sender and text, applies
// the lookup substitutions and runs the record through the acceptance core.
#include "inputs/ascii/Acceptance.h"
#include "inputs/ascii/RizEdaviReaders.h"

#include "shared/db/DBObject.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/text/mdlZLCommonPattern.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/text/mdlZLCommonText.h"

namespace RizEdavi {

namespace {

constexpr const char* kProc = "ProcessInput";

// Fixed value or the piece cut out of the record; blanks (spaces only) off
// both ends, NULs removed.
QString fieldValue(RizEdaviState& state, RizEdaviFieldRule& rule, const QString& record, const QString& configured,
                   bool starRule)
{
    QString value;
    if (rule.is_static) {
        value = TrimBlanks(rule.name);
        if (starRule && value == QStringLiteral("*"))
            value = configured;
    } else {
        const auto cut = mdlZLCommon::CutPiece(record, rule.start_pattern, rule.start_offset, rule.end_pattern,
                                               rule.end_offset, state.symbols());
        value = cut.cut ? TrimBlanks(cut.piece) : QString();
    }
    return mdlZLCommon::StripNulls(value);
}

void logDetail(const QString& text) { Log(QStringLiteral("detail"), QStringLiteral("monitor/disk"), text); }

}  // namespace

bool ApplyLookup(RizEdaviState& state, int module, QString& value)
{
    struct Row {
        QString in;
        QString out;
    };
    const QList<Row> rows = Guarded(kProc, [&] {
        QList<Row> r;
        auto rs = state.db->OpenRecordset(
            QStringLiteral("SELECT \"data_in\", \"data_out\" FROM \"lookup\" WHERE \"module\" = ? ORDER BY \"id\""),
            8, true, true, -1, {module});
        for (; !rs->Eof(); rs->MoveNext())
            r.append({mdlDatabase::NzText(rs->Fields(QStringLiteral("data_in"))),
                      mdlDatabase::NzText(rs->Fields(QStringLiteral("data_out")))});
        return r;
    });
    mdlZLCommon::WaitMs(0);
    const mdlZLCommon::PatternSymbols sym = state.symbols();
    const QString m = sym.multiple;
    const QString before = value;
    for (const Row& row : rows) {
        QString p = row.in;
        mdlZLCommon::DecodeAscii(p, sym.delimiter);
        QString r = mdlZLCommon::StripNulls(row.out);
        mdlZLCommon::DecodeAscii(r, sym.delimiter);
        if (value == p) {
            value = r;
            break;
        }
        if (!m.isEmpty() && p == m + m + m) {
            value = r;
            break;
        }
        const bool starts = !m.isEmpty() && p.startsWith(m);
        const bool ends = !m.isEmpty() && p.endsWith(m);
        QString match;
        if (p.size() > 2 && starts && ends) {
            QString inner = p.mid(1, p.size() - 2);
            if (mdlZLCommon::FindPattern(inner, value, match, sym) > 0 && !match.isEmpty())
                value.replace(match, r);
        } else if (p.size() >= 2 && starts) {
            const QString suffix = p.mid(1);
            if (value.endsWith(suffix))
                value = value.left(value.size() - suffix.size()) + r;
        } else if (p.size() >= 2 && ends) {
            const QString prefix = p.left(p.size() - 1);
            if (value.startsWith(prefix))
                value = r + value.mid(prefix.size());
        } else if (p.size() > 2) {
            QString pattern = p;
            if (mdlZLCommon::FindPattern(pattern, value, match, sym) == 1 && !match.isEmpty())
                value.replace(match, r);
        }
    }
    return value != before;
}

qint32 ProcessInput(RizEdaviState& state, const QString& text, const QString& sourcePath)
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    const TemplateSettings pass = PassSetUp(state, kProc);
    const auto record = mdlZLCommon::CutPiece(text, state.rizedavi_record_start_pattern, state.rizedavi_record_start_offset,
                                              state.rizedavi_record_end_pattern, state.rizedavi_record_end_offset,
                                              state.symbols());
    if (!record.cut)
        return 0;
    const qint32 consumed = record.consumed;
    if (record.piece.isEmpty())
        return consumed;
    logDetail(QStringLiteral("Record Found: ") + record.piece.left(16000));

    MessageUnderWork msg;
    msg.source_name = state.source_name;
    msg.source_path = sourcePath;

    // The raw filter works on the record through an exchange file.
    QString cutRecord = record.piece;
    ExchangeFilter(state, pass, true, cutRecord, msg);
    if (msg.aborted)
        return consumed;

    QString recipient = fieldValue(state, state.rizedavi_recipient, cutRecord, state.row_recipient, true);
    if (recipient.isEmpty()) {
        RejectRecordMissing(state, msg, true, kProc);
        return consumed;
    }
    logDetail(QStringLiteral("Recipient Found: ") + recipient);
    QString sender = fieldValue(state, state.rizedavi_from, cutRecord, state.row_sender, true);
    if (!sender.isEmpty()) {
        sender = TrimBlanks(sender.left(80));
        logDetail(QStringLiteral("Sender Found: ") + sender);
    } else {
        logDetail(QStringLiteral("No Sender Found"));
    }
    QString message = fieldValue(state, state.rizedavi_message, cutRecord, QString(), false);
    if (message.isEmpty()) {
        msg.recipients_line = recipient;
        msg.sender = sender;
        RejectRecordMissing(state, msg, false, kProc);
        return consumed;
    }
    message = CutMessageText(message);
    logDetail(QStringLiteral("Message Found: ") + message);

    if (state.rizedavi_recipient.lookup && ApplyLookup(state, 11, recipient))
        logDetail(QStringLiteral("Recipient After Substitution: ") + recipient);
    if (state.rizedavi_from.lookup && ApplyLookup(state, 12, sender)) {
        sender = TrimBlanks(sender.left(80));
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

    msg.recipients_line = mdlZLCommon::TrimWhitespace(recipient);
    msg.sender = mdlZLCommon::TrimWhitespace(sender).left(80);
    msg.text = CutMessageText(message);
    AcceptRecipients(state, msg, ReaderKind::Pattern, nullptr, kProc);
    return consumed;
}

}  // namespace RizEdavi
