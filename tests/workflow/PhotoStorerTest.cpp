// Storing photos over a table of sequences, with a real Sessions folder, a
// real kept folder and the file worker: stores the folder takes or not,
// photos that wait, a session start's listing, tries, the operator closing
// the alert; what waits after, what the "Photos Not Stored" text says and
// how often the alert came up.
#include "workflow/PhotoStorer.h"

#include "camera/ScratchFolder.h"
#include "foundation/async/JobQueue.h"
#include "support/CaseName.h"
#include "support/TestSupport.h"
#include "support/WorkflowRig.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;

namespace {

enum class Op {
    block, ///< a file takes the Sessions folder's place
    unblock,
    storeKept, ///< a built-in camera photo: a copy is kept when it is not stored
    storeUnkeptable, ///< a photo of nothing to encode: neither stored nor kept
    storeReported, ///< a drop: only the caller hears of it
    waitToo, ///< a photo of an ended session the filer could not store
    startFindsNone, ///< a session start's listing found nothing waiting
    tryEnds, ///< the clock's next try, through
    dismiss, ///< the operator closes the alert
};

struct Case {
    const char* name;
    std::vector<Op> steps;
    int waiting;
    /// The text's start ("" for no text at all) and a part it must hold.
    const char* opening;
    const char* holds;
    int alertsRaised;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class PhotoStorerTest : public ::testing::TestWithParam<Case> {
protected:
    QTemporaryDir temp;
    QString sessions() const { return temp.filePath("Sessions"); }
    QString kept() const { return temp.filePath("Kept"); }
    QString scratch() const { return temp.filePath("Scratch"); }
    BackgroundJobs files{1};
    CaptureTag tag = [] {
        CaptureTag t;
        t.session = QUuid::createUuid();
        t.code = "CUST-A";
        return t;
    }();

    /// A tagged download waiting in the scratch folder, as the camera leaves one.
    QString download()
    {
        QDir().mkpath(scratch());
        const auto jpeg = PlatformImage::jpegData(workflowtest::testPhoto(3), 0.9);
        const auto path = ScratchFolder::saveUnique(scratch(), "IMG_" + QUuid::createUuid().toString(QUuid::Id128),
            "jpg", *jpeg, CaptureSessionStore::waitingSidecar(tag.forNewShot(), std::nullopt));
        EXPECT_TRUE(path.has_value());
        return path.value_or(QString());
    }
};

TEST_P(PhotoStorerTest, WhatWaitsAndWhatTheAlertSaysAreOneState)
{
    const Case& c = GetParam();
    const auto filer = [this] {
        ScratchAccess access;
        access.folder = scratch();
        access.list = [](const QString& folder) { return ScratchFolder(folder).list(); };
        access.remove = &ScratchFolder::remove;
        access.tagOf = &ScratchFolder::tagOf;
        return LeftoverFiler(CaptureSessionStore(sessions(), "0123abcd"), access);
    };
    PhotoStorer storer({.store = CaptureSessionStore(sessions(), "0123abcd"),
        .files = &files,
        .keptFolder = kept(),
        .filer = filer,
        .decided = {},
        .retried = {},
        .period = 20ms});
    QSignalSpy raised(&storer, &PhotoStorer::notStored);
    QSignalSpy changed(&storer, &PhotoStorer::changed);
    int heard = 0;
    const auto store = [&](QImage image, PhotoStorer::IfNotStored ifNotStored) {
        PhotoStorer::Request request;
        request.image = std::move(image);
        request.tag = tag.forNewShot();
        request.ifNotStored = ifNotStored;
        const int before = heard;
        storer.store(std::move(request), PhotoStorer::Customer{"CUST-A", "acct", "loc", {}},
            [&](const std::optional<CapturedPhoto>&) { ++heard; });
        EXPECT_EQ(storer.queuedFor(tag.session), 1);
        ASSERT_TRUE(testsupport::waitUntil([&] { return heard > before; }, 10s));
        EXPECT_EQ(storer.queuedFor(tag.session), 0);
    };
    for (const Op op : c.steps) {
        switch (op) {
        case Op::block:
            QDir(sessions()).removeRecursively();
            ASSERT_TRUE(QFile(sessions()).open(QIODevice::WriteOnly));
            break;
        case Op::unblock:
            ASSERT_TRUE(QFile::remove(sessions()));
            ASSERT_TRUE(QDir().mkpath(sessions()));
            break;
        case Op::storeKept: store(workflowtest::testPhoto(7), PhotoStorer::IfNotStored::keptCopy); break;
        case Op::storeUnkeptable: store(QImage(), PhotoStorer::IfNotStored::keptCopy); break;
        case Op::storeReported: store(workflowtest::testPhoto(8), PhotoStorer::IfNotStored::reported); break;
        case Op::waitToo:
            storer.waitToo(
                {download()}, PhotoStorer::whyNotStored(sessions(), "the Sessions folder could not take it", 1));
            break;
        case Op::startFindsNone: storer.found({}, {}); break;
        case Op::tryEnds: {
            // A try under way began before this step: the one after it is waited for.
            if (storer.waiting().isRetrying()) {
                const qsizetype before = changed.count();
                ASSERT_TRUE(testsupport::waitUntil([&] { return changed.count() > before; }, 10s));
            }
            const qsizetype before = changed.count();
            ASSERT_TRUE(testsupport::waitUntil(
                [&] { return changed.count() > before && !storer.waiting().isRetrying(); }, 10s));
            break;
        }
        case Op::dismiss: storer.alertDismissed(); break;
        }
    }
    EXPECT_EQ(storer.waitingCount(), c.waiting);
    // A reason exactly while photos wait.
    EXPECT_EQ(storer.waiting().why().has_value(), c.waiting > 0);
    const QString text = storer.notStoredText();
    EXPECT_EQ(text.isEmpty(), *c.opening == '\0') << text.toStdString();
    if (*c.opening) {
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.opening))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.holds))) << text.toStdString();
    }
    EXPECT_EQ(raised.count(), c.alertsRaised);
}

