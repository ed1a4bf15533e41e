#include "shared/files/ZipArchive.h"

#include <QFile>

#include <zip.h>

namespace mdlZLCommon {

bool ZipAddFile(const QString& zipPath, const QString& filePath, const QString& entryName, QString& error)
{
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE, &code);  // by-path: zip: libzip opens the archive by its name; the log callers name it through the folder they hold (/proc/self/fd)
    if (!za) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, code);
        error = QString::fromLocal8Bit(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        return false;
    }
    // An entry already packed is never replaced: a later one gets a number.
    QString name = entryName;
    for (int n = 1; zip_name_locate(za, name.toUtf8().constData(), 0) >= 0; ++n)
        name = entryName + QLatin1Char('.') + QString::number(n);
    zip_source_t* src = zip_source_file(za, QFile::encodeName(filePath).constData(), 0, 0);  // by-path: zip: libzip reads the file it packs by its name; a log through the folder held, a copy in the caller's private work folder
    if (!src || zip_file_add(za, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8) < 0) {
        if (src)
            zip_source_free(src);
        error = QString::fromLocal8Bit(zip_strerror(za));
        zip_discard(za);
        return false;
    }
    if (zip_close(za) < 0) {
        error = QString::fromLocal8Bit(zip_strerror(za));
        zip_discard(za);
        return false;
    }
    return true;
}

}  // namespace mdlZLCommon
