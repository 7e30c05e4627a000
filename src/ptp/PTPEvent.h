#pragma once

#include <cstdint>
#include <vector>

/// An event the device pushes on its interrupt pipe (event container, type 4).
struct PTPEvent {
    std::uint16_t code = 0;
    std::uint32_t transactionId = 0;
    /// Zero to three parameters, in order.
    std::vector<std::uint32_t> parameters;

    friend bool operator==(const PTPEvent&, const PTPEvent&) = default;
};
