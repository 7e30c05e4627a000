#pragma once

#include "foundation/RawTextEnum.h"

#include <QJsonValue>

/// What happens to a photo and its sidecar after a successful upload.
/// (`deleteFiles` is the case stored as "delete", a C++ keyword.)
enum class PostUploadAction { deleteFiles, move };

template <>
struct RawTextCases<PostUploadAction> {
    static constexpr std::array<RawTextCase<PostUploadAction>, 2> cases{{
        {PostUploadAction::deleteFiles, "delete", "Delete files"},
        {PostUploadAction::move, "move", "Move to Done folder"},
    }};
};

/// Coded on its own as a single JSON string of the raw text.
inline QJsonValue toJson(PostUploadAction value)
{
    return toRaw(value);
}

/// No value unless `json` is a string holding one of the raw texts.
inline std::optional<PostUploadAction> postUploadActionFromJson(const QJsonValue& json)
{
    if (!json.isString())
        return std::nullopt;
    return fromRaw<PostUploadAction>(json.toString());
}
