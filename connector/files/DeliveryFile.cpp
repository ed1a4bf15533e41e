#include "connector/files/DeliveryFile.h"

#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ZlError.h"
#include "shared/registry/mdlZLRegistry.h"

#include <QDir>
#include <QFileInfo>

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
    const QFileInfo target(path);
    static quint32 counter = 0;
    const QString temp = target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                         QStringLiteral(".%1-%2.part").arg(::getpid()).arg(++counter);
    try {
        mdlZLCommon::WriteFileThenRename(temp, path, bytes, true);
        return true;
    } catch (const ZlError& e) {
        reason = e.description;
        return false;
    }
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
        const QString folder = QDir(f).canonicalPath();
        if (!folder.isEmpty() && canonical.startsWith(folder + QLatin1Char('/')))
            return canonical;
    }
    return {};
}

QString PostProcessBatch(const QString& folder, bool& visible)
{
    const QStringList names = QDir(folder).entryList(QDir::Files);
    for (const char* wanted : {"pstprocv.bat", "pstproc.bat"})
        for (const QString& n : names)
            if (n.compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0) {
                visible = QLatin1String(wanted) == QLatin1String("pstprocv.bat");
                return folder + n;
            }
    return {};
}

}  // namespace DeliveryFile
