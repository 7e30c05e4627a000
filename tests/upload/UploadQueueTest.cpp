/*
 * Checks UploadQueue's rows against a real folder on disk, one operation at a time. Each case
 * builds a folder with two photos, scans it, brings a.jpg into a starting state, changes the disk
 * behind the queue's back and then runs a single operation. The answer, the rows, the files left
 * and the code in the sidecar are compared together, so a row that disagrees with the disk shows
 * up. The queue learns which photo is on its way through a callback that reads the fixture's
 * `inFlight`, which the test sets directly.
 */
#include "upload/UploadQueue.h"

#include "foundation/PropertyList.h"
#include "upload/QueueFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

// What a.jpg is before the operation.
enum class Before {
    pending,
    posting, // on its way, its post running
    tidying, // on its way, sent and being moved or deleted
    failed, // another try may mend it
    held, // fails again until the operator acts
    sentNotTidied, // sent, its move or deletion failed
    sidecarUnreadable,
};
// What changes on disk before the operation.
enum class Disk { asIs, aGone, bGone, newPhotos, aSidecarAFolder };
// The two retries make the same call with a different `Retry` value: `retry` passes mayMend,
// `operatorRetry` passes needsTheOperator.
enum class Op { scan, remove, reassign, retry, operatorRetry };

// One line of the table: the starting point, the change on disk, the operation, and then
// everything expected afterwards. `said` is empty for the retries, whose outcome is read from the
// rows and files.
struct Case {
    const char* name;
    Before before;
    Disk disk;
    Op op;
    const char* said; // what the operation answered
    QStringList rows; // name and state, in order
    QStringList files; // in the queue folder
    const char* codeOfA; // a.jpg's sidecar on disk; "" when none can be read
};

const char* said(UploadQueue::Removed removed)
{
    switch (removed) {
    case UploadQueue::Removed::removed: return "removed";
    case UploadQueue::Removed::refused: return "refused";
    case UploadQueue::Removed::leftOnDisk: return "left on disk";
    }
    // Reached by a value outside the cases above; "?" matches no expected answer, so the
    // comparison fails.
    return "?";
}

const char* said(UploadQueue::Coded coded)
{
    switch (coded) {
    case UploadQueue::Coded::refused: return "refused";
    case UploadQueue::Coded::notWritten: return "not written";
    case UploadQueue::Coded::written: return "written";
    case UploadQueue::Coded::queued: return "queued";
    }
    return "?";
}

const char* said(UploadQueue::Merged merged)
{
    // Added takes precedence: a merge that reports both reads "added".
    return merged.added ? "added" : merged.changed ? "changed" : "nothing";
}

const char* nameOf(UploadItemState state)
{
    switch (state) {
    case UploadItemState::pending: return "pending";
    case UploadItemState::uploading: return "uploading";
    case UploadItemState::completed: return "completed";
    case UploadItemState::failed: return "failed";
    }
    return "?";
}

/// A queue folder on disk and its rows; the photo on its way is the test's to say.
struct Queue : ::testing::Test {
    // Declared first because `folder` is built from it, and members are initialised in order of
    // declaration.
    QTemporaryDir dir;
    QString folder = dir.filePath("queue");
    std::optional<UploadQueue::InFlight> inFlight;
    // The callback reads `inFlight` at the time of the call, so a test can put a photo on its way
    // after the rows exist without telling the queue.
    UploadQueue queue{[this] { return inFlight; }};

    QString addPhoto(const QString& name)
    {
        QDir().mkpath(folder);
        const QString path = folder + "/" + name;
        QFile photo(path);
        // EXPECT rather than ASSERT, here and below, because a fatal assertion can't be used in a
        // function that returns a value.
        EXPECT_TRUE(photo.open(QIODevice::WriteOnly));
        // The name between the JPEG start and end markers gives each photo its own bytes.
        photo.write("\xFF\xD8" + name.toUtf8() + "\xFF\xD9");
        photo.close();
        EXPECT_TRUE(
            PropertyList::writeFile(path + ".plist", QVariantMap{{"code", "OLD"}, {"n", 3}}, PropertyList::Format::xml)
                .has_value());
        return path;
    }

    // Two steps: the static `scan` reads the folder, given the paths already listed, and `take`
    // merges what it found into the rows. Rows don't change until the second.
    UploadQueue::Merged scan()
    {
        UploadQueue::Scanned result = UploadQueue::scan(folder, queue.paths(), std::nullopt, {});
        return queue.take(result);
    }

    // Looks the row up by name, then goes through `find` to get one that can be changed. A missing
    // name fails the test but still returns a reference, to a shared empty item, so the remaining
    // checks can run.
    UploadItem& row(const QString& name)
    {
        for (const UploadItem& item : queue.items()) {
            if (item.filename == name)
                return *queue.find(item.id);
        }
        ADD_FAILURE() << "no row " << name.toStdString();
        static UploadItem none;
        return none;
    }

