/*
 * Checks the camera profile record on its own, without a store or a camera: its one-line summary
 * and its JSON form. The decoding tests start from the smallest accepted object and change one key
 * at a time. Reading is all or nothing, so one bad value refuses the whole record, whereas an
 * absent optional setting is fine.
 */
#include "profiles/CameraProfile.h"
#include "profiles/ProfileJson.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Holds the required keys and no optional setting. The decoding tests depend on that: removing or
// spoiling one key must be the only reason a record is refused.
QJsonObject minimal()
{
    return QJsonObject{{u"id"_s, u"3F2A9C1E-7B4D-4E2A-9C3B-5D6E7F8A9B0C"_s}, {u"name"_s, u"Portrait"_s},
        {u"createdAt"_s, u"2025-03-01T09:15:00Z"_s}, {u"modifiedAt"_s, u"2025-03-01T09:15:00Z"_s},
        {u"sourceCameraManufacturer"_s, u"Canon Inc."_s}, {u"sourceCameraModel"_s, u"Canon EOS R6"_s}};
}

TEST(CameraProfileTest, SummaryJoinsThePresentSettings)
{
    // Wraps a raw code and its label as a present setting. The summary is built from the labels,
    // so the codes here do not show up in the expected texts.
    const auto s = [](std::uint16_t raw, const QString& label) { return std::optional(ProfileSetting{raw, label}); };
    struct Case {
        CameraProfile profile;
        QString summary;
    };
    CameraProfile empty;
    CameraProfile four;
    four.aperture = s(0x30, u"f/5.6"_s);
    four.shutterSpeed = s(0x6D, u"1/125"_s);
    four.iso = s(0x58, u"400"_s);
    four.whiteBalance = s(1, u"Daylight"_s);
    CameraProfile isoOnly;
    isoOnly.iso = s(0, u"Auto"_s);
    CameraProfile blankLabel;
    // An empty label still counts as a present setting. It adds an empty part, which is why the
    // expected text begins with the separator.
    blankLabel.aperture = s(0x30, u""_s);
    blankLabel.iso = s(0x48, u"100"_s);
    CameraProfile quality;
    quality.imageQuality = CanonImageQuality{{{CanonImageQualityDataset::kRawFormat, 0, 0}}};
    const Case cases[] = {
        {empty, u"Empty"_s},
        {four, u"f/5.6 \u2022 1/125 \u2022 ISO 400 \u2022 Daylight"_s},
        {isoOnly, u"ISO Auto"_s},
        {blankLabel, u" \u2022 ISO 100"_s},
        {quality, quality.imageQuality->label()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.profile.summary(), c.summary);
}

TEST(CameraProfileTest, AbsentSettingsAreLeftOutAndARecordReadsBackEqual)
{
    const auto read = CameraProfile::fromJson(minimal());
    ASSERT_TRUE(read.has_value());
    // Written back, the record has just the keys it was read from: an absent setting is left out,
    // not written as null.
    EXPECT_EQ(read->toJson().keys(), minimal().keys());
    EXPECT_EQ(ProfileJson::uuidText(read->id), u"3F2A9C1E-7B4D-4E2A-9C3B-5D6E7F8A9B0C"_s);

    CameraProfile full = *read;
    // Code 0 is a real value and must not be taken for an absent setting; 65535 below is the other
    // end of the range.
    full.aperture = ProfileSetting{0, u"f/1.0"_s};
    full.iso = ProfileSetting{65535, u"max"_s};
    full.imageQuality = CanonImageQuality{{{1, 0, 3}, {6, 0, 4}}};
    // Goes through the encoded bytes and the parser, so the text form is tested and not only the
    // JSON object.
    const auto again = CameraProfile::fromJson(QJsonDocument::fromJson(ProfileJson::encode(full.toJson())).object());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, full);
    EXPECT_EQ(qHash(*again), qHash(full));
}

