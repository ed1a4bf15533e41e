#include "connector/files/DeliveryFile.h"

#include "shared/files/OutsideFiles.h"
#include "shared/files/WriteAll.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ZlError.h"
#include "shared/registry/mdlZLRegistry.h"

#include <QDir>
#include <QFileInfo>

#include <limits>

#include <unistd.h>

namespace DeliveryFile {

QString Folder(const QString& phoneNumber)
{
    QString folder = phoneNumber.trimmed();
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder) || folder.contains(QChar(0)))
        return {};
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

bool ExtensionValid(const QString& extension)
{
    return !extension.contains(QLatin1Char('/')) && !extension.contains(QLatin1Char('\\')) &&
           !extension.contains(QChar(0));
}

bool Write(const QString& path, const QByteArray& bytes, QString& reason)
{
    // The part is made afresh, never through a link planted at its name.
    return OutsideFiles::WriteWhole(path, bytes, true, &reason);
}

QStringList AllowedFolders(const QString& asciiPath)
{
    QStringList folders;
    if (!asciiPath.trimmed().isEmpty())
        folders << asciiPath.trimmed();
    const QString extra = mdlZLRegistry::QueryValueLM(mdlZLRegistry::ProductKey, QStringLiteral("Message_File_Folders"));
    for (const QString& f : extra.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!f.trimmed().isEmpty())
            folders << f.trimmed();
    return folders;
}

QString AllowedMessageFile(const QString& name, const QStringList& folders)
{
    const QFileInfo file(name);
    if (name.isEmpty() || file.isSymLink() || !file.isFile())
        return {};
    // Resolved, so that neither ".." nor a linked folder inside an allowed
    // folder reaches out of it.
    const QString canonical = file.canonicalFilePath();
    if (canonical.isEmpty())
        return {};
    for (const QString& f : folders) {
        // An empty folder is none, not the working folder.
        const QString folder = f.isEmpty() ? QString() : QDir(f).canonicalPath();
        if (!folder.isEmpty() && canonical.startsWith(folder + QLatin1Char('/')))
            return canonical;
    }
    return {};
}

std::function<void(const QString& path)> BetweenLookAndOpen;

int OpenAllowedMessageFile(const QString& name, const QStringList& folders, QString& path)
{
    path = AllowedMessageFile(name, folders);
    if (path.isEmpty())
        return -1;
    if (BetweenLookAndOpen)
        BetweenLookAndOpen(path);
    // Opened along the path the look judged, not by the name again: whoever
    // may write a level of it could have swapped that level for a link.
    return OutsideFiles::OpenResolved(path);
}

QString ReadAllowedMessageFile(const QString& name, const QStringList& folders, QByteArray& bytes)
{
    bytes.clear();
    QString path;
    const int fd = OpenAllowedMessageFile(name, folders, path);
    if (fd < 0)
        return {};
    const bool read = ReadUpTo(fd, bytes, std::numeric_limits<qint64>::max());
    ::close(fd);
    if (!read) {
        bytes.clear();
        return {};
    }
    return path;
}

QString PostProcessBatch(const QString& folder, bool& visible)
{
    const QStringList names = OutsideFiles::EntryNames(folder, QStringLiteral("*"));
    for (const char* wanted : {"pstprocv.bat", "pstproc.bat"})
        for (const QString& n : names)
            if (n.compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0) {
                visible = QLatin1String(wanted) == QLatin1String("pstprocv.bat");
                return folder + n;
            }
    return {};
}

}  // namespace DeliveryFile
