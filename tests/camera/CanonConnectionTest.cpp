// The Canon manager's connection over tables of sequences (searching, opening, answers that
// come late, set-ups overtaken, reconnections): after each step what the screens are shown,
// which opening is current, whether a controller is held, and that every set-up whose
// opening has ended was told to stop.
#include "camera/CanonConnection.h"

#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Kind = PTPConnectionState::Kind;

// letGo, letGoSearching and fail all call CanonConnection::letGo; they differ in the state passed
// to it: disconnected, searching, or disconnected with a reason, which is shown as an error.
enum class Op { search, stopSearching, open, opened, ready, letGo, letGoSearching, fail };

// One operation and everything expected after it. The helpers below fill in the fields that are
// fixed for their operation, so a table row names only what varies.
struct Step {
    Op op;
    /// opened, ready: which opening (1 for the first `open`, ...) answers.
    int opening = 0;
    /// search, stopSearching, opened, ready, letGo: the answer.
    bool accepted = false;
    /// What the screens are shown afterwards.
    Kind shown = Kind::disconnected;
    /// The opening current afterwards (0: none), and whether it holds a controller.
    int current = 0;
    bool controller = false;
    /// The states announced by this step, the one replaced by each.
    std::vector<Kind> replaced{};
};

struct Case {
    const char* name;
    std::vector<Step> steps;
};

Step search(bool accepted, Kind shown, int current, bool controller, std::vector<Kind> replaced = {})
{
    return {Op::search, 0, accepted, shown, current, controller, std::move(replaced)};
}
Step stopSearching(bool accepted, Kind shown, int current, bool controller, std::vector<Kind> replaced = {})
{
    return {Op::stopSearching, 0, accepted, shown, current, controller, std::move(replaced)};
}
// A new opening shows connecting and holds no controller, even when it takes the place of a ready
// camera. The accepted value is a filler here: the test does not compare an answer for this
// operation.
Step open(int current, std::vector<Kind> replaced)
{
    return {Op::open, 0, true, Kind::connecting, current, false, std::move(replaced)};
}
// There is no list of replaced states because an answer, taken or refused, announces nothing: an
// accepted one leaves the screens at connecting and only adds the controller.
Step opened(int opening, bool accepted, Kind shown, int current, bool controller)
{
    return {Op::opened, opening, accepted, shown, current, controller};
}
Step ready(int opening, bool accepted, Kind shown, int current, bool controller, std::vector<Kind> replaced = {})
{
    return {Op::ready, opening, accepted, shown, current, controller, std::move(replaced)};
}
/// `accepted`: an open request was still unanswered.
Step letGo(bool unanswered, std::vector<Kind> replaced)
{
    return {Op::letGo, 0, unanswered, Kind::disconnected, 0, false, std::move(replaced)};
}
// After any of the three ways to let go, no opening is current and no controller is held; only the
// state shown differs.
Step letGoSearching(bool unanswered, std::vector<Kind> replaced)
{
    return {Op::letGoSearching, 0, unanswered, Kind::searching, 0, false, std::move(replaced)};
}
Step fail(bool unanswered, std::vector<Kind> replaced)
{
    return {Op::fail, 0, unanswered, Kind::error, 0, false, std::move(replaced)};
}

// Short names keep the tables below readable; E is also used by the test to decide when a message
// is expected.
constexpr Kind D = Kind::disconnected;
constexpr Kind S = Kind::searching;
constexpr Kind C = Kind::connecting;
constexpr Kind R = Kind::connected;
constexpr Kind E = Kind::error;

