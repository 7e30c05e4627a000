#pragma once

#include "compositing/SegmentationModel.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <vector>

namespace segmentationtest {

/// The converted model in the build tree.
inline QString modelPath()
{
    return QStringLiteral(QUORVEX_SEGMENTATION_MODEL);
}

/// tests/fixtures/segmentation/<name>.png, 256 x 256.
QImage fixture(const QString& name);

/// The shared model; fails the calling test when it does not load.
const SegmentationModel& model();

/// A Grayscale8 mask as probabilities 0..1, row by row.
std::vector<float> fromMask(const QImage& mask);

/// A golden mask, tests/fixtures/segmentation/<name>.u16 (kSize x kSize
/// little-endian uint16, probability x 65535): the original TFLite graph
/// evaluated operator by operator with numpy (cmake/tflite_to_onnx.py
/// reference), apart from the conversion and the runtime under test.
std::vector<float> golden(const QString& name);

/// Fails the calling test unless `ours` agrees with the golden mask `name`:
/// mean |difference| at most 1e-3 and IoU at 0.5 at least 0.99.
void expectMatchesGolden(const std::vector<float>& ours, const QString& name);

/// Intersection over union of the two masks, each thresholded at 0.5.
double iou(const std::vector<float>& a, const std::vector<float>& b);

/// Mean probability inside `box` of a kSize x kSize mask.
double meanIn(const std::vector<float>& mask, QRect box);

} // namespace segmentationtest
