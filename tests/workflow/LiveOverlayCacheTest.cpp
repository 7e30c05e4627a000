// The live overlays of the chosen template set over a table of sequences:
// what is shown after choices, decodes finishing and logins, and how often
// the listeners heard of it.
#include "workflow/LiveOverlayCache.h"

#include "foundation/async/JobQueue.h"
#include "service/ImageResourceCache.h"
#include "support/CaseName.h"
#include "support/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;

namespace {

enum class Op { choose, settle, forget };

struct Step {
    Op op;
    const char* set = "";
};

Step choose(const char* set)
{
    return {Op::choose, set};
}
const Step settle{Op::settle};
const Step forget{Op::forget};

enum class Kind { unchosen, decoding, shown };

struct Case {
    const char* name;
    std::vector<Step> steps;
    Kind kind;
    const char* set = "";
    /// The landscape overlay shown; empty when none is.
    QSize landscape = QSize(0, 0);
    int changes = 0;
};

class OverlaySequences : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite()
    {
        // Set A has a landscape overlay larger than the preview; set B has none (and no frame is cached).
        const QString folder = ImageResourceCache::templatesDir() + QStringLiteral("/A");
        QDir().mkpath(folder);
        QImage image(2000, 1000, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(folder + QStringLiteral("/livelandscape.png")));
    }
};

TEST_P(OverlaySequences, LiveOverlayCache)
{
    const Case& c = GetParam();
    BackgroundJobs decoding(2);
    LiveOverlayCache cache(decoding, 1600);
    int changes = 0;
    QObject::connect(&cache, &LiveOverlayCache::changed, [&] { ++changes; });
    for (const Step& s : c.steps) {
        switch (s.op) {
        case Op::choose: cache.choose(QString::fromUtf8(s.set)); break;
        case Op::settle: ASSERT_TRUE(testsupport::waitUntil([&] { return decoding.inFlight() == 0; }, 20s)); break;
        case Op::forget: cache.forget(); break;
        }
    }
    const auto& state = cache.state();
    switch (c.kind) {
    case Kind::unchosen: EXPECT_TRUE(std::holds_alternative<LiveOverlayCache::Unchosen>(state)); break;
    case Kind::decoding:
        ASSERT_TRUE(std::holds_alternative<LiveOverlayCache::Decoding>(state));
        EXPECT_EQ(std::get<LiveOverlayCache::Decoding>(state).set, QString::fromUtf8(c.set));
        break;
    case Kind::shown:
        ASSERT_TRUE(std::holds_alternative<LiveOverlayCache::Shown>(state));
        EXPECT_EQ(std::get<LiveOverlayCache::Shown>(state).set, QString::fromUtf8(c.set));
        break;
    }
    EXPECT_EQ(cache.liveOverlays() != nullptr, c.kind == Kind::shown);
    if (cache.liveOverlays()) {
        EXPECT_EQ(cache.liveOverlays()->landscape.size(), c.landscape);
    }
    EXPECT_EQ(changes, c.changes);
    // Nothing left to arrive later.
    ASSERT_TRUE(testsupport::waitUntil([&] { return decoding.inFlight() == 0; }, 20s));
}

INSTANTIATE_TEST_SUITE_P(LiveOverlayCache, OverlaySequences,
    ::testing::Values(Case{"nothing is chosen at first", {}, Kind::unchosen},
        Case{"a chosen set decodes off this thread", {choose("A")}, Kind::decoding, "A", {}, 1},
        Case{"its overlays show once decoded, at the preview's size", {choose("A"), settle}, Kind::shown, "A",
            QSize(1600, 800), 2},
        Case{"choosing the chosen set again changes nothing", {choose("A"), settle, choose("A")}, Kind::shown, "A",
            QSize(1600, 800), 2},
        Case{"a set without overlays shows none drawn", {choose("B"), settle}, Kind::shown, "B", QSize(0, 0), 2},
        Case{"a decoded set shows at once when chosen again", {choose("A"), settle, choose("B"), settle, choose("A")},
            Kind::shown, "A", QSize(1600, 800), 5},
        Case{"a set chosen away from before its decode ends is not shown", {choose("A"), choose("B"), settle},
            Kind::shown, "B", QSize(0, 0), 3},
        Case{"the decode of a set chosen away from is kept", {choose("A"), choose("B"), settle, choose("A")},
            Kind::shown, "A", QSize(1600, 800), 4},
        Case{"a login forgets what is shown", {choose("A"), settle, forget}, Kind::unchosen, "", {}, 3},
        Case{"a login drops the decode under way", {choose("A"), forget, settle}, Kind::unchosen, "", {}, 1},
        Case{"after a login the set decodes afresh", {choose("A"), settle, forget, choose("A")}, Kind::decoding, "A",
            {}, 4},
        Case{"and shows again once decoded", {choose("A"), settle, forget, choose("A"), settle}, Kind::shown, "A",
            QSize(1600, 800), 5}),
    testsupport::CaseNamer());

} // namespace
