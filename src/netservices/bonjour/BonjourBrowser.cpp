/*
 * Runs an Avahi browse and turns its callbacks into a sorted service list. `start` opens a
 * session; once the client runs, a browser is created, `browsed` makes a resolver for a new
 * instance, and `resolved` moves that instance from `resolving` to `found`. Changes to the public
 * state that come out of these callbacks are handed to `afterAvahiCallback` with the generation
 * number, which `start` and `stop` advance, so that work of an ended browse can be told from
 * current work.
 */
#include "netservices/bonjour/BonjourBrowser.h"

#include "netservices/bonjour/AvahiSession.h"

#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>

#include <QCollator>

#include <algorithm>
#include <map>
#include <tuple>

namespace {
/// interface, protocol, name, type, domain: how Avahi tells instances apart.
using Key = std::tuple<int, int, QString, QString, QString>;

// An instance seen on interfaces 2 and 3 has two keys, hence two resolvers and two entries in
// `found`; merging them is left to the user of the list.
Key keyOf(AvahiIfIndex interface, AvahiProtocol protocol, const char* name, const char* type, const char* domain)
{
    return {interface, protocol, QString::fromUtf8(name), QString::fromUtf8(type), QString::fromUtf8(domain)};
}
} // namespace

struct BonjourBrowser::Avahi {
    AvahiSession session;
    AvahiServiceBrowser* browser = nullptr;
    std::map<Key, AvahiServiceResolver*> resolving;
    std::map<Key, DiscoveredService> found;

    // The body runs before the members are destroyed, so resolvers and browser are freed while
    // `session` still exists. Freeing an Avahi client also frees the objects made from it, so the
    // reverse order could free them twice.
    ~Avahi()
    {
        for (auto& [key, resolver] : resolving)
            avahi_service_resolver_free(resolver);
        if (browser)
            avahi_service_browser_free(browser);
    }
};

struct BonjourBrowserCallbacks {
    static void resolved(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol protocol,
        AvahiResolverEvent event, const char* name, const char* type, const char* domain, const char* hostName,
        const AvahiAddress* address, uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags, void* userdata);
    static void browsed(AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol,
        AvahiBrowserEvent event, const char* name, const char* type, const char* domain, AvahiLookupResultFlags,
        void* userdata);
};

BonjourBrowser::BonjourBrowser(QString serviceType, QObject* parent)
    : QObject(parent)
    , m_serviceType(std::move(serviceType))
{
}

BonjourBrowser::~BonjourBrowser() = default;

void BonjourBrowser::start()
{
    if (m_avahi)
        return;
    setError(std::nullopt);
    m_avahi = std::make_unique<Avahi>();
    const int generation = ++m_generation;
    const auto opened = m_avahi->session.open([this, generation](AvahiClient* client, AvahiClientState state) {
        // The running state can be reported more than once, for instance after the daemon changed
        // its host name; the test for `browser` keeps it to one browse. The client is taken from
        // the argument because Avahi may call back before client creation has returned.
        if (state == AVAHI_CLIENT_S_RUNNING && m_avahi && !m_avahi->browser) {
            m_avahi->browser = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                m_serviceType.toUtf8().constData(), nullptr, static_cast<AvahiLookupFlags>(0),
                &BonjourBrowserCallbacks::browsed, this);
            // Read at once, while the client still holds the code of this very call; the deferred
            // job could find a later one. An empty text stands for success.
            const QString error = m_avahi->browser ? QString() : AvahiSession::lastError(client);
            afterAvahiCallback(this, &m_generation, generation, [this, error] {
                if (error.isEmpty())
                    setScanning(true);
                else
                    fail(error);
            });
        } else if (state == AVAHI_CLIENT_FAILURE) {
            afterAvahiCallback(
                this, &m_generation, generation, [this, error = AvahiSession::lastError(client)] { fail(error); });
        }
    });
    // A session that does not open takes the same deferred route as a client failure. `m_avahi`
    // stays set, so a new attempt needs `stop` first.
    if (!opened)
        afterAvahiCallback(this, &m_generation, generation, [this, error = opened.error()] { fail(error); });
}

void BonjourBrowser::stop()
{
    ++m_generation;
    m_avahi.reset();
    // A publish job queued under the old number cannot be relied on to clear this flag; left true,
    // it would make `schedulePublish` return at once in the next browse.
    m_publishPending = false;
    setScanning(false);
}

