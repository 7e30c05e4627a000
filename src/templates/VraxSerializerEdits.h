#pragma once

#include "templates/VraxTemplateSerializer.h"

#include <QString>
#include <QStringView>

/// The serializer's edits of existing layers, on text: the files are read and
/// written around it by saveLayerEdits.
namespace VraxTemplateSerializer {

struct LayerEdits {
    const FrameEdits& frames;
    const FilepathEdits& filepaths;
    const ZindexEdits& zindexes;
    const TextboxEditMap& textboxes;
    const StampEditMap& stamps;

    bool isEmpty() const
    {
        return frames.empty() && filepaths.empty() && zindexes.empty() && textboxes.empty() && stamps.empty();
    }
};

/// The template text with the edits written in, once every check has passed
/// and every edit reads back; `path` names the source in errors.
Result<QString> applyLayerEdits(const QString& text, const QString& path, const LayerEdits& edits);

/// One record written into the text of one layer block; on failure the name
/// of the field that could not be placed.
std::expected<QString, QString> applyTextboxEdits(const TextboxEdits& edits, QStringView block);
std::expected<QString, QString> applyStampEdits(const StampEdits& edits, QStringView block);

/// What a text must not hold to be written into XML: the reason, or none.
std::optional<QString> unwritableText(QStringView text);

} // namespace VraxTemplateSerializer
