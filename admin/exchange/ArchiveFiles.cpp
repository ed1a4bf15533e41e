#include "admin/exchange/ArchiveFiles.h"

#include "admin/exchange/ExchangeFrame.h"
#include "shared/db/DBObject.h"
#include "shared/exchange/ExchangeField.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/widgets/ZlPrompt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <memory>

#include <sys/stat.h>

namespace zladmin {

using exchange::ExchangeFileReader;
using exchange::KnownKeys;

namespace {

void repaint() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

// The file opened past its version line; none when it cannot be read or is
// of another version, which the box has then named.
std::unique_ptr<ExchangeFileReader> openArchiveFile(const QString& path)
{
    std::unique_ptr<ExchangeFileReader> reader;
    QString first;
    try {
        reader = std::make_unique<ExchangeFileReader>(path);
        first = reader->ReadFirstLine();
    } catch (const ZlError&) {
    }
    repaint();
    if (ExchangeFileReader::VersionOk(first))
        return reader;
    MsgBox(QStringLiteral("No records imported. Invalid input file version or format: ") + path, ZlButtons::OK,
           QStringLiteral("Import Failed"));
    return nullptr;
}

}  // namespace

OutsideFiles::StandStill& ArchiveStillness()
{
    static OutsideFiles::StandStill stillness;
    return stillness;
}

namespace {

// Every archive file of the folder that is whole by now. All kinds are looked
// at together, so one wait serves the four imports of a start.
QFileInfoList wholeArchiveFiles(const QString& folder, bool& waitHelps)
{
    QFileInfoList whole;
    waitHelps = false;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::System, QDir::Name)) {
        const QString path = dir.filePath(name);
        struct stat st {};
        if (!name.toLower().endsWith(QLatin1String(".csv")) || !OutsideFiles::LookAt(path, st) || !S_ISREG(st.st_mode))
            continue;
        if (ArchiveStillness().Whole(path, st))
            whole << QFileInfo(path);
        else
            waitHelps = true;
    }
    return whole;
}

}  // namespace

QFileInfoList ArchiveFiles(const QString& folder, const QString& prefix)
{
    bool waitHelps = false;
    QFileInfoList whole = wholeArchiveFiles(folder, waitHelps);
    if (waitHelps) {
        ArchiveStillness().WaitForSecondLooks();
        whole = wholeArchiveFiles(folder, waitHelps);
    }
    QFileInfoList all;
    for (const QFileInfo& f : whole)
        if (f.fileName().toLower().startsWith(prefix))
            all << f;
    std::stable_sort(all.begin(), all.end(),
                     [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() < b.lastModified(); });
    return all;
}

void ImportArchiveFiles(const QFileInfoList& files, const QList<KnownKeys*>& lists, const ArchiveRows& rows)
{
    int fileNumber = 0;
    for (const QFileInfo& info : files) {
        const QString path = info.filePath();
        ++fileNumber;
        std::unique_ptr<ExchangeFileReader> reader = openArchiveFile(path);
        if (!reader) {
            mdlZLCommon::MoveFile(path, path + QStringLiteral(".bad"));
            continue;
        }
        QList<qint32> marks;
        for (KnownKeys* k : lists)
            marks << k->Mark();
        // A refused file is no program failure: the handler's counters stay.
        const int errorCount = ctx().ErrorCount, errorStage = ctx().ErrorStage;
        bool readWhole = true;
        try {
            ExchangeDb().FileTransaction([&] {
                // A file cut short (or holding a row without its key) is no
                // archive the service wrote: none of it is kept, and the file
                // stays for a person to look at.
                if (!(readWhole = rows(*reader, fileNumber)))
                    throw ZlError(62, QStringLiteral("Input past end of file"));
            });
            reader->Close();
            mdlZLCommon::DeleteFile(path);
        } catch (const ZlError&) {
            for (int i = 0; i < lists.size(); ++i)
                lists[i]->DropAfter(marks[i]);
        }
        ctx().ErrorCount = errorCount;
        ctx().ErrorStage = errorStage;
        if (!readWhole) {
            reader.reset();
            MsgBox(QStringLiteral("No records imported. Input file could not be read to its end: ") + path,
                   ZlButtons::OK, QStringLiteral("Import Failed"));
            mdlZLCommon::MoveFile(path, path + QStringLiteral(".bad"));
        }
        repaint();
    }
}

std::optional<VbValue> ArchiveNumberField(const QString& field)
{
    const QString t = field.trimmed();
    if (t.compare(QLatin1String("#NULL#"), Qt::CaseInsensitive) == 0)
        return VbValue::Null();
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok || !exchange::FitsWholeColumn(d))
        return std::nullopt;
    if (d == double(qint32(d)))
        return VbValue(qint32(d));
    return VbValue(d);
}

}  // namespace zladmin
