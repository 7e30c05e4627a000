#pragma once

#include "netservices/bonjour/QtAvahiPoll.h"

#include <avahi-client/client.h>

#include <QMap>
#include <QString>

#include <expected>
#include <functional>

/// One connection to the avahi-daemon over the system bus, driven by the Qt
/// event loop. Avahi calls `onState` from inside its own callbacks, also
/// during `open` itself.
class AvahiSession {
public:
    using StateFn = std::function<void(AvahiClient*, AvahiClientState)>;

    AvahiSession() = default;
    ~AvahiSession();
    AvahiSession(const AvahiSession&) = delete;
    AvahiSession& operator=(const AvahiSession&) = delete;

    /// Connects; the daemon's own words when it cannot be reached.
    std::expected<void, QString> open(StateFn onState);
    AvahiClient* client() const { return m_client; }

    /// The daemon's message for the client's last error.
    static QString lastError(AvahiClient* client);

private:
    static void callback(AvahiClient* client, AvahiClientState state, void* userdata);

    QtAvahiPoll m_poll;
    StateFn m_onState;
    AvahiClient* m_client = nullptr;
};

class QObject;

/// Runs `step` on `owner`'s thread once the Avahi callback in progress has
/// returned (so `step` may free what called back), unless `*current` no
/// longer equals `generation`: the start it belongs to was stopped since.
void afterAvahiCallback(QObject* owner, const int* current, int generation, std::function<void()> step);

/// TXT entries as Avahi keeps them; the caller frees the list.
AvahiStringList* toAvahiTxt(const QMap<QString, QString>& txt);
/// An entry without "=" gets an empty value; bytes of a value that are not
/// UTF-8 are replaced. As DNS-SD has it, a key that is empty or not printable
/// US-ASCII is passed over, and of a key given twice the first value counts.
QMap<QString, QString> fromAvahiTxt(AvahiStringList* list);
