#include "settings/DestinationSettings.h"

#include "foundation/DefaultsStore.h"
#include "presentation/AppSettingsStore.h"
#include "presentation/ThemeManager.h"
#include "settings/SettingsBackup.h"
#include "support/LogCapture.h"
#include "support/MemorySecretStore.h"
#include "upload/DestinationRegistry.h"
#include "upload/SFTPQueueManager.h"
#include "upload/UploadManager.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The registry and both running queue managers on their own defaults file, as
// the program holds them.
class DestinationSettingsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    DefaultsStore defaults{dir.filePath(QStringLiteral("defaults.json"))};
    MemorySecretStore secrets;
    DestinationRegistry registry{defaults, secrets};
    UploadManager upload{registry.primaryHTTP()};
    SFTPQueueManager sftp{registry.primarySFTP()};
    DestinationSettingsController controller{registry, upload, sftp, defaults};

    // The stored destination of a kind, read back from the defaults file itself.
    QJsonObject storedDestination(DestinationKind kind)
    {
        DefaultsStore reread(defaults.filePath());
        const QJsonValue list = reread.value(QStringLiteral("prefDestinations"));
        const auto data = DefaultsStore::dataFromJson(list);
        const QJsonArray array = data ? QJsonDocument::fromJson(*data).array() : list.toArray();
        for (const QJsonValue& value : array) {
            if (value.toObject().value(QStringLiteral("kind")).toString() == toRaw(kind))
                return value.toObject();
        }
        return {};
    }
};

// The settings screen's store over the same defaults, whose restores reach the destinations as on screen.
class DestinationImportTest : public DestinationSettingsTest {
protected:
    ThemeManager themes{defaults};
    std::unique_ptr<AppSettingsStore> store = [this] {
        AppSettingsStore::registerDefaults(defaults);
        auto made = std::make_unique<AppSettingsStore>(defaults, themes);
        QObject::connect(made.get(), &AppSettingsStore::settingsReplaced, &controller,
            [this] { controller.takeSettings(store->current()); });
        return made;
    }();

