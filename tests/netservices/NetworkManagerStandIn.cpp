/*
 * Plays a D-Bus service from a table of paths, interfaces and properties that a test fills through
 * set(), change() and clear(). One virtual object, registered for a whole subtree of paths,
 * receives the calls, looks them up in that table and replies from a second thread. The table
 * lives in a shared State beside its mutex, and both threads take that mutex before touching it.
 * Clients can find the service by name once publish() has returned true, and properties may still
 * be changed after that.
 */
#include "netservices/NetworkManagerStandIn.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>

namespace {

const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString introspectableInterface = QStringLiteral("org.freedesktop.DBus.Introspectable");

// The C++ type stored by set() decides what introspection announces: a quint32 gives "u", while
// the same number stored as an int would give "i". A type QtDBus does not know gives an empty
// signature.
QString signature(const QVariant& value)
{
    return QString::fromLatin1(QDBusMetaType::typeToSignature(value.metaType()));
}

} // namespace

/// The objects' answers, on the stand-in's thread.
class NetworkManagerStandIn::Answers final : public QDBusVirtualObject {
public:
    explicit Answers(std::shared_ptr<State> state)
        : m_state(std::move(state))
    {
    }
    // Returning true tells QtDBus that the message has been dealt with. Each path through the
    // method sends a reply first, so a client is not left waiting for its timeout.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QString introspect(const QString& path) const override
    {
        std::lock_guard lock(m_state->mutex);
        return introspection(m_state->objects, path);
    }
    // Does not lock, since handleMessage() calls it with the mutex already held and a std::mutex
    // must not be locked twice by one thread. A caller has to hold the mutex.
    static QString introspection(const Objects& objects, const QString& path);

private:
    std::shared_ptr<State> m_state;
};

NetworkManagerStandIn::NetworkManagerStandIn()
    : m_bus(QDBusConnection::connectToBus(QDBusConnection::SystemBus, QStringLiteral("network-manager-stand-in")))
{
    // The answering object gets no parent, because a QObject with a parent cannot be moved to
    // another thread. The destructor has to delete it for the same reason.
    m_thread.start();
    m_answers = new Answers(m_state);
    m_answers->moveToThread(&m_thread);
}

NetworkManagerStandIn::~NetworkManagerStandIn()
{
    // The order matters: the objects and the name go first so that no new calls are routed here,
    // then the deletion is posted to the answering thread, which carries it out before it ends.
    // Without the wait, the QThread member would be destroyed while still running, which aborts
    // the program.
    m_bus.unregisterObject(QStringLiteral("/org/freedesktop"), QDBusConnection::UnregisterTree);
    m_bus.unregisterService(QLatin1StringView(service));
    QDBusConnection::disconnectFromBus(QStringLiteral("network-manager-stand-in"));
    m_answers->deleteLater();
    m_thread.quit();
    m_thread.wait();
}

bool NetworkManagerStandIn::publish()
{
    // The objects are registered before the name, so a client that sees the name appear already
    // finds them. SubPath lets the one object answer for the paths below as well. The chain stops
    // at the first failure.
    return m_bus.isConnected()
        && m_bus.registerVirtualObject(QStringLiteral("/org/freedesktop"), m_answers, QDBusConnection::SubPath)
        && m_bus.registerService(QLatin1StringView(service));
}

void NetworkManagerStandIn::set(
    const QString& path, const QString& interface, const QString& name, const QVariant& value)
{
    std::lock_guard lock(m_state->mutex);
    // A path or interface not seen before is created on the way, and an existing value is
    // replaced.
    m_state->objects[path][interface][name] = value;
}

void NetworkManagerStandIn::change(
    const QString& path, const QString& interface, const QString& name, const QVariant& value)
{
    set(path, interface, name, value);
    // set() has released the mutex and stored the value by now, so a client that reads the
    // property on receiving the signal gets the new one.
    QDBusMessage signal = QDBusMessage::createSignal(path, propertiesInterface, QStringLiteral("PropertiesChanged"));
    // The last argument lists properties that changed without their value being sent. It is empty
    // because the new value travels in the map.
    signal << interface << QVariantMap{{name, value}} << QStringList();
    m_bus.send(signal);
}

void NetworkManagerStandIn::clear()
{
    std::lock_guard lock(m_state->mutex);
    m_state->objects.clear();
}

