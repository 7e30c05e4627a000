/*
 * Applies the operator's edits to `m_entries` and emits `entriesChanged` afterwards, so a listener
 * reads values already in place. Codes pass a login-code check before they are added or submitted,
 * and a submission that comes back as `start` calls `m_needs.start` only after the signal. The
 * end-of-session field has its own path, where `endSessionEntry` decides both whether a submission
 * is allowed and what it yields.
 */
#include "workflow/EntriesController.h"

#include "foundation/Blanks.h"
#include "foundation/Email.h"
#include "service/LoginQRParser.h"

// `m_entries` takes the settings from `m_needs`, because the parameter has been moved from by
// then. This relies on `m_needs` being declared before `m_entries`.
EntriesController::EntriesController(Needs needs, QObject* parent)
    : QObject(parent)
    , m_needs(std::move(needs))
    , m_entries(m_needs.settings)
{
}

void EntriesController::changed()
{
    emit entriesChanged();
}

void EntriesController::settingsChanged()
{
    changed();
}

bool EntriesController::multipleEntries() const
{
    return m_needs.settings().multipleEntries;
}

void EntriesController::setBasecode(const QString& text)
{
    // Setting the same text again emits nothing, which ends the round when a field writes back the
    // text it was just given.
    if (m_entries.basecode == text)
        return;
    m_entries.basecode = text;
    changed();
}

void EntriesController::setBasecodeFieldFocused(bool focused)
{
    m_entries.basecodeFieldFocused = focused;
    changed();
}

bool EntriesController::refuseLoginCode()
{
    if (!LoginQRParser::isLoginCode(m_entries.basecode))
        return false;
    // The field is emptied and announced before the callback runs, so whoever reports the refusal
    // no longer finds the login code in the entries.
    m_entries.basecode.clear();
    changed();
    if (m_needs.loginCodeRefused)
        m_needs.loginCodeRefused();
    return true;
}

void EntriesController::addToEntryList()
{
    if (refuseLoginCode())
        return;
    m_entries.addToEntryList();
    changed();
}

void EntriesController::submitBasecode()
{
    if (refuseLoginCode())
        return;
    const auto submission = m_entries.submitBasecode(m_needs.termsLoading());
    changed();
    if (submission == CustomerEntries::Submission::start)
        m_needs.start();
}

// Tests the raw text and also the code extracted after cleaning, so a login code carried inside a
// URL is caught too. A refused scan emits no `entriesChanged`, since no entry was touched.
void EntriesController::scannedCode(const QString& text)
{
    // Before anything of it reaches the field: the login scanner's codes are not the customers'.
    if (LoginQRParser::isLoginCode(text)
        || LoginQRParser::isLoginCode(extractingCodeFromURL(cleanedScannedText(text)))) {
        if (m_needs.loginCodeRefused)
            m_needs.loginCodeRefused();
        return;
    }
    const auto submission = m_entries.scanned(text, m_needs.termsLoading());
    changed();
    if (submission == CustomerEntries::Submission::start)
        m_needs.start();
}

void EntriesController::requestEntryRemoval(const QString& entry)
{
    m_entries.entryToDelete = entry;
    changed();
}

void EntriesController::confirmEntryRemoval()
{
    m_entries.confirmRemoval();
    changed();
}

void EntriesController::cancelEntryRemoval()
{
    m_entries.cancelRemoval();
    changed();
}

void EntriesController::openBasecodeScanner()
{
    m_needs.openScanner(CaptureSheet::basecodeScanner);
}

void EntriesController::openLoginScanner()
{
    m_needs.openScanner(CaptureSheet::loginScanner);
}

void EntriesController::setEndSessionCode(const QString& text)
{
    m_entries.endSessionCode = text;
    changed();
    m_needs.endSessionCodeEdited();
}

std::optional<QString> EntriesController::endSessionEntry() const
{
    if (m_entries.isEmailEntry()) {
        // What is returned is the sanitized address, not the text as typed, and validity is judged
        // on that same form.
        const QString address = sanitizedEmail(trimBlanks(m_entries.endSessionCode));
        return isValidEmail(address) ? std::optional(address) : std::nullopt;
    }
    const QString code = filteredEntry(m_entries.endSessionCode, false);
    return code.isEmpty() ? std::nullopt : std::optional(code);
}

bool EntriesController::canSubmitEndSessionCode() const
{
    return endSessionEntry().has_value();
}

void EntriesController::submitEndSessionCode()
{
    // Checked again here, so a submission that arrives without a usable entry does nothing.
    if (canSubmitEndSessionCode())
        m_needs.endSessionCodeSubmitted();
}

void EntriesController::beginSession()
{
    m_entries.basecode = trimBlanks(m_entries.basecode);
    // With multiple entries on, a list of two codes gets a fresh identifier and a list of one does
    // not; with the setting off, the list's length does not count. In the remaining cases the
    // identifier is emptied, so none lingers from an earlier session.
    const bool newIdentifier = m_entries.isEmailEntry() || (multipleEntries() && m_entries.entryList.size() > 1);
    m_entries.sessionMUID = newIdentifier ? m_needs.newIdentifier() : QString();
    changed();
}

void EntriesController::beginDeferred()
{
    // Asked for once and then copied, so the identifier and the base code are the same string.
    m_entries.sessionMUID = m_needs.newIdentifier();
    m_entries.basecode = m_entries.sessionMUID;
    changed();
}

void EntriesController::askEndSessionCode()
{
    m_entries.endSessionCode.clear();
    changed();
}

void EntriesController::clear()
{
    m_entries.clear();
    changed();
}