    QStringList rows() const
    {
        QStringList out;
        // The state is asked of the queue, not read from the item: the posting case sets nothing
        // but `inFlight`, and its row must still read "uploading".
        for (const UploadItem& item : queue.items())
            out << item.filename + " " + nameOf(queue.stateOf(item));
        return out;
    }

    // Folders are listed too, so a sidecar path that became a folder shows up as a.jpg.plist.
    QStringList files() const { return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot); }

    // A missing sidecar, an unreadable one and one without a code all give an empty string.
    QString codeOf(const QString& name) const
    {
        const auto stored = PropertyList::readFile(folder + "/" + name + ".plist");
        return stored ? stored->toMap().value("code").toString() : QString();
    }
};

} // namespace

// The rows against the folder and the operator: a scan merges around the
// photo on its way, a sent photo being tidied is neither removed nor
// recoded, a new code is on disk before the row takes it, and another try
// queues only what it may mend.
TEST_F(Queue, TheRowsFollowTheFolderAndTheOperatorAroundThePhotoOnItsWay)
{
    const QStringList both{"a.jpg", "a.jpg.plist", "b.jpg", "b.jpg.plist"};
    const QStringList onlyB{"b.jpg", "b.jpg.plist"};
    const Case cases[] = {
        {"a scan drops a pending photo that left", Before::pending, Disk::bGone, Op::scan, "changed", {"a.jpg pending"},
            {"a.jpg", "a.jpg.plist"}, "OLD"},
        {"a scan keeps the photo on its way that left", Before::posting, Disk::aGone, Op::scan, "nothing",
            {"a.jpg uploading", "b.jpg pending"}, onlyB, ""},
        {"a scan keeps a failed photo that left", Before::failed, Disk::aGone, Op::scan, "nothing",
            {"a.jpg failed", "b.jpg pending"}, onlyB, ""},
        {"new photos join in name order around the photo on its way", Before::posting, Disk::newPhotos, Op::scan,
            "added", {"0.jpg pending", "a.jpg uploading", "b.jpg pending", "c.jpg pending"},
            {"0.jpg", "0.jpg.plist", "a.jpg", "a.jpg.plist", "b.jpg", "b.jpg.plist", "c.jpg", "c.jpg.plist"}, "OLD"},
        {"the photo posted can be removed", Before::posting, Disk::asIs, Op::remove, "removed", {"b.jpg pending"},
            onlyB, ""},
        {"the photo being tidied is not removed", Before::tidying, Disk::asIs, Op::remove, "refused",
            {"a.jpg uploading", "b.jpg pending"}, both, "OLD"},
        {"a photo left on disk stays listed, failed", Before::pending, Disk::aSidecarAFolder, Op::remove,
            "left on disk", {"a.jpg failed", "b.jpg pending"}, {"a.jpg.plist", "b.jpg", "b.jpg.plist"}, ""},
        {"the photo posted takes a new code", Before::posting, Disk::asIs, Op::reassign, "written",
            {"a.jpg uploading", "b.jpg pending"}, both, "NEW"},
        {"the photo being tidied takes no new code", Before::tidying, Disk::asIs, Op::reassign, "refused",
            {"a.jpg uploading", "b.jpg pending"}, both, "OLD"},
        {"a photo whose sidecar cannot be read is queued with its new code", Before::sidecarUnreadable, Disk::asIs,
            Op::reassign, "queued", {"a.jpg pending", "b.jpg pending"}, both, "NEW"},
        {"a code that cannot be written is not taken", Before::pending, Disk::aSidecarAFolder, Op::reassign,
            "not written", {"a.jpg pending", "b.jpg pending"}, {"a.jpg", "a.jpg.plist", "b.jpg", "b.jpg.plist"}, ""},
        {"another try queues a failure it may mend", Before::failed, Disk::asIs, Op::retry, "",
            {"a.jpg pending", "b.jpg pending"}, both, "OLD"},
        {"another try leaves what waits for the operator", Before::held, Disk::asIs, Op::retry, "",
            {"a.jpg failed", "b.jpg pending"}, both, "OLD"},
        {"the operator's retry queues it", Before::held, Disk::asIs, Op::operatorRetry, "",
            {"a.jpg pending", "b.jpg pending"}, both, "OLD"},
        {"another try of a sent photo only tidies it", Before::sentNotTidied, Disk::asIs, Op::retry, "",
            {"b.jpg pending"}, onlyB, ""},
        {"a sidecar still unreadable stays failed", Before::sidecarUnreadable, Disk::asIs, Op::operatorRetry, "",
            {"a.jpg failed", "b.jpg pending"}, both, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Succeeds on the first pass too, when the folder doesn't exist yet.
        ASSERT_TRUE(QDir(folder).removeRecursively());
        inFlight.reset();
        // A new queue drops the rows of the case before; the temporary directory is shared by all
        // cases.
        queue = UploadQueue([this] { return inFlight; });
        const QString a = addPhoto("a.jpg");
        addPhoto("b.jpg");
        // Has to come before the scan, which is what reads the sidecar. The switch on `c.before`
        // further down does nothing for this case.
        if (c.before == Before::sidecarUnreadable) {
            QFile sidecar(a + ".plist");
            ASSERT_TRUE(sidecar.open(QIODevice::WriteOnly | QIODevice::Truncate));
            sidecar.write("\x00\x01 not a property list");
        }
        scan();
        ASSERT_EQ(queue.size(), 2);
        // Copied, since the removal below needs the id after the disk has changed. `rowA` is used
        // just for setting up the starting state; later code looks the row up again.
        const QUuid idA = row("a.jpg").id;
        UploadItem& rowA = row("a.jpg");
        switch (c.before) {
        case Before::pending:
        case Before::sidecarUnreadable: break;
        // The flag tells the two apart: false while the post runs, true once the photo is being
        // tidied. Removal and a new code are accepted in the first state and refused in the
        // second.
        case Before::posting: inFlight = UploadQueue::InFlight{rowA.id, false}; break;
        case Before::tidying: inFlight = UploadQueue::InFlight{rowA.id, true}; break;
        case Before::failed: queue.fail(rowA, "refused"); break;
        case Before::held: queue.fail(rowA, "no whole JPEG", UploadQueue::Retry::needsTheOperator); break;
        case Before::sentNotTidied:
            queue.fail(rowA, "Uploaded, but could not delete");
            // This mark sets the case apart from an ordinary failure: another try then deletes the
            // pair and drops the row instead of queueing the photo again.
            rowA.uploaded = true;
            break;
        }
        switch (c.disk) {
        case Disk::asIs: break;
        case Disk::aGone:
            ASSERT_TRUE(QFile::remove(a));
            ASSERT_TRUE(QFile::remove(a + ".plist"));
            break;
        case Disk::bGone:
            ASSERT_TRUE(QFile::remove(folder + "/b.jpg"));
            ASSERT_TRUE(QFile::remove(folder + "/b.jpg.plist"));
            break;
        case Disk::newPhotos:
            // Added out of name order, and on both sides of a.jpg, so the expected order 0, a, b,
            // c can't come from the order of creation.
            addPhoto("c.jpg");
            addPhoto("0.jpg");
            break;
        case Disk::aSidecarAFolder:
            // A path that became a folder can be neither removed as a file nor written, whoever runs the test.
            ASSERT_TRUE(QFile::remove(a + ".plist"));
            ASSERT_TRUE(QDir().mkpath(a + ".plist/inside"));
            break;
        }
        QString answer;
        switch (c.op) {
        case Op::scan: answer = said(scan()); break;
        case Op::remove: answer = said(queue.deletePhoto(idA)); break;
        case Op::reassign: answer = said(queue.writeCode(row("a.jpg"), "NEW")); break;
        case Op::retry:
        case Op::operatorRetry:
            // The function passed in is how a photo already sent gets tidied, here by deleting it
            // with its sidecar. For a failed photo not yet sent, the files must stay.
            queue.requeueFailed(c.op == Op::retry ? UploadQueue::Retry::mayMend : UploadQueue::Retry::needsTheOperator,
                [](const QString& photoPath) { return QueueFolder::deletePair(photoPath); });
            break;
        }
        // For the retries `answer` is still a null string, which QString compares equal to an
        // empty one.
        EXPECT_EQ(answer, QString::fromLatin1(c.said));
        EXPECT_EQ(rows(), c.rows);
        EXPECT_EQ(files(), c.files);
        EXPECT_EQ(codeOf("a.jpg"), QString::fromLatin1(c.codeOfA));
        // The row takes a new code only once it is on disk.
        if (c.op == Op::reassign) {
            // With the sidecar path a folder, no code can be read and the row must still hold
            // "OLD". Otherwise row and disk must agree: "NEW" after a write, "OLD" after a
            // refusal.
            EXPECT_EQ(row("a.jpg").metadata.value("code"), codeOf("a.jpg").isEmpty() ? "OLD" : codeOf("a.jpg"));
        }
        // The counts must match the listed states: with the new photos joined, one row is
        // uploading and three are pending.
        EXPECT_EQ(queue.count(UploadItemState::uploading), c.rows.filter(" uploading").size());
        EXPECT_EQ(queue.count(UploadItemState::pending), c.rows.filter(" pending").size());
    }
}
