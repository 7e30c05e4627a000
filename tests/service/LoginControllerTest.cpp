// The service login against the service stand-in on 127.0.0.1: what a login
// stores, what it downloads, and how it fails.
#include "service/LoginController.h"
#include "ServiceStub.h"
#include "foundation/DefaultsStore.h"
#include "foundation/ServiceEndpoint.h"
#include "service/DeepLinkManager.h"
#include "service/ImageResourceCache.h"
#include "service/TemplateSetStore.h"
#include "support/LocalHttpServer.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/ServiceStubSetup.h"
#include "support/StdoutCapture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QNetworkProxy>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

const QString kDash(QChar(0x2014));

// Hidden files are listed too, so a leftover dot file would make the comparisons fail. Sorting is
// needed because lists compare by order.
QStringList files(const QString& dir)
{
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    return names;
}

QString setDir(const QString& subfolder)
{
    return ImageResourceCache::templatesDir() + QLatin1Char('/') + subfolder;
}

QStringList setFolders()
{
    QStringList names = QDir(ImageResourceCache::templatesDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// An unreadable file gives an empty array, which also differs from an image's bytes. The tests
// that compare contents therefore check the folder listing as well.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Seven names: the six images and the set's record, in the sorted order that files() returns.
const QStringList kAllSixFiles{"bglandscape.jpg", "bgportrait.jpg", "info.plist", "livelandscape.png",
    "liveportrait.png", "overlaylandscape.png", "overlayportrait.png"};

// Raising the revision makes a set count as changed at the next login; a new title alone does not.
// Sets of equal priority get the same folder here, so a test that needs separate addresses must
// set the folder itself.
ServiceStub::Set makeSet(const QString& title, const QString& priority, int revision = 1)
{
    ServiceStub::Set set;
    set.title = title;
    set.priority = priority;
    set.revision = revision;
    set.folder = "set" + priority; // the title may change, the addresses stay
    return set;
}

// Members are built in the order declared and destroyed in reverse. The directory must come first
// because the store and the stub keep their files in it, and the controller comes last because it
// is built on the store.
class LoginControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // If this fails, gtest skips the test body, so no test runs against a service that is not
        // set up.
        ASSERT_TRUE(testsupport::useServiceStub(stub, defaults));
        demo = ServiceStub::demoAccount();
        // The first pair limits the account request, as the 400 ms in FailuresStoreNothing show.
        controller.setLimits({{5s, 1 << 20}, {5s, 1 << 20}});
    }

    // Logs in with the fields as given and waits for the end; true on success.
    bool login(const QString& account, const QString& location)
    {
        controller.setAccountName(account);
        controller.setLocationCode(location);
        if (!controller.performLogin())
            return false;
        // An ASSERT cannot stand here, since it returns void from a function that returns bool.
        // The wait also covers the image downloads, so callers may look at the cached files right
        // afterwards.
        EXPECT_TRUE(testsupport::waitUntil([&] { return !controller.isLoggingIn(); }, 30s));
        return !controller.loginError().has_value();
    }

    bool loginDemo() { return login(QStringLiteral("demo"), QStringLiteral("DEMO1234")); }

    // The count runs on over all logins of a test, so tests compare either running sums or the
    // difference from an earlier count.
    int imageRequests() const { return stub.requestCountUnder(QStringLiteral("/images/")); }

    QTemporaryDir dir;
    DefaultsStore defaults{dir.filePath("defaults.json")};
    ServiceStub stub{dir.filePath("stub")};
    ServiceStub::Account demo;
    LoginController controller{defaults};
};

