// The pictures a service names at login, as a hostile or broken service would
// name them, through the login and on into the photos of a session: only a
// JPEG or PNG (by its bytes) is taken, an https service's pictures come over
// https, and one login fetches only so much.
#include "support/LogCapture.h"
#include "support/TlsRelay.h"
#include "support/WorkflowRig.h"
#include "upload/UploadManager.h"

#include <QBuffer>
#include <QColor>

using namespace workflowtest;

namespace {

/// "Another customer's photo" on this machine: a colour nothing of the service has.
const QColor kSecretColour(255, 0, 255);

bool showsTheSecret(const QImage& image)
{
    if (image.isNull())
        return false;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 215 && c.green() < 40 && c.blue() > 215)
                return true;
        }
    }
    return false;
}

QImage pictureOf(const QString& path)
{
    return PlatformImage::from(fileBytes(path)).value_or(QImage());
}

class ServicePictures : public WorkflowRig {
protected:
    QString secret = temp.filePath("other-customer.png");
    ptptest::LogCapture log;

    void SetUp() override
    {
        WorkflowRig::SetUp();
        QImage photo(200, 150, QImage::Format_RGB32);
        photo.fill(kSecretColour);
        ASSERT_TRUE(photo.save(secret));
    }

    /// An SVG drawing the local file over all of a picture of `size`, by each way of naming it.
    QByteArray svgNamingTheSecret(QSize size) const
    {
        const QByteArray w = QByteArray::number(size.width());
        const QByteArray h = QByteArray::number(size.height());
        const QByteArray path = secret.toUtf8();
        return "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
               "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\""
            + w + "\" height=\"" + h + "\">\n  <image x=\"0\" y=\"0\" width=\"" + w + "\" height=\"" + h
            + "\" xlink:href=\"file://" + path + "\"/>\n  <image x=\"0\" y=\"0\" width=\"" + w + "\" height=\"" + h
            + "\" xlink:href=\"" + path + "\"/>\n</svg>\n";
    }

    /// Every request for `url` (a picture the answer names) is answered with `body`.
    void answer(const QString& url, const QByteArray& body)
    {
        stub.injectFault(QUrl(url).path(), {.status = 200, .body = body, .count = -1});
    }

    QStringList refusals() { return log.messages("imagecache"); }
};

} // namespace

// An SVG overlay and an SVG frame that draw a local file (here another
// customer's photo): refused at the login with a line that names them, never
// stored, and the file appears in no composite, no framed photo, nothing the
// service receives.
TEST_F(ServicePictures, AnSvgNamingALocalFileNeverReachesAPhoto)
{
    set("prefApplyOverlay", true);
    ServiceStub::Account account = plainAccount(/*compositing=*/true);
    account.sets.resize(1);
    stub.setAccount(account);
    const ServiceStub::Set& summer = account.sets.front();
    answer(stub.imageUrl(summer, "overlaylandscape"), svgNamingTheSecret({120, 90}));
    answer(stub.url("/images/frame.png"), svgNamingTheSecret({600, 400}));

    UploadDestination http = registry->primaryHTTP();
    http.http = UploadDestination::HTTPConfig{stub.url("/upload")};
    ASSERT_TRUE(registry->update(http));
    UploadManager uploads(registry->primaryHTTP());
    uploads.startScanning();

    CaptureWorkflow& w = make();
    ASSERT_TRUE(logIn(account));
    EXPECT_FALSE(ImageResourceCache::hasTemplateFile("template_1", "overlaylandscape")) << "nothing of it stored";
    EXPECT_TRUE(ImageResourceCache::hasTemplateFile("template_1", "bglandscape"));
    EXPECT_FALSE(ImageResourceCache::findFile("frame"));
    const QStringList lines = refusals();
    const auto names = [&](const QString& picture) {
        return std::ranges::any_of(lines, [&](const QString& line) {
            return line.contains(picture) && line.contains("an SVG document") && line.contains("refused");
        });
    };
    EXPECT_TRUE(names("template_1/overlaylandscape")) << lines.join('\n').toStdString();
    EXPECT_TRUE(names("picture frame from")) << lines.join('\n').toStdString();

    // A session: the photo composited onto the set, framed at the end, sent.
    w.entries().setBasecode("SVG1");
    w.entries().submitBasecode();
    ASSERT_TRUE(settle());
    ASSERT_EQ(w.flowState(), CaptureFlowState::capturing);
    w.camera().takePhoto();
    ASSERT_EQ(w.navigation().currentSheet(), CaptureSheet::templatePicker);
    w.camera().selectTemplateSet(w.camera().templateSets().front());
    w.camera().continueTemplatePicker();
    ASSERT_TRUE(testsupport::waitUntil([&] { return w.navigation().currentSheet() == CaptureSheet::camera; }));
    w.pipeline().handleCapturedImage(testPhoto(7));
    w.sheetDismissed(CaptureSheet::camera);
    ASSERT_TRUE(testsupport::waitUntil([&] { return w.pipeline().compositing() != nullptr; }));
    CompositingController* screen = w.pipeline().compositing();
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->stage() == CompositingController::Stage::ready; }));
    screen->save();
    ASSERT_TRUE(storedPhotos(1));
    const QImage composite = pictureOf(w.capturedPhotos().front().fileURL);
    ASSERT_FALSE(composite.isNull());
    EXPECT_FALSE(showsTheSecret(composite));

    w.requestEndSession();
    w.endSession();
    ASSERT_TRUE(testsupport::waitUntil([&] { return w.flowState() == CaptureFlowState::basecode; }, 20s));
    uploads.refreshItems();
    uploads.startUploading();
    ASSERT_TRUE(testsupport::waitUntil([&] { return stub.uploads().size() == 1 && uploads.pendingCount() == 0; }, 30s));
    const QStringList sent = jpegs(stub.uploads().front());
    ASSERT_EQ(sent.size(), 1);
    const QImage received = pictureOf(stub.uploads().front() + "/" + sent.front());
    ASSERT_FALSE(received.isNull());
    EXPECT_FALSE(showsTheSecret(received));
}

