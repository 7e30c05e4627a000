#pragma once

#include "compositing/CompositeMetadata.h"

#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

/// What the compositing screen hands back to the capture workflow. The
/// original photo's file is always named, so a composite that failed or was
/// declined never costs the photo: the workflow stores the original unchanged
/// when there is no composite, and removes the original's file only once what
/// the outcome holds is stored.
struct CompositingOutcome {
    QString originalPhotoPath;
    std::optional<CompositeMetadata> composite;
    /// Why there is no composite; empty when the operator declined it.
    QString failure;

    static CompositingOutcome composited(QString originalPhotoPath, CompositeMetadata metadata)
    {
        return {std::move(originalPhotoPath), std::move(metadata), {}};
    }
    static CompositingOutcome original(QString originalPhotoPath, QString failure = {})
    {
        return {std::move(originalPhotoPath), std::nullopt, std::move(failure)};
    }

    /// The sidecar's `SidecarKeys::compositeMetaData`: the composite's fields, or none.
    std::optional<QVariantMap> plistFields() const
    {
        return composite ? std::optional(composite->plistFields()) : std::nullopt;
    }
};

Q_DECLARE_METATYPE(CompositingOutcome)
