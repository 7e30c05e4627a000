/*
 * Leads each service from discovery to a liveness verdict. `scan` makes one browser per type,
 * whose queued signals reach `rebuild`; this merges the lists, keeps earlier results and has
 * entries without addresses resolved, and each answer leads to `startProbe`, which knocks and sets
 * the liveness. The two in-progress sets hold the ids being worked on, so that repeated rebuilds
 * do not double the work. Answers arrive later and find their entry by id, since the list may have
 * been replaced; `stop` advances the generation, which makes answers to an earlier scan void.
 */
#include "netservices/bonjour/BonjourMultiBrowserController.h"

#include "foundation/Log.h"
#include "foundation/async/WhenFinished.h"
#include "netservices/HostReachability.h"
#include "netservices/bonjour/BonjourBrowser.h"

#include <QCollator>
#include <QHash>
#include <QPointer>

#include <algorithm>

namespace {

const QString resolveCategory = QStringLiteral("bonjour.resolve");
const QString probeCategory = QStringLiteral("bonjour.probe");

BonjourMultiBrowserController::Services networkServices()
{
    return {
        [](const QString& name, const QString& type) { return BonjourAddressResolver::resolve(name, type); },
        [](const QString& address, quint16 port) { return HostReachability::probeTCP(address, port, 3.0); },
    };
}

QString quotedList(const QStringList& items)
{
    QStringList quoted;
    for (const QString& item : items)
        quoted << QLatin1Char('"') + item + QLatin1Char('"');
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

/// One knock per resolved address; the first that answers decides, else the last failure.
struct Knock {
    // Knocks without an answer so far. Only failures count it down, as a success settles the
    // matter at once.
    qsizetype pending = 0;
    bool settled = false;
};

} // namespace

BonjourMultiBrowserController::BonjourMultiBrowserController(QObject* parent)
    : BonjourMultiBrowserController(networkServices(), parent)
{
}

BonjourMultiBrowserController::BonjourMultiBrowserController(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    // Each function is filled in separately, so a caller may supply just one of the two and keep
    // the network's for the other.
    const Services defaults = networkServices();
    if (!m_services.resolve)
        m_services.resolve = defaults.resolve;
    if (!m_services.probe)
        m_services.probe = defaults.probe;
}

BonjourMultiBrowserController::~BonjourMultiBrowserController()
{
    for (const auto& connection : std::as_const(m_cancellables))
        disconnect(connection);
}

quint16 BonjourMultiBrowserController::probePort(int port)
{
    // Clamping comes before the cast, which would wrap: 70000 becomes 65535 here but would turn
    // into 4464, and -1 becomes 0 instead of 65535.
    return static_cast<quint16>(std::clamp(port, 0, 65535));
}

void BonjourMultiBrowserController::scan(const QStringList& serviceTypes)
{
    stop();
    if (serviceTypes.isEmpty())
        return;
    for (const QString& type : serviceTypes) {
        setStatus(type, QStringLiteral("starting\u2026"));
        auto owned = std::make_unique<BonjourBrowser>(type);
        // The jobs posted with `invokeMethod` below are not connections, so `stop` cannot
        // disconnect them. One that runs after the browser is destroyed finds this pointer null.
        QPointer<BonjourBrowser> browser = owned.get();
        // Every delivery is handled as a job of its own on the event loop, after the current work.
        auto onServices = [this] { rebuild(); };
        auto onScanning = [this, browser](bool scanning) {
            if (!browser)
                return;
            // A failing browser signals its error and then the end of scanning. Looking at the
            // error first keeps that second signal from replacing the error text with "stopped".
            if (const auto error = browser->lastError())
                setStatus(browser->serviceType(), QStringLiteral("error: ") + *error);
            else
                setStatus(browser->serviceType(), scanning ? QStringLiteral("scanning") : QStringLiteral("stopped"));
        };
        auto onError = [this, browser](const std::optional<QString>& error) {
            // `start` also signals a cleared error; that one leaves the status alone, as the
            // scanning signal brings the next text.
            if (browser && error)
                setStatus(browser->serviceType(), QStringLiteral("error: ") + *error);
        };
        m_cancellables << connect(browser, &BonjourBrowser::servicesChanged, this, onServices, Qt::QueuedConnection);
        m_cancellables << connect(browser, &BonjourBrowser::isScanningChanged, this, onScanning, Qt::QueuedConnection);
        m_cancellables << connect(browser, &BonjourBrowser::lastErrorChanged, this, onError, Qt::QueuedConnection);
        // The browser's current values count as the first deliveries.
        QMetaObject::invokeMethod(this, onServices, Qt::QueuedConnection);
        QMetaObject::invokeMethod(
            this, [onScanning, browser] { onScanning(browser && browser->isScanning()); }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(
            this,
            [onError, browser] {
                if (browser)
                    onError(browser->lastError());
            },
            Qt::QueuedConnection);
        m_browsers.push_back(std::move(owned));
        // Started only after the connections exist, so signals sent from within `start` are not
        // missed.
        browser->start();
    }
    // Tells that a scan was asked for, whatever becomes of the single browsers; their failures
    // show in the status per type.
    m_isScanning = true;
    emit isScanningChanged(true);
}

void BonjourMultiBrowserController::stop()
{
    for (const auto& browser : m_browsers)
        browser->stop();
    // From here on, answers to resolutions and knocks of this scan fail their generation test.
    ++m_generation;
    m_browsers.clear();
    for (const auto& connection : std::as_const(m_cancellables))
        disconnect(connection);
    m_cancellables.clear();
    setEntries({});
    // Outdated answers return before they remove their id, so the set is emptied here; an id left
    // behind would keep that service from being resolved in the next scan.
    m_resolutionsInProgress.clear();
    // A knock still running belongs to the old scan; it must not block or decide a new one.
    m_probesInProgress.clear();
    m_perTypeStatus.clear();
    emit perTypeStatusChanged();
    m_isScanning = false;
    emit isScanningChanged(false);
}

void BonjourMultiBrowserController::rebuild()
{
    QHash<QString, Entry> previous;
    for (const Entry& entry : std::as_const(m_entries))
        previous.insert(entry.id, entry);

    QList<Entry> merged;
    QSet<QString> seen;
    for (const auto& browser : m_browsers) {
        for (const DiscoveredService& service : browser->services()) {
            Entry entry;
            // Built from the type as scanned: a service named desk under `_ssh._tcp` is
            // `_ssh._tcp|desk` on every interface. The first one listed supplies host name and TXT
            // entries.
            entry.id = browser->serviceType() + QLatin1Char('|') + service.name();
            // One instance seen on several interfaces, or one type scanned twice, is one entry.
            if (seen.contains(entry.id))
                continue;
            seen.insert(entry.id);
            entry.serviceType = browser->serviceType();
            entry.name = service.name();
            entry.hostname = service.hostname();
            entry.txt = service.txtRecord;
            // Discovery knows nothing of these three fields. Without the carry-over, each change
            // in a browser's list would blank them and set off resolving and knocking for every
            // entry again.
            if (const auto it = previous.constFind(entry.id); it != previous.cend()) {
                entry.ips = it->ips;
                entry.port = it->port;
                entry.liveness = it->liveness;
            }
            merged.append(entry);
        }
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(merged.begin(), merged.end(),
        [&](const Entry& a, const Entry& b) { return collator.compare(a.name, b.name) < 0; });
    setEntries(merged);

    const int generation = m_generation;
    // Walks the local list, so that a change to `m_entries` while resolutions are being started
    // cannot disturb the loop.
    for (const Entry& entry : std::as_const(merged)) {
        // An entry whose resolution gave no address is tried again at the next rebuild; one that
        // has addresses is not.
        if (!entry.ips.isEmpty() || m_resolutionsInProgress.contains(entry.id))
            continue;
        m_resolutionsInProgress.insert(entry.id);
        Log::shared().info(resolveCategory,
            QStringLiteral("resolving ") + entry.name + QStringLiteral(" (") + entry.serviceType + QLatin1Char(')'));
        Co::whenFinished(m_services.resolve(entry.name, entry.serviceType), this,
            [this, generation, id = entry.id, name = entry.name](
                const std::optional<BonjourAddressResolver::Result>& answer) {
                // The test precedes the removal because the same id may be under way in a newer
                // scan, whose mark must stay.
                if (!answer || generation != m_generation)
                    return;
                const BonjourAddressResolver::Result& result = *answer;
                m_resolutionsInProgress.remove(id);
                Log::shared().info(resolveCategory,
                    QStringLiteral("resolved ") + name + QStringLiteral(" \u2192 ips=") + quotedList(result.ips)
                        + QStringLiteral(" port=") + QString::number(result.port));
                if (Entry* found = findEntry(id)) {
                    found->ips = result.ips;
                    emit entriesChanged();
                }
                // Looked up afresh, because a listener of `entriesChanged` may have caused the
                // list to be replaced, leaving the earlier pointer dangling.
                if (Entry* found = findEntry(id)) {
                    found->port = result.port;
                    emit entriesChanged();
                }
                startProbe(id);
            });
    }
}

void BonjourMultiBrowserController::startProbe(const QString& id)
{
    if (m_probesInProgress.contains(id))
        return;
    Entry* found = findEntry(id);
    if (!found)
        return;
    // This skip and the next come before the liveness is touched: an entry that cannot be knocked
    // on keeps its value and is not called dead.
    if (found->port < 1) {
        Log::shared().info(
            probeCategory, QStringLiteral("skip ") + found->name + QStringLiteral(" \u2014 no resolved port"));
        return;
    }
    if (found->ips.isEmpty()) {
        Log::shared().info(
            probeCategory, QStringLiteral("skip ") + found->name + QStringLiteral(" \u2014 no resolved address"));
        return;
    }
    m_probesInProgress.insert(id);
    found->liveness = Entry::Liveness::probing;
    emit entriesChanged();
    const quint16 port = probePort(found->port);
    // The knock goes to the addresses the resolution gave, not to a name that
    // would need multicast name lookups of its own.
    Log::shared().info(probeCategory,
        QStringLiteral("knocking ") + found->hostname + QLatin1Char(':') + QString::number(port) + QStringLiteral(" (")
            + found->ips.join(QStringLiteral(", ")) + QLatin1Char(')'));
    const int generation = m_generation;
    // Shared by the callbacks of all addresses of this round and kept alive by the last of them.
    auto knock = std::make_shared<Knock>();
    knock->pending = found->ips.size();
    // A copy, so the loop does not depend on an entry that may be replaced meanwhile.
    const QStringList addresses = found->ips;
    for (const QString& address : addresses) {
        Co::whenFinished(
            m_services.probe(address, port), this, [this, generation, id, knock](std::optional<bool> answer) {
                if (!answer)
                    return;
                const bool alive = *answer;
                if (knock->settled)
                    return;
                // With three addresses, a first failure lowers `pending` to 2 and waits; a success
                // then settles as alive and the third answer is ignored. Three failures count 3,
                // 2, 1, 0, and the last one settles as dead.
                if (!alive && --knock->pending > 0)
                    return;
                knock->settled = true;
                // Tested before the id is removed, so an old knock does not lift the mark of a
                // newer scan's knock on the same service.
                if (generation != m_generation)
                    return;
                m_probesInProgress.remove(id);
                if (Entry* target = findEntry(id)) {
                    target->liveness = alive ? Entry::Liveness::alive : Entry::Liveness::dead;
                    emit entriesChanged();
                }
            });
    }
}

void BonjourMultiBrowserController::setEntries(QList<Entry> entries)
{
    m_entries = std::move(entries);
    emit entriesChanged();
}

void BonjourMultiBrowserController::setStatus(const QString& type, const QString& status)
{
    m_perTypeStatus.insert(type, status);
    emit perTypeStatusChanged();
}

// The pointer leads into `m_entries` itself, so writes through it change the list; it holds only
// until the list is next assigned. Null when the entry has gone, which callers must expect after
// any wait.
BonjourMultiBrowserController::Entry* BonjourMultiBrowserController::findEntry(const QString& id)
{
    for (Entry& entry : m_entries) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}
