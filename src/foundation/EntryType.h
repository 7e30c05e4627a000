#pragma once

#include "foundation/RawTextEnum.h"

/// How customers are identified in a session: by base code or by e-mail address.
enum class EntryType { basecode, email };

inline constexpr std::array<RawTextCase<EntryType>, 2> kEntryTypeCases{{
    {EntryType::basecode, "basecode", "Base Code"},
    {EntryType::email, "email", "Email"},
}};

inline constexpr auto kAllEntryTypes = rawTextValues(kEntryTypeCases);

inline QString toRaw(EntryType value)
{
    return QString::fromLatin1(rawTextCase(kEntryTypeCases, value).raw);
}

inline QString displayName(EntryType value)
{
    return QString::fromLatin1(rawTextCase(kEntryTypeCases, value).displayName);
}

inline std::optional<EntryType> entryTypeFromRaw(QStringView raw)
{
    return rawTextLookup(kEntryTypeCases, raw);
}
