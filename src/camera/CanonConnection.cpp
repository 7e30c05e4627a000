/*
 * Moves a single variant from no camera through searching and opening to ready, replacing it only
 * in enter(). An opening normally runs open(), sessionOpened(), ready(), and letGo() can end it at
 * any point. Callers returning from asynchronous work pass the generation they were given, and a
 * mismatch leaves the state untouched.
 */
#include "camera/CanonConnection.h"

CanonConnection::CanonConnection(std::function<void(const PTPConnectionState& replaced)> changed)
    : m_changed(std::move(changed))
{
}

PTPConnectionState CanonConnection::published() const
{
    if (const auto* none = std::get_if<Disconnected>(&m_state))
        return none->error ? PTPConnectionState::error(*none->error) : PTPConnectionState::disconnected();
    if (std::holds_alternative<Searching>(m_state))
        return PTPConnectionState::searching();
    if (std::holds_alternative<Opening>(m_state))
        return PTPConnectionState::connecting();
    return PTPConnectionState::connected();
}

bool CanonConnection::search()
{
    if (!std::holds_alternative<Disconnected>(m_state))
        return false;
    enter(Searching{});
    return true;
}

bool CanonConnection::stopSearching()
{
    if (!std::holds_alternative<Searching>(m_state))
        return false;
    enter(Disconnected{});
    return true;
}

std::uint64_t CanonConnection::open()
{
    // Counting up before use makes the first generation 1, leaving 0 to mean none. Opening twice
    // gives 1, then 2, after which sessionOpened(1, ...) is refused.
    enter(Opening{++m_lastGeneration, {}, std::nullopt});
    return m_lastGeneration;
}

std::optional<std::stop_token> CanonConnection::sessionOpened(std::uint64_t generation, Link link)
{
    if (!awaitsOpen(generation))
        return std::nullopt;
    Opening& opening = std::get<Opening>(m_state);
    // The state stays Opening, so nothing is announced; a filled link is what turns awaitsOpen()
    // false and isSettingUp() true.
    opening.link = std::move(link);
    return opening.stop.get_token();
}

bool CanonConnection::ready(std::uint64_t generation)
{
    if (!isSettingUp(generation))
        return false;
    // The link is moved out first because enter() destroys the opening that holds it.
    Link link = std::move(*std::get<Opening>(m_state).link);
    enter(Ready{generation, std::move(link)});
    return true;
}

bool CanonConnection::letGo(After after)
{
    const auto* opening = std::get_if<Opening>(&m_state);
    // Read before enter(), which replaces the opening this pointer refers to.
    const bool unanswered = opening && !opening->link;
    // A variant does not convert to a wider one by itself, so the visit unwraps the alternative
    // and rebuilds it as a State.
    enter(std::visit([](auto next) -> State { return next; }, std::move(after)));
    return unanswered;
}

bool CanonConnection::awaitsOpen(std::uint64_t generation) const
{
    const auto* opening = std::get_if<Opening>(&m_state);
    return opening && opening->generation == generation && !opening->link;
}

bool CanonConnection::isSettingUp(std::uint64_t generation) const
{
    const auto* opening = std::get_if<Opening>(&m_state);
    return opening && opening->generation == generation && opening->link;
}

std::uint64_t CanonConnection::generation() const
{
    if (const auto* opening = std::get_if<Opening>(&m_state))
        return opening->generation;
    if (const auto* ready = std::get_if<Ready>(&m_state))
        return ready->generation;
    return 0;
}

// The pointer leads into m_state and is valid only until the state is next replaced; controller()
// and transport() hand out shared pointers instead.
const CanonConnection::Link* CanonConnection::link() const
{
    if (const auto* opening = std::get_if<Opening>(&m_state))
        return opening->link ? &*opening->link : nullptr;
    if (const auto* ready = std::get_if<Ready>(&m_state))
        return &ready->link;
    return nullptr;
}

std::shared_ptr<CanonCameraController> CanonConnection::controller() const
{
    const Link* open = link();
    return open ? open->controller : nullptr;
}

std::shared_ptr<PTPTransport> CanonConnection::transport() const
{
    const Link* open = link();
    return open ? open->transport : nullptr;
}

void CanonConnection::enter(State next)
{
    // The set-up of an opening that ends (ready, let go, replaced) may change nothing more.
    if (auto* opening = std::get_if<Opening>(&m_state))
        opening->stop.request_stop();
    // Taken before the assignment for the comparison below. Replacing one opening with another
    // shows connecting both times, so the callback stays quiet.
    const PTPConnectionState replaced = published();
    m_state = std::move(next);
    if (m_changed && published() != replaced)
        m_changed(replaced);
}
