/*
 * Listens on a TCP port and announces it as a Bonjour service through Avahi. start() opens the
 * listener first and then the Avahi session; once the client is running, registerService() fills
 * an entry group and commits it, and the group's callback reports ready, a name collision or a
 * failure. Reactions that may free or restart things are queued with m_generation, which start()
 * and stop() raise so that steps of an earlier run are dropped. Every state passes through
 * update(), and peers that connect are handed to the incoming handler or closed at once.
 */
#include "netservices/bonjour/BonjourAdvertiser.h"

#include "foundation/Log.h"
#include "netservices/bonjour/AvahiSession.h"

#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>

#include <QTcpServer>
#include <QTcpSocket>

namespace {

const QString category = QStringLiteral("bonjour.advertise");

QString groupStateText(AvahiEntryGroupState state)
{
    switch (state) {
    case AVAHI_ENTRY_GROUP_UNCOMMITED: return QStringLiteral("setup");
    case AVAHI_ENTRY_GROUP_REGISTERING: return QStringLiteral("registering");
    case AVAHI_ENTRY_GROUP_ESTABLISHED: return QStringLiteral("ready");
    case AVAHI_ENTRY_GROUP_COLLISION: return QStringLiteral("collision");
    case AVAHI_ENTRY_GROUP_FAILURE: return QStringLiteral("failed");
    }
    return QStringLiteral("unknown");
}

/// A daemon that went away (stopped, restarted, the machine slept) leaves the
/// announcement defunct: said so, since only a new start brings it back.
QString failureText(AvahiClient* client)
{
    // The error text is read from the client at once, inside the state callback, and travels to
    // the queued step as a copy.
    const QString error = AvahiSession::lastError(client);
    if (avahi_client_errno(client) == AVAHI_ERR_DISCONNECTED)
        return error + QStringLiteral(" \u2014 announcement defunct");
    return error;
}

} // namespace

// The group belongs to the session's client and is freed in the destructor body, before the
// session member goes. `name` is the UTF-8 name in use, empty until the first registration, and
// can differ from the requested one after a collision.
struct BonjourAdvertiser::Avahi {
    AvahiSession session;
    AvahiEntryGroup* group = nullptr;
    QByteArray name;

    ~Avahi()
    {
        if (group)
            avahi_entry_group_free(group);
    }
};

BonjourAdvertiser::BonjourAdvertiser(QString serviceType, std::optional<QString> serviceName, quint16 port,
    QMap<QString, QString> txtRecord, IncomingFn onIncoming, QObject* parent)
    : QObject(parent)
    , onIncomingConnection(std::move(onIncoming))
    , m_serviceType(std::move(serviceType))
    , m_serviceName(std::move(serviceName))
    , m_port(port)
    , m_txt(std::move(txtRecord))
{
}

BonjourAdvertiser::~BonjourAdvertiser()
{
    // Gone quietly: no state is published from a destructor.
    m_avahi.reset();
    m_server.reset();
}

// With a requested port of 0 the system picks a free one, so the announcement has to take the
// number from here and not from m_port. 0 means nothing is listening.
quint16 BonjourAdvertiser::boundPort() const
{
    return m_server && m_server->isListening() ? m_server->serverPort() : 0;
}

