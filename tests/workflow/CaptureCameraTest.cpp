// How a shot begins, over a table: the account, its sets and the one chosen,
// the camera source and the step; "Take Photo", the camera's opening, a set
// chosen and the picker's "Continue"; what is raised, asked and shown, in order.
#include "workflow/CaptureCamera.h"

#include "foundation/DefaultsStore.h"
#include "support/CaseName.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The one call a row makes on the CaptureCamera, after its source is set.
enum class Press { takePhoto, openCamera, chooseFirst, continuePicker };

// Rows fill this by position, so a new field in the middle shifts the values of the whole table.
struct Case {
    const char* name;
    CameraSource source;
    bool composites;
    // How many sets the account has, with priorities 1, 2 and so on.
    int sets;
    // Needs sets to be at least 1, as the test takes the front of the list.
    bool chosen; ///< the first set is chosen already
    bool handingOff;
    bool granted; ///< the platform allows the built-in camera
    Press press;
    // The full record of callbacks and signals in order; an empty list means that nothing at all
    // may happen.
    QStringList heard;
};

TemplateSet setNumber(int priority)
{
    TemplateSet set;
    // A new random id each time, so two sets made with the same priority are still different sets.
    set.id = QUuid::createUuid();
    set.priority = priority;
    return set;
}

std::vector<Case> cases()
{
    using enum CameraSource;
    // This set and the test's own set 1 have different ids, so the rows hold only while
    // subfolder() gives the same text for equal priorities, whatever the id.
    const QString first = setNumber(1).subfolder();
    return {
        {"while handing off Take Photo does nothing", builtin, true, 2, false, true, true, Press::takePhoto, {}},
        {"a compositing account with sets picks one first, the last choice cleared", builtin, true, 2, true, false,
            true, Press::takePhoto, {"choose none", "set changed", "overlays none", "raise templatePicker"}},
        {"the same with the Canon camera", ptpCamera, true, 1, false, false, true, Press::takePhoto,
            {"choose none", "set changed", "overlays none", "raise templatePicker"}},
        {"a compositing account without sets opens the camera", builtin, true, 0, false, false, true, Press::takePhoto,
            {"overlays none", "ask", "raise camera"}},
        {"a plain account opens the built-in camera once allowed", builtin, false, 2, false, false, true,
            Press::takePhoto, {"overlays none", "ask", "raise camera"}},
        {"the built-in camera refused raises nothing", builtin, false, 0, false, false, false, Press::takePhoto,
            {"overlays none", "ask"}},
        {"the Canon camera of a compositing account opens its live view over the set", ptpCamera, true, 2, true, false,
            true, Press::openCamera, {"overlays " + first, "raise livePreview"}},
        {"a set chosen on a plain account draws the frame alone", builtin, false, 2, true, false, true,
            Press::openCamera, {"overlays none", "ask", "raise camera"}},
        {"a set chosen: the login keeps it and its overlays are shown", builtin, true, 2, false, false, true,
            Press::chooseFirst, {"choose " + first, "set changed", "overlays " + first}},
        {"a set chosen on a plain account shows the frame alone", ptpCamera, false, 2, false, false, true,
            Press::chooseFirst, {"choose " + first, "set changed", "overlays none"}},
        {"Continue asks for the camera before the picker closes", builtin, true, 2, true, false, true,
            Press::continuePicker, {"open after picker", "dismiss templatePicker"}},
    };
}

QString sheetName(CaptureSheet sheet)
{
    switch (sheet) {
    case CaptureSheet::templatePicker: return QStringLiteral("templatePicker");
    case CaptureSheet::camera: return QStringLiteral("camera");
    case CaptureSheet::livePreview: return QStringLiteral("livePreview");
    // No row expects "other", so raising any further sheet fails the comparison.
    default: return QStringLiteral("other");
    }
}

class CaptureCameraTest : public ::testing::TestWithParam<Case> { };