TEST_F(LoginControllerTest, SuccessStoresTheAccountAndCachesItsSets)
{
    QSignalSpy succeeded(&controller, &LoginController::loginSucceeded);
    QStringList statuses;
    // The signal can come without a new status, so only changes are recorded. value() gives an
    // empty string for index -1, which keeps an empty status from becoming the first entry.
    QObject::connect(&controller, &LoginController::stateChanged, &controller, [&] {
        if (statuses.value(statuses.size() - 1) != controller.loginStatus())
            statuses << controller.loginStatus();
    });
    StdoutCapture capture;
    ASSERT_TRUE(loginDemo()) << controller.loginError().value_or("").toStdString();
    EXPECT_EQ(succeeded.count(), 1);
    EXPECT_EQ(controller.loginStatus(), QString());
    EXPECT_FALSE(controller.loginThumbnail().has_value());

    // Exactly one request must have arrived before first() below may be used.
    ASSERT_EQ(stub.requestCount("/account/authorize"), 1);
    EXPECT_EQ(stub.requests().first().path, "/account/authorize?photographer=demo&locationid=DEMO1234");

    const AccountData& account = *controller.accountData();
    EXPECT_EQ(account.event(), "Demo Event");
    EXPECT_TRUE(account.useTemplateCompositing());
    EXPECT_EQ(account.appDataURL(), stub.url("/terms"));
    ASSERT_EQ(account.templateSets.size(), 2);
    EXPECT_EQ(account.templateSets[0].displayTitle, "Summer");

    EXPECT_EQ(defaults.stringValue("prefAccount"), "demo");
    EXPECT_EQ(defaults.stringValue("prefLocationCode"), "DEMO1234");
    EXPECT_EQ(defaults.stringValue("prefEventName"), "Demo Event");
    // Both the raw fields and the sets are read back from the store and must equal what the answer
    // gave.
    EXPECT_EQ(controller.lastLoginFields(), account.fields);
    EXPECT_EQ(TemplateSetStore::load(defaults), account.templateSets);

    EXPECT_EQ(setFolders(), (QStringList{"template_1", "template_2"}));
    EXPECT_EQ(files(setDir("template_1")), kAllSixFiles);
    // The folder is named after the set's priority, and its record must read back as the same set,
    // including its id.
    EXPECT_EQ(ImageResourceCache::loadTemplateInfo("template_2"), account.templateSets[1]);
    ASSERT_TRUE(controller.headerImage().has_value());
    EXPECT_EQ(controller.headerImage()->size(), QSize(60, 10)); // the stand-in's banner strip
    EXPECT_TRUE(ImageResourceCache::findFile("frame"));
    EXPECT_TRUE(ImageResourceCache::findFile("pframe"));

    EXPECT_EQ(statuses.mid(0, 6),
        (QStringList{"Logging in…", "Loading banner…", "Loading frame overlays…", "Loading templates…",
            "Loading Summer bglandscape…", "Loading Summer bgportrait…"}));
    // The last entry is the empty status set at the end of the login, so the one before it names
    // the last image fetched.
    EXPECT_EQ(statuses.value(statuses.size() - 2), "Loading Winter liveportrait…");
    const QStringList lines = capture.lines();
    EXPECT_TRUE(lines.contains("[Login] Status: 200"));
    EXPECT_TRUE(lines.contains("[Login] Template sets: 2"));
    EXPECT_TRUE(lines.contains("[Login]   [1] Summer"));
    EXPECT_TRUE(lines.contains("[Templates] Saved 2 sets to UserDefaults"));
    EXPECT_TRUE(lines.contains("[Templates] Finished " + kDash + " skipped 0/2 (unchanged)"));
    // The credential never reaches the console.
    EXPECT_TRUE(lines.filter("DEMO1234").isEmpty()) << lines.filter("DEMO1234").join("|").toStdString();
}

