#pragma once

#include "foundation/RaisedQueue.h"

#include <QString>

#include <functional>
#include <optional>

/// The step of the Home tab's capture view that is shown. `handingOff`: End
/// Session hands the photos to the upload destinations; the session waits in
/// it and moves on (or back to `capturing`, with what is left) when that is done.
enum class CaptureFlowState { start, login, basecode, legalAgreement, capturing, handingOff };
/// "start", "login", "basecode", "legalAgreement", "capturing", "handingOff".
QString toText(CaptureFlowState state);

/// The sheets of the capture view. At most one is on screen: `currentSheet()`.
enum class CaptureSheet {
    none,
    camera, ///< the built-in camera
    templatePicker,
    livePreview, ///< the Canon live view
    burstPicker,
    compositing,
    inspector,
    sessionCleanup, ///< photos of earlier sessions
    inboxCleanup, ///< camera downloads no session claimed
    basecodeScanner,
    loginScanner,
};

/// The alerts of the capture view; several flags may be up, `currentAlert()` is the one shown.
enum class CaptureAlert {
    none,
    cameraAccess, ///< "Camera Access Needed"
    reassign, ///< "Reassign Selected Photos"
    endSessionPrompt, ///< "Enter Email" / "Enter Code"
    signOutConfirmation, ///< "Sign Out"
    endSessionConfirmation, ///< "End this capture session?"
    sessionEndFailure, ///< photos that no upload destination took
    photosNotStored, ///< photos the session folder could not take, kept where they wait
    photosNotDownloaded, ///< shots the camera no longer held when it came back after a disconnection
    linkLogin, ///< "Log in to <account> at <location>?": a login link that came while logged in
    loginCodeRefused, ///< a login code scanned or typed where a customer's code goes
};

/// What an alert says: its title, its text and, for a prompt, the field's placeholder.
struct AlertTexts {
    QString title;
    QString message;
    QString placeholder;
};

/// What the alerts' texts are made of, as the session stands.
struct AlertFacts {
    QString basecode;
    qsizetype selectedPhotos = 0;
    qsizetype sessionPhotos = 0;
    bool emailEntry = false;
    bool deferredEntry = false;
    QString sessionEndFailure;
    QString notStored;
    QString notDownloaded;
    /// The account logged in now and the one a login link asks for ("linkLogin").
    QString signedInAccount;
    QString signedInLocation;
    QString linkAccount;
    QString linkLocation;
};

/// Where the capture view is: the step shown outside a hand-off, the sheets and
/// the alerts that are raised (each a `RaisedQueue`: the one shown is the first
/// raised in a fixed order), and whether the camera opens once the template
/// picker closes, which can hold only while the picker is up. The alerts' texts
/// are made here from `AlertFacts`. A plain value; the workflow signals its changes.
class CaptureNavigation {
public:
    /// Whether a sheet is up because of state held elsewhere (the compositing
    /// screen's controller, the inspected photo).
    using HeldElsewhere = RaisedQueue<CaptureSheet>::HeldElsewhere;
    explicit CaptureNavigation(HeldElsewhere heldElsewhere = {});

    /// The step outside a hand-off; never `handingOff`, which the session's state says.
    CaptureFlowState step() const { return m_step; }
    /// `handingOff` is not a step of its own here: setting it changes nothing.
    void setStep(CaptureFlowState step);
    /// Whether `shown` differs from the step announced last; it is the announced one from now on.
    bool announce(CaptureFlowState shown);

    bool isSheetRaised(CaptureSheet sheet) const { return m_sheets.isRaised(sheet); }
    /// The sheet to show now; the others wait.
    CaptureSheet currentSheet() const { return m_sheets.current(); }
    /// Whether it changed. The template picker going down takes the camera's opening with it.
    bool setSheet(CaptureSheet sheet, bool raised);

    bool isAlertRaised(CaptureAlert alert) const { return m_alerts.isRaised(alert); }
    CaptureAlert currentAlert() const { return m_alerts.current(); }
    /// Whether it changed.
    bool setAlert(CaptureAlert alert, bool raised) { return m_alerts.set(alert, raised); }

    /// The picker's "Continue": the camera opens once the picker has closed. Nothing when the picker is down.
    void openCameraAfterPicker();
    bool pendingCameraOpen() const { return m_pendingCameraOpen; }

    /// The title, text and placeholder of an alert, as the facts stand.
    static AlertTexts textsOf(CaptureAlert alert, const AlertFacts& facts);

private:
    CaptureFlowState m_step = CaptureFlowState::login;
    CaptureFlowState m_announced = CaptureFlowState::login;
    // One sheet at a time: what the operator asked for last stays up; clean-up first, then the
    // template picker, then the inbox offer, then the camera and what it produced. The
    // compositing screen and the inspector are up while their own state says so.
    RaisedQueue<CaptureSheet> m_sheets;
    // A failure first, then what waits for the operator's answer.
    RaisedQueue<CaptureAlert> m_alerts{
        {CaptureAlert::sessionEndFailure, CaptureAlert::photosNotStored, CaptureAlert::photosNotDownloaded,
            CaptureAlert::loginCodeRefused, CaptureAlert::cameraAccess, CaptureAlert::endSessionConfirmation,
            CaptureAlert::endSessionPrompt, CaptureAlert::reassign, CaptureAlert::signOutConfirmation,
            CaptureAlert::linkLogin},
        CaptureAlert::none};
    bool m_pendingCameraOpen = false;
};
