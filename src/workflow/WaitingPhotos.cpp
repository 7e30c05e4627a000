/*
 * Keeps a list of photos to be filed again and drives the retries by moving between idle, waiting
 * and retrying. The timer's tick turns waiting into retrying and hands the list to the `tryAgain`
 * callback; `tryEnded` must follow, since it alone leaves retrying, for waiting with a fresh timer
 * or for idle. While a try is under way, `add` and `replace` change only the list and the reason,
 * and the end of the try is settled against that list.
 */
#include "workflow/WaitingPhotos.h"

#include <QTimer>

#include <utility>

WaitingPhotos::WaitingPhotos(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
{
}

WaitingPhotos::~WaitingPhotos() = default;

const QStringList& WaitingPhotos::files() const
{
    static const QStringList none;
    if (const auto* waiting = std::get_if<Waiting>(&m_state))
        return waiting->files;
    if (const auto* retrying = std::get_if<Retrying>(&m_state))
        return retrying->files;
    return none;
}

std::optional<NotStoredReason> WaitingPhotos::why() const
{
    if (const auto* waiting = std::get_if<Waiting>(&m_state))
        return waiting->why;
    if (const auto* retrying = std::get_if<Retrying>(&m_state))
        return retrying->why;
    return std::nullopt;
}

void WaitingPhotos::wait(QStringList files, NotStoredReason why)
{
    if (files.isEmpty()) {
        m_state = Idle{};
        return;
    }
    auto clock = std::make_unique<QTimer>();
    clock->setInterval(m_options.period);
    connect(clock.get(), &QTimer::timeout, this, &WaitingPhotos::tick);
    clock->start();
    // Replacing the state destroys an earlier timer with it, so one clock runs at most and the
    // full period starts over.
    m_state = Waiting{std::move(files), std::move(why), std::move(clock)};
}

void WaitingPhotos::add(const QStringList& files, const NotStoredReason& why)
{
    QStringList all = this->files();
    for (const QString& file : files) {
        if (!all.contains(file))
            all.append(file);
    }
    if (auto* retrying = std::get_if<Retrying>(&m_state)) {
        retrying->files = std::move(all);
        retrying->why = why;
        return;
    }
    wait(std::move(all), why);
}

void WaitingPhotos::replace(const QStringList& files, const NotStoredReason& why)
{
    if (auto* retrying = std::get_if<Retrying>(&m_state)) {
        retrying->files = files;
        retrying->why = why;
        return;
    }
    if (auto* waiting = std::get_if<Waiting>(&m_state); waiting && !files.isEmpty()) {
        waiting->files = files; // the clock runs on
        waiting->why = why;
        return;
    }
    wait(files, why);
}

void WaitingPhotos::tick()
{
    auto* waiting = std::get_if<Waiting>(&m_state);
    if (!waiting)
        return;
    // A copy, because assigning the new state destroys the one `waiting` points into.
    QStringList tried = waiting->files;
    // The clock goes with the state: a tick never comes while the try is under way.
    m_state = Retrying{tried, tried, waiting->why};
    // Called last, with the state already retrying, so the callback may call `tryEnded` before it
    // returns.
    if (m_options.tryAgain)
        m_options.tryAgain(tried);
}

void WaitingPhotos::tryEnded(const QStringList& stillWaiting, const NotStoredReason& why)
{
    auto* retrying = std::get_if<Retrying>(&m_state);
    if (!retrying)
        return;
    QStringList files = std::move(retrying->files);
    // Photos that began to wait during the try wait on; the tried ones that still wait stay.
    bool triedWait = false;
    // Say A and B were tried, C joined and B still waits: A is removed and B and C remain, with
    // the try's reason. Had B been stored too, C would remain with the reason held in the state. A
    // tried photo that `replace` took off the list is not brought back.
    for (const QString& file : std::as_const(retrying->tried)) {
        if (!stillWaiting.contains(file))
            files.removeAll(file);
        else if (files.contains(file))
            triedWait = true;
    }
    // The try saw the folder last when it left photos waiting; else those that came meanwhile say why.
    wait(std::move(files), triedWait ? why : std::move(retrying->why));
}
