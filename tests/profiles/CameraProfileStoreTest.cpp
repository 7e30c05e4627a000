/*
 * Runs the camera profile store against the simulated camera body of CameraRig and a temporary
 * folder. A profile is captured from the manager's current settings, saved as a JSON file, read
 * back by a store or applied to the body again. The tests compare three places that must agree:
 * the raw property values on the body, the labels the manager shows, and the files on disk.
 * Settings reach the body asynchronously, so a test lets the rig settle or waits on a condition
 * before it reads them. The log is cleared just before a step whose messages are checked in full.
 */
#include "profiles/CameraProfileStore.h"
#include "profiles/CameraProfileListModel.h"

#include "ptp/CanonEOSOpcode.h"
#include "ptp/CanonProperty.h"
#include "ptp/CanonValueTable.h"
#include "support/CameraRig.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

using namespace cameratest;
using namespace Qt::Literals::StringLiterals;

namespace {

// Adds profile helpers to the camera rig. The helpers that use ASSERT macros return void, as
// GoogleTest requires, and a failed assertion there leaves the helper itself.
class CameraProfileStoreTest : public CameraRig {
protected:
    QString folder() const { return temp.path() + u"/CanonProfiles"_s; }

    /// The body in manual exposure, so that every setting of a profile can be sent.
    void connectInManual()
    {
        connectCamera();
        body->turnModeDial(3);
        manager->refreshAllSettings();
        settle();
        // The option lists arrive some time after the refresh. More than two entries are needed
        // because other() may ask for index 2.
        ASSERT_TRUE(runUntil([&] {
            return manager->settingLabels().apertureOptions.size() > 2
                && manager->settingLabels().shutterSpeedOptions.size() > 2;
        }));
        // A copy of the list, so that the index used to set the speed and the one used to check it
        // mean the same entry even if the camera reports its options again. With three options the
        // middle is 3 / 2 = 1, and other() then picks index 2.
        const QStringList shutters = manager->settingLabels().shutterSpeedOptions;
        ASSERT_GT(shutters.size(), 2);
        manager->setShutterSpeed(shutters.at(shutters.size() / 2));
        ASSERT_TRUE(
            runUntil([&] { return manager->settingLabels().shutterSpeed == shutters.at(shutters.size() / 2); }));
    }

    /// An option other than `shown`.
    static QString other(const QStringList& options, const QString& shown)
    {
        // Picks index 1 unless that is the shown one, then index 2. A shown value missing from the
        // list gives indexOf -1 and so index 1. The list needs three entries to cover both cases.
        return options.at(options.indexOf(shown) == 1 ? 2 : 1);
    }

    void applyAndWait(const CameraProfile& profile)
    {
        bool done = false;
        // The coroutine reads its captures through this closure after each suspension, so the
        // closure is a named local that lives on while the loop below waits for done. Spawning a
        // temporary lambda would leave the resumed coroutine with dangling captures.
        auto run = [&]() -> Co::Task<> {
            co_await CameraProfileStore::apply(profile, *manager);
            done = true;
        };
        scope.spawn(run());
        ASSERT_TRUE(runUntil([&] { return done; }));
    }

    /// Puts a non-empty folder where the profile file `id`.json goes.
    void blockFile(const QString& id) const
    {
        const QString path = folder() + u'/' + id + u".json"_s;
        // The result is ignored because the profile may never have been saved, in which case there
        // is no file to remove.
        QFile::remove(path);
        ASSERT_TRUE(QDir().mkpath(path));
        // Opening for writing creates the file, which keeps the folder from being removed as an
        // empty one.
        QFile inside(path + u"/x"_s);
        ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    }

    // A property the body does not have reads as 0xFFFFFFFF. A profile's raw code is at most
    // 65535, so the two cannot compare equal by accident.
    std::uint32_t onBody(std::uint16_t code) const { return body->propertyValue(code).value_or(0xFFFFFFFF); }

