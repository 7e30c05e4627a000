#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QThread>

#include <optional>
#include <type_traits>
#include <utility>

namespace Co {

/// Calls `handler` with the future's result, or none when it was cancelled,
/// on `context`'s thread: at once when the future has already finished and
/// this is that thread, otherwise through its event queue. Nothing is called
/// once `context` is gone.
///
/// In place of `QFuture::then`: Qt 6.4 runs a continuation that is attached
/// just as the future finishes on another thread a second time, with the
/// promise it already handed on (a crash in the event loop, now and then on
/// a busy machine). A watcher takes no part in that.
template <typename T, typename Handler>
void whenFinished(const QFuture<T>& future, QObject* context, Handler handler)
{
    const auto deliver = [](QFuture<T> done, Handler& to) {
        std::optional<T> value;
        if (!done.isCanceled() && done.resultCount() > 0) {
            if constexpr (std::is_copy_constructible_v<T>)
                value = done.result();
            else
                value = done.takeResult();
        }
        to(std::move(value));
    };
    if (future.isFinished() && QThread::currentThread() == context->thread()) {
        deliver(future, handler);
        return;
    }
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(
        watcher, &QFutureWatcherBase::finished, watcher, [watcher, deliver, handler = std::move(handler)]() mutable {
            watcher->deleteLater();
            deliver(watcher->future(), handler);
        });
    watcher->setFuture(future);
}

} // namespace Co
