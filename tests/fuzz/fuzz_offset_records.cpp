// The offset records of watched files as the scan reads them back: an
// Adding (or Custom) record "length,position,identity" and a Changing record
// "stamp,identity" of any bytes. An identity that reads writes back as the
// same text, and a place record written from what was read reads back the
// same.
#include "FuzzInput.h"

#include "inputs/ascii/WatchedIdentity.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    const QString line = QString::fromLatin1(in.rest());
    const RizEdavi::PlaceRecord place = RizEdavi::ParsePlaceRecord(line);
    ZL_FUZZ_CHECK(place.position >= 1);
    if (place.identity) {
        ZL_FUZZ_CHECK(place.identity->valid());
        ZL_FUZZ_CHECK(place.identity->covered >= 0 && place.identity->covered <= RizEdavi::kFingerprintBytes);
        const QString text = place.identity->text();
        const auto again = RizEdavi::WatchedIdentity::Parse(text);
        ZL_FUZZ_CHECK(again && again->text() == text);
        const RizEdavi::PlaceRecord back =
            RizEdavi::ParsePlaceRecord(RizEdavi::PlaceRecordText(place.length, place.position, *place.identity));
        ZL_FUZZ_CHECK(back.identity && back.identity->text() == text && back.position == place.position);
    }
    const RizEdavi::StampRecord stamp = RizEdavi::ParseStampRecord(line);
    ZL_FUZZ_CHECK(!stamp.stamp.contains(QLatin1Char(',')));
    return 0;
}
