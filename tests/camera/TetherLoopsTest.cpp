// The manager's loops over tables of start and stop sequences: which run after each step,
// and that every loop no longer running has been told to stop while a running one has not.
#include "camera/TetherLoops.h"

#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using Loop = TetherLoops::Loop;

namespace {

enum class Op { start, stop, stopCameraLoops };

struct Step {
    Op op;
    Loop loop = Loop::collector;
    /// stop, stopCameraLoops: the answer (one was running).
    bool was = false;
    /// What runs afterwards: collector, downloader, auto-poller, scratch refresh.
    std::array<bool, 4> running{};
    bool session = false;
};

Step start(Loop loop, std::array<bool, 4> running, bool session = false)
{
    return {Op::start, loop, false, running, session};
}
Step stop(Loop loop, bool was, std::array<bool, 4> running, bool session = false)
{
    return {Op::stop, loop, was, running, session};
}
Step stopCameraLoops(bool was, std::array<bool, 4> running)
{
    return {Op::stopCameraLoops, Loop::collector, was, running, false};
}

struct Case {
    const char* name;
    std::vector<Step> steps;
};

constexpr Loop C = Loop::collector;
constexpr Loop D = Loop::downloader;
constexpr Loop A = Loop::autoPoller;
constexpr Loop S = Loop::scratchRefresh;

std::vector<Case> cases()
{
    return {
        {"nothing runs at first and a stop finds nothing", {stop(C, false, {}), stopCameraLoops(false, {})}},
        {"the session runs once both loops run", {start(C, {1, 0, 0, 0}), start(D, {1, 1, 0, 0}, true)}},
        {"the session stops with its first stopped loop",
            {start(C, {1, 0, 0, 0}), start(D, {1, 1, 0, 0}, true), stop(D, true, {1, 0, 0, 0}),
                stop(C, true, {0, 0, 0, 0})}},
        {"a restart replaces the running loop and stops the old one",
            {start(C, {1, 0, 0, 0}), start(D, {1, 1, 0, 0}, true), start(C, {1, 1, 0, 0}, true),
                start(D, {1, 1, 0, 0}, true)}},
        {"a disconnect stops every camera loop at once",
            {start(A, {0, 0, 1, 0}), start(C, {1, 0, 1, 0}), start(D, {1, 1, 1, 0}, true),
                stopCameraLoops(true, {0, 0, 0, 0})}},
        {"a disconnect leaves the scratch refresh running",
            {start(S, {0, 0, 0, 1}), start(C, {1, 0, 0, 1}), stopCameraLoops(true, {0, 0, 0, 1}),
                stopCameraLoops(false, {0, 0, 0, 1})}},
        {"a disconnect with only the auto-poller stops it",
            {start(A, {0, 0, 1, 0}), stopCameraLoops(true, {0, 0, 0, 0})}},
        {"a loop stopped twice is running neither time after",
            {start(D, {0, 1, 0, 0}), stop(D, true, {0, 0, 0, 0}), stop(D, false, {0, 0, 0, 0})}},
        {"a loop started after a disconnect runs alone",
            {start(C, {1, 0, 0, 0}), start(D, {1, 1, 0, 0}, true), stopCameraLoops(true, {}), start(D, {0, 1, 0, 0})}},
        {"the scratch refresh restarts on its own",
            {start(S, {0, 0, 0, 1}), start(S, {0, 0, 0, 1}), stop(S, true, {0, 0, 0, 0})}},
    };
}

class TetherLoopsTest : public ::testing::TestWithParam<Case> { };

TEST_P(TetherLoopsTest, Sequence)
{
    TetherLoops loops;
    // Every token handed out, with the loop it was handed to; the last one of each kind is
    // the one that may run.
    std::vector<std::pair<Loop, std::stop_token>> handed;
    std::map<Loop, std::size_t> latest;
    int n = 0;
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE(testing::Message() << "step " << n++);
        switch (step.op) {
        case Op::start:
            latest[step.loop] = handed.size();
            handed.emplace_back(step.loop, loops.start(step.loop));
            break;
        case Op::stop: EXPECT_EQ(loops.stop(step.loop), step.was); break;
        case Op::stopCameraLoops: EXPECT_EQ(loops.stopCameraLoops(), step.was); break;
        }
        for (const Loop loop : {C, D, A, S})
            EXPECT_EQ(loops.isRunning(loop), step.running[std::size_t(loop)]) << "loop " << int(loop);
        EXPECT_EQ(loops.isSessionRunning(), step.session);
        // A loop that runs was not told to stop; every other loop was, so none of them can
        // go on believing it runs.
        for (std::size_t i = 0; i < handed.size(); ++i) {
            const auto& [loop, token] = handed[i];
            const bool runs = loops.isRunning(loop) && latest[loop] == i;
            EXPECT_EQ(token.stop_requested(), !runs) << "token " << i << " of loop " << int(loop);
        }
    }
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Sequences, TetherLoopsTest, ::testing::ValuesIn(cases()), testsupport::CaseNamer());
