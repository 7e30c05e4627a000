/*
 * Default session for a backend: each upload goes to the backend's own upload() with the
 * configuration copied at the start.
 */
#include "sftp/SFTPBackend.h"

namespace {

// A connection per upload, for backends that keep none.
class ConnectionPerUpload final : public SFTPSession {
public:
    ConnectionPerUpload(SFTPBackend& backend, SFTPConfiguration config)
        : m_backend(backend)
        , m_config(std::move(config))
    {
    }
    SFTPTransferResult upload(const QString& localPath, const std::optional<QString>& remoteName,
        const std::optional<QString>& remotePath, const SFTPBackend::LogFn& log,
        const SFTPBackend::ProgressFn& progress) override
    {
        // Counts calls, so an upload that fails before connecting counts too.
        ++m_uploads;
        return m_backend.upload(localPath, remoteName, remotePath, m_config, log, progress);
    }
    int connectionsOpened() const override { return m_uploads; }

private:
    // Not owned: the backend must outlive the session.
    SFTPBackend& m_backend;
    const SFTPConfiguration m_config;
    int m_uploads = 0;
};

} // namespace

// A backend whose upload() goes through session() must override this, or the two call each other
// without end.
std::unique_ptr<SFTPSession> SFTPBackend::session(const SFTPConfiguration& config)
{
    return std::make_unique<ConnectionPerUpload>(*this, config);
}
