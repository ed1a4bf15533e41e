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

QFileInfoList ArchiveFiles(const QString& folder, const QString& prefix)
{
    QFileInfoList all;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files, QDir::Name)) {
        const QString n = f.fileName().toLower();
        if (n.startsWith(prefix) && n.endsWith(QLatin1String(".csv")))
            all << f;
    }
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
        try {
            ExchangeDb().FileTransaction([&] { rows(*reader, fileNumber); });
            reader->Close();
            mdlZLCommon::DeleteFile(path);
        } catch (const ZlError&) {
            for (int i = 0; i < lists.size(); ++i)
                lists[i]->DropAfter(marks[i]);
        }
        ctx().ErrorCount = errorCount;
        ctx().ErrorStage = errorStage;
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