// An independent property list reader opens the record, so a fault shared by the program's own
// writer and reader would still show.
TEST_F(LoginControllerTest, PlistlibReadsTheSetRecords)
{
    ASSERT_TRUE(loginDemo());
    const TemplateSet& set = controller.accountData()->templateSets[0];
    QProcess python;
    // With both channels merged, a Python traceback appears in the failed comparison below.
    python.setProcessChannelMode(QProcess::MergedChannels);
    python.start("/usr/bin/python3",
        {"-c", R"PY(
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    record = plistlib.load(f)
print(record["id"], record["priority"], record["displayTitle"], record["bgLandscapeURL"], sorted(record))
)PY",
            setDir("template_1") + "/info.plist"});
    ASSERT_TRUE(python.waitForFinished(30'000));
    // Python prints the sorted keys, so the expected list is alphabetical. The id is written in
    // upper case without braces. Passing both values to one arg() call fills them in a single
    // pass, so a percent sign in the address is not taken for a placeholder.
    EXPECT_EQ(QString::fromUtf8(python.readAll()).trimmed(),
        QStringLiteral(
            "%1 1 Summer %2 ['bgLandscapeURL', 'bgPortraitURL', 'displayTitle', 'id', "
            "'liveLandscapeURL', 'livePortraitURL', 'overlayLandscapeURL', 'overlayPortraitURL', 'priority']")
            .arg(set.id.toString(QUuid::WithoutBraces).toUpper(), set.bgLandscapeURL));
}

TEST_F(LoginControllerTest, FailuresStoreNothing)
{
    // This account answers with plain text in place of XML, while its status is still a success.
    ServiceStub::Account plain = demo;
    plain.name = "plain";
    plain.answer = "Welcome, photographer!";
    stub.setAccount(plain);
    struct Case {
        const char* name;
        QString account;
        QString location;
        std::optional<ServiceStub::Fault> fault;
        QString baseUrl;
        QString expected; // the start of the message
        // How many account requests must reach the stub; -1 leaves the number unchecked. Zero
        // means that the login was refused before sending or that the address led elsewhere.
        int requests;
    };
    const QString closed = QStringLiteral("http://127.0.0.1:%1").arg(LocalHttpServer::closedPort());
    // Status 201 fails just like 503: only the expected status counts as success, not the whole
    // 2xx range. Both rows expect the answer's text with its tags stripped, since the stub still
    // sends the account's fields.
    const Case cases[] = {
        {"badLocationCode", "demo", "DEMO123", {}, {}, "Invalid location code format.", 0},
        {"emptyLocationCode", "demo", "", {}, {}, "Invalid location code format.", 0},
        {"unknownAccount", "demo", "DEMO9999", {}, {}, "Invalid account or location code", 1},
        {"status201", "demo", "DEMO1234", ServiceStub::Fault{.status = 201}, {}, "demo Demo Event", 1},
        {"status503", "demo", "DEMO1234", ServiceStub::Fault{.status = 503}, {}, "demo Demo Event", 1},
        {"malformedAnswer", "demo", "DEMO1234", ServiceStub::Fault{.malformed = true}, {},
            "Invalid response from server", 1},
        {"answerIsNoXml", "plain", "DEMO1234", {}, {}, "Invalid response from server", 1},
        // Qt sends the request again once when the connection closes unanswered.
        {"droppedConnection", "demo", "DEMO1234", ServiceStub::Fault{.drop = true, .count = -1}, {}, "", -1},
        {"tooSlow", "demo", "DEMO1234", ServiceStub::Fault{.delay = 1500ms}, {}, "no complete answer within 400 ms", 1},
        {"closedPort", "demo", "DEMO1234", {}, closed, "Connection refused", 0},
        {"plainHttpElsewhere", "demo", "DEMO1234", {}, "http://api.pictavo.example",
            "The service address must use https.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own store, so that a value saved by one row cannot hide or cause a
        // failure in the next.
        QTemporaryDir fresh;
        DefaultsStore store(fresh.filePath("defaults.json"));
        store.setValue(ServiceEndpoint::kDefaultsKey, c.baseUrl.isEmpty() ? stub.baseUrl() : c.baseUrl);
        LoginController login(store);
        // 400 ms is well below the 1500 ms delay of the tooSlow row, so that row ends by the limit
        // and not by an answer.
        login.setLimits({{400ms, 1 << 20}, {5s, 1 << 20}});
        QSignalSpy failed(&login, &LoginController::loginFailed);
        // Faults outlive a row. The repeating drop of one row would otherwise also hit the rows
        // after it.
        stub.clearFaults();
        if (c.fault)
            stub.injectFault("/account/authorize", *c.fault);
        // The stub counts over all rows, so only the difference belongs to this one.
        const int before = stub.requestCount("/account/authorize");
        login.setAccountName(c.account);
        login.setLocationCode(c.location);
        login.performLogin();
        ASSERT_TRUE(testsupport::waitUntil([&] { return !login.isLoggingIn(); }, 30s));
        ASSERT_TRUE(login.loginError().has_value());
        // The droppedConnection row expects an empty start, which fits any message; for that row
        // the check for a non-empty text below does the work.
        EXPECT_TRUE(login.loginError()->startsWith(c.expected)) << login.loginError()->toStdString();
        EXPECT_FALSE(login.loginError()->isEmpty());
        // One signal in each row, also where the login fails before a request is sent.
        EXPECT_EQ(failed.count(), 1);
        EXPECT_EQ(login.loginStatus(), QString());
        EXPECT_FALSE(login.accountData().has_value());
        if (c.requests >= 0) {
            EXPECT_EQ(stub.requestCount("/account/authorize") - before, c.requests);
        }
        for (const char* key :
            {"prefAccount", "prefLocationCode", "prefEventName", "prefLastLoginFields", "prefTemplateSets"})
            EXPECT_FALSE(store.hasStoredValue(QLatin1String(key))) << key;
    }
    // Checked once after all rows: no failed login may have asked for an image or made a set
    // folder.
    EXPECT_EQ(imageRequests(), 0);
    EXPECT_TRUE(setFolders().isEmpty());
}

TEST_F(LoginControllerTest, AFailedLoginKeepsWhatTheLastOneStored)
{
    ASSERT_TRUE(loginDemo());
    const auto sets = TemplateSetStore::load(defaults);
    // The second login gets an unreadable answer. The account in memory, the stored sets and the
    // folders must all stay those of the first login, while the error tells of the second.
    stub.injectFault("/account/authorize", {.malformed = true});
    EXPECT_FALSE(loginDemo());
    EXPECT_EQ(*controller.loginError(), LoginController::kInvalidResponse);
    EXPECT_EQ(controller.accountData()->event(), "Demo Event");
    EXPECT_EQ(TemplateSetStore::load(defaults), sets);
    EXPECT_EQ(setFolders(), (QStringList{"template_1", "template_2"}));
}

TEST_F(LoginControllerTest, ACancelledLoginEndsWithoutAnAccountAndTheNextOneLogsIn)
{
    // The delay keeps the request open when the cancel comes. It is shorter than the 5 s limit, so
    // a timeout cannot be what ends the login.
    stub.injectFault("/account/authorize", {.delay = 3s});
    QSignalSpy cancelled(&controller, &LoginController::loginCancelled);
    controller.setAccountName("demo");
    controller.setLocationCode("DEMO1234");
    ASSERT_TRUE(controller.performLogin());
    controller.cancelLogin();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !controller.isLoggingIn(); }, 30s));
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_FALSE(controller.accountData().has_value());

    ASSERT_TRUE(loginDemo());
    // Still one: the login that follows must not report the earlier cancel again.
    EXPECT_EQ(cancelled.count(), 1);
    ASSERT_TRUE(controller.accountData().has_value());
    EXPECT_EQ(controller.accountData()->event(), "Demo Event");
}

