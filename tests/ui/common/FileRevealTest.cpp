// "Show in File Manager" and its kin on desktops with and without a file
// manager. Each test runs again as a child whose environment is the desktop:
// no session bus and nothing named for folders; a private session bus with a
// file manager on it; or no bus but an application named for folders.
#include "ui/common/FileReveal.h"

#include "foundation/DefaultsStore.h"
#include "presentation/AppSettingsStore.h"
#include "presentation/ThemeManager.h"
#include "support/FindWidgets.h"
#include "support/RerunTest.h"
#include "support/ScreenAudit.h"
#include "support/TestSupport.h"
#include "ui/documents/DocumentsBrowserView.h"
#include "ui/documents/DocumentsTree.h"
#include "ui/settings/BackupRestoreSection.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QMutex>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

const char* const kDesktopVariable = "QUORVEX_FILE_REVEAL_DESKTOP";

enum class Desktop { bare, fileManagerOnBus, folderApplication };

bool inChild()
{
    return qEnvironmentVariableIsSet(kDesktopVariable);
}

void writeScript(const QString& path, const QByteArray& body)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

/// Runs the current test again as a child on `desktop`.
void runOn(Desktop desktop)
{
    QTemporaryDir desktopDir;
    ASSERT_TRUE(desktopDir.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kDesktopVariable), QString::number(int(desktop)));
    environment.insert(QStringLiteral("QUORVEX_TEST_CHILD"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QUORVEX_FILE_REVEAL_RECORD"), desktopDir.filePath(QStringLiteral("opened")));
    // Whatever this machine has installed, the child sees no application for folders...
    for (const char* variable : {"XDG_DATA_DIRS", "XDG_CONFIG_DIRS"})
        environment.insert(QLatin1String(variable), desktopDir.path());
    environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    environment.remove(QStringLiteral("DESKTOP_SESSION"));
    if (desktop == Desktop::fileManagerOnBus) {
        // ...and a session bus of its own, with nothing on it but what the test puts there.
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        testsupport::rerunCurrentTest(QStringLiteral("dbus-run-session"), {QStringLiteral("--")}, environment);
        return;
    }
    // ...or no session bus.
    environment.insert(
        QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/quorvex-no-bus"));
    if (desktop == Desktop::folderApplication) {
        // The desktop names a file manager for folders; opening one records what it was given.
        const QString bin = desktopDir.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        writeScript(bin + QStringLiteral("/xdg-mime"), "echo files.desktop\n");
        writeScript(bin + QStringLiteral("/xdg-open"), "printf '%s' \"$1\" > \"$QUORVEX_FILE_REVEAL_RECORD\"\n");
        environment.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
    }
    testsupport::rerunCurrentTest(QStringLiteral("env"), {}, environment);
}

/// A file manager on the session bus: records the files it was asked to show.
class FakeFileManager final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QLatin1String("ShowItems"))
            return false;
        {
            QMutexLocker lock(&m_mutex);
            m_shown << message.arguments().value(0).toStringList();
        }
        connection.send(message.createReply());
        return true;
    }
    QStringList shown() const
    {
        QMutexLocker lock(&m_mutex);
        return m_shown;
    }

private:
    mutable QMutex m_mutex;
    QStringList m_shown;
};

/// The Documents browser over a folder holding one photo, its row's reveal chosen.
struct DocumentsScreen {
    QTemporaryDir temp;
    QString root = temp.filePath(QStringLiteral("Documents"));
    QString photo = root + QStringLiteral("/Sessions/ma100000000000001.jpg");
    DocumentsBrowserView view{root};

    DocumentsScreen()
    {
        QDir().mkpath(QFileInfo(photo).path());
        QFile file(photo);
        file.open(QIODevice::WriteOnly);
        file.write("jpeg");
    }
    bool reveal()
    {
        QSignalSpy loaded(&view, &DocumentsBrowserView::loaded);
        view.resize(640, 480);
        view.show();
        if (!testsupport::waitUntil([&] { return !loaded.isEmpty(); }))
            return false;
        QTreeWidget* tree = uitest::documentsTree(view);
        return uitest::chooseFromContextMenu(tree,
            uitest::documentsRow(tree, QStringLiteral("Sessions/ma100000000000001.jpg")),
            QStringLiteral("Reveal in File Manager"));
    }
};

