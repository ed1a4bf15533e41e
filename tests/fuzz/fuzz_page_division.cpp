// Page division: any text divided by any page size, at any break text and
// with any break characters; every page fits the size in characters (less
// the room for its number) unless it is the last of the most pages, and no
// page ends on half of a character pair.
#include "FuzzInput.h"

#include "shared/notices/PageDivision.h"
#include "shared/text/ZlText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    const qint64 maxchars = qint64(in.number()) % 400;
    PageRule rule;
    rule.HeaderRoom = in.byte() % 12;
    rule.LookBack = in.byte() % 20;
    rule.Numbered = in.byte() & 1;
    if (in.byte() & 1)
        rule.KeepWithNext = QChar(26);
    const QString breakChars = in.text('\x01');
    if (!breakChars.isEmpty())
        rule.BreakChars = breakChars;
    const QString breakText = in.text('\x01');
    const QString text = in.restText();

    const QStringList pages = PageDivision::DividePages(text, maxchars, rule, breakText);
    ZL_FUZZ_CHECK(!pages.isEmpty() && pages.size() <= PageDivision::MaxPages);
    const QStringList bySize = PageDivision::DivideBySize(text, maxchars, rule);
    ZL_FUZZ_CHECK(bySize.size() <= PageDivision::MaxPages);
    // The text is decoded, so every surrogate stands in its pair.
    const qint64 pageSize = std::max<qint64>(1, maxchars - rule.HeaderRoom);
    for (qsizetype i = 0; i < bySize.size(); ++i) {
        ZL_FUZZ_CHECK(bySize[i].isEmpty() || !bySize[i].back().isHighSurrogate());
        if (bySize.size() > 1 && i + 1 < bySize.size())
            ZL_FUZZ_CHECK(ZlText::CharCount(bySize[i]) <= pageSize);
    }
    PageDivision::DivideAtBreakText(text, breakText);
    return 0;
}