    // Belongs to the derived class, so it is destroyed before the members that CameraRig holds and
    // that a spawned task may use.
    Co::Scope scope;
};

TEST_F(CameraProfileStoreTest, CaptureRecordsTheCodesOfTheShownValues)
{
    connectInManual();
    const CameraProfile p = CameraProfileStore::capture(*manager, u"Portrait"_s);
    EXPECT_EQ(p.name, u"Portrait"_s);
    EXPECT_EQ(p.sourceCameraModel, manager->cameraName());
    // Fatal, because the lines below dereference these optionals; the labels are printed to show
    // which setting was missing.
    ASSERT_TRUE(p.aperture && p.shutterSpeed && p.iso && p.whiteBalance && p.imageQuality)
        << manager->settingLabels().aperture.toStdString() << " | "
        << manager->settingLabels().shutterSpeed.toStdString() << " | " << manager->settingLabels().iso.toStdString()
        << " | " << manager->settingLabels().whiteBalance.toStdString() << " | "
        << manager->settingLabels().imageQuality.toStdString();
    EXPECT_EQ(p.aperture->raw, onBody(CanonProperty::aperture));
    EXPECT_EQ(p.aperture->label, manager->settingLabels().aperture);
    EXPECT_EQ(p.shutterSpeed->raw, onBody(CanonProperty::shutterSpeed));
    EXPECT_EQ(p.iso->raw, onBody(CanonProperty::iso));
    EXPECT_EQ(p.whiteBalance->raw, onBody(CanonProperty::whiteBalance));
    // Image quality is a list of datasets and not a single code, so it is compared through its
    // label.
    EXPECT_EQ(p.imageQuality->label(), manager->settingLabels().imageQuality);
}

TEST_F(CameraProfileStoreTest, CaptureBeforeTheCameraReportsLeavesEverySettingOut)
{
    // No camera is connected here, so the manager has no values to record and the settings stay
    // absent instead of being stored as zero.
    const CameraProfile p = CameraProfileStore::capture(*manager, u"Nothing yet"_s);
    EXPECT_FALSE(p.aperture || p.shutterSpeed || p.iso || p.whiteBalance || p.imageQuality);
    EXPECT_EQ(p.summary(), u"Empty"_s);
}

TEST_F(CameraProfileStoreTest, ApplyPutsTheBodyBackIntoTheProfilesSettings)
{
    connectInManual();
    const CameraProfile p = CameraProfileStore::capture(*manager, u"Studio"_s);
    // Moves four settings away from the captured ones; without this, the checks after applying
    // would pass even if nothing had been sent.
    manager->setAperture(other(manager->settingLabels().apertureOptions, manager->settingLabels().aperture));
    manager->setShutterSpeed(
        other(manager->settingLabels().shutterSpeedOptions, manager->settingLabels().shutterSpeed));
    manager->setISO(other(manager->settingLabels().isoOptions, manager->settingLabels().iso));
    manager->setWhiteBalance(
        other(manager->settingLabels().whiteBalanceOptions, manager->settingLabels().whiteBalance));
    settle();
    // Every setting is off the profile's before it is applied.
    ASSERT_NE(onBody(CanonProperty::aperture), p.aperture->raw);
    ASSERT_NE(onBody(CanonProperty::shutterSpeed), p.shutterSpeed->raw);
    ASSERT_NE(onBody(CanonProperty::iso), p.iso->raw);
    ASSERT_NE(onBody(CanonProperty::whiteBalance), p.whiteBalance->raw);
    log.clear();

    applyAndWait(p);
    EXPECT_EQ(onBody(CanonProperty::aperture), p.aperture->raw);
    EXPECT_EQ(onBody(CanonProperty::shutterSpeed), p.shutterSpeed->raw);
    EXPECT_EQ(onBody(CanonProperty::iso), p.iso->raw);
    EXPECT_EQ(onBody(CanonProperty::whiteBalance), p.whiteBalance->raw);
    EXPECT_EQ(manager->settingLabels().iso, p.iso->label);
    EXPECT_FALSE(manager->lastErrorMessage().has_value());
    // The list is compared whole: a setting that could not be applied would add a line between
    // these two, as the next test shows.
    EXPECT_EQ(log.messages(u"profile"_s),
        (QStringList{u"applying Studio \u2192 "_s + manager->cameraName(), u"apply complete: Studio"_s}));
}

TEST_F(CameraProfileStoreTest, AQualityTheCameraDoesNotOfferIsLoggedAndTheRestIsStillSent)
{
    connectInManual();
    CameraProfile p = CameraProfileStore::capture(*manager, u"Odd"_s);
    p.imageQuality = CanonImageQuality{{{1, 7, 7}}};
    // The code is looked up from a label the camera offers, and the result is dereferenced, so
    // that label must be one the table knows.
    const std::uint16_t isoRaw
        = *CanonISOValues::raw(other(manager->settingLabels().isoOptions, manager->settingLabels().iso));
    // The label does not match the code on purpose. The body must end up with isoRaw, which shows
    // that applying goes by the code and not by the text.
    p.iso = ProfileSetting{isoRaw, u"stale label"_s};
    log.clear();
    applyAndWait(p);
    EXPECT_EQ(onBody(CanonProperty::iso), isoRaw);
    EXPECT_EQ(log.messages(u"profile"_s),
        (QStringList{u"applying Odd \u2192 "_s + manager->cameraName(),
            u"imageQuality not available on this camera: "_s + p.imageQuality->label(), u"apply complete: Odd"_s}));
}

TEST_F(CameraProfileStoreTest, OverwriteRecordsTheCamerasCurrentSettingsWithoutChangingTheCamera)
{
    connectInManual();
    CameraProfileStore store(folder());
    CameraProfile old = CameraProfileStore::capture(*manager, u"Wedding"_s);
    // Whole seconds, because the files hold no fraction; otherwise the date read back below could
    // not equal this one.
    old.createdAt = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC);
    ASSERT_TRUE(store.save(old).has_value());
    // Saved second, so "Other" comes first in the list and "Wedding" sits at index 1. The
    // overwrite below must leave it there.
    ASSERT_TRUE(store.save(CameraProfileStore::capture(*manager, u"Other"_s)).has_value());

