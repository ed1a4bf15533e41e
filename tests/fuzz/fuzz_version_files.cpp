// Fuzz target: a file as verpeek reads it, as a PE file's resource or an
// ELF file's version note, and the block that comes out queried as the
// viewer does (root, translation, a string).
#include "utilities/verpeek/VersionBlock.h"
#include "utilities/verpeek/VersionSources.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray file(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QByteArray& block : {VersionSources::FromPe(file), VersionSources::FromElf(file), file}) {
        VersionBlock::Value v;
        VersionBlock::Query(block, QStringLiteral("\\"), v);
        VersionBlock::Query(block, QStringLiteral("\\VarFileInfo\\Translation"), v);
        if (VersionBlock::Query(block, QStringLiteral("\\StringFileInfo\\040904E4\\FileVersion"), v))
            VersionBlock::Text(v);
    }
    return 0;
}