TEST_F(LoginControllerTest, TheOperatorDismissingTheErrorClearsIt)
{
    EXPECT_FALSE(login(QStringLiteral("demo"), QStringLiteral("DEMO9999")));
    ASSERT_TRUE(controller.loginError().has_value());
    // The spy starts after the failed login, so it counts only the signals from clearing. The
    // second call finds no error and must stay silent.
    QSignalSpy changed(&controller, &LoginController::stateChanged);
    controller.clearLoginError();
    EXPECT_FALSE(controller.loginError().has_value());
    EXPECT_EQ(changed.count(), 1);
    controller.clearLoginError();
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(LoginControllerTest, ReloginKeepsUnchangedSetsAndReplacesTheOthers)
{
    demo.sets = {makeSet("Summer", "1"), makeSet("Winter", "2"), makeSet("Autumn", "3")};
    stub.setAccount(demo);
    ASSERT_TRUE(loginDemo());
    // Three shared images, the banner and two frame overlays, plus three sets of six images each.
    EXPECT_EQ(imageRequests(), 3 + 18);
    const QByteArray winterBefore = readAll(setDir("template_2") + "/bglandscape.jpg");

    // One set of each kind: Summer has only a new title and is kept, Winter has a new revision and
    // is fetched again, and Autumn is gone, so its folder is removed.
    demo.sets = {makeSet("Summer at the lake", "1"), makeSet("Winter", "2", 2)};
    stub.setAccount(demo);
    StdoutCapture capture;
    ASSERT_TRUE(loginDemo());
    const QStringList lines = capture.lines().filter("[Templates]");
    EXPECT_EQ(lines,
        (QStringList{"[Templates] Saved 2 sets to UserDefaults", "[Templates] Removed stale template_3 (Autumn)",
            "[Templates] Cache hit: template_1 (Summer at the lake)",
            "[Templates] Finished " + kDash + " skipped 1/2 (unchanged)"}));
    // Banner and overlays always; only the changed set's six images.
    EXPECT_EQ(imageRequests(), 3 + 18 + 3 + 6);
    EXPECT_EQ(setFolders(), (QStringList{"template_1", "template_2"}));
    // The record takes the new title although none of the set's images was fetched again.
    EXPECT_EQ(ImageResourceCache::loadTemplateInfo("template_1")->displayTitle, "Summer at the lake");
    EXPECT_EQ(files(setDir("template_2")), kAllSixFiles);
    EXPECT_NE(readAll(setDir("template_2") + "/bglandscape.jpg"), winterBefore);

    // With the cache off everything comes again.
    defaults.setValue("prefCacheTemplates", false);
    StdoutCapture uncached;
    ASSERT_TRUE(loginDemo());
    // The three shared images and both sets in full, 3 + 12, on top of the 30 requests so far.
    EXPECT_EQ(imageRequests(), 3 + 18 + 3 + 6 + 3 + 12);
    EXPECT_EQ(uncached.lines().filter("[Templates] Finished"),
        QStringList{"[Templates] Finished downloading all template images (cache disabled)"});
    EXPECT_EQ(files(setDir("template_1")), kAllSixFiles);
}

TEST_F(LoginControllerTest, AFailedImageIsFetchedAgainAtTheNextLogin)
{
    // Faults are matched by path, so host and scheme are cut from the image address.
    const QString path = QUrl(stub.imageUrl(demo.sets[0], "overlaylandscape")).path();
    stub.injectFault(path, {.status = 404, .malformed = true});
    // One image gets an answer that is no picture, the other none at all. The drop has to repeat
    // because Qt sends a request again after a connection closes unanswered.
    stub.injectFault(QUrl(stub.imageUrl(demo.sets[1], "bgportrait")).path(), {.drop = true, .count = -1});
    {
        // The inner block ends the capture, so only the errors of the first login are counted.
        ptptest::LogCapture log;
        ASSERT_TRUE(loginDemo()); // image failures never fail the login
        // Each image that could not be had is in the log as an error, with its reason.
        QStringList errors;
        for (const LogEntry& entry : log.entries()) {
            if (entry.category == QLatin1String("imagecache") && entry.level == LogLevel::error)
                errors << entry.message;
        }
        ASSERT_EQ(errors.size(), 2) << errors.join('\n').toStdString();
        // value(0) gives an empty string when nothing matches, so the check fails without reading
        // past the end.
        EXPECT_TRUE(errors.filter("template_1/overlaylandscape").value(0).contains("is no picture"));
        EXPECT_FALSE(errors.filter("template_2/bgportrait").isEmpty());
    }
    stub.clearFaults();
    EXPECT_FALSE(ImageResourceCache::hasTemplateFile("template_1", "overlaylandscape"));
    EXPECT_FALSE(ImageResourceCache::hasTemplateFile("template_2", "bgportrait"));
    // The record is written even when an image is missing. Its presence alone therefore must not
    // mark a set as complete, or the missing image would not be asked for again.
    EXPECT_TRUE(ImageResourceCache::loadTemplateInfo("template_1").has_value());

    StdoutCapture capture;
    ASSERT_TRUE(loginDemo());
    // One request in each of the two logins.
    EXPECT_EQ(stub.requestCount(path), 2);
    EXPECT_EQ(files(setDir("template_1")), kAllSixFiles);
    EXPECT_EQ(files(setDir("template_2")), kAllSixFiles);
    // Neither set is skipped, since each lacked one image.
    EXPECT_EQ(capture.lines().filter("[Templates] Finished"),
        QStringList{"[Templates] Finished " + kDash + " skipped 0/2 (unchanged)"});

    // Complete now: the third login fetches no set image.
    const int before = imageRequests();
    ASSERT_TRUE(loginDemo());
    EXPECT_EQ(imageRequests(), before + 3);
}

TEST_F(LoginControllerTest, AnImageTheServiceDroppedFromASetIsNotKept)
{
    demo.sets = {makeSet("Summer", "1")};
    stub.setAccount(demo);
    ASSERT_TRUE(loginDemo());
    ASSERT_EQ(files(setDir("template_1")), kAllSixFiles);

    // The set comes again without its live overlays: they must not be drawn from the old download.
    ServiceStub::Set fewer = makeSet("Summer", "1", 2);
    // The raised revision makes the set count as changed, and the shorter list leaves out both
    // live images.
    fewer.keys = {"bglandscape", "bgportrait", "overlaylandscape", "overlayportrait"};
    demo.sets = {fewer};
    stub.setAccount(demo);
    ASSERT_TRUE(loginDemo());
    EXPECT_EQ(files(setDir("template_1")),
        (QStringList{
            "bglandscape.jpg", "bgportrait.jpg", "info.plist", "overlaylandscape.png", "overlayportrait.png"}));
    // The overlay is asked for through the chosen set, so this also shows that no earlier picture
    // is still held in memory.
    controller.setSelectedTemplateSet(controller.accountData()->templateSets[0]);
    EXPECT_FALSE(controller.liveOverlayLandscape().has_value());
}

TEST_F(LoginControllerTest, SetsOfEqualPriorityKeepTheirOwnImages)
{
    ServiceStub::Set a = makeSet("Alpha", "5");
    ServiceStub::Set b = makeSet("Beta", "5");
    // Both sets would otherwise share one address folder, and the comparison of their backgrounds
    // below could not tell them apart.
    b.folder = "beta";
    b.keys = {"bglandscape"};
    demo.sets = {a, b};
    stub.setAccount(demo);
    ASSERT_TRUE(loginDemo());
    // The second set of the same priority gets a suffix: priority 5 gives template_5 and then
    // template_5_2.
    EXPECT_EQ(setFolders(), (QStringList{"template_5", "template_5_2"}));
    EXPECT_EQ(files(setDir("template_5")), kAllSixFiles);
    EXPECT_EQ(files(setDir("template_5_2")), (QStringList{"bglandscape.jpg", "info.plist"}));
    EXPECT_NE(readAll(setDir("template_5") + "/bglandscape.jpg"), readAll(setDir("template_5_2") + "/bglandscape.jpg"));
    EXPECT_EQ(ImageResourceCache::loadTemplateInfo("template_5_2")->displayTitle, "Beta");
    EXPECT_EQ(ImageResourceCache::loadAllTemplateInfos().size(), 2);

    // Beta has one image only and is still skipped. A set is complete when the images it names are
    // there, not when there are six.
    StdoutCapture capture;
    ASSERT_TRUE(loginDemo());
    EXPECT_EQ(capture.lines().filter("[Templates] Finished"),
        QStringList{"[Templates] Finished " + kDash + " skipped 2/2 (unchanged)"});
}

TEST_F(LoginControllerTest, ImagesOfAPreviousAccountAreNotReused)
{
    ASSERT_TRUE(loginDemo());
    ASSERT_TRUE(ImageResourceCache::findFile("header"));

    // Same account, banner unreachable: the cached copy of this account stands in.
    stub.injectFault("/images/header.png", {.drop = true, .count = -1});
    ASSERT_TRUE(loginDemo());
    EXPECT_TRUE(controller.headerImage().has_value());

    // Another account whose banner cannot be fetched shows none, not demo's.
    ServiceStub::Account other = demo;
    // The copy keeps demo's banner, and the fault on its address is still active, so this
    // account's banner fails too. The frames have no fault and are cached as usual.
    other.name = "other";
    stub.setAccount(other);
    ASSERT_TRUE(login("other", "DEMO1234"));
    EXPECT_FALSE(controller.headerImage().has_value());
    EXPECT_FALSE(ImageResourceCache::findFile("header"));
    EXPECT_TRUE(ImageResourceCache::findFile("frame"));
    stub.clearFaults();

    // An account without banner and frames leaves none of them cached.
    ServiceStub::Account bare = demo;
    bare.name = "bare";
    bare.header = false;
    bare.frames = false;
    // Having no sets must also clear the folders and the stored list of the account before.
    bare.sets = {};
    stub.setAccount(bare);
    ASSERT_TRUE(login("bare", "DEMO1234"));
    for (const char* key : {"header", "frame", "pframe"})
        EXPECT_FALSE(ImageResourceCache::findFile(QLatin1String(key))) << key;
    // Nor its sets: the account has none.
    EXPECT_TRUE(setFolders().isEmpty());
    EXPECT_TRUE(TemplateSetStore::load(defaults).isEmpty());
}

TEST_F(LoginControllerTest, OneLoginAtATimeAndItStoresWhatItSent)
{
    // The delay keeps the first login running while the fields are edited and the other attempts
    // are made.
    stub.injectFault("/account/authorize", {.delay = 600ms});
    controller.setAccountName("demo");
    controller.setLocationCode("DEMO1234");
    ASSERT_TRUE(controller.performLogin());
    EXPECT_TRUE(controller.isLoggingIn());
    EXPECT_EQ(controller.loginStatus(), "Logging in…");
    // The operator edits the fields and tries again while the first login runs.
    controller.setAccountName("other");
    controller.setLocationCode("ZZZZ9999");
    EXPECT_FALSE(controller.performLogin());
    // The scanned code is refused as a login, but its values still go into the fields, so the
    // account name below is "third". What is stored and signed in stays what the first request
    // sent.
    EXPECT_FALSE(controller.loginWithScannedCode("QUASKEN:third,AAAA1111"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !controller.isLoggingIn(); }, 30s));
    EXPECT_FALSE(controller.loginError().has_value());
    EXPECT_EQ(stub.requestCount("/account/authorize"), 1);
    EXPECT_EQ(defaults.stringValue("prefAccount"), "demo");
    EXPECT_EQ(defaults.stringValue("prefLocationCode"), "DEMO1234");
    EXPECT_EQ(controller.accountName(), "third");
    // Sessions belong to the account that logged in, not to the edited fields.
    ASSERT_TRUE(controller.signedIn().has_value());
    EXPECT_EQ(*controller.signedIn(), (LoginQRParser::Credentials{"demo", "DEMO1234"}));
}

