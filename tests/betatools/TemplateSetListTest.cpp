/*
 * Stores two template sets and one background image, then checks that a single reload announces
 * the list once, and that a 120x80 preview follows only for the set with an image.
 */
#include "betatools/TemplateSetList.h"
#include "foundation/DefaultsStore.h"
#include "foundation/SettingsKeys.h"
#include "support/SavedJobFixtures.h"
#include "support/TestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace jobfixtures;
using namespace Qt::Literals::StringLiterals;

namespace {

TEST(TemplateSetList, ListsTheStoredSetsEachWithASmallCopyOfItsBackground)
{
    clearTemplateImages();
    writeTemplateImage(u"template_1"_s, u"bglandscape"_s, scene(600, 400, QColor(40, 60, 160)));
    // Set 1 finds the image written under template_1, while nothing is written for set 5, so it
    // must end without a preview.
    TemplateSetStore::save({templateSet(u"Blue Hour"_s, 1), templateSet(u"No Preview"_s, 5)});

    TemplateSetList list;
    QSignalSpy listed(&list, &TemplateSetList::setsChanged);
    list.reload();
    EXPECT_EQ(listed.size(), 1);
    ASSERT_EQ(list.sets().size(), 2);
    EXPECT_EQ(list.sets()[0].displayTitle, u"Blue Hour"_s);
    // The sets are listed as soon as reload returns, but previews may come later, so wait before
    // asking for one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return list.previewsLoaded(); }));
    const auto preview = list.preview(list.sets()[0].subfolder());
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->size(), QSize(120, 80));
    EXPECT_FALSE(list.preview(list.sets()[1].subfolder()));

    DefaultsStore::shared().removeValue(SettingsKeys::templateSets.name());
    clearTemplateImages();
}

} // namespace
