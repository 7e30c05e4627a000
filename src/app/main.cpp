// The quorvex program: installs the log sinks and opens the main window.
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/RotatingFileLogSink.h"
#include "platform/JournalLogSink.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTabWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvex"));
    QApplication::setOrganizationDomain(QStringLiteral("quorvex.org"));
    QApplication::setDesktopFileName(QString::fromLatin1(Paths::kApplicationId));

    Log::shared().setSinks({std::make_shared<ConsoleLogSink>(),
        std::make_shared<JournalLogSink>(QString::fromLatin1(Paths::kApplicationId)),
        std::make_shared<RotatingFileLogSink>(Log::defaultLogsFolder())});
    Log::shared().alwaysWrite("app", "Quorvex starting");

    QMainWindow window;
    window.setWindowTitle(QApplication::applicationName());
    auto* tabs = new QTabWidget(&window);
    for (const char* name : {"Home", "Folders", "Settings", "Beta"})
        tabs->addTab(new QLabel(QString::fromLatin1(name), tabs), QString::fromLatin1(name));
    window.setCentralWidget(tabs);
    window.resize(900, 700);
    window.show();
    return QApplication::exec();
}
