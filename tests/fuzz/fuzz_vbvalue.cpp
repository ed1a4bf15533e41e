// VbValue's reading of texts: every conversion of any text (Val, the number
// and date readings, CLng and the other narrowing conversions with their
// overflow errors) and of every double the input spells, NaN included.
#include "FuzzInput.h"

#include "shared/log/ZlError.h"
#include "shared/text/VbValue.h"

#include <cstring>

namespace {

void convertAll(const VbValue& v)
{
    for (int type : {VbValue::vbEmpty, VbValue::vbNull, VbValue::vbInteger, VbValue::vbLong, VbValue::vbSingle,
                     VbValue::vbDouble, VbValue::vbCurrency, VbValue::vbDate, VbValue::vbString, VbValue::vbBoolean,
                     VbValue::vbDecimal, VbValue::vbByte}) {
        try {
            const VbValue c = v.convertTo(type);
            c.toText();
        } catch (const ZlError& e) {
            ZL_FUZZ_CHECK(e.number == 6 || e.number == 13 || e.number == 94);
        }
    }
    v.toCLng();
    v.toCInt();
    v.toCByte();
    v.toCCur();
    v.toCSng();
    v.toCDbl();
    v.toCBool();
    v.toCDate();
    v.toText();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    double d = 0;
    const QByteArray head = in.piece('\x01');
    std::memcpy(&d, head.constData(), size_t(qMin<qsizetype>(head.size(), sizeof d)));
    const QString text = in.restText();
    Val(text);
    convertAll(VbValue(text));
    convertAll(VbValue(d));
    convertAll(VbValue::Currency(d));
    convertAll(VbValue(float(qBound(-3.0e38, d, 3.0e38))));
    VbCompare(VbValue(text), VbValue(d));
    VbEquals(VbValue(text), VbValue(text));
    return 0;
}
