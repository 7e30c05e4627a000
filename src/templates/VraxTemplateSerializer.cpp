/*
 * Saves changes to existing layers of a template file and words the errors that the serializer's
 * operations return. A save reads the source into memory, lets applyLayerEdits rewrite the text,
 * and writes the outcome last. A step that fails returns its error at once, so the write is
 * reached only with a fully edited text.
 */
#include "templates/VraxTemplateSerializer.h"

#include "templates/VraxSerializerEdits.h"
#include "templates/VraxTemplateText.h"

namespace VraxTemplateSerializer {

QString SerializerError::message() const
{
    switch (kind) {
    case Kind::cannotReadSource:
        return QStringLiteral("Could not read source XML at ") + path
            + (underlying ? QStringLiteral(": ") + *underlying : QString());
    case Kind::layerCountMismatch:
        return QStringLiteral("XML has %1 <layer> elements but edit references index %2").arg(found).arg(index);
    case Kind::writeFailed:
        return QStringLiteral("Failed to write ") + path + QStringLiteral(": ") + underlying.value_or(QString());
    case Kind::regexInitFailed: return QStringLiteral("Internal: frame-attribute regex failed to compile");
    case Kind::invalidIndex:
        return QStringLiteral("Edit references layer index %1; layer indices count from 0").arg(index);
    // The call with two strings fills both places in one pass, so a percent sign followed by a
    // digit in the path is not taken for a place to fill.
    case Kind::layerLayoutMismatch: return QStringLiteral("Cannot edit the layers of %1 safely: %2").arg(path, detail);
    case Kind::layoutCloseNotOnOwnLine:
        return QStringLiteral("Cannot add a layer to %1: its closing </layout> tag must stand on a line of its own")
            .arg(path);
    case Kind::layerKindMismatch:
    case Kind::invalidValue: return QStringLiteral("Cannot edit layer %1: %2").arg(index).arg(detail);
    case Kind::editNotApplied:
        return QStringLiteral("Could not write %1 of layer %2 into the XML").arg(detail).arg(index);
    }
    // Reached only if kind holds a value outside the enumeration, since each enumerator returns
    // above.
    return {};
}

Result<void> saveLayerEdits(const QString& from, const QString& to, const FrameEdits& frameEdits,
    const FilepathEdits& filepathEdits, const ZindexEdits& zindexEdits, const TextboxEditMap& textboxEdits,
    const StampEditMap& stampEdits)
{
    auto source = VraxTemplateText::read(from);
    if (!source)
        return std::unexpected(source.error());
    const LayerEdits edits{frameEdits, filepathEdits, zindexEdits, textboxEdits, stampEdits};
    // With no edits, applyLayerEdits is skipped and the text goes to the destination as it was
    // read.
    if (!edits.isEmpty()) {
        auto edited = applyLayerEdits(source->text, from, edits);
        if (!edited)
            return std::unexpected(edited.error());
        source->text = std::move(*edited);
    }
    return source->write(to);
}

Result<void> saveFrameEdits(const QString& from, const QString& to, const FrameEdits& edits)
{
    return saveLayerEdits(from, to, edits);
}

} // namespace VraxTemplateSerializer
