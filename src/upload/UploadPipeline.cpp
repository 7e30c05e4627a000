#include "upload/UploadPipeline.h"

#include <utility>

UploadPipeline::UploadPipeline(QObject* parent)
    : QObject(parent)
{
    m_retryTimer.setObjectName(QStringLiteral("retryTimer"));
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &UploadPipeline::retryDue);
}

UploadPipeline::State UploadPipeline::state() const
{
    if (m_paused)
        return State::paused;
    return isBusy() ? State::uploading : State::idle;
}

void UploadPipeline::setPhase(Phase phase)
{
    const State before = state();
    m_phase = std::move(phase);
    if (state() != before)
        emit stateChanged();
}

void UploadPipeline::setPaused(bool paused)
{
    const State before = state();
    m_paused = paused;
    if (state() != before)
        emit stateChanged();
}

std::optional<QUuid> UploadPipeline::itemOnItsWay() const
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

std::optional<QUuid> UploadPipeline::tidyingItem() const
{
    const auto* tidying = std::get_if<Tidying>(&m_phase);
    return tidying ? std::optional(tidying->item) : std::nullopt;
}

UploadPipeline::Posting* UploadPipeline::runningPost(quint64 post)
{
    auto* posting = std::get_if<Posting>(&m_phase);
    return posting && posting->post == post ? posting : nullptr;
}

std::optional<UploadPipeline::Posting> UploadPipeline::takePost()
{
    auto* posting = std::get_if<Posting>(&m_phase);
    if (!posting)
        return std::nullopt;
    Posting taken = std::move(*posting);
    // A late word of the same post finds no running one.
    m_phase = Ended{};
    return taken;
}

void UploadPipeline::endPhase()
{
    // Busy before and after: the state stays.
    if (isBusy())
        m_phase = Ended{};
}

void UploadPipeline::armRetry(std::chrono::milliseconds delay)
{
    if (!m_retryTimer.isActive())
        m_retryTimer.start(delay);
}
