// beepsend's command line: any words (one a line), run in a folder of its
// own, which is also the one SNDZLDIR names (an empty -dir= is the current
// folder). A run either writes one finished drop file and says 0, or writes
// none and says why; a drop file never stays under its temporary name.
#include "FuzzCgi.h"

#include "servers/beepsend/BeepSend.h"

#include <QDir>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    const QString folder = fuzz::CgiFolder();
    const fuzz::InFolder inFolder(folder);
    QByteArrayList args;
    if (in.byte() & 1)
        args << "-dir=" + QFile::encodeName(folder);
    // A -dir= of the input's own could name any folder of the machine: it
    // names this one (empty, it is this one too).
    while (!in.empty() && args.size() < 64) {
        const QByteArray arg = in.piece('\n');
        const bool dirArg = arg.left(5).toLower() == "-dir=" && arg.size() > 5;
        args << (dirArg ? "-dir=" + QFile::encodeName(folder) : arg);
    }
    const QByteArray dir = QFile::encodeName(folder);
    const BeepSend::Outcome o = BeepSend::Run(dir + "/beepsend32", args, dir.constData());
    QDir d(folder);
    const QStringList drops = d.entryList({QStringLiteral("*.asc")}, QDir::Files);
    ZL_FUZZ_CHECK(d.entryList({QStringLiteral("*.new")}, QDir::Files).isEmpty());
    if (o.status == 0)
        ZL_FUZZ_CHECK(drops.size() == 1);
    for (const QString& name : d.entryList(QDir::Files))
        d.remove(name);
    return 0;
}
