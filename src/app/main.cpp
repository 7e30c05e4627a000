// The quorvex program.
#include "app/QuorvexApp.h"
#include "camera/CanonCameraManager.h"
#include "app/SingleInstanceGuard.h"
#include "foundation/Paths.h"
#include "platform/AppRelauncher.h"
#include "platform/InstanceChannel.h"

#include <QApplication>

namespace {

const QString kOpenPrefix = QStringLiteral("open ");

// Arguments that are not options are URLs the desktop asked us to open.
QStringList urlArguments(const QStringList& arguments)
{
    QStringList urls;
    for (const QString& argument : arguments.mid(1)) {
        if (!argument.startsWith(QLatin1Char('-')))
            urls << argument;
    }
    return urls;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvex"));
    QApplication::setOrganizationDomain(QStringLiteral("quorvex.org"));
    QApplication::setDesktopFileName(QString::fromLatin1(Paths::kApplicationId));
    // One look on every desktop; the themes set its palette.
    QApplication::setStyle(QStringLiteral("Fusion"));

    const QStringList arguments = QApplication::arguments();
    const bool relaunching = AppRelauncher::hasRelaunchFlag(arguments);
    const QStringList urls = urlArguments(arguments);

    // One copy per user. A relaunched copy waits a little for the old one to end.
    InstanceChannel channel(Paths::runtimeDirectory(), QString::fromLatin1(Paths::kApplicationId));
    if (channel.tryLock(relaunching ? std::chrono::seconds(10) : std::chrono::seconds(0))) {
        channel.listen();
    } else if (!relaunching) {
        QStringList messages;
        for (const QString& url : urls)
            messages << kOpenPrefix + url;
        if (!messages.isEmpty()
            && InstanceChannel::forward(Paths::runtimeDirectory(), QString::fromLatin1(Paths::kApplicationId),
                messages))
            return 0;
        SingleInstanceGuard::showAlert();
        return 0;
    }

    QuorvexApp::startUp();
    QuorvexApp::registerSimulatedDevices();
    QuorvexApp quorvex;
    quorvex.setCameraManager(&CanonCameraManager::shared());
    QObject::connect(&channel, &InstanceChannel::messageReceived, &quorvex, [&quorvex](const QString& message) {
        if (message.startsWith(kOpenPrefix))
            quorvex.openURLs({message.mid(kOpenPrefix.size())});
    });
    quorvex.showMainWindow();
    quorvex.openURLs(urls);
    return QApplication::exec();
}
