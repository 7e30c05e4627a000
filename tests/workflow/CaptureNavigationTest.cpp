// Where the capture view is, over a table of sequences: the step outside a
// hand-off, the sheet and the alert shown (the first raised in a fixed
// order), and whether the camera opens once the template picker closes,
// which holds only while the picker is up.
#include "workflow/CaptureNavigation.h"

#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

/// The sheets held up elsewhere in a sequence (the compositing screen's controller).
struct World {
    CaptureNavigation navigation;
    // Read by the function given to the navigation, and set by composite.
    bool compositingHeld = false;
    /// What `announce` answered, in order.
    std::vector<bool> announced;
};

using Step = std::function<void(World&)>;

// The builders return a closure that holds its argument by value, so a row can be built long
// before the World it runs on exists.
Step raise(CaptureSheet sheet)
{
    return [sheet](World& w) { w.navigation.setSheet(sheet, true); };
}
Step lower(CaptureSheet sheet)
{
    return [sheet](World& w) { w.navigation.setSheet(sheet, false); };
}
// An overload by enum type: raise(camera) moves a sheet, raise(A::reassign) would move an alert.
Step raise(CaptureAlert alert)
{
    return [alert](World& w) { w.navigation.setAlert(alert, true); };
}
Step lower(CaptureAlert alert)
{
    return [alert](World& w) { w.navigation.setAlert(alert, false); };
}
Step step(CaptureFlowState state)
{
    return [state](World& w) { w.navigation.setStep(state); };
}
Step announce(CaptureFlowState shown)
{
    // Keeps the answer rather than checking it here, so that a row can state the whole series of
    // answers at once.
    return [shown](World& w) { w.announced.push_back(w.navigation.announce(shown)); };
}
// Already has the signature of a Step, so rows name it without parentheses, unlike the builders
// above. The same goes for composite.
void continuePicker(World& w)
{
    w.navigation.openCameraAfterPicker();
}
void composite(World& w)
{
    // Changes the World alone and tells the navigation nothing, so the sheet can show up only if
    // the navigation asks its function again.
    w.compositingHeld = true;
}

// The defaults are what an untouched navigation answers, so a row may stop after its steps. The
// fields are filled by position: a row that gives announced must spell out all those before it.
struct Case {
    const char* name;
    std::vector<Step> steps;
    CaptureFlowState step = CaptureFlowState::login;
    CaptureSheet sheet = CaptureSheet::none;
    CaptureAlert alert = CaptureAlert::none;
    bool cameraAfterPicker = false;
    std::vector<bool> announced = {};
};

class Sequences : public ::testing::TestWithParam<Case> { };

TEST_P(Sequences, CaptureNavigation)
{
    const Case& c = GetParam();
    World w;
    // Built after w, because the function keeps a reference to it; w must stay where it is for the
    // rest of the test. The function answers for the compositing sheet alone and says no to the
    // others.
    w.navigation = CaptureNavigation(
        [&w](CaptureSheet sheet) { return sheet == CaptureSheet::compositing && w.compositingHeld; });
    for (const Step& s : c.steps)
        s(w);
    // All five results are compared in each row, so a step that disturbs something the row does
    // not mention fails as well.
    EXPECT_EQ(w.navigation.step(), c.step);
    EXPECT_EQ(w.navigation.currentSheet(), c.sheet);
    EXPECT_EQ(w.navigation.currentAlert(), c.alert);
    EXPECT_EQ(w.navigation.pendingCameraOpen(), c.cameraAfterPicker);
    EXPECT_EQ(w.announced, c.announced);
}

using enum CaptureSheet;
using F = CaptureFlowState;
using A = CaptureAlert;

