#pragma once

#include <QImage>
#include <QString>

#include <expected>
#include <memory>
#include <vector>

/// A person segmentation network, converted to ONNX when the program is
/// built, run on the CPU: MediaPipe's selfie segmentation (the whole photo or
/// a tile of it), or the segmentation head of MediaPipe's pose landmark model
/// (a crop around one person, with a score of whether a person is there).
class SegmentationModel {
public:
    /// Width and height of the network's input and of its mask.
    static constexpr int kSize = 256;
    static constexpr const char* kFileName = "selfie_segmentation.onnx";
    static constexpr const char* kPoseFileName = "pose_segmentation.onnx";

    /// models/selfie_segmentation.onnx in the program's resources.
    static QString defaultPath();
    /// The pose model in the folder of the selfie model at `path`.
    static QString posePathBeside(const QString& path);

    /// A body point the pose model finds (0 nose, 11/12 the person's left and
    /// right shoulder, 13/14 elbows, 15/16 wrists, 23/24 hips, 25/26 knees,
    /// 27/28 ankles), in pixels of its kSize input; `visible` is 0 to 1.
    struct Landmark {
        float x = 0, y = 0, visible = 0;
    };
    static constexpr int kLandmarks = 33;

    /// The network in `path`, loaded once per path and shared by every caller;
    /// a readable reason when the file is missing or holds no usable network.
    static std::expected<std::shared_ptr<const SegmentationModel>, QString> shared(const QString& path);

    /// The person probability, 0 to 1, of each mask pixel, kSize x kSize
    /// values row by row, for the photo stretched to the network's square
    /// input. A null photo gives none. Any thread, also at once.
    std::vector<float> probabilities(const QImage& photo) const;

    /// The same for an input already at the network's size: `rgb` holds
    /// kSize x kSize pixels of red, green and blue bytes, row by row; `out`
    /// receives kSize x kSize probabilities, and `landmarks`, if given,
    /// kLandmarks points (all invisible for a network without them). Returns
    /// the probability that a person is in the input (1 for a network without
    /// that score). Any thread, also at once.
    float infer(const unsigned char* rgb, float* out, Landmark* landmarks = nullptr) const;

    /// Whether the network scores a person's presence (the pose model).
    bool hasPresence() const;

    ~SegmentationModel();
    SegmentationModel(const SegmentationModel&) = delete;
    SegmentationModel& operator=(const SegmentationModel&) = delete;

private:
    struct Network;
    explicit SegmentationModel(std::unique_ptr<Network> network);

    std::unique_ptr<Network> m_network;
};
