#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

/// The stored settings the entries depend on, read afresh at every use.
struct EntrySettings {
    QString entryType = QStringLiteral("basecode"); ///< `SettingsKeys::entryType`
    bool multipleEntries = false; ///< `SettingsKeys::multipleEntries`
    bool scanOnly = false; ///< `SettingsKeys::scanOnly`
    bool promptEmailAtEnd = false; ///< `SettingsKeys::promptEmailAtEnd`
    /// The signed-in account composites onto template sets it has; false when signed out.
    bool accountCompositesOnTemplates = false;
};

/// Longest scanned text taken into an entry, in characters.
inline constexpr qsizetype kMaxScannedLength = 256;

/// The code in a scanned text: the last path segment of an http(s) address,
/// any other text unchanged.
QString extractingCodeFromURL(const QString& text);
/// A scanned text as it may enter a code: control characters removed, at most
/// `kMaxScannedLength` characters. Scans come from outside and end up in XML.
QString cleanedScannedText(const QString& text);

/// What the entry field keeps of a text, typed, pasted or scanned: in e-mail
/// entry the cleaned address (`sanitizedEmail`), else the text without any
/// white space.
QString filteredEntry(const QString& text, bool emailEntry);

/// The customers of a capture session: base codes or e-mail addresses, one
/// or a list, typed or scanned, and the code and e-mail the photos carry.
class CustomerEntries {
public:
    enum class Submission { ignored, start };

    explicit CustomerEntries(std::function<EntrySettings()> settings);

    bool isEmailEntry() const;
    bool scanOnlyActive() const;
    bool isDeferredEntry() const;
    bool entryIsEmpty() const;
    /// Why the typed entry cannot go on although something is typed (an address not whole yet);
    /// empty when nothing is wrong with it.
    QString entryProblem() const;

    void addToEntryList();
    /// `start` when the session may start (through the terms page).
    Submission submitBasecode(bool legalLoading);
    /// A code read by the scanner: filtered as a typed one (`filteredEntry`).
    Submission scanned(const QString& text, bool legalLoading);
    void confirmRemoval();
    void cancelRemoval() { entryToDelete.reset(); }
    /// Session end and sign-out.
    void clear();

    QString photoCode() const;
    QString photoEmail() const;
    QString captureDisplayCodes() const;
    /// "CODE", "CODES", or in e-mail entry taken before the session "EMAIL", "EMAILS": what heads
    /// the codes on the capture screen.
    QString captureDisplayLabel() const;

    QString basecode;
    bool basecodeFieldFocused = false;
    QStringList entryList;
    int currentEntryIndex = 0;
    std::optional<QString> entryToDelete;
    QString sessionMUID;
    QString endSessionCode;

private:
    bool usesList() const;

    std::function<EntrySettings()> m_settings;
};
