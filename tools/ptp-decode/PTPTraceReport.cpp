/*
 * Turns raw PTP bytes into readable name=value lines, choosing the layout by a kind name. parseHex
 * makes bytes out of hexadecimal text, and describe takes bytes plus a kind, strips a container
 * header where one is present, and hands the rest to the reader for that kind. The readers leave
 * the decoding to the ptp parsers and only lay out the result. Failures travel back as text, in
 * Report's error or in the unexpected side of parseHex. Nothing is kept between calls, so the
 * functions depend on no call order.
 */
#include "PTPTraceReport.h"

#include "ptp/CanonEvent.h"
#include "ptp/CanonImageQuality.h"
#include "ptp/CanonProperty.h"
#include "ptp/CanonPropertyFormatter.h"
#include "ptp/DevicePropDesc.h"
#include "ptp/PTPContainer.h"
#include "ptp/PTPDeviceInfo.h"
#include "ptp/PTPFormat.h"
#include "ptp/PTPObjectInfo.h"
#include "ptp/PTPResponse.h"
#include "ptp/PTPStorageInfo.h"

namespace PTPTraceReport {
namespace {

// Gives a report with no lines, only the reason. describeEvents does not use it, because it can
// have both lines and an error to return.
Report failed(QString reason)
{
    return Report{{}, std::move(reason)};
}

// Only exactly 1 takes the singular: 0 gives "0 bytes", 1 gives "1 byte".
QString byteCount(qsizetype n)
{
    return QString::number(n) + (n == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
}

// Unpadded, for values whose width varies: 255 gives "0xFF". The prefix is added after toUpper so
// that its x stays lower case.
QString hex(std::uint32_t value)
{
    return QStringLiteral("0x") + QString::number(value, 16).toUpper();
}

QString hex4(std::uint32_t value)
{
    return QStringLiteral("0x") + ptpHex4(value);
}

// ASCII text up to the first zero byte.
QString asciiText(const QByteArray& bytes)
{
    const qsizetype end = bytes.indexOf('\0');
    // Without a zero byte the whole array is the text. With one, the padding behind it is dropped:
    // "EOS" followed by two zero bytes has end = 3 and gives "EOS".
    return QString::fromLatin1(end < 0 ? bytes : bytes.first(end));
}

// Needs an event whose propertyCode() is present, since the code is dereferenced unchecked;
// describeEvents tests that first. How the value prints depends on the layout CanonProperty gives
// for the code, with the byte count as the fallback when the value cannot be shown.
QString propertyLine(const CanonEvent& event)
{
    const std::uint16_t code = *event.propertyCode();
    QString line = QStringLiteral(" prop=") + hex4(code);
    // Missing value data is treated as empty, so the line still prints, with an empty text or
    // "bytes=0".
    const QByteArray valueData = event.propertyValueData().value_or(QByteArray());
    switch (CanonProperty::valueLayout(code)) {
    case CanonProperty::ValueLayout::text: return line + QStringLiteral(" text=") + asciiText(valueData);
    case CanonProperty::ValueLayout::imageQuality:
        if (const auto quality = CanonImageQuality::decode(valueData))
            return line + QStringLiteral(" label=") + quality->label();
        // Reached when the quality data does not decode; the size at least shows that something
        // was there.
        return line + QStringLiteral(" bytes=") + QString::number(valueData.size());
    case CanonProperty::ValueLayout::word: break;
    }
    // Some properties (0xD150 and up) hold whole structures: show their size, not their first word.
    const auto value = event.propertyValue();
    // Both tests matter: propertyValue() may give a number even when more data follows it. A
    // 20-byte structure therefore prints "bytes=20", and only a value of exactly four bytes goes
    // on to be printed as a number.
    if (!value || valueData.size() != 4)
        return line + QStringLiteral(" bytes=") + QString::number(valueData.size());
    line += QStringLiteral(" value=") + hex(*value);
    const QString label = CanonPropertyFormatter::label(code, PTPValue::uint32(*value));
    // The label is added only when the formatter knows more than the plain number; a label equal
    // to the generic description would just repeat the value.
    if (label != PTPValue::uint32(*value).description())
        line += QStringLiteral(" label=") + label;
    return line;
}

// Prints how many values the camera allows, not the values themselves. As in propertyLine, the
// caller must have checked that propertyCode() is present.
QString allowedValuesLine(const CanonEvent& event)
{
    const std::uint16_t code = *event.propertyCode();
    const QString line = QStringLiteral(" prop=") + hex4(code);
    // Image quality lists have their own encoding, so they are counted by CanonImageQuality and
    // not by the general list reader below.
    if (CanonProperty::valueLayout(code) == CanonProperty::ValueLayout::imageQuality) {
        const auto values = CanonImageQuality::decodeAvailableList(event.availableValuesData().value_or(QByteArray()));
        return line + QStringLiteral(" values=") + QString::number(values.size());
    }
    const auto values = event.availablePropertyValues();
    // A question mark means the list could not be obtained, which is different from "values=0", a
    // list that is there but empty.
    return line + QStringLiteral(" values=") + (values ? QString::number(values->size()) : QStringLiteral("?"));
}

// Needs an event with an object handle. The other fields are optional and are left out when
// absent, so a reader of the output must go by the names and not by position.
QString objectLine(const CanonEvent& event)
{
    QString line = QStringLiteral(" handle=") + ptpHandleText(*event.objectHandle());
    if (const auto storage = event.objectStorageId())
        line += QStringLiteral(" storage=") + ptpHandleText(*storage);
    if (const auto format = event.objectFormat())
        line += QStringLiteral(" format=") + hex4(*format);
    if (const auto size = event.objectFileSize())
        line += QStringLiteral(" size=") + QString::number(*size);
    if (const auto parent = event.objectParent())
        line += QStringLiteral(" parent=") + ptpHandleText(*parent);
    if (const auto name = event.objectFileName())
        line += QStringLiteral(" name=") + *name;
    return line;
}

// Prints one line per record and then a count. Trailing bytes that form no record set the error
// but keep the lines already made, so a truncated trace still shows its readable part.
Report describeEvents(const QByteArray& data)
{
    QStringList lines;
    qsizetype consumed = 0;
    const auto events = CanonEvent::parseAll(data);
    for (const auto& event : events) {
        // Each record is an 8-byte header plus its payload, and this sum is what finds the
        // leftover below. Two records with payloads of 12 and 4 bytes consume 20 + 12 = 32; if the
        // data holds 35, the error reports 3 bytes.
        consumed += 8 + event.payload().size();
        QString line = QStringLiteral("event ") + hex4(event.code());
        // The order of the tests decides the output: an object handle wins whatever the event
        // code. The propertyCode() checks guard the dereferences in the two property readers, and
        // a property event without a code falls through to its payload size. An event with an
        // empty payload prints its code alone.
        if (event.objectHandle())
            line += objectLine(event);
        else if (event.code() == CanonEOSEvent::propValueChanged && event.propertyCode())
            line += propertyLine(event);
        else if (event.code() == CanonEOSEvent::availListChanged && event.propertyCode())
            line += allowedValuesLine(event);
        else if (!event.payload().isEmpty())
            line += QStringLiteral(" bytes=") + QString::number(event.payload().size());
        lines.append(line);
    }
    lines.append(QStringLiteral("records=") + QString::number(events.size()));
    Report report{lines, {}};
    const qsizetype left = data.size() - consumed;
    if (left > 0)
        report.error = QStringLiteral("event data ends with %1 that form no whole record").arg(byteCount(left));
    return report;
}

// Keeps the order of the dataset. An empty list gives an empty string, so the caller's line ends
// at the equals sign.
QString codeList(const std::vector<std::uint16_t>& codes)
{
    QStringList out;
    for (const auto code : codes)
        out.append(hex4(code));
    return out.join(QLatin1Char(','));
}

Report describeDeviceInfo(const QByteArray& data)
{
    const auto info = PTPDeviceInfo::parse(data);
    if (!info)
        return failed(QStringLiteral("deviceinfo: the dataset ends before its last field"));
    // The operation, event and property lists print a count before their codes, while the two
    // format lists print codes only.
    return Report{QStringList{
                      QStringLiteral("standardVersion=") + QString::number(info->standardVersion),
                      QStringLiteral("vendorExtensionId=") + QString::number(info->vendorExtensionId),
                      QStringLiteral("vendorExtensionVersion=") + QString::number(info->vendorExtensionVersion),
                      QStringLiteral("vendorExtensionDescription=") + info->vendorExtensionDescription,
                      QStringLiteral("functionalMode=") + hex4(info->functionalMode),
                      QStringLiteral("manufacturer=") + info->manufacturer,
                      QStringLiteral("model=") + info->model,
                      QStringLiteral("version=") + info->deviceVersion,
                      QStringLiteral("serial=") + info->serialNumber,
                      QStringLiteral("operations=") + QString::number(info->operationsSupported.size()),
                      QStringLiteral("operationCodes=") + codeList(info->operationsSupported),
                      QStringLiteral("events=") + QString::number(info->eventsSupported.size()),
                      QStringLiteral("eventCodes=") + codeList(info->eventsSupported),
                      QStringLiteral("properties=") + QString::number(info->devicePropertiesSupported.size()),
                      QStringLiteral("propertyCodes=") + codeList(info->devicePropertiesSupported),
                      QStringLiteral("captureFormats=") + codeList(info->captureFormats),
                      QStringLiteral("imageFormats=") + codeList(info->imageFormats),
                  },
        {}};
}

QString valueList(const std::vector<PTPValue>& values)
{
    QStringList out;
    for (const auto& value : values)
        out.append(value.description());
    return out.join(QLatin1Char(','));
}

Report describePropDesc(const QByteArray& data)
{
    const auto desc = DevicePropDesc::parse(data);
    if (!desc)
        return failed(QStringLiteral("propdesc: the dataset ends before its last field or has an unknown data type"));
    QStringList lines{
        QStringLiteral("code=") + hex4(desc->propertyCode),
        QStringLiteral("dataType=") + hex4(toRaw(desc->dataType)),
        QStringLiteral("writable=") + (desc->isWritable ? QStringLiteral("true") : QStringLiteral("false")),
        QStringLiteral("factoryDefault=") + desc->factoryDefault.description(),
        QStringLiteral("current=") + desc->currentValue.description(),
    };
    // The form is a variant, and get_if gives null for an alternative it does not hold, so exactly
    // one of the three branches adds a form line. Whatever is neither a range nor an enumeration
    // is reported as none.
    if (const auto* range = std::get_if<DevicePropDesc::Range>(&desc->form)) {
        lines << QStringLiteral("form=range") << QStringLiteral("min=") + range->min.description()
              << QStringLiteral("max=") + range->max.description()
              << QStringLiteral("step=") + range->step.description();
    } else if (const auto* enumeration = std::get_if<DevicePropDesc::Enumeration>(&desc->form)) {
        lines << QStringLiteral("form=enumeration") << QStringLiteral("values=") + valueList(enumeration->values);
    } else {
        lines << QStringLiteral("form=none");
    }
    return Report{lines, {}};
}

Report describeObjectInfo(const QByteArray& data)
{
    const auto info = PTPObjectInfo::parse(data);
    if (!info)
        return failed(QStringLiteral("objectinfo: the dataset ends before its last field"));
    // Codes print in hexadecimal, sizes and dimensions in decimal, and object and storage ids as
    // handle text, the same way objectLine shows them.
    return Report{QStringList{
                      QStringLiteral("storageId=") + ptpHandleText(info->storageId),
                      QStringLiteral("objectFormat=") + hex4(info->objectFormat),
                      QStringLiteral("protectionStatus=") + hex4(info->protectionStatus),
                      QStringLiteral("compressedSize=") + QString::number(info->compressedSize),
                      QStringLiteral("thumbFormat=") + hex4(info->thumbFormat),
                      QStringLiteral("thumbCompressedSize=") + QString::number(info->thumbCompressedSize),
                      QStringLiteral("thumbPixWidth=") + QString::number(info->thumbPixWidth),
                      QStringLiteral("thumbPixHeight=") + QString::number(info->thumbPixHeight),
                      QStringLiteral("imagePixWidth=") + QString::number(info->imagePixWidth),
                      QStringLiteral("imagePixHeight=") + QString::number(info->imagePixHeight),
                      QStringLiteral("imageBitDepth=") + QString::number(info->imageBitDepth),
                      QStringLiteral("parentObject=") + ptpHandleText(info->parentObject),
                      QStringLiteral("associationType=") + hex4(info->associationType),
                      QStringLiteral("associationDesc=") + ptpHandleText(info->associationDesc),
                      QStringLiteral("sequenceNumber=") + QString::number(info->sequenceNumber),
                      QStringLiteral("filename=") + info->filename,
                      QStringLiteral("captureDate=") + info->captureDate,
                      QStringLiteral("modificationDate=") + info->modificationDate,
                      QStringLiteral("keywords=") + info->keywords,
                  },
        {}};
}

Report describeStorageInfo(const QByteArray& data)
{
    const auto info = PTPStorageInfo::parse(data);
    if (!info)
        return failed(QStringLiteral("storageinfo: the dataset ends before its last field"));
    // The type and capability codes print as plain decimal numbers, without names.
    return Report{QStringList{
                      QStringLiteral("storageType=") + QString::number(info->storageType),
                      QStringLiteral("filesystemType=") + QString::number(info->filesystemType),
                      QStringLiteral("accessCapability=") + QString::number(info->accessCapability),
                      QStringLiteral("maxCapacity=") + QString::number(info->maxCapacity),
                      QStringLiteral("freeSpaceInBytes=") + QString::number(info->freeSpaceInBytes),
                      QStringLiteral("freeSpaceInImages=") + QString::number(info->freeSpaceInImages),
                      QStringLiteral("storageDescription=") + info->storageDescription,
                      QStringLiteral("volumeLabel=") + info->volumeLabel,
                  },
        {}};
}

// Takes the whole container, header included, because the response code and transaction id are
// part of what readResponse reads. This is why describe must not strip the header first.
Report describeResponse(const QByteArray& container)
{
    const auto body = PTPContainer::readResponse(container);
    if (!body)
        return failed(QStringLiteral("response: %1 hold no response code").arg(byteCount(container.size())));
    QStringList lines{
        QStringLiteral("code=") + hex4(body->code),
        QStringLiteral("name=") + PTPResponse::description(body->code),
        QStringLiteral("transaction=") + QString::number(body->transactionId),
        QStringLiteral("parameters=") + QString::number(body->parameters.size()),
    };
    for (size_t i = 0; i < body->parameters.size(); ++i)
        lines.append(QStringLiteral("parameter%1=").arg(i + 1) + ptpHandleText(body->parameters[i]));
    return Report{lines, {}};
}

// A whole container given in place of a bare data phase.
QByteArray datasetOf(const QByteArray& bytes)
{
    const auto header = PTPContainer::readHeader(bytes);
    // The header counts as one only when its length field equals the size of the input. A 40-byte
    // input whose length field says 40 loses its header; if the field says 44, the bytes are taken
    // as a bare dataset and pass through unchanged.
    if (header && header->length == bytes.size())
        return bytes.sliced(PTPContainerHeader::kSize);
    return bytes;
}

} // namespace

// These are the names describe compares against, so a new kind has to be added in both places.
QStringList kinds()
{
    return {QStringLiteral("event"), QStringLiteral("deviceinfo"), QStringLiteral("propdesc"),
        QStringLiteral("objectinfo"), QStringLiteral("storageinfo"), QStringLiteral("response")};
}

// Accepts digits in either case with white space anywhere, even inside a pair: "0D 0 1" gives the
// two bytes 0D and 01. Prefixes are refused, as "0x12" stops at the x. Empty or blank text is no
// error and gives an empty array.
std::expected<QByteArray, QString> parseHex(const QByteArray& text)
{
    QByteArray digits;
    digits.reserve(text.size());
    for (const char c : text) {
        // The cast keeps bytes above 0x7F from turning negative where char is signed;
        // std::isxdigit below has undefined behaviour for such values.
        if (QChar::isSpace(static_cast<unsigned char>(c)))
            continue;
        // Checked here because QByteArray::fromHex skips characters that are not digits, and a
        // typing error would silently shift the bytes after it.
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::unexpected(
                QStringLiteral("input holds '%1', which is not a hexadecimal digit").arg(QLatin1Char(c)));
        digits.append(c);
    }
    // fromHex would accept an odd count as if a zero stood in front, pairing every digit
    // differently, so "123" is refused instead of read as 01 23.
    if (digits.size() % 2 != 0)
        return std::unexpected(QStringLiteral("input holds an odd number of hexadecimal digits"));
    return QByteArray::fromHex(digits);
}

// Kind names must match exactly, including case. An unknown one gives an error and no lines.
Report describe(const QString& kind, const QByteArray& bytes)
{
    // Handled before datasetOf, since describeResponse needs the header that datasetOf would
    // remove.
    if (kind == QLatin1String("response"))
        return describeResponse(bytes);
    const QByteArray data = datasetOf(bytes);
    if (kind == QLatin1String("event"))
        return describeEvents(data);
    if (kind == QLatin1String("deviceinfo"))
        return describeDeviceInfo(data);
    if (kind == QLatin1String("propdesc"))
        return describePropDesc(data);
    if (kind == QLatin1String("objectinfo"))
        return describeObjectInfo(data);
    if (kind == QLatin1String("storageinfo"))
        return describeStorageInfo(data);
    return failed(QStringLiteral("unknown kind '%1'").arg(kind));
}

} // namespace PTPTraceReport
