// The driver main of a fuzz target where libFuzzer is not used: every file
// named (or every file in a folder named) is read and given to the target
// once, in name order. Exit 0 when all ran; a finding aborts inside the
// target, as under libFuzzer.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool replay(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(file));
        return false;
    }
    const QByteArray bytes = f.readAll();
    std::fprintf(stderr, "replaying %s (%lld bytes)\n", qPrintable(file), qint64(bytes.size()));
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    int files = 0;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        QStringList list;
        if (QFileInfo(arg).isDir()) {
            for (const QString& name : QDir(arg).entryList(QDir::Files, QDir::Name))
                list << arg + QLatin1Char('/') + name;
        } else {
            list << arg;
        }
        for (const QString& file : list) {
            if (!replay(file))
                return 1;
            ++files;
        }
    }
    std::fprintf(stderr, "%d inputs replayed\n", files);
    // A corpus folder that is empty or missing replays nothing: that is a
    // fault of the tree, not a pass.
    return files > 0 ? 0 : 1;
}
