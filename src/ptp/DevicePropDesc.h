#pragma once

#include "ptp/PTPDataType.h"
#include "ptp/PTPValue.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

/// The standard PTP DevicePropDesc dataset (the answer to GetDevicePropDesc).
struct DevicePropDesc {
    struct Range {
        PTPValue min;
        PTPValue max;
        PTPValue step;
        friend bool operator==(const Range&, const Range&) = default;
    };
    struct Enumeration {
        std::vector<PTPValue> values;
        friend bool operator==(const Enumeration&, const Enumeration&) = default;
    };
    struct None {
        friend bool operator==(const None&, const None&) = default;
    };
    using Form = std::variant<None, Range, Enumeration>;

    std::uint16_t propertyCode = 0;
    PTPDataType dataType = PTPDataType::undefined;
    bool isWritable = false;
    PTPValue factoryDefault = PTPValue::uint8(0);
    PTPValue currentValue = PTPValue::uint8(0);
    Form form;

    /// The values of an enumeration form; no value for the other forms.
    std::optional<std::vector<PTPValue>> allowedValues() const;

    /// Reads the dataset from the start of `bytes`. Any field that cannot be
    /// read gives no value (there is no partial result); bytes after the form
    /// are ignored, as some bodies send more than the form announces.
    static std::optional<DevicePropDesc> parse(const QByteArray& bytes);
};
