// beepsend32: the command-line sender's program start (see BeepSend.h).
#include "servers/beepsend/BeepSend.h"
#include "shared/forms/ZlApplication.h"
#include "shared/process/ProgramUsage.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    ZlStartProcess();
    // A wrong command line keeps its own answer (the usage and -1); only
    // "--help" is new.
    ProgramUsage::Answer(argc, argv, QString::fromLatin1(BeepSend::UsageText()));
    QByteArrayList args;
    for (int i = 1; i < argc; ++i)
        args.append(QByteArray(argv[i]));
    const BeepSend::Outcome o = BeepSend::Run(argc > 0 ? QByteArray(argv[0]) : QByteArray(), args, std::getenv("SNDZLDIR"));
    std::fwrite(o.output.constData(), 1, size_t(o.output.size()), stdout);
    std::fflush(stdout);
    // Exit statuses are one byte: -1 is 255, 1001 is 233, 1006 is 238.
    return o.status & 0xff;
}
