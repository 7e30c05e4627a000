#pragma once

#include "foundation/AppSettings.h"
#include "settings/DestinationKindTexts.h"
#include "sftp/SFTPConfiguration.h"

#include <QDateTime>
#include <QObject>

#include <array>
#include <expected>
#include <functional>
#include <optional>

class DefaultsStore;
class DestinationRegistry;
class SFTPQueueManager;
class UploadManager;

/// The edits of the settings screen's two destination sections. Each change
/// goes the one way `mutate` takes: the kind's primary destination (a
/// fallback included, which the registry then keeps), the registry, the
/// queue manager of that kind, then the older per-setting keys. A whole
/// settings record that replaces the stored one (import, reset) reaches the
/// destinations the same way. GUI thread only.
class DestinationSettingsController final : public QObject {
    Q_OBJECT
public:
    struct RetryOption {
        QString label;
        double seconds = 0;
    };
    static const std::array<RetryOption, 5>& retryOptions();
    /// How the picker names a delay that is none of the options ("5 seconds", "1.5 minutes").
    static QString retryLabel(double seconds);

    DestinationSettingsController(DestinationRegistry& registry, UploadManager& uploadManager,
        SFTPQueueManager& sftpQueueManager, DefaultsStore& defaults, QObject* parent = nullptr);

    /// The destination the section of `kind` edits, read anew each time.
    UploadDestination primary(DestinationKind kind) const;

    /// Runs `change` on a copy of the primary destination and hands the copy on.
    void mutate(DestinationKind kind, const std::function<void(UploadDestination&)>& change);

    void setEnabled(DestinationKind kind, bool enabled);
    void setAutoStart(DestinationKind kind, bool autoStart);
    void setPostAction(DestinationKind kind, PostUploadAction action);
    void setAutoRetry(DestinationKind kind, bool autoRetry);
    void setRetryDelay(DestinationKind kind, double seconds);

    /// The HTTP destination's upload URL, or the factory one when it has none.
    QString uploadURL() const;
    /// Why the stored upload URL cannot be used (the queue then sends nothing); none when it can.
    std::optional<QString> uploadURLProblem() const;
    /// Takes the URL field's text when editing ends. A text that is no usable
    /// upload URL changes nothing and gives the reason; the same URL again
    /// changes nothing either.
    std::expected<void, QString> commitUploadURL(const QString& text);

    /// Carries the upload settings of a record that replaced the stored one
    /// to the primary destinations and their queues.
    void takeSettings(const AppSettings& settings);

signals:
    /// The destinations changed (here or elsewhere): the sections read them again.
    void changed();

private:
    void updateQueueManager(DestinationKind kind, const UploadDestination& destination);

    DestinationRegistry& m_registry;
    UploadManager& m_uploadManager;
    SFTPQueueManager& m_sftpQueueManager;
    DefaultsStore& m_defaults;
};

/// The status line of the SFTP section, from the saved connection settings
/// and the last connection test.
struct SftpStatus {
    enum class Tone { warning, secondary, failure, success };
    QString symbol;
    Tone tone{};
    QString text;

    /// `lastTest` none: never tested. The user name and password never show.
    static SftpStatus of(const SFTPConfiguration& config, const std::optional<SFTPLastTest::Outcome>& lastTest);
    /// The same, read from the user defaults without touching the secrets or the log.
    static SftpStatus stored(DefaultsStore& defaults);
};
