#include "settings/SettingsBackup.h"

#include "foundation/DefaultsStore.h"
#include "presentation/AppSettingsStore.h"
#include "presentation/ThemeManager.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class SettingsBackupTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    DefaultsStore defaults{dir.filePath(QStringLiteral("defaults.json"))};
    ThemeManager themes{defaults};
    std::unique_ptr<AppSettingsStore> store = [this] {
        AppSettingsStore::registerDefaults(defaults);
        return std::make_unique<AppSettingsStore>(defaults, themes);
    }();
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'734'480'000'250, Qt::UTC);

    QByteArray defaultsFile()
    {
        QFile file(defaults.filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    static QByteArray withChange(const QByteArray& json, const QString& key, const QJsonValue& value)
    {
        QJsonObject object = QJsonDocument::fromJson(json).object();
        if (value.isUndefined())
            object.remove(key);
        else
            object.insert(key, value);
        return QJsonDocument(object).toJson();
    }
};

TEST_F(SettingsBackupTest, FileNameIsTheSecondsWithTheirFraction)
{
    EXPECT_EQ(SettingsBackup::exportFileName(now), QStringLiteral("QuorvexSettings-1734480000.25.json"));
    EXPECT_EQ(SettingsBackup::exportFileName(QDateTime::fromSecsSinceEpoch(1'734'480'000, Qt::UTC)),
        QStringLiteral("QuorvexSettings-1734480000.0.json"));
}

TEST_F(SettingsBackupTest, ExportHoldsWhatIsStoredNowPrivatelyAndWithoutTheLogin)
{
    defaults.setValue(QStringLiteral("prefAccount"), QStringLiteral("studio-account"));
    defaults.setValue(QStringLiteral("prefLocationCode"), QStringLiteral("LOC-4711"));
    defaults.setValue(QStringLiteral("prefScanOnly"), true); // written by a screen, not through the store

    const auto path = SettingsBackup::writeExport(*store, dir.path(), now);
    ASSERT_TRUE(path.has_value()) << path.error().toStdString();
    EXPECT_EQ(QFileInfo(*path).fileName(), SettingsBackup::exportFileName(now));
    const QFileDevice::Permissions mode = QFileInfo(*path).permissions();
    EXPECT_TRUE(mode.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const QFileDevice::Permissions others
        = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    EXPECT_FALSE(mode & others); // the temporary folder is shared
    QFile file(*path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes, store->exportJSON());
    const QJsonObject json = QJsonDocument::fromJson(bytes).object();
    EXPECT_EQ(json.value(QStringLiteral("prefScanOnly")), QJsonValue(true));
    EXPECT_FALSE(bytes.contains("studio-account"));
    EXPECT_FALSE(bytes.contains("LOC-4711"));
    EXPECT_EQ(json.size(), AppSettings::kKeyCount - 2);
}

TEST_F(SettingsBackupTest, ExportThenImportIsTheIdentity)
{
    AppSettings changed;
    changed.appTheme = QStringLiteral("Dark");
    changed.entryType = QStringLiteral("email");
    changed.uploadRetryDelay = 120;
    changed.logLevel = 2;
    changed.account = QStringLiteral("kept");
    store->applySettings(changed);
    const auto path = SettingsBackup::writeExport(*store, dir.path(), now);
    ASSERT_TRUE(path.has_value());

    store->resetToDefaults();
    defaults.setValue(QStringLiteral("prefAccount"), QStringLiteral("kept"));
    ASSERT_TRUE(SettingsBackup::importFile(*store, *path).has_value());
    EXPECT_EQ(store->current(), changed);
    EXPECT_EQ(store->snapshot(), changed);
}

TEST_F(SettingsBackupTest, ABadFileIsRefusedWithNothingChanged)
{
    store->applySettings(AppSettings{.appTheme = "Light", .logLevel = 2});
    const QByteArray good = store->exportJSON();
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason; // a piece of the message after the file name
    };
    const Case cases[] = {
        {"malformed", "{\"prefAppTheme\": ", "not valid JSON"},
        {"array", "[1, 2]", "JSON object"},
        {"missing key", withChange(good, QStringLiteral("prefLogLevel"), QJsonValue::Undefined), "prefLogLevel"},
        {"wrong type", withChange(good, QStringLiteral("prefScanOnly"), QStringLiteral("yes")), "prefScanOnly"},
        {"fractional level", withChange(good, QStringLiteral("prefLogLevel"), 1.5), "prefLogLevel"},
        {"plain http upload", withChange(good, QStringLiteral("prefUploadURL"), QStringLiteral("http://example.com/u")),
            "prefUploadURL"},
        {"negative delay", withChange(good, QStringLiteral("prefUploadRetryDelay"), -5), "prefUploadRetryDelay"},
    };
    const QByteArray before = defaultsFile();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeFile(QStringLiteral("settings \"%1\".json").arg(QString::fromUtf8(c.name)), c.bytes);
        const auto imported = SettingsBackup::importFile(*store, path);
        ASSERT_FALSE(imported.has_value());
        EXPECT_TRUE(imported.error().startsWith(
            QStringLiteral("Couldn't import \"settings \"%1\".json\": ").arg(QString::fromUtf8(c.name))))
            << imported.error().toStdString();
        EXPECT_TRUE(imported.error().contains(QString::fromUtf8(c.reason))) << imported.error().toStdString();
        EXPECT_EQ(defaultsFile(), before);
        EXPECT_EQ(store->current().appTheme, QStringLiteral("Light"));
    }
}

TEST_F(SettingsBackupTest, AMissingOrHugeFileIsRefused)
{
    const auto missing = SettingsBackup::importFile(*store, dir.filePath(QStringLiteral("gone.json")));
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().startsWith(QStringLiteral("Couldn't import \"gone.json\": ")));

    const QString huge = writeFile(QStringLiteral("huge.json"), QByteArray(SettingsBackup::kMaxImportBytes + 1, ' '));
    EXPECT_FALSE(SettingsBackup::importFile(*store, huge).has_value());
}

TEST_F(SettingsBackupTest, AnExportThatCannotBeWrittenSaysSo)
{
    const auto failed = SettingsBackup::writeExport(*store, dir.filePath(QStringLiteral("no/such/folder")), now);
    ASSERT_FALSE(failed.has_value());
    EXPECT_TRUE(failed.error().startsWith(QStringLiteral("Couldn't prepare export: ")));
}

} // namespace
