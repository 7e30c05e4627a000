/*
 * Resolves one service instance to addresses and a port and answers through a QFuture. run()
 * stores the promise and queues the lookup; Avahi's callbacks, the time-out and failures then all
 * lead through the three report calls into finish(). The stored promise marks a resolution in
 * progress, and m_generation, raised at the start of an Avahi lookup and at every finish,
 * invalidates steps still queued from before. Avahi objects are freed in finish() and therefore
 * only reached from outside Avahi's callbacks.
 */
#include "netservices/bonjour/BonjourAddressResolver.h"

#include "netservices/bonjour/AvahiSession.h"

#include <avahi-client/lookup.h>

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

/// Avahi hands over its own address form; the socket address keeps the
/// interface as the scope of a link-local IPv6 address.
QByteArray socketAddressBytes(const AvahiAddress& address, AvahiIfIndex interface, uint16_t port)
{
    // Avahi keeps the IPv4 address in network byte order already, so it is copied as it is, while
    // the port arrives in host order and needs htons.
    if (address.proto == AVAHI_PROTO_INET) {
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_port = htons(port);
        in.sin_addr.s_addr = address.data.ipv4.address;
        return QByteArray(reinterpret_cast<const char*>(&in), sizeof in);
    }
    if (address.proto == AVAHI_PROTO_INET6) {
        sockaddr_in6 in6{};
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(port);
        std::memcpy(in6.sin6_addr.s6_addr, address.data.ipv6.address, sizeof in6.sin6_addr.s6_addr);
        // A link-local address such as fe80::1 can exist on several links at once, so it is usable
        // only together with its interface index. Other addresses keep scope 0.
        if (IN6_IS_ADDR_LINKLOCAL(&in6.sin6_addr) && interface > 0)
            in6.sin6_scope_id = static_cast<uint32_t>(interface);
        return QByteArray(reinterpret_cast<const char*>(&in6), sizeof in6);
    }
    // An unknown protocol gives empty bytes, which ipFromSockaddr later turns into no address at
    // all.
    return {};
}

} // namespace

// The resolver belongs to the session's client, so the destructor body frees it first; the session
// member, and with it the client, goes afterwards.
struct BonjourAddressResolver::Avahi {
    AvahiSession session;
    AvahiServiceResolver* resolver = nullptr;

    ~Avahi()
    {
        if (resolver)
            avahi_service_resolver_free(resolver);
    }
};

QFuture<BonjourAddressResolver::Result> BonjourAddressResolver::resolve(
    const QString& name, const QString& type, const QString& domain, double timeoutSeconds)
{
    // The object has no parent and owns itself: finished() schedules its deletion, so the
    // connection has to be made before run().
    auto* resolver = new BonjourAddressResolver();
    connect(resolver, &BonjourAddressResolver::finished, resolver, &QObject::deleteLater);
    return resolver->run(name, type, domain, timeoutSeconds);
}

BonjourAddressResolver::BonjourAddressResolver(Lookup lookup, QObject* parent)
    : QObject(parent)
    , m_lookup(std::move(lookup))
{
    // The default lookup receives the resolver as an argument instead of capturing it, the same
    // form an injected lookup has.
    if (!m_lookup)
        m_lookup = [](BonjourAddressResolver& resolver, const Query& query) { resolver.startAvahiLookup(query); };
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, &BonjourAddressResolver::didNotResolve);
}

BonjourAddressResolver::~BonjourAddressResolver()
{
    // A caller still waiting is answered, never left hanging.
    if (m_continuation) {
        m_continuation->addResult(Result{});
        m_continuation->finish();
    }
}

QFuture<BonjourAddressResolver::Result> BonjourAddressResolver::run(
    const QString& name, const QString& type, const QString& domain, double timeoutSeconds)
{
    QPromise<Result> promise;
    promise.start();
    QFuture<Result> future = promise.future();
    if (m_continuation) {
        // One resolution per resolver: a second caller gets the empty result.
        promise.addResult(Result{});
        promise.finish();
        return future;
    }
    m_continuation.emplace(std::move(promise));
    // Seconds become the timer's int milliseconds: 3.0 gives 3000, a negative value gives 0, and a
    // very large, infinite or NaN value gives 2147483647, about 24.8 days.
    const double ms
        = std::isfinite(timeoutSeconds) ? std::clamp(timeoutSeconds * 1000.0, 0.0, 2147483647.0) : 2147483647.0;
    const Query query{name, normalizedType(type), domain};
    // The lookup starts from the event loop, like every report that ends it.
    QMetaObject::invokeMethod(
        this,
        [this, query, ms] {
            // A report may have ended the resolution before this queued call runs; starting the
            // timer and the lookup then would serve nobody.
            if (!m_continuation)
                return;
            m_timeout.start(static_cast<int>(ms));
            m_lookup(*this, query);
        },
        Qt::QueuedConnection);
    return future;
}

