// Notice lists: the quoted, comma-separated fields of a list file (failure
// and success notice lists; the input form the trigger rules share) and the
// address checks on them.
#include "FuzzInput.h"

#include "shared/notices/NoticeFile.h"
#include "shared/text/mdlZLCommonText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    const QString text = in.restText();
    mdlZLCommon::SplitInputFields(text);
    const QStringList fields = NoticeFile::ParseListFields(text);
    for (const QString& f : fields) {
        NoticeFile::AddressUsable(f);
        const QString one = NoticeFile::OneLine(f);
        ZL_FUZZ_CHECK(!one.contains(QLatin1Char('\r')) && !one.contains(QLatin1Char('\n')));
        NoticeFile::SenderAddress(f, QStringLiteral("example.com"));
    }
    return 0;
}