std::vector<Case> cases()
{
    using enum Op;
    return {
        {"a photo the folder takes says nothing", {storeKept}, 0, "", "", 0},
        {"a photo the folder does not take is kept and waits", {block, storeKept}, 1,
            "1 photo could not be stored (the Sessions folder could not take it", "it waits in", 1},
        {"a drop the folder does not take is only the caller's", {block, storeReported}, 0, "", "", 0},
        {"the count is that of the photos waiting now", {block, storeKept, storeKept}, 2,
            "2 photos could not be stored", "they wait in", 2},
        {"a try under the same cause leaves them waiting", {block, storeKept, tryEnds}, 1,
            "1 photo could not be stored", "Check that", 1},
        {"a try with room stores them and nothing is left to say", {block, storeKept, unblock, tryEnds}, 0, "", "", 1},
        {"a photo stored nowhere is said", {block, storeUnkeptable}, 0, "A photo could not be stored in", "nor kept in",
            1},
        {"a photo stored nowhere stays said when the others are stored",
            {block, storeUnkeptable, storeKept, unblock, tryEnds}, 0, "A photo could not be stored in", "not encoded",
            2},
        {"both are said, the waiting ones as not lost", {block, storeUnkeptable, storeKept}, 1,
            "A photo could not be stored in", "Of these nothing is lost: it waits in", 2},
        {"closing the alert ends what it said of a photo stored nowhere", {block, storeUnkeptable, dismiss}, 0, "", "",
            1},
        {"closing the alert leaves the waiting photos said", {block, storeKept, dismiss}, 1,
            "1 photo could not be stored", "it waits in", 1},
        {"a photo of an ended session waits too", {block, storeKept, waitToo}, 2, "2 photos could not be stored",
            "Nothing is lost", 2},
        {"a start that finds none waiting leaves nothing to say", {block, storeKept, startFindsNone}, 0, "", "", 1},
    };
}

INSTANTIATE_TEST_SUITE_P(Sequences, PhotoStorerTest, ::testing::ValuesIn(cases()), testsupport::CaseNamer());

// Each cause has its own advice, and the photos are said where they wait.
TEST(PhotoStorerText, TheAdviceFollowsTheCause)
{
    const QStringList waiting{"/scratch/IMG_1.JPG", "/kept/photo-1.jpg"};
    const auto why = [](NotStoredCause cause, QString detail = {}) {
        return NotStoredReason{cause, std::move(detail), "/docs/Sessions"};
    };
    EXPECT_EQ(PhotoStorer::notStoredText({waiting.front()}, why(NotStoredCause::full), std::nullopt),
        "1 photo could not be stored (its disk is full). Nothing is lost: it waits in /scratch and is stored into "
        "its session as soon as there is room. Free some space on the disk of /docs/Sessions.");
    EXPECT_EQ(PhotoStorer::notStoredText(waiting, why(NotStoredCause::noPermission), std::nullopt),
        "2 photos could not be stored (the Sessions folder cannot be written). Nothing is lost: they wait in "
        "/scratch, /kept and are stored into their session as soon as the folder can be written. Make "
        "/docs/Sessions writable: its disk may be mounted read-only, or the folder may not be this user's to write.");
    EXPECT_EQ(
        PhotoStorer::notStoredText({waiting.back()}, why(NotStoredCause::other, "every name is taken"), std::nullopt),
        "1 photo could not be stored (every name is taken). Nothing is lost: it waits in /kept and is stored into "
        "its session as soon as the folder takes them. Check that /docs/Sessions is a folder this user can write "
        "to.");
    EXPECT_EQ(PhotoStorer::notStoredText(
                  {}, std::nullopt, PhotoStorer::Unkept{1, "/kept", "not encoded", why(NotStoredCause::full)}),
        "A photo could not be stored in /docs/Sessions nor kept in /kept: not encoded. Free some space on the disk "
        "of /docs/Sessions.");
    EXPECT_EQ(PhotoStorer::notStoredText({}, std::nullopt, std::nullopt), QString());
}

} // namespace