void BonjourAddressResolver::startAvahiLookup(const Query& query)
{
    // Stored before open(), since the state callback can arrive during that call and places the
    // resolver in m_service.
    m_service = std::make_unique<Avahi>();
    const int generation = ++m_generation;
    const auto opened = m_service->session.open([this, generation, query](AvahiClient* client, AvahiClientState state) {
        // The client can report RUNNING more than once; the check on `resolver` keeps it to one
        // lookup. The passed client is used because session.client() is still null while open()
        // runs.
        if (state == AVAHI_CLIENT_S_RUNNING && m_service && !m_service->resolver) {
            m_service->resolver = avahi_service_resolver_new(
                client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, query.name.toUtf8().constData(),
                query.type.toUtf8().constData(), query.domain.toUtf8().constData(), AVAHI_PROTO_UNSPEC,
                static_cast<AvahiLookupFlags>(0),
                [](AvahiServiceResolver*, AvahiIfIndex interface, AvahiProtocol, AvahiResolverEvent event, const char*,
                    const char*, const char*, const char*, const AvahiAddress* address, uint16_t port, AvahiStringList*,
                    AvahiLookupResultFlags, void* userdata) {
                    auto* self = static_cast<BonjourAddressResolver*>(userdata);
                    QList<QByteArray> addresses;
                    // The address is turned into bytes here, because Avahi's pointer is valid only
                    // during the callback. The queued step works on the copy.
                    if (event == AVAHI_RESOLVER_FOUND && address)
                        addresses.append(socketAddressBytes(*address, interface, port));
                    const bool found = event == AVAHI_RESOLVER_FOUND;
                    // Finishing frees the Avahi objects: not from inside their callback.
                    afterAvahiCallback(self, &self->m_generation, self->m_generation, [self, found, addresses, port] {
                        if (found)
                            self->didResolveAddress(addresses, port);
                        else
                            self->didNotResolve();
                    });
                },
                this);
            if (!m_service->resolver)
                afterAvahiCallback(this, &m_generation, generation, [this] { didNotResolve(); });
        } else if (state == AVAHI_CLIENT_FAILURE) {
            afterAvahiCallback(this, &m_generation, generation, [this] { didStop(); });
        }
    });
    // A failure may be queued both here and from the state callback. The first step to run raises
    // m_generation in finish(), so the other is dropped.
    if (!opened)
        afterAvahiCallback(this, &m_generation, generation, [this] { didStop(); });
}

void BonjourAddressResolver::didResolveAddress(const QList<QByteArray>& socketAddresses, int port)
{
    QStringList ips;
    for (const QByteArray& bytes : socketAddresses)
        ips += ipFromSockaddr(bytes);
    std::sort(ips.begin(), ips.end());
    ips.erase(std::unique(ips.begin(), ips.end()), ips.end());
    finish({ips, port});
}

// Also the target of the time-out, so a caller cannot tell a time-out from a service that was not
// found: both give no addresses and port 0.
void BonjourAddressResolver::didNotResolve()
{
    finish({});
}

void BonjourAddressResolver::didStop()
{
    finish({});
}

void BonjourAddressResolver::finish(const Result& result)
{
    // Both cleared before anything else, so only the first report answers.
    auto continuation = std::move(m_continuation);
    // Moving from an optional leaves it engaged, so the reset is what really marks the resolver as
    // idle.
    m_continuation.reset();
    auto service = std::move(m_service);
    // Steps queued by the lookup that ends here no longer match and do not run.
    ++m_generation;
    m_timeout.stop();
    service.reset();
    if (!continuation)
        return;
    continuation->addResult(result);
    continuation->finish();
    // Emitted last, after the future has its answer, because resolve() ties the object's deletion
    // to this signal.
    emit finished(result);
}

QString BonjourAddressResolver::normalizedType(const QString& type)
{
    return type.endsWith(QLatin1Char('.')) ? type : type + QLatin1Char('.');
}

QStringList BonjourAddressResolver::ipFromSockaddr(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return {};
    // Copied into aligned storage; a short or odd value is refused by getnameinfo itself.
    sockaddr_storage storage{};
    if (static_cast<size_t>(bytes.size()) > sizeof storage)
        return {};
    std::memcpy(&storage, bytes.data(), static_cast<size_t>(bytes.size()));
    char host[NI_MAXHOST] = {};
    // NI_NUMERICHOST makes this a pure formatting call without a name lookup, so it does not wait
    // for a DNS server.
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&storage), static_cast<socklen_t>(bytes.size()), host,
            sizeof host, nullptr, 0, NI_NUMERICHOST)
        != 0)
        return {};
    return {QString::fromLatin1(host)};
}
