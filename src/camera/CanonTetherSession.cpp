#include "camera/CanonTetherSession.h"

#include "foundation/Log.h"

std::stop_token CanonTetherSession::start(Loop loop)
{
    const std::stop_token token = m_loops.start(loop);
    emit runningChanged();
    return token;
}

void CanonTetherSession::stop(Loop loop)
{
    if (m_loops.stop(loop))
        emit runningChanged();
}

void CanonTetherSession::stopCameraLoops()
{
    if (m_loops.stopCameraLoops())
        emit runningChanged();
}

void CanonTetherSession::setHandles(QList<std::uint32_t> queue, QList<std::uint32_t> collected)
{
    if (queue == m_downloadQueue && collected == m_collectedHandles)
        return;
    m_downloadQueue = std::move(queue);
    m_collectedHandles = std::move(collected);
    wakeQueue();
    emit handlesChanged();
}

void CanonTetherSession::setDebugLog(const QString& text)
{
    if (text == m_debugLog)
        return;
    m_debugLog = text;
    emit debugLogChanged();
}

void CanonTetherSession::setDownloadQueue(QList<std::uint32_t> queue)
{
    if (queue == m_downloadQueue)
        return;
    m_downloadQueue = std::move(queue);
    wakeQueue();
    emit handlesChanged();
}

void CanonTetherSession::setCollectedHandles(QList<std::uint32_t> collected)
{
    if (collected == m_collectedHandles)
        return;
    m_collectedHandles = std::move(collected);
    emit handlesChanged();
}

void CanonTetherSession::wakeQueue()
{
    // Whoever waits for a queued handle (the downloader when idle, a shutter's wait for its
    // photo) goes on at once, not at the end of its pause; later waits take a new source.
    if (m_downloadQueue.isEmpty())
        return;
    m_queueWake.request_stop();
    m_queueWake = std::stop_source();
}

int CanonTetherSession::pendingShots(const QUuid& session) const
{
    int pending = m_ledger->pendingShots(session);
    for (const auto& [body, ledger] : m_awaited)
        pending += ledger->pendingShots(session);
    return pending;
}

CanonTetherSession::BodyChange CanonTetherSession::forgetBody(std::chrono::nanoseconds now)
{
    // Handles name objects only within one session of one camera; the capture session goes on.
    const bool hadFailures = !m_ledger->heldHandles().isEmpty();
    std::optional<CaptureTag> tag = m_ledger->sessionTag();
    // Shots the body still owes the host wait for it with their customers: the ledger is kept
    // for the body's return, its releases ageing no more meanwhile.
    if (!m_ledgerBody.isEmpty() && m_ledger->hasUnfinishedShots()) {
        m_ledger->setWatching(false, now);
        Log::shared().info("ptp",
            QString::number(m_ledger->unfinishedHandles().size())
                + QStringLiteral(" announced photo(s) and the releases not announced yet wait for this camera to "
                                 "come back"));
        m_awaited[m_ledgerBody] = m_ledger;
    }
    m_ledger = std::make_shared<PhotoLedger>();
    m_ledger->setSessionTag(std::move(tag));
    m_ledgerBody.clear();
    m_resuming = false;
    m_lostOnReturn.clear();
    return {hadFailures};
}

CanonTetherSession::BodyChange CanonTetherSession::serveBody(const QString& key)
{
    m_ledgerBody = key;
    const auto awaited = m_awaited.find(key);
    if (awaited == m_awaited.end())
        return {};
    std::optional<CaptureTag> tag = m_ledger->sessionTag();
    m_ledger = awaited->second;
    m_awaited.erase(awaited);
    m_ledger->setSessionTag(std::move(tag));
    m_resuming = true;
    Log::shared().info("ptp",
        QStringLiteral("camera back with ") + QString::number(m_ledger->unfinishedHandles().size())
            + QStringLiteral(" photo(s) not downloaded yet \u2014 looking for them"));
    return {true};
}

bool CanonTetherSession::setCapturing(bool on)
{
    if (m_isCapturing == on)
        return false;
    m_isCapturing = on;
    if (on)
        m_shutterFailure.reset();
    return true;
}
