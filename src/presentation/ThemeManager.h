#pragma once

#include "presentation/ThemeColors.h"

#include <QObject>

class DefaultsStore;

/// The one holder of the chosen theme. The choice lives only in the user
/// defaults under `SettingsKeys::appTheme`; every read looks there anew, so a theme the
/// settings store writes directly shows at the next read. GUI thread only.
class ThemeManager final : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppTheme current READ current WRITE setCurrent NOTIFY changed)
public:
    static ThemeManager& shared();

    explicit ThemeManager(DefaultsStore& defaults, QObject* parent = nullptr);

    /// The stored theme; a text that names no theme reads as the brand theme
    /// and is left as it is.
    AppTheme current() const;
    /// Stores the theme and announces a change, also when it was already chosen.
    void setCurrent(AppTheme theme);

    /// Makes every follower read the theme again without changing it; the
    /// settings store calls it after writing the settings keys itself.
    void announceChange();

signals:
    void changed();

private:
    DefaultsStore& m_defaults;
};
