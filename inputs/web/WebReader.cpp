#include "inputs/web/WebReader.h"

#include "shared/files/OutsideFiles.h"
#include "inputs/web/WebRecipients.h"
#include "inputs/web/WebReject.h"
#include "shared/db/mdlDatabase.h"
#include "shared/db/mdlDatabaseTemplates.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/input/InputFiles.h"
#include "shared/input/InputFilters.h"
#include "shared/input/InputPass.h"
#include "shared/input/WebFormText.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/text/mdlZLCommonPattern.h"

#include <QFile>
#include <QFileInfo>

namespace ZLGWeb {

namespace {

constexpr const char* kProc = "check_for_messages";
constexpr int kMaxFiles = 100;
constexpr double kPassSeconds = 10.0;

const QString kGeneral = QStringLiteral("general");
const QString kDetail = QStringLiteral("detail");
const QString kMD = QStringLiteral("monitor/disk");

RejectTexts wholeFile(const QString& shown, const QString& reason)
{
    return {shown, reason, shown, reason, QStringLiteral("Unable to copy web file to bad folder.")};
}

// An unreadable file is kept as a bad copy before it goes; when even the
// copy fails it stays where it is, out of this run's passes.
bool unreadable(WebState& state, const WebFormMessage& m)
{
    MonitorState(QStringLiteral("bad"));
    Log(kGeneral, QStringLiteral("monitor/disk/message"), QStringLiteral("Unable to read web file: ") + m.path);
    if (OutsideFiles::CopyRetry(m.path, m.badCopyPath, 3, 0.5))
        return true;
    Log(kDetail, kMD, QStringLiteral("Unable to copy web file to bad folder."));
    state.undeletable.Remember(QFileInfo(m.path));
    return false;
}

void deleteFile(WebState& state, const WebFormMessage& m)
{
    if (OutsideFiles::RemoveRetry(m.path))
        return;
    Log(kDetail, kMD, QStringLiteral("Error: Unable to delete web file"));
    // Read again next pass, its rows would be queued twice: out of the
    // pattern if the folder lets us, else remembered for the run.
    if (!OutsideFiles::PlaceNoReplace(m.path, m.path + QStringLiteral(".undeletable")))
        state.undeletable.Remember(QFileInfo(m.path));
}

// Steps 2 to 10 of one file; false when the file must stay (no delete).
bool handleFile(WebState& state, const TemplateSettings& pass, RecipientCache& cache, WebFormMessage& m)
{
    m.badCopyPath = BadCopyPath();
    QByteArray bytes;
    if (!OutsideFiles::ReadWhole(m.path, bytes, true)) {
        if (!mdlZLCommon::isfile(m.path))
            return true;  // gone meanwhile: nothing to read or to keep
        return unreadable(state, m);
    }
    // Field by field: a file whose recipient came in UTF-8 and whose text in
    // Windows-1252 still names its recipient as the form did.
    m.text = WebFormText::DecodeFile(bytes);
    ApplyRawInterfaceFilter(state, pass, m);
    if (m.aborted) {
        Log(kDetail, kMD, QStringLiteral("Filter requested abort"));
        return true;
    }
    m.text = mdlZLCommon::StripNulls(m.text);
    ParseWebLines(SplitWebLines(m.text), m);
    if (m.user.isEmpty()) {
        m.logSender.clear();
        m.message.clear();
        RejectWebFile(state, m, wholeFile(m.userAsRead, QStringLiteral("No user field in web data")));
        return true;
    }
    m.userAsRead = m.user;
    if (m.message.isEmpty()) {
        RejectWebFile(state, m, wholeFile(m.userAsRead, QStringLiteral("No message field in web data")));
        return true;
    }
    ApplyInterfaceFilter(state, pass, m);
    if (m.aborted) {
        Log(kDetail, kMD, QStringLiteral("Filter requested abort"));
        return true;
    }
    QueueWebMessage(state, cache, m);
    return true;
}

void processFile(WebState& state, const TemplateSettings& pass, RecipientCache& cache, const QFileInfo& file)
{
    WebFormMessage m;
    m.fileName = file.fileName();
    m.path = state.CgiFolder + m.fileName;
    Log(kDetail, QStringLiteral("monitor"), QStringLiteral("Working on message: ") + m.fileName);
    if (handleFile(state, pass, cache, m))
        deleteFile(state, m);
    Log(kDetail, kMD, QStringLiteral("Completed working on message: ") + m.fileName);
}

}  // namespace

TemplateSettings PassSettings(DBObject& db)
{
    TemplateSettings pass;
    mdlDatabase::DefaultTemplateSettings(pass);
    TemplateSettings interfaceRec;
    TemplateSettings globalRec;
    Guarded(kProc, [&] {
        mdlDatabase::DefaultTemplateSettings(interfaceRec);
        mdlDatabase::DefaultTemplateSettings(globalRec);
        mdlDatabase::LoadInterfaceAndGlobalTemplates(4, db, interfaceRec, globalRec);
    });
    mdlDatabase::MergeTemplateSettings(pass, interfaceRec);
    mdlDatabase::MergeTemplateSettings(pass, globalRec);
    return pass;
}

void ApplyRawInterfaceFilter(WebState& state, const TemplateSettings& pass, WebFormMessage& m)
{
    if (!pass.RawInterfaceFilter.Set)
        return;
    InputFilters::FilterWork fw;
    fw.raw_text = m.text;
    fw.source_path = m.path;
    // The library gets the form file's path only when UseFilterDllFile asks.
    InputFilters::FilterVariance variance;
    InputFilters::RawFilterDropFile(state.ExchangeFolder, pass, fw, variance);
    m.filterError = fw.filter_error;
    m.aborted = fw.aborted;
    if (!fw.aborted)
        m.text = fw.raw_text;
}

void ApplyInterfaceFilter(WebState& state, const TemplateSettings& pass, WebFormMessage& m)
{
    const QString input = m.user + QStringLiteral("\r\n") + m.sender + QStringLiteral("\r\n") + m.message +
                          QStringLiteral("\r\n");
    // The program's exchange file carries one more line break than the
    // library's text.
    QString text = pass.UseFilterDll.Value ? input : input + QStringLiteral("\r\n");
    InputFilters::FilterWork fw;
    if (!InputFilters::ExchangeFilter(state.ExchangeFolder, pass, false, text, fw))
        return;
    m.filterError = fw.filter_error;
    if (fw.aborted) {
        m.aborted = true;
        return;
    }
    if (fw.filter_error)
        text = input;
    QString first, rest;
    mdlZLCommon::SplitFirstLine(text, first, rest, text, QString());
    m.user = first;
    QString second, message;
    mdlZLCommon::SplitFirstLine(rest, second, message, rest, QString());
    m.sender = second;
    m.message = message;
}

bool check_for_messages(WebState& state)
{
    for (;;) {
        ctx().ErrorCount = 0;
        ctx().ErrorStage = 0;
        if (!mdlZLCommon::isdir(state.CgiFolder)) {
            if (state.FirstCheck)
                Log(kGeneral, kMD, QStringLiteral("Unable to access folder: ") + state.CgiFolder);
            return false;
        }
        // A form file queued but not removable is never queued again, and
        // takes no place among the pass's files.
        const QList<QFileInfo> files =
            InputFiles::ListByAge(state.CgiFolder, QStringLiteral("*.msg"), kMaxFiles, nullptr, true,
                                  state.undeletable.NotRemembered());
        if (files.isEmpty())
            return false;
        const TemplateSettings pass = PassSettings(*state.db);
        RecipientCache cache;
        if (InputPass::WorkThrough(files, {kProc, kPassSeconds, true, [&] { return state.stopping(); }}, [&] { return state.now(); },
                                   [&](const QFileInfo& file) { processFile(state, pass, cache, file); }))
            return true;
    }
}

}  // namespace ZLGWeb
