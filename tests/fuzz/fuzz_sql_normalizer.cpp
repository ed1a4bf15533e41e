// The SQL normaliser: any statement text, Jet forms or portable, turned into
// each engine's form, in time proportion to its nesting, and a second pass
// changes nothing.
#include "FuzzInput.h"

#include "shared/db/SqlNormalizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    const QString sql = in.restText();
    for (SqlEngine engine : {SqlEngine::Sqlite, SqlEngine::Postgres}) {
        const QString once = SqlNormalizer::Normalize(sql, engine);
        ZL_FUZZ_CHECK(SqlNormalizer::Normalize(once, engine) == once);
    }
    SqlNormalizer::StatementCount(sql);
    SqlNormalizer::MaskSecrets(sql);
    return 0;
}
