#pragma once

#include "ServiceStub.h"
#include "camera/CanonCameraManager.h"
#include "foundation/DefaultsStore.h"
#include "foundation/PlatformImage.h"
#include "foundation/PropertyList.h"
#include "platform/DeviceBrowser.h"
#include "service/DeepLinkManager.h"
#include "service/LegalPageLoader.h"
#include "service/LoginController.h"
#include "session/CaptureSessionStore.h"
#include "simulated/SimulatedCanonBody.h"
#include "simulated/SimulatedUsbDeviceMonitor.h"
#include "support/JumpingClock.h"
#include "support/MemorySecretStore.h"
#include "support/QtPrinters.h"
#include "support/ServiceStubSetup.h"
#include "support/TestSupport.h"
#include "upload/DestinationRegistry.h"
#include "workflow/CaptureWorkflow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace workflowtest {

using namespace std::chrono_literals;

inline const QString kKeypw = QStringLiteral("0a1b2c3d");

/// An account of the stand-in without terms page and, unless asked, without compositing.
inline ServiceStub::Account plainAccount(bool compositing = false)
{
    ServiceStub::Account account = ServiceStub::demoAccount();
    account.name = QStringLiteral("studio7");
    account.locationCode = QStringLiteral("LOC12345");
    account.terms = false;
    account.compositing = compositing;
    return account;
}

/// A photo with something in it: a figure on a coloured ground.
inline QImage testPhoto(int seed, QSize size = QSize(600, 400))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((seed * 47) % 360, 120, 220));
    QPainter painter(&image);
    painter.setBrush(QColor::fromHsv((seed * 91) % 360, 200, 90));
    painter.drawEllipse(QRect(size.width() / 3, size.height() / 5, size.width() / 3, size.height() * 3 / 5));
    return image;
}

/// `count` photos at a camera's size (6000 x 4000) saved in the session folder
/// under `code`, each its own file: one encode, and each carries a comment
/// segment of its own, so each is read and decoded on its own. Their names.
inline QStringList saveCameraPhotos(const QString& sessions, const QString& code, int count)
{
    QImage camera(6000, 4000, QImage::Format_RGB32);
    camera.fill(QColor(40, 90, 160));
    {
        QPainter painter(&camera);
        painter.setBrush(QColor(220, 180, 60));
        painter.drawEllipse(QRect(2000, 800, 2000, 2400));
    }
    const auto jpeg = PlatformImage::jpegData(camera, 0.92);
    const CaptureSessionStore store(sessions, kKeypw);
    QStringList names;
    for (int i = 0; jpeg && i < count; ++i) {
        const QByteArray comment = QByteArray("photo ") + QByteArray::number(i);
        const int length = int(comment.size()) + 2;
        const QByteArray own = jpeg->left(2) + QByteArray("\xFF\xFE", 2) + char(length >> 8) + char(length & 0xFF)
            + comment + jpeg->mid(2);
        const auto saved = store.saveJpeg(own, code, QStringLiteral("studio7"), QStringLiteral("LOC12345"));
        if (saved)
            names.append(QFileInfo(*saved).fileName());
    }
    names.sort();
    return names;
}

/// Stores `image` the way a drop does and waits for the file worker: the photo, or none.
inline std::optional<CapturedPhoto> stored(CaptureWorkflow& workflow, const QImage& image)
{
    auto result = std::make_shared<std::optional<std::optional<CapturedPhoto>>>();
    workflow.pipeline().saveCapturedImage(
        image, [result](const std::optional<CapturedPhoto>& photo) { *result = photo; });
    if (!testsupport::waitUntil([&] { return result->has_value(); }, 30s))
        return std::nullopt;
    return **result;
}

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QStringList jpegs(const QString& folder)
{
    QStringList names = QDir(folder).entryList({"*.jpg", "*.JPG"}, QDir::Files);
    names.sort();
    return names;
}

inline QVariantMap sidecarOf(const QString& photo)
{
    const auto value = PropertyList::readFile(photo + ".plist");
    return value ? value->toMap() : QVariantMap();
}

/// Every folder of the program in a fresh temporary tree, the service
/// stand-in with a plain account, the destinations seeded (HTTP on "forUpload"),
/// and a workflow over all of it (no camera unless the test adds one).
class WorkflowRig : public ::testing::Test {
protected:
    QTemporaryDir temp;
    QString home = temp.filePath("Documents");
    DefaultsStore defaults{temp.filePath("config/defaults.json")};
    ServiceStub stub{temp.filePath("stub")};
    MemorySecretStore secrets;
    std::unique_ptr<DestinationRegistry> registry;
    std::unique_ptr<LoginController> login;
    std::unique_ptr<LegalPageLoader> legal;
    std::unique_ptr<CaptureWorkflow> workflow;

    void SetUp() override
    {
        qputenv("QUORVEX_HOME", home.toUtf8());
        QDir().mkpath(home);
        ASSERT_TRUE(testsupport::useServiceStub(stub, defaults));
        stub.setAccount(plainAccount());
        registry = std::make_unique<DestinationRegistry>(defaults, secrets);
        login = std::make_unique<LoginController>(defaults);
        login->setLimits({{5s, 4 << 20}, {5s, 4 << 20}});
        legal = std::make_unique<LegalPageLoader>();
    }

    void TearDown() override
    {
        workflow.reset();
        qputenv("QUORVEX_HOME", QByteArray());
    }

    QString sessions() const { return home + "/Sessions"; }
    QString forUpload() const { return home + "/forUpload"; }
    QString forSftp() const { return home + "/forSftp"; }

