#pragma once

#include <QLatin1StringView>

/// The keys of a photo's property-list sidecar ("<photo>.jpg.plist"): the one
/// place their texts are written. Sidecars written before, the upload (which
/// sends every text entry under its key) and the hand-off rely on them: never
/// change a text.
namespace SidecarKeys {

inline constexpr QLatin1StringView code{"code"};
inline constexpr QLatin1StringView account{"account"};
inline constexpr QLatin1StringView locationId{"locationid"};
inline constexpr QLatin1StringView email{"email"};
/// The upload key; masked wherever a sidecar's values are shown.
inline constexpr QLatin1StringView keypw{"keypw"};
/// A dictionary of the composite's texts.
inline constexpr QLatin1StringView compositeMetaData{"compositeMetaData"};
/// Inside `compositeMetaData`: the colour pass's texts.
inline constexpr QLatin1StringView colorSettings{"colorSettings"};
/// A dictionary: the capture tag of the session that took the photo.
inline constexpr QLatin1StringView capture{"capture"};
/// An array of the destinations that have the photo (never a text, so never upload metadata).
inline constexpr QLatin1StringView publishedTo{"publishedTo"};

} // namespace SidecarKeys