std::expected<void, QString> BonjourAdvertiser::start()
{
    // A second start is a successful no-op for as long as the listener exists, which includes the
    // time after a failed announcement.
    if (m_server)
        return {};
    update(State::starting());
    auto server = std::make_unique<QTcpServer>();
    // Only a listener that cannot open is returned as an error. Trouble with Avahi comes later,
    // through fail() and the state.
    if (!server->listen(QHostAddress::Any, m_port))
        return std::unexpected(server->errorString());
    connect(server.get(), &QTcpServer::newConnection, this, &BonjourAdvertiser::acceptPending);
    m_server = std::move(server);

    const int generation = ++m_generation;
    m_avahi = std::make_unique<Avahi>();
    // Avahi calls back from inside its own code; the reaction runs after it
    // has returned, so a handler may stop or restart the advertiser.
    const auto opened = m_avahi->session.open([this, generation](AvahiClient* client, AvahiClientState state) {
        // RUNNING registers the service. COLLISION and REGISTERING mean the daemon's host name is
        // being settled, so the entries are withdrawn until the next RUNNING adds them again. That
        // reset happens directly, because it empties the group without freeing it.
        if (state == AVAHI_CLIENT_S_RUNNING)
            afterAvahiCallback(this, &m_generation, generation, [this] { registerService(); });
        else if (state == AVAHI_CLIENT_FAILURE)
            afterAvahiCallback(this, &m_generation, generation, [this, error = failureText(client)] { fail(error); });
        else if ((state == AVAHI_CLIENT_S_COLLISION || state == AVAHI_CLIENT_S_REGISTERING) && m_avahi
            && m_avahi->group)
            avahi_entry_group_reset(m_avahi->group);
    });
    // The listener stands; the announcement failed (no daemon, no bus).
    if (!opened)
        afterAvahiCallback(this, &m_generation, generation, [this, error = opened.error()] { fail(error); });
    return {};
}

// Runs on each RUNNING state and again after a name collision. The group is created once and
// reused, so it must be empty on entry; the resets before each repeat see to that.
void BonjourAdvertiser::registerService()
{
    AvahiClient* client = m_avahi->session.client();
    if (!client)
        return;
    if (!m_avahi->group) {
        m_avahi->group = avahi_entry_group_new(
            client,
            [](AvahiEntryGroup* group, AvahiEntryGroupState state, void* userdata) {
                auto* self = static_cast<BonjourAdvertiser*>(userdata);
                Log::shared().debug(category,
                    QStringLiteral("listener ") + self->m_serviceType + QStringLiteral(" state \u2192 ")
                        + groupStateText(state));
                // Read inside the callback, because by the time the queued step runs another call
                // may have changed the client's last error.
                const QString error = state == AVAHI_ENTRY_GROUP_FAILURE
                    ? AvahiSession::lastError(avahi_entry_group_get_client(group))
                    : QString();
                afterAvahiCallback(self, &self->m_generation, self->m_generation, [self, state, error] {
                    if (state == AVAHI_ENTRY_GROUP_ESTABLISHED) {
                        Log::shared().info(category,
                            QStringLiteral("ready: ") + self->m_serviceType + QStringLiteral(" on port ")
                                + QString::number(self->boundPort()));
                        self->update(State::ready());
                    } else if (state == AVAHI_ENTRY_GROUP_COLLISION) {
                        // Another host on the network already uses the name. Avahi proposes a
                        // successor, "Desk" becoming "Desk #2", in memory of its own that is freed
                        // once the QByteArray has copied it. The reset removes the refused entry
                        // before registering again.
                        char* next = avahi_alternative_service_name(self->m_avahi->name.constData());
                        self->m_avahi->name = next;
                        avahi_free(next);
                        avahi_entry_group_reset(self->m_avahi->group);
                        self->registerService();
                    } else if (state == AVAHI_ENTRY_GROUP_FAILURE) {
                        self->fail(error);
                    }
                });
            },
            this);
        if (!m_avahi->group) {
            fail(AvahiSession::lastError(client));
            return;
        }
    }
    // Chosen only once, so a name changed by a collision survives later registrations. Without a
    // requested name the host name is used.
    if (m_avahi->name.isEmpty())
        m_avahi->name = m_serviceName ? m_serviceName->toUtf8() : QByteArray(avahi_client_get_host_name(client));

    // A name already taken in the same daemon is refused here at once, unlike a collision on the
    // network, which arrives through the group's state. The loop tries successors until one is
    // accepted; any other error ends the registration. Avahi copies the TXT list, so it is built
    // and freed on each turn.
    for (;;) {
        AvahiStringList* txt = toAvahiTxt(m_txt);
        const int result = avahi_entry_group_add_service_strlst(m_avahi->group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
            static_cast<AvahiPublishFlags>(0), m_avahi->name.constData(), m_serviceType.toUtf8().constData(), nullptr,
            nullptr, boundPort(), txt);
        avahi_string_list_free(txt);
        if (result == AVAHI_ERR_COLLISION) {
            char* next = avahi_alternative_service_name(m_avahi->name.constData());
            m_avahi->name = next;
            avahi_free(next);
            continue;
        }
        if (result < 0) {
            fail(QString::fromUtf8(avahi_strerror(result)));
            return;
        }
        break;
    }
    // The name is still provisional: a collision reported after the commit registers again and
    // overwrites it. Readiness is likewise reported by the group's callback and not by a
    // successful commit.
    m_announcedName = QString::fromUtf8(m_avahi->name);
    if (const int result = avahi_entry_group_commit(m_avahi->group); result < 0)
        fail(QString::fromUtf8(avahi_strerror(result)));
}