// What a picture is goes by its bytes, not by its name: a PNG at an address
// ending in ".svg" is taken; an SVG, a BMP or an ICO at an address ending in ".png"
// is not, and each refusal says what came.
TEST_F(ServicePictures, APictureIsWhatItsBytesAre)
{
    ServiceStub::Account account = plainAccount(true);
    account.sets.resize(1);
    const ServiceStub::Set& summer = account.sets.front();
    const QString named = stub.imageUrl(summer, "overlaylandscape");
    const QString svgAddress = QString(named).replace(".png", ".svg");
    account.answer = stub.accountXml(account).replace(named.toUtf8(), svgAddress.toUtf8());
    stub.setAccount(account);
    answer(svgAddress, ServiceStub::imageBytes("overlaylandscape", "svg-named", false));
    QImage bmp(20, 20, QImage::Format_RGB32);
    bmp.fill(Qt::green);
    QByteArray bmpBytes;
    {
        QBuffer buffer(&bmpBytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(bmp.save(&buffer, "BMP"));
    }
    answer(stub.imageUrl(summer, "overlayportrait"), svgNamingTheSecret({90, 120}));
    answer(stub.imageUrl(summer, "livelandscape"), bmpBytes);
    answer(stub.imageUrl(summer, "liveportrait"), QByteArray("\0\0\1\0\1\0\20\20", 8) + QByteArray(300, '\x7f'));

    make();
    ASSERT_TRUE(logIn(account));
    EXPECT_TRUE(ImageResourceCache::hasTemplateFile("template_1", "overlaylandscape"));
    EXPECT_TRUE(QFileInfo::exists(ImageResourceCache::templatesDir() + "/template_1/overlaylandscape.svg"));
    const auto taken = ImageResourceCache::loadTemplate("template_1", "overlaylandscape");
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->size(), QSize(120, 90));
    for (const char* key : {"overlayportrait", "livelandscape", "liveportrait"})
        EXPECT_FALSE(ImageResourceCache::hasTemplateFile("template_1", key)) << key;
    const QString lines = refusals().join('\n');
    EXPECT_TRUE(lines.contains("template_1/overlayportrait")) << lines.toStdString();
    EXPECT_TRUE(lines.contains("a BMP picture")) << lines.toStdString();
    EXPECT_TRUE(lines.contains("an ICO picture")) << lines.toStdString();
    EXPECT_TRUE(lines.contains("template_1/liveportrait")) << lines.toStdString();
}

// A picture an older version cached is read by its bytes too: an SVG left in
// the cache under a picture's name is never decoded.
TEST_F(ServicePictures, ACachedFileThatIsNoJpegOrPngIsNotRead)
{
    const QString folder = ImageResourceCache::templatesDir() + "/template_9";
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile file(folder + "/overlaylandscape.png");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(svgNamingTheSecret({120, 90}));
    file.close();
    EXPECT_FALSE(ImageResourceCache::loadTemplate("template_9", "overlaylandscape"));
    QFile root(QFileInfo(ImageResourceCache::templatesDir()).path() + "/frame.svg");
    ASSERT_TRUE(root.open(QIODevice::WriteOnly));
    root.write(svgNamingTheSecret({120, 90}));
    root.close();
    EXPECT_FALSE(ImageResourceCache::load("frame"));
}

