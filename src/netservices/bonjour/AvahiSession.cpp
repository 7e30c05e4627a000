/*
 * Wraps the Avahi client connection and the conversions the Bonjour classes share. State changes
 * go from Avahi through a static callback to the stored function, and afterAvahiCallback moves the
 * reaction out of Avahi's call stack into the event loop.
 */
#include "netservices/bonjour/AvahiSession.h"

#include <avahi-common/error.h>

#include <QList>
#include <QMetaObject>
#include <QObject>

#include <algorithm>

// The client is freed in the body, while m_poll, which it was created on, still exists.
AvahiSession::~AvahiSession()
{
    if (m_client)
        avahi_client_free(m_client);
}

std::expected<void, QString> AvahiSession::open(StateFn onState)
{
    // Stored before connecting, because avahi_client_new can call back before it returns. During
    // that time m_client is still null, so a state handler must use the client it is passed.
    m_onState = std::move(onState);
    int error = 0;
    m_client = avahi_client_new(m_poll.poll(), static_cast<AvahiClientFlags>(0), &AvahiSession::callback, this, &error);
    if (!m_client)
        return std::unexpected(QString::fromUtf8(avahi_strerror(error)));
    return {};
}

void AvahiSession::callback(AvahiClient* client, AvahiClientState state, void* userdata)
{
    auto* self = static_cast<AvahiSession*>(userdata);
    if (self->m_onState)
        self->m_onState(client, state);
}

QString AvahiSession::lastError(AvahiClient* client)
{
    return QString::fromUtf8(avahi_strerror(avahi_client_errno(client)));
}

// Each call puts its pair in front and returns the new head, which has to be kept. An empty map
// gives null, Avahi's form of the empty list.
AvahiStringList* toAvahiTxt(const QMap<QString, QString>& txt)
{
    AvahiStringList* list = nullptr;
    for (auto it = txt.cbegin(); it != txt.cend(); ++it)
        list = avahi_string_list_add_pair(list, it.key().toUtf8().constData(), it.value().toUtf8().constData());
    return list;
}

QMap<QString, QString> fromAvahiTxt(AvahiStringList* list)
{
    // Avahi keeps a record's strings last first; the record's own order decides which of two equal keys counts.
    QList<QByteArrayView> entries;
    for (AvahiStringList* entry = list; entry; entry = avahi_string_list_get_next(entry))
        entries.prepend(QByteArrayView(reinterpret_cast<const char*>(avahi_string_list_get_text(entry)),
            qsizetype(avahi_string_list_get_size(entry))));
    QMap<QString, QString> out;
    for (const QByteArrayView entry : std::as_const(entries)) {
        // Only the first "=" separates: "path=/a=b" gives the key "path" and the value "/a=b".
        const qsizetype equals = entry.indexOf('=');
        const QByteArrayView key = equals < 0 ? entry : entry.first(equals);
        // DNS-SD keys are printable US-ASCII; a string with any other key is passed over, as is a key
        // met again (the first one counts).
        const bool printable = std::ranges::all_of(key, [](char c) { return c >= 0x20 && c <= 0x7E; });
        if (key.isEmpty() || !printable || out.contains(QString::fromLatin1(key)))
            continue;
        out.insert(QString::fromLatin1(key), equals < 0 ? QString() : QString::fromUtf8(entry.sliced(equals + 1)));
    }
    return out;
}

// The generation is compared when the step runs, not when it is queued: a step queued under 3 is
// dropped if the counter has reached 4. `current` must live as long as `owner`, whose deletion
// also discards the queued call.
void afterAvahiCallback(QObject* owner, const int* current, int generation, std::function<void()> step)
{
    QMetaObject::invokeMethod(
        owner,
        [current, generation, step = std::move(step)] {
            if (*current == generation)
                step();
        },
        Qt::QueuedConnection);
}