    /// Restores a settings file holding `record` (without the login).
    std::expected<void, QString> import(const AppSettings& record)
    {
        QJsonObject json = record.toJson();
        json.remove(QStringLiteral("prefAccount"));
        json.remove(QStringLiteral("prefLocationCode"));
        QFile file(dir.filePath(QStringLiteral("settings.json")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(json).toJson());
        file.close();
        return SettingsBackup::importFile(*store, file.fileName());
    }
};

TEST_F(DestinationSettingsTest, ARetryDelayReachesTheStoredListTheKeyAndTheRunningQueue)
{
    controller.setAutoRetry(DestinationKind::http, true);
    controller.setRetryDelay(DestinationKind::http, 120);

    EXPECT_EQ(storedDestination(DestinationKind::http).value(QStringLiteral("retryDelay")).toDouble(), 120);
    EXPECT_EQ(DefaultsStore(defaults.filePath()).value(QStringLiteral("prefUploadRetryDelay")), QJsonValue(120.0));
    EXPECT_EQ(upload.destination().retryDelay, 120);
    EXPECT_EQ(controller.primary(DestinationKind::http).retryDelay, 120);
    EXPECT_EQ(sftp.destination(), registry.primarySFTP()); // the other queue is not touched
}

TEST_F(DestinationSettingsTest, EachSettingGoesToItsKindAndMirrorsOnlyWhereItHasAKey)
{
    struct Case {
        const char* name;
        DestinationKind kind;
        std::function<void()> change;
        std::function<bool(const UploadDestination&)> applied;
        QString mirrorKey; // empty: nothing is mirrored
        QJsonValue mirrorValue;
    };
    const std::vector<Case> cases{
        {"http move", DestinationKind::http,
            [&] { controller.setPostAction(DestinationKind::http, PostUploadAction::move); },
            [](const UploadDestination& d) { return d.postAction == PostUploadAction::move; },
            QStringLiteral("prefPostUploadAction"), QJsonValue(QStringLiteral("move"))},
        {"sftp move", DestinationKind::sftp,
            [&] { controller.setPostAction(DestinationKind::sftp, PostUploadAction::move); },
            [](const UploadDestination& d) { return d.postAction == PostUploadAction::move; }, {}, {}},
        {"http off", DestinationKind::http, [&] { controller.setEnabled(DestinationKind::http, false); },
            [](const UploadDestination& d) { return !d.enabled; }, QStringLiteral("prefHttpUploadEnabled"),
            QJsonValue(false)},
        {"sftp off", DestinationKind::sftp, [&] { controller.setEnabled(DestinationKind::sftp, false); },
            [](const UploadDestination& d) { return !d.enabled; }, QStringLiteral("prefSFTPEnabled"),
            QJsonValue(false)},
        {"sftp auto start", DestinationKind::sftp, [&] { controller.setAutoStart(DestinationKind::sftp, true); },
            [](const UploadDestination& d) { return d.autoStartOnLaunch; }, QStringLiteral("prefAutoSFTPOnLaunch"),
            QJsonValue(true)},
        {"http no retry", DestinationKind::http, [&] { controller.setAutoRetry(DestinationKind::http, false); },
            [](const UploadDestination& d) { return !d.autoRetry; }, QStringLiteral("prefUploadAutoRetry"),
            QJsonValue(false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.removeValues({QStringLiteral("prefPostUploadAction"), QStringLiteral("prefHttpUploadEnabled"),
            QStringLiteral("prefSFTPEnabled"), QStringLiteral("prefAutoSFTPOnLaunch"),
            QStringLiteral("prefUploadAutoRetry")});
        c.change();
        EXPECT_TRUE(c.applied(controller.primary(c.kind)));
        const UploadDestination& running = c.kind == DestinationKind::http ? upload.destination() : sftp.destination();
        EXPECT_TRUE(c.applied(running));
        if (c.mirrorKey.isEmpty()) {
            EXPECT_FALSE(defaults.hasStoredValue(QStringLiteral("prefPostUploadAction")));
        } else {
            EXPECT_EQ(defaults.value(c.mirrorKey), c.mirrorValue);
        }
    }
    // Settings never start or stop a queue.
    EXPECT_FALSE(upload.isScanning());
    EXPECT_FALSE(sftp.isScanning());
}

TEST_F(DestinationSettingsTest, AChangeToAFallbackDestinationIsKept)
{
    ASSERT_TRUE(registry.remove(registry.primarySFTP().id));
    ASSERT_TRUE(registry.destinations(DestinationKind::sftp).isEmpty());

    controller.setAutoStart(DestinationKind::sftp, true);
    controller.setPostAction(DestinationKind::sftp, PostUploadAction::move);

    ASSERT_EQ(registry.destinations(DestinationKind::sftp).size(), 1);
    const UploadDestination kept = controller.primary(DestinationKind::sftp);
    EXPECT_TRUE(kept.autoStartOnLaunch);
    EXPECT_EQ(kept.postAction, PostUploadAction::move);
    EXPECT_EQ(sftp.destination(), kept);
    EXPECT_EQ(storedDestination(DestinationKind::sftp).value(QStringLiteral("postAction")).toString(),
        QStringLiteral("move"));
}

TEST_F(DestinationSettingsTest, AnUnusableUploadURLChangesNothing)
{
    controller.setRetryDelay(DestinationKind::http, 60);
    const QByteArray fileBefore = [&] {
        QFile f(defaults.filePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const QUrl runningBefore = upload.uploadURL();
    for (const char* text : {"", "https://exa mple.com/upload", "http://example.com/upload", "ftp://example.com/x",
             "https://operator:secret@example.com/upload", "example.com/upload", "https://example.com/upload#part"}) {
        SCOPED_TRACE(text);
        const auto committed = controller.commitUploadURL(QString::fromUtf8(text));
        EXPECT_FALSE(committed.has_value());
        EXPECT_FALSE(committed ? false : committed.error().isEmpty());
    }
    QFile file(defaults.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), fileBefore);
    EXPECT_EQ(upload.uploadURL(), runningBefore);
}

TEST_F(DestinationSettingsTest, AUsableUploadURLIsTakenOnceAndLoggedWithoutItsQuery)
{
    ptptest::LogCapture log;
    const QString url = QStringLiteral("https://upload.example.com/photos?token=s3cret");
    ASSERT_TRUE(controller.commitUploadURL(QStringLiteral("  ") + url).has_value());
    ASSERT_TRUE(controller.commitUploadURL(url).has_value()); // the same again: nothing to do

    EXPECT_EQ(controller.uploadURL(), url);
    EXPECT_EQ(upload.uploadURL(), QUrl(url));
    EXPECT_EQ(defaults.value(QStringLiteral("prefUploadURL")), QJsonValue(url));
    EXPECT_EQ(storedDestination(DestinationKind::http)
                  .value(QStringLiteral("http"))
                  .toObject()
                  .value(QStringLiteral("uploadURL")),
        QJsonValue(url));
    const QStringList lines = log.messages(QStringLiteral("upload"));
    ASSERT_EQ(lines.filter(QStringLiteral("destination updated")).size(), 1);
    EXPECT_FALSE(lines.join(u'\n').contains(QStringLiteral("s3cret")));

    // Loopback may be plain http: the service stand-in of the demo.
    EXPECT_TRUE(controller.commitUploadURL(QStringLiteral("http://127.0.0.1:8080/upload")).has_value());
}

TEST_F(DestinationSettingsTest, ARestoredRecordReachesTheDestinationsAndQueues)
{
    AppSettings record;
    record.autoUploadOnLaunch = true;
    record.uploadAutoRetry = false;
    record.uploadRetryDelay = 300;
    record.postUploadAction = QStringLiteral("move");
    record.uploadURL = QStringLiteral("https://restore.example.com/upload");
    record.autoSFTPOnLaunch = false;
    controller.setAutoStart(DestinationKind::sftp, true);

    controller.takeSettings(record);

    const UploadDestination http = controller.primary(DestinationKind::http);
    EXPECT_TRUE(http.autoStartOnLaunch);
    EXPECT_FALSE(http.autoRetry);
    EXPECT_EQ(http.retryDelay, 300);
    EXPECT_EQ(http.postAction, PostUploadAction::move);
    EXPECT_EQ(http.http->uploadURL, record.uploadURL);
    EXPECT_EQ(upload.destination(), http);
    EXPECT_FALSE(controller.primary(DestinationKind::sftp).autoStartOnLaunch);
    EXPECT_FALSE(sftp.destination().autoStartOnLaunch);
}

TEST_F(DestinationImportTest, AnImportedRetryDelayIsHeldToASecondToADay)
{
    // A settings file with an absurd delay, restored as the settings screen does.
    struct Case {
        double imported;
        double held;
    };
    for (const Case c : {Case{1e16, 86400}, Case{3e6, 86400}, Case{0, 1}, Case{5, 5}, Case{10, 10}, Case{120, 120}}) {
        const auto imported = import(AppSettings{.uploadRetryDelay = c.imported});
        ASSERT_TRUE(imported.has_value()) << imported.error().toStdString();

        EXPECT_EQ(store->current().uploadRetryDelay, c.held) << c.imported;
        EXPECT_EQ(DefaultsStore(defaults.filePath()).value(QStringLiteral("prefUploadRetryDelay")), QJsonValue(c.held))
            << c.imported;
        EXPECT_EQ(storedDestination(DestinationKind::http).value(QStringLiteral("retryDelay")).toDouble(), c.held)
            << c.imported;
        EXPECT_EQ(upload.destination().retryDelay, c.held) << c.imported;
        EXPECT_EQ(upload.nextRetryDelay(), std::chrono::milliseconds(qint64(c.held * 1000))) << c.imported;
    }

    // Chosen on the screen, the same rule.
    controller.setRetryDelay(DestinationKind::http, 1e16);
    EXPECT_EQ(upload.destination().retryDelay, 86400);
}

TEST_F(DestinationImportTest, AnImportedUploadURLFollowsTheSameRule)
{
    const auto importURL = [&](const QString& url) { return import(AppSettings{.uploadURL = url}); };
    // A receiver on the studio's network: taken, and the queue posts there.
    const QString local = QStringLiteral("http://192.168.1.10/upload");
    ASSERT_TRUE(importURL(local).has_value());
    EXPECT_EQ(upload.uploadURL(), QUrl(local));
    EXPECT_FALSE(upload.stopReason());
    EXPECT_FALSE(controller.uploadURLProblem());
    // Plain http to anywhere else: refused with the reason, nothing changed.
    const auto refused = importURL(QStringLiteral("http://photos.example.com/upload"));
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().contains("The upload URL must use https, or http for a host on the local network"))
        << refused.error().toStdString();
    EXPECT_EQ(upload.uploadURL(), QUrl(local));
}

TEST(SftpStatusTest, TheFirstCaseThatAppliesDecides)
{
    SFTPConfiguration valid;
    valid.host = QStringLiteral("files.example.com");
    valid.username = QStringLiteral("studio");
    valid.password = QStringLiteral("hunter2");
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

    SFTPConfiguration blankHost = valid;
    blankHost.host = QStringLiteral(" \t ");
    SFTPConfiguration noUser = valid;
    noUser.username.clear();
    SFTPConfiguration portZero = valid;
    portZero.port = 0;
    for (const SFTPConfiguration& config : {blankHost, noUser, portZero}) {
        const SftpStatus status = SftpStatus::of(config, SFTPLastTest::Outcome{true, when});
        EXPECT_EQ(status.text, QStringLiteral("Not set up"));
        EXPECT_EQ(status.tone, SftpStatus::Tone::warning);
        EXPECT_EQ(status.symbol, QStringLiteral("exclamationmark.circle"));
    }

    const SftpStatus untested = SftpStatus::of(valid, std::nullopt);
    EXPECT_EQ(untested.text, QStringLiteral("files.example.com:22 · not tested"));
    EXPECT_EQ(untested.symbol, QStringLiteral("questionmark.circle"));

    const SftpStatus failed = SftpStatus::of(valid, SFTPLastTest::Outcome{false, when});
    EXPECT_TRUE(failed.text.startsWith(QStringLiteral("files.example.com:22 · failed (")));
    EXPECT_EQ(failed.tone, SftpStatus::Tone::failure);
    const SftpStatus connected = SftpStatus::of(valid, SFTPLastTest::Outcome{true, when});
    EXPECT_TRUE(connected.text.startsWith(QStringLiteral("files.example.com:22 · connected (")));
    EXPECT_EQ(connected.symbol, QStringLiteral("checkmark.circle.fill"));
    for (const SftpStatus& status : {untested, failed, connected}) {
        EXPECT_FALSE(status.text.contains(QStringLiteral("studio")));
        EXPECT_FALSE(status.text.contains(QStringLiteral("hunter2")));
    }
}

TEST(SftpStatusTest, ReadsTheSavedSettingsAndTheLastTestKeys)
{
    QTemporaryDir dir;
    DefaultsStore defaults(dir.filePath(QStringLiteral("defaults.json")));
    MemorySecretStore secrets;
    EXPECT_EQ(SftpStatus::stored(defaults).text, QStringLiteral("Not set up"));

    SFTPConfiguration config;
    config.host = QStringLiteral(" host ");
    config.username = QStringLiteral("u");
    config.port = 2222;
    config.save(defaults, secrets);
    EXPECT_EQ(SftpStatus::stored(defaults).text, QStringLiteral(" host :2222 · not tested"));
    defaults.setValue(QStringLiteral("prefSFTPLastTestDate"), 0.0); // 0 means never tested
    EXPECT_EQ(SftpStatus::stored(defaults).tone, SftpStatus::Tone::secondary);
    SFTPLastTest::record(defaults, true, QDateTime::currentDateTimeUtc());
    EXPECT_EQ(SftpStatus::stored(defaults).tone, SftpStatus::Tone::success);
}

} // namespace