// Three kinds of row need care. For the camera's opening, continue counts if the picker is up at
// that moment, and lowering the picker clears it; raising the picker again does not bring it back.
// For steps, setting handingOff leaves the step at capturing. For announcements, the last shown
// step is compared: from login, capturing gives true, capturing again false, handingOff true, and
// capturing once more true, while the step itself stays at login.
INSTANTIATE_TEST_SUITE_P(CaptureNavigation, Sequences,
    ::testing::Values(Case{"nothing up at first", {}},
        Case{"the clean-up goes before the picker raised after it", {raise(templatePicker), raise(sessionCleanup)},
            F::login, sessionCleanup},
        Case{"the picker shows once the clean-up is down",
            {raise(templatePicker), raise(sessionCleanup), lower(sessionCleanup)}, F::login, templatePicker},
        Case{"the camera waits for the picker", {raise(camera), raise(templatePicker)}, F::login, templatePicker},
        Case{"a sheet held elsewhere shows in its place", {raise(inspector), composite}, F::login, compositing},
        Case{"a sheet held elsewhere is not lowered here", {composite, lower(compositing)}, F::login, compositing},
        Case{"a failure goes before a question", {raise(A::signOutConfirmation), raise(A::sessionEndFailure)}, F::login,
            none, A::sessionEndFailure},
        Case{"the question shows once the failure is down",
            {raise(A::signOutConfirmation), raise(A::sessionEndFailure), lower(A::sessionEndFailure)}, F::login, none,
            A::signOutConfirmation},
        Case{"continue with the picker up opens the camera after it", {raise(templatePicker), continuePicker}, F::login,
            templatePicker, A::none, true},
        Case{"the picker going down takes the camera's opening with it",
            {raise(templatePicker), continuePicker, lower(templatePicker)}},
        Case{"a continue while the picker is down opens nothing later", {continuePicker, raise(templatePicker)},
            F::login, templatePicker},
        Case{"a second continue after the picker closed opens nothing later",
            {raise(templatePicker), continuePicker, lower(templatePicker), continuePicker, raise(templatePicker)},
            F::login, templatePicker},
        Case{"another sheet going down keeps the camera's opening",
            {raise(templatePicker), raise(camera), continuePicker, lower(camera)}, F::login, templatePicker, A::none,
            true},
        Case{"a step is set", {step(F::basecode), step(F::capturing)}, F::capturing},
        Case{"handing off is not a step of its own", {step(F::capturing), step(F::handingOff)}, F::capturing},
        Case{"a step shown once is announced once",
            {announce(F::capturing), announce(F::capturing), announce(F::handingOff), announce(F::capturing)}, F::login,
            none, A::none, false, {true, false, true, true}},
        Case{"the first step is announced already", {announce(F::login)}, F::login, none, A::none, false, {false}}),
    testsupport::CaseNamer());

TEST(CaptureNavigation, AlertTextsFollowTheFacts)
{
    // One alert with its facts and the three texts expected for them.
    struct TextCase {
        const char* name;
        CaptureAlert alert;
        AlertFacts facts;
        AlertTexts texts;
    };
    // The common facts: one photo selected and two in the session, which covers both the singular
    // "1 selected photo" and the plural "2 photos". The two copies below each switch on one flag,
    // so a difference in the text comes from that flag.
    AlertFacts code;
    code.basecode = QStringLiteral("P1");
    code.selectedPhotos = 1;
    code.sessionPhotos = 2;
    AlertFacts email = code;
    email.emailEntry = true;
    AlertFacts deferred = code;
    deferred.deferredEntry = true;
    // Sets the flag and leaves the counts at their defaults, for the texts of a session without
    // photos.
    AlertFacts empty;
    empty.deferredEntry = true;
    // Alerts that ask for no input expect an empty placeholder. The last three rows show that the
    // sentence about the Sessions folder needs both the deferred flag and photos: either one alone
    // gives the plain question.
    const TextCase cases[] = {
        {"reassign names the code and the selection", A::reassign, code,
            {"Reassign Selected Photos", "Current base code: P1\nEnter a new base code for the 1 selected photo.",
                "New base code"}},
        {"the end prompt asks for a code", A::endSessionPrompt, code,
            {"Enter Code", "2 photos ready. Enter a code to send to upload.", "Base code"}},
        {"the end prompt asks for an email", A::endSessionPrompt, email,
            {"Enter Email", "2 photos ready. Enter an email to send to upload.", "Email address"}},
        {"the end confirmation counts the photos", A::endSessionConfirmation, code,
            {"End this capture session?", "2 photos will be saved and the session will close.", ""}},
        {"the end confirmation of an empty session", A::endSessionConfirmation, empty,
            {"End this capture session?", "No photos in this session \u2014 you can keep shooting or end now.", ""}},
        {"a sign-out with deferred photos says where they stay", A::signOutConfirmation, deferred,
            {"Sign Out",
                "You have 2 photos not yet sent to upload. Signing out leaves them in the Sessions folder; they are "
                "offered again when a session starts.",
                ""}},
        {"a sign-out without deferred photos", A::signOutConfirmation, code,
            {"Sign Out", "Are you sure you want to sign out?", ""}},
        {"a deferred session without photos signs out plainly", A::signOutConfirmation, empty,
            {"Sign Out", "Are you sure you want to sign out?", ""}},
    };
    for (const TextCase& c : cases) {
        // Puts the row's name into a failure message, as all rows run inside one test and go on
        // after a failure.
        SCOPED_TRACE(c.name);
        const AlertTexts texts = CaptureNavigation::textsOf(c.alert, c.facts);
        EXPECT_EQ(texts.title, c.texts.title);
        EXPECT_EQ(texts.message, c.texts.message);
        EXPECT_EQ(texts.placeholder, c.texts.placeholder);
    }
}

} // namespace
