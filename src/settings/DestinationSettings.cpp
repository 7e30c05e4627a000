/*
 * Applies edits from the upload sections to the destinations and words the SFTP status line. An
 * edit changes a copy of the kind's primary destination, which then goes to the registry and to
 * that kind's queue manager, and changed is emitted; the setters write the older settings keys
 * after that. A replaced settings record is merged field by field and takes the same route. The
 * status line is worked out separately, from a configuration and the last test outcome alone.
 */
#include "settings/DestinationSettings.h"

#include "foundation/DefaultsStore.h"
#include "foundation/Formatting.h"
#include "foundation/ServiceEndpoint.h"
#include "upload/DestinationRegistry.h"
#include "upload/SFTPQueueManager.h"
#include "upload/UploadManager.h"

#include <cmath>

namespace {

using Key = AppSettings::CodingKey;

} // namespace

const std::array<DestinationSettingsController::RetryOption, 5>& DestinationSettingsController::retryOptions()
{
    static const std::array<RetryOption, 5> options{{
        {QStringLiteral("10 seconds"), 10},
        {QStringLiteral("30 seconds"), 30},
        {QStringLiteral("1 minute"), 60},
        {QStringLiteral("2 minutes"), 120},
        {QStringLiteral("5 minutes"), 300},
    }};
    return options;
}

QString DestinationSettingsController::retryLabel(double seconds)
{
    struct Unit {
        double seconds;
        const char* one;
        const char* many;
    };
    for (const Unit unit : {Unit{86400, "day", "days"}, Unit{3600, "hour", "hours"}, Unit{60, "minute", "minutes"}}) {
        if (seconds >= unit.seconds) {
            const double count = seconds / unit.seconds;
            return QString::number(count, 'g', 4) + QLatin1Char(' ') + QLatin1String(count == 1 ? unit.one : unit.many);
        }
    }
    return QString::number(seconds, 'g', 4) + (seconds == 1 ? QStringLiteral(" second") : QStringLiteral(" seconds"));
}

DestinationSettingsController::DestinationSettingsController(DestinationRegistry& registry,
    UploadManager& uploadManager, SFTPQueueManager& sftpQueueManager, DefaultsStore& defaults, QObject* parent)
    : QObject(parent)
    , m_registry(registry)
    , m_uploadManager(uploadManager)
    , m_sftpQueueManager(sftpQueueManager)
    , m_defaults(defaults)
{
    // Changes made elsewhere reach the sections through this connection. As mutate also emits
    // changed itself, one edit can signal more than once; slots should simply read the state
    // again.
    connect(&registry, &DestinationRegistry::destinationsChanged, this, &DestinationSettingsController::changed);
}

UploadDestination DestinationSettingsController::primary(DestinationKind kind) const
{
    return kind == DestinationKind::http ? m_registry.primaryHTTP() : m_registry.primarySFTP();
}

void DestinationSettingsController::updateQueueManager(DestinationKind kind, const UploadDestination& destination)
{
    if (kind == DestinationKind::http)
        m_uploadManager.update(destination);
    else
        m_sftpQueueManager.update(destination);
}

void DestinationSettingsController::mutate(DestinationKind kind, const std::function<void(UploadDestination&)>& change)
{
    // Working on a copy means the registry sees one finished destination, not the separate steps
    // of the change.
    UploadDestination copy = primary(kind);
    change(copy);
    // A fallback (no destination of the kind yet) is added here, so the edit is kept.
    m_registry.update(copy);
    // The queue manager gets the very value the registry was given. The signal below comes after
    // both calls, so a slot that runs on it can read the new state.
    updateQueueManager(kind, copy);
    emit changed();
}

void DestinationSettingsController::setEnabled(DestinationKind kind, bool enabled)
{
    mutate(kind, [&](UploadDestination& d) { d.enabled = enabled; });
    // The older key is written after mutate has emitted changed, so a slot should take the value
    // from the destination and not from this key.
    m_defaults.set(DestinationKindTexts::of(kind).enabledLegacyKey, enabled);
}

void DestinationSettingsController::setAutoStart(DestinationKind kind, bool autoStart)
{
    mutate(kind, [&](UploadDestination& d) { d.autoStartOnLaunch = autoStart; });
    m_defaults.set(DestinationKindTexts::of(kind).autoStartLegacyKey, autoStart);
}

void DestinationSettingsController::setPostAction(DestinationKind kind, PostUploadAction action)
{
    mutate(kind, [&](UploadDestination& d) { d.postAction = action; });
    // The post action, the auto-retry and the retry delay have an older key for HTTP alone; an
    // SFTP edit of them goes to the destination and nowhere else.
    if (kind == DestinationKind::http)
        m_defaults.setValue(toRaw(Key::postUploadAction), toRaw(action));
}

void DestinationSettingsController::setAutoRetry(DestinationKind kind, bool autoRetry)
{
    mutate(kind, [&](UploadDestination& d) { d.autoRetry = autoRetry; });
    if (kind == DestinationKind::http)
        m_defaults.setValue(toRaw(Key::uploadAutoRetry), autoRetry);
}

void DestinationSettingsController::setRetryDelay(DestinationKind kind, double seconds)
{
    // The delay is adjusted once, up front, so the destination and the older key hold the same
    // number even when it differs from the one passed in.
    const double held = AppSettings::heldUploadRetryDelay(seconds);
    mutate(kind, [&](UploadDestination& d) { d.retryDelay = held; });
    if (kind == DestinationKind::http)
        m_defaults.setValue(toRaw(Key::uploadRetryDelay), held);
}

