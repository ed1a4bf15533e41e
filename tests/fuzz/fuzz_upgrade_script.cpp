// The creation and upgrade scripts as the database creation and the 800 to
// 1000 conversion read them: any file splits into statements without
// fault, each a whole statement (ending with ";", no comment line in it),
// and never more statements than the file has lines.
#include "FuzzDatabase.h"

#include "database/DatabaseCreation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    const QByteArray bytes = in.rest();
    const QStringList statements = SplitCreationStatements(bytes);
    ZL_FUZZ_CHECK(statements.size() <= bytes.count('\n') + bytes.count('\r') + 1);
    for (const QString& s : statements) {
        ZL_FUZZ_CHECK(s.endsWith(QLatin1Char(';')));
        ZL_FUZZ_CHECK(!s.contains(QLatin1String("/*")) && !s.contains(QLatin1String("*/")));
        ZL_FUZZ_CHECK(s == s.trimmed());
    }
    return 0;
}
