#include "compositing/OnnxFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace OnnxFile {

namespace {

// Copies of one network that run at once, at most (each holds its weights
// and buffers: 15 MB for the person detector, the three networks together
// about 85 MB at their peak). Two: the compositing screen's cut-outs stay
// within their memory, at some speed on a machine with many idle cores.
constexpr int kMaxCopies = 2;

} // namespace

std::expected<cv::dnn::Net, QString> read(const QString& path, const QString& what)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return std::unexpected(QStringLiteral("%1 is missing (%2)")
                                   .arg(what, path.isEmpty() ? QStringLiteral("no resources folder") : path));
    try {
        cv::dnn::Net net = cv::dnn::readNetFromONNX(QFile::encodeName(path).toStdString());
        if (net.empty())
            return std::unexpected(QStringLiteral("%1 is not usable (%2)").arg(what, path));
        return net;
    } catch (const cv::Exception&) {
        return std::unexpected(QStringLiteral("%1 cannot be read (%2)").arg(what, path));
    }
}

Pool::Pool(cv::dnn::Net first, std::vector<uchar> bytes)
    : m_bytes(std::move(bytes))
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
            // The file was read and tried once already; another copy of it reads the same.
            return Lease(*this, std::make_unique<cv::dnn::Net>(cv::dnn::readNetFromONNX(m_bytes)));
        } catch (const cv::Exception&) {
        } catch (const std::bad_alloc&) {
        }
        // No memory for another copy: the callers share those there are.
        lock.lock();
        --m_made;
        m_limit = m_made;
        m_freed.wait(lock, [this] { return !m_idle.empty(); });
    }
    std::unique_ptr<cv::dnn::Net> net = std::move(m_idle.back());
    m_idle.pop_back();
    return Lease(*this, std::move(net));
}

std::expected<std::unique_ptr<Pool>, QString> pooled(
    const QString& path, const QString& what, const std::function<bool(cv::dnn::Net&)>& check)
{
    auto net = read(path, what);
    if (!net)
        return std::unexpected(net.error());
    try {
        // A file that reads but is not the network expected fails here, not on a photo.
        if (!check(*net))
            return std::unexpected(QStringLiteral("%1 is not usable (%2)").arg(what, path));
    } catch (const cv::Exception&) {
        return std::unexpected(QStringLiteral("%1 is not usable (%2)").arg(what, path));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(QStringLiteral("%1 cannot be read (%2)").arg(what, path));
    const QByteArray bytes = file.readAll();
    return std::make_unique<Pool>(std::move(*net), std::vector<uchar>(bytes.begin(), bytes.end()));
}

} // namespace OnnxFile
