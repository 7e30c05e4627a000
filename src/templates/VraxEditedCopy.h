#pragma once

#include <QString>

#include <optional>
#include <variant>

/// Where the layer-editor pages write: never into the template the operator
/// picked, but into its edited copy beside it, unless the picked file is
/// itself an edited copy. Names only; touches no file.
namespace VraxEditedCopy {

/// The marker that ends the file name (without extension) of an edited copy.
inline constexpr const char* kMarker = "_edited";

/// The last path component without its last extension ("Card.large.xml" ->
/// "Card.large"); a name without an extension is its own stem.
QString stem(const QString& path);

/// `path` itself when its stem ends with "_edited" (case-sensitive),
/// otherwise <folder>/<stem>_edited.xml.
QString editedCopyURL(const QString& path);

/// True when writing `source`'s edited copy would replace a file that is not
/// the source itself: an earlier copy whose edits would be lost.
bool replacesOtherFile(const QString& source);

} // namespace VraxEditedCopy

/// The outcome of a page's last write: the file written, or why not.
struct SaveStatus {
    struct Ok {
        QString url; ///< absolute path of the written file
        friend bool operator==(const Ok&, const Ok&) = default;
    };
    struct Failed {
        QString message;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    std::variant<Ok, Failed> value;

    static SaveStatus ok(QString url) { return {Ok{std::move(url)}}; }
    static SaveStatus failed(QString message) { return {Failed{std::move(message)}}; }
    bool isOk() const { return std::holds_alternative<Ok>(value); }
    /// The written file's path for ok, the message for failed.
    const QString& text() const;

    friend bool operator==(const SaveStatus&, const SaveStatus&) = default;
};