    CaptureWorkflow::Dependencies dependencies()
    {
        CaptureWorkflow::Dependencies d;
        d.defaults = &defaults;
        d.login = login.get();
        d.legal = legal.get();
        d.store = CaptureSessionStore(sessions(), kKeypw);
        d.destinations = registry.get();
        d.cameraPermission = [] { return CameraPermission::Result::granted; };
        d.compositing.cutOut = false;
        return d;
    }

    CaptureWorkflow& make() { return make(dependencies()); }
    CaptureWorkflow& make(CaptureWorkflow::Dependencies d)
    {
        workflow = std::make_unique<CaptureWorkflow>(std::move(d));
        return *workflow;
    }

    /// Logs in with the stand-in's account; true once the service accepted it.
    bool logIn(const ServiceStub::Account& account)
    {
        QSignalSpy succeeded(login.get(), &LoginController::loginSucceeded);
        login->setAccountName(account.name);
        login->setLocationCode(account.locationCode);
        if (!workflow->login().performLogin())
            return false;
        return testsupport::waitUntil([&] { return succeeded.size() == 1 && !login->isLoggingIn(); }, 15s);
    }

    void set(const QString& key, const QJsonValue& value) { defaults.setValue(key, value); }

    /// A file where the Sessions folder goes: nothing can be stored (as with a full disk).
    void blockSessions()
    {
        if (workflow) {
            EXPECT_TRUE(settle()); // the session's folder work is through
        }
        ASSERT_TRUE(QDir(sessions()).removeRecursively() || !QFileInfo::exists(sessions()));
        QFile blocker(sessions());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    void unblockSessions()
    {
        ASSERT_TRUE(QFile::remove(sessions()));
        ASSERT_TRUE(QDir().mkpath(sessions()));
    }

    /// Lets the workflow's file work finish: the folder read at a session's
    /// start, Keep, Reassign, adopting camera leftovers.
    bool settle()
    {
        return testsupport::waitUntil([&] { return workflow && !workflow->isBusy(); }, 15s);
    }

    /// The session lists `count` photos, each stored in the session folder (a
    /// camera's photo is listed from its own copy first, while it is stored).
    bool storedPhotos(std::size_t count, std::chrono::milliseconds timeout = 20s)
    {
        return testsupport::waitUntil(
            [&] {
                const std::vector<CapturedPhoto>& photos = workflow->capturedPhotos();
                return photos.size() == count
                    && std::ranges::none_of(photos, [&](const CapturedPhoto& p) { return workflow->isArriving(p.id); });
            },
            timeout);
    }
};

/// The rig with a camera: the simulated Canon EOS body on a simulated bus and
/// the real camera manager over it, downloading into "Scratch"; the camera
/// source is the Canon body.
class CanonWorkflowRig : public WorkflowRig {
protected:
    std::shared_ptr<SimulatedCanonBody> body;
    std::shared_ptr<SimulatedUsbDeviceMonitor> monitor = std::make_shared<SimulatedUsbDeviceMonitor>();
    std::shared_ptr<DeviceBrowser> browser
        = std::make_shared<DeviceBrowser>(std::vector<std::shared_ptr<UsbDeviceMonitor>>{monitor});
    std::unique_ptr<CanonCameraManager> camera;
    /// The camera manager's clock: the real one, which a test may move forward.
    std::shared_ptr<testsupport::JumpingClock> clock = std::make_shared<testsupport::JumpingClock>();

    void SetUp() override
    {
        WorkflowRig::SetUp();
        body = std::make_shared<SimulatedCanonBody>(bodyOptions());
        monitor->plugIn(SimulatedCanonBody::usbDeviceInfo(), body);
        camera
            = std::make_unique<CanonCameraManager>(CanonCameraManager::Dependencies{browser, clock, {}, scratch(), {}});
        set("prefCameraSource", "ptpCamera");
    }

    void TearDown() override
    {
        workflow.reset();
        camera->disconnect();
        if (!browser->devices().isEmpty())
            testsupport::waitUntil([&] { return !body->hasOpenSession(); }, 5s);
        camera.reset();
        WorkflowRig::TearDown();
    }

    /// Small pictures: the road, not the decoder, is under test.
    virtual SimulatedCanonBody::Options bodyOptions() const
    {
        SimulatedCanonBody::Options options;
        options.imageSize = QSize(600, 400);
        options.liveViewSize = QSize(320, 240);
        return options;
    }

    QString scratch() const { return temp.filePath("Scratch"); }

    bool connected()
    {
        return testsupport::waitUntil(
            [&] { return camera->connectionState() == PTPConnectionState::connected(); }, 15s);
    }

    /// A session of `code` with the plain account, logged in first when needed; with the
    /// Canon body, once its capture session runs.
    void startSession(const QString& code)
    {
        if (workflow->flowState() != CaptureFlowState::basecode) {
            ASSERT_TRUE(logIn(plainAccount()));
        }
        workflow->entries().setBasecode(code);
        workflow->entries().submitBasecode();
        ASSERT_EQ(workflow->flowState(), CaptureFlowState::capturing);
        if (workflow->camera().cameraSource() == CameraSource::ptpCamera) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return camera->tether().isSessionRunning(); }, 15s));
        }
    }

    /// The workflow with the camera, once the body is connected.
    CaptureWorkflow& makeWithCamera(CaptureWorkflow::Dependencies d)
    {
        d.camera = camera.get();
        CaptureWorkflow& w = make(std::move(d));
        camera->startAutoMonitor();
        EXPECT_TRUE(connected());
        return w;
    }
};

} // namespace workflowtest