QString DestinationSettingsController::uploadURL() const
{
    const UploadDestination http = primary(DestinationKind::http);
    return http.http ? http.http->uploadURL : AppSettings::factoryDefaults().uploadURL;
}

std::optional<QString> DestinationSettingsController::uploadURLProblem() const
{
    const auto url = ServiceEndpoint::validatedUploadURL(uploadURL());
    return url ? std::nullopt : std::optional(url.error());
}

std::expected<void, QString> DestinationSettingsController::commitUploadURL(const QString& text)
{
    // Photos with customer data go to this address: a half-typed or plain-http
    // host never reaches a running queue.
    const auto url = ServiceEndpoint::validatedUploadURL(text);
    if (!url)
        return std::unexpected(url.error());
    const QString accepted = text.trimmed();
    // The trimmed text is compared, so spaces around the current URL cause no update and no
    // signal. The check above comes first on purpose: an unusable stored URL that is entered again
    // still gives its reason instead of passing as unchanged.
    if (accepted == uploadURL())
        return {};
    mutate(DestinationKind::http, [&](UploadDestination& d) {
        if (d.http)
            d.http->uploadURL = accepted;
    });
    m_defaults.setValue(toRaw(Key::uploadURL), accepted);
    return {};
}

void DestinationSettingsController::takeSettings(const AppSettings& settings)
{
    UploadDestination http = primary(DestinationKind::http);
    // The untouched copy allows a comparison at the end: a record that changes nothing for HTTP
    // causes no registry update, no queue update and no signal.
    const UploadDestination httpBefore = http;
    http.autoStartOnLaunch = settings.autoUploadOnLaunch;
    http.autoRetry = settings.uploadAutoRetry;
    // A delay that is not finite or is negative leaves the destination's present one in place: NaN
    // or -5 is ignored, while 45 goes on to be adjusted like a picked delay.
    if (std::isfinite(settings.uploadRetryDelay) && settings.uploadRetryDelay >= 0)
        http.retryDelay = AppSettings::heldUploadRetryDelay(settings.uploadRetryDelay);
    // Each value is judged alone. An unknown action or an unusable URL keeps the destination's
    // own, and the other fields are still taken.
    if (const auto action = fromRaw<PostUploadAction>(settings.postUploadAction))
        http.postAction = *action;
    if (http.http && ServiceEndpoint::validatedUploadURL(settings.uploadURL))
        http.http->uploadURL = settings.uploadURL.trimmed();
    // All HTTP fields go over in one mutate, so the queue does not see a mix of old and new
    // settings. No older keys are written, since the values come from the record that holds them.
    if (http != httpBefore)
        mutate(DestinationKind::http, [&](UploadDestination& d) { d = http; });

    // Auto-start is the one SFTP value taken from the record; the other SFTP settings stay as they
    // are.
    if (primary(DestinationKind::sftp).autoStartOnLaunch != settings.autoSFTPOnLaunch)
        mutate(DestinationKind::sftp, [&](UploadDestination& d) { d.autoStartOnLaunch = settings.autoSFTPOnLaunch; });
}

SftpStatus SftpStatus::of(const SFTPConfiguration& config, const std::optional<SFTPLastTest::Outcome>& lastTest)
{
    // The configuration is checked before the test outcome, so an old successful test cannot show
    // "connected" for settings that are no longer valid. With valid settings and no test, host
    // "example" and port 22 give "example:22 · not tested".
    if (!config.isValid())
        return {QStringLiteral("exclamationmark.circle"), Tone::warning, QStringLiteral("Not set up")};
    const QString address = config.host + QLatin1Char(':') + QString::number(config.port);
    if (!lastTest)
        return {QStringLiteral("questionmark.circle"), Tone::secondary, address + QStringLiteral(" · not tested")};
    const QString when = formattedShort(lastTest->date);
    if (!lastTest->ok) {
        return {QStringLiteral("xmark.octagon.fill"), Tone::failure,
            address + QStringLiteral(" · failed (") + when + QLatin1Char(')')};
    }
    return {QStringLiteral("checkmark.circle.fill"), Tone::success,
        address + QStringLiteral(" · connected (") + when + QLatin1Char(')')};
}

SftpStatus SftpStatus::stored(DefaultsStore& defaults)
{
    SFTPConfiguration config;
    // A record that is missing or cannot be decoded leaves the default configuration, which goes
    // through the same validity check as a saved one.
    if (const auto data = DefaultsStore::dataFromJson(defaults.value(QLatin1String(SFTPConfiguration::defaultsKey))))
        config = SFTPConfiguration::fromJson(*data).value_or(SFTPConfiguration{});
    std::optional<SFTPLastTest::Outcome> lastTest;
    // A date of 0 or less means no test.
    if (const double seconds = defaults.get(SettingsKeys::sftpLastTestDate); seconds > 0) {
        // The date is kept as seconds since the epoch with a fraction, so it is scaled and rounded
        // to milliseconds: 1.5 becomes 1500.
        lastTest = SFTPLastTest::Outcome{defaults.get(SettingsKeys::sftpLastTestOk),
            QDateTime::fromMSecsSinceEpoch(qRound64(seconds * 1000.0), Qt::UTC)};
    }
    return of(config, lastTest);
}