    manager->setISO(other(manager->settingLabels().isoOptions, manager->settingLabels().iso));
    manager->setAperture(other(manager->settingLabels().apertureOptions, manager->settingLabels().aperture));
    settle();
    const std::uint32_t isoNow = onBody(CanonProperty::iso);
    const std::uint32_t apertureNow = onBody(CanonProperty::aperture);
    ASSERT_NE(isoNow, old.iso->raw);
    // The number of property writes so far. Overwriting a profile only reads from the camera, so
    // the count must be the same afterwards.
    const int writes = operationCount(CanonEOSOpcode::setDevicePropValueEx);

    const auto saved = store.overwriteWithCurrent(old, *manager);
    ASSERT_TRUE(saved.has_value()) << saved.error().toStdString();
    settle();
    EXPECT_EQ(operationCount(CanonEOSOpcode::setDevicePropValueEx), writes);
    EXPECT_EQ(onBody(CanonProperty::iso), isoNow);
    ASSERT_EQ(store.profiles().size(), 2);
    EXPECT_EQ(store.profiles()[1].id, old.id);
    EXPECT_EQ(store.profiles()[1].name, u"Wedding"_s);
    EXPECT_EQ(store.profiles()[1].createdAt, old.createdAt);

    CameraProfileStore reread(folder());
    // A fresh store has read the folder itself, so this checks the file and not the list in
    // memory. The profile is found by id because its place after loading is not what is tested.
    const auto it = std::find_if(
        reread.profiles().begin(), reread.profiles().end(), [&](const CameraProfile& p) { return p.id == old.id; });
    ASSERT_NE(it, reread.profiles().end());
    EXPECT_EQ(it->iso->raw, isoNow);
    EXPECT_EQ(it->aperture->raw, apertureNow);
    EXPECT_EQ(it->createdAt, old.createdAt);
}

