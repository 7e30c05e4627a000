#pragma once

#include "foundation/RawTextEnum.h"

/// How customers are identified in a session: by base code or by e-mail address.
enum class EntryType { basecode, email };

template <>
struct RawTextCases<EntryType> {
    static constexpr std::array<RawTextCase<EntryType>, 2> cases{{
        {EntryType::basecode, "basecode", "Base Code"},
        {EntryType::email, "email", "Email"},
    }};
};
