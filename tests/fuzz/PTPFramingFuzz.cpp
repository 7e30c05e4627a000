// libFuzzer target: the PTP container framing a camera's bytes go through
// first (PTPContainer::readHeader, readResponse, readEvent,
// takeDataPayload) and the Nikon event block (NikonEvent::parseAll). What a
// reader accepts must be what the bytes say, and what this program writes
// must read back. The first byte sets the data phase's limit.
#include "FuzzSupport.h"
#include "ptp/NikonEvent.h"
#include "ptp/PTPContainer.h"

#include <QtEndian>

using fuzz::check;

namespace {

// Assembles four bytes at any offset, aligned or not. The raw pointer is not bounds-checked, so
// callers must make sure that at + 4 stays within bytes.
std::uint32_t wordAt(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<std::uint32_t>(bytes.constData() + at);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An empty input has no limit byte to read, and size - 1 would wrap round.
    if (size == 0)
        return 0;
    // The limit runs from 0 to 4080 in steps of 16, so short inputs can land on either side of it:
    // a first byte of 2 allows 32 bytes of payload.
    const qsizetype limit = qsizetype(data[0]) * 16;
    const QByteArray bytes = fuzz::bytesOf(data + 1, size - 1);

    // Size alone decides here: a header must be read whenever kSize bytes are there, whatever its
    // type and length fields say.
    const auto header = PTPContainer::readHeader(bytes);
    check(header.has_value() == (bytes.size() >= PTPContainerHeader::kSize), "a header read from too few bytes");

    if (const auto response = PTPContainer::readResponse(bytes)) {
        check(bytes.size() >= 8, "a response code read from fewer than 8 bytes");
        // Parameters start at byte 12, and one to three loose bytes at the end are not counted: 21
        // bytes give (21 - 12) / 4 = 2 words. From 8 to 11 bytes there is a code but no parameter.
        const qsizetype words = bytes.size() >= 12 ? (bytes.size() - 12) / 4 : 0;
        check(qsizetype(response->parameters.size()) == words, "a response's parameters are not its whole words");
        for (qsizetype i = 0; i < words; ++i)
            check(response->parameters[std::size_t(i)] == wordAt(bytes, 12 + 4 * i), "a response parameter misread");
        // Fields are compared instead of bytes, because an accepted response may be shorter than a
        // full header or end in loose bytes.
        const QByteArray again = PTPContainer::withParameters(
            PTPContainerType::response, response->code, response->transactionId, response->parameters);
        const auto reread = PTPContainer::readResponse(again);
        check(reread && reread->code == response->code && reread->transactionId == response->transactionId
                && reread->parameters == response->parameters,
            "a response this program writes does not read back");
    } else {
        check(bytes.size() < 8, "a response of 8 bytes or more refused");
    }

    if (const auto event = PTPContainer::readEvent(bytes)) {
        check(header && header->type == 4 && header->length == bytes.size(), "an event accepted against its header");
        check(event->parameters.size() <= 3, "an event with more than three parameters");
        // An accepted event is exactly the container this program would write for it.
        check(
            PTPContainer::withParameters(PTPContainerType::event, event->code, event->transactionId, event->parameters)
                == bytes,
            "an accepted event differs from its own encoding");
    }

    // The assignment only shares the buffer; detach() makes the copy that is then moved away,
    // leaving bytes intact for the comparisons below.
    QByteArray owned = bytes;
    owned.detach();
    if (const auto payload = PTPContainer::takeDataPayload(std::move(owned), limit)) {
        check(
            header && header->type == 2 && header->length == bytes.size(), "a data phase accepted against its header");
        check(payload->size() <= limit, "a data phase beyond its limit");
        check(*payload == bytes.sliced(PTPContainerHeader::kSize), "a data payload that is not the container's");
        // header is dereferenced without a test because the first check in this block already
        // requires it.
        check(PTPContainer::data(header->code, header->transactionId, *payload) == bytes,
            "a data container does not write back as it came");
    }

    const std::vector<NikonEvent> events = NikonEvent::parseAll(bytes);
    if (bytes.size() >= 2) {
        const qsizetype announced = qFromLittleEndian<std::uint16_t>(bytes.constData());
        // The smaller of the announced count and the whole 6-byte records wins: a count of 5 in a
        // 15-byte block gives (15 - 2) / 6 = 2 events.
        check(qsizetype(events.size()) == std::min(announced, (bytes.size() - 2) / 6),
            "Nikon events other than the whole records announced");
        for (std::size_t i = 0; i < events.size(); ++i) {
            // Records follow the 2-byte count, each a 2-byte code and a 4-byte parameter, so event
            // 1 has its code at 8 and its parameter at 10.
            const qsizetype at = 2 + 6 * qsizetype(i);
            check(events[i].code == qFromLittleEndian<std::uint16_t>(bytes.constData() + at)
                    && events[i].param == wordAt(bytes, at + 2),
                "a Nikon event record misread");
            (void)events[i].objectHandle();
        }
    } else {
        check(events.empty(), "Nikon events from a block without its count");
    }
    return 0;
}