TEST(CameraProfileTest, StrictDecodingRefusesTheWholeRecord)
{
    struct Case {
        const char* what;
        std::function<void(QJsonObject&)> change;
        bool reads;
    };
    // Inserting under an existing key replaces its value, so the same helper adds an optional
    // setting or spoils a required one. The key is kept as a pointer, which is fine for the string
    // literals passed here.
    const auto set = [](const char* key, QJsonValue value) {
        return [key, value](QJsonObject& o) { o.insert(QLatin1StringView(key), value); };
    };
    const auto setting = [](QJsonValue raw) { return QJsonObject{{u"raw"_s, raw}, {u"label"_s, u"x"_s}}; };
    // JSON numbers are doubles, so range and wholeness need their own checks: 65535 fits a 16-bit
    // code, while 65536, -1 and 2.5 do not. The dataset value 4294967296 is 2 to the power 32, one
    // more than 32 bits hold. Null stands for absent in an optional setting but is refused in a
    // required key. Unknown keys are ignored.
    const Case cases[] = {
        {"iso missing", [](QJsonObject&) {}, true},
        {"iso null", set("iso", QJsonValue::Null), true},
        {"raw 0", set("iso", setting(0)), true},
        {"raw 65535", set("iso", setting(65535)), true},
        {"raw 65536", set("iso", setting(65536)), false},
        {"raw -1", set("iso", setting(-1)), false},
        {"raw 2.5", set("iso", setting(2.5)), false},
        {"label missing", set("iso", QJsonObject{{u"raw"_s, 1}}), false},
        {"unknown key", set("flash", true), true},
        {"name missing", [](QJsonObject& o) { o.remove(u"name"_s); }, false},
        {"model null", set("sourceCameraModel", QJsonValue::Null), false},
        {"fraction of a second", set("createdAt", u"2025-03-01T09:15:00.250Z"_s), false},
        {"date without zone", set("createdAt", u"2025-03-01T09:15:00"_s), false},
        {"date as a number", set("createdAt", 1740820500), false},
        {"uuid in braces", set("id", u"{3F2A9C1E-7B4D-4E2A-9C3B-5D6E7F8A9B0C}"_s), false},
        {"uuid too short", set("id", u"3F2A9C1E-7B4D-4E2A-9C3B-5D6E7F8A9B0"_s), false},
        {"lower-case uuid", set("id", u"3f2a9c1e-7b4d-4e2a-9c3b-5d6e7f8a9b0c"_s), true},
        {"quality without datasets", set("imageQuality", QJsonObject{}), false},
        {"dataset beyond 32 bits",
            set("imageQuality",
                QJsonObject{{u"datasets"_s,
                    QJsonArray{QJsonObject{{u"format"_s, 4294967296.0}, {u"size"_s, 0}, {u"quality"_s, 0}}}}}),
            false},
    };
    for (const Case& c : cases) {
        // A new object for each case, so that one change cannot leak into the next.
        QJsonObject json = minimal();
        c.change(json);
        EXPECT_EQ(CameraProfile::fromJson(json).has_value(), c.reads) << c.what;
    }
}

TEST(CameraProfileTest, AFreshRecordDiffersFromItsFileCopyOnlyInTheFractionOfASecond)
{
    CameraProfile p;
    // The count is in milliseconds, so the final 250 is a quarter of a second. The file form drops
    // it, which makes the copy unequal although its id is the same.
    p.createdAt = QDateTime::fromMSecsSinceEpoch(1'740'820'500'250, Qt::UTC);
    p.modifiedAt = p.createdAt;
    const auto copy = CameraProfile::fromJson(p.toJson());
    ASSERT_TRUE(copy.has_value());
    EXPECT_NE(*copy, p);
    EXPECT_EQ(copy->id, p.id);
    EXPECT_EQ(copy->createdAt, ProfileJson::wholeSeconds(p.createdAt));
}

} // namespace