// The error is stored before the state is published, so a handler can already read it. The
// listener and the Avahi objects stay, so a new attempt needs stop() before start().
void BonjourAdvertiser::fail(const QString& description)
{
    Log::shared().error(
        category, QStringLiteral("failed: ") + m_serviceType + QStringLiteral(" \u2192 ") + description);
    m_lastError = description;
    update(State::failed(description));
}

void BonjourAdvertiser::stop()
{
    // Raised first, so queued Avahi steps find another generation and do not touch the objects
    // released below. The announcement goes before the listener, so the closed port is not still
    // being advertised.
    ++m_generation;
    m_avahi.reset();
    m_server.reset();
    m_announcedName.clear();
    update(State::stopped());
}

void BonjourAdvertiser::updateTXTRecord(QMap<QString, QString> txtRecord)
{
    m_txt = std::move(txtRecord);
    // With nothing registered, storing the entries is enough.
    if (!m_avahi || !m_avahi->group || avahi_entry_group_is_empty(m_avahi->group))
        return; // the next registration carries the new entries
    AvahiStringList* txt = toAvahiTxt(m_txt);
    // Replaces the entries of the live service in place, so name and port stay as announced. A
    // failure is only logged; the published state does not change.
    const int result = avahi_entry_group_update_service_txt_strlst(m_avahi->group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
        static_cast<AvahiPublishFlags>(0), m_avahi->name.constData(), m_serviceType.toUtf8().constData(), nullptr, txt);
    avahi_string_list_free(txt);
    if (result < 0)
        Log::shared().error(category,
            QStringLiteral("failed: ") + m_serviceType + QStringLiteral(" \u2192 ")
                + QString::fromUtf8(avahi_strerror(result)));
}

void BonjourAdvertiser::acceptPending()
{
    // One newConnection signal can stand for several waiting peers, hence the loop. The handler
    // may call stop(), which clears m_server, so the pointer is checked again before each turn.
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket* socket = m_server->nextPendingConnection();
        Log::shared().info(category,
            QStringLiteral("incoming connection on ") + m_serviceType
                + QStringLiteral(" \u2014 accepting briefly so the peer's TCP handshake completes, then closing"));
        if (onIncomingConnection) {
            // The server is the socket's parent and would delete it along with itself. Detaching
            // it passes ownership to the handler, which must delete the socket.
            socket->setParent(nullptr);
            onIncomingConnection(socket);
            continue;
        }
        // Accepted means the handshake is through already.
        Log::shared().debug(category, QStringLiteral("incoming connection .ready, closing now"));
        socket->abort();
        socket->deleteLater();
    }
}

void BonjourAdvertiser::update(const State& state)
{
    // Stored before anyone is told, so a listener asking for the state sees the new one. The
    // signal goes out before the callback; if a slot changes the state meanwhile, the callback
    // receives the newer value.
    m_state = state;
    emit stateChanged(m_state);
    if (onStateChange)
        onStateChange(m_state);
}
