/*
 * Makes a new session's tag, reads the open session's tag from the controller and works out whom a
 * photo is filed under. `customerOf` joins two sources: the photo's own tag, and `m_decided`,
 * which `decide` fills and which counts only when the tag's session is not the open one. The open
 * tag is asked for again at each call, so answers follow the controller.
 */
#include "workflow/CustomerTagging.h"

#include "workflow/SessionController.h"

#include <QDateTime>

CustomerTagging::CustomerTagging(const SessionController& session)
    : m_session(session)
{
}

CaptureTag CustomerTagging::sessionTag(const Customer& customer, bool deferred)
{
    CaptureTag tag;
    tag.session = QUuid::createUuid();
    tag.code = customer.code;
    tag.email = customer.email;
    tag.account = customer.account;
    tag.location = customer.location;
    tag.deferred = deferred;
    tag.sessionStart = QDateTime::currentDateTime();
    return tag;
}

std::optional<CaptureTag> CustomerTagging::shotTag() const
{
    const std::optional<CaptureTag> open = m_session.tag();
    return open ? std::optional(open->forNewShot()) : std::nullopt;
}

bool CustomerTagging::ofOpenSession(const QUuid& session) const
{
    const std::optional<CaptureTag> open = m_session.tag();
    return open && open->session == session;
}

bool CustomerTagging::ofEndedSession(const std::optional<CaptureTag>& tag) const
{
    return tag && !ofOpenSession(tag->session);
}

CustomerTagging::Customer CustomerTagging::customerOf(
    const std::optional<CaptureTag>& tag, const Customer& untagged) const
{
    if (!tag)
        return untagged;
    Customer customer{tag->code, tag->account, tag->location, tag->email};
    // A decision is the end's: the session's own photos keep its tag while it is open.
    if (ofOpenSession(tag->session))
        return customer;
    // The decided code replaces the tag's, whereas an empty decided address leaves the tag's
    // address standing. Account and location stay the tag's.
    if (const auto decided = m_decided.constFind(tag->session); decided != m_decided.cend()) {
        customer.code = decided->code;
        if (!decided->email.isEmpty())
            customer.email = decided->email;
    }
    return customer;
}

void CustomerTagging::decide(const QUuid& session, const DecidedEntry& decided)
{
    // A second decision for the same session replaces the first.
    m_decided.insert(session, decided);
}
