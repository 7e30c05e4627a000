/*
 * Flattens a finished composite's template names, placement and colours into the key/value map for
 * the photo's sidecar, leaving the image itself out.
 */
#include "compositing/CompositeMetadata.h"

#include "foundation/NumberText.h"
#include "foundation/SidecarKeys.h"

QVariantMap CompositeMetadata::plistFields() const
{
    QVariantMap fields{
        {QStringLiteral("template_subfolder"), templateSubfolder},
        {QStringLiteral("template_title"), templateTitle},
        {QStringLiteral("adjustment_scale"), NumberText::shortest(adjustment.scale)},
        {QStringLiteral("adjustment_offsetX"), NumberText::shortest(adjustment.offsetX)},
        {QStringLiteral("adjustment_offsetY"), NumberText::shortest(adjustment.offsetY)},
    };
    // Neutral colours leave the key out altogether instead of storing an empty map, so whoever
    // reads the fields must take its absence as identity.
    if (!colorSettings.isIdentity()) {
        QVariantMap colors;
        const auto dict = colorSettings.plistDict();
        for (auto it = dict.cbegin(); it != dict.cend(); ++it)
            colors.insert(it.key(), it.value());
        fields.insert(SidecarKeys::colorSettings, colors);
    }
    return fields;
}