// Openings are numbered from 1 in the order of their open steps. In the reconnection case, opening
// 1 is let go unanswered and opening 2 starts; the late answer for 1 is refused and 2 stays
// without a controller until its own answer. While 2 is being set up, ready for 1 is refused as
// well, and only ready for 2 shows the camera as connected. Letting go when already disconnected
// answers false and announces nothing.
std::vector<Case> cases()
{
    return {
        {"searching and back",
            {search(true, S, 0, false, {D}), search(false, S, 0, false), stopSearching(true, D, 0, false, {S}),
                stopSearching(false, D, 0, false)}},
        {"a camera is opened, set up and ready",
            {search(true, S, 0, false, {D}), open(1, {S}), opened(1, true, C, 1, true),
                ready(1, true, R, 1, true, {C})}},
        {"a search or its end leaves an opening and a ready camera alone",
            {open(1, {D}), search(false, C, 1, false), stopSearching(false, C, 1, false), opened(1, true, C, 1, true),
                ready(1, true, R, 1, true, {C}), search(false, R, 1, true), stopSearching(false, R, 1, true)}},
        {"a disconnect while the answer is awaited refuses the answer",
            {search(true, S, 0, false, {D}), open(1, {S}), letGoSearching(true, {C}), opened(1, false, S, 0, false),
                ready(1, false, S, 0, false)}},
        {"a disconnect during the set-up ends it",
            {open(1, {D}), opened(1, true, C, 1, true), letGo(false, {C}), ready(1, false, D, 0, false)}},
        {"a reconnection refuses the earlier opening's answer and set-up",
            {open(1, {D}), letGoSearching(true, {C}), open(2, {S}), opened(1, false, C, 2, false),
                opened(2, true, C, 2, true), ready(1, false, C, 2, true), ready(2, true, R, 2, true, {C})}},
        {"a set-up overtaken by a reconnection never makes it ready",
            {open(1, {D}), opened(1, true, C, 1, true), letGo(false, {C}), open(2, {D}), ready(1, false, C, 2, false),
                opened(2, true, C, 2, true), ready(2, true, R, 2, true, {C})}},
        {"an answer comes once",
            {open(1, {D}), opened(1, true, C, 1, true), opened(1, false, C, 1, true), ready(1, true, R, 1, true, {C}),
                opened(1, false, R, 1, true), ready(1, false, R, 1, true)}},
        {"a failed opening shows its reason until a search",
            {open(1, {D}), fail(true, {C}), stopSearching(false, E, 0, false), search(true, S, 0, false, {E})}},
        {"a failed set-up lets the camera go and a search opens it again",
            {search(true, S, 0, false, {D}), open(1, {S}), opened(1, true, C, 1, true), fail(false, {C}),
                search(true, S, 0, false, {E}), open(2, {S}), opened(2, true, C, 2, true)}},
        {"a ready camera's session ends",
            {open(1, {D}), opened(1, true, C, 1, true), ready(1, true, R, 1, true, {C}), letGo(false, {R}),
                letGo(false, {})}},
        {"an opening in place of a ready camera",
            {open(1, {D}), opened(1, true, C, 1, true), ready(1, true, R, 1, true, {C}), open(2, {R}),
                opened(1, false, C, 2, false), opened(2, true, C, 2, true)}},
    };
}

class CanonConnectionTest : public ::testing::TestWithParam<Case> { };

