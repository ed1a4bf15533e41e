// The process files the family reads of every process on the machine, where
// another account chooses the command name: any bytes parse as a stat line
// and as a status file without fault, and a stat line keeps its parent and
// start time whatever name (blanks, brackets, line ends) stands before them.
#include "FuzzInput.h"

#include "shared/process/ProcessIdentity.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    const QByteArray bytes = in.rest();
    ParseProcessStat(bytes);
    ProcessAccount account;
    ParseProcessAccount(bytes, account);

    // The kernel writes the name unescaped between "(" and ")" in field 2.
    QByteArray line = "4711 (" + bytes.left(64) + ") R 42";
    for (int field = 5; field <= 21; ++field)
        line += " 0";
    line += " 987654321 0 0\n";
    const ProcessStat s = ParseProcessStat(line);
    ZL_FUZZ_CHECK(s.parent == 42);
    ZL_FUZZ_CHECK(s.startTime == 987654321u);
    return 0;
}
