// A demo home kept between runs of scripts/run --demo: the stand-in comes back on another
// port, and the upload addresses the program stored must follow it.
#include "foundation/DefaultsStore.h"
#include "support/MemorySecretStore.h"
#include "upload/DestinationRegistry.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The two addresses differ only in their port, as those of two demo runs do.
const QString kEarlier = QStringLiteral("http://127.0.0.1:41001");
const QString kNow = QStringLiteral("http://127.0.0.1:52002");

// Runs the script on one defaults file and gives its exit code, or -1 when it did not start, did
// not end within 20 s or crashed. It also expects an empty error output, so it does not suit a run
// that is meant to print a message.
int followStandIn(const QString& defaultsFile, const QString& url)
{
    QProcess script;
    script.start(QStringLiteral(QUORVEX_SOURCE_DIR "/scripts/follow-stand-in"), {defaultsFile, url});
    if (!script.waitForFinished(20000))
        return -1;
    EXPECT_EQ(script.readAllStandardError(), QByteArray());
    return script.exitStatus() == QProcess::NormalExit ? script.exitCode() : -1;
}

// The file as the program left it after a run against the earlier stand-in.
void runAgainst(const QString& defaultsFile, const QString& serviceURL)
{
    // An unset variable and an empty one both read as empty here, so the end of this function
    // unsets it in either case.
    const QByteArray saved = qgetenv("QUORVEX_SERVICE_URL");
    // Set before the store and the registry are made, so that whatever they read from it while
    // being built is the earlier address.
    qputenv("QUORVEX_SERVICE_URL", serviceURL.toUtf8());
    DefaultsStore defaults(defaultsFile);
    MemorySecretStore secrets;
    DestinationRegistry registry(defaults, secrets);
    defaults.setValue(QStringLiteral("prefUploadURL"), serviceURL + QStringLiteral("/upload"));
    defaults.setValue(QStringLiteral("serviceBaseURL"), QStringLiteral("https://photos.example.org"));
    // The address stands in the middle of a text here, so a plain search and replace over the file
    // would spoil the event's name.
    defaults.setValue(QStringLiteral("prefEventName"), QStringLiteral("Gala http://127.0.0.1:41001"));
    if (saved.isEmpty())
        qunsetenv("QUORVEX_SERVICE_URL");
    else
        qputenv("QUORVEX_SERVICE_URL", saved);
}

TEST(DemoHomeTest, StoredUploadAddressesFollowTheStandIn)
{
    QTemporaryDir home;
    const QString file = home.filePath(QStringLiteral("defaults.json"));
    runAgainst(file, kEarlier);
    ASSERT_TRUE(QFile::exists(file));

    ASSERT_EQ(followStandIn(file, kNow), 0);

    // A new store and registry read the file again, as the next start of the program would. The
    // test never puts the new address into the environment, so it can only have come from the
    // script.
    DefaultsStore defaults(file);
    MemorySecretStore secrets;
    DestinationRegistry registry(defaults, secrets);
    ASSERT_TRUE(registry.primaryHTTP().http.has_value());
    EXPECT_EQ(registry.primaryHTTP().http->uploadURL, kNow + QStringLiteral("/upload"));
    EXPECT_EQ(defaults.stringValue(QStringLiteral("prefUploadURL")), kNow + QStringLiteral("/upload"));
    // Addresses of anything but a stand-in, and texts that merely hold one, stay.
    EXPECT_EQ(defaults.stringValue(QStringLiteral("serviceBaseURL")), QStringLiteral("https://photos.example.org"));
    EXPECT_EQ(defaults.stringValue(QStringLiteral("prefEventName")), QStringLiteral("Gala http://127.0.0.1:41001"));
}

TEST(DemoHomeTest, OnlyStandInAddressesMoveAndAnUnchangedFileIsNotWritten)
{
    struct Case {
        const char* stored;
        const char* expected;
    };
    const Case cases[] = {
        {"http://127.0.0.1:41001/upload", "http://127.0.0.1:52002/upload"},
        {"http://127.0.0.1:41001", "http://127.0.0.1:52002"},
        {"http://127.0.0.1:41001/a?b=http://127.0.0.1:9", "http://127.0.0.1:52002/a?b=http://127.0.0.1:9"},
        {"http://127.0.0.1:410012x/upload", "http://127.0.0.1:410012x/upload"},
        {"http://127.0.0.10:41001/upload", "http://127.0.0.10:41001/upload"},
        {"https://127.0.0.1:41001/upload", "https://127.0.0.1:41001/upload"},
        {"http://localhost:41001/upload", "http://localhost:41001/upload"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        QTemporaryDir home;
        const QString file = home.filePath(QStringLiteral("defaults.json"));
        // The temporary store is gone at the end of this statement, and the file must be on disk
        // by then: the next lines read its bytes for the later comparison.
        DefaultsStore(file).setValue(QStringLiteral("prefUploadURL"), QString::fromLatin1(c.stored));
        QFile before(file);
        ASSERT_TRUE(before.open(QIODevice::ReadOnly));
        const QByteArray bytes = before.readAll();
        ASSERT_EQ(followStandIn(file, kNow), 0);
        EXPECT_EQ(DefaultsStore(file).stringValue(QStringLiteral("prefUploadURL")), QString::fromLatin1(c.expected));
        QFile after(file);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        // Compares the characters, since comparing the two pointers would not tell whether the
        // texts are equal. Where nothing was to move, the file must be the same byte for byte, not
        // merely hold the same value.
        if (qstrcmp(c.stored, c.expected) == 0) {
            EXPECT_EQ(after.readAll(), bytes);
        }
    }
}

TEST(DemoHomeTest, AFileThatIsNoJsonIsLeftAlone)
{
    QTemporaryDir home;
    const QString file = home.filePath(QStringLiteral("defaults.json"));
    QFile broken(file);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The closing brace is missing, so this is no JSON, yet it holds an address that would move in
    // a sound file.
    broken.write("{ \"prefUploadURL\": \"http://127.0.0.1:41001/upload\"");
    // Closing writes out what is still buffered; the script reads the file from another process.
    broken.close();
    // Started directly because followStandIn expects no error output, while this run has to print
    // a message.
    QProcess script;
    script.start(QStringLiteral(QUORVEX_SOURCE_DIR "/scripts/follow-stand-in"), {file, kNow});
    ASSERT_TRUE(script.waitForFinished(20000));
    // A file it cannot parse is no failure to the script: it says so and still exits with 0.
    EXPECT_EQ(script.exitCode(), 0);
    EXPECT_TRUE(script.readAllStandardError().contains("left as it is"));
    ASSERT_TRUE(broken.open(QIODevice::ReadOnly));
    EXPECT_EQ(broken.readAll(), QByteArray("{ \"prefUploadURL\": \"http://127.0.0.1:41001/upload\""));
}

} // namespace
