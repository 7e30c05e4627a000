// The saved job's keyed forms: what is written, what a read requires, and the
// older JSON form.
#include "compositing/CompositeJob.h"
#include "support/QtPrinters.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Checks how a job is written to a keyed map and read back, and how the older JSON text is read.
// The tests start from one sample with its fields filled in, then drop, replace or add a single
// key, so a refused read can be traced to that one change. A refused read gives no value, and its
// error can name the key at fault. The sample's two dates lie a minute apart, so reading one for
// the other would show.
CompositeJob sampleJob()
{
    const QDateTime when(QDate(2025, 3, 1), QTime(10, 15, 30), QTimeZone::utc());
    return {QUuid::fromString(QStringLiteral("6f1c2a9e-0b7d-4c1e-9a4b-2d3e4f5a6b7c")), QStringLiteral("template_3"),
        QStringLiteral("Gala"), {1.25, -0.5, 0.125}, QStringLiteral("IMG_0042.jpg"),
        JobUploadInfo{QStringLiteral("studio7"), QStringLiteral("ABCD1234"), QStringLiteral("C1"),
            QStringLiteral("a@b.example"), {QStringLiteral("C1"), QStringLiteral("C2")}, {}, QStringLiteral("Ball")},
        when, when.addSecs(60)};
}

TEST(CompositeJobTest, KeyedFormRoundTrips)
{
    const CompositeJob job = sampleJob();
    const QVariantMap keyed = job.keyed();
    // The sample's id is parsed from lower-case text, yet the written form is upper-case and
    // without braces. QUuid ignores letter case, so only this text comparison can catch a change
    // in the written form.
    EXPECT_EQ(keyed.value("id").toString(), QStringLiteral("6F1C2A9E-0B7D-4C1E-9A4B-2D3E4F5A6B7C"));
    const auto back = CompositeJob::fromKeyed(keyed);
    ASSERT_TRUE(back.has_value()) << back.error().toStdString();
    EXPECT_EQ(back->id, job.id);
    EXPECT_EQ(back->adjustment.offsetX, -0.5);
    EXPECT_EQ(back->modifiedAt, job.modifiedAt);
    ASSERT_TRUE(back->uploadInfo.has_value());
    EXPECT_EQ(back->uploadInfo->codes, (QStringList{"C1", "C2"}));
    EXPECT_EQ(back->uploadInfo->event, "Ball");
}

TEST(CompositeJobTest, UploadInfoIsOptionalButWholeWhenPresent)
{
    CompositeJob job = sampleJob();
    job.uploadInfo.reset();
    EXPECT_FALSE(job.keyed().contains("uploadInfo"));
    EXPECT_FALSE(CompositeJob::fromKeyed(job.keyed())->uploadInfo.has_value());

    // A default upload info is still written out with seven keys, which keeps "present but empty"
    // apart from "absent", where the key itself is left out.
    job.uploadInfo = JobUploadInfo{};
    const QVariantMap empty = job.keyed().value("uploadInfo").toMap();
    EXPECT_EQ(empty.size(), 7);
    EXPECT_TRUE(CompositeJob::fromKeyed(job.keyed())->uploadInfo.has_value());

    QVariantMap keyed = sampleJob().keyed();
    QVariantMap info = keyed.value("uploadInfo").toMap();
    // One key short makes the whole job unreadable; it is not read as a job without upload info.
    info.remove("event");
    keyed.insert("uploadInfo", info);
    EXPECT_FALSE(CompositeJob::fromKeyed(keyed).has_value());
}

