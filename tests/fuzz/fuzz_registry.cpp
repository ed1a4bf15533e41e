// Registry files: any file parses without fault, and what the store writes
// of what it understood reads back as the same tree, written the same way
// (a store that cannot read its own writing refuses every later change).
#include "FuzzInput.h"

#include "shared/registry/Registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    RegTree first;
    first.parse(in.rest());
    const QByteArray written = first.serialize();
    RegTree second;
    ZL_FUZZ_CHECK(second.parse(written));
    ZL_FUZZ_CHECK(second.serialize() == written);
    return 0;
}
