// Read-only probes of what the camera reports.
#include "ptp/CanonCameraController.h"

#include "foundation/Log.h"
#include "ptp/CanonEOSOpcode.h"
#include "ptp/PTPDecoder.h"
#include "ptp/PTPFormat.h"
#include "ptp/PTPOpcode.h"

namespace {
constexpr qsizetype kDumpBytes = 64;
constexpr qsizetype kHandleDumpBytes = 32;
constexpr std::uint32_t kProbedHandles = 5;

// Formats the response code along with the data, so a refused request shows up in the log as well
// as an accepted one.
QString codeAndData(const PTPSession::Response& response, qsizetype dumpBytes)
{
    return QStringLiteral("code=0x") + ptpHex4(response.code) + QStringLiteral(" data=")
        + ptpHexDump(response.data, dumpBytes);
}
} // namespace

// A failed send and a refusal both become nullopt, so the caller cannot tell them apart. The
// response is not const because its data is moved out.
std::optional<QByteArray> CanonCameraController::probeDeviceInfo()
{
    auto response = m_session->send(PTPOpcode::getDeviceInfo);
    if (!response || !response->isOK())
        return std::nullopt;
    return std::move(response->data);
}

// In standard PTP the first parameter 0xFFFFFFFF asks for all storages, and the zeros leave format
// and parent unrestricted. An empty result can mean no objects, a failed send, a refusal or an
// undecodable list; listObjectHandles keeps these cases apart.
std::vector<std::uint32_t> CanonCameraController::probeObjectHandlesAll()
{
    const auto response = m_session->send(PTPOpcode::getObjectHandles, {0xFFFFFFFF, 0, 0});
    if (!response || !response->isOK())
        return {};
    return PTPDecoder(response->data).readUInt32List().value_or(std::vector<std::uint32_t>{});
}

// Logs what each request returns and hands nothing back. The Canon storage request and the handle
// probe run even when the standard storage list fails.
void CanonCameraController::dumpStorageInfo()
{
    Log& log = Log::shared();
    log.debug("ptp", QStringLiteral("=== Storage Diagnostics ==="));

    const auto ids = m_session->send(PTPOpcode::getStorageIDs);
    if (!ids) {
        log.error("ptp", QStringLiteral("GetStorageIDs failed"));
    } else {
        log.debug("ptp", QStringLiteral("GetStorageIDs (0x1004): ") + codeAndData(*ids, kDumpBytes));
        // The ID list is decoded only from an OK response; a refusal or an undecodable list skips
        // the per-storage requests.
        const auto storages = ids->isOK() ? PTPDecoder(ids->data).readUInt32List() : std::nullopt;
        if (storages) {
            log.debug("ptp", QStringLiteral("  ") + QString::number(storages->size()) + QStringLiteral(" storage(s)"));
            for (size_t i = 0; i < storages->size(); ++i) {
                const std::uint32_t storage = (*storages)[i];
                log.debug("ptp",
                    QStringLiteral("  storage[") + QString::number(i) + QStringLiteral("] = 0x") + ptpHex8(storage));
                // Only a failed send leaves no line here; a refusal is logged with its code.
                if (const auto info = m_session->send(PTPOpcode::getStorageInfo, {storage}))
                    log.debug("ptp", QStringLiteral("  StorageInfo: ") + codeAndData(*info, kDumpBytes));
                if (const auto handles = m_session->send(PTPOpcode::getObjectHandles, {storage, 0, 0}))
                    log.debug("ptp", QStringLiteral("  ObjectHandles: ") + codeAndData(*handles, kHandleDumpBytes));
            }
        }
    }

    if (const auto canonIds = m_session->send(CanonEOSOpcode::getStorageIDs))
        log.debug("ptp", QStringLiteral("Canon GetStorageIDs (0x9101): ") + codeAndData(*canonIds, kDumpBytes));

    log.debug("ptp", QStringLiteral("Brute-force handle probe:"));
    // Handles 1 to 5 are tried without checking that they exist. Each goes through the Canon and
    // then the standard request, so the two codes and data lengths can be compared side by side.
    for (std::uint32_t handle = 1; handle <= kProbedHandles; ++handle) {
        const QString prefix = QStringLiteral("  handle ") + QString::number(handle);
        if (const auto canon = m_session->send(CanonEOSOpcode::getObjectInfo, {handle}))
            log.debug("ptp",
                prefix + QStringLiteral(": Canon GetObjectInfo=0x") + ptpHex4(canon->code) + QStringLiteral(" dataLen=")
                    + QString::number(canon->data.size()));
        if (const auto standard = m_session->send(PTPOpcode::getObjectInfo, {handle}))
            log.debug("ptp",
                prefix + QStringLiteral(": Std GetObjectInfo=0x") + ptpHex4(standard->code)
                    + QStringLiteral(" dataLen=") + QString::number(standard->data.size()));
    }
    log.debug("ptp", QStringLiteral("=== End Storage Diagnostics ==="));
}
