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

void WaitingPhotos::wait(QStringList files)
{
    if (files.isEmpty()) {
        m_state = Idle{};
        return;
    }
    auto clock = std::make_unique<QTimer>();
    clock->setInterval(m_options.period);
    connect(clock.get(), &QTimer::timeout, this, &WaitingPhotos::tick);
    clock->start();
    m_state = Waiting{std::move(files), std::move(clock)};
}

void WaitingPhotos::add(const QStringList& files)
{
    QStringList all = this->files();
    for (const QString& file : files) {
        if (!all.contains(file))
            all.append(file);
    }
    if (auto* retrying = std::get_if<Retrying>(&m_state)) {
        retrying->files = std::move(all);
        return;
    }
    wait(std::move(all));
}

void WaitingPhotos::replace(const QStringList& files)
{
    if (auto* retrying = std::get_if<Retrying>(&m_state)) {
        retrying->files = files;
        return;
    }
    if (auto* waiting = std::get_if<Waiting>(&m_state); waiting && !files.isEmpty()) {
        waiting->files = files; // the clock runs on
        return;
    }
    wait(files);
}

void WaitingPhotos::tick()
{
    auto* waiting = std::get_if<Waiting>(&m_state);
    if (!waiting)
        return;
    QStringList tried = waiting->files;
    // The clock goes with the state: a tick never comes while the try is under way.
    m_state = Retrying{tried, tried};
    if (m_options.tryAgain)
        m_options.tryAgain(tried);
}

void WaitingPhotos::tryEnded(const QStringList& stillWaiting)
{
    auto* retrying = std::get_if<Retrying>(&m_state);
    if (!retrying)
        return;
    QStringList files = std::move(retrying->files);
    // Photos that began to wait during the try wait on; the tried ones that still wait stay.
    for (const QString& file : std::as_const(retrying->tried)) {
        if (!stillWaiting.contains(file))
            files.removeAll(file);
    }
    wait(std::move(files));
}
