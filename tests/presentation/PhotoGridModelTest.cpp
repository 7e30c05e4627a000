/*
 * Checks how a photo grid model obtains thumbnails through two functions handed to its
 * constructor: one looks up an image by id, the other asks for one to be made. The model is not
 * given the image when it arrives; thumbnailChanged() only announces the id, and data() then
 * fetches the image through the lookup.
 */
#include "presentation/PhotoGridModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Only the middle photo has a caption, which is enough for hasCaptions() to be true.
std::vector<PhotoGridItem> threePhotos()
{
    std::vector<PhotoGridItem> items(3);
    items[0].id = u"a"_s;
    items[1].id = u"b"_s;
    items[1].caption = u"B"_s;
    items[2].id = u"c"_s;
    return items;
}

TEST(PhotoGridModel, AsksForTheThumbnailOfARowOnTheGridOnly)
{
    QStringList asked;
    PhotoGridModel model([](const QString&) { return std::nullopt; }, [&](const QString& id) { asked << id; });
    model.setItems(threePhotos());
    // Rows -1 and 3 lie outside the three photos and are ignored. Row 2 is asked for twice and
    // passed on twice: the model does not merge repeated requests.
    for (const int row : {0, 2, -1, 3, 1, 2})
        model.requestThumbnail(row);
    EXPECT_EQ(asked, (QStringList{u"a"_s, u"c"_s, u"b"_s, u"c"_s}));
    EXPECT_TRUE(model.hasCaptions());
}

TEST(PhotoGridModel, AThumbnailThatArrivesRepaintsItsOwnCellWithIt)
{
    QImage made(8, 6, QImage::Format_RGB32);
    made.fill(Qt::red);
    QString ready;
    // The lookup reads ready at the time of the call, so assigning "b" later makes that one image
    // available.
    PhotoGridModel model([&](const QString& id) { return id == ready ? std::optional(made) : std::nullopt; }, {});
    model.setItems(threePhotos());
    EXPECT_FALSE(model.data(model.index(1), PhotoGridModel::ThumbnailRole).isValid());

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    ready = u"b"_s;
    model.thumbnailChanged(u"b"_s);
    // No row has this id, so no signal may follow; the count of 1 below covers both calls.
    model.thumbnailChanged(u"gone"_s);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 1);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 1);
    EXPECT_EQ(model.data(model.index(1), PhotoGridModel::ThumbnailRole).value<QImage>(), made);
    EXPECT_FALSE(model.data(model.index(0), PhotoGridModel::ThumbnailRole).isValid());
    model.requestThumbnail(0); // no function to ask: nothing happens
}

} // namespace
