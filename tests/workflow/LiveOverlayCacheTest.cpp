// The live overlays of the chosen template set over a table of sequences:
// what is shown after choices, decodes finishing (in the order each case
// says) and logins, and how often the listeners heard of it.
#include "workflow/LiveOverlayCache.h"

#include "foundation/async/JobQueue.h"
#include "service/ImageResourceCache.h"
#include "support/CaseName.h"
#include "support/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace std::chrono_literals;

namespace {

/// Decodes that wait until the test finishes them, one at a time in the order it
/// says: which of two sets' decodes ends first is the case's, not the pool's.
class HeldJobs final : public JobQueue {
public:
    void submit(std::function<void()> job, Priority) override
    {
        m_inFlight.fetch_add(1);
        m_jobs.push_back(std::move(job));
    }
    std::size_t held() const { return m_jobs.size(); }
    /// Runs the job submitted `index`-th among those still held, and waits for its result to arrive.
    bool finish(std::size_t index)
    {
        if (index >= m_jobs.size())
            return false;
        std::function<void()> job = std::move(m_jobs[index]);
        m_jobs.erase(m_jobs.begin() + std::ptrdiff_t(index));
        job();
        m_inFlight.fetch_sub(1);
        return testsupport::waitUntil([&] { return m_undelivered->load() == 0; }, 20s);
    }

private:
    std::vector<std::function<void()>> m_jobs;
};

enum class Op { choose, finish, settle, forget };

struct Step {
    Op op;
    const char* set = "";
};

Step choose(const char* set)
{
    return {Op::choose, set};
}
/// The decode of `set`, held until now, ends.
Step finish(const char* set)
{
    return {Op::finish, set};
}
/// Every decode still held ends, in the order they began.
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
    HeldJobs decoding;
    LiveOverlayCache cache(decoding, 1600);
    int changes = 0;
    QObject::connect(&cache, &LiveOverlayCache::changed, [&] { ++changes; });
    // The set each held decode is for, in the order they began.
    std::vector<QString> decodes;
    for (const Step& s : c.steps) {
        const QString set = QString::fromUtf8(s.set);
        switch (s.op) {
        case Op::choose:
            cache.choose(set);
            if (decoding.held() > decodes.size())
                decodes.push_back(set);
            ASSERT_EQ(decoding.held(), decodes.size()) << "one decode per set at most";
            break;
        case Op::finish: {
            const auto at = std::find(decodes.begin(), decodes.end(), set);
            ASSERT_NE(at, decodes.end()) << "no decode of " << s.set << " is under way";
            ASSERT_TRUE(decoding.finish(std::size_t(at - decodes.begin())));
            decodes.erase(at);
            break;
        }
        case Op::settle:
            while (!decodes.empty()) {
                ASSERT_TRUE(decoding.finish(0));
                decodes.erase(decodes.begin());
            }
            break;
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
    while (decoding.held() > 0)
        ASSERT_TRUE(decoding.finish(0));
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
        Case{"a set chosen away from before its decode ends is not shown",
            {choose("A"), choose("B"), finish("A"), finish("B")}, Kind::shown, "B", QSize(0, 0), 3},
        // Switched quickly: the old set's decode ends last, and must not replace the new set's overlays.
        Case{"a set chosen away from whose decode ends last is not shown either",
            {choose("A"), choose("B"), finish("B"), finish("A")}, Kind::shown, "B", QSize(0, 0), 3},
        Case{"nor while the new set's decode is still under way", {choose("A"), choose("B"), finish("A")},
            Kind::decoding, "B", {}, 2},
        Case{"back and forth, only the last choice shows",
            {choose("A"), choose("B"), choose("A"), finish("B"), finish("A")}, Kind::shown, "A", QSize(1600, 800), 4},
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
