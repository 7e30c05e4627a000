/*
 * Lets an Avahi client wait for sockets and times through Qt's event loop. The constructor fills a
 * table of function pointers; Avahi calls them to create, change and free watches and time-outs,
 * and the signals of the Qt objects behind them lead back into Avahi's callbacks. Notifiers and
 * timers belong to the thread that creates them, so these calls must come from that thread.
 */
#include "netservices/bonjour/QtAvahiPoll.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/time.h>

#include <chrono>

// Avahi frees watches and time-outs from inside their own callbacks, so the
// Qt objects behind them go with deleteLater and a freed one never calls back.
struct AvahiWatch {
    int fd = -1;
    AvahiWatchEvent lastEvents = static_cast<AvahiWatchEvent>(0);
    AvahiWatchCallback callback = nullptr;
    void* userdata = nullptr;
    QSocketNotifier* readNotifier = nullptr;
    QSocketNotifier* writeNotifier = nullptr;

    // Records the event before the call, so that watchGetEvents() sees it when asked from inside
    // the callback. The callback may free this watch, so no member may be touched after it
    // returns.
    void fire(AvahiWatchEvent event)
    {
        lastEvents = event;
        callback(this, fd, event, userdata);
    }
    void setEvents(AvahiWatchEvent events)
    {
        readNotifier->setEnabled(events & AVAHI_WATCH_IN);
        writeNotifier->setEnabled(events & AVAHI_WATCH_OUT);
    }
};

struct AvahiTimeout {
    QTimer* timer = nullptr;
    AvahiTimeoutCallback callback = nullptr;
    void* userdata = nullptr;

    // Turns an absolute wall-clock time into a delay from now; a null time disarms the timer. With
    // now at 10.9 s and `when` at 12.1 s this gives 2 * 1000 - 800 = 1200 ms. A time already past
    // is raised to 0 and fires on a coming pass of the event loop.
    void arm(const struct timeval* when)
    {
        if (!when) {
            timer->stop();
            return;
        }
        timeval now{};
        gettimeofday(&now, nullptr);
        const long long ms
            = (static_cast<long long>(when->tv_sec) - now.tv_sec) * 1000 + (when->tv_usec - now.tv_usec) / 1000;
        timer->start(std::chrono::milliseconds(std::max(0LL, ms)));
    }
};

namespace {

AvahiWatch* watchNew(const AvahiPoll*, int fd, AvahiWatchEvent events, AvahiWatchCallback callback, void* userdata)
{
    auto* w = new AvahiWatch;
    w->fd = fd;
    w->callback = callback;
    w->userdata = userdata;
    w->readNotifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    w->writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write);
    QObject::connect(w->readNotifier, &QSocketNotifier::activated, w->readNotifier, [w] { w->fire(AVAHI_WATCH_IN); });
    QObject::connect(
        w->writeNotifier, &QSocketNotifier::activated, w->writeNotifier, [w] { w->fire(AVAHI_WATCH_OUT); });
    // New notifiers start enabled, so this also switches off a direction that was not asked for.
    w->setEvents(events);
    return w;
}

void watchUpdate(AvahiWatch* w, AvahiWatchEvent events)
{
    w->setEvents(events);
}

AvahiWatchEvent watchGetEvents(AvahiWatch* w)
{
    return w->lastEvents;
}

// The lambdas hold the raw `w`, which is deleted here at once, so both notifiers must be switched
// off and disconnected first.
void watchFree(AvahiWatch* w)
{
    for (QSocketNotifier* n : {w->readNotifier, w->writeNotifier}) {
        n->setEnabled(false);
        QObject::disconnect(n, nullptr, nullptr, nullptr);
        n->deleteLater();
    }
    delete w;
}

AvahiTimeout* timeoutNew(const AvahiPoll*, const struct timeval* when, AvahiTimeoutCallback callback, void* userdata)
{
    auto* t = new AvahiTimeout;
    t->callback = callback;
    t->userdata = userdata;
    t->timer = new QTimer;
    t->timer->setSingleShot(true);
    QObject::connect(t->timer, &QTimer::timeout, t->timer, [t] { t->callback(t, t->userdata); });
    t->arm(when);
    return t;
}

void timeoutUpdate(AvahiTimeout* t, const struct timeval* when)
{
    t->arm(when);
}

void timeoutFree(AvahiTimeout* t)
{
    t->timer->stop();
    QObject::disconnect(t->timer, nullptr, nullptr, nullptr);
    t->timer->deleteLater();
    delete t;
}

} // namespace

QtAvahiPoll::QtAvahiPoll()
{
    m_poll.userdata = this;
    m_poll.watch_new = watchNew;
    m_poll.watch_update = watchUpdate;
    m_poll.watch_get_events = watchGetEvents;
    m_poll.watch_free = watchFree;
    m_poll.timeout_new = timeoutNew;
    m_poll.timeout_update = timeoutUpdate;
    m_poll.timeout_free = timeoutFree;
}

QtAvahiPoll::~QtAvahiPoll() = default;
