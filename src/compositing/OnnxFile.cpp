#include "compositing/OnnxFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace OnnxFile {

namespace {

// Copies of one network that run at once, at most (each holds its weights
// and buffers: 15 MB for the person detector, the three networks together
// about 85 MB at their peak). Two: the compositing screen's cut-outs stay
// within their memory, at some speed on a machine with many idle cores
// (a network may allow itself more: Pool::allow).
constexpr int kMaxCopies = 2;

constexpr auto kDigest = QCryptographicHash::Sha256;

std::optional<QByteArray> bytesOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

cv::dnn::Net netOf(const QByteArray& bytes)
{
    return cv::dnn::readNetFromONNX(bytes.constData(), static_cast<size_t>(bytes.size()));
}

} // namespace

Pool::Pool(cv::dnn::Net first, QString path, QByteArray digest)
    : m_path(std::move(path))
    , m_digest(std::move(digest))
    , m_limit(std::clamp(cv::getNumThreads(), 1, kMaxCopies))
{
    m_idle.push_back(std::make_unique<cv::dnn::Net>(std::move(first)));
}

Pool::Lease::Lease(Pool& pool, std::unique_ptr<cv::dnn::Net> net)
    : m_pool(pool)
    , m_net(std::move(net))
{
}

Pool::Lease::~Lease()
{
    {
        std::lock_guard lock(m_pool.m_mutex);
        m_pool.m_idle.push_back(std::move(m_net));
    }
    m_pool.m_freed.notify_one();
}

Pool::Lease Pool::take()
{
    std::unique_lock lock(m_mutex);
    m_freed.wait(lock, [this] { return !m_idle.empty() || m_made < m_limit; });
    if (m_idle.empty()) {
        ++m_made;
        lock.unlock();
        try {
            // Only the bytes tried once already: a file changed meanwhile makes no copy.
            const std::optional<QByteArray> bytes = bytesOf(m_path);
            if (bytes && QCryptographicHash::hash(*bytes, kDigest) == m_digest) {
                cv::dnn::Net net = netOf(*bytes);
                if (!net.empty())
                    return Lease(*this, std::make_unique<cv::dnn::Net>(std::move(net)));
            }
        } catch (const cv::Exception&) {
        } catch (const std::bad_alloc&) {
        }
        // No memory for another copy, or no file with the network tried: the
        // callers share those there are.
        lock.lock();
        --m_made;
        m_limit = m_made;
        m_freed.wait(lock, [this] { return !m_idle.empty(); });
    }
    std::unique_ptr<cv::dnn::Net> net = std::move(m_idle.back());
    m_idle.pop_back();
    return Lease(*this, std::move(net));
}

void Pool::allow(int copies)
{
    const std::lock_guard lock(m_mutex);
    m_limit = std::max(m_made, std::clamp(cv::getNumThreads(), 1, copies));
}

std::expected<std::unique_ptr<Pool>, QString> pooled(
    const QString& path, const QString& what, const std::function<bool(cv::dnn::Net&)>& check)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return std::unexpected(QStringLiteral("%1 is missing (%2)")
                                   .arg(what, path.isEmpty() ? QStringLiteral("no resources folder") : path));
    const std::optional<QByteArray> bytes = bytesOf(path);
    cv::dnn::Net net;
    try {
        if (bytes)
            net = netOf(*bytes);
    } catch (const cv::Exception&) {
    }
    if (!bytes || net.empty())
        return std::unexpected(QStringLiteral("%1 cannot be read (%2)").arg(what, path));
    try {
        // A file that reads but is not the network expected fails here, not on a photo.
        if (!check(net))
            return std::unexpected(QStringLiteral("%1 is not usable (%2)").arg(what, path));
    } catch (const cv::Exception&) {
        return std::unexpected(QStringLiteral("%1 is not usable (%2)").arg(what, path));
    }
    return std::make_unique<Pool>(std::move(net), path, QCryptographicHash::hash(*bytes, kDigest));
}

} // namespace OnnxFile
