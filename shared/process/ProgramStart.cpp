#include "shared/process/ProgramStart.h"

#include "shared/files/HomeFolders.h"

#include <QLibrary>
#include <QProcess>

namespace ProgramStart {

namespace {

qint64 startDetached(const QString& program, const QStringList& args, const Request& request)
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    if (!request.workingFolder.isEmpty())
        p.setWorkingDirectory(request.workingFolder);
    p.setStandardInputFile(QProcess::nullDevice());
    if (request.hidden) {
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
    }
    qint64 pid = 0;
    return p.startDetached(&pid) ? pid : 0;  // a missing program starts nothing
}

void load(const QString& path, Result& result)
{
    // Only the full path: a library found by the usual search could be any
    // file of that name on the library path.
    auto library = std::make_shared<QLibrary>(path);
    if (library->load())
        result.library = std::move(library);
    else
        result.loadError = library->errorString();
}

}  // namespace

Result StartOrLoad(const Request& request)
{
    Result result;
    result.refusal = HomeFolders::ProgramRefusal(request.file);
    if (result.Refused()) {
        result.run.outcome = mdlZLCommon::BoundedRun::NotStarted;
        result.run.startError = result.refusal;
        result.loadError = result.refusal;
        return result;
    }
    switch (request.way) {
    case Way::Detached:
        result.pid = startDetached(request.file, request.args, request);
        break;
    case Way::WithLines:
        result.lines = StartLines::Start(request.file, request.args, request.workingFolder);
        result.pid = result.lines.pid;
        break;
    case Way::Script:
        result.pid = startDetached(QString::fromLatin1(kShell), QStringList{request.file} + request.args, request);
        break;
    case Way::ToItsEnd:
        result.run = mdlZLCommon::RunBounded(
            request.file, request.args, request.limitSeconds,
            request.waitStep ? request.waitStep : [](QProcess& p) { p.waitForFinished(100); }, request.stopWanted);
        break;
    case Way::Library:
        load(request.file, result);
        break;
    }
    return result;
}

}  // namespace ProgramStart