TEST_F(LoginControllerTest, QueryValuesAreEncoded)
{
    ServiceStub::Account odd = demo;
    odd.name = QStringLiteral("Foto+Studio & Söhne=1");
    odd.locationCode = "ab12-cd34";
    stub.setAccount(odd);
    ASSERT_TRUE(login(odd.name, odd.locationCode)) << controller.loginError().value_or("").toStdString();
    // A raw plus sign could be read as a blank, and a raw ampersand or equals sign would break up
    // the query. The o with umlaut becomes its two UTF-8 bytes, C3 B6.
    EXPECT_EQ(stub.requests().first().path,
        "/account/authorize?photographer=Foto%2BStudio%20%26%20S%C3%B6hne%3D1&locationid=ab12-cd34");
}

TEST_F(LoginControllerTest, ScannedCodes)
{
    struct Case {
        const char* text;
        bool starts;
    };
    // The third code can be parsed, but its newline stays in the location code and breaks the
    // required form. The last two cannot be parsed at all.
    for (const Case& c : {Case{"QUASKEN:demo,DEMO1234", true}, Case{"quasken: demo ,\tDEMO1234", true},
             Case{"QUASKEN:demo,DEMO1234\n", false}, Case{"https://pictavo.example/?demo", false},
             Case{" QUASKEN:demo,DEMO1234", false}}) {
        SCOPED_TRACE(c.text);
        LoginController login(defaults);
        // Typed values show whether a scan replaced the fields: a readable code does, even when no
        // login follows, and an unreadable one leaves them alone.
        login.setAccountName("typed");
        login.setLocationCode("TYPED123");
        const bool started = login.loginWithScannedCode(QString::fromUtf8(c.text));
        EXPECT_EQ(started, c.starts);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !login.isLoggingIn(); }, 30s));
        const auto parsed = LoginQRParser::parse(QString::fromUtf8(c.text));
        if (c.starts) {
            EXPECT_FALSE(login.loginError().has_value());
            EXPECT_EQ(login.accountName(), "demo");
        } else if (parsed) { // readable, but the location code has not its form
            EXPECT_EQ(*login.loginError(), LoginController::kInvalidLocationCode);
            EXPECT_EQ(login.locationCode(), parsed->locationCode);
        } else {
            EXPECT_EQ(*login.loginError(), LoginController::kUnrecognizedCode);
            EXPECT_EQ(login.accountName(), "typed");
            EXPECT_EQ(login.locationCode(), "TYPED123");
        }
    }
    // Only the two codes that start a login reach the service.
    EXPECT_EQ(stub.requestCount("/account/authorize"), 2);
}

