#pragma once

#include <QByteArray>
#include <QString>

#include <opencv2/dnn.hpp>

#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Reading a converted network, for this folder's sources only.
namespace OnnxFile {

/// Copies of one network for callers that run at once (the tiles and crops
/// of one photo, two photos): cv::dnn::Net keeps its blobs between calls, so
/// one copy runs one forward pass at a time. A caller takes an idle copy,
/// read from the file again when none is idle, up to a limit. The file's
/// bytes are not held (27 MB for the three networks, resident for the
/// process's life): its digest tells that the file still holds the network
/// tried.
class Pool {
public:
    /// `first` read from `path`, whose bytes have `digest`, and tried already.
    Pool(cv::dnn::Net first, QString path, QByteArray digest);

    /// A copy held for one forward pass; given back when the lease ends.
    class Lease {
    public:
        cv::dnn::Net& net() { return *m_net; }
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

    private:
        friend class Pool;
        Lease(Pool& pool, std::unique_ptr<cv::dnn::Net> net);
        Pool& m_pool;
        std::unique_ptr<cv::dnn::Net> m_net;
    };

    /// An idle copy; waits while every copy is busy and no more may be made.
    Lease take();

    /// At most `copies` copies from now on (never more than threads run at once).
    void allow(int copies);

private:
    std::mutex m_mutex;
    std::condition_variable m_freed;
    std::vector<std::unique_ptr<cv::dnn::Net>> m_idle;
    QString m_path;
    QByteArray m_digest;
    int m_made = 1;
    int m_limit = 1;
};

/// The network in `path` in a pool, once `check` (which may throw
/// cv::Exception) accepted its first copy; a readable reason naming `what`
/// otherwise.
std::expected<std::unique_ptr<Pool>, QString> pooled(
    const QString& path, const QString& what, const std::function<bool(cv::dnn::Net&)>& check);

} // namespace OnnxFile
