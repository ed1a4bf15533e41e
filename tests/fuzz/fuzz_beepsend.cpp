// beepsend's command line: any words (one a line), into a folder of its
// own. A run either writes one finished drop file and says 0, or writes
// none and says why; a drop file never stays under its temporary name.
#include "FuzzInput.h"

#include "servers/beepsend/BeepSend.h"

#include <QDir>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    static QTemporaryDir folder;
    QByteArrayList args;
    if (in.byte() & 1)
        args << "-dir=" + QFile::encodeName(folder.path());
    while (!in.empty() && args.size() < 64)
        args << in.piece('\n');
    const QByteArray dir = QFile::encodeName(folder.path());
    const BeepSend::Outcome o = BeepSend::Run(dir + "/beepsend32", args, dir.constData());
    QDir d(folder.path());
    const QStringList drops = d.entryList({QStringLiteral("*.asc")}, QDir::Files);
    ZL_FUZZ_CHECK(d.entryList({QStringLiteral("*.new")}, QDir::Files).isEmpty());
    if (o.status == 0)
        ZL_FUZZ_CHECK(drops.size() == 1);
    for (const QString& name : d.entryList(QDir::Files))
        d.remove(name);
    return 0;
}