TEST(CompositeJobTest, EveryOtherKeyIsRequired)
{
    for (const char* key :
        {"id", "templateSubfolder", "templateTitle", "adjustment", "sourcePhotoFilename", "createdAt", "modifiedAt"}) {
        QVariantMap keyed = sampleJob().keyed();
        keyed.remove(QLatin1String(key));
        EXPECT_FALSE(CompositeJob::fromKeyed(keyed).has_value()) << key;
    }
    // Each case puts one value into a good map, replacing the key if it is there. QVariant can
    // turn 3.0 into text and an ISO text into a date, and QUuid parses braces, so a reader that
    // leaned on those conversions would accept cases that must be refused here.
    const struct {
        const char* name;
        const char* key;
        QVariant value;
        bool reads;
    } cases[] = {
        {"lower-case id", "id", "6f1c2a9e-0b7d-4c1e-9a4b-2d3e4f5a6b7c", true},
        {"braced id", "id", "{6f1c2a9e-0b7d-4c1e-9a4b-2d3e4f5a6b7c}", false},
        {"not a uuid", "id", "job-1", false},
        {"adjustment missing scale", "adjustment", QVariantMap{{"offsetX", 0.0}, {"offsetY", 0.0}}, false},
        {"title a number", "templateTitle", 3.0, false},
        {"date a text", "createdAt", "2025-03-01T10:15:30Z", false},
        {"unknown keys ignored", "colorSettings", QVariantMap{}, true},
    };
    for (const auto& c : cases) {
        QVariantMap keyed = sampleJob().keyed();
        keyed.insert(QLatin1String(c.key), c.value);
        EXPECT_EQ(CompositeJob::fromKeyed(keyed).has_value(), c.reads) << c.name;
    }
}

TEST(CompositeJobTest, LegacyJsonCountsSecondsFrom2001)
{
    const auto job = CompositeJob::fromJson(R"({"id":"6f1c2a9e-0b7d-4c1e-9a4b-2d3e4f5a6b7c",
        "templateSubfolder":"template_1","templateTitle":"A","sourcePhotoFilename":"",
        "adjustment":{"scale":1,"offsetX":0.25,"offsetY":0},"uploadInfo":null,
        "createdAt":0,"modifiedAt":86400.5})");
    ASSERT_TRUE(job.has_value()) << job.error().toStdString();
    // Zero is midnight UTC on 1 January 2001. The other date, 86400.5, is one day of 86400 seconds
    // plus half a second, so the fraction has to survive as 500 ms.
    EXPECT_EQ(job->createdAt, QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()));
    EXPECT_EQ(job->modifiedAt, QDateTime(QDate(2001, 1, 2), QTime(0, 0, 0, 500), QTimeZone::utc()));
    EXPECT_EQ(job->adjustment.scale, 1.0);
    EXPECT_FALSE(job->uploadInfo.has_value());
    EXPECT_FALSE(CompositeJob::fromJson("{}").has_value());
    EXPECT_FALSE(CompositeJob::fromJson("not json").has_value());
    // A count of seconds no calendar reaches (here, three million years on) is refused, not wrapped.
    const auto far = CompositeJob::fromJson(R"({"id":"6f1c2a9e-0b7d-4c1e-9a4b-2d3e4f5a6b7c",
        "templateSubfolder":"template_1","templateTitle":"A","sourcePhotoFilename":"",
        "adjustment":{"scale":1,"offsetX":0,"offsetY":0},"uploadInfo":null,"createdAt":0,"modifiedAt":1e14})");
    ASSERT_FALSE(far.has_value());
    EXPECT_EQ(far.error(), QStringLiteral("\"modifiedAt\" is not a usable date"));
}

TEST(CompositeJobTest, NewJobsTakeTheSubfolderWhenUntitled)
{
    const CompositeJob job = CompositeJob::make(QStringLiteral("template_2"), QString(), {}, QStringLiteral("x.jpg"));
    EXPECT_EQ(job.templateTitle, "template_2");
    // Two readings of the clock could differ by a millisecond, so both dates must come from the
    // same moment.
    EXPECT_EQ(job.createdAt, job.modifiedAt);
    EXPECT_FALSE(job.id.isNull());
    EXPECT_EQ(job.idText(), job.idText().toUpper());
    // 32 hex digits and 4 hyphens; braces would make it 38.
    EXPECT_EQ(job.idText().size(), 36);
}

} // namespace
