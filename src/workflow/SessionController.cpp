/*
 * Runs a capture session as a state machine held in one variant: closed, open, waiting for the
 * camera, or handing off. awaitCamera() can hold up a caller while photos are on their way; a
 * timer polls until they have come or the deadline has passed, then the state returns to Open and
 * the caller's continuation runs. A hand-off also returns to Open when it ends. Changes from one
 * state to another go through setState(), which works out the signals.
 */
#include "workflow/SessionController.h"

#include "foundation/Log.h"
#include "workflow/CaptureTexts.h"

#include <QTimer>

#include <utility>

namespace {

constexpr auto category = "capture";
constexpr auto kWaitTick = std::chrono::milliseconds(100);

} // namespace

SessionController::SessionController(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
{
}

SessionController::~SessionController() = default;

SessionController::Clock::time_point SessionController::now() const
{
    return m_options.now ? m_options.now() : Clock::now();
}

SessionController::OnTheirWay SessionController::onTheirWay(const CaptureTag& tag) const
{
    return m_options.onTheirWay ? m_options.onTheirWay(tag) : OnTheirWay{};
}

std::optional<CaptureTag> SessionController::tag() const
{
    // Each state but Closed must have a `tag` member or this does not compile; the tag thus stays
    // readable during a wait and a hand-off.
    return std::visit(
        [](const auto& state) -> std::optional<CaptureTag> {
            if constexpr (std::is_same_v<std::decay_t<decltype(state)>, Closed>)
                return std::nullopt;
            else
                return state.tag;
        },
        m_state);
}

int SessionController::handOffPhoto() const
{
    const auto* handing = std::get_if<HandingOff>(&m_state);
    return handing ? handing->photo : 0;
}

int SessionController::handOffTotal() const
{
    const auto* handing = std::get_if<HandingOff>(&m_state);
    return handing ? handing->total : 0;
}

QString SessionController::handOffText() const
{
    const auto* handing = std::get_if<HandingOff>(&m_state);
    if (!handing)
        return {};
    return QStringLiteral("Handing off photo %1 of %2").arg(handing->photo).arg(handing->total);
}

QString SessionController::cameraWaitText() const
{
    const auto* waiting = std::get_if<AwaitingCamera>(&m_state);
    if (!waiting)
        return {};
    return QStringLiteral("waiting for ") + CaptureTexts::countedPhotos(waiting->awaited)
        + QStringLiteral(" from the camera");
}

void SessionController::setState(State state)
{
    // Read before the state is replaced. Entering, leaving or restarting a hand-off emits its
    // signal, while the wait's signal marks only its start and end here; tick() announces changes
    // of its count.
    const bool wasHandingOff = isHandingOff();
    const bool wasWaiting = isWaitingForCamera();
    m_state = std::move(state);
    if (wasHandingOff || isHandingOff())
        emit handOffChanged();
    if (wasWaiting != isWaitingForCamera())
        emit cameraWaitChanged();
}

void SessionController::open(CaptureTag tag)
{
    ++m_generation;
    setState(Open{std::move(tag)});
}

void SessionController::close()
{
    // Even while closed: work asked for before this moment is stale after it.
    ++m_generation;
    if (isOpen())
        setState(Closed{});
}

// On false, `then` is dropped uncalled and the caller goes on by itself; this includes a call made
// while a wait already runs. On true, tick() calls `then` later, unless another state replaces the
// wait first.
bool SessionController::awaitCamera(std::function<void()> then)
{
    const auto* open = std::get_if<Open>(&m_state);
    if (!open)
        return false;
    const OnTheirWay way = onTheirWay(open->tag);
    const int pending = way.shots + way.storing;
    if (pending == 0)
        return false;
    // A store under way always ends soon, and its photo must be in the hand-off: it is waited for
    // whatever the camera's wait. Shots still on the camera wait at most `cameraWait`.
    if (m_options.cameraWait <= std::chrono::milliseconds(0) && way.storing == 0) {
        Log::shared().info(category,
            CaptureTexts::countedPhotos(pending)
                + QStringLiteral(" still on their way keep this session's customer when they come"));
        return false;
    }
    // With a zero `cameraWait` the deadline is already due, so only stores hold the wait: 2 shots
    // and 1 store wait until the store ends, then the 2 shots are given up.
    AwaitingCamera waiting{
        open->tag, now() + m_options.cameraWait, pending, std::move(then), std::make_unique<QTimer>()};
    waiting.timer->setInterval(kWaitTick);
    connect(waiting.timer.get(), &QTimer::timeout, this, &SessionController::tick);
    waiting.timer->start();
    setState(std::move(waiting));
    // Logged after setState(), since the text is read from the new state.
    Log::shared().info(category, cameraWaitText());
    return true;
}

void SessionController::tick()
{
    auto* waiting = std::get_if<AwaitingCamera>(&m_state);
    if (!waiting)
        return;
    const OnTheirWay way = onTheirWay(waiting->tag);
    const int pending = way.shots + way.storing;
    const bool late = now() >= waiting->deadline;
    // Stores hold the wait even past the deadline, shots only until it.
    if (way.storing > 0 || (pending > 0 && !late)) {
        if (pending != waiting->awaited) {
            waiting->awaited = pending;
            emit cameraWaitChanged();
        }
        return;
    }
    if (pending > 0) {
        Log::shared().error(category,
            CaptureTexts::countedPhotos(pending) + QStringLiteral(" of session ") + waiting->tag.code
                + QStringLiteral(" did not arrive in time; they keep this session's customer when they come"));
    }
    // setState() destroys the state `waiting` points into, so `then` is moved out first. It runs
    // last, with the session Open again, so it may change the state itself.
    std::function<void()> then = std::move(waiting->then);
    setState(Open{waiting->tag});
    if (then)
        then();
}

void SessionController::beginHandOff(int total)
{
    const std::optional<CaptureTag> open = tag();
    if (!open)
        return;
    // Starts at photo 1, so a total of 5 first reads "Handing off photo 1 of 5".
    setState(HandingOff{*open, 1, total});
}

void SessionController::handOffProgress(int photo, int total)
{
    auto* handing = std::get_if<HandingOff>(&m_state);
    if (!handing)
        return;
    // Changed in place without setState(), so the signal has to be emitted here.
    handing->photo = photo;
    handing->total = total;
    emit handOffChanged();
}

void SessionController::endHandOff()
{
    const auto* handing = std::get_if<HandingOff>(&m_state);
    if (!handing)
        return;
    setState(Open{handing->tag});
}
