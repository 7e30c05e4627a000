/*
 * Keeps one phase variant, a pause flag and a retry timer, and derives the queue's state and its
 * current photo from them on demand. The setters signal only when that derived state differs.
 * takePost and endPhase leave Ended behind, which still counts as busy, so the caller must set
 * another phase or Idle afterwards.
 */
#include "upload/UploadPhase.h"

#include <utility>

UploadPhase::UploadPhase(QObject* parent)
    : QObject(parent)
{
    m_retryTimer.setObjectName(QStringLiteral("retryTimer"));
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &UploadPhase::retryDue);
}

UploadPhase::State UploadPhase::state() const
{
    // Pause wins over a running phase: a photo tidied meanwhile reads paused here though isBusy is
    // true.
    if (m_paused)
        return State::paused;
    return isBusy() ? State::uploading : State::idle;
}

void UploadPhase::setPhase(Phase phase)
{
    const State before = state();
    m_phase = std::move(phase);
    if (state() != before)
        emit stateChanged();
}

void UploadPhase::setPaused(bool paused)
{
    const State before = state();
    m_paused = paused;
    if (state() != before)
        emit stateChanged();
}

std::optional<QUuid> UploadPhase::itemOnItsWay() const
{
    return std::visit(
        [](const auto& phase) -> std::optional<QUuid> {
            using Of = std::decay_t<decltype(phase)>;
            if constexpr (std::is_same_v<Of, Idle> || std::is_same_v<Of, Ended>)
                return std::nullopt;
            else
                return phase.item;
        },
        m_phase);
}

std::optional<QUuid> UploadPhase::tidyingItem() const
{
    const auto* tidying = std::get_if<Tidying>(&m_phase);
    return tidying ? std::optional(tidying->item) : std::nullopt;
}

UploadPhase::Posting* UploadPhase::runningPost(quint64 post)
{
    auto* posting = std::get_if<Posting>(&m_phase);
    return posting && posting->post == post ? posting : nullptr;
}

std::optional<UploadPhase::Posting> UploadPhase::takePost()
{
    auto* posting = std::get_if<Posting>(&m_phase);
    if (!posting)
        return std::nullopt;
    // Moved out first, as assigning Ended destroys the Posting this pointer refers to.
    Posting taken = std::move(*posting);
    // A late word of the same post finds no running one.
    m_phase = Ended{};
    return taken;
}

void UploadPhase::endPhase()
{
    // Busy before and after: the state stays.
    if (isBusy())
        m_phase = Ended{};
}

void UploadPhase::armRetry(std::chrono::milliseconds delay)
{
    // Restarting a running clock would push the retry back with each call.
    if (!m_retryTimer.isActive())
        m_retryTimer.start(delay);
}
