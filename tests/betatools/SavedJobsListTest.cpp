// The saved-jobs list on a real job store: order, thumbnails, row texts and deleting.
#include "betatools/SavedJobsList.h"
#include "support/SavedJobFixtures.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace jobfixtures;

// Runs the saved-jobs list against a job store on disk. Each test stores its jobs first and then
// calls load, which reloads the list and waits until its background reading is done; rows and
// thumbnails are checked after that. Deleting is checked on both sides, in the rows that remain
// and in the files of the jobs. The row texts are tested apart from this, as they need no store.
class SavedJobsListTest : public ::testing::Test, protected JobFolder {
protected:
    static void load(SavedJobsList& list)
    {
        list.reload();
        ASSERT_TRUE(testsupport::waitUntil([&] { return !list.isLoading(); }));
    }
};

TEST_F(SavedJobsListTest, ListsNewestChangeFirstWithThumbnailsOfThePhotos)
{
    // The times give the order Fresh, No Photo, Old, which is neither the order of saving nor its
    // reverse, so the list must really sort by them.
    const CompositeJob old = job("template_1", "Old", {}, utc(1, 10));
    const CompositeJob fresh = job("template_2", "Fresh", {}, utc(2, 10));
    const CompositeJob bare = job("template_3", "No Photo", {}, utc(1, 12));
    ASSERT_TRUE(store.save(old, solid(400, 300, Qt::red, QImage::Format_RGB32), std::nullopt));
    ASSERT_TRUE(store.save(fresh, solid(300, 600, Qt::blue, QImage::Format_RGB32), std::nullopt));
    ASSERT_TRUE(store.save(bare, std::nullopt, std::nullopt));

    SavedJobsList list(store);
    EXPECT_TRUE(list.jobs().empty());
    load(list);
    QStringList titles;
    for (const CompositeJob& j : list.jobs())
        titles << j.templateTitle;
    EXPECT_EQ(titles, (QStringList{"Fresh", "No Photo", "Old"}));
    // Shrunk once for the rows, the photo's proportions kept.
    ASSERT_TRUE(list.thumbnail(old.id).has_value());
    // The longer side becomes 100: 400 x 300 shrinks by 4 to 100 x 75, and 300 x 600 by 6 to 50 x
    // 100.
    EXPECT_EQ(list.thumbnail(old.id)->size(), QSize(100, 75));
    EXPECT_EQ(list.thumbnail(fresh.id)->size(), QSize(50, 100));
    EXPECT_FALSE(list.thumbnail(bare.id).has_value());

    // A reload sees a job saved meanwhile at its place by time.
    CompositeJob resaved = old;
    resaved.modifiedAt = utc(3, 10);
    ASSERT_TRUE(store.save(resaved, std::nullopt, std::nullopt));
    load(list);
    // Day 3 is later than day 2 of Fresh, so the job that was last now leads.
    EXPECT_EQ(list.jobs().front().id, old.id);
}

TEST_F(SavedJobsListTest, AMissingFolderIsAnEmptyList)
{
    // The folder does not exist. Loading must still finish, with no rows.
    SavedJobsList list(JobStore(home.filePath("nothing/here")));
    load(list);
    EXPECT_TRUE(list.jobs().empty());
}

TEST_F(SavedJobsListTest, DeletingRowsRemovesExactlyThoseJobsAndTheirFiles)
{
    std::vector<CompositeJob> saved;
    // Later days are newer, so the list shows the jobs in reverse while saved[day - 1] still finds
    // a job by its day.
    for (int day = 1; day <= 4; ++day) {
        saved.push_back(job("template_1", QStringLiteral("Job %1").arg(day), {}, utc(day, 10)));
        ASSERT_TRUE(store.save(saved.back(), solid(40, 30, Qt::red, QImage::Format_RGB32), solid(40, 30, Qt::blue)));
    }
    SavedJobsList list(store);
    load(list);
    ASSERT_EQ(list.jobs().size(), 4u);

    // Rows 0 and 2 are the newest and the third newest: days 4 and 2.
    ASSERT_TRUE(list.remove({2, 0}));
    // Row numbers refer to the list before the call. Had row 0 gone first and shifted the rest,
    // row 2 would have been Job 1 and not Job 2.
    ASSERT_EQ(list.jobs().size(), 2u);
    EXPECT_EQ(list.jobs()[0].templateTitle, "Job 3");
    EXPECT_EQ(list.jobs()[1].templateTitle, "Job 1");
    for (const int day : {2, 4}) {
        for (const char* suffix : {".xml", ".jpg", "_subject.png"})
            EXPECT_FALSE(exists(saved[size_t(day - 1)], suffix)) << day << suffix;
    }
    EXPECT_TRUE(exists(saved[0], ".xml"));
    EXPECT_TRUE(exists(saved[2], "_subject.png"));

    // Without reading the store again.
    ASSERT_TRUE(list.remove({0, 1}));
    EXPECT_TRUE(list.jobs().empty());
    // Reading again shows that the jobs are gone from the store and not just from the rows.
    load(list);
    EXPECT_TRUE(list.jobs().empty());
}

TEST_F(SavedJobsListTest, AJobThatCouldNotBeDeletedStaysListed)
{
    const CompositeJob j = job("template_1", "Stuck", {});
    ASSERT_TRUE(store.save(j, std::nullopt, std::nullopt));
    SavedJobsList list(store);
    load(list);
    // A folder where the photo file should be cannot be removed as a file.
    QDir().mkpath(folder + QLatin1Char('/') + j.idText() + QStringLiteral(".jpg/inside"));
    // The folder inside keeps the blocking one non-empty, so it cannot be removed as an empty
    // folder either.
    const auto removed = list.remove({0});
    ASSERT_FALSE(removed);
    EXPECT_TRUE(removed.error().contains(j.idText())) << removed.error().toStdString();
    // The row stays, so the list still matches what is on disk and the deletion can be tried
    // again.
    EXPECT_EQ(list.jobs().size(), 1u);
}

TEST(SavedJobsRowTexts, ScaleAndOffsetsInEveryLocale)
{
    struct Case {
        SubjectAdjustment adjustment;
        const char* scale;
        const char* offsets;
    };
    // Scales are rounded to whole percent, 2.456 to 246%, and offsets to two decimals, 0.256 to
    // 0.26 and -12.345678 to -12.35. The decimal sign is a point in each tested locale; a comma
    // taken from the locale would fail the comparison.
    const Case cases[] = {
        {{1.0, 0.0, 0.0}, "100%", "x:0.00 y:0.00"},
        {{1.2, 0.1, -0.05}, "120%", "x:0.10 y:-0.05"},
        {{0.3, -0.1, 0.256}, "30%", "x:-0.10 y:0.26"},
        {{2.456, 1.5, -12.345678}, "246%", "x:1.50 y:-12.35"},
    };
    for (const char* locale : testsupport::kTestLocales) {
        testsupport::ScopedLocale scoped(locale);
        for (const Case& c : cases) {
            EXPECT_EQ(SavedJobsList::scaleText(c.adjustment), QLatin1String(c.scale)) << locale;
            EXPECT_EQ(SavedJobsList::offsetText(c.adjustment), QLatin1String(c.offsets)) << locale;
        }
    }
}

} // namespace
