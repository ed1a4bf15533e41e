/*
 * Decodes PNG bytes from memory; the reader made on path is never read.
 */
#include <QBuffer>
#include <QImageReader>
QImage Decode(QByteArray& bytes, const QString& path)
{
    QBuffer buf(&bytes);
    QImageReader onABuffer(&buf, "png");
    QImageReader byName(path);
    return onABuffer.read();
}
