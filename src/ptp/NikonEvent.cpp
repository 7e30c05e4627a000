/*
 * Splits a GetEvent block into records and tells which of them carry an object handle. Parsing
 * keeps raw codes; they are matched to known events only when a handle is asked for.
 */
#include "ptp/NikonEvent.h"

#include "foundation/Log.h"
#include "ptp/NikonPTP.h"
#include "ptp/PTPDecoder.h"

namespace {
constexpr qsizetype kRecordBytes = 6;
} // namespace

std::optional<std::uint32_t> NikonEvent::objectHandle() const
{
    // A code outside the enumeration is replaced by one that lands in the default branch, so
    // unknown events yield no handle.
    switch (NikonPTP::fromRaw<NikonEventCode>(code).value_or(NikonEventCode::firstCaptureComplete)) {
    case NikonEventCode::objectAddedInSDRAM:
    case NikonEventCode::captureCompleteRecInSdram:
    case NikonEventCode::previewImageAdded: return param;
    default: return std::nullopt;
    }
}

std::vector<NikonEvent> NikonEvent::parseAll(const QByteArray& block)
{
    if (block.size() < 2)
        return {};
    PTPDecoder decoder(block);
    const std::uint16_t announced = decoder.readUInt16().value_or(0);
    const qsizetype whole = (block.size() - 2) / kRecordBytes;
    // The smaller count wins: a header of 3 in a 14-byte block leaves (14 - 2) / 6 = 2 whole
    // records, so two are returned and the shortfall is logged.
    const qsizetype count = std::min<qsizetype>(announced, whole);
    std::vector<NikonEvent> events;
    events.reserve(std::size_t(count));
    for (qsizetype i = 0; i < count; ++i) {
        const auto code = decoder.readUInt16();
        const auto param = decoder.readUInt32();
        if (!code || !param)
            break;
        events.push_back(NikonEvent{*code, *param});
    }
    if (count < announced) {
        Log::shared().error("nikon.event",
            QStringLiteral("truncated event stream: header=%1 records, buffer holds %2 (%3 bytes, expected %4)")
                .arg(announced)
                .arg(count)
                .arg(block.size())
                .arg(qsizetype(announced) * kRecordBytes));
    }
    return events;
}
