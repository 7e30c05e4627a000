#pragma once

#include "compositing/ColorSettings.h"
#include "compositing/SubjectAdjustment.h"

#include <QImage>
#include <QString>
#include <QVariantMap>

/// What a finished composite hands back to the capture workflow: the picture
/// and the fields it leaves in the photo's sidecar under `SidecarKeys::compositeMetaData`.
struct CompositeMetadata {
    QImage image; ///< template, placed subject and colour pass
    QString templateSubfolder;
    QString templateTitle;
    SubjectAdjustment adjustment;
    ColorSettings colorSettings = ColorSettings::identity;

    /// "template_subfolder", "template_title", the three adjustment numbers as
    /// shortest round-trip texts ("1.0", "-0.125"), and `SidecarKeys::colorSettings` (the
    /// settings' plistDict) only when the colour pass is not the identity.
    QVariantMap plistFields() const;
};
