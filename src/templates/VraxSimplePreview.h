#pragma once

#include "templates/VraxLayerRecords.h"
#include "templates/VraxStampContext.h"

#include <QDateTime>
#include <QString>

/// The texts the simple layer editor previews its layers with.
namespace VraxSimplePreview {

/// The sample values stamps are shown with: "Sample_001.jpg", "SamplePackage",
/// "SampleTemplate", "GROUP1" and `now`.
VraxStampContext sampleContext(const QDateTime& now);

/// What a stamp shows: its value for the sample context, else its prefix and
/// "[key]" or "[key:format]" with the key as stored.
QString stampText(const VraxStampLayer& layer, const QDateTime& now);

/// A text box's string, or "(empty text)".
QString textboxText(const VraxTextboxLayer& layer);

/// A quarter of the template's font size, at least 8 points, whatever the scale.
double pointSize(double fontSize);

/// "node", a line feed and the last component of the node's path.
QString nodeLabel(const QString& filepath);

} // namespace VraxSimplePreview
