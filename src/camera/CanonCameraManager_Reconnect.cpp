// A body that goes and comes back: its shots not on disk yet wait for it with their customers,
// are looked for again when it is back, and are fetched, or reported when it no longer holds them.
#include "camera/CanonCameraManager.h"

#include "camera/HandleText.h"
#include "camera/TetherStatusTexts.h"
#include "foundation/Log.h"
#include "ptp/PTPResponse.h"

#include <QSet>

namespace {

const QString kDisconnected = QStringLiteral("the camera was disconnected");

} // namespace

QString CanonCameraManager::bodyKey(const CameraDevice& device)
{
    if (const auto& info = device.deviceInfo(); info && !info->serialNumber.trimmed().isEmpty())
        return QStringLiteral("serial:") + info->serialNumber.trimmed();
    if (const QString usb = device.usbInfo().serialNumber.trimmed(); !usb.isEmpty())
        return QStringLiteral("usb:") + usb;
    return QStringLiteral("port:") + device.name() + QLatin1Char('@') + device.path();
}

void CanonCameraManager::forgetObjects()
{
    if (m_tether.forgetBody(m_executor.now()).failuresChanged)
        emit failuresChanged();
}

void CanonCameraManager::resumeLedgerOf(const QString& body)
{
    if (m_tether.serveBody(body).failuresChanged)
        emit failuresChanged();
}

Co::Task<QList<std::uint32_t>> CanonCameraManager::resumeUnfinishedShots(
    std::shared_ptr<CanonCameraController> controller, QList<std::uint32_t> reported)
{
    const std::shared_ptr<PhotoLedger> ledger = m_tether.sharedLedger();
    const QList<std::uint32_t> unfinished = ledger->unfinishedHandles();
    QSet<std::uint32_t> held(reported.cbegin(), reported.cend());
    QSet<std::uint32_t> unknown;
    if (!unfinished.isEmpty()) {
        // A shot the body saved on its card is not reported again: its storages tell.
        const auto list = [controller] { return controller->listObjectHandles(); };
        const auto stored = co_await m_executor.onDevice(list);
        if (controller != m_connection.controller())
            co_return QList<std::uint32_t>{};
        if (stored)
            held.unite(QSet<std::uint32_t>(stored->cbegin(), stored->cend()));
        // Neither reported nor stored (a picture kept in its memory that the body did not
        // report again): the body is asked about it; only "no such object" means gone.
        for (const std::uint32_t handle : unfinished) {
            if (held.contains(handle))
                continue;
            const auto describe = [controller, handle] { return controller->getObjectInfo(handle); };
            const auto info = co_await m_executor.onDevice(describe);
            if (controller != m_connection.controller())
                co_return QList<std::uint32_t>{};
            if (info)
                held.insert(handle);
            else if (info.error().responseCode() != PTPResponse::invalidObjectHandle)
                unknown.insert(handle);
        }
    }
    ledger->reconnected();
    std::vector<PhotoLedger::Lost> lost;
    QList<std::uint32_t> fetch = reported;
    for (const std::uint32_t handle : unfinished) {
        if (held.contains(handle) || unknown.contains(handle)) {
            if (!fetch.contains(handle))
                fetch.append(handle);
        } else if (auto gone = ledger->gone(handle)) {
            lost.push_back(std::move(*gone));
        }
    }
    if (!lost.empty() || !unfinished.isEmpty())
        Log::shared().info("ptp",
            QStringLiteral("after the reconnection: ") + QString::number(unfinished.size() - qsizetype(lost.size()))
                + QStringLiteral(" photo(s) still on the camera, ") + QString::number(lost.size())
                + QStringLiteral(" gone"));
    // Said with the releases whose objects do not come either, once the stale objects are in.
    m_tether.setLostOnReturn(std::move(lost));
    co_return fetch;
}

void CanonCameraManager::reportLost(const std::vector<PhotoLedger::Lost>& lost)
{
    if (lost.empty())
        return;
    const QStringList lines = TetherStatusTexts::lostPhotos(lost, kDisconnected);
    for (const QString& line : lines)
        Log::shared().error("ptp", line);
    m_lostPhotoReports += lines;
    emit lostPhotosChanged();
    emit failuresChanged();
}

void CanonCameraManager::dismissLostPhotoReports()
{
    if (m_lostPhotoReports.isEmpty())
        return;
    m_lostPhotoReports.clear();
    emit lostPhotosChanged();
    emit failuresChanged();
}
