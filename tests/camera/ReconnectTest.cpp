// A cable pulled while a burst of five comes in, and plugged back: every shot
// the body announced is kept with its customer until it is on disk or known
// gone. A body that kept its pictures hands them over under their own tags;
// one switched off meanwhile no longer has them, and that is said.
#include "support/CameraRig.h"

#include "camera/ScratchFolder.h"
#include "ptp/CanonEOSOpcode.h"

#include <QCryptographicHash>
#include <QSignalSpy>

using namespace cameratest;
using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray digestOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1)
                                          : QByteArray();
}

/// Where the cable is pulled: this many bytes into the first transfer, of photos of this size.
struct Cut {
    qint64 after;
    QSize photos;
};

class BurstCut : public CameraRig, public ::testing::WithParamInterface<Cut> {
protected:
    void SetUp() override
    {
        SimulatedCanonBody::Options options = bodyOptions();
        options.imageSize = GetParam().photos;
        body = std::make_shared<SimulatedCanonBody>(options);
        CameraRig::SetUp();
    }

    static constexpr int kBurst = 5;
    const QString path = QString::fromLatin1(SimulatedCanonBody::kPath);
    CaptureTag customer = [] {
        CaptureTag tag;
        tag.session = QUuid::createUuid();
        tag.code = u"CUST-A"_s;
        tag.sessionStart = QDateTime::currentDateTime();
        return tag;
    }();

    /// Five shots of CUST-A announced with the downloader stopped, then the downloader
    /// started with the cable pulled `GetParam().after` bytes into the first transfer.
    void burstCutMidTransfer()
    {
        const qint64 cutAfter = GetParam().after;
        startSession();
        manager->setCaptureTag(customer);
        tether().debugStopHandleDownloader();
        for (int i = 0; i < kBurst; ++i) {
            manager->takePicture();
            ASSERT_TRUE(
                runUntil([&] { return manager->tether().downloadQueue().size() == i + 1 && !manager->isCapturing(); }));
        }
        EXPECT_EQ(manager->tether().pendingShots(customer.session), kBurst);
        body->vanishDuring(CanonEOSOpcode::getObject, cutAfter);
        tether().debugStartHandleDownloader();
        ASSERT_TRUE(runUntil(
            [&] { return !monitor->isPluggedIn(path) && CanonManagerProbe::controller(*manager) == nullptr; }));
        settle();
        // Still owed while the cable is out: End Session waits for them.
        EXPECT_EQ(manager->tether().pendingShots(customer.session), kBurst);
        EXPECT_EQ(manager->tether().bodiesAwaitedBack(), 1);
    }

    /// The cable back in; true once the body is connected again and nothing is under way.
    bool plugBack()
    {
        if (!monitor->plugBack(path))
            return false;
        return runUntil([&] { return isConnected(); }) && runUntil([&] {
            return manager->tether().pendingShots(customer.session) == 0 || !manager->lostPhotoReports().isEmpty();
        });
    }

    /// The scratch folder's photos, each with the tag it was saved with.
    QStringList photos() const
    {
        QStringList out;
        for (const QString& file : ScratchFolder(scratch()).list()) {
            if (file.endsWith(u".jpg"_s, Qt::CaseInsensitive))
                out.append(file);
        }
        return out;
    }
};

// The body keeps the pictures waiting in its memory through the pulled cable and
// reports them again: all five are fetched, each once, each under CUST-A with a
// shot of its own, identical to what the body took; nothing is said lost.
TEST_P(BurstCut, ComesInWholeWhenTheBodyKeepsItsPictures)
{
    burstCutMidTransfer();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(plugBack());
    ASSERT_TRUE(runUntil([&] { return photos().size() == kBurst; }));
    settle();
    EXPECT_TRUE(manager->lostPhotoReports().isEmpty()) << manager->lostPhotoReports().join('\n').toStdString();
    EXPECT_EQ(manager->tether().pendingShots(customer.session), 0);
    EXPECT_EQ(manager->tether().bodiesAwaitedBack(), 0);
    EXPECT_TRUE(body->picturesAwaitingTransfer().empty()) << "each one acknowledged once it was on disk";
    QSet<QUuid> shots;
    QSet<QByteArray> digests;
    for (const QString& photo : photos()) {
        const auto tag = ScratchFolder::tagOf(photo);
        ASSERT_TRUE(tag) << photo.toStdString();
        EXPECT_EQ(tag->session, customer.session);
        EXPECT_EQ(tag->code, u"CUST-A"_s);
        shots.insert(tag->shot);
        digests.insert(digestOf(photo));
    }
    EXPECT_EQ(shots.size(), kBurst);
    QSet<QByteArray> taken;
    for (const auto& object : body->takenObjects())
        taken.insert(object.digest);
    EXPECT_EQ(digests, taken);
}

// The body is switched off while the cable is out: the five pictures waiting in
// its memory are gone. When it is back they are said, once, by customer and
// time, in the manager's reports and at error level in the log; nothing waits
// for them any more.
TEST_P(BurstCut, WhatTheBodyLostIsSaidByCustomerAndTime)
{
    burstCutMidTransfer();
    if (HasFatalFailure())
        return;
    body->switchOffAndOn();
    QSignalSpy reported(manager.get(), &PTPCameraManaging::lostPhotosChanged);
    ASSERT_TRUE(plugBack());
    runFor(5s);
    ASSERT_EQ(manager->lostPhotoReports().size(), 1) << manager->lostPhotoReports().join('\n').toStdString();
    const QString line = manager->lostPhotoReports().front();
    EXPECT_TRUE(line.startsWith(u"5 photos of CUST-A, taken at "_s)) << line.toStdString();
    EXPECT_TRUE(line.endsWith(u", were not downloaded: the camera was disconnected"_s)) << line.toStdString();
    EXPECT_TRUE(log.messages(u"ptp"_s).contains(line));
    EXPECT_EQ(reported.size(), 1);
    EXPECT_TRUE(photos().isEmpty());
    EXPECT_EQ(manager->tether().pendingShots(customer.session), 0);
    EXPECT_EQ(manager->tether().bodiesAwaitedBack(), 0);

    manager->dismissLostPhotoReports();
    EXPECT_TRUE(manager->lostPhotoReports().isEmpty());
    // The session goes on: the next shot is CUST-A's.
    manager->captureAndDownload();
    ASSERT_TRUE(runUntil([&] { return photos().size() == 1; }));
    EXPECT_EQ(ScratchFolder::tagOf(photos().front())->code, u"CUST-A"_s);
}

// Small pictures at the start and 20 KB in; a camera's 24 MP photo 90 KB in.
INSTANTIATE_TEST_SUITE_P(CutAfter, BurstCut,
    ::testing::Values(Cut{0, QSize(600, 400)}, Cut{20'000, QSize(600, 400)}, Cut{90'000, QSize(6000, 4000)}),
    [](const ::testing::TestParamInfo<Cut>& info) {
        return std::to_string(info.param.after) + "bytesOf" + std::to_string(info.param.photos.width()) + "x"
            + std::to_string(info.param.photos.height());
    });

} // namespace
