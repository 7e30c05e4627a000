#pragma once

#include <QImage>
#include <QString>

#include <expected>
#include <memory>
#include <vector>

/// The person segmentation network (MediaPipe selfie segmentation, converted
/// to ONNX when the program is built) run on the CPU. The photo is stretched to
/// the network's square input, its aspect not kept, as the network was trained.
class SegmentationModel {
public:
    /// Width and height of the network's input and of its mask.
    static constexpr int kSize = 256;
    static constexpr const char* kFileName = "selfie_segmentation.onnx";

    /// models/selfie_segmentation.onnx in the program's resources.
    static QString defaultPath();

    /// The network in `path`, loaded once per path and shared by every caller;
    /// a readable reason when the file is missing or holds no usable network.
    static std::expected<std::shared_ptr<const SegmentationModel>, QString> shared(const QString& path);

    /// The person probability, 0 to 1, of each mask pixel, kSize x kSize
    /// values row by row. A null photo gives none. Any thread, also at once.
    std::vector<float> probabilities(const QImage& photo) const;

    ~SegmentationModel();
    SegmentationModel(const SegmentationModel&) = delete;
    SegmentationModel& operator=(const SegmentationModel&) = delete;

private:
    struct Network;
    explicit SegmentationModel(std::unique_ptr<Network> network);

    std::unique_ptr<Network> m_network;
};
