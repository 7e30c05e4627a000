// The quorvex program.
#include "app/CommandLine.h"
#include "app/QuorvexApp.h"
#include "app/SingleInstanceGuard.h"
#include "camera/CanonCameraManager.h"
#include "camera/NikonCameraManager.h"
#include "foundation/LargeBlocks.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/PrivateFolders.h"
#include "platform/AppRelauncher.h"
#include "platform/FolderLock.h"
#include "platform/InstanceChannel.h"
#include "ui/common/AppStyle.h"

#include <QApplication>
#include <QFile>

#include <cstdio>

namespace {

// How long a relaunched copy waits for the copy it replaces to end.
constexpr std::chrono::milliseconds kRelaunchWait = std::chrono::seconds(10);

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
    // Before any file or folder is made: whatever the program writes is its customers'.
    PrivateFolders::restrictNewFiles();

    LargeBlocks::returnToTheSystem();
    // Answered before Qt looks for a display, so they work in a terminal without one.
    if (const auto request = CommandLine::request(argc, argv); request != CommandLine::Request::run) {
        const QString text
            = request == CommandLine::Request::help ? CommandLine::helpText() : CommandLine::versionText() + u'\n';
        std::fputs(text.toUtf8().constData(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }

    // Without a runtime folder from the login session, the program's own private one serves Qt
    // too, which would otherwise make one in the shared temp folder.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        if (const QString own = Paths::runtimeDirectory(); !own.isEmpty())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(own));
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvex"));
    QApplication::setOrganizationDomain(QStringLiteral("quorvex.org"));
    QApplication::setDesktopFileName(QString::fromLatin1(Paths::kApplicationId));
    // One look on every desktop; the themes set its palette.
    QApplication::setStyle(new ui::AppStyle);

    const QStringList arguments = QApplication::arguments();
    const bool relaunching = AppRelauncher::hasRelaunchFlag(arguments);
    const QStringList urls = urlArguments(arguments);
    const QString appId = QString::fromLatin1(Paths::kApplicationId);

    const QString runtime = Paths::runtimeDirectory();
    if (runtime.isEmpty()) {
        SingleInstanceGuard::refuseStart(QStringLiteral("Quorvex cannot start"),
            QStringLiteral("The folder %1 for its lock is not private to this user. "
                           "Remove it, or set XDG_RUNTIME_DIR, and start Quorvex again.")
                .arg(Paths::fallbackRuntimeDirectory()));
        return 1;
    }

    // One copy per user. A relaunched copy waits a little for the old one to end.
    InstanceChannel channel(runtime, appId);
    // One copy per documents folder too, whatever its runtime folder: another
    // login session, seat or container on the same folder would send every
    // queued photo a second time.
    FolderLock documents(Paths::documentsDirectory());
    const std::chrono::milliseconds wait = relaunching ? kRelaunchWait : std::chrono::milliseconds(0);
    if (channel.tryLock(wait)) {
        switch (documents.tryLock(wait)) {
        case FolderLock::Outcome::taken: break;
        case FolderLock::Outcome::heldElsewhere:
            SingleInstanceGuard::showAlert({},
                SingleInstanceGuard::kDefaultInformative
                    + QStringLiteral(" Another copy is using the folder %1.").arg(Paths::documentsDirectory()));
            return 0;
        case FolderLock::Outcome::unavailable:
            // Unlocked, a second copy could use the folder at the same time and send every photo twice.
            SingleInstanceGuard::refuseStart(QStringLiteral("Quorvex cannot start"),
                QStringLiteral("Its documents folder cannot be opened (%1). Make it a folder you can read and "
                               "write, then start Quorvex again.")
                    .arg(documents.problem()));
            return 1;
        }
        channel.listen();
    } else if (relaunching) {
        // Running beside the old copy would leave two copies sharing every folder.
        SingleInstanceGuard::refuseStart(QStringLiteral("Quorvex could not restart"),
            QStringLiteral("The copy it replaces was still running after %1 seconds. "
                           "Quit it, then start Quorvex again.")
                .arg(std::chrono::duration_cast<std::chrono::seconds>(kRelaunchWait).count()));
        return 1;
    } else {
        QStringList messages;
        for (const QString& url : urls)
            messages << QuorvexApp::openMessage(url);
        if (!messages.isEmpty() && InstanceChannel::forward(runtime, appId, messages))
            return 0;
        SingleInstanceGuard::showAlert();
        return 0;
    }

    QuorvexApp::startUp();
    // The sample templates and the segmentation model come from here: the first thing to
    // look at when an installed copy misses them.
    if (const QString resources = Paths::resourcesDirectory(); !resources.isEmpty())
        Log::shared().info("app", QStringLiteral("resources in ") + resources);
    else
        Log::shared().error("app", QStringLiteral("no resources: %1 is not a folder").arg(Paths::resourcesLocation()));
#if QUORVEX_TEST_HOOKS
    QuorvexApp::registerSimulatedDevices();
#endif
    QuorvexApp quorvex;
    quorvex.setCameraManager(&CanonCameraManager::shared());
    quorvex.setNikonCameraManager(&NikonCameraManager::shared());
    quorvex.listenTo(channel);
    quorvex.showMainWindow();
    quorvex.openURLs(urls);
    return QApplication::exec();
}
