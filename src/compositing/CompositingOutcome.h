#pragma once

#include "compositing/CompositeMetadata.h"

#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

/// What the compositing screen hands back to the capture workflow: the
/// composite with its metadata; or, after a failed pipeline, the operator's
/// "Save Original"; or nothing ("Don't Save", the sheet closed another way),
/// and then the photo is not stored. The original photo's file is always
/// named, so the workflow can let go of its copies.
struct CompositingOutcome {
    QString originalPhotoPath;
    std::optional<CompositeMetadata> composite;
    /// The operator asked for the photo itself to be stored, as there is no composite.
    bool keepOriginal = false;
    /// Why there is no composite; empty when there is one or none was made.
    QString failure;

    static CompositingOutcome composited(QString originalPhotoPath, CompositeMetadata metadata)
    {
        return {std::move(originalPhotoPath), std::move(metadata), false, {}};
    }
    /// "Save Original" after the composite failed for `failure`.
    static CompositingOutcome original(QString originalPhotoPath, QString failure = {})
    {
        return {std::move(originalPhotoPath), std::nullopt, true, std::move(failure)};
    }
    /// Closed without delivering anything.
    static CompositingOutcome declined(QString originalPhotoPath, QString failure = {})
    {
        return {std::move(originalPhotoPath), std::nullopt, false, std::move(failure)};
    }

    /// The sidecar's `SidecarKeys::compositeMetaData`: the composite's fields, or none.
    std::optional<QVariantMap> plistFields() const
    {
        return composite ? std::optional(composite->plistFields()) : std::nullopt;
    }
};

Q_DECLARE_METATYPE(CompositingOutcome)
