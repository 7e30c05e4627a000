#include "compositing/PersonDetector.h"

#include "compositing/OnnxFile.h"

#include <QDir>
#include <QFileInfo>

#include <opencv2/dnn.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>

struct PersonDetector::Network {
    std::unique_ptr<OnnxFile::Pool> copies;
};

namespace {

// The converted graph ends at the three heads: per grid cell 80 class
// scores (before the logistic), then for each side of the box the
// distribution of its distance from the cell over kBins steps of the grid.
const std::vector<std::string> kHeads = {"stride8", "stride16", "stride32"};
constexpr std::array<int, 3> kStrides = {8, 16, 32};
constexpr int kClasses = 80;
constexpr int kBins = 11;
constexpr int kChannels = kClasses + 4 * kBins;
constexpr int kPersonClass = 0;
// Two boxes are one person when they overlap this much (intersection over
// union), or when one lies this much inside the other about its middle.
constexpr float kSamePerson = 0.5f;
constexpr float kInside = 0.8f;
constexpr float kBesideCentre = 0.25f;
// Two boxes that overlap much are still two people when one reaches past the
// other's top or bottom by more than this share of the shorter's height and
// scores nearly as well: a person in a second row, whose box takes in the
// one standing in front of them.
constexpr float kReachPast = 0.2f;
constexpr float kNearlyAsSure = 0.8f;

std::mutex g_cacheMutex;
std::map<QString, std::shared_ptr<const PersonDetector>>& cache()
{
    static std::map<QString, std::shared_ptr<const PersonDetector>> detectors;
    return detectors;
}

std::vector<cv::Mat> forward(cv::dnn::Net& net, const cv::Mat& rgb)
{
    net.setInput(cv::dnn::blobFromImage(rgb, 1.0 / 255.0));
    std::vector<cv::Mat> outs;
    net.forward(outs, kHeads);
    return outs;
}

bool hasHeads(const std::vector<cv::Mat>& outs)
{
    if (outs.size() != kHeads.size())
        return false;
    for (size_t k = 0; k < outs.size(); ++k) {
        const int cells = PersonDetector::kSize / kStrides[k];
        const cv::Mat& o = outs[k];
        if (o.dims != 4 || o.size[1] != kChannels || o.size[2] != cells || o.size[3] != cells || o.type() != CV_32F)
            return false;
    }
    return true;
}

// Whether `inner`'s middle lies off `outer`'s by more than kBesideCentre of
// outer's width: a person half hidden behind another whose box took both
// (their own box lies inside it, to one side), not a part of the same person
// (a head, a torso: about over the middle of the body).
bool besideCentre(const PersonDetector::Person& inner, const PersonDetector::Person& outer)
{
    return std::abs((inner.x0 + inner.x1) - (outer.x0 + outer.x1)) / 2 > kBesideCentre * (outer.x1 - outer.x0);
}

// Whether `candidate` is a person behind the better scored `kept` (see kReachPast).
bool reachesPast(const PersonDetector::Person& candidate, const PersonDetector::Person& kept)
{
    const float reach = std::max(std::abs(candidate.y0 - kept.y0), std::abs(candidate.y1 - kept.y1));
    return candidate.score >= kNearlyAsSure * kept.score
        && reach > kReachPast * std::min(candidate.y1 - candidate.y0, kept.y1 - kept.y0);
}

// The intersection of `a` and `b` over their union; `ofA` receives it over
// a's own area.
float overlap(const PersonDetector::Person& a, const PersonDetector::Person& b, float& ofA)
{
    const float w = std::max(0.0f, std::min(a.x1, b.x1) - std::max(a.x0, b.x0));
    const float h = std::max(0.0f, std::min(a.y1, b.y1) - std::max(a.y0, b.y0));
    const float both = w * h;
    const float areaA = (a.x1 - a.x0) * (a.y1 - a.y0), areaB = (b.x1 - b.x0) * (b.y1 - b.y0);
    ofA = both / std::max(1e-6f, areaA);
    return both / std::max(1e-6f, areaA + areaB - both);
}

} // namespace

PersonDetector::PersonDetector(std::unique_ptr<Network> network)
    : m_network(std::move(network))
{
}

PersonDetector::~PersonDetector() = default;

QString PersonDetector::pathBeside(const QString& path)
{
    return path.isEmpty() ? QString() : QFileInfo(path).dir().filePath(QString::fromLatin1(kFileName));
}