TEST_P(CaptureCameraTest, AShotBeginsAsTheAccountAndSourceSay)
{
    const Case& c = GetParam();
    QTemporaryDir temp;
    // A store of its own for each row, so that no row sees the source another one saved. The
    // folder is declared first and so outlives the store.
    DefaultsStore defaults(temp.filePath(QStringLiteral("defaults.json")));
    QStringList heard;
    CaptureCamera::Account account;
    account.composites = c.composites;
    for (int i = 0; i < c.sets; ++i)
        account.sets.append(setNumber(i + 1));
    if (c.chosen)
        account.chosen = account.sets.front();
    // The callbacks hold references to the locals above, which are declared before the camera and
    // therefore outlive it. The account is handed out anew at each call, so a change made during
    // the test is seen by the next call.
    CaptureCamera camera({.defaults = &defaults,
        .account = [&] { return account; },
        .choose =
            [&](const std::optional<TemplateSet>& set) {
                heard << QStringLiteral("choose ") + (set ? set->subfolder() : QStringLiteral("none"));
                // Writing the choice back closes the loop: after "choose none" the account has no
                // set, and the overlays asked for next are "none". With the first set chosen on a
                // compositing account they are that set's.
                account.chosen = set;
            },
        .handingOff = [&] { return c.handingOff; },
        .capturing = [] { return true; },
        .raise = [&](CaptureSheet sheet) { heard << QStringLiteral("raise ") + sheetName(sheet); },
        .dismiss = [&](CaptureSheet sheet) { heard << QStringLiteral("dismiss ") + sheetName(sheet); },
        .openAfterPicker = [&] { heard << QStringLiteral("open after picker"); },
        .askPermission =
            [&](std::function<void()> granted) {
                // Noted before the answer, so a refusal leaves "ask" as the last entry. A refusal
                // is simply that granted is never called.
                heard << QStringLiteral("ask");
                if (c.granted)
                    granted();
            },
        .showOverlays =
            [&](const QString& subfolder) {
                // An empty subfolder stands for the frame without a set's overlays and is noted as
                // "none".
                heard << QStringLiteral("overlays ") + (subfolder.isEmpty() ? QStringLiteral("none") : subfolder);
            }});
    // Connected before the press, so that the signal's place among the callbacks is recorded too.
    QObject::connect(&camera, &CaptureCamera::templateSetChanged, [&] { heard << QStringLiteral("set changed"); });
    camera.setCameraSource(c.source);
    ASSERT_EQ(camera.cameraSource(), c.source) << "the source is the stored setting";
    switch (c.press) {
    case Press::takePhoto: camera.takePhoto(); break;
    case Press::openCamera: camera.openCamera(); break;
    // Takes the front of the list, so a row with this press needs at least one set.
    case Press::chooseFirst: camera.selectTemplateSet(camera.templateSets().front()); break;
    case Press::continuePicker: camera.continueTemplatePicker(); break;
    }
    // Compares the whole list, so a missing, extra or misplaced call fails the row.
    EXPECT_EQ(heard, c.heard);
}

INSTANTIATE_TEST_SUITE_P(Sequences, CaptureCameraTest, ::testing::ValuesIn(cases()), testsupport::CaseNamer());

// A Canon photo goes straight to the session folder exactly while capturing with
// the Canon source and no set composites it: only then is it decoded on arrival.
TEST(CaptureCameraArrivals, StoredAtOnceOnlyWhenNothingComposites)
{
    struct Row {
        CameraSource source;
        bool capturing;
        bool composites;
        bool chosen;
        bool stored;
    };
    // The fourth row differs from the first three only in having both compositing and a chosen
    // set, and it alone of the four is not stored at once. The last two take the first row and
    // change one thing, the capturing or the source, and both give false.
    const std::vector<Row> rows{
        {CameraSource::ptpCamera, true, false, false, true},
        {CameraSource::ptpCamera, true, true, false, true},
        {CameraSource::ptpCamera, true, false, true, true},
        {CameraSource::ptpCamera, true, true, true, false},
        {CameraSource::ptpCamera, false, false, false, false},
        {CameraSource::builtin, true, false, false, false},
    };
    QTemporaryDir temp;
    DefaultsStore defaults(temp.filePath(QStringLiteral("defaults.json")));
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << toRaw(row.source).toStdString() << " capturing " << row.capturing
                                        << " composites " << row.composites << " chosen " << row.chosen);
        // Just the callbacks this question needs are set; the rest stay empty, so neither call
        // below may depend on them.
        CaptureCamera camera({.defaults = &defaults,
            .account =
                [&] {
                    CaptureCamera::Account account;
                    account.composites = row.composites;
                    // The account has a set in every row, also where none is chosen: it is the
                    // choice that decides, not that sets exist.
                    account.sets = {setNumber(1)};
                    if (row.chosen)
                        account.chosen = account.sets.front();
                    return account;
                },
            .capturing = [&] { return row.capturing; }});
        // All rows share one store, so each must set its source again; otherwise it would read the
        // one saved by the row before.
        camera.setCameraSource(row.source);
        EXPECT_EQ(camera.storesArrivals(), row.stored);
    }
}

} // namespace
