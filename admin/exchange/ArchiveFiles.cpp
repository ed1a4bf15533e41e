#include "admin/exchange/ArchiveFiles.h"

#include "admin/exchange/ExchangeFrame.h"
#include "shared/db/DBObject.h"
#include "shared/exchange/ExchangeField.h"
#include "shared/files/OutsideFiles.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/widgets/ZlPrompt.h"

#include <QCoreApplication>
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
std::unique_ptr<ExchangeFileReader> openArchiveFile(const ArchiveFile& file)
{
    const QString& path = file.path;
    std::unique_ptr<ExchangeFileReader> reader;
    QString first;
    try {
        reader = std::make_unique<ExchangeFileReader>(path, &file.st);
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
// at together, so one wait serves the four imports of a start. The owner and
// write rules of the sync stay off: the administration program mostly runs
// as another account than the service that wrote the files.
ArchiveFileList wholeArchiveFiles(const QString& folder, bool& waitHelps)
{
    ArchiveFileList whole;
    waitHelps = false;
    OutsideFiles::ForCandidates(folder, QStringLiteral("*.csv"), false,
                                [&](const QString& path, const QString&, const struct stat& st) {
                                    if (ArchiveStillness().Whole(path, st))
                                        whole.append({path, st});
                                    else
                                        waitHelps = true;
                                });
    return whole;
}

qint64 mtimeNs(const struct stat& st) { return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec; }

// Renames a file that failed to "<name>.bad" beside it, never over one there,
// so it is not read again at every start; says so when it cannot.
void setAside(const QString& path)
{
    QString why;
    if (OutsideFiles::RenameAside(path, path + QStringLiteral(".bad"), &why).isEmpty())
        MsgBox(QStringLiteral("Unable to set the file aside (") + why + QStringLiteral("): ") + path, ZlButtons::OK,
               QStringLiteral("Import Failed"));
}

}  // namespace

ArchiveFileList ArchiveFiles(const QString& folder, const QString& prefix)
{
    bool waitHelps = false;
    ArchiveFileList whole = wholeArchiveFiles(folder, waitHelps);
    if (waitHelps) {
        ArchiveStillness().WaitForSecondLooks();
        whole = wholeArchiveFiles(folder, waitHelps);
    }
    ArchiveFileList all;
    for (const ArchiveFile& f : whole)
        if (QFileInfo(f.path).fileName().toLower().startsWith(prefix))
            all << f;
    std::stable_sort(all.begin(), all.end(),
                     [](const ArchiveFile& a, const ArchiveFile& b) { return mtimeNs(a.st) < mtimeNs(b.st); });
    return all;
}

void ImportArchiveFiles(const ArchiveFileList& files, const QList<KnownKeys*>& lists, const ArchiveRows& rows)
{
    int fileNumber = 0;
    for (const ArchiveFile& file : files) {
        const QString& path = file.path;
        ++fileNumber;
        std::unique_ptr<ExchangeFileReader> reader = openArchiveFile(file);
        if (!reader) {
            setAside(path);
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
            OutsideFiles::Remove(path);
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
            setAside(path);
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
