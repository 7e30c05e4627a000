/*
 * Keeps the capture flow's step, the raised sheets and a pending wish to open the camera, and
 * words the alerts. The wish is tied to the template picker: openCameraAfterPicker() records it
 * only while that sheet is up, and setSheet() drops it once the sheet is down. The alert texts
 * depend only on the alert and the facts passed in, not on this state.
 */
#include "workflow/CaptureNavigation.h"

#include "platform/CameraPermission.h"
#include "workflow/CaptureTexts.h"

#include <utility>

QString toText(CaptureFlowState state)
{
    switch (state) {
    case CaptureFlowState::start: return QStringLiteral("start");
    case CaptureFlowState::login: return QStringLiteral("login");
    case CaptureFlowState::basecode: return QStringLiteral("basecode");
    case CaptureFlowState::legalAgreement: return QStringLiteral("legalAgreement");
    case CaptureFlowState::capturing: return QStringLiteral("capturing");
    case CaptureFlowState::handingOff: return QStringLiteral("handingOff");
    }
    // A value that no case names gives an empty text.
    return {};
}

CaptureNavigation::CaptureNavigation(HeldElsewhere heldElsewhere)
    : m_sheets(
        {CaptureSheet::sessionCleanup, CaptureSheet::templatePicker, CaptureSheet::inboxCleanup,
            CaptureSheet::loginScanner, CaptureSheet::basecodeScanner, CaptureSheet::camera, CaptureSheet::livePreview,
            CaptureSheet::burstPicker, CaptureSheet::compositing, CaptureSheet::inspector},
        CaptureSheet::none, std::move(heldElsewhere))
{
}

// `handingOff` is never stored as the step: asking for it leaves the previous step in place.
void CaptureNavigation::setStep(CaptureFlowState step)
{
    if (step != CaptureFlowState::handingOff)
        m_step = step;
}

// True only when `shown` differs from the state announced last, so a caller can signal each change
// once: after `login`, the calls `capturing`, `capturing`, `handingOff` give true, false, true.
bool CaptureNavigation::announce(CaptureFlowState shown)
{
    if (shown == m_announced)
        return false;
    m_announced = shown;
    return true;
}

bool CaptureNavigation::setSheet(CaptureSheet sheet, bool raised)
{
    // `m_sheets` is asked for the outcome afterwards instead of relying on `raised`. Whoever acts
    // on `m_pendingCameraOpen` must read it before the picker is lowered here, because lowering
    // clears it.
    const bool changed = m_sheets.set(sheet, raised);
    if (sheet == CaptureSheet::templatePicker && !m_sheets.isRaised(sheet))
        m_pendingCameraOpen = false;
    return changed;
}

// Without a raised picker the request is ignored; otherwise it could linger and open the camera
// after a later, unrelated picker.
void CaptureNavigation::openCameraAfterPicker()
{
    if (m_sheets.isRaised(CaptureSheet::templatePicker))
        m_pendingCameraOpen = true;
}

// Gives title, message and the label of the entry field, in that order. The label is empty for
// alerts that ask for no entry.
AlertTexts CaptureNavigation::textsOf(CaptureAlert alert, const AlertFacts& facts)
{
    // Worded once up front because several of the alerts below mention the session's photos.
    const QString photos = CaptureTexts::plural(facts.sessionPhotos, QStringLiteral("photo"));
    switch (alert) {
    case CaptureAlert::none: return {};
    case CaptureAlert::cameraAccess:
        return {QStringLiteral("Camera Access Needed"),
            QStringLiteral("This app needs camera access to take photos. ") + CameraPermission::deniedHelpText(), {}};
    case CaptureAlert::reassign:
        return {QStringLiteral("Reassign Selected Photos"),
            QStringLiteral("Current base code: ") + facts.basecode + QStringLiteral("\nEnter a new base code for the ")
                + CaptureTexts::plural(facts.selectedPhotos, QStringLiteral("selected photo")) + QLatin1Char('.'),
            QStringLiteral("New base code")};
    // `emailEntry` switches title, message and field label together, so the three must keep asking
    // for the same thing.
    case CaptureAlert::endSessionPrompt:
        return {facts.emailEntry ? QStringLiteral("Enter Email") : QStringLiteral("Enter Code"),
            photos + QStringLiteral(" ready. Enter ")
                + (facts.emailEntry ? QStringLiteral("an email") : QStringLiteral("a code"))
                + QStringLiteral(" to send to upload."),
            facts.emailEntry ? QStringLiteral("Email address") : QStringLiteral("Base code")};
    // The longer text needs both deferred entry and at least one photo.
    case CaptureAlert::signOutConfirmation:
        // The photos are not discarded: they stay in the session folder and come back at a session start.
        if (facts.deferredEntry && facts.sessionPhotos > 0) {
            return {QStringLiteral("Sign Out"),
                QStringLiteral("You have ") + photos
                    + QStringLiteral(" not yet sent to upload. Signing out leaves them in the Sessions folder; they "
                                     "are offered again when a session starts."),
                {}};
        }
        // With no photos, or without deferred entry, the plain question is enough.
        return {QStringLiteral("Sign Out"), QStringLiteral("Are you sure you want to sign out?"), {}};
    // An empty session gets its own wording, as there is nothing to save.
    case CaptureAlert::endSessionConfirmation:
        return {QStringLiteral("End this capture session?"),
            facts.sessionPhotos == 0
                ? QStringLiteral("No photos in this session \u2014 you can keep shooting or end now.")
                : photos + QStringLiteral(" will be saved and the session will close."),
            {}};
    // The message of this alert and the next two comes ready-made from the facts; only the titles
    // are fixed here.
    case CaptureAlert::sessionEndFailure:
        return {QStringLiteral("Photos Not Sent to Upload"), facts.sessionEndFailure, {}};
    case CaptureAlert::photosNotStored: return {QStringLiteral("Photos Not Stored"), facts.notStored, {}};
    case CaptureAlert::photosNotDownloaded: return {QStringLiteral("Photos Not Downloaded"), facts.notDownloaded, {}};
    case CaptureAlert::loginCodeRefused:
        return {QStringLiteral("Not a Customer's Code"),
            QStringLiteral("The code read is a login code of the photo service, not a customer's code. It was not "
                           "taken; scan or type the customer's code."),
            {}};
    // The braces give `message` a scope of its own: without them a jump to a later label would
    // cross its initialization, which C++ forbids.
    case CaptureAlert::linkLogin: {
        // Both names in full: the operator decides where the next customers' photos go.
        QString message
            = QStringLiteral("A login link asks to log in to %1 at %2. The station is logged in to %3 at %4.")
                  .arg(facts.linkAccount, facts.linkLocation, facts.signedInAccount, facts.signedInLocation);
        // Added only when there are photos, so an empty session does not mention any.
        if (facts.sessionPhotos > 0)
            message += QStringLiteral(" The session's ") + photos
                + QStringLiteral(" stay in the Sessions folder; they are offered again when a session starts.");
        // Both names go into one arg() call, which fills the places in a single pass: an account
        // name that itself contains "%2" stays as it is.
        return {QStringLiteral("Log in to %1 at %2?").arg(facts.linkAccount, facts.linkLocation), message, {}};
    }
    }
    // Reached only by a value without a case above; the caller gets empty texts, as for `none`.
    return {};
}