// A link logs in where the operator would log in; anywhere else it changes
// nothing and is only offered. One that comes during a login waits for its end.
TEST_F(LoginControllerTest, ALinkLogsInAtTheLoginStepAndIsOnlyOfferedElsewhere)
{
    bool atLoginStep = false;
    int asked = 0;
    QList<LoginQRParser::Credentials> offered;
    // The first callback tells whether a login may start now, and the second receives the link
    // when it may not. Both work on the locals above, so the test can change the answer between
    // links.
    controller.followDeepLinks(DeepLinkManager::shared(),
        {.enterLoginStep =
                [&] {
                    ++asked;
                    return atLoginStep;
                },
            .offer = [&](const LoginQRParser::Credentials& link) { offered << link; }});
    controller.setAccountName("typed");
    controller.setLocationCode("TYPED123");
    DeepLinkManager::shared().setPendingLogin(LoginQRParser::parse("QUASKEN:mallory,EVIL9999"));
    // The link is taken out of the holder even when it is only offered.
    EXPECT_FALSE(DeepLinkManager::shared().pendingLogin().has_value());
    EXPECT_EQ(controller.accountName(), "typed");
    EXPECT_EQ(controller.locationCode(), "TYPED123");
    EXPECT_FALSE(controller.isLoggingIn());
    EXPECT_EQ(offered, (QList<LoginQRParser::Credentials>{{"mallory", "EVIL9999"}}));
    EXPECT_EQ(asked, 1);

    atLoginStep = true;
    // The login has to be still running when the second link arrives.
    stub.injectFault("/account/authorize", {.delay = 300ms});
    DeepLinkManager::shared().setPendingLogin(LoginQRParser::Credentials{"demo", "DEMO1234"});
    EXPECT_TRUE(controller.isLoggingIn());
    EXPECT_EQ(controller.accountName(), "demo");
    // A second link during that login: nothing changes until the login has ended.
    DeepLinkManager::shared().setPendingLogin(LoginQRParser::Credentials{"other", "ZZZZ9999"});
    EXPECT_EQ(controller.accountName(), "demo");
    // The second link has not led to a question yet; that comes once the running login has ended.
    EXPECT_EQ(asked, 2);
    ASSERT_TRUE(testsupport::waitUntil([&] { return controller.signedIn().has_value(); }, 30s));
    EXPECT_EQ(*controller.signedIn(), (LoginQRParser::Credentials{"demo", "DEMO1234"}));
    // This must change before the held link's turn comes. Otherwise that link would start a login
    // of its own, and the request count below would be 2.
    atLoginStep = false; // the login moved the workflow on
    ASSERT_TRUE(testsupport::waitUntil([&] { return offered.size() == 2; }, 30s));
    EXPECT_EQ(offered.back(), (LoginQRParser::Credentials{"other", "ZZZZ9999"}));
    EXPECT_EQ(controller.accountName(), "demo");
    EXPECT_EQ(stub.requestCount("/account/authorize"), 1);
    // One question for each of the three links.
    EXPECT_EQ(asked, 3); // clearing the holder asks nothing
}

