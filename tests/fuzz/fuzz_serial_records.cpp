// The serial input's record cut: any received text, with start and end
// patterns and offsets taken from the input, cut again and again as the
// passes do; the work buffer keeps its bound.
#include "FuzzInput.h"

#include "inputs/serial/SerialRecords.h"
#include "inputs/serial/SerialState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    SerialState s;
    s.dazazuzaz_record_start_pattern = in.text('\x01').left(20);
    s.dazazuzaz_record_end_pattern = in.text('\x01').left(20);
    s.dazazuzaz_record_start_offset = in.number() % 100;
    s.dazazuzaz_record_end_offset = in.number() % 100;
    s.ReceiveBuffer = in.restText();
    for (int pass = 0; pass < 1000; ++pass) {
        s.WorkBuffer += s.ReceiveBuffer;
        s.ReceiveBuffer.clear();
        ZLGSerial::BoundWorkBuffer(s);
        ZL_FUZZ_CHECK(s.WorkBuffer.size() <= ZLGSerial::SerialRecords::WorkBufferLimit);
        QString record;
        if (!ZLGSerial::CutRecord(s, record))
            break;
        if (s.ReceiveBuffer.isEmpty())
            break;
    }
    return 0;
}