TEST_P(CanonConnectionTest, Sequence)
{
    std::vector<Kind> announced;
    // The callback receives the state being replaced, not the new one; the new one is read from
    // published() after the step.
    CanonConnection connection([&](const PTPConnectionState& replaced) { announced.push_back(replaced.kind()); });
    // Each opening's generation, and the set-up tokens handed out, with their opening.
    std::vector<std::uint64_t> generations;
    // Tokens are kept for the whole sequence, so an overtaken set-up is checked again after every
    // later step, not just when it was overtaken.
    std::vector<std::pair<int, std::stop_token>> setUps;
    std::vector<std::shared_ptr<CanonCameraController>> controllers;
    // Openings count from 1 and the vectors from 0. at() throws if a table names an opening that
    // was not opened yet.
    const auto generationOf = [&](int opening) { return generations.at(std::size_t(opening - 1)); };
    int n = 0;
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE(testing::Message() << "step " << n++);
        // Cleared before each step so that the comparison below sees only what this step
        // announced, including that it announced nothing.
        announced.clear();
        switch (step.op) {
        case Op::search: EXPECT_EQ(connection.search(), step.accepted); break;
        case Op::stopSearching: EXPECT_EQ(connection.stopSearching(), step.accepted); break;
        case Op::open:
            generations.push_back(connection.open());
            // Each opening gets a controller of its own, so comparing pointers later shows whose
            // controller the connection holds. It is stored at open but handed over only when the
            // opening is answered.
            controllers.push_back(std::make_shared<CanonCameraController>(nullptr));
            break;
        case Op::opened: {
            const auto controller = controllers.at(std::size_t(step.opening - 1));
            // An accepted answer yields the stop token for the set-up that now begins; a refused
            // one yields no token, so nothing is added to setUps.
            const auto stop = connection.sessionOpened(generationOf(step.opening), {nullptr, nullptr, controller});
            EXPECT_EQ(stop.has_value(), step.accepted);
            if (stop) {
                // A set-up must not begin with its stop already requested.
                EXPECT_FALSE(stop->stop_requested());
                setUps.emplace_back(step.opening, *stop);
            }
            break;
        }
        case Op::ready: EXPECT_EQ(connection.ready(generationOf(step.opening)), step.accepted); break;
        case Op::letGo: EXPECT_EQ(connection.letGo(CanonConnection::Disconnected{}), step.accepted); break;
        case Op::letGoSearching: EXPECT_EQ(connection.letGo(CanonConnection::Searching{}), step.accepted); break;
        case Op::fail: EXPECT_EQ(connection.letGo(CanonConnection::Disconnected{"gone"}), step.accepted); break;
        }

        EXPECT_EQ(connection.published().kind(), step.shown);
        // Only the fail step passes a reason, so a message is expected just while the error is
        // shown; a search that follows must clear it.
        EXPECT_EQ(connection.published().message(), step.shown == E ? QStringLiteral("gone") : QString());
        EXPECT_EQ(announced, step.replaced);
        // Only the current opening is current, and only it may hold a controller, its own.
        for (std::size_t i = 0; i < generations.size(); ++i) {
            const int opening = int(i) + 1;
            EXPECT_EQ(connection.isCurrent(generations[i]), opening == step.current) << "opening " << opening;
            // Setting up lasts from the accepted answer until ready or until the opening ends: the
            // opening is current, a controller is held and the screens still show connecting.
            // After ready the controller stays but this turns false.
            EXPECT_EQ(
                connection.isSettingUp(generations[i]), opening == step.current && step.controller && step.shown == C)
                << "opening " << opening;
            // A current opening without a controller is one whose answer is still to come. This
            // and isSettingUp can therefore not both hold for the same opening.
            EXPECT_EQ(connection.awaitsOpen(generations[i]), opening == step.current && !step.controller)
                << "opening " << opening;
        }
        // Shared pointers compare by address, so the controller of an earlier opening would fail
        // here although it is built the same way.
        EXPECT_EQ(connection.controller(),
            step.controller ? controllers.at(std::size_t(step.current - 1)) : std::shared_ptr<CanonCameraController>());
        // A set-up may go on only while its opening is setting up; every other was told to stop.
        for (const auto& [opening, token] : setUps) {
            // No check for a controller is needed, since a token exists only for an opening whose
            // answer was accepted. Reaching ready also ends the set-up, so for a camera shown as
            // connected the token must already report a stop.
            const bool settingUp = opening == step.current && step.shown == C;
            EXPECT_EQ(token.stop_requested(), !settingUp) << "set-up of opening " << opening;
        }
    }
}

} // namespace

// One test runs for each row of cases(), with a name made by CaseNamer.
INSTANTIATE_TEST_SUITE_P(Sequences, CanonConnectionTest, ::testing::ValuesIn(cases()), testsupport::CaseNamer());
