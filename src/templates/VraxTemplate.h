#pragma once

#include "templates/VraxLayer.h"

#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

/// A parsed VRAX template: the canvas size and the layers in document order
/// (not sorted by z-index). A plain value; it keeps no link to its file.
struct VraxTemplate {
    QSizeF size;
    std::vector<VraxLayer> layers;

    /// The template at `path`, or none for an empty path, a missing file or a
    /// file the reader refuses. Logs nothing.
    static std::optional<VraxTemplate> load(const QString& path);

    /// The sample template shown when no other is chosen, read once per
    /// process from the shared VRAX tree, else from the program's resources.
    static const std::optional<VraxTemplate>& sample();
    /// The search behind sample(), done anew on every call.
    static std::optional<VraxTemplate> findSample();

    /// The sub-folder of "Preview Templates" that holds the sample.
    static constexpr const char* kSampleFolderName = "Samples";
    static constexpr const char* kSampleFileName = "sampleVraxTemplate.xml";

    /// Canvas sides beyond this many units are too large: the renderer refuses them.
    static constexpr double kMaxCanvasSide = 30000.0;
};