TEST_F(CameraProfileStoreTest, LoadingTakesAnyCaseOfExtensionButNoHiddenOrBrokenFile)
{
    QDir().mkpath(folder());
    const auto put = [&](const QString& name, const QByteArray& bytes) {
        QFile file(folder() + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    CameraProfile a;
    a.name = u"a"_s;
    CameraProfile b;
    b.name = u"b"_s;
    CameraProfile hidden;
    put(u"a.JSON"_s, ProfileJson::encode(a.toJson()));
    put(u"b.json"_s, ProfileJson::encode(b.toJson()));
    put(u".h.json"_s, ProfileJson::encode(hidden.toJson()));
    // An array that is never closed, so it does not parse. It is skipped and leaves no message of
    // its own: the log below holds just the count of the two loaded.
    put(u"broken.json"_s, "[");
    log.clear();
    CameraProfileStore store(folder());
    EXPECT_EQ(store.profiles().size(), 2);
    EXPECT_EQ(log.messages(u"profile"_s), (QStringList{u"loaded 2 profile(s) from disk"_s}));
}

TEST_F(CameraProfileStoreTest, SavingPutsANewProfileFirstAndKeepsTheListWhenWritingFails)
{
    CameraProfileStore store(folder());
    CameraProfile first;
    first.name = u"first"_s;
    CameraProfile second;
    second.name = u"second"_s;
    ASSERT_TRUE(store.save(first).has_value());
    ASSERT_TRUE(store.save(second).has_value());
    // Saving a listed profile again replaces it in place. The list goes from [first] to [second,
    // first] and stays so, without a third entry.
    ASSERT_TRUE(store.save(first).has_value());
    ASSERT_EQ(store.profiles().size(), 2);
    EXPECT_EQ(store.profiles()[0].name, u"second"_s);
    EXPECT_TRUE(store.fileURL(first).has_value());
    EXPECT_TRUE(
        log.messages(u"profile"_s).contains(u"saved first ("_s + ProfileJson::uuidText(first.id).left(8) + u')'));

    // A folder in the file's place: neither writing nor removing can succeed, whoever runs the test.
    CameraProfile third;
    blockFile(ProfileJson::uuidText(third.id));
    const auto saved = store.save(third);
    blockFile(ProfileJson::uuidText(first.id));
    const auto removed = store.remove(first);
    EXPECT_FALSE(saved.has_value());
    // The file is still there, so the profile stays listed.
    EXPECT_FALSE(removed.has_value());
    EXPECT_EQ(store.profiles().size(), 2);
}

TEST_F(CameraProfileStoreTest, TheListDeletesTheProfileItNamesAndNoOther)
{
    CameraProfileStore store(folder());
    CameraProfile kept;
    kept.name = u"kept"_s;
    CameraProfile gone;
    gone.name = u"gone"_s;
    ASSERT_TRUE(store.save(kept).has_value());
    ASSERT_TRUE(store.save(gone).has_value());
    CameraProfileListModel list(store, *manager);
    EXPECT_TRUE(list.remove(gone.id).has_value());
    ASSERT_EQ(store.profiles().size(), 1);
    EXPECT_EQ(store.profiles()[0].name, u"kept"_s);
    EXPECT_TRUE(store.fileURL(kept).has_value());
    EXPECT_EQ(store.allFileURLs().size(), 1);
    // One the list does not hold: nothing goes.
    EXPECT_TRUE(list.remove(QUuid::createUuid()).has_value());
    EXPECT_EQ(store.allFileURLs().size(), 1);
}

TEST_F(CameraProfileStoreTest, DeletingAProfileWhoseFileIsGoneDropsItFromTheList)
{
    CameraProfileStore store(folder());
    CameraProfile p;
    ASSERT_TRUE(store.save(p).has_value());
    // Deletes the file behind the store's back. From here fileURL finds nothing, as it looks at
    // the disk, while allFileURLs still follows the list and returns one path.
    QFile::remove(store.allFileURLs().front());
    EXPECT_FALSE(store.fileURL(p).has_value());
    EXPECT_EQ(store.allFileURLs().size(), 1);
    EXPECT_TRUE(store.remove(p).has_value());
    EXPECT_TRUE(store.profiles().isEmpty());
}

TEST_F(CameraProfileStoreTest, TheSuggestedNameStartsWithTheCameraName)
{
    // A fixed time and locale keep the text independent of the machine: 14:07 becomes 2:07 PM in
    // US English. An empty camera name falls back to "Camera".
    const QDateTime at(QDate(2025, 3, 4), QTime(14, 7));
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(CameraProfileStore::defaultProfileName(u""_s, at, us), u"Camera \u2014 Mar 4, 2:07 PM"_s);
    EXPECT_EQ(CameraProfileStore::defaultProfileName(u"EOS R6"_s, at, us), u"EOS R6 \u2014 Mar 4, 2:07 PM"_s);
}

} // namespace
