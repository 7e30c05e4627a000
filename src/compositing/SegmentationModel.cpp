#include "compositing/SegmentationModel.h"

#include "compositing/OnnxFile.h"
#include "compositing/SegmentationImage.h"
#include "foundation/Paths.h"

#include <QDir>
#include <QFileInfo>

#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

struct SegmentationModel::Network {
    std::unique_ptr<OnnxFile::Pool> copies;
    // The pose landmark model's segmentation head gives logits and a
    // person-presence score beside the map; the selfie model neither.
    bool pose = false;
    // Its landmark head, where the file holds it.
    bool landmarks = false;
};

namespace {

std::mutex g_cacheMutex;
std::map<QString, std::shared_ptr<const SegmentationModel>>& cache()
{
    static std::map<QString, std::shared_ptr<const SegmentationModel>> models;
    return models;
}

const std::vector<std::string> kPoseOutputs = {"segmentation", "presence"};
const std::vector<std::string> kLandmarkOutputs = {"segmentation", "presence", "landmarks"};
// Each landmark's values in the landmark output: x, y, z, then the logits of
// its visibility and presence.
constexpr int kLandmarkValues = 5;

// Copies of the pose model that run at once, at most (about 35 MB each).
constexpr int kPoseCopies = 3;

std::vector<cv::Mat> forward(cv::dnn::Net& net, bool pose, bool landmarks, const cv::Mat& rgb)
{
    net.setInput(cv::dnn::blobFromImage(rgb, 1.0 / 255.0));
    std::vector<cv::Mat> outs;
    if (pose)
        net.forward(outs, landmarks ? kLandmarkOutputs : kPoseOutputs);
    else
        outs.push_back(net.forward());
    return outs;
}

// The photo averaged down to the network's input. A whole-number box
// reduction first: OpenCV runs that one on every core, its general area
// resize (for 6000 -> 256) on one, which took 100 ms for 24 megapixels.
cv::Mat shrunk(const cv::Mat& photo)
{
    const int factor = std::min(photo.cols, photo.rows) / SegmentationModel::kSize;
    cv::Mat boxed = photo;
    if (factor >= 2)
        cv::resize(photo, boxed, cv::Size(), 1.0 / factor, 1.0 / factor, cv::INTER_AREA);
    cv::Mat small;
    cv::resize(boxed, small, cv::Size(SegmentationModel::kSize, SegmentationModel::kSize), 0, 0, cv::INTER_AREA);
    return small;
}

bool hasMaskShape(const cv::Mat& out)
{
    return out.dims == 4 && out.size[0] == 1 && out.size[1] == 1 && out.size[2] == SegmentationModel::kSize
        && out.size[3] == SegmentationModel::kSize && out.type() == CV_32F;
}

} // namespace

SegmentationModel::SegmentationModel(std::unique_ptr<Network> network)
    : m_network(std::move(network))
{
}

SegmentationModel::~SegmentationModel() = default;

QString SegmentationModel::defaultPath()
{
    const QString resources = Paths::resourcesDirectory();
    return resources.isEmpty() ? QString() : QDir(resources).filePath(QStringLiteral("models/") + kFileName);
}

QString SegmentationModel::posePathBeside(const QString& path)
{
    return path.isEmpty() ? QString() : QFileInfo(path).dir().filePath(QString::fromLatin1(kPoseFileName));
}

std::expected<std::shared_ptr<const SegmentationModel>, QString> SegmentationModel::shared(const QString& path)
{
    std::lock_guard lock(g_cacheMutex);
    if (auto found = cache().find(path); found != cache().end())
        return found->second;
    auto network = std::make_unique<Network>();
    auto copies = OnnxFile::pooled(path, QStringLiteral("the segmentation model"), [&](cv::dnn::Net& net) {
        const std::vector<std::string> names = net.getUnconnectedOutLayersNames();
        const auto has = [&](const std::string& name) { return std::ranges::find(names, name) != names.end(); };
        network->pose = has(kPoseOutputs[1]);
        network->landmarks = network->pose && has(kLandmarkOutputs[2]);
        const cv::Mat trial(kSize, kSize, CV_8UC3, cv::Scalar::all(0));
        const std::vector<cv::Mat> outs = forward(net, network->pose, network->landmarks, trial);
        return hasMaskShape(outs.front())
            && (!network->landmarks || outs.back().total() >= static_cast<size_t>(kLandmarkValues * kLandmarks));
    });
    if (!copies)
        return std::unexpected(copies.error());
    network->copies = std::move(*copies);
    // A group's people each go through the pose model twice (their crop and
    // its mirror), the longest passes of a photo: a third copy takes a
    // third of them.
    if (network->pose)
        network->copies->allow(kPoseCopies);
    std::shared_ptr<const SegmentationModel> model(new SegmentationModel(std::move(network)));
    cache().emplace(path, model);
    return model;
}

std::vector<float> SegmentationModel::probabilities(const QImage& photo) const
{
    if (photo.isNull())
        return {};
    const QImage pixels = SegmentationImage::bgra(photo);
    cv::Mat small = shrunk(SegmentationImage::wrap(pixels));
    cv::Mat rgb;
    cv::cvtColor(small, rgb, cv::COLOR_BGRA2RGB);
    std::vector<float> values(static_cast<size_t>(kSize * kSize));
    infer(rgb.ptr<uchar>(), values.data());
    return values;
}

float SegmentationModel::infer(const unsigned char* rgb, float* out, Landmark* landmarks) const
{
    const cv::Mat input(kSize, kSize, CV_8UC3, const_cast<unsigned char*>(rgb));
    float presence = 1.0f;
    if (landmarks)
        std::fill_n(landmarks, kLandmarks, Landmark{});
    {
        // The output lives in the copy's own buffers, which its next call
        // overwrites: it is copied out before the copy is given back.
        OnnxFile::Pool::Lease lease = m_network->copies->take();
        const std::vector<cv::Mat> results = forward(lease.net(), m_network->pose, m_network->landmarks, input);
        std::copy_n(results.front().ptr<float>(), kSize * kSize, out);
        if (m_network->pose)
            presence = results[1].ptr<float>()[0];
        if (m_network->landmarks && landmarks) {
            const float* l = results[2].ptr<float>();
            for (int k = 0; k < kLandmarks; ++k, l += kLandmarkValues)
                landmarks[k] = {l[0], l[1], 1.0f / (1.0f + std::exp(-l[3]))};
        }
    }
    if (m_network->pose) {
        cv::Mat map(kSize, kSize, CV_32F, out);
        cv::exp(-map, map);
        map = 1.0f / (1.0f + map);
    }
    return presence;
}

bool SegmentationModel::hasPresence() const
{
    return m_network->pose;
}
