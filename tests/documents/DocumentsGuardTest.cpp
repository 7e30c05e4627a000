#include "documents/DocumentsGuard.h"

#include <gtest/gtest.h>

namespace {

// What the documents browser refuses to delete, and what it lets go: a
// neighbour of a held photo, or a folder whose name only begins like a
// protected one's, is no part of it.
TEST(DocumentsGuard, RefusesWhatASessionOrAQueueUsesAndNothingBeside)
{
    const DocumentsGuard guard{.heldPhotos = {"/d/Sessions/s1/a.jpg"}, .queueFolders = {"/d/Queue"}};
    struct Case {
        const char* path;
        const char* why; // nullptr: may be deleted
    };
    const Case cases[] = {
        {"/d/Sessions/s1/a.jpg", "belongs to the capture session"},
        {"/d/Sessions/s1/./a.jpg", "belongs to the capture session"},
        {"/d/Sessions/s1/a.jpg.plist", "belongs to the capture session"},
        {"/d/Sessions/s1", "holds photos of the capture session"},
        {"/d/Sessions", "holds photos of the capture session"},
        {"/d/Queue", "holds an upload queue"},
        {"/d", "holds photos of the capture session"},
        {"/d/Queue/b.jpg", "is in an upload queue"},
        {"/d/Sessions/s1/b.jpg", nullptr},
        {"/d/Sessions/s1/a.jpg.bak", nullptr},
        {"/d/Sessions/s1-old", nullptr},
        {"/d/Queue-old/b.jpg", nullptr},
    };
    for (const Case& c : cases) {
        const auto refusal = guard.refusal(QString::fromUtf8(c.path), QStringLiteral("it"));
        if (!c.why) {
            EXPECT_EQ(refusal, std::nullopt) << c.path;
            continue;
        }
        ASSERT_TRUE(refusal.has_value()) << c.path;
        EXPECT_TRUE(refusal->startsWith(QStringLiteral("\"it\" ") + QString::fromUtf8(c.why)))
            << c.path << ": " << refusal->toStdString();
    }
}

} // namespace
