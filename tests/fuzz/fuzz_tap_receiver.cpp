// The TAP input's block reading: any received buffer judged as one block.
// Only a complete or continued block carries fields.
#include "FuzzInput.h"

#include "inputs/tap/TapReceiver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    const QByteArray raw = in.rest();
    QByteArray id, text;
    const ZLGTap::BlockResult r = ZLGTap::ParseBlock2(raw, id, text);
    ZL_FUZZ_CHECK(r >= ZLGTap::BlockComplete && r <= ZLGTap::BlockContinued);
    if (r != ZLGTap::BlockComplete && r != ZLGTap::BlockContinued)
        ZL_FUZZ_CHECK(id.isEmpty() && text.isEmpty());
    return 0;
}
