#include "netservices/bonjour/AvahiSession.h"

#include <avahi-common/error.h>
#include <avahi-common/malloc.h>

#include <QMetaObject>
#include <QObject>

AvahiSession::~AvahiSession()
{
    if (m_client)
        avahi_client_free(m_client);
}

std::expected<void, QString> AvahiSession::open(StateFn onState)
{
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

AvahiStringList* toAvahiTxt(const QMap<QString, QString>& txt)
{
    AvahiStringList* list = nullptr;
    for (auto it = txt.cbegin(); it != txt.cend(); ++it)
        list = avahi_string_list_add_pair(list, it.key().toUtf8().constData(), it.value().toUtf8().constData());
    return list;
}

QMap<QString, QString> fromAvahiTxt(AvahiStringList* list)
{
    QMap<QString, QString> out;
    for (AvahiStringList* entry = list; entry; entry = avahi_string_list_get_next(entry)) {
        char* key = nullptr;
        char* value = nullptr;
        size_t size = 0;
        if (avahi_string_list_get_pair(entry, &key, &value, &size) != 0)
            continue;
        out.insert(QString::fromUtf8(key), value ? QString::fromUtf8(value, static_cast<qsizetype>(size)) : QString());
        avahi_free(key);
        avahi_free(value);
    }
    return out;
}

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
