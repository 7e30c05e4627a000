#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QUrl>

class QThreadPool;

#include <atomic>
#include <chrono>
#include <expected>
#include <memory>
#include <stop_token>

/// One HTTP or HTTPS GET with a time limit and a size cap, for worker
/// threads: it blocks the calling thread, which needs no event loop of its
/// own (never call it on the GUI thread). Any HTTP answer counts as an
/// answer, whatever its status; transport failures, refused URLs, answers
/// over the cap and the time limit give a readable error.
class HttpDownload {
public:
    struct Limits {
        /// For the whole transfer, redirects included.
        std::chrono::milliseconds timeout{std::chrono::seconds(30)};
        qint64 maxBytes = 50 * 1024 * 1024;
        /// Only https URLs, redirects included: what an https service names comes over https too.
        bool httpsOnly = false;
        /// The bytes every download that shares it may still take, together; unbounded when null.
        std::shared_ptr<std::atomic<qint64>> budget = nullptr;
    };

    struct Result {
        QByteArray body;
        int statusCode = -1;
    };

    /// Only http and https URLs with a host are fetched: a server-supplied
    /// URL must never open local files or other schemes.
    static bool isAllowedUrl(const QUrl& url);

    /// A stop requested through `stop` aborts the transfer at once (or
    /// before it starts) with the error `kCancelled`.
    static std::expected<Result, QString> get(const QUrl& url, const Limits& limits, std::stop_token stop = {});

    /// `get` on the shared download threads; continue with
    /// QFuture::then(context, ...) or Co::result to get back to the caller.
    static QFuture<std::expected<Result, QString>> start(
        const QUrl& url, const Limits& limits, std::stop_token stop = {});

    static inline const QString kCancelled = QStringLiteral("cancelled");
    /// The error of a download that a shared budget ran out on.
    static inline const QString kBudgetSpent = QStringLiteral("the downloads reached their bound of bytes");

    /// The threads downloads wait on: they block for the network, so they
    /// get threads of their own instead of the global pool. Owned by the
    /// application object.
    static QThreadPool* pool();
};
