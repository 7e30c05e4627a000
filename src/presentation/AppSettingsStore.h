#pragma once

#include "foundation/AppSettings.h"

#include <QObject>

class DefaultsStore;
class ThemeManager;

/// Keeps the settings record in the user defaults and works on it as a whole:
/// registering the defaults, applying, resetting, exporting and importing.
/// Screens that use one setting read and write its key directly; `current` is
/// replaced only by the operations here, so export and `snapshot()` read the
/// user defaults again to hold the values in force. GUI thread only.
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
    /// Pretty JSON with sorted keys of the settings in force.
    QByteArray exportJSON();
    /// Stores the record in `json` unchanged; on error nothing is written.
    std::expected<void, SettingsCodingError> importJSON(const QByteArray& json);
    /// Reads `current` again from the user defaults.
    void reload();

signals:
    void currentChanged();

private:
    AppSettings readFromDefaults() const;
    void writeToDefaults(const AppSettings& settings);
    void setCurrent(const AppSettings& settings);
    void nudgeObservers();

    DefaultsStore& m_defaults;
    ThemeManager& m_themeManager;
    AppSettings m_current;
};