bool NetworkManagerStandIn::Answers::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    const auto error = [&](const char* name, const QString& text) {
        connection.send(message.createErrorReply(QString::fromLatin1(name), text));
        return true;
    };
    // A unique_lock, so that the successful replies can release it before sending. The reference
    // and iterators taken from the table below are valid only while it is held.
    std::unique_lock lock(m_state->mutex);
    const Objects& objects = m_state->objects;
    const auto object = objects.find(message.path());
    // Answered before the check for an unknown object: a parent path such as "/org/freedesktop"
    // need not be in the table, yet a client walking the tree must learn its children.
    if (message.interface() == introspectableInterface && message.member() == u"Introspect") {
        const QString xml = introspection(objects, message.path());
        lock.unlock();
        connection.send(message.createReply(xml));
        return true;
    }
    if (object == objects.end())
        return error(
            "org.freedesktop.DBus.Error.UnknownObject", QStringLiteral("No such object path '%1'").arg(message.path()));
    if (message.interface() == propertiesInterface && (message.member() == u"Get" || message.member() == u"GetAll")) {
        const QList<QVariant> arguments = message.arguments();
        // value() gives an invalid QVariant for a missing argument, so a call without arguments
        // looks up an empty interface name instead of reading past the list.
        const QString interface = arguments.value(0).toString();
        const auto properties = object->second.find(interface);
        if (properties == object->second.end())
            return error(
                "org.freedesktop.DBus.Error.InvalidArgs", QStringLiteral("No such interface '%1'").arg(interface));
        if (message.member() == u"GetAll") {
            // Copied under the lock, as the test may change the table as soon as it is released.
            const QVariantMap all = properties->second;
            lock.unlock();
            connection.send(message.createReply(QVariant::fromValue(all)));
            return true;
        }
        const QString name = arguments.value(1).toString();
        const auto value = properties->second.find(name);
        if (value == properties->second.end())
            return error("org.freedesktop.DBus.Error.InvalidArgs", QStringLiteral("No such property '%1'").arg(name));
        // Get is declared to return a variant ("v"). Without the QDBusVariant wrapper the value
        // would go out under its own type, such as "u".
        const QVariant answer = QVariant::fromValue(QDBusVariant(*value));
        lock.unlock();
        connection.send(message.createReply(answer));
        return true;
    }
    // Reached only while the root object itself is in the table, because of the check for unknown
    // objects above.
    if (message.path() == QLatin1StringView(root) && message.interface() == QLatin1StringView(service)
        && message.member() == u"GetDevices") {
        QList<QDBusObjectPath> devices;
        // The map is sorted by path as text, so "Devices/10" is listed before "Devices/2".
        for (const auto& [path, interfaces] : objects) {
            if (interfaces.contains(QStringLiteral("org.freedesktop.NetworkManager.Device")))
                devices.append(QDBusObjectPath(path));
        }
        lock.unlock();
        connection.send(message.createReply(QVariant::fromValue(devices)));
        return true;
    }
    return error("org.freedesktop.DBus.Error.UnknownMethod",
        QStringLiteral("No such method '%1' on interface '%2'").arg(message.member(), message.interface()));
}

QString NetworkManagerStandIn::Answers::introspection(const Objects& objects, const QString& path)
{
    QString xml = QStringLiteral("<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\" "
                                 "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n");
    // A path that is not in the table gets no interfaces, only its child nodes, if it has some.
    if (const auto object = objects.find(path); object != objects.end()) {
        xml += QStringLiteral("  <interface name=\"org.freedesktop.DBus.Properties\">\n"
                              "    <method name=\"Get\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" "
                              "direction=\"in\"/><arg type=\"v\" direction=\"out\"/></method>\n"
                              "    <method name=\"GetAll\"><arg type=\"s\" direction=\"in\"/><arg type=\"a{sv}\" "
                              "direction=\"out\"/></method>\n"
                              "    <signal name=\"PropertiesChanged\"><arg type=\"s\"/><arg type=\"a{sv}\"/><arg "
                              "type=\"as\"/></signal>\n"
                              "  </interface>\n"
                              "  <interface name=\"org.freedesktop.DBus.Introspectable\">\n"
                              "    <method name=\"Introspect\"><arg type=\"s\" direction=\"out\"/></method>\n"
                              "  </interface>\n");
        for (const auto& [interface, properties] : object->second) {
            xml += QStringLiteral("  <interface name=\"%1\">\n").arg(interface);
            if (path == QLatin1StringView(root) && interface == QLatin1StringView(service))
                xml += QStringLiteral("    <method name=\"GetDevices\"><arg type=\"ao\" name=\"devices\" "
                                      "direction=\"out\"/></method>\n");
            for (auto it = properties.cbegin(); it != properties.cend(); ++it)
                xml += QStringLiteral("    <property name=\"%1\" type=\"%2\" access=\"read\"/>\n")
                           .arg(it.key(), signature(it.value()));
            xml += QStringLiteral("  </interface>\n");
        }
    }
    // The children one level down, as a tree of objects is walked.
    const QString prefix = path.endsWith(u'/') ? path : path + u'/';
    QStringList children;
    for (const auto& [other, interfaces] : objects) {
        if (other.startsWith(prefix)) {
            // For the path "/org/freedesktop/NetworkManager", the object ".../Devices/2" leaves
            // "Devices/2" and so the child "Devices". Its sibling ".../Devices/3" gives the same
            // child, which is listed once.
            const QString child = other.mid(prefix.size()).section(u'/', 0, 0);
            if (!children.contains(child))
                children.append(child);
        }
    }
    for (const QString& child : children)
        xml += QStringLiteral("  <node name=\"%1\"/>\n").arg(child);
    return xml + QStringLiteral("</node>\n");
}