std::expected<std::shared_ptr<const PersonDetector>, QString> PersonDetector::shared(const QString& path)
{
    std::lock_guard lock(g_cacheMutex);
    if (auto found = cache().find(path); found != cache().end())
        return found->second;
    auto copies = OnnxFile::pooled(path, QStringLiteral("the person detector"),
        [](cv::dnn::Net& net) { return hasHeads(forward(net, cv::Mat(kSize, kSize, CV_8UC3, cv::Scalar::all(0)))); });
    if (!copies)
        return std::unexpected(copies.error());
    auto network = std::make_unique<Network>();
    network->copies = std::move(*copies);
    std::shared_ptr<const PersonDetector> detector(new PersonDetector(std::move(network)));
    cache().emplace(path, detector);
    return detector;
}

std::vector<float> PersonDetector::personLogits(const unsigned char* rgb) const
{
    const cv::Mat input(kSize, kSize, CV_8UC3, const_cast<unsigned char*>(rgb));
    OnnxFile::Pool::Lease lease = m_network->copies->take();
    const std::vector<cv::Mat> outs = forward(lease.net(), input);
    std::vector<float> logits;
    for (size_t k = 0; k < outs.size(); ++k) {
        const int cells = kSize / kStrides[k];
        const float* person = outs[k].ptr<float>() + static_cast<ptrdiff_t>(kPersonClass) * cells * cells;
        logits.insert(logits.end(), person, person + cells * cells);
    }
    return logits;
}

std::vector<PersonDetector::Person> PersonDetector::find(const unsigned char* rgb, float minScore) const
{
    const cv::Mat input(kSize, kSize, CV_8UC3, const_cast<unsigned char*>(rgb));
    std::vector<Person> found;
    {
        // The heads live in the copy's own buffers: read before it is given back.
        OnnxFile::Pool::Lease lease = m_network->copies->take();
        const std::vector<cv::Mat> outs = forward(lease.net(), input);
        const float minLogit = std::log(minScore / (1 - minScore));
        for (size_t k = 0; k < outs.size(); ++k) {
            const int stride = kStrides[k], cells = kSize / stride, plane = cells * cells;
            const float* o = outs[k].ptr<float>();
            for (int i = 0; i < plane; ++i) {
                const float person = o[kPersonClass * plane + i];
                if (person < minLogit)
                    continue;
                // A cell counts for a person only where "person" is its best class.
                bool best = true;
                for (int c = 0; c < kClasses && best; ++c)
                    best = c == kPersonClass || o[c * plane + i] <= person;
                if (!best)
                    continue;
                // Each side's distance: the mean of its softmax distribution.
                std::array<float, 4> distance{};
                for (int side = 0; side < 4; ++side) {
                    const float* bins = o + static_cast<ptrdiff_t>(kClasses + side * kBins) * plane + i;
                    float top = bins[0];
                    for (int b = 1; b < kBins; ++b)
                        top = std::max(top, bins[static_cast<ptrdiff_t>(b) * plane]);
                    float sum = 0, mean = 0;
                    for (int b = 0; b < kBins; ++b) {
                        const float e = std::exp(bins[static_cast<ptrdiff_t>(b) * plane] - top);
                        sum += e;
                        mean += e * static_cast<float>(b);
                    }
                    distance[static_cast<size_t>(side)] = mean / sum * static_cast<float>(stride);
                }
                const auto cx = static_cast<float>((i % cells) * stride), cy = static_cast<float>((i / cells) * stride);
                found.push_back({cx - distance[0], cy - distance[1], cx + distance[2], cy + distance[3],
                    1.0f / (1.0f + std::exp(-person))});
            }
        }
    }
    return merged(std::move(found));
}

std::vector<PersonDetector::Person> PersonDetector::merged(std::vector<Person> found)
{
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.score > b.score; });
    std::vector<Person> kept;
    for (const Person& candidate : found) {
        bool same = false;
        for (const Person& person : kept) {
            float inside = 0;
            const bool much = overlap(candidate, person, inside) > kSamePerson;
            same
                = inside > kInside ? much || !besideCentre(candidate, person) : much && !reachesPast(candidate, person);
            if (same)
                break;
        }
        if (!same)
            kept.push_back(candidate);
    }
    return kept;
}
