/*
 * Builds and takes apart the byte containers of PTP over USB. Outgoing ones start with a header
 * made by one helper, followed by parameters or a payload. On the way in, events and data are held
 * to their type and length field and refused with a text that says why, while responses are read
 * leniently. Nothing here keeps state between calls, so transaction IDs are the caller's to choose
 * and compare.
 */
#include "ptp/PTPContainer.h"

#include "ptp/PTPDecoder.h"
#include "ptp/PTPEncoder.h"

namespace PTPContainer {
namespace {

constexpr qsizetype kMaxCommandParameters = 5;
// Unlike the command limit, which cuts off the surplus, this one makes `readEvent` refuse the
// whole container.
constexpr qsizetype kMaxEventParameters = 3;

// The write order is the wire layout: length at offset 0, type at 4, code at 6, transaction ID at
// 8. `readHeader` and the patch in `withParameters` depend on it.
PTPEncoder header(PTPContainerType type, std::uint16_t code, std::uint32_t transactionId, std::uint32_t length)
{
    PTPEncoder encoder;
    encoder.writeUInt32(length);
    encoder.writeUInt16(static_cast<std::uint16_t>(type));
    encoder.writeUInt16(code);
    encoder.writeUInt32(transactionId);
    return encoder;
}

} // namespace

QByteArray command(std::uint16_t opcode, std::uint32_t transactionId, std::span<const std::uint32_t> parameters)
{
    return withParameters(PTPContainerType::command, opcode, transactionId,
        parameters.first(std::min<size_t>(parameters.size(), kMaxCommandParameters)));
}

QByteArray dataHeader(std::uint16_t opcode, std::uint32_t transactionId, qsizetype payloadSize)
{
    // The length counts the header too: a payload of 100 bytes gives 112. The sum has to fit in 32
    // bits.
    return header(PTPContainerType::data, opcode, transactionId,
        static_cast<std::uint32_t>(PTPContainerHeader::kSize + payloadSize))
        .data;
}

QByteArray data(std::uint16_t opcode, std::uint32_t transactionId, QByteArrayView payload)
{
    QByteArray bytes = dataHeader(opcode, transactionId, payload.size());
    bytes.append(payload);
    return bytes;
}

QByteArray withParameters(
    PTPContainerType type, std::uint16_t code, std::uint32_t transactionId, std::span<const std::uint32_t> parameters)
{
    PTPEncoder encoder = header(type, code, transactionId, 0);
    for (const std::uint32_t parameter : parameters)
        encoder.writeUInt32(parameter);
    // The length was written as 0 to hold its place and is filled in once the parameters are
    // there: two of them make 12 + 8 = 20.
    encoder.patchUInt32(0, static_cast<std::uint32_t>(encoder.data.size()));
    return encoder.data;
}

std::optional<PTPContainerHeader> readHeader(QByteArrayView bytes)
{
    if (bytes.size() < PTPContainerHeader::kSize)
        return std::nullopt;
    PTPDecoder decoder(bytes.first(PTPContainerHeader::kSize).toByteArray());
    // The size check above guarantees all 12 bytes, so each read has a value. Braces evaluate
    // their initialisers left to right, which keeps the reads in wire order.
    return PTPContainerHeader{
        *decoder.readUInt32(), *decoder.readUInt16(), *decoder.readUInt16(), *decoder.readUInt32()};
}

std::optional<PTPContainerBody> readResponse(QByteArrayView bytes)
{
    PTPDecoder decoder(bytes.toByteArray());
    decoder.skip(6); // length and type: not relied on
    const auto code = decoder.readUInt16();
    if (!code)
        return std::nullopt;
    PTPContainerBody body;
    body.code = *code;
    // A 10-byte response has 2 bytes left here: the ID becomes 0, the cursor stays put and the
    // loop below finds no whole word.
    body.transactionId = decoder.readUInt32().value_or(0);
    while (decoder.remaining() >= 4)
        body.parameters.push_back(*decoder.readUInt32());
    return body;
}

std::expected<PTPContainerBody, QString> readEvent(QByteArrayView bytes)
{
    const auto head = readHeader(bytes);
    if (!head)
        return std::unexpected(
            QStringLiteral("event container of %1 bytes is shorter than its header").arg(bytes.size()));
    if (head->type != static_cast<std::uint16_t>(PTPContainerType::event))
        return std::unexpected(QStringLiteral("container type %1 is not an event").arg(head->type));
    if (head->length != bytes.size())
        return std::unexpected(QStringLiteral("event length field %1 does not match the %2 bytes received")
                                   .arg(head->length)
                                   .arg(bytes.size()));
    // A 20-byte event has 8 bytes after its header, hence 2 parameters. One of 22 bytes leaves a
    // remainder of 2 and is refused, as is one of 28 bytes with its 4 words.
    const qsizetype words = (bytes.size() - PTPContainerHeader::kSize) / 4;
    if ((bytes.size() - PTPContainerHeader::kSize) % 4 != 0 || words > kMaxEventParameters)
        return std::unexpected(
            QStringLiteral("event container of %1 bytes has no whole parameter list").arg(bytes.size()));
    PTPDecoder decoder(bytes.sliced(PTPContainerHeader::kSize).toByteArray());
    PTPContainerBody body{head->code, head->transactionId, {}};
    for (qsizetype i = 0; i < words; ++i)
        body.parameters.push_back(*decoder.readUInt32());
    return body;
}

std::expected<QByteArray, QString> takeDataPayload(QByteArray container, qsizetype maxPayloadBytes)
{
    const auto head = readHeader(container);
    if (!head)
        return std::unexpected(
            QStringLiteral("data container of %1 bytes is shorter than its header").arg(container.size()));
    if (head->type != static_cast<std::uint16_t>(PTPContainerType::data))
        return std::unexpected(QStringLiteral("container type %1 where data was expected").arg(head->type));
    if (head->length != container.size())
        return std::unexpected(QStringLiteral("data length field %1 does not match the %2 bytes received")
                                   .arg(head->length)
                                   .arg(container.size()));
    const qsizetype payloadSize = container.size() - PTPContainerHeader::kSize;
    // The limit counts the payload alone, so an accepted container may be up to 12 bytes larger
    // than it.
    if (payloadSize > maxPayloadBytes)
        return std::unexpected(QStringLiteral("data phase of %1 bytes exceeds the limit of %2 bytes")
                                   .arg(payloadSize)
                                   .arg(maxPayloadBytes));
    // Removing from the front of an unshared QByteArray moves its start pointer: no copy.
    container.remove(0, PTPContainerHeader::kSize);
    return container;
}

} // namespace PTPContainer
