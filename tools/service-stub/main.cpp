// service-stub [--storage DIR] [--account NAME,CODE]... [--listen ADDRESS]: the
// photo service's stand-in on 127.0.0.1 (or ADDRESS). The first line printed is its base URL; then the
// login code of the first account and the folder where uploads land.
#include "ServiceStub.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("storage"), QStringLiteral("Folder for uploads and recorded requests."),
        QStringLiteral("dir")});
    parser.addOption({QStringLiteral("account"),
        QStringLiteral("An account NAME,CODE with two template sets (repeatable; default demo,DEMO1234)."),
        QStringLiteral("name,code")});
    parser.addOption({QStringLiteral("listen"), QStringLiteral("The address to listen on (default 127.0.0.1)."),
        QStringLiteral("address")});
    parser.process(app);
    const QHostAddress address(
        parser.isSet(QStringLiteral("listen")) ? parser.value(QStringLiteral("listen")) : QStringLiteral("127.0.0.1"));
    if (address.isNull()) {
        std::fprintf(stderr, "service-stub: not an address: %s\n", qPrintable(parser.value(QStringLiteral("listen"))));
        return 1;
    }

    QTemporaryDir scratch;
    const QString storage
        = parser.isSet(QStringLiteral("storage")) ? parser.value(QStringLiteral("storage")) : scratch.path();
    ServiceStub stub(storage, address);
    if (!stub.isListening()) {
        std::fprintf(stderr, "service-stub: cannot listen on %s\n", qPrintable(address.toString()));
        return 1;
    }
    QList<ServiceStub::Account> accounts;
    for (const QString& pair : parser.values(QStringLiteral("account"))) {
        ServiceStub::Account account = ServiceStub::demoAccount();
        account.name = pair.section(QLatin1Char(','), 0, 0);
        account.locationCode = pair.section(QLatin1Char(','), 1);
        accounts.append(account);
    }
    if (accounts.isEmpty())
        accounts.append(ServiceStub::demoAccount());
    for (const auto& account : accounts)
        stub.setAccount(account);
    // Nobody reads them here: the raw files under --storage hold them.
    stub.setKeepsRequestBodies(false);
    // Print size, so a demo composite looks like the print it stands for.
    stub.setImageSize(ServiceStub::kPrintSize);

    std::printf("%s\n", qPrintable(stub.baseUrl()));
    std::printf(
        "Login code: QUASKEN:%s,%s\n", qPrintable(accounts.first().name), qPrintable(accounts.first().locationCode));
    std::printf("Uploads: %s\n", qPrintable(stub.uploadsDir()));
    std::fflush(stdout);
    // Made before the first request is taken, so no login waits for them.
    stub.prepareImages();
    return app.exec();
}
