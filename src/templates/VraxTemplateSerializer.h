#pragma once

#include "templates/VraxColor.h"
#include "templates/VraxDecorations.h"

#include <QRectF>
#include <QString>

#include <cstdint>
#include <expected>
#include <map>
#include <optional>

/// Writes edits into a template file's XML text in place: everything it does
/// not touch passes through character for character. Each operation reads the
/// whole source as UTF-8, checks that the layer elements it counts in the text
/// are the template reader's layers in the same order, makes its change,
/// checks that the result reads back as intended, and replaces the
/// destination in one atomic write (so the destination may be the source).
/// On any error nothing is written. Layers are named by their index in the
/// template's layer list, counted from 0.
namespace VraxTemplateSerializer {

/// Changes to one text-box layer; a field without a value (the default)
/// leaves its element alone.
struct TextboxEdits {
    std::optional<QString> string = std::nullopt;
    std::optional<QString> fontName = std::nullopt;
    std::optional<double> fontSize = std::nullopt;
    std::optional<VraxColor> color = std::nullopt;
    std::optional<QString> textAlignment = std::nullopt;
    std::optional<double> rotation = std::nullopt;
    std::optional<VraxShadowAttrs> shadow = std::nullopt;
    std::optional<VraxBorderAttrs> border = std::nullopt;
    std::optional<VraxBackgroundAttrs> background = std::nullopt;

    friend bool operator==(const TextboxEdits&, const TextboxEdits&) = default;
};

/// Changes to one stamp layer; a field without a value (the default)
/// leaves its element alone.
struct StampEdits {
    std::optional<QString> key = std::nullopt;
    std::optional<QString> stringFormat = std::nullopt;
    std::optional<QString> prefixString = std::nullopt;
    std::optional<bool> hideExtension = std::nullopt;
    std::optional<bool> hideImageNumber = std::nullopt;
    std::optional<QString> fontName = std::nullopt;
    std::optional<double> fontSize = std::nullopt;
    std::optional<VraxColor> color = std::nullopt;
    std::optional<QString> textAlignment = std::nullopt;
    std::optional<double> rotation = std::nullopt;
    std::optional<VraxShadowAttrs> shadow = std::nullopt;
    std::optional<VraxBorderAttrs> border = std::nullopt;
    std::optional<VraxBackgroundAttrs> background = std::nullopt;

    friend bool operator==(const StampEdits&, const StampEdits&) = default;
};

struct SerializerError {
    enum class Kind : std::uint8_t {
        cannotReadSource, ///< path, underlying
        layerCountMismatch, ///< found, index
        writeFailed, ///< path, underlying
        regexInitFailed,
        invalidIndex, ///< index: a negative layer index
        layerLayoutMismatch, ///< path, detail: the text's layer elements are not the template's layers
        layoutCloseNotOnOwnLine, ///< path: no line holds only the closing layout tag
        layerKindMismatch, ///< index, detail: the edit does not fit the layer's kind
        invalidValue, ///< index, detail: a value the file cannot carry
        editNotApplied, ///< index, detail: the edit did not read back
    };

    Kind kind;
    QString path;
    std::optional<QString> underlying;
    std::int64_t found = 0;
    std::int64_t index = 0; ///< the requested (maximum) index
    QString detail;

    QString message() const;
};

template <class T>
using Result = std::expected<T, SerializerError>;

using FrameEdits = std::map<int, QRectF>;
using FilepathEdits = std::map<int, QString>;
using ZindexEdits = std::map<int, std::int64_t>;
using TextboxEditMap = std::map<int, TextboxEdits>;
using StampEditMap = std::map<int, StampEdits>;

/// Applies the edits in the order file paths, z-indices, frames, text boxes,
/// stamps. File paths go to graphic, image and node layers; text-box and
/// stamp records only to layers of their kind.
Result<void> saveLayerEdits(const QString& from, const QString& to, const FrameEdits& frameEdits = {},
    const FilepathEdits& filepathEdits = {}, const ZindexEdits& zindexEdits = {},
    const TextboxEditMap& textboxEdits = {}, const StampEditMap& stampEdits = {});

Result<void> saveFrameEdits(const QString& from, const QString& to, const FrameEdits& edits);

/// Removes layer `index` with the blanks and tabs before it and the line feed after it.
Result<void> deleteLayer(const QString& from, const QString& to, int index);

/// New layers go just before the line of the closing layout tag, as the last layer.
Result<void> appendGraphicLayer(const QString& from, const QString& to, const QRectF& frame, std::int64_t zindex,
    const QString& filepath, bool hasMovableFrame = true, bool hasReplaceableContent = true);
Result<void> appendImageLayer(const QString& from, const QString& to, const QRectF& frame, std::int64_t zindex,
    const QString& key, const QString& filepath = QStringLiteral("ImageFile"));
Result<void> appendTextboxLayer(const QString& from, const QString& to, const QRectF& frame, std::int64_t zindex,
    const QString& string = QStringLiteral("Text"), const QString& fontName = QStringLiteral("Helvetica"),
    double fontSize = 48, const QString& colorHex = QStringLiteral("#000000FF"),
    const QString& textAlignment = QStringLiteral("left"));
Result<void> appendStampLayer(const QString& from, const QString& to, const QRectF& frame, std::int64_t zindex,
    const QString& key = QStringLiteral("filename"), const QString& stringFormat = QString(),
    const QString& fontName = QStringLiteral("Helvetica"), double fontSize = 48,
    const QString& colorHex = QStringLiteral("#000000FF"), const QString& textAlignment = QStringLiteral("center"));

} // namespace VraxTemplateSerializer
