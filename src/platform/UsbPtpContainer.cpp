/*
 * Converts between PTP container bytes and their fields, in little-endian order on any host.
 * header() and withParameters() build containers; readHeader() and parameters() take them apart
 * without reading past the bytes given.
 */
#include "platform/UsbPtpContainer.h"

#include <QtEndian>

#include <algorithm>

namespace UsbPtpContainer {

std::optional<Header> readHeader(QByteArrayView bytes)
{
    if (bytes.size() < kHeaderSize)
        return std::nullopt;
    const auto* p = reinterpret_cast<const uchar*>(bytes.data());
    return Header{qFromLittleEndian<quint32>(p), qFromLittleEndian<quint16>(p + 4), qFromLittleEndian<quint16>(p + 6),
        qFromLittleEndian<quint32>(p + 8)};
}

QByteArray header(std::uint32_t length, std::uint16_t type, std::uint16_t code, std::uint32_t transactionId)
{
    // May start uninitialized because the four writes below fill all 12 bytes (4 + 2 + 2 + 4).
    QByteArray bytes(kHeaderSize, Qt::Uninitialized);
    auto* p = reinterpret_cast<uchar*>(bytes.data());
    qToLittleEndian<quint32>(length, p);
    qToLittleEndian<quint16>(type, p + 4);
    qToLittleEndian<quint16>(code, p + 6);
    qToLittleEndian<quint32>(transactionId, p + 8);
    return bytes;
}

QByteArray withParameters(
    std::uint16_t type, std::uint16_t code, std::uint32_t transactionId, std::span<const std::uint32_t> parameters)
{
    // The length counts the header: two parameters give 12 + 8 = 20.
    const auto length = static_cast<std::uint32_t>(kHeaderSize + 4 * parameters.size());
    QByteArray bytes = header(length, type, code, transactionId);
    bytes.resize(length);
    auto* p = reinterpret_cast<uchar*>(bytes.data()) + kHeaderSize;
    for (const std::uint32_t value : parameters) {
        qToLittleEndian<quint32>(value, p);
        p += 4;
    }
    return bytes;
}

std::vector<std::uint32_t> parameters(QByteArrayView container)
{
    const auto head = readHeader(container);
    if (!head)
        return {};
    // The smaller bound wins: a length field of 20 with 18 bytes present gives one parameter, and
    // the two odd bytes are ignored. A length field below 16 gives none.
    const qsizetype end = std::min<qsizetype>(container.size(), head->length);
    std::vector<std::uint32_t> values;
    for (qsizetype at = kHeaderSize; at + 4 <= end; at += 4)
        values.push_back(qFromLittleEndian<quint32>(container.data() + at));
    return values;
}

} // namespace UsbPtpContainer
