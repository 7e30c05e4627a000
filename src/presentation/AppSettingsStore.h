#pragma once

#include "foundation/AppSettings.h"

#include <QObject>

class DefaultsStore;
class ThemeManager;

/// Keeps the settings record in the user defaults and works on it as a whole:
/// registering the defaults, applying, resetting, exporting and importing.
/// Screens that use one setting read and write its key directly; `current` is
/// replaced only by the operations here, so export and `snapshot()` read the
/// user defaults again to hold the values in force. Replacing the whole record
/// (apply, import, reset) sets the logger's level at once and says so with
/// `settingsReplaced`, so other holders of a setting can take it up.
/// The service login (account and location code) never leaves through an
/// export, and an import leaves it as it is. GUI thread only.
class AppSettingsStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppSettings current READ current NOTIFY currentChanged)
public:
    static AppSettingsStore& shared();

    AppSettingsStore(DefaultsStore& defaults, ThemeManager& themeManager, QObject* parent = nullptr);

    /// Registers the factory defaults of the 21 keys. Runs at every start,
    /// before any screen reads a settings key.
    static void registerDefaults(DefaultsStore& defaults);
    static void registerDefaults();

    const AppSettings& current() const { return m_current; }

    /// The settings in force, read from the user defaults now; also refreshes `current`.
    AppSettings snapshot();

    /// Stores `settings` (a camera source "tethered" becomes "ptpCamera").
    void applySettings(const AppSettings& settings);
    /// Removes the 21 stored values so the registered defaults apply; no other key is touched.
    void resetToDefaults();
    /// Pretty JSON with sorted keys of the settings in force, without the login.
    QByteArray exportJSON();
    /// Stores the record in `json`, keeping the login stored now. Every key of
    /// an export must be there with its type, and the upload URL and retry
    /// delay must be usable; on error nothing is written.
    std::expected<void, SettingsCodingError> importJSON(const QByteArray& json);

    /// The keys an export leaves out: the service login.
    static QStringList loginKeys();
    /// Reads `current` again from the user defaults.
    void reload();

signals:
    void currentChanged();
    /// After apply, import and reset, once `current` holds the new record.
    void settingsReplaced();

private:
    AppSettings readFromDefaults() const;
    void writeToDefaults(const AppSettings& settings);
    void setCurrent(const AppSettings& settings);
    void replaced(const AppSettings& settings);

    DefaultsStore& m_defaults;
    ThemeManager& m_themeManager;
    AppSettings m_current;
};