// An https service's pictures come over https: one the answer names over http
// is refused without a request, the others are fetched.
TEST_F(ServicePictures, AnHttpsServiceGetsNoPictureOverHttp)
{
    TlsRelay relay(temp.filePath("tls"), stub.port());
    if (!relay.isReady())
        GTEST_SKIP() << relay.problem().toStdString();
    relay.trustForThisProcess();
    defaults.setValue(ServiceEndpoint::kDefaultsKey, relay.url(""));
    ServiceStub::Account account = plainAccount(true);
    account.sets.resize(1);
    const ServiceStub::Set& summer = account.sets.front();
    const QString plain = stub.imageUrl(summer, "bglandscape");
    account.answer = stub.accountXml(account).replace(stub.baseUrl().toUtf8(), relay.url("").toUtf8());
    account.answer.replace(QString(plain).replace(stub.baseUrl(), relay.url("")).toUtf8(), plain.toUtf8());
    stub.setAccount(account);

    make();
    ASSERT_TRUE(logIn(account)) << login->loginError().value_or("").toStdString();
    EXPECT_EQ(stub.requestCount(QUrl(plain).path()), 0) << "nothing goes out over http";
    EXPECT_FALSE(ImageResourceCache::hasTemplateFile("template_1", "bglandscape"));
    EXPECT_TRUE(ImageResourceCache::hasTemplateFile("template_1", "bgportrait")) << "fetched over https";
    EXPECT_TRUE(ImageResourceCache::findFile("header"));
    const QString lines = refusals().join('\n');
    EXPECT_TRUE(lines.contains("template_1/bglandscape") && lines.contains("over https only")) << lines.toStdString();
}

// An answer that names more than a login may fetch: too many sets fail the
// login before anything is stored; pictures that together exceed the bound
// stop it, and no set is left half fetched.
TEST_F(ServicePictures, ALoginFetchesOnlySoMuch)
{
    make();
    ServiceStub::Account huge = plainAccount(true);
    huge.sets.clear();
    for (int i = 0; i < 5000; ++i) {
        ServiceStub::Set set;
        set.title = QStringLiteral("Set %1").arg(i);
        set.priority = QString::number(i);
        set.folder = QStringLiteral("s%1").arg(i);
        huge.sets.append(set);
    }
    stub.setAccount(huge);
    login->setAccountName(huge.name);
    login->setLocationCode(huge.locationCode);
    ASSERT_TRUE(login->performLogin());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !login->isLoggingIn(); }, 30s));
    ASSERT_TRUE(login->loginError());
    EXPECT_EQ(*login->loginError(), LoginController::tooManySets(5000, LoginController::Limits{}.maxTemplateSets));
    EXPECT_EQ(stub.requestCountUnder("/images/"), 0);
    EXPECT_FALSE(login->signedIn());
    EXPECT_EQ(defaults.stringValue("prefAccount"), QString());
    EXPECT_EQ(workflow->flowState(), CaptureFlowState::login);

    // Pictures over the bound: 2 sets of 6 pictures of about 100 KB, with room for about 5.
    stub.setImageSize({400, 300});
    ServiceStub::Account large = plainAccount(true);
    stub.setAccount(large);
    LoginController::Limits limits;
    limits.request = {5s, 4 << 20};
    limits.image = {5s, 4 << 20};
    const QByteArray one = ServiceStub::imageBytes("bglandscape", "x", true, {400, 300});
    limits.maxPictureBytes = one.size() * 5;
    login->setLimits(limits);
    ASSERT_TRUE(login->performLogin());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !login->isLoggingIn(); }, 30s));
    ASSERT_TRUE(login->loginError());
    EXPECT_EQ(*login->loginError(), LoginController::picturesTooLarge(limits.maxPictureBytes));
    EXPECT_EQ(workflow->flowState(), CaptureFlowState::login);
    for (const TemplateSet& set : ImageResourceCache::loadAllTemplateInfos()) {
        for (const QString& key : TemplateSet::imageKeys)
            EXPECT_TRUE(ImageResourceCache::hasTemplateFile(set.subfolder(), key)) << "a set kept is whole";
    }
    QDir templates(ImageResourceCache::templatesDir());
    for (const QString& folder : templates.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        EXPECT_TRUE(QFileInfo::exists(templates.filePath(folder + "/info.plist"))) << folder.toStdString();
}
