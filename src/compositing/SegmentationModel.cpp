#include "compositing/SegmentationModel.h"

#include "compositing/OnnxFile.h"
#include "compositing/SegmentationImage.h"
#include "foundation/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>

struct SegmentationModel::Network {
    // cv::dnn::Net keeps its blobs between calls, so one runs one forward
    // pass at a time; callers that run at once (the tiles and crops of one
    // photo, two photos) each take an idle copy, made from the file's bytes
    // when none is idle, up to `limit` copies.
    std::mutex mutex;
    std::condition_variable freed;
    std::vector<std::unique_ptr<cv::dnn::Net>> idle;
    std::vector<uchar> onnx;
    int made = 0;
    int limit = 1;
    // The pose landmark model's segmentation head gives logits and a
    // person-presence score beside the map; the selfie model neither.
    bool pose = false;

    std::unique_ptr<cv::dnn::Net> take();
    void give(std::unique_ptr<cv::dnn::Net> net);
};

std::unique_ptr<cv::dnn::Net> SegmentationModel::Network::take()
{
    std::unique_lock lock(mutex);
    freed.wait(lock, [this] { return !idle.empty() || made < limit; });
    if (!idle.empty()) {
        std::unique_ptr<cv::dnn::Net> net = std::move(idle.back());
        idle.pop_back();
        return net;
    }
    ++made;
    lock.unlock();
    try {
        // The file was read and tried once already; another copy of it reads the same.
        return std::make_unique<cv::dnn::Net>(cv::dnn::readNetFromONNX(onnx));
    } catch (const cv::Exception&) {
    } catch (const std::bad_alloc&) {
    }
    // No memory for another copy: the callers share those there are.
    lock.lock();
    --made;
    limit = made;
    freed.wait(lock, [this] { return !idle.empty(); });
    std::unique_ptr<cv::dnn::Net> net = std::move(idle.back());
    idle.pop_back();
    return net;
}

void SegmentationModel::Network::give(std::unique_ptr<cv::dnn::Net> net)
{
    {
        std::lock_guard lock(mutex);
        idle.push_back(std::move(net));
    }
    freed.notify_one();
}

namespace {

std::mutex g_cacheMutex;
std::map<QString, std::shared_ptr<const SegmentationModel>>& cache()
{
    static std::map<QString, std::shared_ptr<const SegmentationModel>> models;
    return models;
}

const std::vector<std::string> kPoseOutputs = {"segmentation", "presence"};
// Copies of one network that run at once, at most (each holds its weights
// and buffers: 12 MB for the pose model).
constexpr int kMaxCopies = 8;

std::vector<cv::Mat> forward(cv::dnn::Net& net, bool pose, const cv::Mat& rgb)
{
    net.setInput(cv::dnn::blobFromImage(rgb, 1.0 / 255.0));
    std::vector<cv::Mat> outs;
    if (pose)
        net.forward(outs, kPoseOutputs);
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
    auto net = OnnxFile::read(path, QStringLiteral("the segmentation model"));
    if (!net)
        return std::unexpected(net.error());
    auto network = std::make_unique<Network>();
    try {
        const std::vector<std::string> names = net->getUnconnectedOutLayersNames();
        network->pose = std::find(names.begin(), names.end(), kPoseOutputs[1]) != names.end();
        // A file that reads but is no segmentation network fails here, not on a photo.
        const cv::Mat trial(kSize, kSize, CV_8UC3, cv::Scalar::all(0));
        if (!hasMaskShape(forward(*net, network->pose, trial).front()))
            return std::unexpected(QStringLiteral("the segmentation model is not usable (%1)").arg(path));
    } catch (const cv::Exception&) {
        return std::unexpected(QStringLiteral("the segmentation model is not usable (%1)").arg(path));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(QStringLiteral("the segmentation model cannot be read (%1)").arg(path));
    const QByteArray bytes = file.readAll();
    network->onnx.assign(bytes.begin(), bytes.end());
    network->idle.push_back(std::make_unique<cv::dnn::Net>(std::move(*net)));
    network->made = 1;
    network->limit = std::clamp(cv::getNumThreads(), 1, kMaxCopies);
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

float SegmentationModel::infer(const unsigned char* rgb, float* out) const
{
    const cv::Mat input(kSize, kSize, CV_8UC3, const_cast<unsigned char*>(rgb));
    float presence = 1.0f;
    {
        // The output lives in the copy's own buffers, which its next call
        // overwrites: it is copied out before the copy is given back.
        std::unique_ptr<cv::dnn::Net> net = m_network->take();
        const struct Back {
            Network& network;
            std::unique_ptr<cv::dnn::Net>& net;
            ~Back() { network.give(std::move(net)); }
        } back{*m_network, net};
        const std::vector<cv::Mat> results = forward(*net, m_network->pose, input);
        std::copy_n(results.front().ptr<float>(), kSize * kSize, out);
        if (m_network->pose)
            presence = results.back().ptr<float>()[0];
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
