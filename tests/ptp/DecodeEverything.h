/*
 * Feeds one buffer to the event, property, image-quality and dataset parsers in turn, then walks
 * the same bytes again with a raw PTPDecoder. Most results are thrown away: the calls matter
 * because they make the accessors read into the payload. Limits that must hold for any input go to
 * the caller's `check`, which decides how a violation is reported, so nothing here depends on a
 * test framework.
 */
#pragma once

#include "ptp/CanonEvent.h"
#include "ptp/CanonImageQuality.h"
#include "ptp/CanonPropertyFormatter.h"
#include "ptp/DevicePropDesc.h"
#include "ptp/PTPDecoder.h"
#include "ptp/PTPDeviceInfo.h"
#include "ptp/PTPObjectInfo.h"
#include "ptp/PTPStorageInfo.h"

#include <QByteArray>

namespace ptptest {

/// Runs every dataset and event decoder over `bytes` and reports through
/// `check` what must hold whatever the input. Shared by the robustness test
/// and the fuzz target.
template <typename Check>
void decodeEverything(const QByteArray& bytes, Check check)
{
    // Adds up 8 header bytes plus the payload of each record. The sum can exceed the input only if
    // records overlap or a payload claims more than is there.
    qsizetype consumed = 0;
    for (const auto& event : CanonEvent::parseAll(bytes)) {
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
            check(values->size() <= CanonEvent::kMaxAvailableValues, "allowed values beyond the cap");
        if (const auto list = event.availableValuesData())
            check(CanonImageQuality::decodeAvailableList(*list).size() <= CanonImageQuality::kMaxAvailableValues,
                "image-quality list beyond the cap");
    }
    check(consumed <= bytes.size(), "records beyond the data");

    if (const auto desc = DevicePropDesc::parse(bytes)) {
        (void)desc->currentValue.description();
        if (const auto allowed = desc->allowedValues())
            check(qsizetype(allowed->size()) <= bytes.size(), "more allowed values than bytes");
    }
    if (const auto quality = CanonImageQuality::decode(bytes)) {
        check(quality->datasets.size() <= CanonImageQuality::kMaxDatasets, "too many datasets");
        // Compares decoded values rather than bytes, so input whose encoding differs still passes
        // if its meaning survives.
        check(CanonImageQuality::decode(quality->encode()) == quality, "image quality does not round-trip");
        (void)quality->label();
    }
    (void)PTPDeviceInfo::parse(bytes);
    (void)PTPObjectInfo::parse(bytes);
    (void)PTPStorageInfo::parse(bytes);

    PTPDecoder decoder(bytes);
    while (!decoder.isAtEnd()) {
        const qsizetype before = decoder.offset();
        (void)decoder.readArray(PTPDataType::uint16);
        (void)decoder.readString();
        check(decoder.offset() <= bytes.size(), "cursor past the end");
        // Forces progress when neither read moved the cursor; without it the loop might not end.
        if (decoder.offset() == before)
            decoder.skip(1);
    }
}

} // namespace ptptest