QMessageBox* notice(const QWidget& over)
{
    return uitest::findNamed<QMessageBox>(over, "noFileManagerNotice");
}

TEST(FileReveal, WithoutAFileManagerTheScreenSaysWhereTheFileIs)
{
    if (!inChild())
        return runOn(Desktop::bare);
    // Each caller: what it reveals, and how the operator asks.
    struct Caller {
        const char* name;
        std::function<void(std::function<void(QWidget&, const QString&)>)> run;
    };
    const Caller callers[] = {
        {"the documents' row",
            [](auto check) {
                DocumentsScreen screen;
                ASSERT_TRUE(screen.reveal());
                check(screen.view, screen.photo);
            }},
        {"the settings' export",
            [](auto check) {
                QTemporaryDir dir;
                DefaultsStore defaults(dir.filePath(QStringLiteral("defaults.json")));
                AppSettingsStore::registerDefaults(defaults);
                AppSettingsStore store(defaults, ThemeManager::shared());
                BackupRestoreSection section(store, dir.path());
                section.show();
                uitest::button(section, QStringLiteral("Share Settings…"))->click();
                const QStringList exported = QDir(dir.path()).entryList({QStringLiteral("QuorvexSettings-*.json")});
                ASSERT_EQ(exported.size(), 1);
                check(section, dir.filePath(exported.first()));
            }},
    };
    for (const Caller& caller : callers) {
        SCOPED_TRACE(caller.name);
        caller.run([](QWidget& screen, const QString& path) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return notice(screen) && notice(screen)->isVisible(); }));
            QMessageBox* box = notice(screen);
            EXPECT_EQ(box->text(), QStringLiteral("No file manager is installed to show the file. It is here:"));
            EXPECT_EQ(box->informativeText(), path);
            // The path can be taken whole.
            uitest::ReadingReport reading;
            reading.readInThemes(box, QStringLiteral("no-file-manager-notice"));
            reading.expectReadable();
            uitest::named<QPushButton>(*box, "copyPathButton")->click();
            EXPECT_EQ(QApplication::clipboard()->text(), path);
        });
    }
}

TEST(FileReveal, AFileManagerOnTheBusShowsTheFileAndNothingElseIsSaid)
{
    if (!inChild())
        return runOn(Desktop::fileManagerOnBus);
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("file-manager"));
    ASSERT_TRUE(bus.isConnected());
    FakeFileManager fileManager;
    ASSERT_TRUE(bus.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    DocumentsScreen screen;
    ASSERT_TRUE(screen.reveal());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !fileManager.shown().isEmpty(); }));
    EXPECT_EQ(fileManager.shown(), QStringList{QUrl::fromLocalFile(screen.photo).toString()});
    // The answer has come back to the screen, which says nothing.
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen.view.findChildren<QDBusPendingCallWatcher*>().isEmpty(); }));
    EXPECT_EQ(notice(screen.view), nullptr);
    bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
}

TEST(FileReveal, WithoutABusTheFolderOpensInTheDesktopsApplication)
{
    if (!inChild())
        return runOn(Desktop::folderApplication);
    const QString record = qEnvironmentVariable("QUORVEX_FILE_REVEAL_RECORD");
    DocumentsScreen screen;
    ASSERT_TRUE(screen.reveal());
    ASSERT_TRUE(testsupport::waitUntil([&] {
        QFile opened(record);
        return opened.open(QIODevice::ReadOnly) && !opened.readAll().isEmpty();
    }));
    QFile opened(record);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(opened.readAll()), QFileInfo(screen.photo).path());
    EXPECT_EQ(notice(screen.view), nullptr);
}

} // namespace