TEST_F(LoginControllerTest, LiveOverlaysOfTheChosenSet)
{
    ASSERT_TRUE(loginDemo());
    EXPECT_FALSE(controller.liveOverlayLandscape().has_value()); // no set chosen
    controller.setSelectedTemplateSet(controller.accountData()->templateSets[1]);
    ASSERT_TRUE(controller.liveOverlayLandscape().has_value());
    // The two sizes are each other turned round, so a mix-up of landscape and portrait would show.
    EXPECT_EQ(controller.liveOverlayLandscape()->size(), QSize(120, 90));
    EXPECT_EQ(controller.liveOverlayPortrait()->size(), QSize(90, 120));

    ServiceStub::Account plain = demo;
    // The set was chosen before this login, yet without compositing there is no live overlay and
    // no deferred entry.
    plain.compositing = false;
    stub.setAccount(plain);
    ASSERT_TRUE(loginDemo());
    EXPECT_FALSE(controller.liveOverlayPortrait().has_value());
    EXPECT_FALSE(controller.isDeferredEntry());
}

TEST_F(LoginControllerTest, DeferredEntryNeedsCompositingAndSets)
{
    defaults.setValue("prefPromptEmailAtEnd", true);
    ASSERT_TRUE(loginDemo());
    EXPECT_TRUE(controller.isDeferredEntry());
    // The preference and compositing stay on, so the missing sets alone turn deferred entry off.
    demo.sets = {};
    stub.setAccount(demo);
    ASSERT_TRUE(loginDemo());
    EXPECT_FALSE(controller.isDeferredEntry());
}

} // namespace
