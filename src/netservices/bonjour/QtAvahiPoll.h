#pragma once

#include <avahi-common/watch.h>

#include <memory>

/// Avahi's poll interface on the Qt event loop of the thread that made it:
/// watches are QSocketNotifiers, time-outs single-shot QTimers. One per
/// Avahi client; it must outlive the client.
class QtAvahiPoll {
public:
    QtAvahiPoll();
    ~QtAvahiPoll();
    QtAvahiPoll(const QtAvahiPoll&) = delete;
    QtAvahiPoll& operator=(const QtAvahiPoll&) = delete;

    const AvahiPoll* poll() const { return &m_poll; }

private:
    AvahiPoll m_poll{};
};