void BonjourBrowserCallbacks::browsed(AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol,
    AvahiBrowserEvent event, const char* name, const char* type, const char* domain, AvahiLookupResultFlags,
    void* userdata)
{
    auto* self = static_cast<BonjourBrowser*>(userdata);
    auto& avahi = *self->m_avahi;
    switch (event) {
    case AVAHI_BROWSER_NEW: {
        const Key key = keyOf(interface, protocol, name, type, domain);
        // `emplace` would refuse a second resolver for the same key, and its pointer would be
        // lost.
        if (avahi.resolving.contains(key))
            break;
        // The TXT entries and the real host name only come from resolving.
        AvahiServiceResolver* resolver
            = avahi_service_resolver_new(avahi_service_browser_get_client(browser), interface, protocol, name, type,
                domain, AVAHI_PROTO_UNSPEC, static_cast<AvahiLookupFlags>(0), &BonjourBrowserCallbacks::resolved, self);
        if (resolver)
            avahi.resolving.emplace(key, resolver);
        break;
    }
    case AVAHI_BROWSER_REMOVE: {
        const Key key = keyOf(interface, protocol, name, type, domain);
        // Freeing a resolver that is still at work keeps a late answer from putting the vanished
        // instance into `found`.
        if (auto it = avahi.resolving.find(key); it != avahi.resolving.end()) {
            avahi_service_resolver_free(it->second);
            avahi.resolving.erase(it);
        }
        // An instance removed before it was resolved was never listed, so nothing needs
        // publishing.
        if (avahi.found.erase(key) > 0)
            self->schedulePublish();
        break;
    }
    case AVAHI_BROWSER_FAILURE: {
        const QString error = AvahiSession::lastError(avahi_service_browser_get_client(browser));
        afterAvahiCallback(self, &self->m_generation, self->m_generation, [self, error] { self->fail(error); });
        break;
    }
    // Neither event ends the browse; instances appearing later are still reported.
    case AVAHI_BROWSER_ALL_FOR_NOW:
    case AVAHI_BROWSER_CACHE_EXHAUSTED: break;
    }
}

void BonjourBrowserCallbacks::resolved(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol protocol,
    AvahiResolverEvent event, const char* name, const char* type, const char* domain, const char* hostName,
    const AvahiAddress* address, uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags, void* userdata)
{
    auto* self = static_cast<BonjourBrowser*>(userdata);
    auto& avahi = *self->m_avahi;
    const Key key = keyOf(interface, protocol, name, type, domain);
    DiscoveredService service;
    service.id = QString::fromUtf8(name);
    service.serviceType = QString::fromUtf8(type);
    service.domain = QString::fromUtf8(domain);
    service.interfaceIndex = interface;
    // A failed resolution is listed too: name, type, domain and interface are filled in, the
    // remaining fields keep their defaults.
    if (event == AVAHI_RESOLVER_FOUND) {
        service.resolved = true;
        service.hostName = QString::fromUtf8(hostName);
        char text[AVAHI_ADDRESS_STR_MAX] = {};
        if (address)
            avahi_address_snprint(text, sizeof text, address);
        service.address = QString::fromLatin1(text);
        service.port = port;
        service.txtRecord = fromAvahiTxt(txt);
    }
    avahi.found.insert_or_assign(key, service);
    // The resolver is done after its first answer. Its key must leave the map, or a later removal
    // or `~Avahi` would free it again.
    avahi.resolving.erase(key);
    avahi_service_resolver_free(resolver);
    self->schedulePublish();
}

// Joins bursts: three instances resolved before the job runs give one sorted list and one signal,
// not three.
void BonjourBrowser::schedulePublish()
{
    if (m_publishPending)
        return;
    m_publishPending = true;
    afterAvahiCallback(this, &m_generation, m_generation, [this] {
        m_publishPending = false;
        publish();
    });
}

void BonjourBrowser::publish()
{
    QList<DiscoveredService> list;
    // `m_avahi` is used unchecked, which relies on publish jobs carrying a generation number that
    // `stop` advances before it resets the pointer.
    for (const auto& [key, service] : m_avahi->found)
        list.append(service);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Names equal but for case keep the map's order, which begins with the interface: "cam" on
    // interface 2 stays ahead of "Cam" on interface 3.
    std::stable_sort(list.begin(), list.end(), [&](const DiscoveredService& a, const DiscoveredService& b) {
        return collator.compare(a.name(), b.name()) < 0;
    });
    m_services = list;
    emit servicesChanged(m_services);
}

void BonjourBrowser::fail(const QString& description)
{
    // The error goes first, so a listener woken by `isScanningChanged(false)` already finds
    // `lastError` and can tell a failure from a plain stop.
    setError(description);
    setScanning(false);
}

void BonjourBrowser::setScanning(bool scanning)
{
    m_isScanning = scanning;
    emit isScanningChanged(scanning);
}

void BonjourBrowser::setError(const std::optional<QString>& error)
{
    m_lastError = error;
    emit lastErrorChanged(error);
}
