#pragma once

#include "session/CustomerEntries.h"
#include "workflow/CaptureNavigation.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

/// The customer entries as the operator edits them: the base-code screen's
/// field, list and removals, the scanners that read a code, and the code or
/// address a deferred session is given at its end. It holds the entries
/// alone and announces each change after it is made (`entriesChanged`);
/// what an entry starts or ends (the terms, the session, the hand-off) is
/// the caller's, reached through `Needs`. GUI thread only.
class EntriesController final : public QObject {
    Q_OBJECT
public:
    struct Needs {
        /// The stored settings the entries depend on, read afresh at every use.
        std::function<EntrySettings()> settings;
        /// The terms page is loading: a submission waits for it.
        std::function<bool()> termsLoading;
        /// A fresh session identifier.
        std::function<QString()> newIdentifier;
        /// The entries allow a session: it starts (through the terms).
        std::function<void()> start;
        /// A scanner's sheet, raised once the camera may be used.
        std::function<void(CaptureSheet scanner)> openScanner;
        /// The end-of-session prompt's field changed.
        std::function<void()> endSessionCodeEdited;
        /// "Submit" in the end-of-session prompt with a usable entry.
        std::function<void()> endSessionCodeSubmitted;
        /// A login code was scanned or typed where a customer's code goes: it was not taken.
        std::function<void()> loginCodeRefused;
    };

    explicit EntriesController(Needs needs, QObject* parent = nullptr);

    /// The entries as they stand.
    const CustomerEntries& values() const { return m_entries; }
    bool multipleEntries() const;

    // ---- The base-code screen ------------------------------------------------------
    void setBasecode(const QString& text);
    void setBasecodeFieldFocused(bool focused);
    void addToEntryList();
    /// "Start Session" / "Continue" / Return: the session starts (through the terms) when the entries allow.
    void submitBasecode();
    /// A text read by the base-code scanner. A login code is no customer's
    /// code: it is refused (`Needs::loginCodeRefused`) and the entries stay as
    /// they were. So is one typed (a keyboard scanner types) and submitted or added.
    void scannedCode(const QString& text);
    /// A list row's remove button: asks for confirmation ("Remove Entry").
    void requestEntryRemoval(const QString& entry);
    void confirmEntryRemoval();
    void cancelEntryRemoval();
    /// Opens the base-code scanner after the camera permission check.
    void openBasecodeScanner();
    void openLoginScanner();

    // ---- A deferred session's end ----------------------------------------------------
    void setEndSessionCode(const QString& text);
    /// "Submit" is enabled: a code, or in e-mail entry a valid address.
    bool canSubmitEndSessionCode() const;
    /// "Submit" in the end-of-session prompt.
    void submitEndSessionCode();
    /// The deferred customer as typed at the end: an e-mail address cleaned and checked, a
    /// code without white space; none when it cannot be used.
    std::optional<QString> endSessionEntry() const;

    // ---- The session's steps ---------------------------------------------------------
    /// A session starts from the entries: the code trimmed, and a fresh identifier for an
    /// e-mail session or several codes (none otherwise).
    void beginSession();
    /// A deferred session: it runs under a fresh identifier until its end names the customer.
    void beginDeferred();
    /// The end-of-session prompt opens with an empty field.
    void askEndSessionCode();
    /// Session end and sign-out.
    void clear();
    /// What `Needs::settings` reads changed (the stored settings, the account): the
    /// screens read the entries again.
    void settingsChanged();

signals:
    /// `values()` and what is read from them, the entry settings included.
    void entriesChanged();

private:
    void changed();
    /// A login code in the field is refused: the field is emptied and the refusal said.
    bool refuseLoginCode();

    Needs m_needs;
    CustomerEntries m_entries;
};
