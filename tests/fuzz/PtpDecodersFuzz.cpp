// libFuzzer target: every dataset and event decoder of the PTP library over
// arbitrary bytes. Built and run by tests/fuzz/run-ptp-fuzz (clang, AddressSanitizer).
#include "ptp/CanonEvent.h"
#include "ptp/CanonImageQuality.h"
#include "ptp/CanonProperty.h"
#include "ptp/CanonPropertyFormatter.h"
#include "ptp/DevicePropDesc.h"
#include "ptp/PTPDecoder.h"
#include "ptp/PTPDeviceInfo.h"
#include "ptp/PTPObjectInfo.h"
#include "ptp/PTPStorageInfo.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Aborts by itself instead of through assert, so it still works when NDEBUG is defined; libFuzzer
// reports the abort as a crash and keeps the input.
void check(bool holds)
{
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    qsizetype consumed = 0;
    for (const auto& event : CanonEvent::parseAll(bytes)) {
        // Each event accounts for 8 bytes besides its payload, so payloads of 4 and 0 bytes add up
        // to 20. A total above the input's size would mean that events overlap or run past the
        // end.
        consumed += 8 + event.payload().size();
        (void)event.objectHandle();
        (void)event.objectStorageId();
        (void)event.objectFormat();
        (void)event.objectFileSize();
        (void)event.objectParent();
        (void)event.objectFileName();
        if (const auto code = event.propertyCode(); code && event.propertyValue())
            (void)CanonPropertyFormatter::label(*code, PTPValue::uint32(*event.propertyValue()));
        if (const auto value = event.propertyValueData())
            (void)CanonImageQuality::decode(*value);
        if (const auto values = event.availablePropertyValues())
            check(values->size() <= CanonEvent::kMaxAvailableValues);
        // The list comes from the camera's bytes, so its decoded length must stay capped whatever
        // they claim.
        if (const auto list = event.availableValuesData())
            check(CanonImageQuality::decodeAvailableList(*list).size() <= CanonImageQuality::kMaxAvailableValues);
    }
    check(consumed <= bytes.size());

    if (const auto desc = DevicePropDesc::parse(bytes)) {
        (void)desc->currentValue.description();
        (void)desc->allowedValues();
    }
    if (const auto quality = CanonImageQuality::decode(bytes)) {
        check(quality->datasets.size() <= CanonImageQuality::kMaxDatasets);
        // Compares decoded values, not bytes, so the encoding may differ from the input. A failed
        // second decode gives an empty optional, which also breaks the equality.
        check(CanonImageQuality::decode(quality->encode()) == quality);
        (void)quality->label();
    }
    (void)PTPDeviceInfo::parse(bytes);
    (void)PTPObjectInfo::parse(bytes);
    (void)PTPStorageInfo::parse(bytes);

    PTPDecoder decoder(bytes);
    while (!decoder.isAtEnd()) {
        // Remembers where this round began, since both reads may leave the offset where it was.
        // Skipping one byte then guarantees progress; without it the loop could run forever on the
        // same bytes.
        const qsizetype before = decoder.offset();
        (void)decoder.readArray(PTPDataType::uint16);
        (void)decoder.readString();
        check(decoder.offset() <= bytes.size());
        if (decoder.offset() == before)
            decoder.skip(1);
    }
    return 0;
}
