// The Canon event stream.
#include "ptp/CanonCameraController.h"

#include "foundation/Log.h"
#include "ptp/CanonEOSOpcode.h"
#include "ptp/PTPFormat.h"

namespace {
constexpr qsizetype kDumpLimit = 512;
constexpr qsizetype kDumpLineBytes = 64;
} // namespace

// Sends one GetEvent and parses its whole reply. A failed send and a refused response both come
// back as the error, so an empty list means a successful poll that parsed to no events.
CanonCameraController::Result<std::vector<CanonEvent>> CanonCameraController::pollEvents(bool quiet)
{
    const auto response = m_session->send(CanonEOSOpcode::getEvent, {}, std::nullopt, quiet);
    if (!response)
        return std::unexpected(response.error());
    if (auto ok = response->throwIfError(); !ok)
        return std::unexpected(ok.error());
    return CanonEvent::parseAll(response->data);
}

CanonCameraController::Result<std::vector<CanonEvent>> CanonCameraController::pollEventsWithRawDump()
{
    // Outside remote mode nothing is sent and the caller gets an empty list rather than an error.
    if (!m_hasEnteredRemoteMode.load())
        return std::vector<CanonEvent>{};
    const auto response = m_session->send(CanonEOSOpcode::getEvent);
    if (!response)
        return std::unexpected(response.error());
    if (auto ok = response->throwIfError(); !ok)
        return std::unexpected(ok.error());

    const QByteArray& data = response->data;
    const qsizetype n = data.size();
    Log::shared().debug(
        "ptp.event", QStringLiteral("RAW GetEvent response: ") + QString::number(n) + QStringLiteral(" bytes"));
    // The inner minimum keeps the last slice inside the data: 150 bytes give lines at 0, 64 and
    // 128, the last with 22 bytes. A 600-byte reply gives eight lines and a note of 88 more.
    for (qsizetype offset = 0; offset < std::min(n, kDumpLimit); offset += kDumpLineBytes) {
        const QByteArrayView line = QByteArrayView(data).sliced(offset, std::min(kDumpLineBytes, n - offset));
        Log::shared().debug("ptp.event",
            QStringLiteral("  +") + QString::number(offset).rightJustified(4, QLatin1Char('0')) + QStringLiteral(": ")
                + ptpHexDump(line, line.size()));
    }
    if (n > kDumpLimit)
        Log::shared().debug("ptp.event",
            QStringLiteral("  \u2026 (") + QString::number(n - kDumpLimit) + QStringLiteral(" more bytes)"));
    // The dump limit shortens only the log; parsing gets every byte.
    return CanonEvent::parseAll(data);
}
